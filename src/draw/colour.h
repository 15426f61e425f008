// colour.h - colour conversions: channels of a 0xBBGGRR colour, hue-saturation-value triples on
// the 0..255 scale (hue 255 is a full turn), and the fast entry points compiled game code calls.
// The channel blend (Colour_Merge) lives with the draw colour in gfx/draw_state.h.
#pragma once

#include <cstdint>

#include "gfx/state/draw_state.h"

struct ColourHSV {
    float hue, saturation, value;
};

inline int32_t Colour_Red(int32_t colour) { return static_cast<int32_t>(static_cast<uint32_t>(colour) & 0xFF); }
inline int32_t Colour_Green(int32_t colour) { return static_cast<int32_t>((static_cast<uint32_t>(colour) >> 8) & 0xFF); }
inline int32_t Colour_Blue(int32_t colour) { return static_cast<int32_t>((static_cast<uint32_t>(colour) >> 16) & 0xFF); }

ColourHSV Colour_ToHSV(uint32_t colour);
ColourHSV Colour_ClampHSV(float hue, float saturation, float value);
uint32_t Colour_FromHSV(ColourHSV hsv);
// blue x 65536 + green x 256 + red in wrapping 32-bit arithmetic: an excess carries, a negative borrows.
int32_t Colour_MakeRGB(int32_t red, int32_t green, int32_t blue);

// Fast entry points of compiled code (no argument values, no checks).
int32_t Inline_ColourGetRed(int32_t colour);
int32_t Inline_ColourGetGreen(int32_t colour);
int32_t Inline_ColourGetBlue(int32_t colour);
int32_t Inline_MakeColourRGB(int32_t red, int32_t green, int32_t blue);
