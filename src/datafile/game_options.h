// game_options.h - the options chunk (OPTN, newer and older form) with its defaults and constants,
// and the "DEFAULT" keys of options.ini.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runtime/code/data_image.h"

class IniFile;

// Option bits of the newer form (the older form's words map onto the same bits).
enum OptionBit : int {
    OPTION_FULLSCREEN = 0,
    OPTION_NEW_AUDIO = 2,
    OPTION_SHOW_CURSOR = 4,
    OPTION_CHANGE_DISPLAY = 7,
    OPTION_ALT_ENTER = 9,
    OPTION_FREEZE_INACTIVE = 15,
    OPTION_ERROR_DIALOG = 21,
    OPTION_RTREE_COLLISIONS = 26,
    OPTION_COLLISION_SWITCH = 27,
    OPTION_ANY_PATH = 28,
};

struct GameOptions {
    uint64_t bits = 0;
    uint32_t windowColour = 0xFFFFFF;
    uint32_t colourDepth = 0;
    uint32_t resolution = 0;
    uint32_t frequency = 0;
    bool hasDrawColour = false;
    uint32_t drawColour = 0;
    bool hasVersion = false;
    int32_t versionMajor = 0;
    int32_t versionMinor = 0;
    // The game's constants (name, value text) in file order; "@@" settings are not among them.
    std::vector<std::pair<std::string, std::string>> constants;

    bool Bit(int bit) const { return (bits >> bit) & 1; }
};
extern GameOptions g_GameOptions;

// The defaults set before the walk: cursor and Alt+Enter on, the collision switches on in
// version-2 mode, the audio bit as it was, the error dialog on, no constants.
void Option_SetDefaults();
// The options chunk; a newer form whose version is not 2 is ignored.
bool Option_Load(const DataImage& image, const DataChunk& chunk);
// The constant names, for defining them as the game's constants.
std::vector<const char*> Option_ConstantNames();

// "OrientLandscape", "OrientLandscapeFlipped", "OrientPortrait", "OrientPortraitFlipped",
// "Debug" and "Trace" of the section "DEFAULT". A null ini does nothing.
void Options_ReadIni(const IniFile* ini);
