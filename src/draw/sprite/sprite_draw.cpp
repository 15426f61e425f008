// sprite_draw.cpp - turning a sprite frame into textured quads: frame selection, view culling by
// the bounding radius, and the page-entry or texture drawers for each way a frame is drawn.
#include "draw/sprite/sprite_draw.h"

#include <algorithm>
#include <cmath>

#include "datafile/game_header.h"
#include "draw/skeleton/skeleton_sprite.h"
#include "draw/sprite/sprite.h"
#include "draw/sprite/sprite_table.h"
#include "gfx/device/device_links.h"
#include "gfx/state/draw_state.h"
#include "gfx/batch/quads.h"
#include "gfx/texture/texture_table.h"
#include "gfx/device/view.h"
#include "runtime/instance/instance.h"
#include "runtime/support/console.h"

namespace {

// Non-zero switches off view culling in Draw, DrawInstance, DrawSimple and DrawGeneral until it is
// set back. The flag is global and nothing here resets it, so a caller that turns it on should
// turn it off again.
uint8_t g_noCull = 0;
// The instance whose skeleton state applies to the draw in progress. It is a borrowed pointer:
// CSprite::DrawInstance swaps it for the length of a skeleton draw, and outside code sets it
// through Sprite_SetCurrentInstance.
CInstance* g_current = nullptr;

constexpr float kPiF = 3.1415927f;
constexpr int32_t kProfileKindSprite = 6;
constexpr int32_t kProfileDraw = 15;
constexpr int32_t kProfileDrawSimple = 16;

// Brackets a draw in the profiler by scope, so that early returns, such as a culled sprite, still
// close the section they opened.
class ProfileMark {
public:
    explicit ProfileMark(int32_t id) {
        const InstanceServices& s = Instance_Services();
        // The end hook is kept from construction, so the destructor calls the one that was
        // installed when the section began. Either hook may be null and is then skipped.
        m_end = s.profileEnd;
        if (s.profileBegin) s.profileBegin(kProfileKindSprite, id);
    }
    ~ProfileMark() {
        if (m_end) m_end();
    }

private:
    void (*m_end)() = nullptr;
};

// A camera that draws in 3D sees more than the 2D bounds say: what the bounds would cull is drawn.
bool CameraOverridesCulling() { return g_GameHeader.version2 && !GR_CameraIs2D(); }

// Tests the square of half-size r around x, y against the view. Touching an edge counts as inside.
// With the view's left edge at 0 and x at -20, r = 16 is outside (16 < 20) and r = 32 is inside. A
// NaN position fails the comparisons and counts as outside.
bool InsideBounds(float x, float y, float r) {
    // The bounds are refreshed before they are read, so a view changed since the last draw is the
    // one tested.
    GR_UpdateViewBounds();
    const GfxViewBounds b = GR_GetTransformedViewBounds();
    return r >= b.top - y && r >= y - b.bottom && r >= b.left - x && r >= x - b.right;
}

// An image as a whole number for wrapping; values no 64-bit integer holds (and NaN) give 0.
int64_t WholeImage(double v) { return std::fabs(v) < 9.0e18 ? static_cast<int64_t>(v) : 0; }

// Frame index of an instance: its image index truncated toward zero, then wrapped.
int64_t InstanceImage(CInstance* inst) { return WholeImage(inst->GetImageIndex()); }

// Rounds down, where InstanceImage truncates, so the two differ below zero. For a sprite of 4
// frames, image -0.5 becomes -1 here and wraps to frame 3, while an instance at -0.5 shows frame
// 0.
int64_t FloorImage(float image) { return WholeImage(std::floor(static_cast<double>(image))); }

// The name can still be null, as it is until SetName runs, and printing a null through %s is
// undefined, so an empty string stands in.
void ReportUndrawable(const CSprite* s) { MainConsole->Output("Error attempting to draw sprite %s\n", s->Name() ? s->Name() : ""); }

}  // namespace

void Sprite_SetNoCull(uint8_t on) { g_noCull = on; }
uint8_t Sprite_GetNoCull() { return g_noCull; }
void Sprite_SetCurrentInstance(CInstance* inst) { g_current = inst; }
CInstance* Sprite_GetCurrentInstance() { return g_current; }

// Does nothing for a null instance or when its sprite_index finds no sprite.
void Sprite_DrawInstance(CInstance* inst) {
    if (const CSprite* s = inst ? Sprite_Get(inst->sprite_index) : nullptr) s->DrawInstance(inst);
}

