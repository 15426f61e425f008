// gif_decode.h - the first frame of GIF data held in memory decoded over giflib into format-7 pixels.
#pragma once

#include <cstddef>
#include <cstdint>

// A new zero-filled memory-manager block of the logical screen's width x height pixels holding
// the first frame (the caller frees it with MM_FREE), or null when giflib cannot read the data.
// The frame is placed at its position on the screen; pixels it does not cover, and indexes past
// the colour map, stay transparent black.
// The block starts with `lead` bytes left for the caller. A screen or frame larger than
// IMAGE_MAX_SIDE is refused before anything is allocated for it; the frame's own colour table,
// when it has one, colours it.
uint8_t* GIF_Decode(const uint8_t* data, size_t size, int32_t* width, int32_t* height, size_t lead = 0);
