// draw_state.h - what every 2D drawer reads: the draw colour and alpha, the colour-word helpers,
// the corner colours of textured quads (with the corner-id pattern for shaders), the circle
// precision with its sine and cosine tables, the draw depth, and the 1x1 white texture that
// untextured drawing batches with.
#pragma once

#include <cstdint>

struct CTexture;

// Module start: colour, alpha, corner cache, depth and precision at their start values.
void GR_DrawState_InitModule();

// Draw colour (0xAABBGGRR, alpha byte = draw alpha) and draw alpha (0..255).
void GR_SetColour(uint32_t colour);
void GR_SetAlpha(float alpha);
uint32_t GR_GetColour();
float GR_GetAlpha();
// The whole colour word (options at game start, the version-2 registration).
void GR_SetColourWord(uint32_t word);

// 0xBBGGRR from the low byte of each channel.
uint32_t GR_MakeColour(int32_t r, int32_t g, int32_t b);
// colour's low 24 bits with the truncated alpha byte (clamped to 0..255).
uint32_t GR_ColourWithAlpha(uint32_t colour, float alpha);
// colour's low 24 bits with the rounded alpha byte (alpha x 255 clamped, ties to even).
uint32_t GR_ColourWithRoundedAlpha(uint32_t colour, float alpha);
// colour's low 24 bits with the current draw alpha.
uint32_t GR_ColourWithDrawAlpha(uint32_t colour);
// The four corner colours TL, TR, BR, BL of a textured quad; valid until the next call.
const uint32_t* GR_QuadCornerColours(uint32_t colour, float alpha);
// Marks four corner colours (TL, TR, BR, BL) with their corner numbers when corner ids are on.
void GR_ApplyCornerIds(uint32_t colours[4]);
void GR_SetCornerIds(bool on);
bool GR_GetCornerIds();

// Channel blend of two 0xBBGGRR colours in single precision, ties to even, low 8 bits kept.
uint32_t Colour_Merge(uint32_t colour1, uint32_t colour2, float amount);

// Circle precision: a multiple of 4 in 4..64.
void GR_SetCirclePrecision(int32_t n);
int32_t GR_GetCirclePrecision();
void GR_InitCirclePrecision();
const float* GR_CircleCos();  // n + 1 entries
const float* GR_CircleSin();

// The draw depth every 2D vertex carries; it leaves 0 only in the version-2 mode or with 3D on.
void GR_SetDepth(float z);
float GR_GetDepth();

// The white texture of untextured drawing: made on first use (and again after the texture
// table was cleared); the device's start and end links call Create and Free.
CTexture* GR_GetWhiteTexture();
void GR_WhiteTexture_Create();
void GR_WhiteTexture_Free();
