// TBitmap, BitmapLoader, the BMP reader and the signature dispatcher.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "data/file/stream.h"
#include "draw/image/bitmap.h"
#include "draw/image/image_decode.h"
#include "draw/image/images.h"
#include "runtime/memory/memory_manager.h"
#include "support/image_encoders.h"

namespace {

// Splits each word into bytes, lowest first, so 0xFF0000FF becomes FF 00 00 FF: red, green, blue,
// alpha as the PNG encoder takes them.
std::vector<uint8_t> Rgba(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> bytes;
    for (uint32_t w : words) {
        for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(w >> (8 * k)));
    }
    return bytes;
}

// Reads the word through memcpy, so the pixel pointer needs no alignment. The index counts
// four-byte pixels and is not checked against the size.
uint32_t WordAt(const uint8_t* pixels, int index) {
    uint32_t w;
    std::memcpy(&w, pixels + index * 4, 4);
    return w;
}

// Brackets each test with Images_Init and Images_Shutdown. The tests delete their bitmaps in the
// body, so none is left when the shutdown runs.
class BitmapTest : public ::testing::Test {
protected:
    void SetUp() override { Images_Init(); }
    void TearDown() override { Images_Shutdown(); }
};

TEST_F(BitmapTest, LoaderHoldsOneStillImageAndHandsOutCopies) {
    std::vector<uint8_t> pixels = Rgba({1, 2, 3, 4, 5, 6});
    BitmapLoader* loader = BitmapLoader::FromPixels(pixels.data(), 3, 2);
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->GetCount(), 1);
    EXPECT_FALSE(loader->IsAnimated());
    // The only valid index is 0; the one past the end and a negative one both give null.
    EXPECT_EQ(loader->GetBitmap(1), nullptr);
    EXPECT_EQ(loader->GetBitmap(-1), nullptr);

    TBitmap* a = loader->GetBitmap(0);
    TBitmap* b = loader->GetBitmap(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Deleting the loader before reading the bitmaps is deliberate: the checks below hold only if
    // neither bitmap points into it.
    delete loader;  // the bitmaps own their copies
    EXPECT_EQ(a->GetWidth(), 3);
    EXPECT_EQ(a->GetHeight(), 2);
    EXPECT_EQ(a->GetFormat(), BITMAP_FORMAT_32BIT);
    EXPECT_EQ(a->GetStride(), 12);
    EXPECT_NE(a->GetPixels(), b->GetPixels());
    EXPECT_EQ(std::memcmp(a->GetPixels(), pixels.data(), pixels.size()), 0);
    // The full header of an in-memory block.
    const uint8_t* h = a->GetBlock();
    // Byte 8 holds the offset of the pixels. The 40-byte Windows info header starts at 12, so the
    // pixels follow at 12 + 40 = 52. Width, height, planes and bits per pixel sit at 16, 20, 24
    // and 26; comparing the low byte is enough for these small values.
    EXPECT_EQ(h[8], 52);
    EXPECT_EQ(h[12], 40);
    EXPECT_EQ(h[16], 3);
    EXPECT_EQ(h[20], 2);
    EXPECT_EQ(h[24], 1);
    EXPECT_EQ(h[26], 32);
    delete a;
    delete b;

    // A zero width still yields a loader, but one holding no image, so callers have to look at the
    // count and not only at the pointer.
    BitmapLoader* empty = BitmapLoader::FromPixels(pixels.data(), 0, 2);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetCount(), 0);
    EXPECT_EQ(empty->GetBitmap(0), nullptr);
    delete empty;
}

