// PNG reading (colour types, bit depths, the one-slot state, damaged data, halving for the
// texture scale) and writing PNG files into the save area.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "draw/image/images.h"
#include "draw/image/png_codec.h"
#include "runtime/support/console.h"
#include "support/image_encoders.h"

namespace {

using test_images::PngImage;

// Encodes small PNG images in memory, decodes them and compares pixels, sizes and console text,
// then does the same through a file on disk. The decoder keeps its result in a single slot shared
// by the whole program, so a test has to release one image before it can decode another. The
// fixture's Decode wraps that up by copying the pixels out and releasing. Console output is
// gathered in g_console through a hook that the fixture installs and removes around each test.
std::string g_console;
// Messages are joined without a separator, which is why the expected texts below run into each
// other.
void CapturePngConsole(const char* text) { g_console += text; }

// Stays empty until the test that writes files sets it; TearDown removes the folder only when
// there is one.
std::filesystem::path g_saveArea;
// Stands in for the file layer: names resolve under a temporary folder; "refused/..." is refused.
void ResolveInTemp(char* buffer, int32_t size, const char* name) {
    std::string n = name;
    // rfind from position 0 matches a prefix only. An empty path is how the resolver tells the
    // writer that a name is refused.
    std::string path = n.rfind("refused", 0) == 0 ? "" : (g_saveArea / n).string();
    std::snprintf(buffer, size_t(size), "%s", path.c_str());
}

class PngCodecTest : public ::testing::Test {
protected:
    void SetUp() override {
        Console_Init();
        Images_Init();
        g_console.clear();
        // Hooked up last, so whatever the two Init calls print stays out of the captured text.
        Console_SetDebuggerHook(CapturePngConsole);
    }
    void TearDown() override {
        Console_SetDebuggerHook(nullptr);
        Images_Shutdown();
        if (!g_saveArea.empty()) std::filesystem::remove_all(g_saveArea);
    }

    // Decodes and releases; the pixels as words.
    static std::vector<uint32_t> Decode(const std::vector<uint8_t>& data, int32_t* w, int32_t* h,
                                        bool scale = false) {
        uint8_t* pixels = PNG_Decode(data.data(), data.size(), w, h, scale);
        std::vector<uint32_t> words;
        // On failure both sizes are -1, and as size_t their product wraps round to 1, so without
        // this check the copy would read four bytes from null.
        if (pixels) {
            words.resize(size_t(*w) * size_t(*h));
            std::memcpy(words.data(), pixels, words.size() * 4);
        }
        // Must come after the copy, since the pixels belong to the slot, and must not be skipped,
        // or the next decode would return this image again.
        PNG_Release();
        return words;
    }
};

PngImage Image(int width, int height, int colourType, int bitDepth, std::vector<uint8_t> rows) {
    PngImage image;
    image.width = width;
    image.height = height;
    image.colourType = colourType;
    image.bitDepth = bitDepth;
    image.rows = std::move(rows);
    return image;
}

TEST_F(PngCodecTest, EveryColourTypeAndDepthGivesFourBytesPerPixel) {
    PngImage palette = Image(3, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2});
    palette.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    PngImage paletteAlpha = palette;
    paletteAlpha.paletteAlpha = {0, 128};  // entry 2 has no alpha: opaque
    // Two bits for each pixel, highest first: 00, 01, 10 are entries 0, 1, 2, and the last two
    // bits only fill up the byte.
    PngImage lowPalette = Image(3, 1, PNG_COLOR_TYPE_PALETTE, 2, {0b00011000});
    lowPalette.palette = palette.palette;
    // The rows are given in plain top to bottom order, and the decoded pixels are expected in that
    // same order.
    PngImage interlaced = Image(2, 2, PNG_COLOR_TYPE_GRAY, 8, {1, 2, 3, 4});
    interlaced.interlaced = true;

