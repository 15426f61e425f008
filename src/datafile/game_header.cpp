// game_header.cpp - reading the game header: the layout checks by format version, the header pass
// and the walk's second read.
#include "datafile/game_header.h"

#include <cstdint>
#include <cstring>

#include "data/file/file_names.h"
#include "data/file/platform_files.h"
#include "data/file/run_options.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/code_format.h"
#include "runtime/code/header_flags.h"
#include "runtime/code/load_log.h"
#include "runtime/gc/gc.h"
#include "runtime/support/error.h"
#include "runtime/support/seam_registry.h"

// Reads the header payload twice into one shared structure: the header pass takes names, flags and
// format switches and hands them to other modules, and the later walk takes ids, the room order
// and the game speed. Both reads begin with the same layout check, which finds the
// version-dependent offsets and proves the payload long enough, so the field reads after it test
// no lengths. Two installable hooks let other subsystems act at the end of each read.
GameHeader g_GameHeader;

namespace {

// What a subsystem takes from the header as soon as it is read (the graphics device's data version).
Seam<void (*)(const GameHeader&)> g_headerApplied{"GameHeader_SetAppliedHook"};

// The fields of one header payload, found and checked against its length.
struct HeaderLayout {
    uint8_t version = 0;
    bool version2 = false;
    size_t countOffset = 0;
    uint32_t roomCount = 0;
};

// From F 8 on, each value is the room count's offset plus its 4 bytes: F 12 has the count at 120,
// so 124. Below F 8 the count ends at 40, but the major version word at 44 is read too, hence 48.
// A change here must be matched in GameHeader_RoomCountOffset.
size_t MinimumLength(int f) {
    if (f >= 14) return 132;
    if (f >= 13) return 128;
    if (f >= 12) return 124;
    if (f >= 11) return 116;
    if (f >= 10) return 108;
    if (f >= 8) return 104;
    return 48;
}

// Returns false so that a caller can report the damage and fail in a single return.
bool Damaged(const DataChunk& chunk, const char* what) {
    Load_Damaged(chunk, what);
    return false;
}

// The offset is relative to the payload, and the outcome of the read is not looked at, so callers
// must have checked the chunk length.
uint32_t U32At(const DataImage& image, const DataChunk& chunk, size_t offset) {
    uint32_t v = 0;
    image.ReadU32(chunk.offset + offset, &v);
    return v;
}

bool Layout(const DataImage& image, const DataChunk& chunk, HeaderLayout* out) {
    // The format version is byte 1, so two bytes must exist before the real minimum can be looked
    // up.
    if (chunk.length < 2) return Damaged(chunk, "the header is too short for its format version");
    image.ReadU8(chunk.offset + 1, &out->version);
    const int f = out->version;
    if (chunk.length < MinimumLength(f)) return Damaged(chunk, "the header is too short for its format version");
    out->version2 = static_cast<int32_t>(U32At(image, chunk, 44)) >= 2;
    out->countOffset = GameHeader_RoomCountOffset(f);
    out->roomCount = U32At(image, chunk, out->countOffset);
    const size_t after = out->countOffset + 4;
    const size_t tail = (f >= 14 && out->version2) ? 44 : 0;  // 40 reserved bytes and the game speed
    // Dividing first keeps a huge count from reaching the multiplication. For example, F 14 in
    // version-2 mode with a length of 200 has 68 bytes after the count: 6 rooms leave exactly the
    // 44 tail bytes and pass, 7 leave 40 and fail.
    if (out->roomCount > (chunk.length - after) / 4 || chunk.length - after - size_t(out->roomCount) * 4 < tail)
        return Damaged(chunk, "the room order runs past the end of the header");
    return true;
}

// The payload word locates the text in the image. An accepted but null text becomes an empty
// string.
bool StringField(const DataImage& image, const DataChunk& chunk, size_t offset, std::string* out, const char* what) {
    const char* text = nullptr;
    if (!image.StringAt(U32At(image, chunk, offset), &text)) return Damaged(chunk, what);
    *out = text ? text : "";
    return true;
}

void ReadWindow(const DataImage& image, const DataChunk& chunk, int f) {
    // Older payloads may end at byte 48, before these words, so the structure's defaults stay in
    // place.
    if (f < 8) return;
    g_GameHeader.windowWidth = U32At(image, chunk, 60);
    g_GameHeader.windowHeight = U32At(image, chunk, 64);
    g_GameHeader.optionFlags = U32At(image, chunk, 68);
    // Both passes come through here, so the second read of the flags cannot bring full screen back
    // when a window was asked for.
    if (g_RunOptions.inAWindow) g_GameHeader.optionFlags &= ~HEADER_FULLSCREEN;
}

}  // namespace

namespace {
Seam<void (*)()> g_librarySetup{"GameHeader_SetLibrarySetup"};
}  // namespace

// Restores the field defaults only; the installed hooks stay.
void GameHeader_Reset() { g_GameHeader = GameHeader{}; }

