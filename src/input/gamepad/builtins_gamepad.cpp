// builtins_gamepad.cpp - the gamepad built-ins, the gp_ constant translation per slot kind and
// the family's start-up (mapping list, user mapping file, environment variable, devices).
#include "input/gamepad/builtins_gamepad.h"

#include <cstdlib>
#include <string>

#include "data/builtins/builtin_table.h"
#include "input/gamepad/gamepad.h"
#include "input/gamepad/gamepad_drivers.h"
#include "input/gamepad/gamepad_mapping.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

namespace {

// Gives every built-in the same signature, so that its address fits the table below. The two
// instance arguments stay unnamed because no built-in here uses them.
#define BUILTIN(name) \
    void name([[maybe_unused]] RValue* result, CInstance*, CInstance*, [[maybe_unused]] int argc, \
              [[maybe_unused]] RValue* args)

constexpr int32_t kFirstConstant = 0x8001;  // gp_face1
// An index below this is a control number already, query flags 0x1000 to 0x4000 included, and goes
// to the pad untranslated.
constexpr int32_t kRawLimit = 0x8000;
constexpr int32_t kPadButtons = 16;          // gp_face1 .. gp_padr
// Follows straight after the sixteen button constants, which end at 0x8010.
constexpr int32_t kAxisLH = 0x8011;          // gp_axislh .. gp_axisrv follow
// The controller layout's bit for each of gp_face1 .. gp_padr.
constexpr int32_t kControllerBits[kPadButtons] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};

// Null both for a slot outside the table and for an empty one, so each caller tests the result
// before using it.
CGamepad* Pad(const RValue* args) { return Gamepad_Get(JXGI32(args, 0)); }

// The reading built-ins warn once when the controller service is missing.
CGamepad* ReadPad(const RValue* args) {
    Gamepad_WarnMissing();
    return Pad(args);
}

// Tells whether the pad service was opened, not whether a pad is plugged in.
BUILTIN(F_GamepadIsSupported) { Value_SetReal(result, Gamepad_ControllersAvailable() ? 1 : 0); }
BUILTIN(F_GamepadGetDeviceCount) { Value_SetReal(result, Gamepad_Count()); }

BUILTIN(F_GamepadIsConnected) {
    const CGamepad* pad = Pad(args);
    Value_SetReal(result, pad && pad->connected ? 1 : 0);
}

BUILTIN(F_GamepadGetDescription) {
    const CGamepad* pad = Pad(args);
    Value_SetString(result, pad ? pad->description.c_str() : "");
}

// An existing pad without a GUID answers "none"; the out-of-range text is also what an empty slot
// gives.
BUILTIN(F_GamepadGetGuid) {
    const CGamepad* pad = Pad(args);
    if (!pad)
        Value_SetString(result, "device index out of range");
    else
        Value_SetString(result, pad->guid.empty() ? "none" : pad->guid.c_str());
}

BUILTIN(F_GamepadGetMapping) {
    const CGamepad* pad = Pad(args);
    if (!pad)
        Value_SetString(result, "device index out of range");
    else
        Value_SetString(result, pad->mapping ? GamepadMapping_ToString(*pad->mapping).c_str() : "no mapping");
}

BUILTIN(F_GamepadGetButtonThreshold) {
    const CGamepad* pad = Pad(args);
    Value_SetReal(result, pad ? pad->buttonThreshold : 0);
}

BUILTIN(F_GamepadSetButtonThreshold) {
    // Set before the first exit, so that a missing pad and a refused value both leave 0 as the
    // result.
    Value_SetReal(result, 0);
    CGamepad* pad = Pad(args);
    if (!pad) return;
    const double v = JXGR(args, 1);
    // Written as a negated range test so that NaN is refused too: both comparisons are false for
    // it. A refused value leaves the old threshold standing.
    if (!(v >= 0 && v <= 1)) {
        Error_Runtime("Button threshold is outside the accepted range");
        return;
    }
    pad->buttonThreshold = float(v);
}

BUILTIN(F_GamepadGetAxisDeadzone) {
    const CGamepad* pad = Pad(args);
    Value_SetReal(result, pad ? pad->axisDeadZone : 0);
}

