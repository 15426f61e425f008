// surface_bitmap.h - rectangles of a surface or of the screen copied into 32-bit bitmaps, the form
// sprites and backgrounds are made from.
#pragma once

#include <cstdint>

class TBitmap;

// Parts outside the surface are zero. Null for an unknown surface or nothing to read.
TBitmap* GR_Surface_GrabBitmap(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
// The back buffer's rectangle, cut as the screen grab cuts it. Null for nothing left.
TBitmap* GR_GrabScreenBitmap(int32_t x, int32_t y, int32_t width, int32_t height);
