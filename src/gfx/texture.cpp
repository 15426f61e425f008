// texture.cpp - CTexture records, their GL resources, stage binding, render-target levels and clears.
#include "gfx/texture.h"

#include <cstring>

#include "gfx/device.h"
#include "gfx/device_links.h"
#include "gfx/gl/gl_device.h"
#include "gfx/state_objects.h"
#include "gfx/vertex_builder.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"

namespace {

// Keeps a linked list of texture records and makes their GL resources only when a texture is first
// bound, drawn into or read. One module struct holds that list, the texture on each stage and a
// stack of render-target levels, and the functions here keep the three in step. Drawing into a
// multisampled target marks it for a resolve, which the next bind for sampling or pixel read
// carries out. Batched vertices are flushed before targets change, before a clear and before a
// read, so they land where they were meant to.
constexpr int32_t kLargestDimension = 16384;

// One entry of the target stack. The pointers are borrowed from the texture list, so a texture
// must be taken out of every level before its record is freed.
struct TargetLevel {
    CTexture* colour[GR_TARGET_SLOTS];
    CTexture* depth;
};

struct TextureModule {
    // Owns the records; stages, levels, defaultTexture and backBuffer only point into this list.
    CTexture* list = nullptr;
    CTexture* stages[GR_TEXTURE_STAGES] = {};
    TargetLevel levels[GR_TARGET_LEVELS] = {};
    // Index of the level in use. Entries above it may still hold pointers from levels popped
    // earlier, since a pop does not clear them.
    int32_t level = 0;
    int32_t maxTextureSize = 2048;
    CTexture* defaultTexture = nullptr;
    CTexture* backBuffer = nullptr;
};

TextureModule g_tex;

// Doubles from 1 until the value or the cap is reached: 100 with a cap of 2048 gives 128, and 3000
// gives 2048. Zero and negative values give 1.
int32_t NextPowerOfTwo(int32_t value, int32_t cap) {
    int32_t result = 1;
    while (result < value && result < cap) result *= 2;
    return result;
}

void FlushBatch() { VertexBuilder_Flush(); }

void ForgetInBatch(CTexture* texture) { VertexBuilder_ForgetTexture(texture); }

// Takes the texture out of every target slot of every level.
void LeaveAllTargets(CTexture* texture) {
    for (TargetLevel& level : g_tex.levels) {
        for (CTexture*& slot : level.colour) {
            if (slot == texture) slot = nullptr;
        }
        if (level.depth == texture) level.depth = nullptr;
    }
}

void Unlist(CTexture* texture) {
    // Walks the links rather than the records, so removing the head needs no special case. A
    // texture that is not listed changes nothing.
    for (CTexture** link = &g_tex.list; *link; link = &(*link)->next) {
        if (*link == texture) {
            *link = texture->next;
            return;
        }
    }
}

// The record itself goes last, because the release reads its device and the unlisting reads its
// next pointer. Stages and target slots are not touched here; GR_D3D_FreeTexture clears them
// first, and shutdown resets the whole module afterwards.
void DeleteTexture(CTexture* texture) {
    GR_D3D_ReleaseTextureResources(texture);
    MemoryManager::Free(texture->cpuBlock);
    Unlist(texture);
    MemoryManager::Free(texture);
}

}  // namespace

void GR_Texture_InitModule() {
    // Drops the list without freeing it, so this belongs before any texture is created or after a
    // shutdown.
    g_tex = TextureModule{};
}

void GR_Texture_ShutdownModule() {
    while (g_tex.list) DeleteTexture(g_tex.list);
    g_tex = TextureModule{};
}

