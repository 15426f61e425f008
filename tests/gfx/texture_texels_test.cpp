// texture_texels_test.cpp - padding an image into its power-of-two block, and the CPU mip chain.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gfx/texture/texture_texels.h"

namespace {

uint32_t Texel(int32_t x, int32_t y) { return 0xFF000000u | static_cast<uint32_t>(y) << 8 | static_cast<uint32_t>(x); }

TEST(TextureTexels, PaddingRepeatsTheLastColumnAndRowWhereTheBlockHasRoom) {
    struct Case {
        int32_t width, height, blockWidth, blockHeight;
    };
    // 100 x 30 in 128 x 32; images that fill their block exactly in one or both directions; an
    // image larger than its block (cut to it).
    for (const Case& c : {Case{100, 30, 128, 32}, Case{64, 64, 64, 64}, Case{64, 20, 64, 32}, Case{20, 64, 32, 64},
                          Case{1, 1, 1, 1}, Case{70, 40, 64, 32}}) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " in " << c.blockWidth << "x" << c.blockHeight);
        std::vector<uint32_t> image;
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x) image.push_back(Texel(x, y));
        // Exactly the block, no slack: the sanitizer sees any write past it.
        const size_t texels = static_cast<size_t>(c.blockWidth) * c.blockHeight;
        std::unique_ptr<uint32_t[]> block(new uint32_t[texels]());
        Texels_CopyPadded(block.get(), c.blockWidth, c.blockHeight, image.data(), c.width, c.height);
        const int32_t w = std::min(c.width, c.blockWidth), h = std::min(c.height, c.blockHeight);
        auto at = [&](int32_t x, int32_t y) { return block[static_cast<size_t>(y) * c.blockWidth + x]; };
        for (int32_t y = 0; y < c.blockHeight; ++y) {
            for (int32_t x = 0; x < c.blockWidth; ++x) {
                uint32_t want = 0;
                if (x < w && y < h) want = Texel(x, y);
                else if (x == w && y < h) want = Texel(w - 1, y);
                else if (y == h && x < w) want = Texel(x, h - 1);
                else if (x == w && y == h) want = Texel(w - 1, h - 1);
                ASSERT_EQ(at(x, y), want) << x << "," << y;
            }
        }
    }
}

TEST(TextureTexels, MipLevelCounts) {
    struct Case {
        int32_t width, height, limit, levels;
    };
    for (const Case& c : {Case{1, 1, 0, 1}, Case{256, 64, 0, 9}, Case{64, 256, 0, 9}, Case{100, 30, 0, 7},
                          Case{256, 64, 3, 4}, Case{256, 64, 20, 9}, Case{2, 1, 0, 2}}) {
        EXPECT_EQ(Texels_MipLevelCount(c.width, c.height, c.limit), c.levels)
            << c.width << "x" << c.height << " limit " << c.limit;
    }
}

TEST(TextureTexels, EachLevelIsTheTruncatedAverageOfTheTexelsItCovers) {
    struct Case {
        int32_t width, height;
        std::vector<uint32_t> source, expected;
        int32_t outWidth, outHeight;
    };
    const Case cases[] = {
        // 2 x 2: (1 + 2 + 4 + 4) / 4 = 2 (truncated) in red; channels kept apart.
        {2, 2, {0x10FF0001, 0x20000002, 0x30000004, 0x40000004}, {0x283F0002}, 1, 1},
        // One texel high: pairs side by side.
        {4, 1, {0x00000001, 0x00000002, 0xFF0000FF, 0xFE0000FE}, {0x00000001, 0xFE0000FE}, 2, 1},
        // One texel wide: pairs above each other.
        {1, 2, {0x00000300, 0x00000000}, {0x00000100}, 1, 1},
        // Odd sides: the last column is left out of the smaller level.
        {3, 2, {4, 8, 100, 4, 8, 100}, {6}, 1, 1},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> out;
        Texels_HalveLevel(c.source.data(), c.width, c.height, &out);
        EXPECT_EQ(out, c.expected) << c.width << "x" << c.height;
        EXPECT_EQ(out.size(), static_cast<size_t>(c.outWidth) * c.outHeight);
    }
}

}  // namespace
