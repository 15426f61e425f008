// manifest.h - the game's code indexes, object, sprite and room numbers, taken from manifest.def so
// that the data file and the compiled script table number everything the same way.
#pragma once

#include <cstdint>

namespace game {

enum Code : int32_t {
#define GAME_SCRIPT(name) kScript_##name,
#define GAME_EVENT(object, word, number, type, sub) kEvent_##object##_##word##_##number,
#define GAME_ROOM_CODE(room) kRoomCode_##room,
#include "game/manifest.def"
#undef GAME_SCRIPT
#undef GAME_EVENT
#undef GAME_ROOM_CODE
    kCodeCount
};

// Script numbers: a script's index in the script table, which lists the manifest's scripts in order.
enum ScriptNumber : int32_t {
#define GAME_SCRIPT(name) kScriptNumber_##name,
#define GAME_EVENT(object, word, number, type, sub)
#define GAME_ROOM_CODE(room)
#include "game/manifest.def"
#undef GAME_SCRIPT
#undef GAME_EVENT
#undef GAME_ROOM_CODE
    kScriptCount
};

// Object numbers the code relies on.
enum Object : int32_t {
    kObjLoad = 0,
    kObjZslive = 1,
    kObjPlayer = 2,
    kObjMushroom = 3,
    kObjPartBatch = 4,
    kObjParticleSystem = 5,
    kObjGui = 6,
    kObjMushroomDirector = 7,
    kObjPointDisplayer = 8,
    kObjectCount
};
inline constexpr const char* kObjectNames[kObjectCount] = {
    "obj_load", "obj_zslive", "obj_player", "obj_mushroom", "obj_part_batch",
    "obj_particle_system", "obj_gui", "obj_mushroom_director", "obj_point_displayer"};

enum Sprite : int32_t {
    kSprPlayerIdle = 0,
    kSprPlayerDive = 1,
    kSprPlayerWalk = 2,
    kSprPlayerSprint = 3,
    kSprMushroom = 4,
    kSprBurst = 5,
    kSpriteCount
};

enum Room : int32_t { kRoomLoad = 0, kRoomGame = 1, kRoomCount };

inline constexpr int32_t kRoomWidth = 1280;
inline constexpr int32_t kRoomHeight = 720;
inline constexpr float kGameSpeed = 60.0f;

// The value scr_psys_part_create reads as an argument not given.
inline constexpr double kNotGiven = -1234;

// One code entry of the manifest: its compiled name, and for an event its object and event.
struct CodeInfo {
    const char* compiledName;
    const char* scriptName;  // scripts only, else null
    int32_t object;          // events only, else -1
    int32_t eventType, eventSub;
};

}  // namespace game
