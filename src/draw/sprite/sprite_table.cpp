// sprite_table.cpp - the sprite table, its name map, the SPRT chunk and sprites added from files.
#include "draw/sprite/sprite_table.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/datafile/game_data.h"
#include "app/datafile/game_header.h"
#include "draw/image/bitmap.h"
#include "draw/image/bitmap32.h"
#include "draw/image/image_decode.h"
#include "draw/image/png_codec.h"
#include "draw/sprite/sprite.h"
#include "data/file/file_names.h"
#include "gfx/device/device.h"
#include "runtime/code/chunk_records.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/data_image.h"
#include "runtime/object/hash_map.h"

uint32_t MurmurHash3_32(const void* data, size_t length, uint32_t seed) { return Text_MurmurHash3(data, length, seed); }

namespace {

struct Slot {
    std::unique_ptr<CSprite> sprite;
    std::unique_ptr<char[]> name;
};

std::vector<Slot> g_slots;
std::unique_ptr<CHashMap<const char*, int32_t, HashMapTextKey>> g_names;
SpriteUrlFetchFn g_fetch = nullptr;

CHashMap<const char*, int32_t, HashMapTextKey>& Names() {
    if (!g_names) g_names = std::make_unique<CHashMap<const char*, int32_t, HashMapTextKey>>(64);
    return *g_names;
}

std::unique_ptr<char[]> CopyText(const char* text) {
    const size_t n = std::strlen(text);
    auto out = std::make_unique<char[]>(n + 1);
    std::memcpy(out.get(), text, n + 1);
    return out;
}

void SetName(int32_t index, std::unique_ptr<char[]> name) {
    Slot& s = g_slots[static_cast<size_t>(index)];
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
    const int32_t index = static_cast<int32_t>(g_slots.size());
    g_slots.emplace_back();
    g_slots.back().sprite = std::make_unique<CSprite>();
    char name[256];
    std::snprintf(name, sizeof name, "__newsprite%d", index);
    g_slots.back().name = CopyText(name);
    g_slots.back().sprite->SetName(g_slots.back().name.get());
    g_slots.back().sprite->SetIndex(index);
    return index;
}

void DropLastSlot() { g_slots.pop_back(); }

bool IsUrl(const char* name) { return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0; }

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !out->empty();
}

bool ResolveFile(const char* name, std::string* path) {
    if (LoadSave_SaveFileExists(name)) return LoadSave_ResolveSaveName(path, name) == 0 && !path->empty();
    if (LoadSave_BundleFileExists(name)) return LoadSave_ResolveReadName(path, name) == 0 && !path->empty();
    return false;
}

// Decodes an image file into texels (0xAABBGGRR).
bool DecodeImage(const std::vector<uint8_t>& bytes, bool removeBackground, bool smooth, std::vector<uint32_t>* texels,
                 int32_t* width, int32_t* height) {
    int32_t w = -1, h = -1;
    if (uint8_t* px = PNG_Decode(bytes.data(), bytes.size(), &w, &h, false)) {
        texels->resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        std::memcpy(texels->data(), px, texels->size() * 4);
        PNG_Release();
        *width = w;
        *height = h;
        if (removeBackground || !smooth) {
            // Background removal works on the decoded image as a 32-bit bitmap.
            CBitmap32 b(w, h, 0);
            if (!b.IsValid()) return false;
            std::memcpy(b.GetPixels(), texels->data(), texels->size() * 4);
            if (removeBackground) b.RemoveBackground();
            if (removeBackground && smooth) b.SmoothEdges();
            std::memcpy(texels->data(), b.GetPixels(), texels->size() * 4);
        }
        return true;
    }
    std::unique_ptr<TBitmap> bitmap(Image_Decode(bytes.data(), bytes.size()));
    if (!bitmap) return false;
    CBitmap32 b(bitmap.get(), removeBackground, smooth, !removeBackground);
    if (!b.IsValid()) return false;
    *width = b.GetWidth();
    *height = b.GetHeight();
    texels->assign(b.GetPixels(), b.GetPixels() + static_cast<size_t>(*width) * static_cast<size_t>(*height));
    return true;
}

class SpriteLibrary final : public ISpriteLibrary {
public:
    const IMaskSprite* Get(int32_t index) override { return Sprite_Get(index); }
};
SpriteLibrary g_library;

}  // namespace