// ---- scaled and rotated ----

void CSprite::Draw(float image, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                   float alpha) const {
    // Comes before WrapFrame, which takes the image modulo the frame count and needs a count above
    // zero.
    if (m_frameCount <= 0) return;
    const ProfileMark mark(kProfileDraw);
    const int32_t frame = WrapFrame(FloorImage(image));
    // Skeletons are never culled here. Other kinds are tested unless 3D drawing or the no-cull
    // flag is on, and even a failed test is overruled by a camera that is not 2D.
    if (m_kind != SPRITE_KIND_SKELETON && !g_GfxShell.drawing3D && !g_noCull) {
        // The larger absolute scale keeps the radius positive for mirrored sprites and big enough
        // on both axes: radius 20 at scales -2 and 1 gives 40.
        const float r = std::max(std::fabs(m_radius * xscale), std::fabs(m_radius * yscale));
        if (!InsideBounds(x, y, r) && !CameraOverridesCulling()) return;
    }
    if (m_kind == SPRITE_KIND_SKELETON) {
        // The skeleton gets the raw fractional image, not the wrapped frame. g_current is left
        // alone, so it is still whichever instance was set before, unlike in DrawInstance.
        if (m_skeleton) m_skeleton->Draw(image, x, y, xscale, yscale, angle, colour, alpha, this);
        return;
    }
    if (m_kind == SPRITE_KIND_VECTOR) {
        DrawVector(frame, static_cast<float>(m_xorigin), static_cast<float>(m_yorigin), x, y, xscale, yscale, angle,
                   colour, alpha);
        return;
    }
    if (m_kind != SPRITE_KIND_BITMAP) return;
    // The bitmap drawers take radians, so 90 degrees becomes about 1.5708. The vector and skeleton
    // paths are handed the angle in degrees.
    const float radians = angle * kPiF / 180.0f;
    // Page entries win whenever the sprite has them, borrowed or owned. Its own texture is used
    // only without entries.
    const bool drawn = HasEntries()
                           ? GR_TPageEntry_DrawExt(Entry(frame), static_cast<float>(m_xorigin),
                                                   static_cast<float>(m_yorigin), x, y, xscale, yscale, radians, colour,
                                                   alpha)
                           : GR_Texture_DrawExt(TextureId(frame), static_cast<float>(m_xorigin),
                                                static_cast<float>(m_yorigin), x, y, xscale, yscale, radians, colour,
                                                alpha);
    if (!drawn) ReportUndrawable(this);
}

// Same path as Draw, with position, scale, angle, blend and alpha taken from the instance.
void CSprite::DrawInstance(CInstance* inst) const {
    if (m_frameCount <= 0 || !inst) return;
    const ProfileMark mark(kProfileDraw);
    const float x = inst->x, y = inst->y;
    if (m_kind != SPRITE_KIND_SKELETON && !g_GfxShell.drawing3D && !g_noCull) {
        const float r = std::max(std::fabs(m_radius * inst->ImageXScale()), std::fabs(m_radius * inst->ImageYScale()));
        if (!InsideBounds(x, y, r) && !CameraOverridesCulling()) return;
    }
    if (m_kind == SPRITE_KIND_SKELETON) {
        // The instance drawn is the current one: its own skeleton state poses and hears the events.
        CInstance* saved = g_current;
        g_current = inst;
        if (m_skeleton)
            m_skeleton->Draw(inst->GetImageIndex(), x, y, inst->ImageXScale(), inst->ImageYScale(), inst->ImageAngle(),
                             inst->ImageBlend(), inst->ImageAlpha(), this);
        // Puts back the previous instance, so a draw made while another instance is being drawn
        // leaves the outer one current.
        g_current = saved;
        return;
    }
    // Wrapped only after the skeleton branch, which takes the image index unwrapped.
    const int32_t frame = WrapFrame(InstanceImage(inst));
    if (m_kind == SPRITE_KIND_VECTOR) {
        DrawVector(frame, static_cast<float>(m_xorigin), static_cast<float>(m_yorigin), x, y, inst->ImageXScale(),
                   inst->ImageYScale(), inst->ImageAngle(), inst->ImageBlend(), inst->ImageAlpha());
        return;
    }
    if (m_kind != SPRITE_KIND_BITMAP) return;
    const float radians = inst->ImageAngle() * kPiF / 180.0f;
    const bool drawn =
        HasEntries()
            ? GR_TPageEntry_DrawExt(Entry(frame), static_cast<float>(m_xorigin), static_cast<float>(m_yorigin), x, y,
                                    inst->ImageXScale(), inst->ImageYScale(), radians, inst->ImageBlend(),
                                    inst->ImageAlpha())
            : GR_Texture_DrawExt(TextureId(frame), static_cast<float>(m_xorigin), static_cast<float>(m_yorigin), x, y,
                                 inst->ImageXScale(), inst->ImageYScale(), radians, inst->ImageBlend(), inst->ImageAlpha());
    if (!drawn) ReportUndrawable(this);
}

