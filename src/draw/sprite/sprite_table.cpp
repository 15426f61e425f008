// sprite_table.cpp - the sprite table, its name map, the SPRT chunk and sprites added from files.
#include "draw/sprite/sprite_table.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "datafile/game_data.h"
#include "datafile/game_header.h"
#include "draw/image/bitmap.h"
#include "draw/image/bitmap32.h"
#include "draw/image/image_decode.h"
#include "draw/image/png_codec.h"
#include "draw/skeleton/skeleton_instance.h"
#include "draw/sprite/sprite.h"
#include "runtime/support/console.h"
#include "runtime/instance/instance.h"
#include "data/file/builtins_file.h"
#include "data/file/file_names.h"
#include "gfx/device/device.h"
#include "runtime/code/chunk_records.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/data_image.h"
#include "runtime/object/hash_map.h"
#include "runtime/support/seam_registry.h"

// Keeps the sprites in a growing vector whose positions are the sprite indexes, and a hash map
// that leads from a name back to its index. Slots are filled from data-file records, from files,
// or by a URL fetch that takes its slot first and delivers the image later through the finish
// call. A sprite added from a file or URL gets a provisional slot at the end, and its name enters
// the map only once the load or fetch is accepted, so a failure just pops the slot. Deleting
// empties a slot but keeps its position, so the other indexes stay valid.
uint32_t MurmurHash3_32(const void* data, size_t length, uint32_t seed) { return Text_MurmurHash3(data, length, seed); }

