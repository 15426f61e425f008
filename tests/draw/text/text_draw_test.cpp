// Text on a real device: a writer-made font drawn and read back glyph by glyph, quad placement with
// scales, alignment, separation and the rotation threshold, the fallback glyph, the built-in default
// fonts, fonts rasterised from the packaged TTF (read back and saved as a PNG for review), the glyph
// cache's size rule and its flush when a cell still queued this frame is taken over.
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "data/file/file_area_fixture.h"
#include "datafile/texture_chunks.h"
#include "draw/text/font.h"
#include "draw/text/font_raster.h"
#include "draw/text/font_table.h"
#include "draw/text/text.h"
#include "gfx/draw_fixture.h"
#include "gfx/state/state_manager.h"
#include "gfx/texture/texture.h"
#include "runtime/code/header_flags.h"
#include "draw/text/font_files.h"

using namespace fonttest;

namespace {

// Pictures kept for a reviewer: artefacts/ beside the test program.
std::filesystem::path ArtefactsFolder() {
    const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "artefacts";
    std::filesystem::create_directories(folder);
    return folder;
}

constexpr const char* kTtf = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

class TextDraw : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        Font_Init();
        Text_InitModule();
        Header_SetVersionFlag(true);
        Font_SetDynamicTextureSize(1024);
        Font_SetAddAntialias(true);
        Font_SetFrameCounter(nullptr);
        WarmBatcher();
    }
    void TearDown() override {
        Text_InitModule();
        Font_Init();
        Font_SetFrameCounter(nullptr);
        Font_SetDynamicTextureSize(1024);
        Header_SetVersionFlag(false);
        DrawFixture::TearDown();
    }

    // A font whose glyphs are solid 2 x 4 blocks, each character its own colour, advancing 3, on a
    // page texture of this test: font 0.
    void LoadBlockFont(const std::u32string& codes, float xscale = 1.0f) {
        std::vector<datafile::GlyphInfo> glyphs = Glyphs(codes, 3, 2, 4);
        std::vector<std::vector<uint32_t>> bitmaps;
        for (char32_t c : codes) bitmaps.push_back(std::vector<uint32_t>(8, c == U' ' ? 0x00FFFFFFu : ColourOf(c)));
        const datafile::PackedGlyphs packed = datafile::PackGlyphs(bitmaps, 2, 4, &glyphs, 0);
        // A power-of-two page so that the entry's size and the device's agree.
        std::vector<uint32_t> page(128 * 8, 0x00FFFFFFu);
        for (int32_t y = 0; y < packed.pageHeight; ++y)
            for (int32_t x = 0; x < packed.pageWidth; ++x)
                page[size_t(y) * 128 + size_t(x)] = packed.texels[size_t(y) * size_t(packed.pageWidth) + size_t(x)];
        const int32_t texture = MakeTexture(128, 8, page);
        datafile::TexturePageItem item = packed.item;
        item.page = static_cast<int16_t>(texture);
        datafile::FontInfo f = Info("fnt_blocks", glyphs);
        f.page = datafile::Label{1000};
        f.xscale = xscale;
        ASSERT_TRUE(file_.Load({f}, {item}));
        Text_SetFont(0);
    }
    // Opaque and different for every character.
    static uint32_t ColourOf(char32_t c) {
        return 0xFF000000u | (uint32_t(c) * 0x1F & 0xFF) << 16 | (uint32_t(c) * 0x35 & 0xFF) << 8 | (uint32_t(c) * 7 & 0xFF);
    }
    // The batcher's staging area grown once, so that the batches of a test are not split by its growth.
    static void WarmBatcher() {
        VertexBuilder_AllocVerts(PRIM_TRIANGLELIST, GR_GetWhiteTexture(), 24, 6 * 400);
        VertexBuilder_ReleaseVerts(6 * 400);
        NewBatch();
    }
    // Left, top, right, bottom of the pending batch's quad k.
    static std::array<float, 4> Quad(size_t k) {
        const Pending p = PendingBatch();
        if (p.v24.size() < 6 * (k + 1)) return {-999, -999, -999, -999};
        const Vertex24* v = &p.v24[6 * k];
        return {v[0].x, v[0].y, v[2].x, v[2].y};
    }
    static size_t QuadCount() { return PendingBatch().v24.size() / 6; }

    FontFile file_;
};

