// sdl_keymap.h - scancodes of the platform's keyboard to script-visible key codes.
#pragma once

#include <cstdint>

// The key code of a scancode and whether it is the extended (right-hand or navigation block)
// key; false for a key scripts have no code for.
bool SdlKeymap_Translate(int scancode, int32_t* key, bool* extended);
// The scancode of a key code (the plain key where both sides share one code); -1 for none.
int SdlKeymap_ScancodeOf(int32_t key);
