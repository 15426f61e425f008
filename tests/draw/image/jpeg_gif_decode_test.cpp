// JPEG and GIF decoding from memory: colour and grey JPEGs, tables-only streams, GIF
// transparency, colour maps, animations and frames that do not cover the screen, and damaged
// data of both kinds.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "draw/image/gif_decode.h"
#include "draw/image/jpeg_decode.h"
#include "runtime/memory/memory_manager.h"
#include "support/image_encoders.h"

namespace {

using test_images::GifFrame;

struct JpegGifDecodeDecoded {
    bool ok = false;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> words;
};

template <typename Decoder>
JpegGifDecodeDecoded Run(Decoder decoder, const std::vector<uint8_t>& data) {
    JpegGifDecodeDecoded d;
    uint8_t* pixels = decoder(data.empty() ? nullptr : data.data(), data.size(), &d.width, &d.height);
    if (!pixels) return d;
    d.ok = true;
    d.words.resize(size_t(d.width) * size_t(d.height));
    std::memcpy(d.words.data(), pixels, d.words.size() * 4);
    MM_FREE(pixels);
    return d;
}

JpegGifDecodeDecoded Jpeg(const std::vector<uint8_t>& data) {
    return Run([](const uint8_t* d, size_t n, int32_t* w, int32_t* h) { return JPEG_Decode(d, n, w, h); }, data);
}
JpegGifDecodeDecoded Gif(const std::vector<uint8_t>& data) {
    return Run([](const uint8_t* d, size_t n, int32_t* w, int32_t* h) { return GIF_Decode(d, n, w, h); }, data);
}

// The offset of a JPEG's baseline frame header (SOF0), 0 when there is none.
size_t FrameHeaderAt(const std::vector<uint8_t>& jpeg) {
    for (size_t i = 2; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) return i;
    return 0;
}

// Channels within a small distance: JPEG is lossy even at quality 100.
void ExpectNear(uint32_t actual, uint32_t expected, int tolerance, const char* name) {
    for (int k = 0; k < 4; ++k) {
        int a = int(actual >> (8 * k)) & 0xFF;
        int e = int(expected >> (8 * k)) & 0xFF;
        EXPECT_NEAR(a, e, tolerance) << name << " byte " << k << " of " << std::hex << actual;
    }
}

TEST(JpegDecodeTest, GreyAndColourImagesGiveOpaquePixels) {
    // 8 x 8 blocks of flat colour decode almost exactly.
    std::vector<uint8_t> grey(64, 0x5A);
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 64; ++i) rgb.insert(rgb.end(), {0xC8, 0x32, 0x64});
    std::vector<uint8_t> tablesFirst = test_images::EncodeJpeg(8, 8, 3, rgb, 100, true);
    // The tables-only stream ends with its own end-of-image marker before the image's start.
    ASSERT_GT(tablesFirst.size(), 4u);

    struct Case { const char* name; std::vector<uint8_t> data; uint32_t expected; } cases[] = {
        {"grey", test_images::EncodeJpeg(8, 8, 1, grey), 0xFF5A5A5A},
        {"colour", test_images::EncodeJpeg(8, 8, 3, rgb), 0xFF6432C8},
        {"tables then image", tablesFirst, 0xFF6432C8},
    };
    for (const Case& c : cases) {
        JpegGifDecodeDecoded d = Jpeg(c.data);
        ASSERT_TRUE(d.ok) << c.name;
        EXPECT_EQ(d.width, 8) << c.name;
        EXPECT_EQ(d.height, 8) << c.name;
        for (uint32_t w : d.words) ExpectNear(w, c.expected, 2, c.name);
    }
}

