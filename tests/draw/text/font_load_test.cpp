// Fonts through the game load: FONT records of both forms with their size, range and scale words,
// damaged chunks ending the load with their message, the font table's operations, and sprite fonts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/game_data.h"
#include "datafile/game_header.h"
#include "datafile/font_chunk.h"
#include "datafile/header_chunks.h"
#include "draw/sprite/sprite.h"
#include "draw/sprite/sprite_table.h"
#include "draw/text/font.h"
#include "draw/text/font_table.h"
#include "support/code_load_fixture.h"
#include "draw/text/font_files.h"

using namespace datafile;
using namespace fonttest;

namespace {

class FontLoad : public CodeLoadFixture {
protected:
    void SetUp() override {
        CodeLoadFixture::SetUp();
        Font_Init();
        Font_InstallModule();
    }
    void TearDown() override {
        Font_Init();
        Sprite_Free();
        GameHeader_Reset();
        CodeLoadFixture::TearDown();
    }

    // A game of the given format version with a 40 x 10 page region and the fonts.
    static std::vector<uint8_t> File(std::vector<FontInfo> fonts, uint8_t formatVersion = 17) {
        Writer w;
        Gen8Info h;
        h.formatVersion = formatVersion;
        WriteGen8(w, h);
        const std::vector<Label> items = WriteTpag(w, {TexturePageItem({0, 0, 40, 10, 0, 0, 40, 10, 40, 10}, 0)});
        for (FontInfo& f : fonts)
            if (f.page.id == 1000) f.page = items[0];
        WriteFont(w, fonts, formatVersion);
        return w.Finish();
    }
    static FontInfo OnPage(const std::string& name) {
        FontInfo f = Info(name, Glyphs(U" AB", 6, 5, 9));
        f.page = Label{1000};
        return f;
    }
};

TEST_F(FontLoad, RecordFieldsInBothForms) {
    FontInfo a = OnPage("fnt_score");
    a.fontName = "Sans";
    a.size = 12.0f;
    a.sizeAsFloat = true;
    a.bold = true;
    a.first = 32;
    a.charset = 1;
    a.antialiasStored = 3;
    a.last = 90;
    a.xscale = 2.0f;
    a.yscale = 0.5f;
    a.ascenderOffset = 3;
    a.glyphs[1].kerning = {{66, -2}, {32, 1}};
    FontInfo gap;
    gap.absent = true;
    FontInfo b = Info("fnt_plain", Glyphs(U"A", 4, 3, 12));
    b.size = 12.0f;
    b.first = 32;
    for (uint8_t version : {uint8_t(17), uint8_t(15)}) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(Load(File({a, gap, b}, version)));
        ASSERT_EQ(Font_Count(), 3);
        CFontZP* f = Font_Get(0);
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(Font_GetName(0), "fnt_score");
        EXPECT_STREQ(f->FontName(), "Sans");
        EXPECT_FLOAT_EQ(f->Size(), 12.0f);
        EXPECT_TRUE(f->Bold());
        EXPECT_FALSE(f->Italic());
        EXPECT_EQ(f->First(), 32u);
        EXPECT_EQ(f->CharacterSet(), 1);
        EXPECT_EQ(f->Antialias(), 2);
        EXPECT_EQ(f->Last(), 90);
        EXPECT_FLOAT_EQ(f->XScale(), 2.0f);
        EXPECT_FLOAT_EQ(f->YScale(), 0.5f);
        EXPECT_EQ(f->AscenderOffset(), version >= 17 ? 3 : 0);
        EXPECT_EQ(f->RegionWidth(), 40);
        EXPECT_EQ(f->RegionHeight(), 10);
        ASSERT_EQ(f->GlyphCount(), 3);
        EXPECT_EQ(f->Glyph(1)->ch, 'A');
        EXPECT_EQ(f->Glyph(1)->shift, 6);
        EXPECT_EQ(f->Kerning(1).size(), 2u);
        EXPECT_EQ(f->Kerning(1)[0].amount, -2);
        EXPECT_EQ(f->GetLineHeight(), 4);  // 9 x 0.5 truncated
        EXPECT_NE(f->PageEntry(), nullptr);

        EXPECT_FALSE(Font_Exists(1));
        EXPECT_STREQ(Font_GetName(1), "<undefined>");
        CFontZP* plain = Font_Get(2);
        ASSERT_NE(plain, nullptr);
        EXPECT_FLOAT_EQ(plain->Size(), 12.0f);  // the integer word
        EXPECT_EQ(plain->CharacterSet(), 0);
        EXPECT_EQ(plain->Antialias(), 0);
        EXPECT_EQ(plain->PageEntry(), nullptr);
        EXPECT_EQ(plain->GetTextureHandle(), reinterpret_cast<const void*>(intptr_t(-1)));
        EXPECT_EQ(Font_Find("fnt_plain"), 2);
        EXPECT_EQ(Font_Find("fnt_PLAIN"), -1);
        TearDown();
        SetUp();
    }
}