    PngImage greyKey = Image(2, 1, PNG_COLOR_TYPE_GRAY, 8, {0x10, 0x20});
    greyKey.colourKey = true;
    // The key equals the second pixel, which is expected to keep its grey and get alpha 0.
    greyKey.key.gray = 0x20;
    PngImage rgbKey = Image(2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6});
    rgbKey.colourKey = true;
    // Here the key equals the first pixel, and the three channels have to match together.
    rgbKey.key.red = 1, rgbKey.key.green = 2, rgbKey.key.blue = 3;

    // Expected words read 0xAABBGGRR, as the bytes R, G, B, A load on a little-endian machine:
    // palette entry {10, 20, 30} becomes 0xFF1E140A. Samples of 16 bits come down to 8, so 0x8000
    // gives 0x80, and a 1-bit sample spreads to 0x00 or 0xFF.
    struct Case {
        const char* name;
        PngImage image;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"1x1 grey", Image(1, 1, PNG_COLOR_TYPE_GRAY, 8, {0x7B}), {0xFF7B7B7B}},
        {"grey alpha", Image(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0x10, 0x20}), {0x20101010}},
        {"rgb", Image(1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3}), {0xFF030201}},
        {"rgba", Image(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4}), {0x04030201}},
        {"palette", palette, {0xFF1E140A, 0xFF3C3228, 0xFF5A5046}},
        {"palette with tRNS", paletteAlpha, {0x001E140A, 0x803C3228, 0xFF5A5046}},
        {"2-bit palette", lowPalette, {0xFF1E140A, 0xFF3C3228, 0xFF5A5046}},
        {"1-bit grey", Image(3, 1, PNG_COLOR_TYPE_GRAY, 1, {0b10100000}),
         {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}},
        {"16-bit rgb", Image(1, 1, PNG_COLOR_TYPE_RGB, 16, {0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00}),
         {0xFF0080FF}},
        {"16-bit grey alpha", Image(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 16, {0x40, 0x40, 0xFF, 0xFF}),
         {0xFF404040}},
        {"interlaced", interlaced, {0xFF010101, 0xFF020202, 0xFF030303, 0xFF040404}},
        // A transparency chunk of a grey or RGB image: the keyed colour is transparent.
        {"grey with colour key", greyKey, {0xFF101010, 0x00202020}},
        {"rgb with colour key", rgbKey, {0x00030201, 0xFF060504}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data = test_images::EncodePng(c.image);
        // An empty result means that the encoder failed, which would otherwise look like a decoder
        // fault.
        ASSERT_FALSE(data.empty()) << c.name;
        int32_t w = 0, h = 0;
        EXPECT_EQ(Decode(data, &w, &h), c.expected) << c.name;
        EXPECT_EQ(w, c.image.width) << c.name;
        EXPECT_EQ(h, c.image.height) << c.name;
    }
}

TEST_F(PngCodecTest, DamagedDataFailsWithSizesMinusOneAndTheMessages) {
    std::vector<uint8_t> good = test_images::EncodePng(Image(4, 4, PNG_COLOR_TYPE_RGB, 8,
                                                             std::vector<uint8_t>(48, 9)));
    std::vector<uint8_t> truncated(good.begin(), good.begin() + long(good.size() / 2));
    std::vector<uint8_t> badCrc = good;
    // The signature fills bytes 0 to 7, length and type 8 to 15, the header fields 16 to 28 and
    // the CRC 29 to 32. Flipping byte 30 therefore breaks the checksum and leaves the fields
    // intact.
    badCrc[30] ^= 0xFF;  // inside IHDR
    // These eight bytes pass the signature check, so the failure has to come from the missing
    // chunks after them.
    std::vector<uint8_t> signatureOnly(good.begin(), good.begin() + 8);
    std::vector<uint8_t> notPng = good;
    notPng[1] = 'X';

    // A bad signature prints its own message and then the general one; damage further on prints
    // just the general one. Three bytes that match the start of a signature still do not count as
    // one.
    struct Case { const char* name; std::vector<uint8_t> data; const char* console; } cases[] = {
        {"truncated", truncated, "ReadPNG :: a PNG error occured"},
        {"bad crc", badCrc, "ReadPNG :: a PNG error occured"},
        {"signature only", signatureOnly, "ReadPNG :: a PNG error occured"},
        {"not a png", notPng, "Not a PNGReadPNG :: a PNG error occured"},
        {"three bytes", {0x89, 'P', 'N'}, "Not a PNGReadPNG :: a PNG error occured"},
    };
    for (const Case& c : cases) {
        g_console.clear();
        int32_t w = 0, h = 0;
        EXPECT_EQ(PNG_Decode(c.data.data(), c.data.size(), &w, &h, false), nullptr) << c.name;
        EXPECT_EQ(w, -1) << c.name;
        EXPECT_EQ(h, -1) << c.name;
        EXPECT_EQ(g_console, c.console) << c.name;
        // Set back to 0 so that the -1 below must come from PNG_GetSize and not from the decode
        // before it.
        w = h = 0;
        EXPECT_FALSE(PNG_GetSize(c.data.data(), c.data.size(), &w, &h)) << c.name;
        EXPECT_EQ(w, -1) << c.name;
    }
}

