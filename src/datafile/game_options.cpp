// game_options.cpp - the options chunk in both forms, its "@@" settings and constants, and the
// "DEFAULT" keys of options.ini.
#include "datafile/game_options.h"

#include <cstdlib>
#include <cstring>

#include "datafile/game_header.h"
#include "data/file/file_names.h"
#include "data/file/ini_file.h"
#include "data/file/run_options.h"
#include "runtime/code/code_chunks.h"
#include "runtime/support/c_locale.h"
#include "runtime/support/error.h"
#include "runtime/support/timing.h"

// Holds the game's options and fills them in steps: defaults first, then the options chunk in its
// newer or older form, then the constants listed at its end. After the defaults and after the
// chunk's bits, the settings other modules need are pushed out to them. The options.ini keys take
// a separate path and change the run options, not this structure.
GameOptions g_GameOptions;

namespace {

// Payload offsets of the constant count in each form; the name and value pairs follow it.
constexpr size_t kNewFormConstants = 60;
constexpr size_t kOldFormConstants = 140;

// The older form: the byte offset of each option word and the bit it stands for.
struct OldOption {
    size_t offset;
    int bit;
};
constexpr OldOption kOldOptions[] = {
    {0, OPTION_FULLSCREEN},  {8, OPTION_NEW_AUDIO},       {16, OPTION_SHOW_CURSOR},   {36, OPTION_CHANGE_DISPLAY},
    {60, OPTION_ALT_ENTER},  {88, OPTION_FREEZE_INACTIVE}, {128, OPTION_ERROR_DIALOG},
};

// Reads without a length check of its own; Option_Load first makes sure that the fixed part is
// present.
uint32_t GameOptionsWord(const DataImage& image, const DataChunk& chunk, size_t offset) {
    uint32_t v = 0;
    image.ReadU32(chunk.offset + offset, &v);
    return v;
}

// The mask is 64 bits wide so that clearing one bit leaves the upper word of the newer form
// intact.
void GameOptionsSetBit(int bit, bool on) {
    if (on)
        g_GameOptions.bits |= uint64_t(1) << bit;
    else
        g_GameOptions.bits &= ~(uint64_t(1) << bit);
}

// What other modules read from the bits straight away.
void Apply() {
    // Version-2 games get both collision bits whatever the chunk says, so this must run after each
    // change of the bits and after the header pass has set the version.
    if (g_GameHeader.version2) {
        GameOptionsSetBit(OPTION_RTREE_COLLISIONS, true);
        GameOptionsSetBit(OPTION_COLLISION_SWITCH, true);
    }
    LoadSave_SetSandboxOff(g_GameOptions.Bit(OPTION_ANY_PATH));
    g_ErrorSettings.allErrorsFatal = g_GameOptions.Bit(OPTION_ERROR_DIALOG);
}

// The two "@@" names tested here are applied and return early, so they do not become constants.
// The version names set their fields and still fall through to the list.
void Constant(const char* name, const char* value) {
    if (std::strcmp(name, "@@SleepMargin") == 0) {
        Timing_SetSleepMargin(std::atoi(value));
        return;
    }
    if (std::strcmp(name, "@@DrawColour") == 0) {
        g_GameOptions.hasDrawColour = true;
        // The cast keeps the low 32 bits of the parsed number.
        g_GameOptions.drawColour = static_cast<uint32_t>(CLocale_StrToLL(value, nullptr, 0));
        return;
    }
    if (std::strcmp(name, "VersionMajor") == 0) {
        g_GameOptions.hasVersion = true;
        g_GameOptions.versionMajor = std::atoi(value);
    } else if (std::strcmp(name, "VersionMinor") == 0) {
        g_GameOptions.hasVersion = true;
        g_GameOptions.versionMinor = std::atoi(value);
    }
    // A repeated name is appended again, not merged.
    g_GameOptions.constants.emplace_back(name, value);
}

bool Constants(const DataImage& image, const DataChunk& chunk, size_t countAt) {
    const uint32_t count = GameOptionsWord(image, chunk, countAt);
    // Each constant takes 8 bytes, a name word and a value word. A newer-form chunk of 88 bytes
    // has room for (88 - 60 - 4) / 8 = 3. The caller guarantees that the count word itself fits,
    // so the subtraction cannot wrap.
    if (count > (chunk.length - countAt - 4) / 8) {
        Load_Damaged(chunk, "the constants run past the end of the chunk");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = nullptr;
        const char* value = nullptr;
        const size_t at = countAt + 4 + 8 * size_t(i);
        // A null name counts as damage, while a null value is taken as empty text. Constants
        // before the bad one have already been applied.
        if (!image.StringAt(GameOptionsWord(image, chunk, at), &name) || !image.StringAt(GameOptionsWord(image, chunk, at + 4), &value) || !name) {
            Load_Damaged(chunk, "a constant's name or value is not a string of the file");
            return false;
        }
        Constant(name, value ? value : "");
    }
    return true;
}

// Only the exact spellings "True" and "False" are matched; other text is read as a number, and
// text without leading digits gives 0.
int OrientationValue(const char* text) {
    if (std::strcmp(text, "True") == 0) return 1;
    if (std::strcmp(text, "False") == 0) return 0;
    return std::atoi(text);
}

}  // namespace