TEST(JpegDecodeTest, DamagedDataGivesNullAndTheProcessLives) {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 16 * 16; ++i) rgb.insert(rgb.end(), {uint8_t(i), uint8_t(i * 3), 7});
    std::vector<uint8_t> good = test_images::EncodeJpeg(16, 16, 3, rgb, 90);
    std::vector<uint8_t> tablesOnly = test_images::EncodeJpeg(16, 16, 3, rgb, 90, true);
    // Cut the image stream off, keeping only the tables-only stream before it.
    size_t tablesEnd = 0;
    for (size_t i = 2; i + 1 < tablesOnly.size(); ++i) {
        if (tablesOnly[i] == 0xFF && tablesOnly[i + 1] == 0xD9) {
            tablesEnd = i + 2;
            break;
        }
    }
    ASSERT_GT(tablesEnd, 0u);
    std::vector<uint8_t> truncatedHeader(good.begin(), good.begin() + 40);
    std::vector<uint8_t> truncatedScan(good.begin(), good.end() - 40);
    std::vector<uint8_t> badPrecision = good;
    std::vector<uint8_t> hugeSkip = {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF, 0x00};
    std::vector<uint8_t> zeroSize = good;
    // The frame header (SOF0): length, precision, height, width.
    for (size_t i = 2; i + 8 < good.size(); ++i) {
        if (good[i] == 0xFF && good[i + 1] == 0xC0) {
            std::memset(&zeroSize[i + 5], 0, 4);
            badPrecision[i + 4] = 7;
            break;
        }
    }

    struct Case { const char* name; std::vector<uint8_t> data; } cases[] = {
        {"tables only", std::vector<uint8_t>(tablesOnly.begin(), tablesOnly.begin() + long(tablesEnd))},
        {"truncated header", truncatedHeader},
        {"truncated scan", truncatedScan},
        {"bad precision", badPrecision},
        {"skip past the end", hugeSkip},
        {"zero size", zeroSize},
        {"signature only", {0xFF, 0xD8, 0xFF}},
        {"empty", {}},
    };
    for (const Case& c : cases) EXPECT_FALSE(Jpeg(c.data).ok) << c.name;
    // The undamaged file still decodes afterwards.
    EXPECT_TRUE(Jpeg(good).ok);
}

// A damaged scan that libjpeg only warns about ("Corrupt JPEG data") is no decoded image.
TEST(JpegDecodeTest, DataThatOnlyRaisesACorruptDataWarningIsRefused) {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 32 * 32; ++i) rgb.insert(rgb.end(), {uint8_t(i), uint8_t(i * 5), uint8_t(i * 7)});
    const std::vector<uint8_t> good = test_images::EncodeJpeg(32, 32, 3, rgb, 90);
    ASSERT_TRUE(Jpeg(good).ok);
    // The scan cut short but the end marker kept: libjpeg pads the rest and warns.
    std::vector<uint8_t> cut(good.begin(), good.begin() + long(good.size() * 2 / 3));
    cut.insert(cut.end(), {0xFF, 0xD9});
    EXPECT_FALSE(Jpeg(cut).ok);
    // Stray bytes before the end marker: another corrupt-data warning.
    std::vector<uint8_t> extraneous(good.begin(), good.end() - 2);
    extraneous.insert(extraneous.end(), {0x12, 0x34, 0x56, 0xFF, 0xD9});
    EXPECT_FALSE(Jpeg(extraneous).ok);
}

// A header claiming more than a texture can hold is refused before any block is made for it.
TEST(JpegDecodeTest, ImagesLargerThanATextureAreRefused) {
    const std::vector<uint8_t> grey(16 * 16, 100);
    const std::vector<uint8_t> good = test_images::EncodeJpeg(16, 16, 1, grey, 90);
    ASSERT_GT(FrameHeaderAt(good), 0u);
    for (const auto& [height, width] : {std::pair{23000, 23000}, std::pair{16, 16385}, std::pair{16385, 16}})
        EXPECT_FALSE(Jpeg(test_images::JpegClaimingSize(good, width, height)).ok) << width << " x " << height;
}

