// room_table.cpp - the room definitions, their names and the play order; the ROOM chunk reader;
// room_add, room_duplicate and room_assign; run-wide tile ids.
#include "room/room_table.h"

#include "room/camera.h"
#include <cstdio>
#include <string>
#include <vector>

#include "datafile/game_header.h"
#include "room/camera.h"
#include "room/layers/layers.h"
#include "room/room.h"
#include "runtime/code/data_image.h"
#include "runtime/code/code_chunks.h"
#include "runtime/support/error.h"
#include "runtime/support/seam_registry.h"
#include "world/run_command.h"
#include "world/world_state.h"

namespace {

// Held from the heap and never destroyed: a run that ends the process from inside a room
// (-headless) leaves them whole rather than half torn down by static destruction.
struct Tables {
    // One slot per room index, null where the slot is empty. Both lists change length together, so
    // an index that passes Room_Get is also in range for names.
    std::vector<CRoom*> definitions;
    std::vector<std::string> names;
};
Tables& TheTables() {
    static Tables* tables = new Tables;
    return *tables;
}
std::vector<CRoom*>& g_definitions = TheTables().definitions;
std::vector<std::string>& g_names = TheTables().names;
// The last id given, not the next one free: until Room_Load puts the header's value here, the
// first id handed out is 10000001.
int32_t g_lastTileId = 10000000;
Seam<RoomBackgroundSizeFn> g_backgroundSize{"Room_SetBackgroundSizeLookup"};

// Pointers obtained from Room_Get are dead after this, since the table owns the rooms.
void FreeDefinitions() {
    for (CRoom*& room : g_definitions) {
        delete room;
        room = nullptr;
    }
    g_definitions.clear();
    g_names.clear();
}

// Finds the first place only. With the order 3, 5, 3, 7 room 3 is at position 0, so Room_Next(3)
// answers 5 from either place.
int32_t OrderPosition(int32_t room) {
    const std::vector<int32_t>& order = g_World.roomOrder;
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] == room) return int32_t(i);
    return -1;
}

std::string NewRoomName(size_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "__newroom%d", int32_t(index));
    return name;
}

// Every room of the header's play order must be one the ROOM chunk holds: the game enters them
// by that index, and the live-room table is sized by it.
bool OrderNamesLoadedRooms(const DataChunk& chunk) {
    for (int32_t room : g_GameHeader.roomOrder) {
        if (Room_Get(room)) continue;
        char what[128];
        std::snprintf(what, sizeof what, "the header's room order names room %d, which the file does not hold", room);
        Load_Damaged(chunk, what);
        return false;
    }
    return true;
}

}  // namespace

// A bad count is refused before the old rooms are freed. A later failure returns false with the
// slots read so far still filled and g_World.roomOrder as it was.
bool Room_Load(const DataImage& image, const DataChunk& chunk) {
    ChunkCursor cursor(image, chunk);
    uint32_t count = 0;
    // Each offset takes 4 bytes: with 40 bytes left, 10 rooms pass and 11 are refused. Dividing
    // avoids count * 4, which could wrap in 32 bits.
    if (!cursor.U32(&count) || count > cursor.Remaining() / 4) {
        Load_Damaged(chunk, "the room list leaves the chunk");
        return false;
    }
    FreeDefinitions();
    Camera_RoomsLoading();
    // Ids given at run time continue after those the rooms were made with.
    World_SetLastInstanceId(int32_t(g_GameHeader.lastInstanceId));
    Room_SetLastTileId(int32_t(g_GameHeader.lastTileId));
    g_definitions.assign(count, nullptr);
    g_names.assign(count, std::string());
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        // The result needs no test, because the count was checked against the bytes left.
        cursor.U32(&offset);
        if (offset == 0) continue;
        auto* room = new CRoom;
        // Filed before it is read, so a room whose record fails halfway still has an owner and
        // goes with the next FreeDefinitions.
        g_definitions[i] = room;
        if (!room->LoadFromChunk(image, offset)) {
            const char* what = Room_TakeLoadDamage();
            if (!what) what = Layer_TakeLoadDamage();
            Load_Damaged(chunk, what ? what : "a room record leaves the file");
            return false;
        }
        Camera_RoomLoaded(room);
        // A std::string must not be made from a null pointer, hence the fallback.
        g_names[i] = room->name ? room->name : "";
    }
    // Has to follow the loop, as the check asks Room_Get for each room of the order.
    if (!OrderNamesLoadedRooms(chunk)) return false;
    g_World.roomOrder = g_GameHeader.roomOrder;
    return true;
}

// Null stands for an index out of range and for an empty slot alike; callers here test it before
// they index g_names.
CRoom* Room_Get(int32_t index) {
    if (index < 0 || size_t(index) >= g_definitions.size()) return nullptr;
    return g_definitions[size_t(index)];
}

bool Room_SlotExists(int32_t index) { return Room_Get(index) != nullptr; }