namespace {

// Owns both the sprite and its name text. Both pointers are null in a deleted slot, so code that
// walks the table must test `sprite` before using it.
struct SpriteTableSlot {
    std::unique_ptr<CSprite> sprite;
    std::unique_ptr<char[]> name;
};

// Growing the vector may move the slots, so a slot reference must not be kept across an append.
// The sprites and name texts are separate heap blocks and keep their addresses.
std::vector<SpriteTableSlot> g_spriteTableSlots;
std::unique_ptr<CHashMap<const char*, int32_t, HashMapTextKey>> g_names;
Seam<SpriteUrlFetchFn> g_spriteTableFetch{"Sprite_SetUrlFetcher"};

// Creates the map on first use, so look-ups and inserts also work after Sprite_Free has dropped
// it.
CHashMap<const char*, int32_t, HashMapTextKey>& Names() {
    if (!g_names) g_names = std::make_unique<CHashMap<const char*, int32_t, HashMapTextKey>>(64);
    return *g_names;
}

// The n + 1 bytes include the terminator: "abc" takes four.
std::unique_ptr<char[]> CopyText(const char* text) {
    const size_t n = std::strlen(text);
    auto out = std::make_unique<char[]>(n + 1);
    std::memcpy(out.get(), text, n + 1);
    return out;
}

// Gives a slot its name and brings the map and the sprite in line with it. The index must lie
// inside the table; a null name leaves the slot unnamed and out of the map.
void SetName(int32_t index, std::unique_ptr<char[]> name) {
    SpriteTableSlot& s = g_spriteTableSlots[static_cast<size_t>(index)];
    // The old entry goes first, because the look-up reads the old text and the assignment below
    // frees it.
    if (s.name) Names().Remove(s.name.get());
    s.name = std::move(name);
    if (s.name) Names().Insert(s.name.get(), index);
    if (s.sprite) {
        s.sprite->SetName(s.name.get());
        s.sprite->SetIndex(index);
    }
}

// Appends a slot with an empty sprite named for its index.
int32_t AppendNewSprite() {
    // The size before the append is the new index: with five slots the new one is 5, named
    // "__newsprite5".
    const int32_t index = static_cast<int32_t>(g_spriteTableSlots.size());
    g_spriteTableSlots.emplace_back();
    g_spriteTableSlots.back().sprite = std::make_unique<CSprite>();
    char name[256];
    std::snprintf(name, sizeof name, "__newsprite%d", index);
    // The name is not entered in the map here; callers do that once they know the slot stays.
    g_spriteTableSlots.back().name = CopyText(name);
    g_spriteTableSlots.back().sprite->SetName(g_spriteTableSlots.back().name.get());
    g_spriteTableSlots.back().sprite->SetIndex(index);
    return index;
}

// Fits only a slot just appended and not yet in the name map, since no map entry is removed here.
void DropLastSlot() { g_spriteTableSlots.pop_back(); }

bool SpriteTableIsUrl(const char* name) { return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0; }

// A save file wins over a bundled file of the same name. If the save file exists but its path does
// not resolve, the answer is false and the bundle is not tried.
bool ResolveFile(const char* name, std::string* path) {
    if (LoadSave_SaveFileExists(name)) return LoadSave_ResolveSaveName(path, name) == 0 && !path->empty();
    if (LoadSave_BundleFileExists(name)) return LoadSave_ResolveReadName(path, name) == 0 && !path->empty();
    return false;
}

// Packs the options into the bits that Sprite_FinishUrlLoad unpacks, so both must change together.
// Precise and smooth alone give 1 | 4 = 5.
uint32_t RequestFlags(bool precise, bool removeBackground, bool smooth, bool preload) {
    return (precise ? 1u : 0u) | (removeBackground ? 2u : 0u) | (smooth ? 4u : 0u) | (preload ? 8u : 0u);
}

// The options of a load; the path is filled in once the file is resolved.
SpriteFileLoad FileLoad(int32_t count, bool precise, bool removeBackground, bool smooth,
                        bool preload, int32_t xorigin, int32_t yorigin, bool keepOwnAlpha) {
    SpriteFileLoad load;
    load.count = count;
    load.precise = precise;
    load.removeBackground = removeBackground;
    load.smooth = smooth;
    load.preload = preload;
    load.xorigin = xorigin;
    load.yorigin = yorigin;
    load.keepOwnAlpha = keepOwnAlpha;
    return load;
}

// A ".jxs" file (any case) holds vector data; anything else is an image file.
bool LoadSpriteFile(CSprite* sprite, const SpriteFileLoad& load) {
    std::string ext = Filename_GetExt(load.path);
    // The cast to unsigned char is needed because tolower is undefined for negative char values,
    // which non-ASCII bytes can give.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Vector files take only the path and the origin; the frame count and the image options are
    // not passed on.
    if (ext == ".jxs") return sprite->LoadVectorFile(load.path, load.xorigin, load.yorigin);
    return sprite->LoadFromFile(load);
}

// A new sprite from a file into a new slot; -1 (and the slot given back) when it cannot be loaded.
int32_t SpriteTableAddFromFile(const char* name, const SpriteFileLoad& options) {
    const int32_t index = AppendNewSprite();
    std::string path;
    if (!ResolveFile(name, &path)) {
        DropLastSlot();
        return -1;
    }
    SpriteFileLoad load = options;
    load.path = path.c_str();
    if (!LoadSpriteFile(g_spriteTableSlots.back().sprite.get(), load)) {
        DropLastSlot();
        return -1;
    }
    // Moving the name out leaves the slot's own pointer null, so SetName finds no old entry to
    // remove and just inserts the new one.
    SetName(index, std::move(g_spriteTableSlots.back().name));
    return index;
}

// Loads a file into an existing slot; the caller checks the index. A name that does not resolve
// leaves the slot as it was, but an empty slot keeps its new sprite even when the load itself
// fails.
bool ReplaceFromFile(int32_t index, const char* name, const SpriteFileLoad& options) {
    std::string path;
    if (!ResolveFile(name, &path)) return false;
    SpriteTableSlot& slot = g_spriteTableSlots[static_cast<size_t>(index)];
    if (!slot.sprite) slot.sprite = std::make_unique<CSprite>();
    SpriteFileLoad load = options;
    load.path = path.c_str();
    return LoadSpriteFile(slot.sprite.get(), load);
}

class SpriteLibrary final : public ISpriteLibrary {
public:
    // No skeleton sprite until one is made (Sprite_NoteSkeletonKind).
    SpriteLibrary() { mayHoldSkeletons = false; }
    const IMaskSprite* Get(int32_t index) override { return Sprite_Get(index); }
};
SpriteLibrary g_library;

}  // namespace

