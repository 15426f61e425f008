// texture.h - CTexture, the device texture record: its pixels or encoded data ("RAW " or PNG
// blocks) on the CPU side and, made lazily on first use, its GL resources with a CPU-built mip
// chain. Creation from blocks, pixels and as render targets, uploads, binding to the 8 stages, the
// stack of render-target levels, clears, and the two textures every device has (the white default
// texture and the back-buffer texture every frame is drawn into).
#pragma once

#include <cstddef>
#include <cstdint>

struct GfxGLTexture;

// CTexture_Create flags.
constexpr uint32_t TEXCREATE_RENDER_TARGET = 0x2;
constexpr uint32_t TEXCREATE_DEPTH = 0x4;
constexpr uint32_t TEXCREATE_MIPS = 0x20;
constexpr uint32_t TEXCREATE_KEEP = 0x40;

// CTexture flags.
constexpr uint32_t TEXFLAG_NO_SCALE = 0x2;
constexpr uint32_t TEXFLAG_DEPTH = 0x9;
constexpr uint32_t TEXFLAG_MIPS = 0x10;
constexpr uint32_t TEXFLAG_UNPACKED = 0x80;
constexpr uint32_t TEXFLAG_KEEP = 0x100;

// Device-resource flags (CTexture::deviceFlags).
constexpr uint32_t TEXDEV_NEEDS_RESOLVE = 0x1;
constexpr uint32_t TEXDEV_MULTISAMPLED = 0x2;
constexpr uint32_t TEXDEV_MIP_CAPABLE = 0x4;  // four bytes per texel and no target
constexpr uint32_t TEXDEV_HAS_MIPS = 0x8;

constexpr int32_t TEXTURE_FORMAT_RGBA8 = 6;
constexpr int32_t TEXTURE_FORMAT_BGRA4 = 11;
constexpr int32_t GR_TEXTURE_STAGES = 8;
constexpr int32_t GR_TARGET_LEVELS = 9;
constexpr int32_t GR_TARGET_SLOTS = 4;

struct CTexture {
    int32_t format;
    int32_t width, height;
    int32_t mipLimit;
    int32_t textureId;  // -1: none
    uint32_t flags;
    GfxGLTexture* device;  // null until made
    uint8_t* cpuBlock;     // width x height texels + 16 bytes; null for render targets
    uint32_t* texels;
    const uint8_t* encoded;
    uint32_t encodedSize;
    bool ownsEncoded;  // false for data inside the loaded data file or the embedded images
    uint32_t deviceFlags;  // TEXDEV_*, 0 without device resources
    CTexture* next;  // all textures, newest first
};

void GR_Texture_InitModule();
void GR_Texture_ShutdownModule();  // frees every texture still listed

// PNG support comes from the image codecs, which build on this layer: they install it here.
struct GfxPngCodec {
    // The image's size from its header; false when it is no readable PNG.
    bool (*size)(const uint8_t* data, size_t size, int32_t* width, int32_t* height);
    // Decoded texels (bytes R, G, B, A), halved for the global texture scale when `scale`; the
    // pixels stay the codec's until `release`. Null on failure.
    uint8_t* (*decode)(const uint8_t* data, size_t size, int32_t* width, int32_t* height, bool scale);
    void (*release)();
};
void GR_D3D_SetPngCodec(const GfxPngCodec* codec);

// What a texture made from data reports.
struct GfxTextureInfo {
    int32_t width, height;
    int32_t bitsPerTexel;
    int32_t format;
};

// From a "RAW " or PNG block (which the texture then refers to; see GR_D3D_FreeTexture): no device
// resources yet. Null for other data or a "RAW " block shorter than its texels.
CTexture* GR_D3D_CreateTexture(const uint8_t* block, size_t size, GfxTextureInfo* info, int32_t formatHint,
                               bool scalable);
// A texture of the size rounded up to powers of two holding a copy of the pixels (0xAABBGGRR).
CTexture* GR_D3D_CreateTextureFromPixels(const uint32_t* pixels, int32_t width, int32_t height, GfxTextureInfo* info);
// Copies a width x height image into the CPU block with its edge repeated (GR_D3D_CreateTexture-
// FromPixels); uploads the block when device resources exist. False without a CPU block.
bool GR_D3D_UploadPixels(CTexture* texture, int32_t width, int32_t height, const uint32_t* pixels);
// Uploads a rectangle of the CPU block (clipped to the texture). False without a CPU block.
bool GR_D3D_UpdateTextureRect(CTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);

// Null when the memory manager refuses the record or its CPU texels.
CTexture* CTexture_Create(int32_t width, int32_t height, int32_t mipLimit, uint32_t createFlags, int32_t format);
bool CTexture_IsRenderTarget(const CTexture* texture);
// Mip mode: -1 none (render targets), 1 always when possible, 2 only for marked textures.
void SetupD3DTexture(CTexture* texture, int32_t mipMode);
void GR_D3D_EnsureTexture(CTexture* texture, bool resolve, int32_t mipMode);
// Whether the device can hold a texture of this size and format code at all.
bool GR_D3D_CanHoldTexture(int32_t width, int32_t height, int32_t format);
// Makes the device resources now, with stage 0's current "mipenable".
void GR_D3D_PrefetchTexture(CTexture* texture);
void GR_D3D_FlushTexture(CTexture* texture);
void GR_D3D_FreeTexture(CTexture* texture);
void GR_D3D_FlushAllTextures(bool all);
void GR_D3D_ReleaseTextureResources(CTexture* texture);

void GR_D3D_SetTexture(int32_t stage, CTexture* texture);
void GR_D3D_SetTextureForced(int32_t stage, CTexture* texture);
CTexture* GR_D3D_GetStageTexture(int32_t stage);
void GR_D3D_UnbindAllStages();

bool GR_D3D_PushTarget();
void GR_D3D_PopTarget();
bool GR_D3D_SetTarget(int32_t slot, CTexture* texture);
CTexture* GR_D3D_GetTarget(int32_t slot);
int32_t GR_D3D_GetTargetLevel();
// Binds the current level's targets (the swap chain when it has none).
void GR_D3D_ApplyTargets();
// Flags: 1 colour, 2 depth and stencil. Colour is 0xAABBGGRR.
void GR_D3D_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags);
// The size of what a clear or draw now lands in (first colour target, else the swap chain).
void GR_D3D_GetTargetSize(int32_t* width, int32_t* height);

void GR_D3D_SetMaxTextureSize(int32_t size);
int32_t GR_D3D_GetMaxTextureSize();
void GR_D3D_CreateDefaultTextures();
void GR_D3D_RecreateBackBufferTexture();
void GR_D3D_FreeDefaultTextures();
CTexture* GR_D3D_GetBackBufferTexture();
CTexture* GR_D3D_GetDefaultTexture();

// Reads a rectangle of a texture's colour as 0xAABBGGRR words, rows top first (tests, grabs).
bool GR_D3D_ReadTexturePixels(CTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                              uint32_t* out);
