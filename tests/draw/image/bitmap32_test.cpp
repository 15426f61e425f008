// CBitmap32: construction from colours, gradients, bitmaps and other images, the background
// passes, bounding boxes, brightness alpha and resizing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "draw/image/bitmap.h"
#include "draw/image/bitmap32.h"
#include "runtime/memory/memory_manager.h"

namespace {

// Returns its own copy of the pixels in row order, so it can be called on a temporary CBitmap32.
// An invalid image gives an empty vector, which lets the tests compare a refused construction with
// {}.
std::vector<uint32_t> Words(const CBitmap32& image) {
    if (!image.IsValid()) return {};
    return std::vector<uint32_t>(image.GetPixels(),
                                 image.GetPixels() + size_t(image.GetWidth()) * image.GetHeight());
}

// An image of the given words (via a format-7 bitmap, alpha kept).
CBitmap32* Make(int32_t w, int32_t h, const std::vector<uint32_t>& words) {
    // The size has to be set before Lock, which allocates the block from it. The copy below has no
    // bounds check, so words must hold no more than w * h entries.
    TBitmap* bitmap = TBitmap::Create();
    bitmap->SetWidth(w);
    bitmap->SetHeight(h);
    std::memcpy(bitmap->Lock(0, nullptr, nullptr), words.data(), words.size() * 4);
    // The last argument keeps the alpha bytes as given. The bitmap can be deleted right after
    // because the image has its own pixels; the caller deletes the image.
    CBitmap32* image = new CBitmap32(bitmap, false, false, true);
    delete bitmap;
    return image;
}

TEST(Bitmap32Test, FilledImagesKeepTheColourAndAreAtLeastOnePixel) {
    CBitmap32 red(2, 1, 0x0000FF);
    // A colour whose top byte is zero comes out opaque: 0x0000FF becomes 0xFF0000FF. The size is
    // in bytes, 2 * 1 * 4 = 8.
    EXPECT_EQ(Words(red), (std::vector<uint32_t>{0xFF0000FF, 0xFF0000FF}));
    EXPECT_EQ(red.GetSize(), 8);
    CBitmap32 withAlpha(1, 1, 0xFF0000FF);
    EXPECT_EQ(Words(withAlpha), (std::vector<uint32_t>{0xFF0000FF}));
    // Zero and negative sizes are raised to 1 instead of making the image invalid.
    CBitmap32 tiny(0, -3, 0x123456);
    EXPECT_TRUE(tiny.IsValid());
    EXPECT_EQ(tiny.GetWidth(), 1);
    EXPECT_EQ(tiny.GetHeight(), 1);
    EXPECT_EQ(Words(tiny), (std::vector<uint32_t>{0xFF123456}));
}

TEST(Bitmap32Test, GradientsByKind) {
    struct Case {
        const char* name;
        int32_t w, h, kind;
        std::vector<uint32_t> expected;
    } cases[] = {
        // t = 0, 0.25, 0.5, 0.75: 63.75 -> 64, 127.5 -> 128 (half to even), 191.25 -> 191.
        {"horizontal", 4, 1, 0, {0xFF000000, 0xFF000040, 0xFF000080, 0xFF0000BF}},
        {"vertical", 1, 2, 1, {0xFF000000, 0xFF000080}},
        {"double horizontal", 4, 1, 4, {0xFF000000, 0xFF000080, 0xFF000080, 0xFF000000}},
        {"double vertical", 1, 4, 5, {0xFF000000, 0xFF000080, 0xFF000080, 0xFF000000}},
        // Rectangle on 3 x 3: the border t = 0, the centre 1 / 1.5 (170).
        {"rectangle", 3, 3, 2,
         {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF0000AA, 0xFF000000, 0xFF000000,
          0xFF000000, 0xFF000000}},
        // Ellipse on 4 x 4 centred on (2, 2): ring 1 (t 0.5, radius 1) takes (2,1), (1,2), (2,2).
        {"ellipse", 4, 4, 3,
         {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000080,
          0xFF000000, 0xFF000000, 0xFF000080, 0xFF000080, 0xFF000000, 0xFF000000, 0xFF000000,
          0xFF000000, 0xFF000000}},
        {"unknown kind", 2, 1, 9, {0xFF000000, 0xFF000000}},
        {"one pixel rectangle", 1, 1, 2, {0xFF000000}},
    };
    for (const Case& c : cases) {
        // The gradient runs from the first colour at t = 0 to the second, here only in the lowest
        // byte. The double kinds measure from the nearer edge over half the length: four pixels
        // give 0, 1/2, 1/2, 0. An unknown kind stays at the first colour.
        CBitmap32 image(c.w, c.h, 0x000000, 0x0000FF, c.kind);
        ASSERT_TRUE(image.IsValid()) << c.name;
        EXPECT_EQ(Words(image), c.expected) << c.name;
    }
    // Both colours mixed in every byte: green 0x00 -> 0xFF and blue 0xFF -> 0x00 at t = 0.5.
    CBitmap32 mixed(2, 1, 0xFF0000, 0x00FF00, 0);
    EXPECT_EQ(Words(mixed), (std::vector<uint32_t>{0xFFFF0000, 0xFF808000}));
}

TEST(Bitmap32Test, FromBitmapsByFormat) {
    TBitmap* rgb = TBitmap::Create();
    rgb->SetFormat(BITMAP_FORMAT_24BIT);
    rgb->SetWidth(2);
    rgb->SetHeight(1);
    uint8_t* p = rgb->Lock(0, nullptr, nullptr);
    // The first byte of each 24-bit pixel ends up lowest in the word, so 1, 2, 3 reads as
    // 0xFF030201.
    const uint8_t bytes24[] = {1, 2, 3, 4, 5, 6};
    std::memcpy(p, bytes24, 6);

    TBitmap* rgba = TBitmap::Create();
    rgba->SetWidth(2);
    rgba->SetHeight(1);
    // Both alpha bytes differ from 0xFF, so the checks below can tell kept alpha from alpha forced
    // to opaque.
    const uint32_t words32[] = {0x10203040, 0x00506070};
    std::memcpy(rgba->Lock(0, nullptr, nullptr), words32, 8);

    TBitmap* indexed = TBitmap::Create();
    indexed->SetFormat(BITMAP_FORMAT_8BIT);
    indexed->SetWidth(2);
    indexed->SetHeight(1);
    // Lock gives the 8-bit bitmap a block, so its refusal below comes from the format and not from
    // missing pixels.
    indexed->Lock(0, nullptr, nullptr);

    EXPECT_EQ(Words(CBitmap32(rgb, false, false)), (std::vector<uint32_t>{0xFF030201, 0xFF060504}));
    EXPECT_EQ(Words(CBitmap32(rgba, false, false)), (std::vector<uint32_t>{0xFF203040, 0xFF506070}));
    EXPECT_EQ(Words(CBitmap32(rgba, false, false, true)), (std::vector<uint32_t>{0x10203040, 0x00506070}));
    EXPECT_EQ(Words(CBitmap32(rgba, false, false, false)), (std::vector<uint32_t>{0xFF203040, 0xFF506070}));
    // Asking to keep alpha is refused for a 24-bit bitmap, which has none, although the same
    // bitmap converts without that request.
    EXPECT_FALSE(CBitmap32(rgb, false, false, true).IsValid());
    EXPECT_FALSE(CBitmap32(indexed, false, false).IsValid());
    EXPECT_FALSE(CBitmap32(static_cast<IBitmap*>(nullptr), false, false).IsValid());
    TBitmap* empty = TBitmap::Create();
    EXPECT_FALSE(CBitmap32(empty, false, false).IsValid());

    // Round trip through ToTBitmap keeps every byte.
    CBitmap32 source(rgba, false, false, true);
    TBitmap* back = source.ToTBitmap();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetFormat(), BITMAP_FORMAT_32BIT);
    // Alpha must be kept on the way back too; otherwise 0x10 and 0x00 would both return as 0xFF
    // and the comparison would fail.
    EXPECT_EQ(Words(CBitmap32(back, false, false, true)), Words(source));
    CBitmap32 invalid(indexed, false, false);
    EXPECT_EQ(invalid.ToTBitmap(), nullptr);
    for (TBitmap* b : {rgb, rgba, indexed, empty, back}) delete b;
}