TEST_F(BitmapTest, LockAllocatesAZeroedBlockFromWidthHeightAndFormat) {
    TBitmap* bitmap = TBitmap::Create();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetChangeCount(), -1);
    bitmap->SetFormat(BITMAP_FORMAT_32BIT);
    bitmap->SetWidth(5);
    bitmap->SetHeight(4);
    // The counter starts at -1 and each of the three setters adds one, so it stands at 2.
    EXPECT_EQ(bitmap->GetChangeCount(), 2);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    // Lock returns the start of the pixels whatever row is asked for; the row itself comes back
    // through the second argument, here 2 * 20 = 40 bytes further on.
    uint8_t* first = bitmap->Lock(2, &row, &stride);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(stride, 20);
    EXPECT_EQ(row, first + 40);
    // The block size includes the header: 4 rows of 20 bytes plus 52.
    EXPECT_EQ(bitmap->GetBlockSize(), 80 + 52);
    EXPECT_EQ(bitmap->GetBlock()[8], 52);
    for (int i = 0; i < 80; ++i) ASSERT_EQ(first[i], 0);
    // A second Lock keeps the block.
    EXPECT_EQ(bitmap->Lock(0, nullptr, nullptr), first);
    // Free drops the block but not the object, which still has to be deleted.
    bitmap->Free();
    EXPECT_EQ(bitmap->GetBlock(), nullptr);
    delete bitmap;
}

TEST_F(BitmapTest, StrideFollowsTheFormatTableWithoutPadding) {
    struct Case { int32_t format, width, stride; } cases[] = {
        {BITMAP_FORMAT_1BIT, 12, 1}, {BITMAP_FORMAT_4BIT, 5, 2},  {BITMAP_FORMAT_8BIT, 5, 5},
        {BITMAP_FORMAT_15BIT, 5, 10}, {BITMAP_FORMAT_16BIT, 5, 10}, {BITMAP_FORMAT_24BIT, 5, 15},
        {BITMAP_FORMAT_32BIT, 5, 20}, {9, 5, 20},
    };
    TBitmap* bitmap = TBitmap::Create();
    for (const Case& c : cases) {
        // The format is set before the width because SetWidth returns the stride for the current
        // format. Bits are divided down to whole bytes, so 5 pixels of 4 bits give 20 / 8 = 2, and
        // 24-bit rows stay at 15 with no padding. The unknown format 9 counts four bytes per
        // pixel.
        bitmap->SetFormat(c.format);
        EXPECT_EQ(bitmap->SetWidth(c.width), c.stride) << "format " << c.format;
    }
    delete bitmap;
}

TEST_F(BitmapTest, CopyFromKeepsFormatAndPixelsOfABlockMadeByLock) {
    TBitmap* source = TBitmap::Create();
    source->SetFormat(BITMAP_FORMAT_24BIT);
    source->SetWidth(2);
    source->SetHeight(2);
    uint8_t* pixels = source->Lock(0, nullptr, nullptr);
    for (int i = 0; i < 12; ++i) pixels[i] = uint8_t(i + 1);

    TBitmap* copy = TBitmap::Create();
    copy->CopyFrom(source);
    EXPECT_EQ(copy->GetFormat(), BITMAP_FORMAT_24BIT);
    EXPECT_EQ(copy->GetStride(), 6);
    EXPECT_TRUE(copy->HasPixels());
    EXPECT_EQ(std::memcmp(copy->GetPixels(), pixels, 12), 0);

    TBitmap* empty = TBitmap::Create();
    empty->SetWidth(7);
    // Copying from a bitmap without a block drops the pixels copied before and still takes over
    // the width.
    copy->CopyFrom(empty);
    EXPECT_EQ(copy->GetBlock(), nullptr);
    EXPECT_EQ(copy->GetWidth(), 7);
    delete empty;
    delete copy;
    delete source;
}

// A block with a full header (data offset 52) for two pixels, claiming `bits` per pixel.
uint8_t* MakeBlock(int32_t width, int32_t height, uint8_t bits, int32_t* size) {
    *size = 52 + 8;
    // The size is always that of the header and two four-byte pixels, whatever height is claimed.
    // That lets a caller build a header that promises more than the block holds.
    uint8_t* block = static_cast<uint8_t*>(MM_ALLOC(size_t(*size), true));
    block[8] = 52;
    std::memcpy(block + 16, &width, 4);
    std::memcpy(block + 20, &height, 4);
    block[26] = bits;
    uint32_t second = 0x55667788;
    // Offset 56 is the second pixel, 52 + 4.
    std::memcpy(block + 56, &second, 4);
    return block;
}

