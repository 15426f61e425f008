// builtins_gamepad.h - the gamepad family: pad queries, thresholds, vibration and options, and
// the controller mappings (the built-in list, "gamecontrollerdb.txt", SDL_GAMECONTROLLERCONFIG
// and scripts).
#pragma once

#include <cstdint>

// Registers the built-ins and builds the mapping list afresh.
void Gamepad_Register();

// The gp_ constants as the pads of slot `slot` number their controls; other values stay, and
// constants a slot kind does not have give 0.
int32_t Gamepad_ButtonIndex(int32_t slot, int32_t control);
int32_t Gamepad_AxisIndex(int32_t slot, int32_t control);
