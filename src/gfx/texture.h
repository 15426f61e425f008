// texture.h - CTexture, the device texture record: its pixels or encoded data on the CPU side and,
// made lazily, its GL resources. This file holds the render-target side: creation, device resources,
// binding to the 8 stages, the stack of render-target levels, clears, and the two textures every
// device has (the white default texture and the back-buffer texture every frame is drawn into).
#pragma once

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

constexpr int32_t TEXTURE_FORMAT_RGBA8 = 6;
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
    bool multisampleResolvePending;
    CTexture* next;  // all textures, newest first
};

void GR_Texture_InitModule();
void GR_Texture_ShutdownModule();  // frees every texture still listed

CTexture* CTexture_Create(int32_t width, int32_t height, int32_t mipLimit, uint32_t createFlags, int32_t format);
bool CTexture_IsRenderTarget(const CTexture* texture);
// Mip mode: -1 none (render targets), 1 always when possible, 2 only for marked textures.
void SetupD3DTexture(CTexture* texture, int32_t mipMode);
void GR_D3D_EnsureTexture(CTexture* texture, bool resolve, int32_t mipMode);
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