// ---- unscaled ----

void CSprite::DrawSimple(int32_t image, float x, float y) const {
    if (m_frameCount <= 0) return;
    const ProfileMark mark(kProfileDrawSimple);
    // The scale is 1 here, so the stored radius serves unchanged.
    if (m_kind != SPRITE_KIND_SKELETON && !g_noCull && !InsideBounds(x, y, static_cast<float>(m_radius)) &&
        !CameraOverridesCulling())
        return;
    if (m_kind == SPRITE_KIND_SKELETON) {
        // Like a vector sprite, an unscaled skeleton draw is white and opaque whatever the draw alpha.
        if (m_skeleton) m_skeleton->Draw(float(image), x, y, 1, 1, 0, 0xFFFFFF, 1.0f, this);
        return;
    }
    if (m_kind == SPRITE_KIND_VECTOR) {
        DrawVector(WrapFrame(image), static_cast<float>(m_xorigin), static_cast<float>(m_yorigin), x, y, 1, 1, 0,
                   0xFFFFFFFFu, 1);
        return;
    }
    if (m_kind != SPRITE_KIND_BITMAP) return;
    const int32_t frame = WrapFrame(image);
    // The plain drawers take a top-left corner rather than an origin, so the origin is subtracted
    // first: origin 8, 8 drawn at 100, 50 starts at 92, 42.
    const float left = x - static_cast<float>(m_xorigin), top = y - static_cast<float>(m_yorigin);
    const bool drawn = HasEntries() ? GR_TPageEntry_Draw(Entry(frame), left, top) : GR_Texture_Draw(TextureId(frame), left, top);
    if (!drawn) ReportUndrawable(this);
}

void CSprite::DrawInstanceSimple(CInstance* inst) const {
    if (!inst) return;
    // Wrapping first brings the 64-bit image down to a frame index that fits the 32-bit parameter.
    // DrawSimple wraps it again, which leaves an index already in range as it is.
    DrawSimple(WrapFrame(InstanceImage(inst)), inst->x, inst->y);
}

// ---- parts, stretching, tiling, four corners ----

