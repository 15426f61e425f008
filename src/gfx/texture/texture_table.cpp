// texture_table.cpp - texture-table entries: creation from pages, data and render targets, lookup,
// free with id reuse.
#include "gfx/texture/texture_table.h"

#include <vector>

#include "datafile/texture_page_chunks.h"
#include "gfx/device/device.h"
#include "gfx/device/device_links.h"
#include "gfx/texture/texture.h"
#include "runtime/memory/memory_manager.h"

namespace {

struct TextureTable {
    GRTextureEntry** entries = nullptr;
    int32_t count = 0;
    int32_t allocated = 0;
    bool surfaceDepth = true;
};

TextureTable g_table;

void FreeEntries() {
    for (int32_t i = 0; i < g_table.count; ++i) MemoryManager::Free(g_table.entries[i]);
    MemoryManager::Free(g_table.entries);
    g_table.entries = nullptr;
    g_table.count = g_table.allocated = 0;
}

// Takes a new slot for `texture`, with the entry's image size and the size coordinates are
// measured in.
int32_t Fill(CTexture* texture, int32_t width, int32_t height, int32_t uvWidth, int32_t uvHeight) {
    const int32_t id = GR_Texture_NewSlot();
    if (id < 0) {  // no slot could be had: the texture goes, the caller sees the failed id and keeps its data
        texture->ownsEncoded = false;
        GR_D3D_FreeTexture(texture);
        return -1;
    }
    GRTextureEntry* entry = g_table.entries[id];
    entry->texture = texture;
    entry->width = static_cast<int16_t>(width);
    entry->height = static_cast<int16_t>(height);
    entry->rcpWidth = 1.0f / static_cast<float>(uvWidth > 0 ? uvWidth : 1);
    entry->rcpHeight = 1.0f / static_cast<float>(uvHeight > 0 ? uvHeight : 1);
    entry->inUse = 1;
    texture->textureId = id;
    return id;
}

// The data file's pages: bit 0 of the flags lets the global texture scale reduce the page; a
// mip levels value asks for mip maps up to that many levels more.
int32_t CreatePage(const uint8_t* block, size_t size, uint32_t flags, uint32_t mipLevels) {
    const int32_t id = GR_Texture_CreateFromPageData(block, size, (flags & 1) != 0);
    CTexture* texture = GR_Texture_GetTexture(id);
    if (texture && mipLevels != 0) {
        texture->flags |= TEXFLAG_MIPS;
        texture->mipLimit = static_cast<int32_t>(mipLevels);
    }
    return id;
}

}  // namespace

void GR_TextureTable_InitModule() {
    FreeEntries();
    g_table = TextureTable{};
    TextureChunks_SetCreator(CreatePage);
}

void GR_TextureTable_ShutdownModule() {
    // The textures themselves go with the texture list.
    FreeEntries();
    TextureChunks_SetCreator(nullptr);
    g_table = TextureTable{};
}

int32_t GR_Texture_NewSlot() {
    for (int32_t i = 0; i < g_table.count; ++i) {
        if (!g_table.entries[i]->inUse) return i;
    }
    if (g_table.count == g_table.allocated) {
        const int32_t grown = g_table.allocated + 1;
        auto* entries = static_cast<GRTextureEntry**>(
            MemoryManager::ReAlloc(g_table.entries, sizeof(GRTextureEntry*) * static_cast<size_t>(grown), __FILE__,
                                   __LINE__));
        if (!entries) return -1;  // refused: the table stays as it was
        g_table.entries = entries;
        g_table.allocated = grown;
    }
    auto* entry = static_cast<GRTextureEntry*>(MemoryManager::Alloc(sizeof(GRTextureEntry), __FILE__, __LINE__, true));
    if (!entry) return -1;
    g_table.entries[g_table.count] = entry;
    return g_table.count++;
}

int32_t GR_Texture_CreateFromPageData(const uint8_t* block, size_t size, bool scalable) {
    GfxTextureInfo info{};
    CTexture* texture = GR_D3D_CreateTexture(block, size, &info, 0, scalable);
    if (!texture) return -1;
    return Fill(texture, info.width, info.height, info.width, info.height);
}

int32_t GR_Texture_CreateFromEncoded(const uint8_t* block, size_t size) {
    return GR_Texture_CreateFromPageData(block, size, false);
}

