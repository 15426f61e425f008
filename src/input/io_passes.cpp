// io_passes.cpp - the keyboard and mouse event passes. Every raising routine takes a fresh pass
// stamp, so instances made by the events it raises wait for the next pass.
#include "input/io_passes.h"

#include "input/io_state.h"
#include "input/window_mapping.h"
#include "runtime/instance/instance.h"
#include "runtime/support/seam_registry.h"
#include "world/objects/event_dispatch.h"
#include "world/objects/object_definition.h"

namespace {

constexpr int32_t PROFILE_PHASE_HANDLE_MOUSE = 9;
constexpr int32_t FIRST_KEY_WITH_EVENTS = 8;  // codes below are never raised as keys of their own

// Mouse-over state: bits 0-1 what the last look found, bits 2-3 which of them changed then.
constexpr int16_t HOVER_INSIDE = 1;
constexpr int16_t HOVER_OUTSIDE = 2;
constexpr int16_t HOVER_ENTERED = 4 | HOVER_INSIDE;
constexpr int16_t HOVER_LEFT = 8 | HOVER_OUTSIDE;

Seam<InputPassHooks> g_ioPassesHooks{"InputPasses_SetHooks"};
int32_t g_mouseX = 0, g_mouseY = 0;
int32_t g_previousX = 0, g_previousY = 0;

void RaiseAll(int32_t type, int32_t sub) {
    Event_ForEachInPass(type, sub, Event_NextPassStamp(),
                        [type, sub](CInstance* inst) { Instance_PerformEvent(inst, inst, type, sub); });
}

bool ButtonHeld(int32_t b) { return IO_MouseButtonDown(b, 0) || IO_MouseButtonPressed(b, 0); }

void HeldButtonsStep() {
    bool any = false;
    for (int32_t b = 1; b <= IO_BUTTONS; ++b) {
        if (!ButtonHeld(b)) continue;
        any = true;
        Run_MouseEventUnderMouse(b - 1);
        Run_RaiseMouseEvent(EV_GLOBAL_LEFT_BUTTON - 1 + b);
    }
    if (!any) Run_MouseEventUnderMouse(EV_NO_BUTTON);
}

void PressedStep() {
    for (int32_t b = 1; b <= IO_BUTTONS; ++b) {
        if (!IO_MouseButtonPressed(b, 0)) continue;
        Run_MouseEventUnderMouse(EV_LEFT_PRESS - 1 + b);
        Run_RaiseMouseEvent(EV_GLOBAL_PRESS);
        Run_RaiseMouseEvent(EV_GLOBAL_LEFT_PRESS - 1 + b);
    }
}

void ReleasedStep() {
    for (int32_t b = 1; b <= IO_BUTTONS; ++b) {
        if (!IO_MouseButtonReleased(b, 0)) continue;
        Run_MouseEventUnderMouse(EV_LEFT_RELEASE - 1 + b);
        Run_RaiseMouseEvent(EV_GLOBAL_RELEASE);
        Run_RaiseMouseEvent(EV_GLOBAL_LEFT_RELEASE - 1 + b);
    }
}

bool MouseOver(CInstance* inst) { return inst->CollisionPoint(float(g_mouseX), float(g_mouseY), true); }

}  // namespace

void InputPasses_SetHooks(const InputPassHooks& hooks) { g_ioPassesHooks = hooks; }

void InputPasses_Reset() { g_mouseX = g_mouseY = g_previousX = g_previousY = 0; }

void Run_RaiseKeyboardEvent(int32_t sub) { RaiseAll(EVENT_KEYBOARD, sub); }
void Run_RaiseKeyPressEvent(int32_t sub) { RaiseAll(EVENT_KEYPRESS, sub); }
void Run_RaiseKeyReleaseEvent(int32_t sub) { RaiseAll(EVENT_KEYRELEASE, sub); }
void Run_RaiseMouseEvent(int32_t sub) { RaiseAll(EVENT_MOUSE, sub); }

