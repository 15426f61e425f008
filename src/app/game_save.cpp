// game_save.cpp - game save and load: the saved game's stream, its header, the order of its
// parts, the queued load at the start of the step, and the game-control built-ins.
#include "app/game_save.h"

#include "datafile/save_stream.h"

#include <climits>
#include <cstring>
#include <string>

#include "datafile/game_header.h"
#include "datafile/run_state.h"
#include "world/world_state.h"
#include "app/step.h"
#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "data/buffer/save_buffer_adapter.h"
#include "data/file/file_names.h"
#include "input/io_state.h"
#include "room/room.h"
#include "room/room_save.h"
#include "room/room_table.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/variables.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/console.h"
#include "runtime/support/debugger_messages.h"
#include "runtime/support/error.h"
#include "runtime/support/timing.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"
#include "runtime/value/value_convert.h"
#include "world/run_command.h"

namespace {

// The buffer waiting to be loaded, held by its handle: the script may delete it before the load
// runs and make another, which can take its index; that one is never loaded in its place.
BufferHandle g_queued;
// The last name game_load was given: the load room code reads the game from it again.
std::string g_loadName;
bool g_loadNameKnown = false;
BufferHandle g_fileBuffer;  // the buffer Game_LoadFromFile made, freed after the load (only that one)

// Cameras and the input section as they are read when their owners are not part of the build.
constexpr int32_t kCameraWords = 1 + 96 + 9 + 6;
constexpr int32_t kVirtualButtonWords = 11;  // two s16 and ten s32

const char* RecordText(const StringRecord* rec) { return rec && rec->text ? rec->text : ""; }

void TakeRecord(StringRecord** field, char* text) {
    StringRecord::Release(*field);
    *field = StringRecord::New(text ? text : "");
    if (text) MM_FREE(text);
}

void GameSave_WriteHeader(GameSaveStream& s) {
    s.WriteS32(GAME_SAVE_VERSION);
    s.WriteS32(static_cast<int32_t>(g_GameHeader.gameId));
    s.WriteS32(g_World.currentRoom);
    s.WriteS32(g_World.pendingRoomCode);
    s.WriteS32(Room_TransitionKind());
    s.WriteS32(Number_TruncInt32(g_Run.score));
    s.WriteBool(g_Run.showScore);
    s.WriteBool(g_Run.secondScoreFlag);
    s.WriteString(RecordText(g_Run.captionScore));
    s.WriteS32(Number_TruncInt32(g_Run.lives));
    s.WriteBool(g_Run.showLives);
    s.WriteString(RecordText(g_Run.captionLives));
    s.WriteF64(g_Run.health);
    s.WriteBool(g_Run.showHealth);
    s.WriteString(RecordText(g_Run.captionHealth));
    s.WriteS32(g_Run.cursorSprite);
    s.WriteS32(Step_Counter());
    s.WriteBool(g_Run.drawEventsEnabled);
}

// The header's values, read whole before any is applied.
struct SavedHeader {
    int32_t room = -1, pending = -1, score = 0, lives = 0, cursor = -1, steps = 0;
    bool showScore = false, secondScore = false, showLives = false, showHealth = false, drawEvents = true;
    double health = 0;
    char* captionScore = nullptr;
    char* captionLives = nullptr;
    char* captionHealth = nullptr;
};

void ReadHeaderValues(GameSaveStream& s, SavedHeader& h) {
    s.ReadS32();  // the game id: a save of another game loads as any other
    h.room = s.ReadS32();
    h.pending = s.ReadS32();
    s.ReadS32();  // the transition kind: always 0, transitions are not supported
    h.score = s.ReadS32();
    h.showScore = s.ReadBool();
    h.secondScore = s.ReadBool();
    h.captionScore = s.ReadString();
    h.lives = s.ReadS32();
    h.showLives = s.ReadBool();
    h.captionLives = s.ReadString();
    h.health = s.ReadF64();
    h.showHealth = s.ReadBool();
    h.captionHealth = s.ReadString();
    h.cursor = s.ReadS32();
    h.steps = s.ReadS32();
    h.drawEvents = s.ReadBool();
}

// A pending room code the frame loop can act on: none, one of the run's own requests, or a room
// of this game's play order. Any other (a room past the table, a negative number) would switch
// into a room that does not exist.
bool ValidPendingRoom(int32_t code) {
    switch (code) {
        case ROOM_CODE_NONE:
        case ROOM_CODE_END_GAME:
        case ROOM_CODE_RESTART:
        case ROOM_CODE_LOAD_GAME:
        case ROOM_CODE_ABORT: return true;
        default: return code >= 0 && Room_Exists(code);
    }
}

// The header's room fields name rooms of this game.
bool HeaderRoomsValid(const SavedHeader& h) { return Room_SlotExists(h.room) && ValidPendingRoom(h.pending); }

void ApplyHeader(SavedHeader& h) {
    g_World.pendingRoomCode = h.pending;
    g_Run.score = h.score;
    g_Run.showScore = h.showScore;
    g_Run.secondScoreFlag = h.secondScore;
    TakeRecord(&g_Run.captionScore, h.captionScore);
    g_Run.lives = h.lives;
    g_Run.showLives = h.showLives;
    TakeRecord(&g_Run.captionLives, h.captionLives);
    g_Run.health = h.health;
    g_Run.showHealth = h.showHealth;
    TakeRecord(&g_Run.captionHealth, h.captionHealth);
    g_Run.cursorSprite = h.cursor;
    Step_SetCounter(h.steps);
    g_Run.drawEventsEnabled = h.drawEvents;
    h.captionScore = h.captionLives = h.captionHealth = nullptr;
}

void FreeHeaderTexts(SavedHeader& h) {
    for (char* t : {h.captionScore, h.captionLives, h.captionHealth})
        if (t) MM_FREE(t);
}

void GameSaveWriteCameras(GameSaveStream& s) {
    if (Game_SaveHooks().writeCameras) Game_SaveHooks().writeCameras(s);
    else s.WriteS32(0);  // no cameras
}

bool GameSaveReadCameras(GameSaveStream& s) {
    if (Game_SaveHooks().readCameras) return Game_SaveHooks().readCameras(s);
    const int32_t slots = s.ReadS32();
    if (!s.CountFits(slots, 4)) return false;
    for (int32_t i = 0; i < slots && !s.Failed(); ++i)
        if (s.ReadBool())
            for (int32_t w = 0; w < kCameraWords; ++w) s.ReadS32();
    return !s.Failed();
}

void WriteInput(GameSaveStream& s) {
    if (Game_SaveHooks().writeInput) return Game_SaveHooks().writeInput(s);
    s.WriteS32(GAME_SAVE_VERSION);
    s.WriteS32(0);  // no virtual buttons
}

bool ReadInput(GameSaveStream& s) {
    if (Game_SaveHooks().readInput) return Game_SaveHooks().readInput(s);
    if (s.ReadS32() != GAME_SAVE_VERSION) s.Fail();
    const int32_t buttons = s.ReadS32();
    if (!s.CountFits(buttons, kVirtualButtonWords * 4)) return false;
    for (int32_t i = 0; i < buttons * kVirtualButtonWords; ++i) s.ReadS32();
    return !s.Failed();
}

// The globals' part, refused before anything is read when it was saved for another set of
// globals (reading it would end the game).
bool ReadGlobals(GameSaveStream& s, IBuffer* buffer) {
    const int32_t at = buffer->m_cursor;
    const int32_t count = s.ReadS32();
    buffer->m_cursor = at;
    if (s.Failed() || count != Variable_GlobalCount()) {
        s.Fail();
        return false;
    }
    return Variable_LoadGlobals(s) && !s.Failed();
}

enum class LoadResult { kRefused, kDamaged, kFailed, kLoaded };

// Reads a saved game from the buffer's cursor on. Refused (another format) and damaged (a header
// that does not fit this game): nothing was changed; failed: the state is part old, part new.
LoadResult ReadGame(IBuffer* buffer) {
    GameSaveStream s(buffer);
    if (s.ReadS32() != GAME_SAVE_VERSION || s.Failed()) return LoadResult::kRefused;
    SavedHeader h;
    ReadHeaderValues(s, h);
    if (s.Failed() || !HeaderRoomsValid(h)) {
        FreeHeaderTexts(h);
        return s.Failed() ? LoadResult::kRefused : LoadResult::kDamaged;
    }
    ApplyHeader(h);
    // Errors the restoring parts raise are this load's failure, not the game's end.
    ErrorState& e = g_ErrorState;
    const bool capture = e.capture, pending = e.pending;
    e.capture = true;
    e.pending = false;
    const bool ok = ReadGlobals(s, buffer) && GameSaveReadCameras(s) && Room_DeserialiseLive(s, h.room) && ReadInput(s) &&
                    !e.pending;
    e.capture = capture;
    e.pending = pending;
    return ok ? LoadResult::kLoaded : LoadResult::kFailed;
}

void FreeFileBuffer() {
    Buffer_FreeIfStands(g_fileBuffer);
    g_fileBuffer = {};
}

}  // namespace