TEST_F(BitmapTest, AttachTakesTheHeaderSizeAsFormat7AndRefusesABlockTooSmall) {
    int32_t size = 0;
    TBitmap* attached = TBitmap::Create();
    // A 24-bit count in the header does not change what Attach makes of the block.
    uint8_t* block = MakeBlock(2, 1, 24, &size);
    // On success the bitmap owns the block, so the test does not free it.
    EXPECT_EQ(attached->Attach(block, size), 8);
    EXPECT_EQ(attached->GetFormat(), BITMAP_FORMAT_32BIT);
    EXPECT_EQ(attached->GetWidth(), 2);
    EXPECT_EQ(attached->GetHeight(), 1);
    EXPECT_EQ(WordAt(attached->GetPixels(), 1), 0x55667788u);
    delete attached;

    // A header claiming more rows than the block holds is not taken.
    uint8_t* lying = MakeBlock(2, 100, 32, &size);
    TBitmap* refused = TBitmap::Create();
    // The header claims 100 rows of 8 bytes, but only 8 bytes follow it. Attach returns 0 and the
    // block stays with the caller, who must free it.
    EXPECT_EQ(refused->Attach(lying, size), 0);
    EXPECT_EQ(refused->GetBlock(), nullptr);
    MM_FREE(lying);
    delete refused;
}

TBitmap* LoadBmp(const std::vector<uint8_t>& file) {
    CStream stream;
    stream.WriteBytes(file.data(), int64_t(file.size()));
    // Writing leaves the position at the end, so the stream is rewound before loading. The outcome
    // of the load is not checked here: a refused file gives a non-null bitmap without a block, and
    // the caller deletes it in either case.
    stream.SetPosition(0);
    TBitmap* bitmap = TBitmap::Create();
    bitmap->LoadFromStream(&stream);
    return bitmap;
}