BUILTIN(F_GamepadSetAxisDeadzone) {
    Value_SetReal(result, 0);
    CGamepad* pad = Pad(args);
    if (!pad) return;
    const double v = JXGR(args, 1);
    // The same negated test as for the threshold, again refusing NaN. Both ends are allowed: 0
    // turns the dead zone off, and 1 lets only a fully deflected axis through.
    if (!(v >= 0 && v <= 1)) {
        Error_Runtime("Axis dead zone is outside the accepted range");
        return;
    }
    pad->axisDeadZone = float(v);
}

BUILTIN(F_GamepadButtonCount) {
    const CGamepad* pad = ReadPad(args);
    // The pad keeps its arrays while disconnected, so the connection is tested here to report 0
    // controls.
    Value_SetReal(result, pad && pad->connected ? pad->buttonCount : 0);
}

BUILTIN(F_GamepadAxisCount) {
    const CGamepad* pad = ReadPad(args);
    Value_SetReal(result, pad && pad->connected ? pad->axisCount : 0);
}

BUILTIN(F_GamepadHatCount) {
    const CGamepad* pad = ReadPad(args);
    // Without a pad the result stays as the caller prepared it, where the button and axis counts
    // give 0.
    if (pad) Value_SetReal(result, pad->connected ? pad->hatCount : 0);
}

// One body for the down, pressed and released queries. The member function is a template argument,
// so each instance is an ordinary function that can stand in the table.
template <bool (CGamepad::*Query)(int32_t) const>
BUILTIN(F_GamepadButtonQuery) {
    const CGamepad* pad = ReadPad(args);
    const int32_t slot = JXGI32(args, 0);
    // The slot decides how a constant is numbered: gp_face1 (0x8001) becomes button 12 on a
    // controller slot and button 0 on a raw slot. Without a pad the second argument is not read at
    // all.
    Value_SetReal(result, pad && (pad->*Query)(Gamepad_ButtonIndex(slot, JXGI32(args, 1))) ? 1 : 0);
}

BUILTIN(F_GamepadButtonValue) {
    const CGamepad* pad = ReadPad(args);
    if (!pad) {
        Value_SetReal(result, 0);
        return;
    }
    const int32_t device = JXGI32(args, 0);
    // The value comes back as stored, without the threshold, so a half-pulled trigger gives about
    // 0.5.
    Value_SetReal(result, pad->ButtonValue(Gamepad_ButtonIndex(device, JXGI32(args, 1))));
}

BUILTIN(F_GamepadAxisValue) {
    const CGamepad* pad = ReadPad(args);
    if (!pad) {
        Value_SetReal(result, 0);
        return;
    }
    const int32_t device = JXGI32(args, 0);
    Value_SetReal(result, pad->AxisValue(Gamepad_AxisIndex(device, JXGI32(args, 1))));
}

BUILTIN(F_GamepadHatValue) {
    const CGamepad* pad = ReadPad(args);
    if (!pad) return;
    const int32_t n = JXGI32(args, 1);
    // Hat numbers are not translated, so the script's number is checked against the pad's count
    // before it indexes the array; any other number gives 0.
    Value_SetReal(result, n >= 0 && n < pad->hatCount ? pad->hats[size_t(n)] : 0);
}

BUILTIN(F_GamepadSetVibration) {
    CGamepad* pad = ReadPad(args);
    if (pad) {
        const float arg1 = JXGF(args, 1);
        const float arg2 = JXGF(args, 2);
        // This only stores the strengths on the pad. A controller slot passes them to its device
        // after its next successful read; the polling of raw slots sends no vibration.
        pad->SetVibration(arg1, arg2);
    }
    Value_SetReal(result, 0);
}

BUILTIN(F_GamepadSetColour) {
    const CGamepad* pad = ReadPad(args);
    // The colour is cut to 24 bits and bit 24 is set on top, so 0xFF8040 prints as 0x1ff8040. The
    // pad itself is not changed.
    if (pad) MainConsole->Output("setting pad color to 0x%x\n", (JXGU32(args, 1) & 0xFFFFFFu) | 0x1000000u);
    Value_SetReal(result, 0);
}

