// sdl_keymap.cpp - the one table from the keyboard's scancodes to the key codes scripts see
// (vk_left = 37 ...); both sides of Alt and Ctrl give the generic code with a side mark.
#include "platform/sdl/sdl_keymap.h"

#include <SDL.h>

namespace {

struct KeyEntry {
    SDL_Scancode scancode;
    int32_t key;
    bool extended;
};

const KeyEntry kKeys[] = {
    {SDL_SCANCODE_BACKSPACE, 8, false}, {SDL_SCANCODE_TAB, 9, false}, {SDL_SCANCODE_RETURN, 13, false},
    {SDL_SCANCODE_KP_ENTER, 13, true}, {SDL_SCANCODE_LSHIFT, 16, false}, {SDL_SCANCODE_RSHIFT, 16, false},
    {SDL_SCANCODE_LCTRL, 17, false}, {SDL_SCANCODE_RCTRL, 17, true}, {SDL_SCANCODE_LALT, 18, false},
    {SDL_SCANCODE_RALT, 18, true}, {SDL_SCANCODE_PAUSE, 19, false}, {SDL_SCANCODE_CAPSLOCK, 20, false},
    {SDL_SCANCODE_ESCAPE, 27, false}, {SDL_SCANCODE_SPACE, 32, false}, {SDL_SCANCODE_PAGEUP, 33, true},
    {SDL_SCANCODE_PAGEDOWN, 34, true}, {SDL_SCANCODE_END, 35, true}, {SDL_SCANCODE_HOME, 36, true},
    {SDL_SCANCODE_LEFT, 37, true}, {SDL_SCANCODE_UP, 38, true}, {SDL_SCANCODE_RIGHT, 39, true},
    {SDL_SCANCODE_DOWN, 40, true}, {SDL_SCANCODE_PRINTSCREEN, 44, true}, {SDL_SCANCODE_INSERT, 45, true},
    {SDL_SCANCODE_DELETE, 46, true}, {SDL_SCANCODE_0, 48, false}, {SDL_SCANCODE_1, 49, false},
    {SDL_SCANCODE_2, 50, false}, {SDL_SCANCODE_3, 51, false}, {SDL_SCANCODE_4, 52, false},
    {SDL_SCANCODE_5, 53, false}, {SDL_SCANCODE_6, 54, false}, {SDL_SCANCODE_7, 55, false},
    {SDL_SCANCODE_8, 56, false}, {SDL_SCANCODE_9, 57, false}, {SDL_SCANCODE_LGUI, 91, true},
    {SDL_SCANCODE_RGUI, 92, true}, {SDL_SCANCODE_APPLICATION, 93, true}, {SDL_SCANCODE_KP_0, 96, false},
    {SDL_SCANCODE_KP_1, 97, false}, {SDL_SCANCODE_KP_2, 98, false}, {SDL_SCANCODE_KP_3, 99, false},
    {SDL_SCANCODE_KP_4, 100, false}, {SDL_SCANCODE_KP_5, 101, false}, {SDL_SCANCODE_KP_6, 102, false},
    {SDL_SCANCODE_KP_7, 103, false}, {SDL_SCANCODE_KP_8, 104, false}, {SDL_SCANCODE_KP_9, 105, false},
    {SDL_SCANCODE_KP_MULTIPLY, 106, false}, {SDL_SCANCODE_KP_PLUS, 107, false},
    {SDL_SCANCODE_KP_MINUS, 109, false}, {SDL_SCANCODE_KP_PERIOD, 110, false},
    {SDL_SCANCODE_KP_DIVIDE, 111, true}, {SDL_SCANCODE_NUMLOCKCLEAR, 144, true},
    {SDL_SCANCODE_SCROLLLOCK, 145, false}, {SDL_SCANCODE_SEMICOLON, 186, false},
    {SDL_SCANCODE_EQUALS, 187, false}, {SDL_SCANCODE_COMMA, 188, false}, {SDL_SCANCODE_MINUS, 189, false},
    {SDL_SCANCODE_PERIOD, 190, false}, {SDL_SCANCODE_SLASH, 191, false}, {SDL_SCANCODE_GRAVE, 192, false},
    {SDL_SCANCODE_LEFTBRACKET, 219, false}, {SDL_SCANCODE_BACKSLASH, 220, false},
    {SDL_SCANCODE_RIGHTBRACKET, 221, false}, {SDL_SCANCODE_APOSTROPHE, 222, false},
    {SDL_SCANCODE_NONUSBACKSLASH, 226, false},
};

}  // namespace

bool SdlKeymap_Translate(int scancode, int32_t* key, bool* extended) {
    *extended = false;
    // Letters and function keys run in order in both numberings.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        *key = 65 + (scancode - SDL_SCANCODE_A);
        return true;
    }
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
        *key = 112 + (scancode - SDL_SCANCODE_F1);
        return true;
    }
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24) {
        *key = 124 + (scancode - SDL_SCANCODE_F13);
        return true;
    }
    for (const KeyEntry& e : kKeys)
        if (e.scancode == scancode) {
            *key = e.key;
            *extended = e.extended;
            return true;
        }
    return false;
}

int SdlKeymap_ScancodeOf(int32_t key) {
    // The side codes of Shift, Ctrl and Alt name keys of their own: made by a script, they come
    // as that key does from the keyboard (the generic code, and the side from the poll or the
    // side mark), instead of as a bare code that the Shift poll would take back at once.
    switch (key) {
        case 160: return SDL_SCANCODE_LSHIFT;
        case 161: return SDL_SCANCODE_RSHIFT;
        case 162: return SDL_SCANCODE_LCTRL;
        case 163: return SDL_SCANCODE_RCTRL;
        case 164: return SDL_SCANCODE_LALT;
        case 165: return SDL_SCANCODE_RALT;
        default: break;
    }
    if (key >= 65 && key <= 90) return SDL_SCANCODE_A + (key - 65);
    if (key >= 112 && key <= 123) return SDL_SCANCODE_F1 + (key - 112);
    if (key >= 124 && key <= 135) return SDL_SCANCODE_F13 + (key - 124);
    for (const KeyEntry& e : kKeys)
        if (e.key == key && !e.extended) return e.scancode;
    for (const KeyEntry& e : kKeys)
        if (e.key == key) return e.scancode;
    return -1;
}
