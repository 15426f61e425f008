// io_passes.h - the keyboard and mouse event passes of the step: the input state turned into
// keyboard, key press, key release and mouse events (under the mouse, global, enter and leave,
// wheel), and the raising routines they share.
#pragma once

#include <cstdint>

// Mouse-event sub-numbers.
enum MouseEventSub : int32_t {
    EV_LEFT_BUTTON = 0,
    EV_RIGHT_BUTTON = 1,
    EV_MIDDLE_BUTTON = 2,
    EV_NO_BUTTON = 3,
    EV_LEFT_PRESS = 4,
    EV_LEFT_RELEASE = 7,
    EV_MOUSE_ENTER = 10,
    EV_MOUSE_LEAVE = 11,
    EV_GLOBAL_PRESS = 12,
    EV_GLOBAL_RELEASE = 13,
    EV_GLOBAL_LEFT_BUTTON = 50,
    EV_GLOBAL_LEFT_PRESS = 53,
    EV_GLOBAL_LEFT_RELEASE = 56,
    EV_MOUSE_WHEEL_UP = 60,
    EV_MOUSE_WHEEL_DOWN = 61,
};

// Key sub-numbers that stand for no key and any key.
constexpr int32_t VK_NOKEY = 0;
constexpr int32_t VK_ANYKEY = 1;

// What the mouse pass asks of others; null members: the window counts as visible, no gesture
// pass runs, the order is the older one.
struct InputPassHooks {
    bool (*windowVisible)() = nullptr;
    void (*gestures)() = nullptr;
    bool (*version2)() = nullptr;
};
void InputPasses_SetHooks(const InputPassHooks& hooks);

// Start of a run: the remembered mouse positions back to (0, 0).
void InputPasses_Reset();

void Run_KeyboardEvents();
void Run_MouseEvents();

// (5, n), (9, n), (10, n) and (6, n) on every live instance listed for the event that is not
// newer than the call.
void Run_RaiseKeyboardEvent(int32_t sub);
void Run_RaiseKeyPressEvent(int32_t sub);
void Run_RaiseKeyReleaseEvent(int32_t sub);
void Run_RaiseMouseEvent(int32_t sub);
// (6, n) on those of them whose shape holds the mouse's room position of this step.
void Run_MouseEventUnderMouse(int32_t sub);
void Run_MouseEnterLeave();
