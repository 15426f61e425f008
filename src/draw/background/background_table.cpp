// background_table.cpp - the background table: the BGND chunk, backgrounds added from files and
// URLs, made empty, assigned, duplicated and deleted. A failed add gives its slot back.
#include <cstdio>
#include "runtime/support/seam_registry.h"
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "datafile/game_data.h"
#include "datafile/game_header.h"
#include "data/file/file_names.h"
#include "draw/background/background.h"
#include "runtime/code/chunk_records.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/data_image.h"

namespace {

// Keeps the backgrounds in a vector whose positions are the indexes callers hold. Deleting empties
// a slot without removing it, so other indexes stay valid, and a slot can therefore exist with no
// background; Background_Get answers null for it. New backgrounds are appended, and only a slot
// just appended is popped when its load fails. Images from URLs take two steps: a slot and a fetch
// first, then Background_FinishUrlLoad with the data.
struct Slot {
    std::unique_ptr<CBackground> background;
    std::string name;
};

std::vector<Slot> g_slots;
// May be unset, so it is tested before each call.
Seam<BackgroundUrlFetchFn> g_fetch{"Background_SetUrlFetcher"};

bool IsUrl(const char* name) { return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0; }

bool FileExists(const char* name) { return LoadSave_SaveFileExists(name) || LoadSave_BundleFileExists(name); }

// Background_FinishUrlLoad unpacks the same bits: remove background with preload gives 1 + 4 = 5.
uint32_t UrlFlags(bool removeBackground, bool smooth, bool preload) {
    return (removeBackground ? 1u : 0u) | (smooth ? 2u : 0u) | (preload ? 4u : 0u);
}

int32_t AddFromFile(const char* name, bool removeBackground, bool smooth, bool preload, bool keepAlpha) {
    // Tested before the slot is made, so a missing file never touches the table.
    if (!FileExists(name)) return -1;
    const int32_t index = Background_Create();
    // Background_Create appends, so back() is the slot at index; the same fact makes the pop below
    // remove the right one.
    if (g_slots.back().background->LoadFromFile(name, removeBackground, smooth, preload, keepAlpha)) return index;
    g_slots.pop_back();
    return -1;
}

}  // namespace

void Background_Init() { g_slots.clear(); }

bool Background_Load(const DataImage& image, const DataChunk& chunk, bool version2) {
    const bool loaded = Chunk_LoadRecordList(
        image, chunk, "background",
        [](uint32_t count) {
            g_slots.clear();
            g_slots.resize(count);
        },
        [&](const ChunkRecord& r, std::string* error) {
            // Built outside the table, so a record that fails is dropped with this pointer and
            // never lands in a slot.
            auto background = std::make_unique<CBackground>();
            if (!background->LoadFromChunk(image, r.offset, chunk.End(), version2, error)) return false;
            g_slots[r.index].background = std::move(background);
            // A std::string cannot be made from a null pointer, so a record without a name gets an
            // empty one.
            g_slots[r.index].name = r.name ? r.name : "";
            return true;
        },
        [] { g_slots.clear(); });  // a damaged chunk leaves an empty table
    return loaded;
}

// Builds textures for slots that hold a bitmap. Backgrounds with a shared data-file entry have
// none and pass through with texture -1 and the entry unchanged.
void Background_InitTextures() {
    for (Slot& s : g_slots)
        if (s.background) {
            s.background->CreateTexture();
            s.background->MakeOwnEntry();
        }
}

void Background_Free() { g_slots.clear(); }

int32_t Background_Count() { return static_cast<int32_t>(g_slots.size()); }

// Only compares addresses and never reads through the pointer, so an unrelated one may be passed.
bool Background_HoldsPageEntry(const void* pointer) {
    for (int32_t i = 0; i < Background_Count(); ++i)
        if (const CBackground* b = Background_Get(i); b && b->HoldsEntry(pointer)) return true;
    return false;
}

// The table keeps ownership. The pointer survives growth of the table, since only the unique_ptr
// moves, but not a delete, clear or reload.
CBackground* Background_Get(int32_t index) {
    if (index < 0 || index >= Background_Count()) return nullptr;
    return g_slots[size_t(index)].background.get();
}

bool Background_Exists(int32_t index) { return Background_Get(index) != nullptr; }

// The text belongs to the slot, so it must be used or copied before the table grows or the slot is
// deleted.
const char* Background_GetName(int32_t index) {
    if (!Background_Exists(index)) return "<undefined>";
    return g_slots[size_t(index)].name.c_str();
}

int32_t Background_Find(const char* name) {
    if (!name) return -1;
    // The first match wins. Empty slots are skipped, so searching for an empty name does not find
    // a deleted background.
    for (size_t i = 0; i < g_slots.size(); ++i)
        if (g_slots[i].background && g_slots[i].name == name) return int32_t(i);
    return -1;
}

