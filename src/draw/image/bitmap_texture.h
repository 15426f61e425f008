// bitmap_texture.h - a 32-bit bitmap entered into the texture table.
#pragma once

#include <cstdint>

class CBitmap32;

// -1 for no bitmap; else a texture-table entry of the bitmap's size holding its texels.
int32_t GR_Texture_CreateFromBitmap(const CBitmap32* bitmap);