TEST(Bitmap32Test, CopiesAndRectangles) {
    CBitmap32* source = Make(3, 2, {1, 2, 3, 4, 5, 6});
    CBitmap32 copy(source);
    EXPECT_EQ(Words(copy), Words(*source));
    EXPECT_NE(copy.GetPixels(), source->GetPixels());

    // The source words are numbered 1 to 6 in rows of three, so {1, 0, 2, 2} picks columns 1 and 2
    // of both rows: 2, 3, 5, 6. A rectangle that leaves the image is refused whole, not clipped: x
    // 2 plus width 2 is 4, past the width of 3.
    struct Case { int32_t x, y, w, h; std::vector<uint32_t> expected; } cases[] = {
        {1, 0, 2, 2, {2, 3, 5, 6}}, {0, 1, 3, 1, {4, 5, 6}}, {2, 1, 1, 1, {6}},
        {2, 0, 2, 1, {}}, {0, 0, 3, 3, {}}, {-1, 0, 1, 1, {}}, {0, 0, 0, 1, {}},
    };
    for (const Case& c : cases) {
        CBitmap32 part(source, c.x, c.y, c.w, c.h);
        EXPECT_EQ(part.IsValid(), !c.expected.empty()) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        EXPECT_EQ(Words(part), c.expected);
    }

    CBitmap32 invalid(static_cast<IBitmap*>(nullptr), false, false);
    CBitmap32 invalidCopy(&invalid);
    EXPECT_FALSE(invalidCopy.IsValid());
    CBitmap32 target(1, 1, 0);
    // CopyFrom replaces the size as well as the pixels: the 1 x 1 target becomes 3 x 2, 24 bytes.
    target.CopyFrom(source);
    EXPECT_EQ(Words(target), Words(*source));
    EXPECT_EQ(target.GetSize(), 24);
    delete source;
}

