// vector_bitmap.h - the images of vector bitmap items stored in the data itself (data before
// version 8): JPEG (with the shared tables, or with a compressed alpha plane), PNG, GIF, and the
// colour-mapped and direct-colour pixel blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct VectorBitmapParts {
    int32_t format, width, height;
    const uint8_t* tables;
    size_t tableBytes;
    const uint8_t* a;
    size_t aBytes;
    const uint8_t* b;
    size_t bBytes;
    const uint8_t* c;
    size_t cBytes;
};

// Texels 0xAABBGGRR of the image (its size in *width, *height), or empty when it does not decode.
std::vector<uint32_t> VectorBitmap_Decode(const VectorBitmapParts& parts, int32_t* width, int32_t* height);
