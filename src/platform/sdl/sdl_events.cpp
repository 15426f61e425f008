// sdl_events.cpp - the event bridge: SDL events as the shell's platform events. Keys go through
// the one scancode table; the keys that type control characters on the desktop the game was made
// for (Backspace, Tab, Enter, Escape, Ctrl with a letter) also give that character, which SDL's
// text input leaves out; SDL's middle and right buttons swap numbers; the Shift sides are noted
// for the input update, which polls them. Fingers become touch points 0..9 in the order they
// come down (touch 0 stands for the mouse), so the mouse events SDL makes from touches are
// dropped: each finger would otherwise count twice.
#include "platform/sdl/sdl_events.h"

#include <cstdio>

#include "platform/input_platform.h"
#include "platform/sdl/sdl_library.h"
#include "platform/sdl/sdl_keymap.h"
#include "platform/sdl/sdl_window_size.h"

namespace {

bool g_shiftHeld[2] = {false, false};  // left, right

constexpr int32_t kTouchPoints = 10;
constexpr SDL_FingerID kNoFinger = -1;
SDL_FingerID g_fingers[kTouchPoints] = {kNoFinger, kNoFinger, kNoFinger, kNoFinger, kNoFinger,
                                        kNoFinger, kNoFinger, kNoFinger, kNoFinger, kNoFinger};

int32_t TouchPointOf(SDL_FingerID finger) {
    for (int32_t i = 0; i < kTouchPoints; ++i)
        if (g_fingers[i] == finger) return i;
    return -1;
}

// A finger event as a touch point in window pixels; 0 when no touch point or window is known.
int TranslateFinger(const SDL_TouchFingerEvent& f, PlatformEvent* out) {
    int32_t point = TouchPointOf(f.fingerId);
    if (f.type == SDL_FINGERDOWN && point < 0) {
        point = TouchPointOf(kNoFinger);
        if (point >= 0) g_fingers[point] = f.fingerId;
    }
    if (point < 0) return 0;
    if (f.type == SDL_FINGERUP) g_fingers[point] = kNoFinger;
    SDL_Window* window = SDL_GetWindowFromID(f.windowID);
    if (!window) window = SDL_GetMouseFocus();
    if (!window) return 0;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    out->kind = f.type == SDL_FINGERDOWN ? PLATFORM_EVENT_TOUCH_DOWN
                : f.type == SDL_FINGERUP ? PLATFORM_EVENT_TOUCH_UP
                                         : PLATFORM_EVENT_TOUCH_MOVE;
    out->button = point;
    out->x = int32_t(f.x * float(w));
    out->y = int32_t(f.y * float(h));
    return 1;
}

uint32_t Modifiers(uint16_t mod) {
    uint32_t word = 0;
    if (mod & KMOD_SHIFT) word |= PLATFORM_MOD_SHIFT;
    if (mod & KMOD_ALT) word |= PLATFORM_MOD_ALT;
    if (mod & KMOD_CTRL) word |= PLATFORM_MOD_CTRL;
    return word;
}

// SDL numbers the middle button 2 and the right 3; scripts see right 2 and middle 3.
int32_t Button(uint8_t sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return 1;
        case SDL_BUTTON_RIGHT: return 2;
        case SDL_BUTTON_MIDDLE: return 3;
        default: return 0;
    }
}

// The control character a key-down types, 0 for none.
char ControlCharacter(const SDL_Keysym& key) {
    const bool ctrl = (key.mod & KMOD_CTRL) != 0, alt = (key.mod & KMOD_ALT) != 0;
    if (alt) return 0;
    switch (key.scancode) {
        case SDL_SCANCODE_BACKSPACE: return ctrl ? 127 : 8;
        case SDL_SCANCODE_TAB: return ctrl ? 0 : 9;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: return ctrl ? 10 : 13;
        case SDL_SCANCODE_ESCAPE: return 27;
        default: break;
    }
    if (ctrl && key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z)
        return static_cast<char>(1 + (key.scancode - SDL_SCANCODE_A));
    return 0;
}

void NoteShift(const SDL_KeyboardEvent& key) {
    const bool down = key.type == SDL_KEYDOWN;
    if (key.keysym.scancode == SDL_SCANCODE_LSHIFT) g_shiftHeld[0] = down;
    if (key.keysym.scancode == SDL_SCANCODE_RSHIFT) g_shiftHeld[1] = down;
}