TEST(Bitmap32Test, RemoveBackgroundKeysOnTheBottomLeftPixelAndBleedsColours) {
    const uint32_t M = 0xFFFF00FF, R = 0xFF0000FF, G = 0xFF00FF00;
    CBitmap32* image = Make(3, 3, {R, M, M,
                                   M, M, G,
                                   M, M, M});
    // The key is the first pixel of the last row, here M. Matching pixels lose their alpha and
    // take the colour of a directly adjacent visible pixel. Borrowed colours do not spread
    // further: (0,1) turns red, yet (0,2) below it keeps the key colour.
    image->RemoveBackground();
    EXPECT_EQ(Words(*image), (std::vector<uint32_t>{
        R, 0x000000FF, 0x0000FF00,   // (1,0) from its left; (2,0) from below
        0x000000FF, 0x0000FF00, G,   // (0,1) from above; (1,1) from its right
        // (0,2) and (1,2) have no visible neighbour and keep the key colour; (2,2) from above.
        0x00FF00FF, 0x00FF00FF, 0x0000FF00,
    }));
    delete image;

    // Alpha of the key pixel does not matter, only its colour; the smooth pass follows.
    TBitmap* bitmap = TBitmap::Create();
    bitmap->SetWidth(3);
    bitmap->SetHeight(3);
    std::vector<uint32_t> words(9, 0x00FF00FF);
    words[4] = 0xFFFFFFFF;
    std::memcpy(bitmap->Lock(0, nullptr, nullptr), words.data(), 36);
    CBitmap32 smoothed(bitmap, true, true, true);
    // All eight neighbours of the centre are transparent. Each step takes 0x20, and seven steps
    // leave 0xFF - 0xE0 = 0x1F, which is too little for an eighth.
    EXPECT_EQ(smoothed.GetPixels()[4], 0x1FFFFFFFu);
    CBitmap32 notSmoothed(bitmap, false, true, true);
    EXPECT_EQ(notSmoothed.GetPixels()[4], 0xFFFFFFFFu);
    delete bitmap;
}

TEST(Bitmap32Test, SmoothEdgesTakesAStepPerTransparentNeighbour) {
    // Two transparent corners: pixels next to both lose twice; alpha 0x10 is below a step.
    CBitmap32* image = Make(3, 3, {0x00000000, 0xFF000000, 0x00000010,
                                   0xFF000000, 0xFF000000, 0xFF000000,
                                   0xFF000000, 0xFF000000, 0x10000000});
    // Diagonal neighbours count: the centre loses 2 * 0x20 to the two upper corners and ends at
    // 0xBF. Only alpha 0 is transparent, so the lower right corner with alpha 0x10 costs its
    // neighbours nothing.
    image->SmoothEdges();
    EXPECT_EQ(Words(*image), (std::vector<uint32_t>{
        0x00000000, 0xBF000000, 0x00000010,
        0xDF000000, 0xBF000000, 0xDF000000,
        0xFF000000, 0xFF000000, 0x10000000}));
    delete image;
}