// Nothing here sets the flag back, so it stays true even after the table is emptied.
void Sprite_NoteSkeletonKind() { g_library.mayHoldSkeletons = true; }

void Sprite_Init() {
    g_spriteTableSlots.clear();
    g_names.reset();
    Names();
}

// Reads the chunk through two callbacks: the first empties the table and sizes it to the record
// count, the second fills the slot at each record's index.
bool Sprite_Load(const DataImage& image, const DataChunk& chunk, bool version2) {
    return Chunk_LoadRecordList(
        image, chunk, "sprite",
        [](uint32_t count) {
            Sprite_Init();
            g_spriteTableSlots.resize(count);
        },
        [&](const ChunkRecord& r, std::string* error) {
            auto sprite = std::make_unique<CSprite>();
            if (!sprite->Load(image, r.offset, chunk.End(), version2, error)) return false;
            // The sprite goes into its slot before SetName, which hands the name and index on to
            // it; the skeleton report then comes from a sprite that has both.
            g_spriteTableSlots[r.index].sprite = std::move(sprite);
            SetName(static_cast<int32_t>(r.index), CopyText(r.name ? r.name : ""));
            g_spriteTableSlots[r.index].sprite->ReportSkeletonError();
            return true;
        });
}

// Takes the version from the game header, which must therefore be read before this chunk.
bool SPRT_Load(DataImage& image, const DataChunk& chunk) { return Sprite_Load(image, chunk, g_GameHeader.version2); }

void Sprite_InitTextures() {
    for (SpriteTableSlot& s : g_spriteTableSlots)
        if (s.sprite) {
            s.sprite->CreateTextures();
            s.sprite->CreateEntries();
        }
}

void Sprite_Free() {
    g_spriteTableSlots.clear();
    g_names.reset();
}

// Answers null both for an index outside the table and for an emptied slot; the existence test and
// the other look-ups build on this.
CSprite* Sprite_Get(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(g_spriteTableSlots.size())) return nullptr;
    return g_spriteTableSlots[static_cast<size_t>(index)].sprite.get();
}

bool Sprite_Exists(int32_t index) { return Sprite_Get(index) != nullptr; }

int32_t Sprite_Find(const char* name) {
    if (!name) return -1;
    const int32_t* index = Names().Find(name);
    return index ? *index : -1;
}

// The text belongs to the slot, so the pointer goes bad when the sprite is renamed or deleted.
const char* Sprite_GetName(int32_t index) {
    const CSprite* s = Sprite_Get(index);
    if (!s || !g_spriteTableSlots[static_cast<size_t>(index)].name) return "<undefined>";
    return g_spriteTableSlots[static_cast<size_t>(index)].name.get();
}

// Counts empty slots too, which makes it the bound for index checks. After one of three sprites is
// deleted this still gives 3, while Sprite_CountDefined gives 2.
int32_t Sprite_Count() { return static_cast<int32_t>(g_spriteTableSlots.size()); }

bool Sprite_HoldsPageEntry(const void* pointer) {
    for (const SpriteTableSlot& slot : g_spriteTableSlots)
        if (slot.sprite && slot.sprite->HoldsEntry(pointer)) return true;
    return false;
}

int32_t Sprite_CountDefined() {
    int32_t n = 0;
    for (const SpriteTableSlot& s : g_spriteTableSlots) n += s.sprite ? 1 : 0;
    return n;
}

int32_t Sprite_Create() {
    const int32_t index = AppendNewSprite();
    Names().Insert(g_spriteTableSlots.back().name.get(), index);
    return index;
}