CTexture* CTexture_Create(int32_t width, int32_t height, int32_t mipLimit, uint32_t createFlags, int32_t format) {
    // Fields not set below are expected to start as zero: flags is only or-ed into, and null
    // device, cpuBlock and encoded pointers are what later code tests.
    auto* texture = static_cast<CTexture*>(MemoryManager::Alloc(sizeof(CTexture), __FILE__, __LINE__, true));
    texture->format = format;
    texture->textureId = -1;
    // With a zero width or height the record is still listed and returned, but it has no size,
    // pixels or flags, and SetupD3DTexture makes nothing for it.
    if (width != 0 && height != 0) {
        if (createFlags & TEXCREATE_RENDER_TARGET) {
            // Targets keep their exact size and get no CPU block, which is how
            // CTexture_IsRenderTarget tells them apart.
            texture->width = width;
            texture->height = height;
            texture->mipLimit = 0;
            if (createFlags & TEXCREATE_DEPTH) texture->flags |= TEXFLAG_DEPTH;
        } else {
            texture->width = NextPowerOfTwo(width, g_tex.maxTextureSize);
            texture->height = NextPowerOfTwo(height, g_tex.maxTextureSize);
            texture->mipLimit = mipLimit;
            // Sizes are rounded up first, so a 100 x 50 request becomes 128 x 64 and takes 128 *
            // 64 * 4 + 16 = 32784 bytes. The cast to size_t keeps the product from being computed
            // in 32-bit int on 64-bit builds.
            size_t bytes = static_cast<size_t>(texture->width) * texture->height * 4 + 16;
            texture->cpuBlock = static_cast<uint8_t*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, true));
            texture->texels = reinterpret_cast<uint32_t*>(texture->cpuBlock);
        }
        if (createFlags & TEXCREATE_MIPS) texture->flags |= TEXFLAG_MIPS;
        if (createFlags & TEXCREATE_KEEP) texture->flags |= TEXFLAG_KEEP;
    }
    texture->next = g_tex.list;
    g_tex.list = texture;
    return texture;
}

// Decided by what the record lacks, not by a flag. A record created with zero size also answers
// true, so SetupD3DTexture checks the size before asking.
bool CTexture_IsRenderTarget(const CTexture* texture) { return !texture->cpuBlock && !texture->encoded; }

void SetupD3DTexture(CTexture* texture, int32_t /*mipMode*/) {
    if (texture->width > kLargestDimension || texture->height > kLargestDimension) {
        GR_D3D_MessageBox("Attempting to create a texture of size %d x %d in SetupD3DTexture, this is bigger than the "
                          "maximum allowable dimension (%d)\n",
                          texture->width, texture->height, kLargestDimension);
        return;
    }
    if (texture->width <= 0 || texture->height <= 0 || texture->encoded) return;  // decoded by the texture table
    auto* device = static_cast<GfxGLTexture*>(MemoryManager::Alloc(sizeof(GfxGLTexture), __FILE__, __LINE__, true));
    bool made;
    if (CTexture_IsRenderTarget(texture)) {
        // TEXFLAG_DEPTH is two bits (0x9), so the masked value is compared with the whole
        // constant; a plain non-zero test would accept either bit alone.
        made = GfxGL_CreateTarget(device, texture->width, texture->height, GR_D3D_GetMultisample(),
                                  (texture->flags & TEXFLAG_DEPTH) == TEXFLAG_DEPTH);
    } else {
        made = GfxGL_CreateTexture(device, texture->width, texture->height, texture->texels);
    }
    // The device pointer stays null on failure, so the next GR_D3D_EnsureTexture tries again, and
    // binding falls back to the default texture meanwhile.
    if (!made) {
        MemoryManager::Free(device);
        return;
    }
    texture->device = device;
    texture->flags |= TEXFLAG_UNPACKED;
}

// Callers that will sample or read the texture pass resolve as true; GR_D3D_ApplyTargets passes
// false because it is about to draw into it. Clearing the pending mark limits the work to one
// resolve per time the texture is bound as a target.
void GR_D3D_EnsureTexture(CTexture* texture, bool resolve, int32_t mipMode) {
    if (!texture->device) SetupD3DTexture(texture, mipMode);
    if (resolve && texture->device && texture->multisampleResolvePending) {
        GfxGL_Resolve(texture->device);
        texture->multisampleResolvePending = false;
    }
}

void GR_D3D_ReleaseTextureResources(CTexture* texture) {
    // A second release does nothing. The device pointer and the unpacked flag are set together in
    // SetupD3DTexture and must be cleared together here.
    if (!texture->device) return;
    texture->flags &= ~TEXFLAG_UNPACKED;
    GfxGL_ReleaseTexture(texture->device);
    MemoryManager::Free(texture->device);
    texture->device = nullptr;
    texture->multisampleResolvePending = false;
}