void Sprite_Init() {
    g_slots.clear();
    g_names.reset();
    Names();
}

bool Sprite_Load(const DataImage& image, const DataChunk& chunk, bool version2) {
    return Chunk_LoadRecordList(
        image, chunk, "sprite",
        [](uint32_t count) {
            Sprite_Init();
            g_slots.resize(count);
        },
        [&](const ChunkRecord& r, std::string* error) {
            auto sprite = std::make_unique<CSprite>();
            if (!sprite->Load(image, r.offset, chunk.End(), version2, error)) return false;
            g_slots[r.index].sprite = std::move(sprite);
            SetName(static_cast<int32_t>(r.index), CopyText(r.name ? r.name : ""));
            return true;
        });
}

bool SPRT_Load(DataImage& image, const DataChunk& chunk) { return Sprite_Load(image, chunk, g_GameHeader.version2); }

void Sprite_InitTextures() {
    for (Slot& s : g_slots)
        if (s.sprite) s.sprite->CreateTextures();
}

void Sprite_Free() {
    g_slots.clear();
    g_names.reset();
}

CSprite* Sprite_Get(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(g_slots.size())) return nullptr;
    return g_slots[static_cast<size_t>(index)].sprite.get();
}

bool Sprite_Exists(int32_t index) { return Sprite_Get(index) != nullptr; }

int32_t Sprite_Find(const char* name) {
    if (!name) return -1;
    const int32_t* index = Names().Find(name);
    return index ? *index : -1;
}

const char* Sprite_GetName(int32_t index) {
    const CSprite* s = Sprite_Get(index);
    if (!s || !g_slots[static_cast<size_t>(index)].name) return "<undefined>";
    return g_slots[static_cast<size_t>(index)].name.get();
}

int32_t Sprite_Count() { return static_cast<int32_t>(g_slots.size()); }

int32_t Sprite_CountDefined() {
    int32_t n = 0;
    for (const Slot& s : g_slots) n += s.sprite ? 1 : 0;
    return n;
}

int32_t Sprite_Create() {
    const int32_t index = AppendNewSprite();
    Names().Insert(g_slots.back().name.get(), index);
    return index;
}

int32_t Sprite_Add(const char* name, int32_t count, bool precise, bool removeBackground, bool smooth, bool preload,
                   int32_t xorigin, int32_t yorigin) {
    (void)preload;
    if (!name) return -1;
    const int32_t index = AppendNewSprite();
    if (IsUrl(name)) {
        const uint32_t flags = (precise ? 1u : 0u) | (removeBackground ? 2u : 0u) | (smooth ? 4u : 0u) | (preload ? 8u : 0u);
        if (!g_fetch || !g_fetch(name, index, count, xorigin, yorigin, flags)) {
            DropLastSlot();
            return -1;
        }
        Names().Insert(g_slots.back().name.get(), index);
        return index;
    }
    std::string path;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> texels;
    int32_t w = 0, h = 0;
    if (!ResolveFile(name, &path) || !ReadWholeFile(path, &bytes) ||
        !DecodeImage(bytes, removeBackground, smooth, &texels, &w, &h) ||
        !g_slots.back().sprite->SetFrameImages(texels.data(), w, h, count < 1 ? 1 : count, precise, true, xorigin,
                                               yorigin) ||
        (GR_D3D_IsReady() && !g_slots.back().sprite->CreateTextures())) {
        DropLastSlot();
        return -1;
    }
    SetName(index, std::move(g_slots.back().name));
    return index;
}

bool Sprite_Delete(int32_t index) {
    if (!Sprite_Exists(index)) return false;
    Slot& s = g_slots[static_cast<size_t>(index)];
    s.sprite.reset();
    if (s.name) Names().Remove(s.name.get());
    s.name.reset();
    return true;
}

void Sprite_SetUrlFetcher(SpriteUrlFetchFn fetch) { g_fetch = fetch; }

void Sprite_InstallModule() {
    GameData_SetChunkReader(1, DataTag("SPRT"), SPRT_Load);
    InstanceServices services = Instance_Services();
    services.sprites = &g_library;
    Instance_SetServices(services);
}
