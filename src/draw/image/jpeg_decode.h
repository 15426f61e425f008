// jpeg_decode.h - JPEG data held in memory decoded over libjpeg into format-7 pixels.
#pragma once

#include <cstddef>
#include <cstdint>

// A new zero-filled memory-manager block of width x height pixels (bytes red, green, blue,
// alpha, rows top first; the caller frees it with MM_FREE) after `lead` bytes left for the
// caller, or null when the data is not a whole, readable JPEG: damaged data (a corrupt-data
// warning of libjpeg) and images larger than IMAGE_MAX_SIDE are refused. libjpeg's errors come
// back here: a damaged file never ends the process. CMYK images come out as their RGB colours.
uint8_t* JPEG_Decode(const uint8_t* data, size_t size, int32_t* width, int32_t* height, size_t lead = 0);
