// image_decode.cpp - the signature dispatcher: each decoder whose signature matches is tried in
// turn, decoding straight into the block the bitmap then owns.
#include "draw/image/image_decode.h"

#include <cstring>

#include "draw/image/bitmap.h"
#include "draw/image/gif_decode.h"
#include "draw/image/jpeg_decode.h"
#include "draw/image/png_codec.h"
#include "runtime/memory/memory_manager.h"

namespace {

struct ImageSignature {
    ImageKind kind;
    uint8_t bytes[4];
    size_t length;
};

// In the order they are tested.
constexpr ImageSignature IMAGE_SIGNATURES[] = {
    {IMAGE_KIND_JPEG, {0xFF, 0xD8, 0xFF, 0x00}, 3},
    {IMAGE_KIND_GIF, {'G', 'I', 'F', '8'}, 4},
    {IMAGE_KIND_PNG, {0x89, 'P', 'N', 'G'}, 4},
};

// Decodes with one decoder straight into a bitmap's block: the pixels are never copied.
TBitmap* Image_DecodeAs(ImageKind kind, const uint8_t* data, size_t size) {
    int32_t width = 0, height = 0;
    uint8_t* block = nullptr;
    switch (kind) {
        case IMAGE_KIND_PNG: block = PNG_DecodeBlock(data, size, BITMAP_HEADER_SIZE, &width, &height); break;
        case IMAGE_KIND_JPEG: block = JPEG_Decode(data, size, &width, &height, BITMAP_HEADER_SIZE); break;
        case IMAGE_KIND_GIF: block = GIF_Decode(data, size, &width, &height, BITMAP_HEADER_SIZE); break;
        default: break;
    }
    return block ? Bitmap_AdoptDecoded(block, width, height) : nullptr;
}

}  // namespace

bool Image_HasSignature(const uint8_t* data, size_t size, ImageKind kind) {
    for (const ImageSignature& signature : IMAGE_SIGNATURES) {
        if (signature.kind != kind) continue;
        return data && size >= signature.length &&
               std::memcmp(data, signature.bytes, signature.length) == 0;
    }
    return false;
}

TBitmap* Image_Decode(const uint8_t* data, size_t size) {
    for (const ImageSignature& signature : IMAGE_SIGNATURES) {
        if (!Image_HasSignature(data, size, signature.kind)) continue;
        if (TBitmap* bitmap = Image_DecodeAs(signature.kind, data, size)) return bitmap;
    }
    return nullptr;
}