// A CMYK image (as Adobe's writers store it, inverted and marked) comes out in its RGB colours,
// opaque, with the black ink darkening them rather than becoming alpha.
TEST(JpegDecodeTest, CmykImagesComeOutAsTheirRgbColours) {
    const struct {
        uint8_t c, m, y, k;  // ink amounts, 0 none
        uint32_t rgb;
    } inks[] = {{0, 255, 255, 0, 0xFF0000FF}, {255, 0, 255, 0, 0xFF00FF00}, {0, 0, 0, 0, 0xFFFFFFFF},
                {0, 0, 0, 255, 0xFF000000}, {0, 0, 0, 128, 0xFF7F7F7F}};
    for (const auto& ink : inks) {
        std::vector<uint8_t> samples;
        for (int i = 0; i < 8 * 8; ++i)
            samples.insert(samples.end(), {uint8_t(255 - ink.c), uint8_t(255 - ink.m), uint8_t(255 - ink.y), uint8_t(255 - ink.k)});
        const JpegGifDecodeDecoded d = Jpeg(test_images::EncodeJpeg(8, 8, 4, samples, 100));
        ASSERT_TRUE(d.ok);
        ExpectNear(d.words[27], ink.rgb, 4, "cmyk");
    }
}

std::vector<GifColorType> Map(std::initializer_list<GifColorType> colours) { return colours; }

TEST(GifDecodeTest, FirstFrameWithItsColourMapAndTransparency) {
    // Indexes 0..7 over a 4 x 2 screen; index 5 is transparent.
    std::vector<GifColorType> eight;
    for (int i = 0; i < 8; ++i) eight.push_back({uint8_t(i * 10), uint8_t(i * 10 + 1), uint8_t(i * 10 + 2)});
    GifFrame frame{0, 0, 4, 2, {0, 1, 2, 3, 4, 5, 6, 7}, 5, {}};
    JpegGifDecodeDecoded d = Gif(test_images::EncodeGif(4, 2, eight, {frame}));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 4);
    EXPECT_EQ(d.height, 2);
    for (int i = 0; i < 8; ++i) {
        uint32_t alpha = i == 5 ? 0 : 0xFF;
        uint32_t expected = alpha << 24 | uint32_t(i * 10 + 2) << 16 | uint32_t(i * 10 + 1) << 8 | uint32_t(i * 10);
        EXPECT_EQ(d.words[size_t(i)], expected) << i;
    }

    // A frame with only a local map uses it; an animation gives its first frame.
    GifFrame local{0, 0, 2, 1, {1, 0}, -1, Map({{9, 9, 9}, {200, 100, 50}})};
    GifFrame second{0, 0, 2, 1, {0, 0}, -1, Map({{1, 1, 1}, {2, 2, 2}})};
    JpegGifDecodeDecoded animated = Gif(test_images::EncodeGif(2, 1, {}, {local, second}));
    ASSERT_TRUE(animated.ok);
    EXPECT_EQ(animated.words, (std::vector<uint32_t>{0xFF3264C8, 0xFF090909}));
}

// A frame's own colour table colours it even when the file has a global one too.
TEST(GifDecodeTest, ALocalColourTableWinsOverTheGlobalOne) {
    GifFrame frame{0, 0, 2, 1, {0, 1}, -1, Map({{10, 20, 30}, {40, 50, 60}})};
    const JpegGifDecodeDecoded d = Gif(test_images::EncodeGif(2, 1, Map({{1, 1, 1}, {2, 2, 2}}), {frame}));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.words, (std::vector<uint32_t>{0xFF1E140A, 0xFF3C3228}));
}

// A screen or a frame larger than a texture is refused from its description, before its pixels
// or its raster are allocated (a file of a few bytes could otherwise ask for gigabytes).
TEST(GifDecodeTest, ScreensAndFramesLargerThanATextureAreRefused) {
    const std::vector<uint8_t> small = test_images::EncodeGif(2, 2, Map({{1, 1, 1}, {2, 2, 2}}),
                                                               {{0, 0, 2, 2, {0, 1, 1, 0}, -1, {}}});
    ASSERT_TRUE(Gif(small).ok);
    EXPECT_FALSE(Gif(test_images::GifClaimingScreen(small, 23000, 23000)).ok);
    // The frame's own description (after the 13-byte screen and the 6-byte map) claims 23000 x 23000.
    std::vector<uint8_t> hugeFrame = small;
    ASSERT_EQ(hugeFrame[19], ',');
    hugeFrame[24] = 0xD8, hugeFrame[25] = 0x59;
    hugeFrame[26] = 0xD8, hugeFrame[27] = 0x59;
    EXPECT_FALSE(Gif(hugeFrame).ok);
}

