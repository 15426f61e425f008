// surface.cpp - the surface table and the surface stack.
#include "gfx/texture/surface.h"

#include <map>

#include "gfx/device/device.h"
#include "gfx/device/device_links.h"
#include "gfx/texture/pixels.h"
#include "gfx/batch/quads.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_table.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/view.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/seam_registry.h"

namespace {

// Negative as a 32-bit value, so it equals no id that Create hands out, and it differs from the -1
// used for "no surface".
constexpr int32_t kNoAppSurface = static_cast<int32_t>(0xFEEEDEADu);
constexpr int32_t kDefaultFormat = 4;
// Pi / 180: the surface calls take degrees while the texture calls get radians, so 90 becomes
// about 1.5708.
constexpr float kDegreesToRadians = 0.017453292f;

// The drawing set-up as it was before a push to slot 0. GR_Surface_PopTarget compares it with the
// current state and puts it back.
struct SurfaceStackEntry {
    int32_t viewport[4];
    float viewArea[5];
    // The camera active at the push (version-2 mode), -1 for none, with its matrices.
    int32_t camera;
    CMatrix view, projection;
    uint8_t noCull;
    // All the slots, not just slot 0, so a pop also takes back slots 1 to 3 set since the push.
    int32_t targets[GR_TARGET_SLOTS];
};

struct SurfaceState {
    // A std::map keeps its elements in place, so a CSurface pointer stays good while others are
    // added or erased, until its own entry goes.
    std::map<int32_t, CSurface> table;
    int32_t nextId = 0;
    // What is bound now, by surface id, with -1 for no surface. The stack entries hold only the
    // earlier states.
    int32_t targets[GR_TARGET_SLOTS] = {-1, -1, -1, -1};
    SurfaceStackEntry stack[GR_SURFACE_STACK_SIZE] = {};
    int32_t count = 0;
    // Stand in for the application surface's id and size as long as the matching link is null.
    int32_t ownAppId = kNoAppSurface, ownAppWidth = -1, ownAppHeight = -1;
    GfxSurfaceLinks links;
};
SurfaceState g_surf;

// Answers a reference, so GR_Surface_FreeAll can reset the id through it wherever it is stored.
int32_t& AppId() { return g_surf.links.appSurfaceId ? *g_surf.links.appSurfaceId : g_surf.ownAppId; }
void SetAppSize(int32_t width, int32_t height) {
    (g_surf.links.appSurfaceWidth ? *g_surf.links.appSurfaceWidth : g_surf.ownAppWidth) = width;
    (g_surf.links.appSurfaceHeight ? *g_surf.links.appSurfaceHeight : g_surf.ownAppHeight) = height;
}
int32_t AppWidth() { return g_surf.links.appSurfaceWidth ? *g_surf.links.appSurfaceWidth : g_surf.ownAppWidth; }
int32_t AppHeight() { return g_surf.links.appSurfaceHeight ? *g_surf.links.appSurfaceHeight : g_surf.ownAppHeight; }

bool CamerasOn() { return g_surf.links.version2 && g_surf.links.version2(); }

// The view area, the camera that shows it and the no-cull switch, as the push finds them.
void SaveView(SurfaceStackEntry* entry) {
    entry->camera = -1;
    const bool camera = CamerasOn() && g_surf.links.saveCamera &&
                        g_surf.links.saveCamera(&entry->camera, entry->viewArea, &entry->view, &entry->projection);
    // The link may have written an id before answering false, so the camera is set back to -1 and
    // the plain view area is saved instead.
    if (!camera) {
        entry->camera = -1;
        GR_GetViewArea(&entry->viewArea[0], &entry->viewArea[1], &entry->viewArea[2], &entry->viewArea[3],
                       &entry->viewArea[4]);
    }
    entry->noCull = g_surf.links.getNoCull ? g_surf.links.getNoCull() : 0;
}

// Makes the view cover the surface exactly, through the camera link in version-2 mode and by a
// plain view area otherwise.
void ShowSurface(float width, float height) {
    if (CamerasOn() && g_surf.links.showSurfaceCamera) {
        g_surf.links.showSurfaceCamera(width, height);
    } else {
        GR_SetViewArea(0, 0, width, height, 0);
    }
}

// The camera saved with the entry gets back its area and matrices and is applied, so a camera
// with matrices of its own (a perspective one) draws on as before the push.
void RestoreView(const SurfaceStackEntry& entry) {
    if (CamerasOn() && g_surf.links.restoreCamera) {
        g_surf.links.restoreCamera(entry.camera, entry.viewArea, &entry.view, &entry.projection);
    } else {
        GR_SetViewArea(entry.viewArea[0], entry.viewArea[1], entry.viewArea[2], entry.viewArea[3], entry.viewArea[4]);
    }
}

bool IsCurrentTarget(int32_t id) {
    for (int32_t target : g_surf.targets) {
        if (target == id) return true;
    }
    return false;
}

CTexture* DeviceTexture(const CSurface* surface) {
    return surface && surface->texture >= 0 ? GR_Texture_GetTexture(surface->texture) : nullptr;
}

// A negative id makes a new surface; an id of 0 or more gives an existing surface a new texture
// under the same id, which is how GR_Surface_Resize keeps ids stable. Answers the id, or -1 on
// failure.
int32_t Create(int32_t width, int32_t height, int32_t id, bool special, int32_t format) {
    if (id >= 0) {
        // Callers cannot choose the id of a new surface: one that is not in the table fails.
        if (!GR_Surface_Get(id)) return -1;
    } else {
        id = g_surf.nextId;
        while (g_surf.table.count(id)) ++id;
        g_surf.table[id] = CSurface{id, 0, 0, 0};
        // Moves on even if the texture fails below, so the id of a failed surface is not used
        // again.
        g_surf.nextId = id + 1;
    }
    // A size of 0 or less can make no render target: the surface fails like any other.
    int32_t texture = width > 0 && height > 0 ? GR_Texture_CreateRenderTarget(width, height, true, special, format) : -1;
    // The entry is erased on failure, whether it was just added or already there. For the
    // application surface the cached size becomes 1 x 1 first.
    if (texture < 0) {
        if (id == AppId()) SetAppSize(1, 1);
        g_surf.table.erase(id);
        return -1;
    }
    CSurface& surface = g_surf.table[id];
    surface.texture = texture;
    surface.width = width;
    surface.height = height;
    if (id == AppId()) SetAppSize(width, height);
    return id;
}

}  // namespace