TEST_F(BitmapTest, BmpReaderTurnsRowsTopFirstAndExpandsPalettes) {
    // 24-bit, 2 x 2, bottom row first in the file: blue, green / red, white on top.
    TBitmap* rgb = LoadBmp(test_images::EncodeBmp(2, 2, 24, {}, {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    ASSERT_TRUE(rgb->HasPixels());
    EXPECT_EQ(rgb->GetFormat(), BITMAP_FORMAT_24BIT);
    EXPECT_EQ(rgb->GetStride(), 6);
    const uint8_t* p = rgb->GetPixels();
    // Only the row order changes; the bytes inside a pixel keep the file's blue, green, red order,
    // so red reads 0, 0, 0xFF. BMP rows are padded to four bytes in the file, while the stride of
    // 6 has no padding.
    EXPECT_EQ(std::vector<uint8_t>(p, p + 12),
              (std::vector<uint8_t>{0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0}));
    delete rgb;

    // 8-bit with a two-entry palette (blue, green, red, unused): opaque format-7 pixels.
    TBitmap* indexed = LoadBmp(test_images::EncodeBmp(2, 1, 8, {0x10, 0x20, 0x30, 0, 0x40, 0x50, 0x60, 0}, {1, 0}));
    ASSERT_TRUE(indexed->HasPixels());
    EXPECT_EQ(indexed->GetFormat(), BITMAP_FORMAT_32BIT);
    EXPECT_EQ(indexed->GetStride(), 8);
    // Index 1 picks blue 0x40, green 0x50, red 0x60. Red goes into the lowest byte, the palette's
    // fourth byte is ignored and alpha becomes 0xFF.
    EXPECT_EQ(WordAt(indexed->GetPixels(), 0), 0xFF405060u);
    EXPECT_EQ(WordAt(indexed->GetPixels(), 1), 0xFF102030u);
    delete indexed;
}

TEST_F(BitmapTest, BmpReaderLeavesTheBitmapAloneForAnythingButAWholeBmp) {
    std::vector<uint8_t> good = test_images::EncodeBmp(2, 2, 24, {}, std::vector<uint8_t>(12, 7));
    std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
    std::vector<uint8_t> hugeHeight = good;
    // Bytes 22 to 25 hold the height, so this claims 0x7FFF = 32767 rows.
    hugeHeight[22] = 0xFF;
    hugeHeight[23] = 0x7F;
    std::vector<uint8_t> offsetOutside = good;
    // Byte 10 starts the pixel offset; 0xF0 = 240 lies past the end of so small a file.
    offsetOutside[10] = 0xF0;
    std::vector<uint8_t> negativeHeight = good;
    // Sets the height to -1. BMP uses negative heights for rows stored top first, and this reader
    // refuses them.
    std::memset(&negativeHeight[22], 0xFF, 4);
    std::vector<uint8_t> notBmp = good;
    notBmp[0] = 'X';
    for (const auto& file : {truncated, hugeHeight, offsetOutside, negativeHeight, notBmp,
                             std::vector<uint8_t>{'B'}, std::vector<uint8_t>{'B', 'M'}}) {
        TBitmap* bitmap = LoadBmp(file);
        EXPECT_EQ(bitmap->GetBlock(), nullptr);
        // The width stays 0 as well, so a refused file leaves no header fields behind.
        EXPECT_EQ(bitmap->GetWidth(), 0);
        delete bitmap;
    }
}

TEST_F(BitmapTest, DispatcherChoosesTheDecoderByTheFirstBytes) {
    std::vector<uint8_t> png = test_images::EncodeRgbaPng(2, 1, Rgba({0xFF0000FF, 0x8000FF00}));
    std::vector<uint8_t> jpeg = test_images::EncodeJpeg(1, 1, 1, {0x80});
    std::vector<uint8_t> gif = test_images::EncodeGif(1, 1, {{1, 2, 3}, {4, 5, 6}},
                                                      {{0, 0, 1, 1, {1}, -1, {}}});
    // JPEG's signature decides even when a PNG signature follows.
    std::vector<uint8_t> jpegThenPng = jpeg;
    jpegThenPng.insert(jpegThenPng.end(), png.begin(), png.end());
    std::vector<uint8_t> pngAfterJunk = {0};
    pngAfterJunk.insert(pngAfterJunk.end(), png.begin(), png.end());

    // A width of 0 marks data that must decode to null. A signature counts only at offset 0, and a
    // bare signature is not enough, since the decoder then finds no image behind it.
    struct Case { const char* name; std::vector<uint8_t> data; int width; uint32_t first; } cases[] = {
        {"png", png, 2, 0xFF0000FF},
        {"jpeg", jpeg, 1, 0xFF808080},
        {"gif", gif, 1, 0xFF060504},
        {"jpeg then png", jpegThenPng, 1, 0xFF808080},
        {"png not at the start", pngAfterJunk, 0, 0},
        {"three bytes of png", {0x89, 'P', 'N'}, 0, 0},
        {"jpeg signature only", {0xFF, 0xD8, 0xFF}, 0, 0},
        {"gif signature only", {'G', 'I', 'F', '8'}, 0, 0},
        {"empty", {}, 0, 0},
    };
    for (const Case& c : cases) {
        // Empty input is passed as a null pointer with size 0.
        TBitmap* bitmap = Image_Decode(c.data.empty() ? nullptr : c.data.data(), c.data.size());
        if (c.width == 0) {
            EXPECT_EQ(bitmap, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(bitmap, nullptr) << c.name;
        EXPECT_EQ(bitmap->GetWidth(), c.width) << c.name;
        // Whatever the source, the decoded bitmap is 32-bit with red in the lowest byte: the GIF
        // colour {4, 5, 6} reads as 0xFF060504.
        EXPECT_EQ(bitmap->GetFormat(), BITMAP_FORMAT_32BIT) << c.name;
        EXPECT_EQ(WordAt(bitmap->GetPixels(), 0), c.first) << c.name;
        delete bitmap;
    }
    EXPECT_TRUE(Image_HasSignature(jpeg.data(), jpeg.size(), IMAGE_KIND_JPEG));
    // Two bytes are fewer than the JPEG signature needs, so the length limits the comparison even
    // though the array goes on.
    EXPECT_FALSE(Image_HasSignature(jpeg.data(), 2, IMAGE_KIND_JPEG));
    EXPECT_FALSE(Image_HasSignature(png.data(), png.size(), IMAGE_KIND_GIF));
}

}  // namespace