BUILTIN(F_GamepadSetOption) {
    CGamepad* pad = ReadPad(args);
    const int32_t slot = JXGI32(args, 0);
    if (!pad) {
        Value_SetBool(result, false);
        return;
    }
    const char* name = JXGS(args, 1);
    const bool ok = pad->SetOption(name, &args[2]);
    if (!ok) DebugConsole->Output("Failed to set option '%s' for gamepad %d.\n", name, slot);
    Value_SetBool(result, ok);
}

BUILTIN(F_GamepadGetOption) {
    const CGamepad* pad = ReadPad(args);
    if (!pad) return;
    const char* name = JXGS(args, 1);
    // A missing option leaves the result untouched and puts a line on the second console.
    const RValue* value = pad->FindOption(name);
    if (value)
        Value_Assign(result, value);
    else
        DebugConsole->Output("Could not get option '%s' for gamepad %d.\n", name, JXGI32(args, 0));
}

// Gives the pad another mapping, or none for null, letting go of the old one first. The comparison
// keeps a mapping that is stored again from being released while the pad still uses it.
void ReplaceMapping(CGamepad* pad, GamepadMapping* mapping) {
    if (pad->mapping != mapping) GamepadMapping_Release(pad->mapping);
    pad->mapping = mapping;
}

BUILTIN(F_GamepadTestMapping) {
    CGamepad* pad = Pad(args);
    if (!pad) return;
    const char* text = JXGS(args, 1);
    GamepadMapping* m = GamepadMapping_Parse(text);
    // A text that does not parse leaves the pad's present mapping in place.
    if (!m) {
        DebugConsole->Output("Unable to parse mapping string - %s\n", text);
        return;
    }
    // The mapping goes to this pad alone and not to the shared list, so the pad is its only
    // holder. Polling applies mappings on raw slots only; a controller slot keeps its fixed
    // layout.
    ReplaceMapping(pad, m);
}

BUILTIN(F_GamepadRemoveMapping) {
    CGamepad* pad = Pad(args);
    if (pad) ReplaceMapping(pad, nullptr);
}

BUILTIN(F_GamepadAddMappingFromString) {
    const char* text = JXGS(args, 0);
    GamepadMapping* m = GamepadMapping_Parse(text);
    if (!m) {
        DebugConsole->Output("Unable to parse mapping string - %s\n", text);
        return;
    }
    // Goes to the shared list rather than to one pad, unlike a mapping under test.
    GamepadMapping_Add(m);
}

BUILTIN(F_GamepadAddMappingFromFile) { Value_SetReal(result, GamepadMapping_LoadFile(JXGS(args, 0))); }

BUILTIN(F_GamepadGetHardwareMappings) {
    // One mapping to a line, each line ended by a newline; an empty list gives an empty text.
    std::string all;
    for (const GamepadMapping* m = GamepadMapping_First(); m; m = m->next) all += GamepadMapping_ToString(*m) + "\n";
    Value_SetString(result, all.c_str());
}