// Only the GL side goes: the record and its CPU pixels stay, so an ordinary texture can be rebuilt
// from its texels on next use. A render target has no such copy and comes back as a newly made
// one.
void GR_D3D_FlushTexture(CTexture* texture) {
    ForgetInBatch(texture);
    LeaveAllTargets(texture);
    GR_D3D_ReleaseTextureResources(texture);
}

void GR_D3D_FreeTexture(CTexture* texture) {
    if (!texture) return;
    ForgetInBatch(texture);
    // The back buffer is exempt, so it can be replaced while it is a target. For other textures
    // only the levels in use count; leftovers above the current level do not block the free and
    // are cleared by LeaveAllTargets.
    if (texture != g_tex.backBuffer) {
        for (int32_t level = 0; level <= g_tex.level; ++level) {
            for (CTexture* slot : g_tex.levels[level].colour) {
                if (slot == texture) {
                    Error_Runtime("Cannot free this surface - call surface_reset_target before calling surface_free\n");
                    return;
                }
            }
        }
    }
    LeaveAllTargets(texture);
    // A stale pointer left here could equal the address of a later texture, and the checked bind
    // would then skip it as already bound.
    for (CTexture*& stage : g_tex.stages) {
        if (stage == texture) stage = nullptr;
    }
    if (texture == g_tex.backBuffer) g_tex.backBuffer = nullptr;
    if (texture == g_tex.defaultTexture) g_tex.defaultTexture = nullptr;
    DeleteTexture(texture);
}

void GR_D3D_FlushAllTextures(bool all) {
    // Flushing leaves the record in the list, so following next afterwards is valid. The default
    // texture is not marked to be kept, but BindDefault rebuilds it on demand.
    for (CTexture* texture = g_tex.list; texture; texture = texture->next) {
        if (all || !(texture->flags & TEXFLAG_KEEP)) GR_D3D_FlushTexture(texture);
    }
}

namespace {

// Binds the default texture's view, made or resolved as needed; nothing without one.
void BindDefault(int32_t stage) {
    CTexture* fallback = g_tex.defaultTexture;
    if (fallback) GR_D3D_EnsureTexture(fallback, true, -1);
    GfxGL_BindTexture(stage, fallback ? fallback->device : nullptr);
}

// The checked form skips a texture already on the stage and refuses one that is a target of the
// current pushed level. The forced form does neither and binds regardless.
void BindTexture(int32_t stage, CTexture* texture, bool checked) {
    if (stage < 0 || stage >= GR_TEXTURE_STAGES) return;
    if (checked) {
        if (g_tex.stages[stage] == texture) return;
        // Only pushed levels are tested; level 0 targets may be bound here.
        if (g_tex.level > 0 && texture) {
            // Slot 0 fills the depth slot with the same texture, so a surface is named as a surface
            // first; the depth message is for a texture that only supplies the depth buffer.
            const TargetLevel& level = g_tex.levels[g_tex.level];
            for (CTexture* slot : level.colour) {
                if (slot == texture) {
                    MainConsole->Output("Trying to set texture that is also bound as surface - bailing...\n");
                    return;
                }
            }
            if (level.depth == texture) {
                MainConsole->Output("Trying to set texture that is also bound as depth buffer - bailing...\n");
                return;
            }
        }
    }
    if (!GR_D3D_IsReady()) return;
    // A stage going from empty to textured needs its sampler state sent again. The bit is 0x10
    // shifted by the stage, so stage 3 marks 0x80, within SO_DIRTY_SAMPLERS.
    if (!g_tex.stages[stage] && texture) StateManagerM::MarkDirty(0x10u << stage);
    if (texture) {
        GR_D3D_EnsureTexture(texture, true, -1);
        if (texture->device) {
            GfxGL_BindTexture(stage, texture->device);
            g_tex.stages[stage] = texture;
        } else {
            BindDefault(stage);
            // Recorded as empty rather than as the requested texture, so setting the same texture
            // again retries instead of returning early.
            g_tex.stages[stage] = nullptr;
        }
    } else {
        BindDefault(stage);
        g_tex.stages[stage] = nullptr;
    }
}

}  // namespace