int TranslateKey(const SDL_KeyboardEvent& key, PlatformEvent out[2]) {
    NoteShift(key);
    if (!SdlKeymap_Translate(key.keysym.scancode, &out[0].key, &out[0].extended)) return 0;
    out[0].kind = key.type == SDL_KEYDOWN ? PLATFORM_EVENT_KEY_DOWN : PLATFORM_EVENT_KEY_UP;
    out[0].flag = key.repeat != 0;
    out[0].modifiers = Modifiers(key.keysym.mod);
    if (key.type != SDL_KEYDOWN) return 1;
    const char c = ControlCharacter(key.keysym);
    if (!c) return 1;
    out[1].kind = PLATFORM_EVENT_TEXT;
    out[1].text[0] = c;
    return 2;
}

int TranslateWindow(const SDL_WindowEvent& w, PlatformEvent* out) {
    switch (w.event) {
        case SDL_WINDOWEVENT_CLOSE: out->kind = PLATFORM_EVENT_CLOSE; return 1;
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            // The size the window has now: the event's own can be a stale record of SDL's (a
            // full-screen size the server never carried out, on a screen without a window manager).
            out->kind = PLATFORM_EVENT_RESIZED;
            int width = w.data1, height = w.data2;
            if (SDL_Window* window = SDL_GetWindowFromID(w.windowID)) SdlWindow_ClientSize(window, &width, &height);
            out->width = width;
            out->height = height;
            return 1;
        }
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Keys held when the keyboard went elsewhere are let go with it.
            if (w.event == SDL_WINDOWEVENT_FOCUS_LOST) SdlEvents_ResetShift();
            out->kind = PLATFORM_EVENT_FOCUS;
            out->flag = w.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            return 1;
        default: return 0;
    }
}

}  // namespace

int SdlEvents_Translate(const SDL_Event& e, PlatformEvent out[2]) {
    out[0] = PlatformEvent{};
    out[1] = PlatformEvent{};
    switch (e.type) {
        case SDL_QUIT: out[0].kind = PLATFORM_EVENT_QUIT; return 1;
        case SDL_WINDOWEVENT: return TranslateWindow(e.window, &out[0]);
        case SDL_KEYDOWN:
        case SDL_KEYUP: return TranslateKey(e.key, out);
        case SDL_TEXTINPUT:
            out[0].kind = PLATFORM_EVENT_TEXT;
            std::snprintf(out[0].text, sizeof out[0].text, "%s", e.text.text);
            return 1;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return 0;
            out[0].kind = PLATFORM_EVENT_MOUSE_MOVE;
            out[0].x = e.motion.x;
            out[0].y = e.motion.y;
            return 1;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID) return 0;
            out[0].button = Button(e.button.button);
            if (!out[0].button) return 0;
            out[0].kind = e.type == SDL_MOUSEBUTTONDOWN ? PLATFORM_EVENT_MOUSE_DOWN : PLATFORM_EVENT_MOUSE_UP;
            out[0].x = e.button.x;
            out[0].y = e.button.y;
            return 1;
        case SDL_MOUSEWHEEL:
            if (e.wheel.y == 0) return 0;
            out[0].kind = PLATFORM_EVENT_WHEEL;
            out[0].delta = (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y) * 120;
            out[0].modifiers = Modifiers(static_cast<uint16_t>(SDL_GetModState()));
            return 1;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: return TranslateFinger(e.tfinger, &out[0]);
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED: out[0].kind = PLATFORM_EVENT_DEVICE_CHANGE; return 1;
        default: return 0;
    }
}

bool SdlEvents_IsWayOut(const SDL_Event& e) {
    if (e.type != SDL_MOUSEMOTION) return false;
    SDL_Event next;
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1) return false;
    return next.type == SDL_WINDOWEVENT && next.window.event == SDL_WINDOWEVENT_LEAVE &&
           next.window.windowID == e.motion.windowID;
}

void SdlEvents_ResetShift() { g_shiftHeld[0] = g_shiftHeld[1] = false; }

void SdlEvents_ResetTouches() {
    for (SDL_FingerID& f : g_fingers) f = kNoFinger;
}

bool PlatformInput_ShiftHeld(bool right) { return g_shiftHeld[right ? 1 : 0]; }
