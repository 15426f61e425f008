// texture_chunks_test.cpp - the texture chunks through the loader with the real texture table:
// pages made into table entries, items patched to their ids (an item naming no page reported and
// kept), texture groups and embedded images.
#include <gtest/gtest.h>

#include "datafile/game_data.h"
#include "datafile/game_header.h"
#include "datafile/texture_page_chunks.h"
#include "datafile/header_chunks.h"
#include "datafile/texture_chunks.h"
#include "draw/image/images.h"
#include "gfx/capture_console.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_table.h"
#include "support/code_load_fixture.h"

using namespace datafile;

namespace {

// Each test writes a small data file in memory with a Writer, loads it through the real loader and
// compares the resulting tables with the positions and values it wrote. SetUp starts the header,
// image and texture state afresh and swaps MainConsole for a capturing one; TearDown undoes this
// in reverse. Tests that load several files call TearDown and SetUp themselves between rounds, so
// the pair has to work repeatedly on one fixture object, and a round ends with SetUp so that the
// framework's own TearDown has something to close.
class TextureChunksTest : public CodeLoadFixture {
protected:
    void SetUp() override {
        CodeLoadFixture::SetUp();
        GameHeader_Reset();
        Images_Init();
        GR_Texture_InitModule();
        GR_TextureTable_InitModule();
        savedConsole_ = MainConsole;
        MainConsole = &console_;
    }
    void TearDown() override {
        MainConsole = savedConsole_;
        // The callback outlives a load, so it is cleared here; a test that restarts the fixture
        // has to register it again.
        TextureGroup_SetSkeletonAtlasPages(nullptr);
        GR_TextureTable_ShutdownModule();
        GR_Texture_ShutdownModule();
        Images_Shutdown();
        CodeLoadFixture::TearDown();
    }

    static std::vector<uint8_t> Png(uint32_t colour) { return MakePngImage(2, 2, std::vector<uint32_t>(4, colour)); }

    // Reads an item's page field from the loaded image, so it is meaningful only after Load. The
    // field is 16 bits wide at offset 20 of the item: the mask drops the upper half of the word,
    // and a page of -1 reads back as 0xFFFF.
    uint16_t PageField(const Writer& w, Label item) const { return WordAt(w.PositionOf(Ref{item, 20})) & 0xFFFF; }

