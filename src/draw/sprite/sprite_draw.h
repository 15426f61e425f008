// sprite_draw.h - the switches sprite drawing reads besides the view: the no-cull switch (set by
// the room render around its own full-screen draws, saved by the surface stack, set and cleared by
// the legacy projections) and the current instance whose skeleton state a skeleton draw uses.
#pragma once

#include <cstdint>

class CInstance;

void Sprite_SetNoCull(uint8_t on);
uint8_t Sprite_GetNoCull();

// Set for the length of one instance's draw; null otherwise.
void Sprite_SetCurrentInstance(CInstance* inst);
CInstance* Sprite_GetCurrentInstance();

// Draws nothing when the index names no sprite; the room render's default draw of an instance.
void Sprite_DrawInstance(CInstance* inst);
