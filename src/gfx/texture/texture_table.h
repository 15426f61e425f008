// texture_table.h - the texture table: scripts and resources name textures by integer id; an entry
// holds the texture with the image size and the reciprocal sizes texture coordinates are computed
// with. Entries are never removed, only reused: a freed id is the next one handed out.
#pragma once

#include <cstddef>
#include <cstdint>

struct CTexture;

struct GRTextureEntry {
    CTexture* texture;  // null after a free
    int16_t width;
    int16_t height;
    float rcpWidth;
    float rcpHeight;
    uint8_t inUse;
};

void GR_TextureTable_InitModule();  // also installs the data file's page creator
void GR_TextureTable_ShutdownModule();

// The first free entry (not yet marked in use; the caller fills it); -1 when no memory is left for one.
int32_t GR_Texture_NewSlot();
int32_t GR_Texture_CreateFromPageData(const uint8_t* block, size_t size, bool scalable);
int32_t GR_Texture_CreateFromEncoded(const uint8_t* block, size_t size);
// Raw texels (0xAABBGGRR, copied) when size = width x height x 4, else an encoded block, which
// then belongs to the texture (a memory-manager block, freed with it) unless it lies inside the
// data file or the embedded images. -1 when no texture could be made.
int32_t GR_Texture_CreateFromData(int32_t width, int32_t height, const uint8_t* data, size_t size);
// Texels 0x00FFFFFF with each 8-bit value as alpha.
int32_t GR_Texture_CreateAlpha(int32_t width, int32_t height, const uint8_t* values);
// format 1 and 2 ask for texture formats 12 and 13; anything else for 6.
int32_t GR_Texture_CreateRenderTarget(int32_t width, int32_t height, bool target, bool depth, int32_t format);
int32_t GR_Texture_AddEntry(CTexture* texture, int32_t width, int32_t height);

bool GR_Texture_Exists(int32_t id);
GRTextureEntry* GR_Texture_GetEntry(int32_t id);
CTexture* GR_Texture_GetTexture(int32_t id);
// The part of the texture the image covers (1.0 for an id not in use).
float GR_Texture_GetUVWidth(int32_t id);
float GR_Texture_GetUVHeight(int32_t id);
int32_t GR_Texture_Count();

void GR_Texture_Free(int32_t id);
// Frees every texture in use and every entry (and the surface table, through the device links).
void GR_Texture_FreeAll();
// Forgets the entries without touching their textures (a device start).
void GR_Texture_ClearTable();
// The device's preload and priority hooks, which do nothing.
GRTextureEntry* GR_Texture_Preload(int32_t id);
GRTextureEntry* GR_Texture_SetPriority(int32_t id, int32_t priority);

// Surface depth switch (true at start): new render targets get a depth buffer while it is on.
void GR_Texture_SetSurfaceDepth(bool on);
