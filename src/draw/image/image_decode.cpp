// image_decode.cpp - the signature dispatcher: each decoder whose signature matches is tried in
// turn, and its pixels are wrapped in a loader that hands out the bitmap.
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

TBitmap* Image_WrapPixels(const uint8_t* pixels, int32_t width, int32_t height) {
    BitmapLoader* loader = BitmapLoader::FromPixels(pixels, width, height);
    if (!loader) return nullptr;
    TBitmap* bitmap = loader->GetBitmap(0);
    delete loader;
    return bitmap;
}

// Decodes with one decoder and frees its pixels the way that decoder wants.
TBitmap* Image_DecodeAs(ImageKind kind, const uint8_t* data, size_t size) {
    int32_t width = 0, height = 0;
    if (kind == IMAGE_KIND_PNG) {
        uint8_t* pixels = PNG_Decode(data, size, &width, &height, false);
        TBitmap* bitmap = pixels ? Image_WrapPixels(pixels, width, height) : nullptr;
        PNG_Release();
        return bitmap;
    }
    uint8_t* pixels = kind == IMAGE_KIND_JPEG ? JPEG_Decode(data, size, &width, &height)
                                              : GIF_Decode(data, size, &width, &height);
    TBitmap* bitmap = pixels ? Image_WrapPixels(pixels, width, height) : nullptr;
    MM_FREE(pixels);
    return bitmap;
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