void GR_D3D_SetTexture(int32_t stage, CTexture* texture) { BindTexture(stage, texture, true); }
void GR_D3D_SetTextureForced(int32_t stage, CTexture* texture) { BindTexture(stage, texture, false); }

CTexture* GR_D3D_GetStageTexture(int32_t stage) {
    return (stage >= 0 && stage < GR_TEXTURE_STAGES) ? g_tex.stages[stage] : nullptr;
}

void GR_D3D_UnbindAllStages() {
    for (int32_t stage = 0; stage < GR_TEXTURE_STAGES; ++stage) {
        BindDefault(stage);
        g_tex.stages[stage] = nullptr;
    }
}

bool GR_D3D_PushTarget() {
    // With 9 levels, eight pushes succeed from level 0 and the ninth returns false. A caller must
    // not pop after a failed push, or it would undo an earlier one.
    if (g_tex.level >= GR_TARGET_LEVELS - 1) return false;
    // The new level starts with the same targets, so nothing has to be bound until one is changed.
    g_tex.levels[g_tex.level + 1] = g_tex.levels[g_tex.level];
    ++g_tex.level;
    return true;
}

void GR_D3D_PopTarget() {
    // Must come before the level changes, while the targets the batch was meant for are still
    // bound. At level 0 the pop only binds the same targets again.
    FlushBatch();
    if (g_tex.level > 0) --g_tex.level;
    GR_D3D_ApplyTargets();
}

bool GR_D3D_SetTarget(int32_t slot, CTexture* texture) {
    FlushBatch();
    if (slot < 0 || slot >= GR_TARGET_SLOTS) return false;
    TargetLevel& level = g_tex.levels[g_tex.level];
    level.colour[slot] = texture;
    // Slot 0 also supplies the depth buffer, so clearing slot 0 clears depth with it; slots 1 to 3
    // leave depth alone.
    if (slot == 0) level.depth = texture;
    GR_D3D_ApplyTargets();
    return true;
}

CTexture* GR_D3D_GetTarget(int32_t slot) {
    return (slot >= 0 && slot < GR_TARGET_SLOTS) ? g_tex.levels[g_tex.level].colour[slot] : nullptr;
}

int32_t GR_D3D_GetTargetLevel() { return g_tex.level; }

void GR_D3D_ApplyTargets() {
    // The level's record is already updated by then, so a later call on a ready device binds what
    // was set.
    if (!GR_D3D_IsReady()) return;
    TargetLevel& level = g_tex.levels[g_tex.level];
    GfxGLTargetSet set;
    bool any = false;
    for (int32_t slot = 0; slot < GR_TARGET_SLOTS; ++slot) {
        CTexture* texture = level.colour[slot];
        if (!texture) continue;
        GR_D3D_EnsureTexture(texture, false, -1);
        if (!texture->device) continue;
        // Marked at binding time, not per draw, so a target bound but never drawn into is still
        // resolved at its next sampling or read.
        if (texture->device->msaaColour) texture->multisampleResolvePending = true;
        set.colour[slot] = texture->device;
        any = true;
        // A texture being drawn into may not be sampled at the same time.
        for (int32_t stage = 0; stage < GR_TEXTURE_STAGES; ++stage) {
            if (g_tex.stages[stage] == texture) GR_D3D_SetTextureForced(stage, nullptr);
        }
    }
    if (level.depth) {
        GR_D3D_EnsureTexture(level.depth, false, -1);
        if (level.depth->device && level.depth->device->depth) {
            set.depth = level.depth->device;
            any = true;
        }
    }
    // Also reached when targets are set but none of them could be given a device.
    if (!any) set.colour[0] = GR_D3D_GetSwapChain();
    GfxGL_BindTargets(set);
}

void GR_D3D_GetTargetSize(int32_t* width, int32_t* height) {
    for (CTexture* texture : g_tex.levels[g_tex.level].colour) {
        if (texture) {
            *width = texture->width;
            *height = texture->height;
            return;
        }
    }
    GR_D3D_GetWindowSize(width, height);
}