// Appends and never reuses a deleted slot. With five slots present the new one gets index 5 and
// the name "__newbackground5".
int32_t Background_Create() {
    const int32_t index = Background_Count();
    g_slots.emplace_back();
    g_slots.back().background = std::make_unique<CBackground>();
    char name[256];
    std::snprintf(name, sizeof name, "__newbackground%d", index);
    g_slots.back().name = name;
    return index;
}

int32_t Background_Add(const char* name, bool removeBackground, bool smooth, bool preload) {
    if (!name) return -1;
    if (!IsUrl(name)) return AddFromFile(name, removeBackground, smooth, preload, !removeBackground);
    // The slot must exist before the fetch starts, because the transfer is told which index to
    // fill. The caller gets the index at once, with the background still blank.
    const int32_t index = Background_Create();
    if (!g_fetch || !g_fetch(name, index, UrlFlags(removeBackground, smooth, preload))) {
        // Without a transfer nothing would ever fill the slot: give it back.
        g_slots.pop_back();
        return -1;
    }
    return index;
}

int32_t Background_AddAlpha(const char* name, bool preload) {
    if (!name || IsUrl(name)) return -1;
    // Asks for background removal and kept alpha together, a pair Background_Add never passes
    // since it sets one as the opposite of the other.
    return AddFromFile(name, true, false, preload, true);
}

namespace {

bool ReplaceWith(int32_t index, const char* name, bool removeBackground, bool smooth, bool preload, bool keepAlpha,
                 bool urls) {
    // Only the range is checked, so a deleted slot is accepted and gets a new background below;
    // its name is left alone.
    if (index < 0 || index >= Background_Count() || !name) return false;
    Slot& s = g_slots[size_t(index)];
    if (urls && IsUrl(name)) {
        if (!s.background) s.background = std::make_unique<CBackground>();
        if (g_fetch) g_fetch(name, index, UrlFlags(removeBackground, smooth, preload));
        // False even when a transfer has started, because nothing has been replaced yet.
        return false;
    }
    if (!FileExists(name)) return false;
    if (!s.background) s.background = std::make_unique<CBackground>();
    return s.background->LoadFromFile(name, removeBackground, smooth, preload, keepAlpha);
}

}  // namespace

bool Background_Replace(int32_t index, const char* name, bool removeBackground, bool smooth, bool preload) {
    return ReplaceWith(index, name, removeBackground, smooth, preload, !removeBackground, true);
}

bool Background_ReplaceAlpha(int32_t index, const char* name, bool preload) {
    return ReplaceWith(index, name, true, false, preload, true, false);
}

bool Background_Assign(int32_t destination, int32_t source) {
    if (destination < 0 || destination >= Background_Count() || !Background_Exists(source)) return false;
    // Must come before Assign, which clears its target first and would wipe the source.
    if (destination == source) return true;
    Slot& d = g_slots[size_t(destination)];
    if (!d.background) d.background = std::make_unique<CBackground>();
    d.background->Assign(g_slots[size_t(source)].background.get());
    return true;
}

int32_t Background_Duplicate(int32_t index) {
    if (!Background_Exists(index)) return -1;
    // Adding a slot can move the vector's storage, so both backgrounds are looked up after this
    // call.
    const int32_t copy = Background_Create();
    CBackground* b = g_slots[size_t(copy)].background.get();
    b->Assign(g_slots[size_t(index)].background.get());
    // Answers false when Assign already copied a bitmap, and also when the page cannot be read, in
    // which case the copy goes on sharing the source's entry. The index is returned either way.
    b->ReadFromTexture();
    return copy;
}

bool Background_Delete(int32_t index) {
    if (!Background_Exists(index)) return false;
    g_slots[size_t(index)].background.reset();
    g_slots[size_t(index)].name.clear();
    return true;
}

void Background_SetUrlFetcher(BackgroundUrlFetchFn fetch) { g_fetch = fetch; }

bool Background_FinishUrlLoad(int32_t index, uint32_t flags, const uint8_t* data, size_t size, int32_t httpStatus,
                              const char* url) {
    CBackground* b = Background_Get(index);
    // The background may have been deleted while the transfer ran; the index then gives null and
    // the data is dropped.
    if (httpStatus != 200 || !data || size == 0 || !b) return false;
    const bool removeBackground = flags & 1u;
    return b->Decode(url ? url : "", data, size, removeBackground, (flags & 2u) != 0, (flags & 4u) != 0,
                     !removeBackground, "Failed to decode data in Sprite_Add %s\n");
}

void Background_InstallModule() {
    GameData_SetChunkReader(1, DataTag("BGND"), [](DataImage& image, const DataChunk& chunk) {
        // version2 is read when the chunk is loaded, not when the reader is installed, so the game
        // header must be filled in before this chunk is reached.
        return Background_Load(image, chunk, g_GameHeader.version2);
    });
}