void GR_Surface_SetLinks(const GfxSurfaceLinks& links) { g_surf.links = links; }
// The check holds only when the application surface's three links and both GUI links are set; the
// no-cull and camera links are not part of it.
const SeamCheck kSurfaceLinksSeam("GR_Surface_SetLinks", SeamNeed::kAlways, [] {
    const GfxSurfaceLinks& l = g_surf.links;
    return l.appSurfaceId && l.appSurfaceWidth && l.appSurfaceHeight && l.inGuiPass && l.guiBeginDraw;
});

void GR_Surface_InitModule() {
    // The links are carried across the reset, so they may be set before or after this call.
    GfxSurfaceLinks links = g_surf.links;
    g_surf = SurfaceState{};
    g_surf.links = links;
    g_GfxLinks.freeAllSurfaces = GR_Surface_FreeAll;
}

int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id) {
    return Create(width, height, id, false, kDefaultFormat);
}

int32_t GR_Surface_CreateSpecial(int32_t width, int32_t height, int32_t id, int32_t format) {
    return Create(width, height, id, true, format);
}

bool GR_Surface_Exists(int32_t id) { return GR_Surface_Get(id) != nullptr; }
int32_t GR_Surface_CountLive() { return static_cast<int32_t>(g_surf.table.size()); }

// The pointer is good until the surface is erased; null for an unknown id.
CSurface* GR_Surface_Get(int32_t id) {
    auto it = g_surf.table.find(id);
    return it == g_surf.table.end() ? nullptr : &it->second;
}

int32_t GR_Surface_GetWidth(int32_t id) {
    // The application surface answers from its cached size, even while the table has no entry for
    // it.
    if (id == AppId()) return AppWidth();
    CSurface* surface = GR_Surface_Get(id);
    return surface ? surface->width : -1;
}

