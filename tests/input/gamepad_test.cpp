// Gamepads over SDL virtual joysticks (no window): controllers take slots 0..3 and raw joysticks
// the slots after them; plug and unplug events with their slots; pressed and released edges;
// dead zones; the gp_ constants per slot kind; raw joysticks read through their mapping; and the
// built-ins' answers for slots that do not exist.
#include <gtest/gtest.h>

#include <SDL.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "datafile/game_header.h"
#include "data/ds/ds_map.h"
#include "data/ds/ds_tables.h"
#include "input/gamepad/builtins_gamepad.h"
#include "input/gamepad/gamepad.h"
#include "input/gamepad/gamepad_drivers.h"
#include "input/gamepad/gamepad_mapping.h"
#include "input/main_window.h"
#include "runtime/value/value.h"
#include "support/builtin_call_fixture.h"

namespace {

constexpr int32_t gp_face1 = 32769, gp_face2 = 32770, gp_select = 32777, gp_start = 32778, gp_padu = 32781;
constexpr int32_t gp_axislh = 32785, gp_axislv = 32786;

std::vector<std::string> g_events;  // "event_type pad_index"

std::string Text(const RValue& v) {
    if (const char* t = Value_StringTextOrNull(&v)) return t;
    return std::to_string(int(v.val));
}

void RecordEvent(int32_t map) {
    CDS_Map* m = DsMap_Get(map);
    std::map<std::string, std::string> keys;
    for (CDS_Map::Entry* e = m ? m->FindFirst() : nullptr; e; e = m->FindNext(&e->key)) keys[Text(e->key)] = Text(e->value);
    g_events.push_back(keys["event_type"] + " " + keys["pad_index"]);
    DsMap_Destroy(map);
}

struct VirtualPad {
    SDL_Joystick* handle = nullptr;
    SDL_JoystickID id = -1;
};

class GamepadTest : public BuiltinCallFixture {
protected:
    void SetUp() override {
        BuiltinCallFixture::SetUp();
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        g_GameHeader = GameHeader{};
        g_events.clear();
        Gamepad_SetEventPoster(RecordEvent);
        Gamepad_Register();
        Gamepad_Init(GAMEPAD_RAW_SLOTS);
    }
    void TearDown() override {
        for (VirtualPad& p : pads) Unplug(p);
        Gamepad_Shutdown();
        GamepadMapping_Clear();
        Gamepad_SetEventPoster(nullptr);
        BuiltinCallFixture::TearDown();
    }

    // A virtual device: a controller (SDL gives it the standard layout: a b0, b b1, x b2, y b3,
    // back b4, guide b5, start b6, ..., dpup b11, leftx a0, lefty a1) or a raw joystick.
    VirtualPad& Plug(bool controller, uint16_t vendor, uint16_t product, int buttons, int axes, int hats) {
        SDL_VirtualJoystickDesc d;
        SDL_zero(d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
        d.nbuttons = uint16_t(buttons), d.naxes = uint16_t(axes), d.nhats = uint16_t(hats);
        d.vendor_id = vendor, d.product_id = product;
        d.name = controller ? "Virtual Controller" : "Virtual Stick";
        const int index = SDL_JoystickAttachVirtualEx(&d);
        EXPECT_GE(index, 0) << SDL_GetError();
        VirtualPad p;
        p.handle = SDL_JoystickOpen(index);
        p.id = SDL_JoystickInstanceID(p.handle);
        pads.push_back(p);
        Gamepad_DeviceChange();  // as the window's device-change event does
        return pads.back();
    }
    void Unplug(VirtualPad& p) {
        if (!p.handle) return;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == p.id) SDL_JoystickDetachVirtual(i);
        SDL_JoystickClose(p.handle);
        p.handle = nullptr;
        Gamepad_DeviceChange();
    }
    static void Button(VirtualPad& p, int b, bool down) { SDL_JoystickSetVirtualButton(p.handle, b, down ? 1 : 0); }
    static void Axis(VirtualPad& p, int a, double v) {
        SDL_JoystickSetVirtualAxis(p.handle, a, int16_t(v < 0 ? v * 32768 : v * 32767));
    }
    static void Hat(VirtualPad& p, int h, uint8_t v) { SDL_JoystickSetVirtualHat(p.handle, h, v); }
    static void Step() { Gamepad_Update(); }
    static double Check(const char* name, int32_t slot, int32_t control) { return Number(name, {N(slot), N(control)}); }
    static std::string TextOf(const char* name, const std::vector<ValueDesc>& args) {
        RValue r = Call(name, args);
        std::string t = Value_StringTextOrNull(&r) ? Value_StringTextOrNull(&r) : "<not text>";
        Value_Free(&r);
        return t;
    }