void GameHeader_SetLibrarySetup(void (*setup)()) { g_librarySetup = setup; }

// Each step follows a field placed before the count: the display name at 100 moves it to 104 in F
// 10, the 8 bytes of option bits at 112 move it to 120 in F 12, and the word at 120 moves it to
// 124 in F 13.
size_t GameHeader_RoomCountOffset(int f) {
    if (f <= 7) return 36;
    if (f <= 9) return 100;
    if (f == 10) return 104;
    if (f == 11) return 112;
    if (f == 12) return 120;
    if (f == 13) return 124;
    return 128;
}

bool GameHeader_ReadPass(const DataImage& image, const DataChunk& chunk) {
    HeaderLayout layout;
    if (!Layout(image, chunk, &layout)) return false;
    GameHeader& h = g_GameHeader;
    const int f = layout.version;
    h.loaded = true;
    image.ReadU8(chunk.offset, &h.debugByte);
    h.formatVersion = layout.version;
    if (!StringField(image, chunk, 8, &h.configName, "the configuration name is not a string of the file")) return false;
    if (!StringField(image, chunk, 40, &h.projectName, "the project name is not a string of the file")) return false;
    h.gameId = U32At(image, chunk, 20);
    if (f >= 10 && !StringField(image, chunk, 100, &h.displayName, "the display name is not a string of the file"))
        return false;
    if (f >= 12) {
        uint32_t low = U32At(image, chunk, 112), high = U32At(image, chunk, 116);
        // The low word is stored first: words 1 and 2 give 0x0000000200000001.
        h.optionBits = uint64_t(high) << 32 | low;
    }
    if (f >= 13) h.steamAppId = static_cast<int32_t>(U32At(image, chunk, 120));
    ReadWindow(image, chunk, f);
    // Needs the flags from ReadWindow. Below F 8 they keep the default 2, which has neither the
    // sandbox nor the collector bit set.
    h.sandbox = g_RunOptions.steam || (h.optionFlags & HEADER_SANDBOX) || g_ErrorSettings.launchedByGame;
    h.generational = (h.optionFlags & HEADER_GENERATIONAL_GC) != 0;
    h.formatGeneration = 800;
    h.majorVersion = static_cast<int32_t>(U32At(image, chunk, 44));
    h.version2 = layout.version2;
    // From here the values are handed to other modules, after the fields they depend on are filled
    // in.
    CodeFormat_SetVersion(f);
    g_CodeFormat.generational = h.generational;
    GC_SetGenerational(h.generational);
    Header_SetVersionFlag(h.version2);
    if (g_headerApplied) g_headerApplied(h);
    // Before F 10 no display name is read, so the caption is the structure's default.
    Support_SetCaption(h.displayName.c_str());
    LoadSave_SetSaveArea(LoadSave_SaveAreaFor(h.projectName.c_str()).c_str());
    Load_Log("InitZSLFunctions\n");
    return true;
}

bool GEN8_Load(const DataImage& image, const DataChunk& chunk, int32_t generation) {
    HeaderLayout layout;
    if (!Layout(image, chunk, &layout)) return false;
    GameHeader& h = g_GameHeader;
    const int f = layout.version;
    h.formatGeneration = generation;
    h.formatVersion = layout.version;
    h.gameId = U32At(image, chunk, 20);
    for (int i = 0; i < 4; ++i) h.wordsAfterGameId[i] = U32At(image, chunk, 24 + 4 * i);
    h.lastInstanceId = U32At(image, chunk, 12);
    h.lastTileId = U32At(image, chunk, 16);
    // New instances and tiles take the ids after these; at the top of the id range none is left.
    if (h.lastInstanceId >= uint32_t(INT32_MAX)) return Damaged(chunk, "the last instance id leaves no id for a new instance");
    if (h.lastTileId >= uint32_t(INT32_MAX)) return Damaged(chunk, "the last tile id leaves no id for a new tile");
    ReadWindow(image, chunk, f);
    // Cleared so that another read replaces the order instead of adding to it.
    h.roomOrder.clear();
    for (uint32_t i = 0; i < layout.roomCount; ++i)
        h.roomOrder.push_back(static_cast<int32_t>(U32At(image, chunk, layout.countOffset + 4 + 4 * i)));
    h.hasGameSpeed = f >= 14 && layout.version2;
    if (h.hasGameSpeed) {
        // The speed follows the rooms and 40 skipped bytes: with 3 rooms in F 14 it is at 128 + 4
        // + 12 + 40 = 184. Layout has already checked that these bytes exist.
        const uint32_t bits = U32At(image, chunk, layout.countOffset + 4 + 4 * size_t(layout.roomCount) + 40);
        // The word holds the bits of a float, so it is copied, not converted.
        std::memcpy(&h.gameSpeed, &bits, 4);
    }
    if (g_librarySetup) g_librarySetup();
    return true;
}

void GameHeader_SetAppliedHook(void (*hook)(const GameHeader& header)) { g_headerApplied = hook; }