// A header claiming more than a texture can hold is refused before the pixels are allocated.
TEST_F(PngCodecTest, ImagesLargerThanATextureAreRefusedFromTheirHeader) {
    // The narrow sizes hold few pixels, so they are refused only if each side is checked by
    // itself. At four bytes a pixel, 23000 x 23000 needs 2,116,000,000 bytes, which still fits a
    // signed 32-bit integer, so an overflow check would not catch it.
    for (const auto& [width, height] : {std::pair{23000u, 23000u}, std::pair{16385u, 1u}, std::pair{1u, 16385u}}) {
        const std::vector<uint8_t> data =
            test_images::PngClaimingSize(test_images::EncodeRgbaPng(1, 1, {1, 2, 3, 4}), width, height);
        int32_t w = 0, h = 0;
        EXPECT_EQ(PNG_Decode(data.data(), data.size(), &w, &h, false), nullptr) << width << " x " << height;
        EXPECT_EQ(w, -1);
    }
}

TEST_F(PngCodecTest, TheSlotHoldsOneImageUntilReleased) {
    std::vector<uint8_t> a = test_images::EncodeRgbaPng(1, 1, {1, 2, 3, 4});
    std::vector<uint8_t> b = test_images::EncodeRgbaPng(2, 1, {5, 6, 7, 8, 9, 10, 11, 12});
    int32_t w = 0, h = 0;
    uint8_t* first = PNG_Decode(a.data(), a.size(), &w, &h, false);
    ASSERT_NE(first, nullptr);
    // While held, other data is not decoded: the held image comes back.
    EXPECT_EQ(PNG_Decode(b.data(), b.size(), &w, &h, false), first);
    // The size belongs to the held image as well: b is 2 wide.
    EXPECT_EQ(w, 1);
    // The size query answers the held image and empties the slot.
    EXPECT_TRUE(PNG_GetSize(b.data(), b.size(), &w, &h));
    EXPECT_EQ(w, 1);
    // The slot is empty now, so the same call reads b itself.
    EXPECT_TRUE(PNG_GetSize(b.data(), b.size(), &w, &h));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    uint8_t* second = PNG_Decode(b.data(), b.size(), &w, &h, false);
    ASSERT_NE(second, nullptr);
    // Byte 4 is the red of the second pixel, which proves that b was decoded and not a.
    EXPECT_EQ(second[4], 9);
    PNG_Release();
    // A second release, with nothing held, has to be harmless.
    PNG_Release();
}