namespace {
void Serialise(IBuffer* buffer, bool forGame) {
    GameSaveStream s(buffer);
    GameSave_WriteHeader(s);
    Variable_SaveGlobals(s);
    GameSaveWriteCameras(s);
    Room_SerialiseLive(s, forGame);
    WriteInput(s);
}
}  // namespace

void Game_SerialiseInto(IBuffer* buffer) { Serialise(buffer, true); }

bool Game_Serialise(int32_t bufferIndex) {
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (!buffer) return false;
    Game_SerialiseInto(buffer);
    DebuggerMessages_Queue(DEBUGGER_MESSAGE_GAME_EVENT, "Save game");
    return true;
}

void Game_SaveToFile(const char* name) {
    const int32_t index = Buffer_Create(0x20000, eBuffer_Grow, 1);
    if (index < 0) return;
    Game_Serialise(index);
    IBuffer* buffer = Buffer_Get(index);
    if (!LoadSave_WriteSaveFile(name ? name : "", buffer->m_data, buffer->m_used))
        DebugConsole->Output("WARNING: Game save failed, %s could not be written\n", name ? name : "");
    Buffer_Free(index);
}

bool Game_QueueLoadBuffer(int32_t bufferIndex) {
    if (g_fileBuffer.index >= 0 && g_queued.index >= 0) {
        DebugConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
        return false;
    }
    if (!Buffer_Get(bufferIndex)) {
        DebugConsole->Output("WARNING: No buffer available for %d\n", bufferIndex);
        return false;
    }
    g_queued = Buffer_Handle(bufferIndex);
    DebuggerMessages_Queue(DEBUGGER_MESSAGE_GAME_EVENT, "Load game");
    return true;
}

