// keyboard_platform.h - what the keyboard and legacy joystick built-ins ask of the platform: the
// live keyboard (not the step's input state), Num Lock, keys made by a script that arrive later
// as the window's own key events, and the two legacy joysticks. Implemented over SDL2 in
// src/platform/sdl/.
#pragma once

#include <cstdint>
#include <string>

struct PlatformEvent;

// Whether the key is down on the live keyboard (or held by a made key-down not yet released).
bool PlatformKeyboard_KeyHeld(int32_t key);
// Num Lock toggled on.
bool PlatformKeyboard_NumLock();
// Sets the toggle and makes the Num Lock key's press and release.
void PlatformKeyboard_SetNumLock(bool on);
// A made key press (down) or release of a key code (its low byte): it joins the window's event
// queue as the key's own event would.
void PlatformKeyboard_MakeKey(int32_t key, bool down);
// The next made key event, taken by the event queue's poll before the system's events.
bool PlatformKeyboard_TakeMadeEvent(PlatformEvent* out);
// Forgets made keys, waiting and held.
void PlatformKeyboard_Reset();

// A legacy joystick (0 the first, 1 the second): its capabilities and a reading.
struct PlatformJoystickCaps {
    std::string name;
    int32_t axes = 0, buttons = 0;
    bool hasPov = false;
};
struct PlatformJoystickReading {
    uint32_t axis[6] = {32767, 32767, 32767, 32767, 32767, 32767};  // x, y, z, r, u, v: 0..65535
    uint32_t buttons = 0;                                          // bit b-1 for button b
    uint32_t pov = 65535;                                          // hundredths of a degree; 65535 centred
};
// The joysticks the built-ins read; tests install their own. Null members: no joystick.
struct PlatformJoysticks {
    bool (*caps)(int32_t joystick, PlatformJoystickCaps* out) = nullptr;
    bool (*read)(int32_t joystick, PlatformJoystickReading* out) = nullptr;
};
// The system's joysticks.
PlatformJoysticks PlatformJoystick_System();