TEST_F(PngCodecTest, HalvingFollowsTheTextureScale) {
    // The scale is used up by halving both sides together, rounding down, until a side is 1: scale
    // 8 takes 16 x 2 to 8 x 1 and stops there, and 1 x 8 is not reduced at all. Scale 4 halves 4 x
    // 4 twice, and 5 x 4 at scale 2 becomes 2 x 2.
    struct Case { int32_t scale, width, height, outWidth, outHeight; } cases[] = {
        {2, 3, 3, 1, 1}, {4, 4, 4, 1, 1}, {4, 1, 8, 1, 8}, {1, 4, 4, 4, 4},
        {8, 16, 2, 8, 1}, {2, 5, 4, 2, 2},
    };
    for (const Case& c : cases) {
        PNG_SetGlobalTextureScale(c.scale);
        std::vector<uint8_t> rgba(size_t(c.width) * c.height * 4, 0x40);
        std::vector<uint8_t> data = test_images::EncodeRgbaPng(c.width, c.height, rgba);
        int32_t w = 0, h = 0;
        std::vector<uint32_t> words = Decode(data, &w, &h, true);
        EXPECT_EQ(w, c.outWidth) << c.scale << " " << c.width << "x" << c.height;
        EXPECT_EQ(h, c.outHeight) << c.scale << " " << c.width << "x" << c.height;
        ASSERT_FALSE(words.empty());
        // A uniform image keeps its value: colours average to 0x40 and four quarters of alpha 0x40
        // add up to 0x40 again.
        EXPECT_EQ(words[0], 0x40404040u);
        // Without the apply-scale byte the size is kept.
        Decode(data, &w, &h, false);
        EXPECT_EQ(w, c.width);
    }
}

TEST_F(PngCodecTest, OneReductionAveragesColoursAndSumsQuarterAlphas) {
    // 4 x 2: the left 2 x 2 block has reds 3 and alphas 3; the right one reds 0,4,8,12 and alpha 255.
    std::vector<uint8_t> p = {
        3, 0, 0, 3,  3, 0, 0, 3,  0, 1, 0, 255,  4, 1, 0, 255,
        3, 0, 0, 3,  3, 0, 0, 3,  8, 2, 0, 255,  12, 2, 0, 255,
    };
    int32_t w = 4, h = 2;
    // Works in place: the sizes are updated and the result takes the first eight bytes of the
    // buffer. Colours are added before dividing, so reds 0, 4, 8, 12 give 6 and greens 1, 1, 2, 2
    // give 1. Alphas are divided before adding, so four times 255 gives 4 * 63 = 252 and four
    // times 3 gives 0.
    PNG_HalveForScale(p.data(), &w, &h, 2);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 8),
              (std::vector<uint8_t>{3, 0, 0, 0, 6, 1, 0, 252}));
}

TEST_F(PngCodecTest, WrittenFilesReadBackAndRefusedNamesWriteNothing) {
    // The process number keeps test runs that go on at the same time out of each other's folder.
    g_saveArea = std::filesystem::temp_directory_path() /
                 ("png_codec_test_" + std::to_string(::getpid()));
    std::vector<uint8_t> rgba = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

    // Without a file layer every name is refused.
    EXPECT_FALSE(write_png_file("shot.png", rgba.data(), 3, 1));

    // The refusal above has to be checked before this line, while no resolver is set.
    PNG_SetSaveNameResolver(ResolveInTemp);
    // Neither folder exists yet, so the writer has to create the whole path.
    ASSERT_TRUE(write_png_file("shots/deep/shot.png", rgba.data(), 3, 1));
    std::filesystem::path file = g_saveArea / "shots/deep/shot.png";
    ASSERT_TRUE(std::filesystem::exists(file));
    std::vector<uint8_t> data(std::filesystem::file_size(file));
    std::FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_EQ(std::fread(data.data(), 1, data.size(), f), data.size());
    std::fclose(f);
    int32_t w = 0, h = 0;
    uint8_t* pixels = PNG_Decode(data.data(), data.size(), &w, &h, false);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 1);
    // Alpha differs from pixel to pixel here, so this also shows that it is stored and that the
    // channel order survives the round trip.
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 12), rgba);
    PNG_Release();

    g_console.clear();
    EXPECT_FALSE(write_png_file("refused/shot.png", rgba.data(), 3, 1));
    // The resolver would accept this name and the next one; they fail on the null pixels and on
    // the zero width, without a message.
    EXPECT_FALSE(write_png_file("bad.png", nullptr, 3, 1));
    EXPECT_FALSE(write_png_file("empty.png", rgba.data(), 0, 1));
    EXPECT_EQ(g_console, "");
    EXPECT_FALSE(std::filesystem::exists(g_saveArea / "bad.png"));
}

}  // namespace