TEST(Bitmap32Test, BoundingBoxOfVisiblePixels) {
    CBitmap32* clear = Make(10, 10, std::vector<uint32_t>(100, 0x00FFFFFF));
    // With no visible pixel the box comes back inverted, left and top at the last index and right
    // and bottom at 0. Callers can recognise this by left > right. The caller releases the box
    // with MM_FREE.
    Bitmap32Box* box = clear->GetBoundingBox();
    EXPECT_EQ((std::vector<int32_t>{box->left, box->top, box->right, box->bottom}),
              (std::vector<int32_t>{9, 9, 0, 0}));
    MM_FREE(box);
    std::vector<uint32_t> words(100, 0);
    // Indexes are y * 10 + x, so these are (2,3) and (5,7). Alpha 1 already counts as visible, and
    // right and bottom are inclusive.
    words[3 * 10 + 2] = 0x01000000;
    words[7 * 10 + 5] = 0xFF000000;
    CBitmap32* some = Make(10, 10, words);
    box = some->GetBoundingBox();
    EXPECT_EQ((std::vector<int32_t>{box->left, box->top, box->right, box->bottom}),
              (std::vector<int32_t>{2, 3, 5, 7}));
    MM_FREE(box);
    CBitmap32 invalid(static_cast<IBitmap*>(nullptr), false, false);
    // An invalid image still returns an allocated box, all zeros, which must be released as well.
    box = invalid.GetBoundingBox();
    EXPECT_EQ((std::vector<int32_t>{box->left, box->top, box->right, box->bottom}),
              (std::vector<int32_t>{0, 0, 0, 0}));
    MM_FREE(box);
    delete clear;
    delete some;
}

TEST(Bitmap32Test, AlphaFromBrightnessOverTheSharedArea) {
    CBitmap32* image = Make(2, 2, {0xFF112233, 0x10112233, 0xFF000000, 0xFF000000});
    // Brightness (r + g + b) / 3: 0x30 + 0x60 + 0x91 = 0x121 / 3 = 0x60; the second pixel keeps
    // its lower alpha; the image's second row lies outside the other.
    CBitmap32* mask = Make(3, 1, {0x00916030, 0x00FFFFFF, 0});
    // The new alpha is the lower of the old one and the brightness: 0xFF and 0x60 give 0x60, 0x10
    // and 0xFF give 0x10. The mask's own alpha, zero here, plays no part.
    image->AlphaFromBrightness(mask);
    EXPECT_EQ(Words(*image), (std::vector<uint32_t>{0x60112233, 0x10112233, 0xFF000000, 0xFF000000}));
    image->AlphaFromBrightness(nullptr);
    delete mask;
    delete image;
}

TEST(Bitmap32Test, ResizeByNearestNeighbour) {
    std::vector<uint32_t> words(16);
    // Each pixel holds its own index, so the expected lists show which source pixels were picked.
    for (uint32_t i = 0; i < 16; ++i) words[i] = i;
    CBitmap32* image = Make(4, 4, words);
    // Columns and rows map by x * old / new rounded down: 0 and 2 in both directions, giving 0, 2,
    // 8, 10.
    image->Resize(2, 2);
    EXPECT_EQ(Words(*image), (std::vector<uint32_t>{0, 2, 8, 10}));
    EXPECT_EQ(image->GetSize(), 16);
    // This works on the already reduced 2 x 2 image: x * 2 / 3 gives columns 0, 0, 1 of its first
    // row.
    image->Resize(3, 1);
    EXPECT_EQ(Words(*image), (std::vector<uint32_t>{0, 0, 2}));
    uint32_t* before = image->GetPixels();
    // Resizing to the current size keeps the same buffer, and a zero width below leaves the image
    // unchanged.
    image->Resize(3, 1);
    EXPECT_EQ(image->GetPixels(), before);
    image->Resize(0, 5);
    EXPECT_EQ(image->GetWidth(), 3);
    delete image;
}

}  // namespace