void Option_SetDefaults() {
    // The audio bit is saved because the next line replaces the whole structure.
    const bool audio = g_GameOptions.Bit(OPTION_NEW_AUDIO);
    g_GameOptions = GameOptions{};
    GameOptionsSetBit(OPTION_NEW_AUDIO, audio);
    GameOptionsSetBit(OPTION_SHOW_CURSOR, true);
    GameOptionsSetBit(OPTION_ALT_ENTER, true);
    g_ErrorSettings.dialogsOn = true;  // also undoes -noerrors
    Apply();
}

bool Option_Load(const DataImage& image, const DataChunk& chunk) {
    if (chunk.length < 4) {
        Load_Damaged(chunk, "the options are too short");
        return false;
    }
    // The top bit of the first word marks the newer form. In the older form the same word is the
    // full-screen option.
    const bool newForm = static_cast<int32_t>(GameOptionsWord(image, chunk, 0)) < 0;
    const size_t constantsAt = newForm ? kNewFormConstants : kOldFormConstants;
    // This one check covers every fixed field: the last older option word ends at byte 132 and the
    // last newer code at 36, both before the constant count.
    if (chunk.length < constantsAt + 4) {
        Load_Damaged(chunk, "the options are too short");
        return false;
    }
    if (newForm) {
        if (GameOptionsWord(image, chunk, 4) != 2) return true;  // an unknown version changes nothing
        // The word at 8 is the low half and the word at 12 the high half, and together they
        // replace all bits.
        g_GameOptions.bits = uint64_t(GameOptionsWord(image, chunk, 12)) << 32 | GameOptionsWord(image, chunk, 8);
    } else {
        // Only the bits in the table change here; the others keep the values set by the defaults.
        for (const OldOption& o : kOldOptions) GameOptionsSetBit(o.bit, GameOptionsWord(image, chunk, o.offset) != 0);
    }
    // The window colour, then the colour-depth, resolution and frequency codes in a row.
    const size_t colourAt = newForm ? 20 : 32, codesAt = newForm ? 24 : 40;
    g_GameOptions.windowColour = GameOptionsWord(image, chunk, colourAt);
    g_GameOptions.colourDepth = GameOptionsWord(image, chunk, codesAt);
    g_GameOptions.resolution = GameOptionsWord(image, chunk, codesAt + 4);
    g_GameOptions.frequency = GameOptionsWord(image, chunk, codesAt + 8);
    Apply();
    return Constants(image, chunk, constantsAt);
}

// The pointers borrow the strings held in the constants list, so they must not be used after the
// options are reset or more constants are added.
std::vector<const char*> Option_ConstantNames() {
    std::vector<const char*> names;
    for (const auto& c : g_GameOptions.constants) names.push_back(c.first.c_str());
    return names;
}

void Options_ReadIni(const IniFile* ini) {
    if (!ini) return;
    static const char* const kOrientations[4] = {"OrientLandscape", "OrientLandscapeFlipped", "OrientPortrait",
                                                 "OrientPortraitFlipped"};
    // The key order fixes the index in the orientation array. A key that is absent leaves its
    // entry as it was.
    for (int i = 0; i < 4; ++i)
        if (const IniFile::Entry* e = ini->FindEntry("DEFAULT", kOrientations[i]))
            g_RunOptions.orientation[i] = OrientationValue(e->value.c_str());
    // These keys can only switch a setting on; 0 or a missing key leaves it unchanged.
    if (ini->ReadInt("DEFAULT", "Debug", 0) != 0) {
        g_RunOptions.debugMode = true;
        g_RunOptions.debugOverlayFlags = 2;
    }
    if (ini->ReadInt("DEFAULT", "Trace", 0) != 0) g_RunOptions.trace = true;
}
