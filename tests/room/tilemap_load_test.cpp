// Tile-map layers loaded with their tile set known: cells that run past the file or name a tile
// beyond the set end the load with the damage message; sound maps load and keep their cells.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "datafile/background_chunk.h"
#include "draw/background/background.h"
#include "room/layers/layers.h"
#include "room/room_fixture.h"

using namespace datafile;

namespace {

// Each test starts with fresh layer pools and one loaded background, a tile set of three tiles, so
// a room load can hold the cells of tile set 0 against a known count.
class TilemapLoad : public RoomFixture {
protected:
    void SetUp() override {
        RoomFixture::SetUp();
        Instance_SetOptions({true, true, true});
        Layer_ShutdownPools();
        Layer_InitPools();
        // Tile set 0: three tiles.
        Writer w;
        BackgroundInfo set;
        set.name = "ts";
        set.tileSetVersion = 2;
        set.tileWidth = set.tileHeight = 8;
        set.columns = 2;
        set.tileCount = 3;
        set.frames = {0, 1, 2};
        WriteBgnd(w, {set});
        sets = DataImage(w.Finish());
        std::vector<DataChunk> chunks;
        std::string error;
        ASSERT_TRUE(sets.ParseFrame(&chunks, &error)) << error;
        ASSERT_TRUE(Background_Load(sets, chunks[0], true));
    }
    void TearDown() override {
        RoomFixture::TearDown();
        Background_Free();
        Layer_ShutdownPools();
    }

    // The number of cells need not match width times height: the record takes both as given, which
    // lets a case declare 4000 x 4000 cells and supply two.
    static RoomRecord WithMap(std::vector<uint32_t> cells, int32_t width, int32_t height) {
        RoomRecord r = RoomNamed("rm");
        r.roomFormat = 2;
        RoomLayerRecord l;
        l.name = "Tiles";
        l.id = 9001;
        l.type = ROOM_LAYER_TILES;
        l.tileSet = 0;
        l.width = width;
        l.height = height;
        l.cells = std::move(cells);
        r.layers = {l};
        return r;
    }
    // The damage message of a load that ends the run ("" when it loads).
    std::string LoadMessage(const RoomRecord& r) {
        // Releasing the stored error first keeps a message left by an earlier case from being
        // returned for this load.
        StringRecord::Release(g_ErrorState.lastError);
        g_ErrorState.lastError = nullptr;
        try {
            LoadRooms({r});
        } catch (const ProcessExited&) {
            return LastError();
        }
        return "";
    }

    DataImage sets;
};

TEST_F(TilemapLoad, DamagedCellsEndTheLoad) {
    struct Case {
        const char* name;
        RoomRecord room;
        const char* expect;
    };
    const Case cases[] = {
        {"index beyond the set", WithMap({1, 2, 3, 0}, 2, 2), "ROOM: a tile map's tile index lies beyond its tile set"},
        {"flag bits do not count", WithMap({1u | 0x70000000u, 2, 0, 0}, 2, 2), nullptr},
        {"more cells declared than written", WithMap({1, 2}, 4000, 4000), "ROOM: a tile map's cells run past the end of the file"},
    };
    // With three tiles the valid indices are 0 to 2, so cell value 3 is the first one refused. The
    // value 0x70000001 has bits 28 to 30 set but still means tile 1, and a null expect marks a
    // room that must load.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = LoadMessage(c.room);
        if (!c.expect) {
            EXPECT_EQ(message, "");
        } else {
            EXPECT_NE(message.find("Data file is damaged: "), std::string::npos) << message;
            EXPECT_NE(message.find(c.expect), std::string::npos) << message;
        }
        // The cases share one fixture, so the rooms and the shown-error flag are cleared here
        // before the next load.
        Room_FreeAll();
        g_ErrorState.fatalShown = false;
    }
}

}  // namespace