int32_t Sprite_Add(const char* name, int32_t count, bool precise, bool removeBackground, bool smooth, bool preload,
                   int32_t xorigin, int32_t yorigin) {
    if (!name) return -1;
    if (SpriteTableIsUrl(name)) {
        // The slot is made before the fetch starts because the request carries the index under
        // which the finished transfer finds its sprite.
        const int32_t index = AppendNewSprite();
        // With no fetcher installed or a refused request, the last slot is popped, so a fetcher
        // must not append sprites of its own before it returns.
        if (!g_spriteTableFetch || !g_spriteTableFetch(name, index, count, xorigin, yorigin, RequestFlags(precise, removeBackground, smooth, preload))) {
            DropLastSlot();
            return -1;
        }
        Names().Insert(g_spriteTableSlots.back().name.get(), index);
        return index;
    }
    return SpriteTableAddFromFile(name, FileLoad(count, precise, removeBackground, smooth, preload, xorigin, yorigin,
                                      !removeBackground));
}

// URLs are not recognised here: such a name is looked up as a file. Smoothing is off, and the
// file's own alpha is kept although background removal is on, a pairing Sprite_Add does not make.
int32_t Sprite_AddAlpha(const char* name, int32_t count, bool precise, bool preload, int32_t xorigin, int32_t yorigin) {
    if (!name) return -1;
    return SpriteTableAddFromFile(name, FileLoad(count, precise, true, false, preload, xorigin, yorigin, true));
}

bool Sprite_Replace(int32_t index, const char* name, int32_t count, bool precise, bool removeBackground, bool smooth,
                    bool preload, int32_t xorigin, int32_t yorigin) {
    if (index < 0 || index >= Sprite_Count() || !name) return false;
    SpriteTableSlot& slot = g_spriteTableSlots[static_cast<size_t>(index)];
    if (SpriteTableIsUrl(name)) {
        // An empty slot needs a sprite now, since Sprite_FinishUrlLoad gives up when it finds none
        // at the index.
        if (!slot.sprite) slot.sprite = std::make_unique<CSprite>();
        if (g_spriteTableFetch) g_spriteTableFetch(name, index, count, xorigin, yorigin, RequestFlags(precise, removeBackground, smooth, preload));
        return false;
    }
    const bool loaded = ReplaceFromFile(
        index, name, FileLoad(count, precise, removeBackground, smooth, preload, xorigin, yorigin, !removeBackground));
    // Still null only when the slot was empty and the name did not resolve to a file.
    if (!slot.sprite) return false;
    // From here on the steps also run after a failed load, so the sprite carries the slot's name
    // and index either way.
    if (slot.name) {
        slot.sprite->SetName(slot.name.get());
        Names().Insert(slot.name.get(), index);
    }
    slot.sprite->SetIndex(index);
    Sprite_InvalidateInstanceBoxes(index);
    return loaded;
}

bool Sprite_ReplaceAlpha(int32_t index, const char* name, int32_t count, bool precise, bool preload, int32_t xorigin,
                         int32_t yorigin) {
    if (index < 0 || index >= Sprite_Count() || !name || SpriteTableIsUrl(name)) return false;
    const bool loaded =
        ReplaceFromFile(index, name, FileLoad(count, precise, true, false, preload, xorigin, yorigin, true));
    SpriteTableSlot& slot = g_spriteTableSlots[static_cast<size_t>(index)];
    if (slot.sprite) {
        slot.sprite->SetName(slot.name.get());
        slot.sprite->SetIndex(index);
    }
    return loaded;
}

// The destination may be an empty slot inside the table, but the source must hold a sprite.
bool Sprite_Assign(int32_t destination, int32_t source) {
    if (destination < 0 || destination >= Sprite_Count() || !Sprite_Exists(source)) return false;
    SpriteTableSlot& slot = g_spriteTableSlots[static_cast<size_t>(destination)];
    if (!slot.sprite) slot.sprite = std::make_unique<CSprite>();
    slot.sprite->Copy(Sprite_Get(source));
    // Set after the copy, so the sprite ends with the destination's name and index whatever Copy
    // brought along.
    slot.sprite->SetName(slot.name.get());
    slot.sprite->SetIndex(destination);
    return true;
}

