// image_decode.h - an encoded image file held in memory turned into a TBitmap: the first bytes
// choose the decoder (JPEG, then GIF, then PNG).
#pragma once

#include <cstddef>
#include <cstdint>

class TBitmap;

enum ImageKind : int32_t {
    IMAGE_KIND_NONE = 0,
    IMAGE_KIND_JPEG = 1,
    IMAGE_KIND_GIF = 2,
    IMAGE_KIND_PNG = 3,
};

// Whether `data` begins with the signature of `kind`; data too short for it never matches.
bool Image_HasSignature(const uint8_t* data, size_t size, ImageKind kind);

// A new format-7 TBitmap of the decoded image (the caller deletes it), or null when no
// decoder whose signature matches can read the data. The PNG slot is left empty.
TBitmap* Image_Decode(const uint8_t* data, size_t size);