TEST_F(FontLoad, DamagedChunksEndTheLoad) {
    struct Case {
        const char* what;
        void (*damage)(FontInfo&);
        const char* expect;
    };
    const Case cases[] = {
        {"glyph count", [](FontInfo& f) { f.glyphCountOverride = 5000; }, "FONT: the glyph list runs past the chunk"},
        {"glyph offset", [](FontInfo& f) { f.glyphs[0].offsetOverride = 8; }, "FONT: a glyph record lies outside the chunk"},
        {"rectangle past the region", [](FontInfo& f) { f.glyphs[2].x = 36; },
         "FONT: a glyph rectangle lies outside the font's page region"},
        {"negative rectangle", [](FontInfo& f) { f.glyphs[1].y = -1; },
         "FONT: a glyph rectangle lies outside the font's page region"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FontInfo f = OnPage("fnt_bad");
        c.damage(f);
        const std::string message = LoadExpectingExit(File({OnPage("fnt_good"), f}));
        EXPECT_NE(message.find("Data file is damaged: "), std::string::npos) << message;
        EXPECT_NE(message.find(c.expect), std::string::npos) << message;
        TearDown();
        SetUp();
    }
    Writer w;
    WriteGen8(w, Gen8Info{});
    FontInfo listed = OnPage("a");
    listed.page = Label{};
    WriteFont(w, {listed}, 17, 5000);
    const std::string message = LoadExpectingExit(w.Finish());
    EXPECT_NE(message.find("FONT: the font list runs past the chunk"), std::string::npos) << message;
}

TEST_F(FontLoad, TableAddsDeletesAndReplaces) {
    ASSERT_TRUE(Load(File({OnPage("fnt_a"), OnPage("fnt_b")})));
    // A sprite of 3 frames, each 4 x 6 with its own trimmed box.
    const int32_t sprite = Sprite_Create();
    std::vector<CTPageEntry> entries;
    for (int16_t f = 0; f < 3; ++f) entries.push_back({0, 0, 2, 6, int16_t(f), 0, int16_t(2 + f), 6, 4, 6, 0});
    Sprite_Get(sprite)->SetFrameEntries(entries, 0, 0);

    EXPECT_TRUE(Font_Delete(1));
    EXPECT_FALSE(Font_Delete(1));
    EXPECT_FALSE(Font_Exists(1));
    const int32_t added = Font_AddSprite(sprite, 'a', true, 1);
    EXPECT_EQ(added, 2);  // the next index at the end, the emptied slot stays empty
    EXPECT_STREQ(Font_GetName(2), "__newfont2");
    CFontZP* f = Font_Get(added);
    // Characters a, b, c plus the appended blank, sorted: blank first.
    ASSERT_EQ(f->GlyphCount(), 4);
    EXPECT_EQ(f->Glyph(0)->ch, ' ');
    EXPECT_EQ(f->Glyph(1)->ch, 'a');
    EXPECT_EQ(f->First(), 32u);
    EXPECT_EQ(f->Last(), 36);
    // Proportional boxes from the frames: frame f starts at x f and is 2 + f wide.
    EXPECT_EQ(f->Glyph(1)->offset, 0);
    EXPECT_EQ(f->Glyph(2)->offset, -1);
    EXPECT_EQ(f->Glyph(3)->shift, 4 + 1);
    EXPECT_EQ(f->Glyph(3)->w, 2);  // the frame index
    EXPECT_EQ(f->Glyph(0)->shift, 5);  // the blank takes the widest shift
    EXPECT_EQ(f->GetLineHeight(), 6);

    // With a blank in the map the blank keeps its own box; not proportional: the sprite's width.
    const int32_t mapped = Font_AddSpriteExt(sprite, "A C", false, 0);
    CFontZP* m = Font_Get(mapped);
    ASSERT_EQ(m->GlyphCount(), 3);
    EXPECT_EQ(m->Glyph(0)->ch, ' ');
    EXPECT_EQ(m->Glyph(0)->shift, 4);
    EXPECT_EQ(m->Glyph(0)->w, 1);

    // Replacing: outside the table refused; the emptied slot filled and named.
    EXPECT_FALSE(Font_ReplaceSprite(99, sprite, 'a', true, 0));
    EXPECT_TRUE(Font_ReplaceSprite(1, sprite, 'a', true, 0));
    EXPECT_TRUE(Font_Exists(1));
    EXPECT_STREQ(Font_GetName(1), "__newfont1");
    EXPECT_TRUE(Font_ReplaceSpriteExt(0, sprite, "xyz", true, 0));
    EXPECT_STREQ(Font_GetName(0), "fnt_a");  // the name stays
    EXPECT_EQ(Font_Get(0)->Glyph(1)->ch, 'x');

    // A missing sprite gives an empty font: no glyphs, measures 0.
    const int32_t empty = Font_AddSprite(77, 'a', true, 0);
    EXPECT_EQ(Font_Get(empty)->GlyphCount(), 0);
    EXPECT_EQ(Font_Get(empty)->SpriteIndex(), -1);
    const uint32_t codes[] = {'a', 0};
    EXPECT_EQ(Font_Get(empty)->GetTextWidth(codes), 0);
}

}  // namespace