void Run_MouseEventUnderMouse(int32_t sub) {
    Event_ForEachInPass(EVENT_MOUSE, sub, Event_NextPassStamp(), [sub](CInstance* inst) {
        if (MouseOver(inst)) Instance_PerformEvent(inst, inst, EVENT_MOUSE, sub);
    });
}

void Run_KeyboardEvents() {
    bool held = false, pressed = false, released = false;
    for (int32_t k = FIRST_KEY_WITH_EVENTS; k < IO_KEYS; ++k) {
        if (IO_KeyDown(k) || IO_KeyPressed(k)) {
            Run_RaiseKeyboardEvent(k);
            held = true;
        }
        if (IO_KeyPressed(k)) {
            Run_RaiseKeyPressEvent(k);
            pressed = true;
        }
        if (IO_KeyReleased(k)) {
            Run_RaiseKeyReleaseEvent(k);
            released = true;
        }
    }
    Run_RaiseKeyboardEvent(held ? VK_ANYKEY : VK_NOKEY);
    Run_RaiseKeyPressEvent(pressed ? VK_ANYKEY : VK_NOKEY);
    Run_RaiseKeyReleaseEvent(released ? VK_ANYKEY : VK_NOKEY);
}

void Run_MouseEnterLeave() {
    // The look takes two stamps, so that an instance made since the previous pass (whose stamp is
    // the first) is looked at, and the second marks those already looked at: an instance of an
    // object with both events changes its state once.
    Event_NextPassStamp();
    const uint64_t looked = Event_NextPassStamp();
    for (int32_t sub : {EV_MOUSE_ENTER, EV_MOUSE_LEAVE}) {
        Event_ForEachInPass(EVENT_MOUSE, sub, looked, [looked](CInstance* inst) {
            if (Instance_PassStampAtOrAfter(inst, uint32_t(looked))) return;
            inst->eventPassStamp = uint32_t(looked);
            const int16_t now = MouseOver(inst) ? HOVER_INSIDE : HOVER_OUTSIDE;
            inst->SetHoverState((((inst->HoverState() & 3) ^ now) << 2) | now);
        });
    }
    Event_ForEachInPass(EVENT_MOUSE, EV_MOUSE_ENTER, Event_NextPassStamp(), [](CInstance* inst) {
        if ((inst->HoverState() & HOVER_ENTERED) == HOVER_ENTERED)
            Instance_PerformEvent(inst, inst, EVENT_MOUSE, EV_MOUSE_ENTER);
    });
    Event_ForEachInPass(EVENT_MOUSE, EV_MOUSE_LEAVE, Event_NextPassStamp(), [](CInstance* inst) {
        if ((inst->HoverState() & HOVER_LEFT) == HOVER_LEFT)
            Instance_PerformEvent(inst, inst, EVENT_MOUSE, EV_MOUSE_LEAVE);
    });
}

void Run_MouseEvents() {
    if (g_ioPassesHooks.windowVisible && !g_ioPassesHooks.windowVisible()) return;
    const InstanceProfileMark mark(PROFILE_KIND_INSTANCE, PROFILE_PHASE_HANDLE_MOUSE);
    if (g_ioPassesHooks.gestures) g_ioPassesHooks.gestures();
    g_previousX = g_mouseX, g_previousY = g_mouseY;
    g_mouseX = IO_GetMouseRoomX(0);
    g_mouseY = IO_GetMouseRoomY(0);
    const bool version2 = g_ioPassesHooks.version2 && g_ioPassesHooks.version2();
    // The older order reports what is held before what was pressed; version 2 the other way round.
    if (!version2) HeldButtonsStep();
    PressedStep();
    if (version2) HeldButtonsStep();
    ReleasedStep();
    Run_MouseEnterLeave();
    if (IO_WheelUp(0)) Run_RaiseMouseEvent(EV_MOUSE_WHEEL_UP);
    if (IO_WheelDown(0)) Run_RaiseMouseEvent(EV_MOUSE_WHEEL_DOWN);
}
