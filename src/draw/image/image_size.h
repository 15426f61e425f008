// image_size.h - the byte size of a pixel block, refused when it would not fit the 32-bit size
// fields that bitmaps and images keep, and the largest image a decoder accepts.
#pragma once

#include <cstdint>

// Bytes of `width` x `height` pixels of `bytesPerPixel` plus `extra` header bytes. False when a
// dimension is not positive or the total passes INT32_MAX.
inline bool Image_BlockSize(int64_t width, int64_t height, int64_t bytesPerPixel, int64_t extra,
                            int64_t* out) {
    if (width <= 0 || height <= 0 || bytesPerPixel <= 0 || extra < 0) return false;
    const int64_t limit = INT32_MAX;
    if (width > limit / height) return false;
    int64_t pixels = width * height;
    if (pixels > (limit - extra) / bytesPerPixel) return false;
    *out = pixels * bytesPerPixel + extra;
    return true;
}

// The largest side of an image the decoders accept: the largest texture side. A header that
// claims more is refused before any pixel block is made, so that a few bytes of damaged or
// hostile data cannot ask for gigabytes.
constexpr int64_t IMAGE_MAX_SIDE = 16384;

inline bool Image_SizeAccepted(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= IMAGE_MAX_SIDE && height <= IMAGE_MAX_SIDE;
}