TEST(GifDecodeTest, WithoutAnyColourMapThePixelsStayTransparentBlack) {
    std::vector<uint8_t> withMap = test_images::EncodeGif(3, 2, Map({{1, 2, 3}, {4, 5, 6}}),
                                                          {{0, 0, 3, 2, {1, 1, 1, 0, 0, 0}, -1, {}}});
    std::vector<uint8_t> noMap = test_images::StripGlobalMap(withMap);
    ASSERT_LT(noMap.size(), withMap.size());
    JpegGifDecodeDecoded d = Gif(noMap);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 3);
    EXPECT_EQ(d.words, std::vector<uint32_t>(6, 0));
}

TEST(GifDecodeTest, SmallFramesAndIndexesPastTheMapNeverReadOutside) {
    // A 2 x 2 frame at (1, 1) on a 4 x 3 screen: placed there, the rest transparent black.
    GifFrame placed{1, 1, 2, 2, {0, 1, 1, 0}, -1, {}};
    JpegGifDecodeDecoded d = Gif(test_images::EncodeGif(4, 3, Map({{10, 0, 0}, {0, 20, 0}}), {placed}));
    ASSERT_TRUE(d.ok);
    std::vector<uint32_t> expected(12, 0);
    expected[5] = 0xFF00000A;
    expected[6] = 0xFF001400;
    expected[9] = 0xFF001400;
    expected[10] = 0xFF00000A;
    EXPECT_EQ(d.words, expected);

    // A frame reaching past the screen is clipped.
    GifFrame overhang{1, 0, 2, 1, {1, 1}, -1, {}};
    JpegGifDecodeDecoded clipped = Gif(test_images::EncodeGif(2, 1, Map({{1, 1, 1}, {7, 7, 7}}), {overhang}));
    ASSERT_TRUE(clipped.ok);
    EXPECT_EQ(clipped.words, (std::vector<uint32_t>{0, 0xFF070707}));

    // Indexes 2 and 3 of a two-colour map: the encoder is given a four-entry map, then the
    // screen descriptor is told it has two, so the raster holds indexes the map lacks.
    std::vector<uint8_t> bytes = test_images::EncodeGif(
        4, 1, Map({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}), {{0, 0, 4, 1, {0, 1, 2, 3}, -1, {}}});
    ASSERT_EQ(bytes[10] & 7, 1);  // 4 entries
    bytes[10] &= ~7;              // 2 entries: the two following entries become the map's end
    bytes.erase(bytes.begin() + 13 + 6, bytes.begin() + 13 + 12);
    JpegGifDecodeDecoded past = Gif(bytes);
    ASSERT_TRUE(past.ok);
    EXPECT_EQ(past.words, (std::vector<uint32_t>{0xFF010101, 0xFF020202, 0, 0}));
}

TEST(GifDecodeTest, DamagedDataGivesNull) {
    std::vector<uint8_t> good = test_images::EncodeGif(8, 8, Map({{1, 2, 3}, {4, 5, 6}}),
                                                       {{0, 0, 8, 8, std::vector<uint8_t>(64, 1), -1, {}}});
    std::vector<uint8_t> noFrames(good.begin(), good.begin() + 13 + 6);
    noFrames.push_back(';');
    struct Case { const char* name; std::vector<uint8_t> data; } cases[] = {
        {"truncated raster", std::vector<uint8_t>(good.begin(), good.end() - 6)},
        {"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
        {"no frames", noFrames},
        {"not a gif", {'G', 'I', 'F', '8', '9', 'b'}},
        {"empty", {}},
    };
    for (const Case& c : cases) EXPECT_FALSE(Gif(c.data).ok) << c.name;
    EXPECT_TRUE(Gif(good).ok);
}

}  // namespace
