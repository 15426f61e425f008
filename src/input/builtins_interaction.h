// builtins_interaction.h - the interaction family: messages, questions and input (modal and
// asynchronous), file pickers, splash settings, the keyboard, mouse and legacy joystick
// built-ins and the clears of the input state.
#pragma once

#include <cstdint>

struct PlatformJoysticks;

// Registers the family (which names depends on the version-2 mode) and sets the window caption
// from the game's display name.
void Function_Interaction_Register();

// The mouse-button queries of device `device`: -1 any of buttons 1..3, 0 none of them, 1..3 that
// button; other values 0.
bool IO_MouseCheckButton(int32_t button, int32_t device);
bool IO_MouseCheckButtonPressed(int32_t button, int32_t device);
bool IO_MouseCheckButtonReleased(int32_t button, int32_t device);
// keyboard_check's answer: 0 no key held, 1 some key held, 2..255 that key, anything else 0.
bool IO_KeyboardCheck(int32_t key);

// What a remote debugger needs around the modal dialogs (installed by the debugger at start-up):
// while one is connected the dialog's wait must not stop its connection being served.
struct InteractionDebuggerHooks {
    bool (*connected)() = nullptr;
    void (*startThread)() = nullptr;
    void (*stopThread)() = nullptr;
    // An entry of the debugger's event log ("Show modal dialog", "Show error").
    void (*logEvent)(const char* text) = nullptr;
};
void Interaction_SetDebuggerHooks(const InteractionDebuggerHooks& hooks);
const InteractionDebuggerHooks& Interaction_DebuggerHooks();

// The legacy joysticks the built-ins read (the system's unless a test installs its own).
void Interaction_SetJoysticks(const PlatformJoysticks& joysticks);
// The numeric-keypad code of a joystick's direction (101 when it cannot be read).
int32_t Joystick_Direction(int32_t joystick);
