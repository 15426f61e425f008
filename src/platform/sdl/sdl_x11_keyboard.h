// sdl_x11_keyboard.h - the live keyboard as the X server has it: a key held while another window
// has the focus still reads as held, which SDL's own record of the keyboard (cleared when the focus
// goes) does not. Platform-side header (it names SDL).
#pragma once

#include <SDL.h>

#include <cstdint>

// Whether the key code (vk_left = 37 ...; 16, 17 and 18 either side) is held on the keyboard of
// the window's X server; false (nothing written) when the window is not on X11 or the key has no
// symbol there.
bool SdlX11Keyboard_KeyHeld(SDL_Window* window, int32_t key, bool* held);
// The text (UTF-8, empty for none) that the key code's key types on the keyboard of the window's X
// server, under the Shift and Caps Lock state the server has now (Shift also when `shift`): the X
// server's translation of a real key press. False (nothing written) when the window is not on X11
// or the key has no symbol there.
bool SdlX11Keyboard_Text(SDL_Window* window, int32_t key, bool shift, char* text, int size);
