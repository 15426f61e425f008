// surface_bitmap.cpp - pixel blocks into bitmaps.
#include "draw/surface_bitmap.h"

#include <cstring>
#include <vector>

#include "draw/image/bitmap.h"
#include "gfx/texture/pixels.h"
#include "gfx/texture/surface.h"

namespace {

// Copies a block of 32-bit pixels, grabbed from a surface or the screen, into a new bitmap that
// the caller receives, or gives null if the grab, the creation or the lock fails.
TBitmap* ToBitmap(const std::vector<uint32_t>& block, int32_t width, int32_t height) {
    TBitmap* bitmap = TBitmap::Create();
    if (!bitmap) return nullptr;
    bitmap->SetFormat(BITMAP_FORMAT_32BIT);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    uint8_t* locked = bitmap->Lock(0, &row, &stride);
    if (!locked) {
        // The caller never sees this bitmap, so it has to be freed here.
        delete bitmap;
        return nullptr;
    }
    for (int32_t y = 0; y < height; ++y) {
        // Copied row by row because the bitmap's stride may be larger than the block's packed
        // width * 4 bytes.
        std::memcpy(locked + static_cast<size_t>(y) * static_cast<size_t>(stride),
                    block.data() + static_cast<size_t>(y) * static_cast<size_t>(width), static_cast<size_t>(width) * 4);
    }
    bitmap->Unlock(locked);
    return bitmap;
}

}  // namespace

TBitmap* GR_Surface_GrabBitmap(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
    std::vector<uint32_t> block;
    if (!GR_Surface_GrabPixels(id, x, y, width, height, &block)) return nullptr;
    return ToBitmap(block, width, height);
}

TBitmap* GR_GrabScreenBitmap(int32_t x, int32_t y, int32_t width, int32_t height) {
    std::vector<uint32_t> block;
    // The grab may cut the rectangle, so the bitmap takes the size it reports and not the
    // requested one.
    int32_t w = 0, h = 0;
    if (!GR_GrabScreen(x, y, width, height, &block, &w, &h)) return nullptr;
    return ToBitmap(block, w, h);
}