int32_t GR_Surface_GetHeight(int32_t id) {
    if (id == AppId()) return AppHeight();
    CSurface* surface = GR_Surface_Get(id);
    return surface ? surface->height : -1;
}

int32_t GR_Surface_GetTexture(int32_t id) {
    CSurface* surface = GR_Surface_Get(id);
    return surface ? surface->texture : -1;
}

// Frees only the texture. The entry still holds the old texture id afterwards, so GR_Surface_Free
// erases the entry and GR_Surface_ReleaseTexture resets it.
CSurface* GR_Surface_FreeTexture(int32_t id) {
    // The pop has to come first, as a texture that is still bound must not be freed.
    if (IsCurrentTarget(id)) GR_Surface_PopTarget();
    CSurface* surface = GR_Surface_Get(id);
    if (surface && surface->texture >= 0) GR_Texture_Free(surface->texture);
    return surface;
}

void GR_Surface_Free(int32_t id, bool force) {
    if (id == AppId() && !force) return;
    // Queued quads may still use this surface's texture, so they are drawn before it goes.
    VertexBuilder_Flush();
    GR_Surface_FreeTexture(id);
    g_surf.table.erase(id);
}

// Drops the texture but keeps the id and its entry, with no texture and size 0, so Create can fill
// it again.
bool GR_Surface_ReleaseTexture(int32_t id) {
    if (!GR_Surface_Get(id)) return false;
    VertexBuilder_Flush();
    CSurface* surface = GR_Surface_FreeTexture(id);
    if (surface) {
        surface->texture = -1;
        surface->width = 0;
        surface->height = 0;
    }
    if (id == AppId()) SetAppSize(1, 1);
    return true;
}

bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height) {
    // Refused for current targets and for those waiting in a saved entry, since a later pop would
    // go back to the old texture.
    if (GR_Surface_IsInStack(id)) {
        Error_Runtime("Surface in use via surface_set_target(). It can not be resized until it has been removed "
                      "from the surface stack.");
        return false;
    }
    GR_Surface_ReleaseTexture(id);
    // The released entry is still in the table, so Create finds the id and gives it the new
    // texture. Should that fail, the entry is gone and the answer is false.
    return GR_Surface_Create(width, height, id) >= 0;
}

namespace {

// Leaves every surface binding: the whole stack and the slots set without an entry. A surface still
// bound at a lower level, or in slot 1..3, must not reach the texture free, which refuses bound
// targets with a fatal error.
void UnbindEverySurface() {
    // A pop that answers false ends the loop.
    while (g_surf.count > 0 && GR_Surface_PopTarget()) {
    }
    while (GR_D3D_GetTargetLevel() > 0) GR_D3D_PopTarget();
    // Starts at 1: slot 0 is left to the level pops above, while these slots can be set without
    // any entry.
    for (int32_t slot = 1; slot < GR_TARGET_SLOTS; ++slot) {
        if (g_surf.targets[slot] >= 0) GR_D3D_SetTarget(slot, nullptr);
    }
    g_surf.count = 0;
    for (int32_t& target : g_surf.targets) target = -1;
}

}  // namespace

void GR_Surface_FreeAll() {
    // Must come before the loop below, which frees textures without looking at what is bound.
    UnbindEverySurface();
    for (auto& [id, surface] : g_surf.table) {
        if (surface.texture >= 0) GR_Texture_Free(surface.texture);
    }
    // nextId is left as it is, so ids from before are not handed out again; only
    // GR_Surface_InitModule starts over at 0.
    g_surf.table.clear();
    AppId() = kNoAppSurface;
}

// Both places are needed: after pushing surface 3 onto an empty stack, the entry holds -1 and only
// the current targets hold 3.
bool GR_Surface_IsInStack(int32_t id) {
    if (IsCurrentTarget(id)) return true;
    for (int32_t i = 0; i < g_surf.count; ++i) {
        for (int32_t target : g_surf.stack[i].targets) {
            if (target == id) return true;
        }
    }
    return false;
}

