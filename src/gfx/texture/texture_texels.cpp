// texture_texels.cpp - padding copies and the CPU mip chain of 32-bit texels.
#include "gfx/texture/texture_texels.h"

#include <algorithm>
#include <cstring>

// Copies images into larger texel blocks and builds smaller mip levels on the CPU, working on
// plain 32-bit texel arrays with no state kept between calls. The count from Texels_MipLevelCount
// includes the base level, so a full chain takes one Texels_HalveLevel call fewer than that, each
// fed with the result of the one before.
void Texels_CopyPadded(uint32_t* block, int32_t blockWidth, int32_t blockHeight, const uint32_t* image, int32_t width,
                       int32_t height) {
    const int32_t w = std::min(width, blockWidth), h = std::min(height, blockHeight);
    if (w <= 0 || h <= 0) return;
    const size_t pitch = static_cast<size_t>(blockWidth);
    for (int32_t y = 0; y < h; ++y) {
        std::memcpy(block + y * pitch, image + static_cast<size_t>(y) * static_cast<size_t>(width),
                    static_cast<size_t>(w) * 4);
    }
    // The repeated edge lands only where the block has a column or row to spare: an image that
    // fills its block exactly is left as it is.
    const bool column = w < blockWidth, row = h < blockHeight;
    if (column) {
        for (int32_t y = 0; y < h; ++y) block[y * pitch + w] = block[y * pitch + w - 1];
    }
    // Reads the block's own last image row, so the copy loop must have run; the corner texel is
    // left to the next line.
    if (row) std::memcpy(block + h * pitch, block + (h - 1) * pitch, static_cast<size_t>(w) * 4);
    if (column && row) block[h * pitch + w] = block[(h - 1) * pitch + w - 1];
}

int32_t Texels_MipLevelCount(int32_t width, int32_t height, int32_t mipLimit) {
    int32_t side = std::max(width, height);
    int32_t levels = 1;
    while (side > 1) {
        side /= 2;
        ++levels;
    }
    // A 256 x 64 image gives 9 levels; a limit of 3 cuts that to 4.
    if (mipLimit > 0) levels = std::min(levels, mipLimit + 1);
    return levels;
}

namespace {

// Truncated channel-wise average of `count` texels.
uint32_t Average(const uint32_t* texels, int32_t count) {
    uint32_t result = 0;
    for (int32_t shift = 0; shift < 32; shift += 8) {
        uint32_t sum = 0;
        for (int32_t i = 0; i < count; ++i) sum += (texels[i] >> shift) & 0xFF;
        result |= (sum / static_cast<uint32_t>(count)) << shift;
    }
    return result;
}

}  // namespace

void Texels_HalveLevel(const uint32_t* source, int32_t width, int32_t height, std::vector<uint32_t>* out) {
    const int32_t w = std::max(1, width / 2), h = std::max(1, height / 2);
    // The resize comes before any source texel is read, so source must not point into *out.
    out->resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    const bool oneWide = width == 1, oneHigh = height == 1;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // An odd side drops its last texel: width 5 gives w = 2, which reads columns 0 to 3. A
            // side of one texel stays at index 0.
            const int32_t sx = oneWide ? 0 : x * 2, sy = oneHigh ? 0 : y * 2;
            const uint32_t* at = source + static_cast<size_t>(sy) * static_cast<size_t>(width) + sx;
            uint32_t texels[4];
            int32_t count = 0;
            texels[count++] = at[0];
            if (!oneWide) texels[count++] = at[1];
            if (!oneHigh) {
                texels[count++] = at[width];
                if (!oneWide) texels[count++] = at[width + 1];
            }
            (*out)[static_cast<size_t>(y) * static_cast<size_t>(w) + x] = Average(texels, count);
        }
    }
}
