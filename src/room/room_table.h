// room_table.h - the room tables: definitions loaded from the ROOM chunk (one per room index,
// null for an empty slot), their names, the play order, the rooms made at run time, and run-wide
// tile ids.
#pragma once

#include <cstdint>

class CRoom;
class DataImage;
struct DataChunk;

// The ROOM chunk: u32 count, then that many record offsets (0 leaves the slot empty).
bool Room_Load(const DataImage& image, const DataChunk& chunk);

// Definitions by index.
CRoom* Room_Get(int32_t index);
bool Room_SlotExists(int32_t index);
int32_t Room_Count();
int32_t Room_SlotCount();
const char* Room_GetName(int32_t index);
int32_t Room_Find(const char* name);

// The play order.
int32_t Room_First();
int32_t Room_Last();
int32_t Room_Next(int32_t room);
int32_t Room_Previous(int32_t room);
void Room_SetOrder(const int32_t* rooms, int32_t count);

// room_add, room_duplicate, room_assign.
int32_t Room_Add();
int32_t Room_Duplicate(int32_t index);
bool Room_Assign(int32_t index, int32_t source);

// Run-wide tile ids: the last one given (the header's value at start-up).
int32_t Room_NextTileId();
void Room_SetLastTileId(int32_t id);
int32_t Room_LastTileId();

// The size of a legacy background (stretching background slots); false when there is none. The
// backgrounds' owner installs the lookup.
using RoomBackgroundSizeFn = bool (*)(int32_t index, int32_t* width, int32_t* height);
void Room_SetBackgroundSizeLookup(RoomBackgroundSizeFn fn);
bool Room_BackgroundSize(int32_t index, int32_t* width, int32_t* height);

// The start of the chunk walk empties the tables; shutdown frees them (live rooms first).
void Room_Init();
void Room_FreeAll();
bool Room_Prepare();
// room_goto, room_goto_next, room_goto_previous, room_restart, room_next, room_previous.
void Builtins_RegisterRoom();
// Installs the ROOM reader of the chunk walk, the world's room hooks, the frame loop's room
// codes and the start and end of the game; start-up calls it once per run.
void Room_InstallHooks();
// The layer and depth seams of the instance built-in variables.
void Room_InstallVariableHooks();
// The physics built-ins' view of the current room (its world made by a script).
void Room_InstallPhysicsHooks();