    std::deque<VirtualPad> pads;  // references stay valid as pads are added
};

TEST_F(GamepadTest, PlugAndUnplugEventsWithTheirSlots) {
    ASSERT_TRUE(Gamepad_ControllersAvailable());
    EXPECT_EQ(Number("gamepad_get_device_count", {}), 12);
    VirtualPad& c1 = Plug(true, 0x045e, 0x0001, 15, 6, 0);
    VirtualPad& c2 = Plug(true, 0x045e, 0x0002, 15, 6, 0);
    // A raw joystick is reported when its first poll reads it.
    VirtualPad& raw = Plug(false, 0x1234, 0x5678, 8, 2, 1);
    EXPECT_EQ(g_events, (std::vector<std::string>{"gamepad discovered 0", "gamepad discovered 1"}));
    Step();
    EXPECT_EQ(g_events.back(), "gamepad discovered 4");
    EXPECT_EQ(Number("gamepad_is_connected", {N(4)}), 1);
    EXPECT_EQ(TextOf("gamepad_get_description", {N(4)}), "Virtual Stick");
    EXPECT_EQ(TextOf("gamepad_get_guid", {N(4)}), "34127856000000000000504944564944");
    EXPECT_EQ(TextOf("gamepad_get_guid", {N(0)}), "none");

    // The first controller goes; its slot frees, reads 0 and takes the next controller.
    Button(c1, 0, true);
    Step();
    EXPECT_EQ(Check("gamepad_button_check", 0, gp_face1), 1);
    g_events.clear();
    Unplug(c1);
    EXPECT_EQ(g_events, (std::vector<std::string>{"gamepad lost 0"}));
    EXPECT_EQ(Check("gamepad_button_check", 0, gp_face1), 0);
    EXPECT_EQ(Number("gamepad_button_count", {N(0)}), 0);
    EXPECT_EQ(TextOf("gamepad_get_description", {N(0)}), "");
    Plug(true, 0x045e, 0x0003, 15, 6, 0);
    Unplug(raw);
    Unplug(c2);
    EXPECT_EQ(g_events, (std::vector<std::string>{"gamepad lost 0", "gamepad discovered 0", "gamepad lost 4",
                                                  "gamepad lost 1"}));

    // A game restart announces the pads still there.
    g_events.clear();
    Gamepad_PostDiscovered();
    EXPECT_EQ(g_events, (std::vector<std::string>{"gamepad discovered 0"}));
}

TEST_F(GamepadTest, PressedAndReleasedEdges) {
    for (bool controller : {true, false}) {
        SCOPED_TRACE(controller ? "controller" : "raw joystick");
        VirtualPad& p = Plug(controller, 0x1111, controller ? 1 : 2, 15, 6, 0);
        const int32_t slot = controller ? 0 : 4;
        Step();
        struct Row {
            bool down;
            double check, pressed, released;
        };
        const Row rows[] = {{true, 1, 1, 0}, {true, 1, 0, 0}, {false, 0, 0, 1}, {false, 0, 0, 0}};
        for (const Row& r : rows) {
            Button(p, 0, r.down);
            Step();
            EXPECT_EQ(Check("gamepad_button_check", slot, gp_face1), r.check);
            EXPECT_EQ(Check("gamepad_button_check_pressed", slot, gp_face1), r.pressed);
            EXPECT_EQ(Check("gamepad_button_check_released", slot, gp_face1), r.released);
        }
        Unplug(p);
    }
}

TEST_F(GamepadTest, DeadZonesAndAxesAsButtons) {
    VirtualPad& p = Plug(false, 0x2222, 1, 4, 2, 0);
    struct Row {
        double zone, raw, read;
    };
    const Row rows[] = {{0.2, 0.1, 0},   {0.2, 0.6, 0.5}, {0.2, -1, -1},  {0.2, -0.6, -0.5},
                        {0, 0.3, 0.3},   {1, 0.5, 0},     {1, -1, -1},    {0.5, 0.2, 0}};
    for (const Row& r : rows) {
        EXPECT_EQ(Number("gamepad_set_axis_deadzone", {N(4), N(r.zone)}), 0);
        Axis(p, 0, r.raw);
        Step();
        EXPECT_NEAR(Check("gamepad_axis_value", 4, gp_axislh), r.read, 1e-3) << r.zone << " " << r.raw;
    }
    // A dead zone outside 0..1 is a runtime error and leaves the old one.
    EXPECT_EQ(ErrorOf([] { Call("gamepad_set_axis_deadzone", {N(4), N(1.5)}); }),
              "Axis dead zone is outside the accepted range");
    EXPECT_EQ(Number("gamepad_get_axis_deadzone", {N(4)}), 0.5);
    EXPECT_EQ(ErrorOf([] { Call("gamepad_set_button_threshold", {N(4), N(-0.1)}); }),
              "Button threshold is outside the accepted range");

    // An axis read as a button: its negative half with flags 0x1000 | 0x2000, against the
    // threshold; an axis index past the pad's reads 0.
    Call("gamepad_set_axis_deadzone", {N(4), N(0)});
    Axis(p, 1, -0.8);
    Step();
    EXPECT_NEAR(Check("gamepad_button_value", 4, 0x3001), 0.8, 1e-3);
    EXPECT_EQ(Check("gamepad_button_check", 4, 0x3001), 1);
    EXPECT_EQ(Check("gamepad_button_check", 4, 0x1001), 0);
    EXPECT_EQ(Check("gamepad_button_value", 4, 0x1007), 0);
    EXPECT_NEAR(Check("gamepad_axis_value", 4, 0x8001), 0.8, 1e-3);
}

TEST_F(GamepadTest, ConstantsPerSlotKind) {
    VirtualPad& c = Plug(true, 0x3333, 1, 15, 6, 0);
    VirtualPad& r = Plug(false, 0x3333, 2, 15, 2, 0);
    Step();
    struct Row {
        bool controller;
        int rawButton;  // held on the device
        int32_t control;
        double check;
    };
    const Row rows[] = {
        // The controller layout: A is gp_face1, start gp_start, up on the pad gp_padu.
        {true, 0, gp_face1, 1},  {true, 1, gp_face2, 1}, {true, 6, gp_start, 1},
        {true, 4, gp_select, 1}, {true, 11, gp_padu, 1}, {true, 0, gp_face2, 0},
        // A raw joystick without a mapping: gp_face1 .. gp_padr are buttons 0 .. 15.
        {false, 0, gp_face1, 1}, {false, 9, gp_start, 1}, {false, 12, gp_padu, 1}, {false, 1, gp_face1, 0},
        // Raw indexes pass unchanged on both.
        {false, 3, 3, 1},
    };
    for (const Row& row : rows) {
        VirtualPad& p = row.controller ? c : r;
        Button(p, row.rawButton, true);
        Step();
        EXPECT_EQ(Check("gamepad_button_check", row.controller ? 0 : 4, row.control), row.check)
            << row.controller << " " << row.rawButton << " " << row.control;
        Button(p, row.rawButton, false);
        Step();
    }
    // Up on a controller's stick reads as -1 on gp_axislv, as on every pad.
    Axis(c, 1, -1);
    Step();
    EXPECT_NEAR(Check("gamepad_axis_value", 0, gp_axislv), -1, 1e-3);
    EXPECT_EQ(Number("gamepad_button_count", {N(0)}), 16);
    EXPECT_EQ(Number("gamepad_axis_count", {N(0)}), 4);
}

TEST_F(GamepadTest, RawJoysticksReadThroughTheirMapping) {
    // The built-in list knows this product: a b0, b b1, x b2, y b3, back b8, start b9, the pad
    // on hat 0, leftx a0, lefty a1, rightx a3, righty a2; nothing for "guide".
    VirtualPad& p = Plug(false, 0x0e8f, 0x0012, 14, 5, 1);
    EXPECT_EQ(TextOf("gamepad_get_description", {N(4)}), "Acme");
    EXPECT_EQ(TextOf("gamepad_get_mapping", {N(4)}),
              "8f0e1200000000000000504944564944,Acme,platform:Windows,a:b0,b:b1,x:b2,y:b3,leftshoulder:b4,"
              "rightshoulder:b6,lefttrigger:b5,righttrigger:b7,start:b9,leftstick:b10,rightstick:b11,dpup:h0.1,"
              "dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a3,righty:a2,back:b8,");
    Button(p, 8, true);   // back: mapped button 16
    Button(p, 12, true);  // used by no element: after button 16
    Hat(p, 0, SDL_HAT_UP);
    Axis(p, 3, 0.5);      // rightx
    Axis(p, 4, -0.25);    // used by no element: after axis 3
    Step();
    EXPECT_EQ(Number("gamepad_button_count", {N(4)}), 17 + 2);  // raw 12 and 13 follow
    EXPECT_EQ(Number("gamepad_axis_count", {N(4)}), 4 + 1);
    EXPECT_EQ(Check("gamepad_button_check", 4, 16), 1);
    EXPECT_EQ(Check("gamepad_button_check", 4, 17), 1);
    EXPECT_EQ(Check("gamepad_button_check", 4, gp_select), 0);  // "guide", unset
    EXPECT_EQ(Check("gamepad_button_check", 4, gp_padu), 1);
    EXPECT_NEAR(Check("gamepad_axis_value", 4, 2), 0.5, 1e-3);
    EXPECT_NEAR(Check("gamepad_axis_value", 4, 4), -0.25, 1e-3);

    // A mapping under test naming controls the pad does not have reads 0; removing it goes back
    // to the raw layout at the next poll.
    Call("gamepad_test_mapping", {N(4), S("8f0e1200000000000000504944564944,Test,a:b40,b:h3.1,leftx:a30,x:b1,")});
    Button(p, 1, true);
    Step();
    EXPECT_EQ(Check("gamepad_button_check", 4, gp_face1), 0);
    EXPECT_EQ(Check("gamepad_button_check", 4, gp_face2), 0);
    EXPECT_EQ(Check("gamepad_axis_value", 4, gp_axislh), 0);
    EXPECT_EQ(Check("gamepad_button_check", 4, 32771), 1);  // gp_face3: x is b1
    EXPECT_EQ(TextOf("gamepad_get_hardware_mappings", {}).find("Test"), std::string::npos);
    Call("gamepad_remove_mapping", {N(4)});
    EXPECT_EQ(TextOf("gamepad_get_mapping", {N(4)}), "no mapping");
    Step();
    EXPECT_EQ(Number("gamepad_button_count", {N(4)}), 14);
    EXPECT_EQ(Number("gamepad_hat_count", {N(4)}), 1);

    // Mappings added by scripts come first in the list.
    Call("gamepad_add_hardware_mapping_from_string", {S("00112233445566778899aabbccddeeff,Script Pad,a:b1,")});
    Call("gamepad_add_hardware_mapping_from_string", {S("no commas")});
    EXPECT_EQ(TextOf("gamepad_get_hardware_mappings", {}).rfind("00112233445566778899aabbccddeeff,Script Pad,platform:Windows,a:b1,\n", 0), 0u);
}

// While another window has the focus the controllers keep their last state and the raw joysticks
// are still read; with the focus back the controllers are read again.
TEST_F(GamepadTest, WithoutFocusOnlyRawJoysticksAreRead) {
    VirtualPad& controller = Plug(true, 0x045e, 0x0001, 15, 6, 0);
    VirtualPad& raw = Plug(false, 0x1234, 0x5678, 8, 2, 1);
    const MainWindowState saved = g_MainWindow;
    g_MainWindow.exists = true;
    g_MainWindow.focus = false;
    Button(controller, 0, true);
    Button(raw, 0, true);
    Step();
    EXPECT_EQ(Check("gamepad_button_check", 0, gp_face1), 0);
    EXPECT_EQ(Check("gamepad_button_check", 4, 0), 1);
    EXPECT_EQ(Check("gamepad_button_check_pressed", 4, 0), 1);
    g_MainWindow.focus = true;
    Step();
    EXPECT_EQ(Check("gamepad_button_check", 0, gp_face1), 1);
    EXPECT_EQ(Check("gamepad_button_check_pressed", 0, gp_face1), 1);
    g_MainWindow = saved;
}

TEST_F(GamepadTest, SlotsOutsideTheTable) {
    struct Row {
        const char* name;
        std::vector<ValueDesc> args;
        std::string answer;  // "u": undefined
    };
    const std::vector<Row> rows = {
        {"gamepad_is_connected", {N(12)}, "0"},
        {"gamepad_get_description", {N(-1)}, ""},
        {"gamepad_get_guid", {N(12)}, "device index out of range"},
        {"gamepad_get_mapping", {N(40)}, "device index out of range"},
        {"gamepad_get_button_threshold", {N(12)}, "0"},
        {"gamepad_set_button_threshold", {N(12), N(2)}, "0"},
        {"gamepad_axis_count", {N(12)}, "0"},
        {"gamepad_hat_count", {N(12)}, "u"},
        {"gamepad_hat_value", {N(12), N(0)}, "u"},
        {"gamepad_button_check", {N(12), N(gp_face1)}, "0"},
        {"gamepad_axis_value", {N(-3), N(0)}, "0"},
        {"gamepad_set_option", {N(12), S("x"), N(1)}, "0"},
        {"gamepad_get_option", {N(12), S("x")}, "u"},
        // Slots that exist but hold no device.
        {"gamepad_hat_count", {N(5)}, "0"},
        {"gamepad_get_option", {N(5), S("x")}, "u"},
        {"gamepad_set_option", {N(5), S("x"), N(1)}, "0"},
        {"gamepad_get_guid", {N(5)}, "none"},
        {"gamepad_get_button_threshold", {N(5)}, "0.5"},
    };
    for (const Row& r : rows) {
        RValue v = Call(r.name, r.args);
        std::string answer;
        if (v.Kind() == KIND_UNDEFINED)
            answer = "u";
        else if (const char* t = Value_StringTextOrNull(&v))
            answer = t;
        else {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%g", v.val);
            answer = buf;
        }
        EXPECT_EQ(answer, r.answer) << r.name;
        Value_Free(&v);
    }
}

}  // namespace