TEST_F(TextDraw, GlyphsLandWhereTheirMetricsPutThem) {
    const std::string text = "mushroon power: 12.5";
    std::u32string codes;
    for (char c : std::set<char>(text.begin(), text.end())) codes += static_cast<char32_t>(c);
    LoadBlockFont(codes);
    CTexture* canvas = StartCanvas(0xFF000000u);
    GR_SetColour(0xFFFFFF);
    Text_Draw(2, 10, text.c_str(), -1, -1);
    VertexBuilder_Flush();
    const std::vector<uint32_t> pixels = Read(canvas);
    for (size_t k = 0; k < text.size(); ++k) {
        const int32_t left = 2 + 3 * static_cast<int32_t>(k);
        const uint32_t expect = text[k] == ' ' ? 0xFF000000u : ColourOf(static_cast<char32_t>(text[k]));
        for (int32_t y = 10; y < 14; ++y)
            for (int32_t x = left; x < left + 2; ++x)
                EXPECT_EQ(At(pixels, kWidth, x, y), expect) << "'" << text[k] << "' at " << x << "," << y;
        // The column after each glyph and the rows round the line stay clear.
        EXPECT_EQ(At(pixels, kWidth, left + 2, 11), 0xFF000000u) << k;
        EXPECT_EQ(At(pixels, kWidth, left, 9), 0xFF000000u) << k;
        EXPECT_EQ(At(pixels, kWidth, left, 14), 0xFF000000u) << k;
    }
}

TEST_F(TextDraw, QuadsFollowScaleAlignmentSeparationAndRotation) {
    LoadBlockFont(U" abc", 2.0f);
    StartCanvas();
    // Plain: the rectangle grown by a texel, the pen moving by shift x the font's x scale.
    NewBatch();
    Text_Draw(10, 20, "ab", -1, -1);
    ASSERT_EQ(QuadCount(), 2u);
    EXPECT_EQ(Quad(0), (std::array<float, 4>{9, 19, 9 + 4 * 2, 19 + 6}));
    EXPECT_EQ(Quad(1)[0], 9 + 6);

    // Centre alignment: a line of width 6 x 2 = 12 moves by -6; right by -12. Middle alignment of
    // 3 lines with separation 5 moves the block up by 7 (15 / 2 truncated), bottom by 15.
    struct Case {
        int32_t h, v;
        float left, top;
    };
    for (const Case& c : {Case{1, 0, 10 - 6 - 1, 19}, Case{2, 0, 10 - 12 - 1, 19}, Case{0, 1, 9, 20 - 7 - 1},
                          Case{0, 2, 9, 20 - 15 - 1}}) {
        Text_SetHAlign(c.h);
        Text_SetVAlign(c.v);
        NewBatch();
        Text_Draw(10, 20, "ab\nb\nc", 5, -1);
        EXPECT_EQ(Quad(0)[0], c.left) << c.h << c.v;
        EXPECT_EQ(Quad(0)[1], c.top) << c.h << c.v;
        EXPECT_EQ(Quad(2)[1], c.top + 5) << "second line, separation 5";
    }
    Text_SetHAlign(7);  // anything else is left
    EXPECT_EQ(Text_GetHAlign(), 0);
    Text_SetVAlign(0);

    // Transformed: below 0.001 degrees the unrotated path (top at y - y scale), from it the rotated one.
    NewBatch();
    Text_DrawTransformed(10, 20, "a", -1, -1, 1, 3, 0.0005f);
    EXPECT_FLOAT_EQ(Quad(0)[1], 20 - 3);
    NewBatch();
    Text_DrawTransformed(10, 20, "a", -1, -1, 1, 3, 0.001f);
    EXPECT_NEAR(Quad(0)[1], 20 - 1, 0.01);
    // A quarter turn: the glyph's right edge runs up the screen.
    NewBatch();
    Text_DrawTransformed(10, 20, "a", -1, -1, 1, 1, 90.0f);
    const Pending p = PendingBatch();
    ASSERT_EQ(p.v24.size(), 6u);
    EXPECT_NEAR(p.v24[1].x - p.v24[0].x, 0, 0.001);
    EXPECT_NEAR(p.v24[1].y - p.v24[0].y, -(2 + 2) * 2, 0.001);

    // Corner colours spread across the line: the first glyph's left edge has colour 1, the last
    // glyph's right edge colour 2.
    NewBatch();
    Text_DrawColour(10, 20, "ab", -1, -1, 0x0000FF, 0x00FF00, 0x00FF00, 0x0000FF, 1.0f);
    const Pending c = PendingBatch();
    ASSERT_EQ(c.v24.size(), 12u);
    EXPECT_EQ(c.v24[0].colour, 0xFF0000FFu);
    EXPECT_EQ(c.v24[6 + 1].colour, 0xFF00FF00u);
}