void Run_LoadGame() {
    g_World.pendingRoomCode = ROOM_CODE_NONE;
    IO_Clear();
    Game_LoadFromFile(g_loadNameKnown ? g_loadName.c_str() : nullptr);
}

void Game_LoadFromFile(const char* name) {
    if (!name) {
        DebugConsole->Output("WARNING: Game load failed, null filename passed\n");
        return;
    }
    int64_t size = 0;
    uint8_t* bytes = nullptr;
    if (LoadSave_SaveFileExists(name)) bytes = LoadSave_LoadSaveFile(name, &size);
    else if (LoadSave_BundleFileExists(name)) bytes = LoadSave_LoadBundleFile(name, &size);
    if (!bytes || size > INT32_MAX) {
        if (bytes) MM_FREE(bytes);
        std::string resolved;
        LoadSave_ResolveSaveName(&resolved, name);
        DebugConsole->Output("WARNING: Game load failed, %s not found\n", resolved.empty() ? name : resolved.c_str());
        return;
    }
    const int32_t index = Buffer_Create(static_cast<int32_t>(size > 0 ? size : 1), eBuffer_Grow, 1);
    if (index >= 0) {
        Buffer_WriteBlock(index, bytes, static_cast<int32_t>(size));
        Buffer_Get(index)->m_cursor = 0;
    }
    MM_FREE(bytes);
    if (index < 0) return;
    if (!Game_QueueLoadBuffer(index)) {
        Buffer_Free(index);
        return;
    }
    g_fileBuffer = Buffer_Handle(index);
}