int32_t Sprite_Duplicate(int32_t index) {
    const CSprite* source = Sprite_Get(index);
    // The pointer stays good across the append below, since growing the vector moves slots and not
    // the sprites they own.
    if (!source) return -1;
    const int32_t copyIndex = AppendNewSprite();
    Names().Insert(g_spriteTableSlots.back().name.get(), copyIndex);
    CSprite* copy = g_spriteTableSlots.back().sprite.get();
    copy->Copy(source);
    // A data-file sprite drawn from texture pages: its frames are read back so that the copy owns
    // images it can change, drawn at the size the pages were drawn at.
    if (copy->FrameImageCount() == 0 && copy->HasEntries()) {
        // Held by value and taken before the extraction, so TakeOwnFrames gets the entries as they
        // were until then.
        const std::vector<CTPageEntry> old = copy->CurrentEntries();
        if (copy->ExtractBitmaps()) copy->TakeOwnFrames(old);
    }
    copy->SetName(g_spriteTableSlots.back().name.get());
    copy->SetIndex(copyIndex);
    return copyIndex;
}

namespace {
Seam<void (*)(int32_t index)> g_instanceBoxesHook{"Sprite_SetInstanceBoxesHook"};
}  // namespace

void Sprite_SetInstanceBoxesHook(void (*hook)(int32_t index)) { g_instanceBoxesHook = hook; }

void Sprite_InvalidateInstanceBoxes(int32_t index) {
    if (g_instanceBoxesHook) g_instanceBoxesHook(index);
}

// Empties the slot without removing it. New sprites are appended at the end, so a deleted index is
// not handed out again by an add.
bool Sprite_Delete(int32_t index) {
    if (!Sprite_Exists(index)) return false;
    SpriteTableSlot& s = g_spriteTableSlots[static_cast<size_t>(index)];
    // Deleted by a script that a skeleton's collision test runs, the sprite may still be read.
    if (Skeleton_PosesInUse()) Skeleton_KeepUntilPosesDone(std::move(s.sprite));
    else s.sprite.reset();
    // The map entry must go while the name text still exists, because the text is the key used to
    // find it.
    if (s.name) Names().Remove(s.name.get());
    s.name.reset();
    return true;
}

void Sprite_SetUrlFetcher(SpriteUrlFetchFn fetch) { g_spriteTableFetch = fetch; }

bool Sprite_FinishUrlLoad(int32_t index, int32_t count, int32_t xorigin, int32_t yorigin, uint32_t flags,
                          const uint8_t* data, size_t size, int32_t httpStatus, const char* url) {
    CSprite* s = Sprite_Get(index);
    // The sprite may have been deleted while the transfer ran; then, as with a bad status or no
    // data, nothing is changed.
    if (httpStatus != 200 || !data || size == 0 || !s) return false;
    // Undoes RequestFlags: 5 gives precise and smooth, with bit 2 clear, so the image keeps its
    // own alpha.
    const bool removeBackground = (flags & 2u) != 0;
    const SpriteFileLoad load = FileLoad(count, (flags & 1u) != 0, removeBackground, (flags & 4u) != 0,
                                         (flags & 8u) != 0, xorigin, yorigin, !removeBackground);
    const bool taken = s->LoadFromImageData(data, size, load);
    if (!taken) MainConsole->Output("Failed to decode data in Sprite_Add %s\n", url ? url : "");
    s->SetName(g_spriteTableSlots[static_cast<size_t>(index)].name.get());
    s->SetIndex(index);
    Sprite_InvalidateInstanceBoxes(index);
    return taken;
}

void Sprite_InstallModule() {
    GameData_SetChunkReader(1, DataTag("SPRT"), SPRT_Load);
    // The services are fetched, changed in one field and put back, so what other modules installed
    // is kept.
    InstanceServices services = Instance_Services();
    services.sprites = &g_library;
    Instance_SetServices(services);
}
