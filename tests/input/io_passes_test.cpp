// The keyboard and mouse event passes on the input state: which events fire, in what order,
// step by step, in both orders of the mouse pass; enter and leave from the mouse-over state.
#include <gtest/gtest.h>

#include "room/room_render.h"
#include "input/io_passes.h"
#include "input/io_state.h"
#include "input/window_mapping.h"
#include "runtime/instance/instance_doubles.h"
#include "support/world_fixture.h"

namespace {

using Events = std::vector<std::pair<int32_t, int32_t>>;  // (type, sub) in firing order

bool g_version2 = false;
bool Version2() { return g_version2; }

class InputPassTest : public WorldFixture {
protected:
    doubles::TestSprites sprites;
    int32_t mouseX = 0, mouseY = 0;

    void SetUp() override {
        WorldFixture::SetUp();
        g_IOInput = IOInputState{};
        Window_InitViewPorts();
        Room_InstallWindowLink();
        InstanceServices services = Instance_Services();
        services.sprites = &sprites;
        Instance_SetServices(services);
        sprites.sprites[0] = doubles::TestSprite{};  // a 32 x 32 box from the instance's position
        g_IOInput.mouseX[0] = 100;
        g_IOInput.mouseY[0] = 100;
        mouseX = IO_GetMouseRoomX(0);
        mouseY = IO_GetMouseRoomY(0);
        g_version2 = false;
        InputPassHooks hooks;
        hooks.version2 = Version2;
        InputPasses_SetHooks(hooks);
        InputPasses_Reset();
    }
    void TearDown() override {
        InputPasses_SetHooks({});
        g_IOInput = IOInputState{};
        WorldFixture::TearDown();
    }

    // An object with every listed event (all run routine 0, which records the event).
    void LoadObject(int32_t type, std::initializer_list<int32_t> subs) {
        std::vector<datafile::ObjectEventRecord> events;
        for (int32_t s : subs) events.push_back({type, s, 0});
        LoadObjects({ObjectNamed("obj_listener", -1, events)});
    }
    CInstance* Shaped(float x, float y) {
        CInstance* inst = NewInstance(0, x, y);
        inst->SetSpriteIndex(0);
        return inst;
    }
    CInstance* UnderMouse() { return Shaped(float(mouseX - 4), float(mouseY - 4)); }
    CInstance* AwayFromMouse() { return Shaped(float(mouseX + 500), float(mouseY + 500)); }

    template <typename Pass>
    Events Run(Pass pass) {
        calls.clear();
        pass();
        Events out;
        for (const EventCall& c : calls) out.push_back({c.type, c.sub});
        return out;
    }