int32_t GR_Texture_CreateFromData(int32_t width, int32_t height, const uint8_t* data, size_t size) {
    GfxTextureInfo info{};
    CTexture* texture;
    if (width > 0 && height > 0 && size == static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        std::vector<uint32_t> texels(static_cast<size_t>(width) * static_cast<size_t>(height));
        std::copy(data, data + size, reinterpret_cast<uint8_t*>(texels.data()));
        texture = GR_D3D_CreateTextureFromPixels(texels.data(), width, height, &info);
    } else {
        texture = GR_D3D_CreateTexture(data, size, &info, 0, false);
    }
    if (!texture) return -1;
    return Fill(texture, width, height, info.width, info.height);
}

int32_t GR_Texture_CreateAlpha(int32_t width, int32_t height, const uint8_t* values) {
    CTexture* texture = CTexture_Create(width, height, 1, 0, TEXTURE_FORMAT_RGBA8);
    if (!texture) return -1;
    const int32_t id = Fill(texture, width, height, texture->width, texture->height);
    if (id < 0) return -1;
    std::vector<uint32_t> texels(width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0x00FFFFFFu | static_cast<uint32_t>(values[i]) << 24;
    if (!GR_D3D_UploadPixels(texture, width, height, texels.data())) {
        GR_Texture_Free(id);
        return -1;
    }
    return id;
}

int32_t GR_Texture_CreateRenderTarget(int32_t width, int32_t height, bool target, bool depth, int32_t format) {
    uint32_t flags = 0;
    if (target) {
        flags = TEXCREATE_RENDER_TARGET;
        if (g_table.surfaceDepth) flags |= TEXCREATE_DEPTH;
        if (depth) flags |= 8;
    }
    const int32_t textureFormat = format == 1 ? 12 : format == 2 ? 13 : TEXTURE_FORMAT_RGBA8;
    if (!GR_D3D_CanHoldTexture(width, height, textureFormat)) return -1;
    CTexture* texture = CTexture_Create(width, height, 1, flags, textureFormat);
    if (!texture) return -1;
    // A target is made on the device at once: one the device refuses fails here, not at its first use.
    if (target && GR_D3D_IsReady()) {
        GR_D3D_EnsureTexture(texture, false, -1);
        if (!texture->device) {
            GR_D3D_FreeTexture(texture);
            return -1;
        }
    }
    return Fill(texture, width, height, texture->width, texture->height);
}

int32_t GR_Texture_AddEntry(CTexture* texture, int32_t width, int32_t height) {
    if (!texture) return -1;
    return Fill(texture, width, height, texture->width, texture->height);
}

bool GR_Texture_Exists(int32_t id) { return GR_Texture_GetEntry(id) != nullptr; }

GRTextureEntry* GR_Texture_GetEntry(int32_t id) {
    if (id < 0 || id >= g_table.count || !g_table.entries[id]->inUse) return nullptr;
    return g_table.entries[id];
}

CTexture* GR_Texture_GetTexture(int32_t id) {
    GRTextureEntry* entry = GR_Texture_GetEntry(id);
    return entry ? entry->texture : nullptr;
}

float GR_Texture_GetUVWidth(int32_t id) {
    GRTextureEntry* entry = GR_Texture_GetEntry(id);
    return entry ? static_cast<float>(entry->width) * entry->rcpWidth : 1.0f;
}

float GR_Texture_GetUVHeight(int32_t id) {
    GRTextureEntry* entry = GR_Texture_GetEntry(id);
    return entry ? static_cast<float>(entry->height) * entry->rcpHeight : 1.0f;
}

int32_t GR_Texture_Count() { return g_table.count; }

void GR_Texture_Free(int32_t id) {
    GRTextureEntry* entry = GR_Texture_GetEntry(id);
    if (!entry) return;
    if (entry->texture) GR_D3D_FreeTexture(entry->texture);
    entry->texture = nullptr;
    entry->inUse = 0;
}

void GR_Texture_FreeAll() {
    // Surfaces first: they leave the render targets before their textures go, and a game that
    // ended with a surface still set as the target would otherwise be refused the free.
    if (g_GfxLinks.freeAllSurfaces) g_GfxLinks.freeAllSurfaces();
    for (int32_t i = 0; i < g_table.count; ++i) {
        GRTextureEntry* entry = g_table.entries[i];
        if (entry->inUse && entry->texture) GR_D3D_FreeTexture(entry->texture);
    }
    FreeEntries();
}

void GR_Texture_ClearTable() { FreeEntries(); }

GRTextureEntry* GR_Texture_Preload(int32_t id) { return GR_Texture_GetEntry(id); }
GRTextureEntry* GR_Texture_SetPriority(int32_t id, int32_t /*priority*/) { return GR_Texture_GetEntry(id); }

void GR_Texture_SetSurfaceDepth(bool on) { g_table.surfaceDepth = on; }