    // SetUp does not clear the captured text, so it builds up over rounds run within one test.
    CaptureConsole console_;
    tagIConsole* savedConsole_ = nullptr;
};

TEST_F(TextureChunksTest, PagesBecomeTableEntriesAndItemsTheirIds) {
    // Two entries made before the load: the pages get ids 2 and 3, not their indexes.
    const uint32_t white = 0xFFFFFFFF;
    GR_Texture_CreateFromData(1, 1, reinterpret_cast<const uint8_t*>(&white), 4);
    GR_Texture_CreateFromData(1, 1, reinterpret_cast<const uint8_t*>(&white), 4);
    Writer w;
    WriteGen8(w, Gen8Info{});
    const std::vector<Label> items = WriteTpag(w, {{{}, 1}, {{}, 0}, {{}, 2}, {{}, -1}, {{}, 1}});
    // Each page gives its flags, its mip levels and its image. The two pages use opposite
    // settings, so each flag checked below is seen both set and clear.
    WriteTxtr(w, {{1, 0, Png(0xFF0000FF)}, {0, 2, Png(0xFF00FF00)}}, true);
    ASSERT_TRUE(Load(w.Finish()));
    EXPECT_EQ(TXTR_TextureIds(), (std::vector<int32_t>{2, 3}));
    // An item naming page p ends up with 2 + p: item 0 names page 1 and gets 3. Item 4 names the
    // same page and gets the same id.
    EXPECT_EQ(PageField(w, items[0]), 3);
    EXPECT_EQ(PageField(w, items[1]), 2);
    EXPECT_EQ(PageField(w, items[4]), 3);
    // Pages 2 and -1 do not exist: reported, the load goes on, the fields keep their values.
    EXPECT_EQ(PageField(w, items[2]), 2);
    EXPECT_EQ(PageField(w, items[3]), 0xFFFF);
    // One line for each bad item. Item 2 keeps the value 2, which is also the id of page 0, so its
    // field alone would not show that it was left alone.
    EXPECT_EQ(console_.text, "what!!!!\nwhat!!!!\n");

    // Bit 0 of the flags lets the global texture scale reduce a page; mip levels mark it for mips.
    CTexture* first = GR_Texture_GetTexture(2);
    CTexture* second = GR_Texture_GetTexture(3);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(first->flags & TEXFLAG_NO_SCALE);
    EXPECT_TRUE(second->flags & TEXFLAG_NO_SCALE);
    EXPECT_FALSE(first->flags & TEXFLAG_MIPS);
    EXPECT_TRUE(second->flags & TEXFLAG_MIPS);
    EXPECT_EQ(second->mipLimit, 2);
    EXPECT_EQ(GR_Texture_GetEntry(2)->width, 2);
    // The pages point into the loaded file: they are uploaded from it when drawn.
    EXPECT_TRUE(GameData_Contains(first->encoded));
}

TEST_F(TextureChunksTest, TextureGroupsNameTheirPagesByTextureId) {
    TextureGroup_SetSkeletonAtlasPages([](int32_t sprite, std::vector<int32_t>* out) {
        out->push_back(100 + sprite);
        out->push_back(0);  // an atlas entry is no page index: never converted
    });
    // The lists are pages, sprites, skeletons, fonts and tilesets. Page 1 is in both groups so
    // that the lookup by texture has two candidates.
    const std::vector<TextureGroupInfo> groups = {
        {"Default", {1, 0, 9}, {4, 5}, {7}, {2}, {3}},
        {"Level2", {1}, {}, {}, {}, {}, true},
    };
    // Page indexes can be converted only once the pages have ids, yet either chunk may come first
    // in the file; both orders must give the same groups.
    for (bool groupsFirst : {false, true}) {
        SCOPED_TRACE(groupsFirst);
        const uint32_t white = 0xFFFFFFFF;
        GR_Texture_CreateFromData(1, 1, reinterpret_cast<const uint8_t*>(&white), 4);  // pages get 1 and 2
        Writer w;
        WriteGen8(w, Gen8Info{});
        WriteTpag(w, {});
        if (groupsFirst) WriteTgin(w, groups);
        WriteTxtr(w, {{0, 0, Png(0xFF0000FF)}, {0, 0, Png(0xFF00FF00)}}, true);
        if (!groupsFirst) WriteTgin(w, groups);
        ASSERT_TRUE(Load(w.Finish()));
        ASSERT_EQ(TextureGroup_All().size(), 2u);
        const TextureGroup* g = TextureGroup_Find("Default");
        ASSERT_NE(g, nullptr);
        // Pages 1 and 0 become ids 2 and 1. Skeleton sprite 7 then adds 107 and 0 through the
        // callback; had that 0 been converted as a page index, it would read 1.
        EXPECT_EQ(g->textures, (std::vector<int32_t>{2, 1, 9, 107, 0}));  // 9 names no page: kept
        EXPECT_EQ(g->TextureCount(), 5);
        EXPECT_EQ(g->sprites, (std::vector<int32_t>{4, 5}));
        EXPECT_EQ(g->skeletons, (std::vector<int32_t>{7}));
        EXPECT_EQ(g->fonts, (std::vector<int32_t>{2}));
        EXPECT_EQ(g->tilesets, (std::vector<int32_t>{3}));
        EXPECT_EQ(TextureGroup_Find("Level2")->textures, (std::vector<int32_t>{2}));
        EXPECT_EQ(TextureGroup_Find("default"), nullptr);  // names are compared exactly
        EXPECT_EQ(TextureGroup_FindForTexture(1), g);
        EXPECT_EQ(TextureGroup_FindForTexture(2), g);  // the first group holding it
        EXPECT_EQ(TextureGroup_FindForTexture(55), nullptr);
        // Restarting the texture table makes the ids begin at 0 again, so the second round can
        // expect the same numbers.
        TearDown();
        SetUp();
        TextureGroup_SetSkeletonAtlasPages([](int32_t sprite, std::vector<int32_t>* out) {
            out->push_back(100 + sprite);
            out->push_back(0);
        });
    }
}

TEST_F(TextureChunksTest, EmbeddedImagesAreFoundByName) {
    Writer w;
    WriteGen8(w, Gen8Info{});
    const std::vector<Label> items = WriteTpag(w, {{{}, 0}, {{}, 0}});
    WriteTxtr(w, {{0, 0, Png(0xFF0000FF)}}, true);
    // The longer name is listed first on purpose: a partial search stops at it, while an exact
    // search has to pass over it.
    WriteEmbi(w, {{"pt_shape_disk_big", items[1]}, {"pt_shape_disk", items[0]}, {"splash", Label{}}});
    ASSERT_TRUE(Load(w.Finish()));
    const EmbeddedImage* exact = EmbeddedImage_Find("pt_shape_disk", false);
    ASSERT_NE(exact, nullptr);
    EXPECT_STREQ(exact->name, "pt_shape_disk");
    EXPECT_EQ(exact->item, GameData_Image().Data() + w.PositionOf(Ref{items[0], 0}));
    EXPECT_STREQ(EmbeddedImage_Find("pt_shape_disk", true)->name, "pt_shape_disk_big");
    // The text may stand anywhere in the name. "splash" contains "sh" as well, but comes later in
    // the list.
    EXPECT_STREQ(EmbeddedImage_Find("sh", true)->name, "pt_shape_disk_big");
    EXPECT_EQ(EmbeddedImage_Find("sh", false), nullptr);
    EXPECT_EQ(EmbeddedImage_Find("Splash", false), nullptr);
    // An image written without an item is still listed and found; only its item is null.
    EXPECT_EQ(EmbeddedImage_Find("splash", false)->item, nullptr);
}

TEST_F(TextureChunksTest, UnknownVersionsMakeNothingAndTheLoadGoesOn) {
    Writer w;
    WriteGen8(w, Gen8Info{});
    const std::vector<Label> items = WriteTpag(w, {{{}, 0}});
    WriteTxtr(w, {{0, 0, Png(0xFF0000FF)}}, true);
    // The last argument is the chunk's version. The contents are otherwise well formed, so the
    // version alone keeps the entries out.
    WriteEmbi(w, {{"a", items[0]}}, 2);
    WriteTgin(w, {{"g", {0}, {}, {}, {}, {}}}, 2);
    ASSERT_TRUE(Load(w.Finish()));
    EXPECT_TRUE(TextureGroup_All().empty());
    EXPECT_TRUE(EmbeddedImage_All().empty());
}

TEST_F(TextureChunksTest, DamagedGroupsAndImagesEndTheLoad) {
    struct Case {
        const char* name;
        // The payload as raw 32-bit words: the version, the count, then the entries. {1, 1000}
        // promises 1000 groups and holds none, and {1} ends before the count. 0x7FFFFFF0 lies 16
        // bytes below the signed 32-bit limit, so a bounds check adding a size in signed
        // arithmetic could wrap.
        std::vector<uint32_t> words;
        const char* expect;
    };
    const Case cases[] = {
        {"TGIN", {1, 1000}, "TGIN: the group list runs past"},
        {"TGIN", {1, 1, 0x7FFFFFF0u}, "TGIN: a texture group lies outside"},
        {"TGIN", {1}, "TGIN: the group list is cut short"},
        {"EMBI", {1, 1, 0, 0x7FFFFFF0u}, "EMBI: an embedded image lies outside"},
        {"EMBI", {1, 50, 0, 0}, "EMBI: the image list runs past"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expect);
        Writer w;
        WriteGen8(w, Gen8Info{});
        std::vector<uint8_t> payload;
        for (uint32_t word : c.words) PutU32(payload, word);
        // Written raw because the counts and offsets here contradict the contents.
        w.RawChunk(c.name, payload);
        const std::string message = LoadExpectingExit(w.Finish());
        EXPECT_NE(message.find(c.expect), std::string::npos) << message;
        // The load was abandoned partway, so the next case starts from fresh modules.
        TearDown();
        SetUp();
    }
}

}  // namespace
