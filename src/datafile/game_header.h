// game_header.h - the game header chunk (GEN8; older files GEN7 or GENL): its layout by format
// version, what the header pass keeps before the window exists, and what the chunk walk reads again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/code/data_image.h"

// Option flags of the header word at payload offset 68.
enum HeaderOptionFlag : uint32_t {
    HEADER_FULLSCREEN = 1u << 0,
    HEADER_KEEP_ASPECT = 1u << 4,
    HEADER_SHOW_CURSOR = 1u << 5,
    HEADER_RESIZABLE = 1u << 6,
    HEADER_SANDBOX = 1u << 12,
    HEADER_APPDATA_SAVES = 1u << 13,
    HEADER_BORDERLESS = 1u << 14,
    HEADER_GENERATIONAL_GC = 1u << 15,
};

struct GameHeader {
    bool loaded = false;
    uint8_t debugByte = 0;
    uint8_t formatVersion = 0;         // F, payload byte 1
    int32_t formatGeneration = 800;    // 700 for GEN7 and GENL
    std::string configName;            // os_get_config
    std::string projectName;           // game_project_name, the save area's folder
    std::string displayName = "Made with Zephrin: Kilnar";  // game_display_name, the caption
    uint32_t lastInstanceId = 0;
    uint32_t lastTileId = 0;
    uint32_t gameId = 0;               // game_id
    uint32_t wordsAfterGameId[4] = {};
    int32_t majorVersion = 0;
    bool version2 = false;             // major version 2 or more
    uint32_t windowWidth = 800;        // F 8 and later
    uint32_t windowHeight = 480;
    uint32_t optionFlags = 2;
    uint64_t optionBits = ~0ull;       // F 12 and later
    int32_t steamAppId = 0;            // F 13 and later
    std::vector<int32_t> roomOrder;
    bool hasGameSpeed = false;         // F 14 and later in version-2 mode
    float gameSpeed = 0.0f;
    bool sandbox = false;              // external calls are not registered
    bool generational = false;         // option flag bit 15
};
extern GameHeader g_GameHeader;

void GameHeader_Reset();

// Where the room count sits for a format version (the order follows it).
size_t GameHeader_RoomCountOffset(int formatVersion);

// The header pass: format switches, names, window and option flags. A payload too short for its
// version's fields is reported through the load-failure path (false).
bool GameHeader_ReadPass(const DataImage& image, const DataChunk& chunk);
// The walk's read: ids, window and option flags again, the room order and the game speed; then
// the script object library is set up (once per run), before any script code runs.
bool GEN8_Load(const DataImage& image, const DataChunk& chunk, int32_t generation);
// The library's set-up, installed by start-up (null: none, as in tests of the loader alone).
void GameHeader_SetLibrarySetup(void (*setup)());
// Called with every header read; start-up installs what the subsystems above take from it.
void GameHeader_SetAppliedHook(void (*hook)(const GameHeader& header));