// Name, function and argument count. The functions index args without checking argc, so a count
// must cover the highest index read: the vibration reads args 0 to 2 and is listed with 3.
constexpr BuiltinEntry kGamepad[] = {
    {"gamepad_is_supported", F_GamepadIsSupported, 0},
    {"gamepad_get_device_count", F_GamepadGetDeviceCount, 0},
    {"gamepad_is_connected", F_GamepadIsConnected, 1},
    {"gamepad_get_description", F_GamepadGetDescription, 1},
    {"gamepad_get_guid", F_GamepadGetGuid, 1},
    {"gamepad_get_mapping", F_GamepadGetMapping, 1},
    {"gamepad_get_button_threshold", F_GamepadGetButtonThreshold, 1},
    {"gamepad_set_button_threshold", F_GamepadSetButtonThreshold, 2},
    {"gamepad_get_axis_deadzone", F_GamepadGetAxisDeadzone, 1},
    {"gamepad_set_axis_deadzone", F_GamepadSetAxisDeadzone, 2},
    {"gamepad_button_count", F_GamepadButtonCount, 1},
    {"gamepad_axis_count", F_GamepadAxisCount, 1},
    {"gamepad_hat_count", F_GamepadHatCount, 1},
    {"gamepad_button_check", F_GamepadButtonQuery<&CGamepad::ButtonDown>, 2},
    {"gamepad_button_check_pressed", F_GamepadButtonQuery<&CGamepad::ButtonPressed>, 2},
    {"gamepad_button_check_released", F_GamepadButtonQuery<&CGamepad::ButtonReleased>, 2},
    {"gamepad_button_value", F_GamepadButtonValue, 2},
    {"gamepad_axis_value", F_GamepadAxisValue, 2},
    {"gamepad_hat_value", F_GamepadHatValue, 2},
    {"gamepad_set_vibration", F_GamepadSetVibration, 3},
    {"gamepad_set_color", F_GamepadSetColour, 2},
    {"gamepad_set_colour", F_GamepadSetColour, 2},
    {"gamepad_set_option", F_GamepadSetOption, 3},
    {"gamepad_get_option", F_GamepadGetOption, 2},
    {"gamepad_test_mapping", F_GamepadTestMapping, 2},
    {"gamepad_remove_mapping", F_GamepadRemoveMapping, 1},
    {"gamepad_add_hardware_mapping_from_string", F_GamepadAddMappingFromString, 1},
    {"gamepad_add_hardware_mapping_from_file", F_GamepadAddMappingFromFile, 1},
    {"gamepad_get_hardware_mappings", F_GamepadGetHardwareMappings, 0},
};

}  // namespace

// Translates a gp_ button constant once, before the pad is asked. With 0x8005, k is 4: a
// controller slot answers bit 8, a raw slot answers 4.
int32_t Gamepad_ButtonIndex(int32_t slot, int32_t control) {
    if (control < kRawLimit) return control;
    const int32_t k = control - kFirstConstant;
    const bool known = k >= 0 && k < kPadButtons;
    // Mapped raw pads store their first sixteen buttons in the order of the constants, so the
    // offset is the index itself.
    if (slot >= GAMEPAD_CONTROLLER_SLOTS) return known ? k : control;
    return known ? kControllerBits[k] : 0;
}

// On a controller slot 0x8012 gives k = 1 and so 1 with the invert flag, 0x8001; AxisValue then
// reads axis 1 and turns its sign. That result must not be translated a second time, since as an
// input it would count as a button constant and give 0.
int32_t Gamepad_AxisIndex(int32_t slot, int32_t control) {
    if (control < kRawLimit) return control;
    const int32_t k = control - kAxisLH;
    const bool known = k >= 0 && k < 4;
    if (slot >= GAMEPAD_CONTROLLER_SLOTS) return known ? k : control;
    // Controllers read up as positive; scripts read up as negative, like the raw joysticks.
    static constexpr int32_t kControllerAxes[4] = {0, 1 | GAMEPAD_INVERT, 2, 3 | GAMEPAD_INVERT};
    return known ? kControllerAxes[k] : 0;
}

// The order matters: pads let go of registered mappings before the list is cleared, and only then
// is it filled from the built-in text, the file and the environment. A mapping under test is not
// registered, so its pad keeps it.
void Gamepad_Register() {
    Builtins_AddTable<kGamepad>();
    // A new run builds the list afresh; no pad may keep a mapping of the old one.
    for (int32_t s = 0; s < Gamepad_Count(); ++s)
        if (CGamepad* pad = Gamepad_Get(s); pad && pad->mapping && pad->mapping->registered) pad->mapping = nullptr;
    GamepadMapping_Clear();
    GamepadMapping_ParseListWhenUsed(GamepadMapping_BuiltinText());
    // The result is not looked at, so start-up goes on whatever the file yields.
    GamepadMapping_LoadFile("gamecontrollerdb.txt");
    // An empty variable counts as unset and prints no complaint.
    if (const char* env = std::getenv("SDL_GAMECONTROLLERCONFIG"); env && *env) {
        if (GamepadMapping* m = GamepadMapping_Parse(env))
            GamepadMapping_Add(m);
        else
            MainConsole->Output("Unable to parse mapping string - %s\n", env);
    }
}

#undef BUILTIN