void GR_D3D_Clear(uint32_t colour, float depth, uint32_t /*stencil*/, uint32_t flags) {
    if (!GR_D3D_IsReady() || flags == 0) return;
    // What the batch holds was drawn before the clear.
    FlushBatch();
    int32_t targetWidth = 0, targetHeight = 0;
    GR_D3D_GetTargetSize(&targetWidth, &targetHeight);
    int32_t viewport[4];
    GR_D3D_GetViewport(&viewport[0], &viewport[1], &viewport[2], &viewport[3]);
    // Red sits in the low byte: 0xFF0000FF unpacks to red 1, green 0, blue 0, alpha 1.
    const float rgba[4] = {static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                           static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
                           static_cast<float>((colour >> 24) & 0xFF) / 255.0f};
    // On a 640 x 480 target, a viewport of 0, 0, 640, 480 counts as whole, while 0, 0, 320, 480
    // clears only the left half.
    bool whole = viewport[0] == 0 && viewport[1] == 0 && viewport[2] == targetWidth && viewport[3] == targetHeight;
    if (whole) {
        // The whole target: colour, and depth to 1.0 with stencil 0.
        GfxGL_Clear((flags & 1) != 0, rgba, (flags & 2) != 0, 1.0f, (flags & 2) != 0, 0, nullptr);
    } else {
        // Only the viewport's area: colour, and depth to the given value; stencil is left alone.
        GfxGL_Clear((flags & 1) != 0, rgba, (flags & 2) != 0, depth, false, 0, viewport);
    }
}

void GR_D3D_SetMaxTextureSize(int32_t size) { g_tex.maxTextureSize = size; }
int32_t GR_D3D_GetMaxTextureSize() { return g_tex.maxTextureSize; }

void GR_D3D_FreeDefaultTextures() {
    if (g_tex.defaultTexture) GR_D3D_FreeTexture(g_tex.defaultTexture);
    if (g_tex.backBuffer) GR_D3D_FreeTexture(g_tex.backBuffer);
    g_tex.defaultTexture = nullptr;
    g_tex.backBuffer = nullptr;
}

void GR_D3D_RecreateBackBufferTexture() {
    // Freeing empties the target slots that held the old texture, and the new one is not put in
    // them; that takes a GR_D3D_SetTarget call.
    if (g_tex.backBuffer) GR_D3D_FreeTexture(g_tex.backBuffer);
    int32_t width = 0, height = 0;
    GR_D3D_GetScreenSize(&width, &height);
    // Sizes are held to at least 1, since a zero size would yield a bare record that can never get
    // a device.
    g_tex.backBuffer = CTexture_Create(width > 0 ? width : 1, height > 0 ? height : 1, 1,
                                       TEXCREATE_RENDER_TARGET | TEXCREATE_KEEP, TEXTURE_FORMAT_RGBA8);
    GR_D3D_EnsureTexture(g_tex.backBuffer, true, -1);
}

void GR_D3D_CreateDefaultTextures() {
    GR_D3D_FreeDefaultTextures();
    int32_t size = NextPowerOfTwo(15, g_tex.maxTextureSize);
    g_tex.defaultTexture = CTexture_Create(size, size, 1, 0, TEXTURE_FORMAT_RGBA8);
    // Fills 16 * 16 * 4 = 1024 bytes, opaque white, at the usual size limits. It has to happen
    // before the first bind, which uploads these texels.
    std::memset(g_tex.defaultTexture->cpuBlock, 0xFF, static_cast<size_t>(size) * size * 4);
    GR_D3D_RecreateBackBufferTexture();
}

CTexture* GR_D3D_GetBackBufferTexture() { return g_tex.backBuffer; }
CTexture* GR_D3D_GetDefaultTexture() { return g_tex.defaultTexture; }

bool GR_D3D_ReadTexturePixels(CTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                              uint32_t* out) {
    if (!GR_D3D_IsReady() || !texture) return false;
    // Pending draws may target this texture, so they go out first; the resolve that follows then
    // includes them. On a false return the output buffer is untouched.
    FlushBatch();
    GR_D3D_EnsureTexture(texture, true, -1);
    if (!texture->device) return false;
    GfxGL_ReadPixels(texture->device, x, y, width, height, out);
    return true;
}