TEST_F(TextDraw, MissingGlyphsDrawTheFallbackOrNothing) {
    LoadBlockFont(U" ab\u25AF");
    StartCanvas();
    NewBatch();
    Text_Draw(10, 20, "aZb", -1, -1);
    ASSERT_EQ(QuadCount(), 3u);
    EXPECT_EQ(Quad(2)[0], 9 + 6);  // the fallback glyph moved the pen
    LoadBlockFont(U" ab");
    NewBatch();
    Text_Draw(10, 20, "aZ\u25AFb", -1, -1);
    ASSERT_EQ(QuadCount(), 2u);
    EXPECT_EQ(Quad(1)[0], 9 + 3);  // neither drawn nor moving the pen
}

TEST_F(TextDraw, DefaultFontsDrawWithoutAnyFontSet) {
    for (bool version2 : {true, false}) {
        SCOPED_TRACE(version2);
        Header_SetVersionFlag(version2);
        Text_InitModule();
        CTexture* canvas = StartCanvas(0xFF000000u);
        Text_SetFont(5);  // no such font: the default font is made
        EXPECT_EQ(Text_GetFont(), -1);
        EXPECT_EQ(Text_GetHeight("A\nB", -1, -1), 21 * 2);
        EXPECT_EQ(Text_GetWidth("ABC", -1), 27);
        GR_SetColour(0xFFFFFF);
        Text_Draw(2, 2, "H#", -1, -1);
        Text_Draw(2, 24, "gy5@", -1, -1);
        VertexBuilder_Flush();
        const std::vector<uint32_t> pixels = Read(canvas);
        // For review: the read-back as a PNG in artefacts/ beside the test program.
        const std::vector<uint8_t> png = datafile::MakePngImage(canvas->width, canvas->height, pixels);
        const std::filesystem::path out = ArtefactsFolder() / (version2 ? "default_font_readback.png" : "debug_font_readback.png");
        std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        int32_t lit = 0;
        for (int32_t y = 0; y < 24; ++y)
            for (int32_t x = 0; x < 12; ++x) lit += (At(pixels, kWidth, x, y) & 0xFF) > 0x80 ? 1 : 0;
        EXPECT_GT(lit, 15);  // the H's two stems and bar
        EXPECT_EQ(Text_DefaultFont()->TexelInset(), version2 ? 0.0f : 0.5f);
    }
}

TEST_F(TextDraw, CacheTextureSizeRule) {
    struct Case {
        int32_t start, lineHeight, maxAdvance, wanted, side, slots;
    };
    const Case cases[] = {
        {1024, 30, 20, 96, 512, 96},
        {256, 60, 40, 224, 256, 24},
        {1024, 30, 20, 2, 64, 2},
        {100000, 30, 20, 96, 512, 96},  // past what fits in 32 bits: clamped before halving
        {8, 30, 20, 96, 34, 1},         // too small for one cell: grown to hold one
    };
    for (const Case& c : cases) {
        const int32_t side = FontRaster_TextureSize(c.start, c.lineHeight, c.maxAdvance, c.wanted);
        EXPECT_EQ(side, c.side) << c.start;
        EXPECT_EQ(FontRaster_SlotCount(side, side, c.maxAdvance, c.lineHeight, c.wanted), c.slots) << c.start;
    }
}

class TextFontFile : public TextDraw, protected FileArea {
protected:
    void SetUp() override {
        TextDraw::SetUp();
        FileArea::Create();
        std::ifstream in(kTtf, std::ios::binary);
        ASSERT_TRUE(in) << kTtf << " (fonts-dejavu-core)";
        Put(game + "mono.ttf", std::string(std::istreambuf_iterator<char>(in), {}));
    }
    void TearDown() override {
        FileArea::Destroy();
        TextDraw::TearDown();
    }
};