bool Game_ProcessQueuedLoad() {
    if (g_queued.index < 0) return false;
    IBuffer* buffer = Buffer_GetIfStands(g_queued);
    g_queued = {};
    bool loaded = false;
    if (buffer) {
        // The state as it stands: put back whole when the save cannot be read whole.
        Buffer_Standard backup(0x20000, eBuffer_Grow, 1);
        Serialise(&backup, false);
        const LoadResult r = ReadGame(buffer);
        if (r == LoadResult::kRefused) {
            DebugConsole->Output("WARNING: Game load failed, not a saved game of this format\n");
        } else if (r == LoadResult::kDamaged) {
            DebugConsole->Output("WARNING: Game load failed, the saved game is damaged or cut short\n");
        } else if (r == LoadResult::kFailed) {
            DebugConsole->Output("WARNING: Game load failed, the saved game is damaged or cut short\n");
            backup.m_cursor = 0;
            ReadGame(&backup);
        }
        loaded = r == LoadResult::kLoaded;
    }
    FreeFileBuffer();
    return loaded;
}

void Game_ResetLoadQueue() {
    // The buffers themselves belong to the buffer table, which a new run starts empty.
    g_queued = {};
    g_fileBuffer = {};
}

// ----- the built-ins -----

void Game_EndWithCode(int32_t argc, const RValue* args) {
    if (argc >= 1) g_ErrorState.exitCode = JXGI32(args, 0);
    Game_RequestEnd();
}

namespace {

void F_GameEnd(RValue*, CInstance*, CInstance*, int argc, RValue* args) { Game_EndWithCode(argc, args); }
void F_GameRestart(RValue*, CInstance*, CInstance*, int, RValue*) { Run_Restart(); }
void F_GameSave(RValue*, CInstance*, CInstance*, int, RValue* args) { Game_SaveToFile(JXGS(args, 0)); }
void F_GameLoad(RValue*, CInstance*, CInstance*, int, RValue* args) {
    const char* name = JXGS(args, 0);
    g_loadName = name ? name : "";
    g_loadNameKnown = name != nullptr;
    Game_LoadFromFile(name);
}
void F_GameSaveBuffer(RValue*, CInstance*, CInstance*, int, RValue* args) { Game_Serialise(JXGI32(args, 0)); }
void F_GameLoadBuffer(RValue*, CInstance*, CInstance*, int, RValue* args) { Game_QueueLoadBuffer(JXGI32(args, 0)); }
void F_Sleep(RValue*, CInstance*, CInstance*, int, RValue* args) {
    // The timer's sleep holds at most three seconds.
    Timing_Sleep(static_cast<int64_t>(JXGI32(args, 0)) * 1000);
}
void F_TransitionNone(RValue* result, CInstance*, CInstance*, int, RValue*) { Value_SetReal(result, -1); }

}  // namespace

void Builtins_RegisterGame() {
    Code_Function_Add("game_end", F_GameEnd, -1, 1);
    Code_Function_Add("game_restart", F_GameRestart, 0, 1);
    Code_Function_Add("game_save", F_GameSave, 1, 1);
    Code_Function_Add("game_load", F_GameLoad, 1, 1);
    Code_Function_Add("game_save_buffer", F_GameSaveBuffer, 1, 1);
    Code_Function_Add("game_load_buffer", F_GameLoadBuffer, 1, 1);
    Code_Function_Add("sleep", F_Sleep, 1, 1);
    Code_Function_Add("transition_define", F_TransitionNone, 2, 1);
    Code_Function_Add("transition_exists", F_TransitionNone, 1, 1);
}