void CSprite::DrawPart(int32_t image, float left, float top, float width, float height, float x, float y, float xscale,
                       float yscale, uint32_t colour, float alpha) const {
    // Bitmap sprites only; other kinds draw nothing and report nothing. The origin is not applied
    // and there is no culling.
    if (m_frameCount <= 0 || m_kind != SPRITE_KIND_BITMAP) return;
    const int32_t frame = WrapFrame(image);
    const bool drawn =
        HasEntries()
            ? GR_TPageEntry_DrawPart(Entry(frame), left, top, width, height, x, y, xscale, yscale, 0, colour, alpha)
            : GR_Texture_DrawPart(TextureId(frame), left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
    if (!drawn) ReportUndrawable(this);
}

void CSprite::DrawGeneral(int32_t image, float left, float top, float width, float height, float x, float y,
                          float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                          float alpha) const {
    if (m_frameCount <= 0 || m_kind != SPRITE_KIND_BITMAP) return;
    const float a = angle * kPiF / 180.0f;
    if (!g_noCull) {
        const float s = std::max(xscale, yscale);
        const float c = std::cos(a), sn = std::sin(a);
        // Finds the centre of the rotated part, with y growing downwards, and a radius of half its
        // diagonal. A 30 x 40 part at 100, 100 with scale 1 has its centre at 115, 120 and radius
        // 25; turned by 90 degrees the centre moves to 120, 85.
        const float cx = x + (c * width / 2 + sn * height / 2) * s;
        const float cy = y - (sn * width / 2 - c * height / 2) * s;
        const float r = std::sqrt(width * width + height * height) * s * 0.5f;
        if (!InsideBounds(cx, cy, r) && !CameraOverridesCulling()) return;
    }
    const int32_t frame = WrapFrame(image);
    const bool drawn = HasEntries() ? GR_TPageEntry_DrawGeneral(Entry(frame), left, top, width, height, x, y, xscale,
                                                                yscale, a, c1, c2, c3, c4, alpha)
                                    : GR_Texture_DrawGeneral(TextureId(frame), left, top, width, height, x, y, xscale,
                                                             yscale, a, c1, c2, c3, c4, alpha);
    if (!drawn) ReportUndrawable(this);
}

void CSprite::DrawPos(int32_t image, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha) const {
    // The texture coordinates come from a page entry, so a sprite without entries returns
    // silently. An entry whose texture is missing or not in use is reported instead.
    if (m_frameCount <= 0 || m_kind != SPRITE_KIND_BITMAP || !HasEntries()) return;
    CTPageEntry* e = Entry(WrapFrame(image));
    GRTextureEntry* t = e ? GR_Texture_GetEntry(e->texture) : nullptr;
    if (!t || !t->texture || !t->inUse) {
        ReportUndrawable(this);
        return;
    }
    // Turns the entry's pixel rectangle into texture coordinates: sourceX 64 and sourceWidth 32
    // with rcpWidth 1/256 give 0.25 to 0.375. Only the stored rectangle is mapped, so a cropped
    // frame has its kept pixels stretched over the four corners.
    const float u0 = e->sourceX * t->rcpWidth, v0 = e->sourceY * t->rcpHeight;
    const float u1 = (e->sourceX + e->sourceWidth) * t->rcpWidth, v1 = (e->sourceY + e->sourceHeight) * t->rcpHeight;
    const uint32_t* corners = GR_QuadCornerColours(colour, alpha);
    GR_Texture_AddQuad(t->texture, x1, y1, x2, y2, x3, y3, x4, y4, u0, v0, u1, v1, corners[0], corners[1], corners[2],
                       corners[3]);
}

void CSprite::DrawStretched(int32_t image, float x, float y, float width, float height, uint32_t colour,
                            float alpha) const {
    // Zero or negative target sizes draw nothing, so this call cannot mirror. The checks on the
    // sprite's own size protect the divisions below.
    if (m_frameCount <= 0 || width <= 0 || height <= 0 || m_width <= 0 || m_height <= 0) return;
    const int32_t frame = WrapFrame(image);
    // A 32 x 16 sprite stretched to 64 x 64 gets scales 2 and 4. The origin is passed as 0, 0, so
    // x, y is the top-left corner whatever origin the sprite has.
    const float xs = width / static_cast<float>(m_width), ys = height / static_cast<float>(m_height);
    if (m_kind == SPRITE_KIND_VECTOR) {
        DrawVector(frame, 0, 0, x, y, xs, ys, 0, colour, alpha);
        return;
    }
    if (m_kind != SPRITE_KIND_BITMAP) return;
    const bool drawn = HasEntries() ? GR_TPageEntry_DrawExt(Entry(frame), 0, 0, x, y, xs, ys, 0, colour, alpha)
                                    : GR_Texture_DrawExt(TextureId(frame), 0, 0, x, y, xs, ys, 0, colour, alpha);
    if (!drawn) ReportUndrawable(this);
}

void CSprite::DrawTiled(int32_t image, float x, float y, float xscale, float yscale, bool tileH, bool tileV, float left,
                        float top, float width, float height, uint32_t colour, float alpha) const {
    // No radius test is made in this method, since a circle around x, y says nothing about where
    // the repeats land.
    if (m_frameCount <= 0) return;
    if (m_kind == SPRITE_KIND_VECTOR) {
        DrawVectorTiled(WrapFrame(image), x, y, xscale, yscale, tileH, tileV, left, top, width, height, colour, alpha);
        return;
    }
    if (m_kind != SPRITE_KIND_BITMAP) return;
    const int32_t frame = WrapFrame(image);
    const float ox = static_cast<float>(m_xorigin), oy = static_cast<float>(m_yorigin);
    // The region left, top, width, height goes to the texture drawer, as it does to the vector
    // one; the page-entry drawer is not given it.
    const bool drawn = HasEntries() ? GR_TPageEntry_DrawTiled(Entry(frame), ox, oy, x, y, xscale, yscale, tileH, tileV,
                                                              colour, alpha)
                                    : GR_Texture_DrawTiled(TextureId(frame), ox, oy, x, y, xscale, yscale, tileH, tileV,
                                                           left, top, width, height, colour, alpha);
    if (!drawn) ReportUndrawable(this);
}
