// room_save.cpp - the live rooms in a saved game: one record per room (its fields, legacy
// backgrounds and views, tiles, layers and both instance lists), and the restore that rebuilds the
// live-room table from them.
#include "room/room_save.h"
#include "room/room_render.h"

#include <cstdlib>
#include <cstring>

#include "datafile/save_stream.h"
#include "room/layers/layers.h"
#include "room/room.h"
#include "room/room_layers.h"
#include "room/room_table.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/error.h"
#include "runtime/value/value_convert.h"
#include "world/objects/object_definition.h"
#include "runtime/instance/instance_services.h"
#include "world/run_command.h"
#include "world/world_state.h"

namespace {

// The smallest byte sizes of the records, for checking counts read from a save.
constexpr int64_t kTileBytes = 15 * 4;
constexpr int64_t kLayerBytes = 12 * 4;
constexpr int64_t kInstanceBytes = 40 * 4;

void WriteBackground(GameSaveStream& s, const CRoomBackground& b) {
    s.WriteBool(b.visible);
    s.WriteBool(b.foreground);
    s.WriteS32(b.index);
    s.WriteF32(b.x);
    s.WriteF32(b.y);
    s.WriteBool(b.tileHorizontally);
    s.WriteBool(b.tileVertically);
    s.WriteF32(b.hspeed);
    s.WriteF32(b.vspeed);
    s.WriteF32(b.xscale);
    s.WriteF32(b.yscale);
    s.WriteS32(static_cast<int32_t>(b.blend));
    s.WriteF32(b.alpha);
}

void ReadBackground(GameSaveStream& s, CRoomBackground& b) {
    b.visible = s.ReadBool();
    b.foreground = s.ReadBool();
    b.index = s.ReadS32();
    b.x = s.ReadF32();
    b.y = s.ReadF32();
    b.tileHorizontally = s.ReadBool();
    b.tileVertically = s.ReadBool();
    b.hspeed = s.ReadF32();
    b.vspeed = s.ReadF32();
    b.xscale = s.ReadF32();
    b.yscale = s.ReadF32();
    b.blend = static_cast<uint32_t>(s.ReadS32());
    b.alpha = s.ReadF32();
}

void WriteView(GameSaveStream& s, const CView& v) {
    s.WriteBool(v.enabled);
    for (float f : {v.viewX, v.viewY, v.viewWidth, v.viewHeight}) s.WriteS32(Number_TruncInt32(f));
    for (int32_t i : {v.portX, v.portY, v.portWidth, v.portHeight}) s.WriteS32(i);
    s.WriteF32(v.angle);
    for (int32_t i : {v.hborder, v.vborder, v.hspeed, v.vspeed, v.followObject, v.surfaceId, v.cameraId}) s.WriteS32(i);
}

void ReadView(GameSaveStream& s, CView& v) {
    v.enabled = s.ReadBool();
    // Whole units the camera takes back as 32-bit integers: the largest round up to 2^31 as floats.
    for (float* f : {&v.viewX, &v.viewY, &v.viewWidth, &v.viewHeight}) {
        *f = static_cast<float>(s.ReadS32());
        if (*f >= 2147483648.0f) s.Fail();
    }
    for (int32_t* i : {&v.portX, &v.portY, &v.portWidth, &v.portHeight}) *i = s.ReadS32();
    v.angle = s.ReadF32();
    for (int32_t* i : {&v.hborder, &v.vborder, &v.hspeed, &v.vspeed, &v.followObject, &v.surfaceId, &v.cameraId})
        *i = s.ReadS32();
}

void WriteTile(GameSaveStream& s, const RoomTile& t) {
    s.WriteF32(t.x);
    s.WriteF32(t.y);
    for (int32_t i : {t.backgroundIndex, t.sourceLeft, t.sourceTop, t.width, t.height}) s.WriteS32(i);
    s.WriteF32(t.depth);
    s.WriteS32(t.id);
    s.WriteF32(t.xscale);
    s.WriteF32(t.yscale);
    s.WriteS32(static_cast<int32_t>(t.blend));
    s.WriteF32(t.alpha);
    s.WriteBool(t.visible);
}

RoomTile ReadTile(GameSaveStream& s) {
    RoomTile t;
    t.x = s.ReadF32();
    t.y = s.ReadF32();
    for (int32_t* i : {&t.backgroundIndex, &t.sourceLeft, &t.sourceTop, &t.width, &t.height}) *i = s.ReadS32();
    t.depth = s.ReadF32();
    t.id = s.ReadS32();
    t.xscale = s.ReadF32();
    t.yscale = s.ReadF32();
    t.blend = static_cast<uint32_t>(s.ReadS32());
    t.alpha = s.ReadF32();
    t.visible = s.ReadBool();
    return t;
}

void WriteInstances(GameSaveStream& s, const CRoomInstanceList& list) {
    s.WriteS32(list.count);
    for (CInstance* inst = list.first; inst; inst = inst->roomNext) inst->Serialise(&s);
}

// Reads one list's instances; those of the current room enter the id table and the object lists.
bool ReadInstances(GameSaveStream& s, CRoom* room, bool deactivatedList, bool current) {
    const int32_t count = s.ReadS32();
    if (!s.CountFits(count, kInstanceBytes)) return false;
    for (int32_t i = 0; i < count; ++i) {
        auto* inst = new CInstance(0, 0, 0, -1, false);
        inst->Deserialise(&s, current);
        // An instance of an object this game does not have can only come from a damaged save.
        IObjectDirectory* objects = Instance_Services().objects;
        if (s.Failed() || !objects || !objects->Find(inst->object_index)) {
            s.Fail();
            CInstance_Destroy(inst);
            return false;
        }
        if (deactivatedList || (inst->instanceFlags & INSTANCE_FLAG_DEACTIVATED)) room->deactivated.Append(inst);
        else room->active.InsertByDepth(inst);
        if (current) CInstance_Register(inst);
    }
    return true;
}

void WriteRoom(GameSaveStream& s, CRoom* room, bool reportPhysics) {
    if (reportPhysics && (room->physicsWorld || room->physicsWorldEnabled))
        Error_Show("ERROR: game_save unavailable for rooms using physics", false);
    s.WriteString(room->caption);
    s.WriteS32(room->width);
    s.WriteS32(room->height);
    s.WriteS32(room->speed);
    s.WriteBool(room->persistent);
    s.WriteU32(room->backgroundColour);
    s.WriteBool(room->drawBackgroundColour);
    s.WriteString(room->creationCodeText);
    for (const CRoomBackground* b : room->backgrounds) WriteBackground(s, b ? *b : CRoomBackground{});
    s.WriteBool(room->enableViews);
    for (const CView* v : room->views) WriteView(s, v ? *v : CView{});
    s.WriteS32(room->tileCount);
    for (int32_t i = 0; i < room->tileCount; ++i) WriteTile(s, room->tiles[i]);
    int32_t layers = 0;
    for (const CLayer* l = room->layers.first; l; l = l->next) ++layers;
    s.WriteS32(layers);
    for (const CLayer* l = room->layers.first; l; l = l->next) Layer_Serialise(l, &s);
    WriteInstances(s, room->active);
    WriteInstances(s, room->deactivated);
}

// A text read from the save as the room's own copy (the save's copy is the memory manager's).
char* TakeText(char* text) {
    if (!text) return nullptr;
    char* copy = strdup(text);
    MM_FREE(text);
    return copy;
}

bool ReadRoom(GameSaveStream& s, CRoom* room, bool current) {
    std::free(room->caption);
    room->caption = TakeText(s.ReadString());
    room->width = s.ReadS32();
    room->height = s.ReadS32();
    room->speed = s.ReadS32();
    room->persistent = s.ReadBool();
    room->backgroundColour = s.ReadU32();
    room->drawBackgroundColour = s.ReadBool();
    std::free(room->creationCodeText);
    room->creationCodeText = TakeText(s.ReadString());
    for (CRoomBackground* b : room->backgrounds) ReadBackground(s, *b);
    room->enableViews = s.ReadBool();
    for (CView* v : room->views) ReadView(s, *v);
    const int32_t tiles = s.ReadS32();
    if (!s.CountFits(tiles, kTileBytes)) return false;
    for (int32_t i = 0; i < tiles; ++i) {
        const RoomTile t = ReadTile(s);
        if (s.Failed()) return false;
        // A tile made again keeps its saved id; the run-wide counter stays where the save left it.
        const int32_t last = Room_LastTileId();
        const int32_t at = room->CreateTile(t);
        room->tiles[at].id = t.id;
        Room_SetLastTileId(last);
    }
    const int32_t layers = s.ReadS32();
    if (!s.CountFits(layers, kLayerBytes)) return false;
    for (int32_t i = 0; i < layers; ++i)
        if (!Layer_Deserialise(room, &s) || s.Failed()) {
            s.Fail();
            return false;
        }
    return ReadInstances(s, room, false, current) && ReadInstances(s, room, true, current) && !s.Failed();
}

}  // namespace