    // One step's flags: the input update clears pressed and released, then takes what happened.
    static void Key(int32_t key, bool down, bool pressed, bool released) {
        g_IOInput.keyDown[key] = down, g_IOInput.keyPressed[key] = pressed, g_IOInput.keyReleased[key] = released;
    }
    static void Button(int32_t button, bool down, bool pressed, bool released) {
        const int32_t i = button - 1;
        g_IOInput.mouseDown[i] = down, g_IOInput.mousePressed[i] = pressed, g_IOInput.mouseReleased[i] = released;
    }
};

constexpr int32_t K = EVENT_KEYBOARD, P = EVENT_KEYPRESS, R = EVENT_KEYRELEASE;

TEST_F(InputPassTest, KeyboardPassStepByStep) {
    // Keyboard, key press and key release events of the same codes on one object.
    LoadObjects({ObjectNamed("obj_keys", -1,
                             {{K, 0, 0}, {K, 1, 0}, {K, 5, 0}, {K, 65, 0}, {P, 0, 0}, {P, 1, 0}, {P, 5, 0}, {P, 65, 0},
                              {R, 0, 0}, {R, 1, 0}, {R, 5, 0}, {R, 65, 0}})});
    NewInstance(0);
    struct StepCase {
        const char* what;
        int32_t key;
        bool down, pressed, released;
        Events expected;
    };
    const StepCase steps[] = {
        {"idle", 65, false, false, false, {{K, 0}, {P, 0}, {R, 0}}},
        {"A goes down", 65, true, true, false, {{K, 65}, {P, 65}, {K, 1}, {P, 1}, {R, 0}}},
        {"A held", 65, true, false, false, {{K, 65}, {K, 1}, {P, 0}, {R, 0}}},
        {"A released", 65, false, false, true, {{R, 65}, {K, 0}, {P, 0}, {R, 1}}},
        // Codes below 8 never raise events of their own, and do not count as a key.
        {"code 5 pressed", 5, true, true, false, {{K, 0}, {P, 0}, {R, 0}}},
    };
    for (const StepCase& s : steps) {
        g_IOInput = IOInputState{};
        Key(s.key, s.down, s.pressed, s.released);
        EXPECT_EQ(Run(Run_KeyboardEvents), s.expected) << s.what;
    }
}

constexpr int32_t M = EVENT_MOUSE;

TEST_F(InputPassTest, LeftClickHeldThreeStepsInBothOrders) {
    LoadObject(M, {0, 1, 3, 4, 7, 12, 13, 50, 53, 56, 60, 61});
    UnderMouse();
    struct StepCase {
        bool down, pressed, released;
        Events version2, older;
    };
    const StepCase steps[] = {
        {true, true, false, {{M, 4}, {M, 12}, {M, 53}, {M, 0}, {M, 50}}, {{M, 0}, {M, 50}, {M, 4}, {M, 12}, {M, 53}}},
        {true, false, false, {{M, 0}, {M, 50}}, {{M, 0}, {M, 50}}},
        {true, false, false, {{M, 0}, {M, 50}}, {{M, 0}, {M, 50}}},
        {false, false, true, {{M, 3}, {M, 7}, {M, 13}, {M, 56}}, {{M, 3}, {M, 7}, {M, 13}, {M, 56}}},
        {false, false, false, {{M, 3}}, {{M, 3}}},
    };
    for (bool v2 : {true, false}) {
        g_version2 = v2;
        int n = 0;
        for (const StepCase& s : steps) {
            Button(1, s.down, s.pressed, s.released);
            EXPECT_EQ(Run(Run_MouseEvents), v2 ? s.version2 : s.older) << (v2 ? "version 2" : "older") << " step " << ++n;
        }
    }
}

TEST_F(InputPassTest, MouseEventsUnderTheMouseOnlyGlobalOnesEverywhere) {
    LoadObject(M, {0, 1, 3, 4, 5, 12, 50, 51, 53, 54, 60, 61});
    CInstance* away = AwayFromMouse();
    UnderMouse();
    g_version2 = true;
    // Two buttons pressed in one step: the global press twice.
    Button(1, true, true, false);
    Button(2, true, true, false);
    g_IOInput.wheelDown[0] = 1;
    calls.clear();
    Run_MouseEvents();
    Events onAway, onUnder;
    for (const EventCall& c : calls) (c.self == away->id ? onAway : onUnder).push_back({c.type, c.sub});
    EXPECT_EQ(onUnder, (Events{{M, 4}, {M, 12}, {M, 53}, {M, 5}, {M, 12}, {M, 54}, {M, 0}, {M, 50}, {M, 1}, {M, 51}, {M, 61}}));
    EXPECT_EQ(onAway, (Events{{M, 12}, {M, 53}, {M, 12}, {M, 54}, {M, 50}, {M, 51}, {M, 61}}));
}

TEST_F(InputPassTest, EnterAndLeaveFollowTheMouseOverState) {
    LoadObject(M, {10, 11});
    CInstance* away = AwayFromMouse();
    CInstance* under = UnderMouse();
    auto byInstance = [&] {
        calls.clear();
        Run_MouseEvents();
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const EventCall& c : calls) out.push_back({c.self == away->id ? 0 : 1, c.sub});
        return out;
    };
    // The first look: outside is a leave at once, inside an enter; each instance looked at once
    // although its object has both events.
    EXPECT_EQ(byInstance(), (std::vector<std::pair<int32_t, int32_t>>{{1, 10}, {0, 11}}));
    EXPECT_TRUE(byInstance().empty());
    under->SetPosition(float(mouseX + 300), float(mouseY));
    away->SetPosition(float(mouseX - 4), float(mouseY - 4));
    EXPECT_EQ(byInstance(), (std::vector<std::pair<int32_t, int32_t>>{{0, 10}, {1, 11}}));
    EXPECT_TRUE(byInstance().empty());
}

TEST_F(InputPassTest, InstancesMadeDuringAPassWaitForTheNextOne) {
    LoadObject(K, {0});
    NewInstance(0);
    behaviour = [this](int, CInstance*, CInstance*) {
        if (instances.size() < 3) NewInstance(0);
    };
    EXPECT_EQ(Run(Run_KeyboardEvents).size(), 1u);
    EXPECT_EQ(Run(Run_KeyboardEvents).size(), 2u);
}

}  // namespace
