// game_load_fuzz.cpp - a saved game over any bytes, queued and loaded into a small running game
// (one live room with an instance, a tile and a layer holding a tile map); the state is saved again
// afterwards. tests/fuzz/repro/game_load/ keeps saves of this game with damaged fields.
#include <cstring>
#include <string>
#include <vector>

#include "app/game_save.h"
#include "app/startup.h"
#include "datafile/run_state.h"
#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "fuzz/fuzz_harness.h"
#include "room/camera.h"
#include "room/layers/layers.h"
#include "room/room.h"
#include "room/room_layers.h"
#include "room/room_table.h"
#include "runtime/instance/instance.h"
#include "runtime/instance/instance_doubles.h"
#include "world/world_state.h"

namespace {

// The running game a load replaces: room 0 live and current, holding one instance of object 0.
struct SmallGame {
    doubles::World world;
    SmallGame() {
        world.objects.objects[0].traits = {OBJECT_FLAG_VISIBLE, -1, -1, 0, false, "obj_a"};
        Buffer_Init();
        Layer_InitPools();
        // The cameras' section is read by the camera manager, as in a run.
        Camera_InitModule();
        Camera_InstallSaveHooks();
        g_CameraManager.CreateCamera();
        RunState_Reset();
        // Room 0 is a room of the game and of its play order: the save's room fields name it.
        Room_Init();
        Room_Add();
        const int32_t order[] = {0};
        Room_SetOrder(order, 1);
        Room_ResetLiveSlots(1);
        auto* room = new CRoom;
        Room_SetLive(0, room);
        Room_SetCurrent(room);
        g_World.currentRoom = 0;
        auto* inst = new CInstance(10, 20, 100001, 0, true);
        room->active.InsertByDepth(inst);
        CInstance_Register(inst);
        RoomTile tile;
        tile.width = tile.height = 16;
        room->CreateTile(tile);
        CLayer* layer = Layer_Create(room, 100, "things");
        auto* map = static_cast<CLayerTileMapElement*>(Layer_TakeElement(LAYER_ELEMENT_TILEMAP));
        Layer_AddElement(room, layer, map, false);
        Layer_ResizeTileMapCells(map, 37, 53);
    }
    ~SmallGame() {
        Room_ResetLiveSlots(0);
        Room_SetCurrent(nullptr);
        Room_Init();
        Game_ResetLoadQueue();
        Game_SetSaveHooks({});
        Camera_ShutdownModule();
        Buffer_Shutdown();
        Layer_ShutdownPools();
        RunState_FreeCaptions();
    }
};

std::string SavedGame() {
    SmallGame game;
    Buffer_Standard buffer(0, eBuffer_Grow, 1);
    Game_SerialiseInto(&buffer);
    return std::string(reinterpret_cast<const char*>(buffer.m_data), buffer.m_used);
}

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) { out = {SavedGame()}; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SmallGame game;
    Fuzz_Guarded([&] {
        const int32_t index = Buffer_Create(static_cast<int32_t>(size > 0 ? size : 1), eBuffer_Grow, 1);
        if (size) Buffer_WriteBlock(index, data, static_cast<int32_t>(size));
        Buffer_Get(index)->m_cursor = 0;
        Game_QueueLoadBuffer(index);
        Game_ProcessQueuedLoad();
        Buffer_Standard again(0, eBuffer_Grow, 1);
        Game_SerialiseInto(&again);
    });
    return 0;
}