void Room_SerialiseLive(GameSaveStream& s, bool reportPhysics) {
    const int32_t slots = Room_LiveSlotCount();
    s.WriteS32(slots);
    s.WriteS32(World_LastInstanceId());
    s.WriteS32(Room_LastTileId());
    for (int32_t i = 0; i < slots; ++i) {
        CRoom* room = Room_Live(i);
        s.WriteBool(room != nullptr);
        if (room) WriteRoom(s, room, reportPhysics);
    }
}

bool Room_DeserialiseLive(GameSaveStream& s, int32_t currentIndex) {
    // Every instance of the game goes with the rooms that hold it.
    Room_ResetLiveSlots(0);
    Object_ClearInstanceLists();
    if (ICollisionTree* tree = Instance_Services().collision) tree->Clear();
    const int32_t slots = s.ReadS32();
    const int32_t lastInstanceId = s.ReadS32();
    const int32_t lastTileId = s.ReadS32();
    // Each slot takes at least its present flag.
    if (!s.CountFits(slots, 4) || currentIndex < 0 || currentIndex >= slots) {
        s.Fail();
        return false;
    }
    Room_ResetLiveSlots(slots);
    World_SetLastInstanceId(lastInstanceId);
    Room_SetLastTileId(lastTileId);
    for (int32_t i = 0; i < slots; ++i) {
        if (!s.ReadBool()) continue;
        auto* room = new CRoom;
        room->SetName(Room_GetName(i));
        Room_SetLive(i, room);
        const bool current = i == currentIndex;
        // Instances are filed while their own room is current (trees and layers are the current room's).
        if (current) Room_SetCurrent(room);
        if (!ReadRoom(s, room, current)) {
            s.Fail();
            return false;
        }
    }
    CRoom* room = Room_Live(currentIndex);
    if (!room) {
        s.Fail();
        return false;
    }
    Room_SetCurrent(room);
    g_World.currentRoom = currentIndex;
    Run_FitWindowToRoom();
    // The current room's instances enter the id table, the collision tree and their layers.
    ICollisionTree* tree = Instance_Services().collision;
    if (tree) tree->Clear();
    for (CInstance* inst = room->active.first; inst; inst = inst->roomNext) {
        if (CInstance_FindById(inst->id) != inst) CInstance_Register(inst);
        inst->instanceFlags &= ~INSTANCE_FLAG_IN_TREE;
        if (tree) tree->AddInstance(inst);
        Layer_AddInstance(room, inst);
    }
    // A deactivated instance stays on its layer (at the end of its list), so that activating it
    // later brings it back into the draw order; without an element it would never be drawn again.
    for (CInstance* inst = room->deactivated.first; inst; inst = inst->roomNext) Layer_AddInstance(room, inst);
    return true;
}
