// run_command.h - the back ends through which scripts create, change and destroy instances and
// ask for room changes, a restart and the end of the game. Room requests only set the pending
// room code; the frame loop acts on it after the step.
#pragma once

#include <cstdint>

class CInstance;

// Pending room codes beyond "none" and a room index.
constexpr int32_t ROOM_CODE_END_GAME = -100;
constexpr int32_t ROOM_CODE_RESTART = -200;
constexpr int32_t ROOM_CODE_LOAD_GAME = -300;
constexpr int32_t ROOM_CODE_ABORT = -400;
// The same codes under the shell's names.
constexpr int32_t ROOM_CODE_END = ROOM_CODE_END_GAME;
constexpr int32_t ROOM_CODE_LOAD = ROOM_CODE_LOAD_GAME;
constexpr int32_t ROOM_CODE_QUIT = ROOM_CODE_ABORT;

// Where new instances go until rooms own their allocation: the current room's active list and
// the world's id counter. Room_Exists reads the room order.
struct WorldRoomHooks {
    // Makes and files a new instance in the current room (null: the world's own placement).
    CInstance* (*createInstance)(int32_t object, float x, float y) = nullptr;
    // The same at a given depth (null: made as above, then moved to the depth).
    CInstance* (*createInstanceAtDepth)(int32_t object, float x, float y, float depth) = nullptr;
    // The same on a layer of the current room given by id (null when no layer has it).
    CInstance* (*createInstanceOnLayer)(int32_t object, float x, float y, int32_t layerId) = nullptr;
    // The id of the current room's layer of that name, -1 when none.
    int32_t (*layerIdByName)(const char* name) = nullptr;
    // Links an instance made outside the room (a copy) into the current room: active list, id
    // table, layer and collision tree (null: the world's own active list and id table).
    void (*addInstance)(CInstance* inst) = nullptr;
    // Removes the destroyed instances (null: the world's own purge of the current lists).
    void (*purge)() = nullptr;
    // Whether a room index names a room (null: the room order lists it).
    bool (*roomExists)(int32_t room) = nullptr;
};
void World_SetRoomHooks(const WorldRoomHooks& hooks);

// Start-up and shut-down: the counters, the game-end script list, the collector root source for
// the room's lists. Init after GC_Init (which forgets every root source).
void World_Init();
void World_Shutdown();

CInstance* Instance_Create(int32_t object, float x, float y);
CInstance* Instance_CreateDepth(int32_t object, float x, float y, float depth);
// On a layer of the current room: a missing layer leaves a console line (by id) or raises a
// runtime error (by name), and no instance is made.
CInstance* Instance_CreateLayer(int32_t object, float x, float y, int32_t layerId);
// A copy of the instance (fields, variables and state) under a new id, in the current room at the
// source's depth; with runEvents its pre-create and create events run. Null without a source.
CInstance* Instance_Copy(CInstance* source, bool runEvents);
CInstance* Instance_CreateLayerByName(int32_t object, float x, float y, const char* layerName);
// Instance_Create with the speed and then the direction set before the create events run.
CInstance* Instance_CreateMoving(int32_t object, float x, float y, float speed, float direction);
void Instance_Change(CInstance* inst, int32_t object, bool performEvents);
void Position_Change(float x, float y, int32_t object, bool performEvents);
void Instance_Destroy(CInstance* inst);
void Position_Destroy(float x, float y);
void Instance_SetSpriteChecked(CInstance* inst, int32_t sprite);

// Runs the game-end scripts the first time only, then asks for the end of the game; nothing
// while a restart the remote debugger asked for is in progress.
void Game_RequestEnd();
void Game_SetEndScripts(const int32_t* codes, int32_t count);
// The global instance the game-end scripts run on (null: none).
void Game_SetGlobalInstance(CInstance* (*fn)());
CInstance* Game_GlobalInstance();

bool Room_Exists(int32_t room);
void Room_Goto(int32_t room);
void Room_Restart();
void Room_GotoNext();
void Room_GotoPrevious();
// game_restart: the pending code -200, and "Game restarted" for the remote debugger.
void Run_Restart();
// A restart the remote debugger asked for: the pending code -200, and until the frame loop has
// acted on it (Run_DebuggerRestartHandled) a game end asked for meanwhile is ignored.
void Run_DebuggerRestart();
bool Run_DebuggerRestartInProgress();
void Run_DebuggerRestartHandled();
int32_t Room_TransitionKind();

// Purge bookkeeping: instances destroyed and still in their lists, and which list needs a purge.
int32_t World_DestroyedCount();
// Removes and deletes the destroyed instances of the active and deactivated lists.
void World_Purge();
// The room's purge is done: no instance awaits removal.
void World_PurgeDone();
// Flags an instance destroyed without its events (a persistent instance carried out of its
// room) and counts it for the purge.
void World_MarkForPurge(CInstance* inst);
// The last instance id given (the header's value at start-up; ids given after it count on).
void World_SetLastInstanceId(int32_t id);
int32_t World_LastInstanceId();
// The next instance id (ids start above 100000).
int32_t World_NextInstanceId();

// Extracts every entry of the zip archive into `folder` (through the save-area rules of file
// writing); the number of entries, or -1 when the archive cannot be opened or unpacks to more than
// the limit (the entry that passes it and those after it are not written). Entries whose names
// are absolute or hold a ".." component are not written.
int32_t Run_Unzip(const char* archive, const char* folder);
constexpr uint64_t RUN_UNZIP_DEFAULT_LIMIT = uint64_t(4) << 30;
// The limit on the bytes one extraction writes (the default at start-up; tests lower it).
void Run_SetUnzipLimit(uint64_t bytes);