TEST_F(TextFontFile, RasterisedTextIsLegible) {
    const int32_t index = Font_Add("mono.ttf", 12, false, false, 32, 127);
    CFontZP* f = Font_Get(index);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->FontName(), "mono.ttf");
    ASSERT_GT(f->GlyphCount(), 95);
    ASSERT_TRUE(f->Rasterised());
    // A monospaced face: every ASCII glyph advances alike; the glyphs wait for their first use.
    const FontGlyph* a = f->GetGlyph('A');
    EXPECT_EQ(a->shift, f->GetGlyphShift('W'));
    EXPECT_GT(f->GetLineHeight(), 12);
    EXPECT_EQ(f->GetTextureHandle(), reinterpret_cast<const void*>(intptr_t(f->Texture())));

    const int32_t width = 256, height = 64;
    CTexture* canvas = MakeTarget(width, height, false);
    GR_SetViewArea(0, 0, width, height, 0);
    GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
    GR_SetBlendMode(0);
    GR_SetColour(0xFFFFFF);
    Text_SetFont(index);
    Text_Draw(4, 4, "Hello, fonts! 0123", -1, -1);
    Text_Draw(4, 24, "mushroon power: 12.5", -1, -1);
    VertexBuilder_Flush();
    const std::vector<uint32_t> pixels = Read(canvas);
    // For review: the read-back as a PNG in artefacts/ beside the test program.
    const std::vector<uint8_t> png = datafile::MakePngImage(canvas->width, canvas->height, pixels);
    const std::filesystem::path out = ArtefactsFolder() / "font_add_readback.png";
    std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    std::printf("font_add read-back: %s\n", out.c_str());
    // Ink inside each text line, none between the lines' ink and far to the right.
    auto ink = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        int32_t n = 0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) n += (At(pixels, canvas->width, x, y) & 0xFF) > 0x80 ? 1 : 0;
        return n;
    };
    EXPECT_GT(ink(4, 4, 150, 24), 100);
    EXPECT_GT(ink(4, 24, 180, 44), 100);
    EXPECT_EQ(ink(230, 0, 256, 64), 0);
    EXPECT_EQ(Text_GetWidth("Hello", -1), 5 * a->shift);
}

TEST_F(TextFontFile, MissingOrDamagedFilesGiveEmptyFonts) {
    Put(game + "broken.ttf", "not a font at all");
    const int32_t missing = Font_Add("nowhere.ttf", 12, false, false, 32, 127);
    EXPECT_NE(console_.text.find("FreeType :: unable to find font file nowhere.ttf\n"), std::string::npos);
    const int32_t broken = Font_Add("broken.ttf", 12, false, false, -5, 300);
    EXPECT_NE(console_.text.find("Unable to open font file broken.ttf"), std::string::npos) << console_.text;
    for (int32_t i : {missing, broken}) {
        CFontZP* f = Font_Get(i);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->GlyphCount(), 0);
        EXPECT_EQ(f->Texture(), -1);
        Text_SetFont(i);
        EXPECT_EQ(Text_GetWidth("abc", -1), 0);
        StartCanvas();
        NewBatch();
        Text_Draw(0, 0, "abc", -1, -1);
        EXPECT_EQ(QuadCount(), 0u);
    }
    EXPECT_EQ(Font_Get(broken)->First(), 0u);
    EXPECT_EQ(Font_Get(broken)->Last(), 255);
}

TEST_F(TextFontFile, ATakenOverCellQueuedThisFrameFlushesFirst) {
    uint32_t frame = 1;
    Font_SetFrameCounter(nullptr);
    static uint32_t* s_frame = nullptr;
    s_frame = &frame;
    Font_SetFrameCounter([] { return *s_frame; });
    Font_SetDynamicTextureSize(256);
    const int32_t index = Font_Add("mono.ttf", 30, false, false, 32, 255);
    CFontZP* f = Font_Get(index);
    ASSERT_TRUE(f->Rasterised());
    EXPECT_EQ(f->Cache().textureWidth, 256);
    const int32_t slots = f->Cache().slotCount;
    ASSERT_GT(slots, 4);
    ASSERT_LT(slots, 90);
    std::string distinct;
    for (int32_t i = 0; i <= slots; ++i) distinct += static_cast<char>('!' + i);
    Text_SetFont(index);
    StartCanvas();

    // As many distinct glyphs as cells: one batch, nothing drawn yet.
    NewBatch();
    Text_Draw(0, 0, distinct.substr(0, static_cast<size_t>(slots)).c_str(), -1, -1);
    EXPECT_TRUE(Issued().empty());
    EXPECT_EQ(QuadCount(), static_cast<size_t>(slots));
    // One more in the same frame takes over a cell queued in this frame: the batch goes first.
    NewBatch();
    ++frame;
    Text_Draw(0, 0, distinct.c_str(), -1, -1);
    ASSERT_FALSE(Issued().empty());
    EXPECT_EQ(Issued()[0].count, 6 * slots);  // the glyphs queued so far, drawn from their old pixels
    // In a later frame the cells are taken over without a flush.
    NewBatch();
    ++frame;
    Text_Draw(0, 0, distinct.substr(static_cast<size_t>(slots) - 1, 1).c_str(), -1, -1);
    ++frame;
    Text_Draw(0, 0, "!", -1, -1);
    EXPECT_TRUE(Issued().empty());
}

}  // namespace
