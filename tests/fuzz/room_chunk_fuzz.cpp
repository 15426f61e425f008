// room_chunk_fuzz.cpp - the ROOM chunk reader over any bytes: room records, their instance and tile
// lists and the layer lists of layer rooms, with every table freed after each input.
#include <optional>
#include <string>
#include <vector>

#include "datafile/game_header.h"
#include "room/room_table.h"
#include "datafile/room_chunk.h"
#include "datafile/room_layers_chunk.h"
#include "datafile/writer.h"
#include "fuzz/fuzz_harness.h"
#include "runtime/code/data_image.h"
#include "runtime/gc/gc.h"
#include "runtime/instance/instance.h"
#include "runtime/object/object.h"
#include "world/world_state.h"

using namespace datafile;

namespace {

// A room without layers: one instance and one 16 x 16 tile sit directly in the room's own lists.
RoomRecord LegacyRoom() {
    RoomRecord r;
    r.name = "rm_legacy";
    r.caption = "Legacy";
    RoomInstanceRecordInfo placed;
    placed.object = 0;
    placed.id = 100001;
    r.instances.push_back(placed);
    RoomTileRecordInfo tile;
    tile.id = 10000001;
    tile.width = 16;
    tile.height = 16;
    r.tiles.push_back(tile);
    return r;
}

RoomRecord LayerRoom() {
    RoomRecord r;
    r.name = "rm_layers";
    r.roomFormat = 2;
    RoomLayerRecord instances;
    instances.name = std::string("Instances");
    instances.id = 1;
    instances.type = ROOM_LAYER_INSTANCES;
    // The layer names its instance by id only; the record with the same id is added to the room's
    // instance list below, and the two must be kept equal.
    instances.instanceIds = {100002};
    RoomLayerRecord background;
    background.name = std::string("Background");
    background.id = 2;
    background.type = ROOM_LAYER_BACKGROUND;
    background.depth = 100;
    RoomLayerRecord assets;
    assets.id = 3;
    assets.type = ROOM_LAYER_ASSETS;
    // One default-valued tile and one default-valued sprite are enough to make both element lists
    // of this layer non-empty.
    assets.tiles = std::vector<RoomLayerTile>{RoomLayerTile{}};
    assets.sprites = std::vector<RoomLayerSprite>{RoomLayerSprite{}};
    RoomLayerRecord tiles;
    tiles.id = 4;
    tiles.type = ROOM_LAYER_TILES;
    tiles.width = 2;
    tiles.height = 2;
    // One cell for each position of the 2 x 2 grid; a change of width or height needs a matching
    // number of cells.
    tiles.cells = {1, 2, 3, 4};
    r.layers = {instances, background, assets, tiles};
    RoomInstanceRecordInfo placed;
    placed.object = 0;
    placed.id = 100002;
    r.instances.push_back(placed);
    return r;
}

std::string Rooms(const std::vector<std::optional<RoomRecord>>& rooms) {
    Writer w;
    WriteRooms(w, rooms);
    const std::vector<uint8_t> bytes = w.Finish();
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) {
    // The second seed mixes both room kinds around an empty entry, so one chunk covers the layer
    // path, a gap and the legacy path.
    out = {Rooms({LegacyRoom()}), Rooms({LayerRoom(), std::nullopt, LegacyRoom()})};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GC_Init();
    ObjectModel_Init();
    Instance_Init();
    GameHeader_Reset();
    // Set after the reset, since no header chunk is read here to supply the version the room
    // reader works under.
    g_GameHeader.formatVersion = 15;
    g_World = WorldState{};
    Room_InstallHooks();
    Fuzz_Guarded([&] {
        DataImage image(std::vector<uint8_t>(data, data + size));
        std::vector<DataChunk> chunks;
        std::string error;
        // Leaves only the guarded block; the teardown below still runs.
        if (!image.ParseFrame(&chunks, &error)) return;
        for (const DataChunk& c : chunks)
            if (c.tag == DataTag("ROOM") && !Room_Load(image, c)) break;
    });
    // The end runs outside the guard: a load that ended the run leaves its tables to be freed.
    Room_FreeAll();
    // Shut down in the reverse of the start order, with the collector last, once rooms and
    // instances are gone.
    Instance_Shutdown();
    ObjectModel_Shutdown();
    GC_Shutdown();
    GameHeader_Reset();
    return 0;
}