// Counts filled slots only. Three slots with one empty give 2 here and 3 from Room_SlotCount,
// which is the bound for a loop over indexes.
int32_t Room_Count() {
    int32_t n = 0;
    for (CRoom* r : g_definitions) n += r != nullptr;
    return n;
}

int32_t Room_SlotCount() { return int32_t(g_definitions.size()); }

// The text belongs to g_names: keep it no longer than until the list next grows or is reloaded.
const char* Room_GetName(int32_t index) {
    if (!Room_Get(index)) return "<undefined>";
    return g_names[size_t(index)].c_str();
}

// The match is exact, case included, and the lowest index wins among equal names.
int32_t Room_Find(const char* name) {
    if (!name) return -1;
    for (size_t i = 0; i < g_definitions.size(); ++i)
        if (g_definitions[i] && g_names[i] == name) return int32_t(i);
    return -1;
}

// The game always has a play order; an empty one answers -1.
int32_t Room_First() { return g_World.roomOrder.empty() ? -1 : g_World.roomOrder.front(); }
int32_t Room_Last() { return g_World.roomOrder.empty() ? -1 : g_World.roomOrder.back(); }

int32_t Room_Next(int32_t room) {
    const int32_t at = OrderPosition(room);
    const int32_t n = int32_t(g_World.roomOrder.size());
    // Covers a room outside the order (-1) and the last one. In the order 4, 2, 9 the room after 2
    // is 9, and after 9 comes -1.
    if (n < 2 || at < 0 || at == n - 1) return -1;
    return g_World.roomOrder[size_t(at + 1)];
}

int32_t Room_Previous(int32_t room) {
    const int32_t at = OrderPosition(room);
    if (g_World.roomOrder.size() < 2 || at <= 0) return -1;
    return g_World.roomOrder[size_t(at - 1)];
}

// A count of zero or less empties the order.
void Room_SetOrder(const int32_t* rooms, int32_t count) { g_World.roomOrder.assign(rooms, rooms + (count > 0 ? count : 0)); }

// The new room goes at the end, so existing indexes stay as they are. It does not join the play
// order: Room_Next answers -1 for it until Room_SetOrder lists it.
int32_t Room_Add() {
    const size_t index = g_names.size();
    auto* room = new CRoom;
    room->SetName(NewRoomName(index).c_str());
    room->instanceRecords = new const uint8_t*[1];
    room->tileRecords = new const uint8_t*[1];
    g_definitions.resize(index + 1, nullptr);
    g_names.resize(index + 1);
    g_definitions[index] = room;
    g_names[index] = room->name;
    return int32_t(index);
}

int32_t Room_Duplicate(int32_t index) {
    const CRoom* source = Room_Get(index);
    if (!source) return -1;
    const size_t at = g_definitions.size();
    auto* room = new CRoom;
    room->SetName(NewRoomName(at).c_str());
    room->createdAtRunTime = 1;
    room->CopyFrom(source, false, false);
    g_definitions.push_back(room);
    g_names.resize(at + 1);
    // Read back after CopyFrom, so the table holds the name the room ended up with.
    g_names[at] = room->name;
    return int32_t(at);
}

// The copy is complete before the old definition is deleted, so assigning a room to itself still
// reads a live source. Earlier pointers to the replaced definition are dead afterwards.
bool Room_Assign(int32_t index, int32_t source) {
    const CRoom* from = Room_Get(source);
    if (!Room_Get(index) || !from) return false;
    // A definition holds no live instances: they are made from its records when it is entered.
    auto* room = new CRoom;
    room->CopyFrom(from, false, false);
    // Set after CopyFrom so that the target keeps its own name whatever the copy does to it.
    room->SetName(g_names[size_t(index)].c_str());
    delete g_definitions[size_t(index)];
    g_definitions[size_t(index)] = room;
    return true;
}

int32_t Room_NextTileId() {
    // Incrementing past INT32_MAX would be signed overflow, which is undefined; the last id is
    // returned again instead.
    if (g_lastTileId == INT32_MAX) {
        Error_Runtime("No tile id is left: the last one given was %d", g_lastTileId);
        return g_lastTileId;
    }
    return ++g_lastTileId;
}
void Room_SetLastTileId(int32_t id) { g_lastTileId = id; }
int32_t Room_LastTileId() { return g_lastTileId; }

void Room_SetBackgroundSizeLookup(RoomBackgroundSizeFn fn) { g_backgroundSize = fn; }
bool Room_BackgroundSize(int32_t index, int32_t* width, int32_t* height) {
    // With no lookup installed the answer is false and width and height are left untouched.
    return g_backgroundSize && g_backgroundSize(index, width, height);
}

// The tile id counter and the installed background lookup survive this; Room_Load sets the counter
// anew.
void Room_Init() {
    FreeDefinitions();
    g_World.roomOrder.clear();
}

bool Room_Prepare() { return true; }