bool GR_Surface_GrabPixels(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                           std::vector<uint32_t>* out) {
    out->clear();
    if (!GR_D3D_IsReady()) return false;
    VertexBuilder_Flush();
    CTexture* texture = DeviceTexture(GR_Surface_Get(id));
    if (!texture) return false;
    // The sums are 64-bit so a large x or width cannot wrap round and pass as inside.
    const bool inside = x >= 0 && y >= 0 && static_cast<int64_t>(x) + width <= texture->width &&
                        static_cast<int64_t>(y) + height <= texture->height;
    if (inside) return GR_D3D_ReadPixels(texture, x, y, width, height, out);
    MainConsole->Output("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y,
                        width, height);
    // With some overlap this succeeds and the outside parts are zero. False can mean no overlap,
    // but also a size that is refused.
    if (GR_D3D_ReadPixels(texture, x, y, width, height, out)) return true;
    // Nothing of the rectangle lies on the surface: the grab is the zeroed block of its size.
    size_t bytes = 0;
    // Sorts out the sizes that can have no block: 0 or less, or above the limit.
    if (!GR_PixelBlockBytes(width, height, &bytes)) return false;
    out->assign(bytes / 4, 0u);
    return true;
}

// Slot 0 saves the current set-up as a new stack entry and binds the surface. Slots 1 to 3 add no
// entry; they are only set, and go back when a later pop restores the entry's targets.
bool GR_Surface_PushTarget(int32_t slot, int32_t id) {
    if (slot < 0 || slot >= GR_TARGET_SLOTS) return false;
    // Without a device (a headless run) the stack is kept all the same and nothing is drawn: a
    // set and its reset in the game's code pair up as they would in a window.
    if (id != g_surf.targets[slot]) VertexBuilder_Flush();
    CSurface* surface = GR_Surface_Get(id);
    if (!surface) {
        Error_Runtime("Trying to set a surface target that does not exist.");
        return false;
    }
    CTexture* texture = DeviceTexture(surface);
    if (texture && GR_D3D_IsReady()) GR_D3D_EnsureTexture(texture, false, -1);
    // Nothing can be drawn into a surface without a device texture: the push fails.
    if (!texture || (GR_D3D_IsReady() && !texture->device)) return false;
    // This limit is tested for slots 1 to 3 too, although they take no entry.
    if (g_surf.count >= GR_SURFACE_STACK_SIZE) {
        Error_Runtime("Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    if (slot != 0) {
        // The surface is already bound to this slot, so the device is left alone.
        if (g_surf.targets[slot] == id) return true;
        g_surf.targets[slot] = id;
        return GR_D3D_SetTarget(slot, texture);
    }

    // Everything is saved before the first change below, as the pop can only put back what the
    // entry holds.
    SurfaceStackEntry& entry = g_surf.stack[g_surf.count++];
    GR_D3D_GetViewport(&entry.viewport[0], &entry.viewport[1], &entry.viewport[2], &entry.viewport[3]);
    SaveView(&entry);
    for (int32_t i = 0; i < GR_TARGET_SLOTS; ++i) entry.targets[i] = g_surf.targets[i];
    // Pushing the current target again still takes an entry, so each set has its reset, but no
    // device level. Pushing 5 twice gives a depth of 2; the first pop finds no difference and
    // leaves the device bound to 5.
    if (g_surf.targets[0] == id) return true;

    if (!GR_D3D_PushTarget()) {
        Error_Runtime("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    if (!GR_D3D_SetTarget(0, texture)) return false;
    // The viewport and view follow the target, so (0, 0) is the surface's top left corner and one
    // unit is one texel.
    GR_SetViewport(0, 0, surface->width, surface->height);
    ShowSurface(static_cast<float>(surface->width), static_cast<float>(surface->height));
    g_surf.targets[0] = id;
    // The bounds worked out for the earlier view no longer fit the surface.
    GR_InvalidateViewBounds();
    return true;
}

// Undoes the last push to slot 0 along with slots set since. The device level is popped only when
// some slot differs from the entry, which mirrors the push that skips it for an unchanged target.
bool GR_Surface_PopTarget() {
    if (g_surf.count == 0) {
        Error_Runtime("Unbalanced surface stack. you are trying to pop a surface that has not been set.");
        return false;
    }
    const SurfaceStackEntry& entry = g_surf.stack[g_surf.count - 1];
    bool changed = false;
    for (int32_t slot = GR_TARGET_SLOTS - 1; slot >= 0; --slot) {
        if (g_surf.targets[slot] != entry.targets[slot]) changed = true;
    }
    if (changed) {
        // Drawing meant for the surface must go out while it is still bound.
        VertexBuilder_Flush();
        GR_D3D_PopTarget();
    }
    // Lowered before the test for an empty stack below. The entry stays readable, since popping
    // does not clear the array.
    --g_surf.count;
    for (int32_t i = 0; i < GR_TARGET_SLOTS; ++i) g_surf.targets[i] = entry.targets[i];
    // Put back whether or not the targets changed, as the switch may have been set since the push.
    if (g_surf.links.setNoCull) g_surf.links.setNoCull(entry.noCull);
    // Popping the last entry during the GUI pass starts the GUI set-up again instead of restoring
    // the saved viewport and view, even if the target did not change.
    if (g_surf.count == 0 && g_surf.links.inGuiPass && g_surf.links.inGuiPass()) {
        if (g_surf.links.guiBeginDraw) g_surf.links.guiBeginDraw();
    } else if (changed) {
        GR_SetViewport(entry.viewport[0], entry.viewport[1], entry.viewport[2], entry.viewport[3]);
        RestoreView(entry);
    }
    if (changed) GR_InvalidateViewBounds();
    return true;
}

int32_t GR_Surface_GetTarget() { return g_surf.targets[0]; }

int32_t GR_Surface_GetTargetExt(int32_t slot) {
    // An out-of-range slot answers -1, the same as a slot without a surface.
    return slot >= 0 && slot < GR_TARGET_SLOTS ? g_surf.targets[slot] : -1;
}

int32_t GR_Surface_StackDepth() { return g_surf.count; }
int32_t GR_Surface_AppSurfaceId() { return AppId(); }

void GR_Surface_Draw(int32_t id, float x, float y) {
    if (CSurface* surface = GR_Surface_Get(id)) GR_Texture_Draw(surface->texture, x, y);
}

void GR_Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float angleDegrees,
                        uint32_t colour, float alpha) {
    if (CSurface* surface = GR_Surface_Get(id)) {
        GR_Texture_DrawExt(surface->texture, 0, 0, x, y, xscale, yscale, angleDegrees * kDegreesToRadians, colour,
                           alpha);
    }
}

void GR_Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha) {
    CSurface* surface = GR_Surface_Get(id);
    // The surface's size is divided by below, and a released surface has size 0. A requested size
    // of 0 or less draws nothing.
    if (!surface || width <= 0 || height <= 0 || surface->width <= 0 || surface->height <= 0) return;
    // The size becomes a scale: 100 wide on a surface 50 wide gives an xscale of 2.
    GR_Texture_DrawExt(surface->texture, 0, 0, x, y, width / static_cast<float>(surface->width),
                       height / static_cast<float>(surface->height), 0, colour, alpha);
}

bool GR_Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                         float yscale, uint32_t colour, float alpha) {
    CSurface* surface = GR_Surface_Get(id);
    if (!surface) {
        Error_Report("Trying to use non-existing surface.", false);
        return false;
    }
    // The 0 after the scales is the angle: parts are drawn unrotated, and GR_Surface_DrawGeneral
    // is the call that can turn them.
    GR_Texture_DrawPart(surface->texture, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
    return true;
}

void GR_Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angleDegrees, uint32_t colour1, uint32_t colour2,
                            uint32_t colour3, uint32_t colour4, float alpha) {
    if (CSurface* surface = GR_Surface_Get(id)) {
        // Takes four colours but a single alpha for the whole quad; only the angle is converted on
        // the way.
        GR_Texture_DrawGeneral(surface->texture, left, top, width, height, x, y, xscale, yscale,
                               angleDegrees * kDegreesToRadians, colour1, colour2, colour3, colour4, alpha);
    }
}

void GR_Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, bool tileHorizontally,
                          bool tileVertically, float left, float top, float width, float height, uint32_t colour,
                          float alpha) {
    if (CSurface* surface = GR_Surface_Get(id)) {
        GR_Texture_DrawTiled(surface->texture, 0, 0, x, y, xscale, yscale, tileHorizontally, tileVertically, left, top,
                             width, height, colour, alpha);
    }
}
