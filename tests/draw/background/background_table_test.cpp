// The background table: the BGND chunk with empty slots and tile sets, damaged records ending the
// load with their message, names, and the slots that adds, creates and deletes leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/game_header.h"
#include "datafile/background_chunk.h"
#include "datafile/header_chunks.h"
#include "draw/background/background.h"
#include "support/code_load_fixture.h"

using namespace datafile;

namespace {

// Builds small data files in memory, loads them through the base fixture and checks what the
// background table then holds. File turns a list of records into a finished file image, and
// TileSet supplies a complete tile set record that a test can alter before writing it. The module
// is installed after the base fixture is up and freed before it goes down. A test that needs a
// second load runs TearDown and SetUp itself, so that the new load meets a fresh table.
class BackgroundTable : public CodeLoadFixture {
protected:
    void SetUp() override {
        CodeLoadFixture::SetUp();
        Background_InstallModule();
    }
    void TearDown() override {
        Background_Free();
        GameHeader_Reset();
        CodeLoadFixture::TearDown();
    }

    static std::vector<uint8_t> File(std::vector<BackgroundInfo> backgrounds, uint32_t major = 2) {
        Writer w;
        Gen8Info h;
        h.majorVersion = major;
        WriteGen8(w, h);
        // The entry stores a 16 x 8 image but names 20 x 10 as its original size, so a test can
        // tell which pair a background takes its size from.
        const std::vector<Label> items = WriteTpag(w, {TexturePageItem({0, 0, 16, 8, 2, 1, 16, 8, 20, 10}, 0)});
        // A record asks for the page entry with id 1000, exchanged here for the label that
        // WriteTpag returned, since that label exists only once the chunk is written. The list is
        // passed by value, so the caller's records keep 1000.
        for (BackgroundInfo& b : backgrounds)
            if (b.item.id == 1000) b.item = items[0];
        WriteBgnd(w, backgrounds);
        return w.Finish();
    }
    static BackgroundInfo TileSet(const std::string& name) {
        BackgroundInfo b;
        b.name = name;
        b.item = Label{1000};
        b.tileSetVersion = 2;
        b.tileWidth = 4;
        b.tileHeight = 5;
        b.borderX = 1;
        b.borderY = 2;
        b.columns = 3;
        b.framesPerTile = 2;
        b.tileCount = 2;
        // Needs 33 bits, so a reader that took only 32 of them would give 0x23456789 and fail the
        // comparison.
        b.frameTime = 0x123456789LL;
        // Two tiles of two frames each, stored tile by tile: tile 0 has 0, 0 and tile 1 has 4, 5.
        b.frames = {0, 0, 4, 5};
        return b;
    }
};

TEST_F(BackgroundTable, SlotsNamesAndTileSetFields) {
    BackgroundInfo plain;
    plain.name = "bg_sky";
    plain.transparent = true;
    plain.item = Label{1000};
    BackgroundInfo absent;
    absent.absent = true;
    BackgroundInfo oldSet = TileSet("ts_old");
    oldSet.tileSetVersion = 1;  // fields written but not read
    // The absent record still takes an index: plain is 0, the empty slot 1, ts_new 2 and ts_old 3,
    // which is why the count is 4 with three backgrounds present.
    ASSERT_TRUE(Load(File({plain, absent, TileSet("ts_new"), oldSet})));
    ASSERT_EQ(Background_Count(), 4);
    EXPECT_FALSE(Background_Exists(1));
    EXPECT_STREQ(Background_GetName(1), "<undefined>");
    EXPECT_STREQ(Background_GetName(7), "<undefined>");
    EXPECT_EQ(Background_Find("ts_new"), 2);
    EXPECT_EQ(Background_Find("TS_NEW"), -1);  // case counts
    const CBackground* sky = Background_Get(0);
    EXPECT_TRUE(sky->GetTransparent());
    EXPECT_EQ(sky->GetWidth(), 20);  // the entry's original size
    EXPECT_EQ(sky->GetHeight(), 10);
    EXPECT_EQ(sky->tileCount, 0);
    const CBackground* set = Background_Get(2);
    EXPECT_EQ(set->tileWidth, 4);
    EXPECT_EQ(set->borderY, 2);
    EXPECT_EQ(set->columns, 3);
    EXPECT_EQ(set->frameTime, 0x123456789LL);
    // With tileCount 2 and framesPerTile 2 the table has four entries, so 3 is the last valid
    // index and 4 answers 0.
    EXPECT_EQ(set->FrameAt(2), 4u);
    EXPECT_EQ(set->FrameAt(3), 5u);
    EXPECT_EQ(set->FrameAt(4), 0u);  // past the table
    const CBackground* old = Background_Get(3);
    EXPECT_EQ(old->tileWidth, 0);
    EXPECT_EQ(old->tileCount, 0);
    // Outside version-2 mode the tile fields are not read at all.
    TearDown();
    SetUp();
    ASSERT_TRUE(Load(File({TileSet("ts")}, 1)));
    EXPECT_EQ(Background_Get(0)->tileCount, 0);
}

TEST_F(BackgroundTable, DamagedRecordsEndTheLoadWithTheirMessage) {
    struct Case {
        const char* name;
        std::function<void(BackgroundInfo&)> damage;
        const char* expect;
    };
    // At two frames per tile, 1000 tiles would need 2000 table entries where the record supplies
    // four.
    const std::vector<Case> cases = {
        {"frame table past the chunk", [](BackgroundInfo& b) { b.tileCountOverride = 1000; },
         "BGND: a tile set's frame table runs past the chunk"},
        {"negative tile count", [](BackgroundInfo& b) { b.tileCountOverride = -2; }, "BGND: a tile set's size fields are negative"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackgroundInfo bad = TileSet("ts_bad");
        c.damage(bad);
        // The good tile set comes first, so the zero count below also shows that a background
        // ahead of the damaged one does not stay in the table.
        const std::string message = LoadExpectingExit(File({TileSet("ts_good"), bad}));
        EXPECT_NE(message.find("Data file is damaged: "), std::string::npos) << message;
        EXPECT_NE(message.find(c.expect), std::string::npos) << message;
        EXPECT_EQ(Background_Count(), 0);
        TearDown();
        SetUp();
    }
    Writer w;
    WriteGen8(w, Gen8Info{});
    BackgroundInfo plain;
    plain.name = "a";
    WriteBgnd(w, {plain}, 5000);
    const std::string message = LoadExpectingExit(w.Finish());
    EXPECT_NE(message.find("BGND: the background list runs past the chunk"), std::string::npos) << message;
}

TEST_F(BackgroundTable, CreateAddAndDeleteKeepTheSlotsStraight) {
    ASSERT_TRUE(Load(File({TileSet("ts")})));
    const int32_t made = Background_Create();
    EXPECT_EQ(made, 1);
    EXPECT_STREQ(Background_GetName(made), "__newbackground1");
    // Failed adds give their slot back: a missing file, a file that does not decode, a URL
    // without a transfer to fetch it.
    EXPECT_EQ(Background_Add("no_such_file.png", false, false, true), -1);
    EXPECT_EQ(Background_Add(nullptr, false, false, true), -1);
    EXPECT_EQ(Background_Add("https://example.invalid/a.png", false, false, true), -1);
    // One loaded and one created slot; the three failed adds left none behind.
    EXPECT_EQ(Background_Count(), 2);
    EXPECT_FALSE(Background_Assign(0, 5));
    EXPECT_FALSE(Background_Assign(9, 0));
    EXPECT_TRUE(Background_Delete(made));
    EXPECT_FALSE(Background_Delete(made));
    EXPECT_FALSE(Background_Exists(made));
    // Deleting empties the slot without shrinking the table, so the indexes of other backgrounds
    // do not move. The emptied slot can then be neither assigned from nor duplicated.
    EXPECT_EQ(Background_Count(), 2);
    EXPECT_FALSE(Background_Assign(0, made));
    EXPECT_EQ(Background_Duplicate(made), -1);
}

}  // namespace
