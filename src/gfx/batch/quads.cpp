// quads.cpp - the textured-quad drawers by texture id and by texture-page entry.
#include "gfx/batch/quads.h"

#include <algorithm>
#include <cmath>

#include "gfx/device/device.h"
#include "gfx/device/device_links.h"
#include "gfx/state/draw_state.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_table.h"
#include "gfx/texture/tpage_entry.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/view.h"
#include "runtime/support/seam_registry.h"

namespace {

// Turns textured rectangles into vertices for the shared vertex builder. A draw call resolves its
// id or page entry to a live texture, works out corner positions around an anchor, derives texture
// coordinates from the entry's reciprocal sizes, and writes position, coordinates, colour and the
// current depth into space the builder hands out. Page entries take extra steps: zero target sizes
// are repaired first, then a requested part is clipped to the stored image before its coordinates
// are scaled to the source rectangle. The tiled drawers repeat one image over an area and bound
// their loops by it. When the builder refuses space the quad is dropped, yet the draw still
// answers true. The camera query held here only decides whether page tiling is allowed.
Seam<GfxCamera2DQuery> g_camera2D{"GR_SetCamera2DQuery"};

// Corner positions of an unrotated or rotated rectangle of offsets from an anchor: TL, TR, BR, BL.
struct Corners {
    float x[4], y[4];
};

// The offsets are already scaled and are measured from the anchor (x, y), which is also the pivot.
// With y growing downwards, a positive angle turns towards smaller y: at a quarter turn the offset
// (10, 0) lands at (x, y - 10). Below the threshold the sine and cosine are skipped, so the
// corners are plain sums.
Corners MakeCorners(float x, float y, float left, float top, float right, float bottom, float angle, float threshold) {
    const float dx[4] = {left, right, right, left};
    const float dy[4] = {top, top, bottom, bottom};
    Corners c;
    if (std::fabs(angle) < threshold) {
        for (int i = 0; i < 4; ++i) {
            c.x[i] = x + dx[i];
            c.y[i] = y + dy[i];
        }
        return c;
    }
    float s = std::sin(angle), k = std::cos(angle);
    for (int i = 0; i < 4; ++i) {
        c.x[i] = x + dx[i] * k + dy[i] * s;
        c.y[i] = y - dx[i] * s + dy[i] * k;
    }
    return c;
}

// The second texture coordinate arrives as w, because v is the vertex pointer. Depth is read anew
// for each vertex, so a quad takes whatever depth is current when it is written.
inline void QuadsPut(Vertex24* v, float x, float y, float u, float w, uint32_t colour) {
    *v = {u, w, colour, x, y, GR_GetDepth()};
}

// The standard order TL, TR, BR, BR, BL, TL.
void WriteStandard(CTexture* texture, const Corners& c, float u0, float v0, float u1, float v1,
                   const uint32_t colours[4]) {
    // Six vertices make two triangles that share the TL-BR diagonal, so the TL and BR corners are
    // written twice with the same colour word. On a null result nothing is written and the caller
    // is not told.
    Vertex24* v = static_cast<Vertex24*>(VertexBuilder_AllocVerts(PRIM_TRIANGLELIST, texture, 24, 6));
    if (!v) return;
    QuadsPut(&v[0], c.x[0], c.y[0], u0, v0, colours[0]);
    QuadsPut(&v[1], c.x[1], c.y[1], u1, v0, colours[1]);
    QuadsPut(&v[2], c.x[2], c.y[2], u1, v1, colours[2]);
    QuadsPut(&v[3], c.x[2], c.y[2], u1, v1, colours[2]);
    QuadsPut(&v[4], c.x[3], c.y[3], u0, v1, colours[3]);
    QuadsPut(&v[5], c.x[0], c.y[0], u0, v0, colours[0]);
}

void FillColours(uint32_t out[4], uint32_t word) { out[0] = out[1] = out[2] = out[3] = word; }

// A live texture-table entry with its texture, or null.
GRTextureEntry* LiveEntry(int32_t id) {
    // Existence is checked before the entry is fetched, and an entry without a texture counts as
    // dead, so callers may use the texture pointer without another test.
    GRTextureEntry* entry = GR_Texture_Exists(id) ? GR_Texture_GetEntry(id) : nullptr;
    return entry && entry->texture ? entry : nullptr;
}

// The page behind a page entry, or null when the entry names no live texture.
GRTextureEntry* PageOf(const CTPageEntry* entry) { return entry ? LiveEntry(entry->texture) : nullptr; }

// PartUV divides by both target sizes, so this has to run before it. The repair stays in the entry
// for later draws.
void FixTargetSize(CTPageEntry* entry) {
    if (entry->targetWidth == 0) entry->targetWidth = 1;
    if (entry->targetHeight == 0) entry->targetHeight = 1;
}

// The source rectangle of a page entry in texture coordinates.
void SourceUV(const CTPageEntry* e, const GRTextureEntry* page, float* u0, float* v0, float* u1, float* v1) {
    *u0 = e->sourceX * page->rcpWidth;
    *v0 = e->sourceY * page->rcpHeight;
    *u1 = (e->sourceX + e->sourceWidth) * page->rcpWidth;
    *v1 = (e->sourceY + e->sourceHeight) * page->rcpHeight;
}

// The clipped part of a page entry (frame coordinates in, stored-image coordinates out).
struct PagePart {
    float x, y;            // the anchor after the cut margins moved it
    float column, row;     // first column and row inside the stored image
    float width, height;
};

// Finds which part of the stored image a requested frame rectangle covers. The stored image begins
// at (targetX, targetY) within the frame, so a request starting in the trimmed margin loses that
// margin and its anchor moves to compensate. With targetX 4, left 0, width 10, xscale 2 and angle
// 0, the cut is 4: the width becomes 6, the column 0, and x moves right by 8. The shift is
// truncated to whole units.
bool ClipPart(const CTPageEntry* e, float left, float top, float width, float height, float x, float y, float xscale,
              float yscale, float angle, PagePart* out) {
    float s = std::sin(angle), k = std::cos(angle);
    float column, row;
    if (left < e->targetX) {
        float cut = e->targetX - left;
        column = 0;
        width -= cut;
        x += std::trunc(cut * k * xscale);
        y -= std::trunc(cut * s * yscale);
    } else {
        column = left - e->targetX;
    }
    // The vertical cut moves the anchor along the rotated downward axis, which is why the sine
    // goes to x and the cosine to y, the reverse of the horizontal cut above.
    if (top < e->targetY) {
        float cut = e->targetY - top;
        row = 0;
        height -= cut;
        x += std::trunc(cut * s * xscale);
        y += std::trunc(cut * k * yscale);
    } else {
        row = top - e->targetY;
    }
    // Overhang on the right or bottom only shortens the part; the anchor is its top left corner
    // and need not move. This must follow the cuts above, since it uses the final column and row.
    width = std::min(width, e->targetWidth - column);
    height = std::min(height, e->targetHeight - row);
    *out = {x, y, column, row, width, height};
    // The output is filled in even when this is false. False means the request lies wholly outside
    // the stored image, which the callers treat as a finished draw, not as an error.
    return width > 0 && height > 0;
}

// Stored-image units are converted to source units by the ratio of the two sizes. With a source
// width of 32 and a target width of 64 the ratio is 0.5, so column 10 and width 20 read source
// columns 5 to 15 past sourceX.
void PartUV(const CTPageEntry* e, const GRTextureEntry* page, const PagePart& p, float* u0, float* v0, float* u1,
            float* v1) {
    float sx = static_cast<float>(e->sourceWidth) / static_cast<float>(e->targetWidth);
    float sy = static_cast<float>(e->sourceHeight) / static_cast<float>(e->targetHeight);
    *u0 = (e->sourceX + p.column * sx) * page->rcpWidth;
    *u1 = (e->sourceX + (p.column + p.width) * sx) * page->rcpWidth;
    *v0 = (e->sourceY + p.row * sy) * page->rcpHeight;
    *v1 = (e->sourceY + (p.row + p.height) * sy) * page->rcpHeight;
}

bool CameraIs2D() { return !g_camera2D || g_camera2D(); }

}  // namespace

void GR_SetCamera2DQuery(GfxCamera2DQuery query) { g_camera2D = query; }
bool GR_CameraIs2D() { return CameraIs2D(); }

// Corners are taken as given, with no rotation and no test that the texture is live. The colour
// words go into the vertices unchanged, so alpha must already be packed into them.
void GR_Texture_AddQuad(CTexture* texture, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                        float y4, float u0, float v0, float u1, float v1, uint32_t colour1, uint32_t colour2,
                        uint32_t colour3, uint32_t colour4) {
    const Corners c = {{x1, x2, x3, x4}, {y1, y2, y3, y4}};
    const uint32_t colours[4] = {colour1, colour2, colour3, colour4};
    WriteStandard(texture, c, u0, v0, u1, v1, colours);
}

// ---- by texture id ----

bool GR_Texture_Draw(int32_t id, float x, float y) {
    GRTextureEntry* e = LiveEntry(id);
    if (!e) return false;
    float w = e->width, h = e->height;
    // An angle of 0 under a threshold of 1 always takes the unrotated path.
    Corners c = MakeCorners(x, y, 0, 0, w, h, 0, 1);
    WriteStandard(e->texture, c, 0, 0, w * e->rcpWidth, h * e->rcpHeight, GR_QuadCornerColours(0xFFFFFF, GR_GetAlpha()));
    return true;
}

bool GR_Texture_DrawExt(int32_t id, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                        float angle, uint32_t colour, float alpha) {
    GRTextureEntry* e = LiveEntry(id);
    if (!e) return false;
    // An entry without a size is given one of 8 by 8 with matching reciprocals, and keeps it. The
    // far texture coordinate then comes to 8 * 0.125 = 1, so the quad spans the whole texture
    // instead of collapsing to nothing.
    if (e->width == 0 || e->height == 0) {
        e->width = e->height = 8;
        e->rcpWidth = e->rcpHeight = 0.125f;
    }
    // The origin is scaled together with the image, so the origin point stays on (x, y) and the
    // quad turns about it. With xorigin 16, width 32 and xscale 2 the offsets run from -32 to 32.
    float left = -xorigin * xscale, top = -yorigin * yscale;
    float right = e->width * xscale + left, bottom = e->height * yscale + top;
    Corners c = MakeCorners(x, y, left, top, right, bottom, angle, GR_QUAD_ROTATE_THRESHOLD);
    uint32_t colours[4];
    FillColours(colours, GR_ColourWithAlpha(colour, alpha));
    WriteStandard(e->texture, c, 0, 0, e->width * e->rcpWidth, e->height * e->rcpHeight, colours);
    return true;
}

bool GR_Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                         float yscale, float angle, uint32_t colour, float alpha) {
    GRTextureEntry* e = LiveEntry(id);
    if (!e) return false;
    // A part has no origin: its top left corner sits on (x, y) and is the pivot. The rectangle is
    // not clipped to the texture, so one that reaches outside gives coordinates beyond the
    // texture's edge.
    Corners c = MakeCorners(x, y, 0, 0, width * xscale, height * yscale, angle, GR_QUAD_ROTATE_THRESHOLD);
    uint32_t colours[4];
    FillColours(colours, GR_ColourWithAlpha(colour, alpha));
    WriteStandard(e->texture, c, left * e->rcpWidth, top * e->rcpHeight, (left + width) * e->rcpWidth,
                  (top + height) * e->rcpHeight, colours);
    return true;
}

bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, uint32_t colour1, uint32_t colour2,
                            uint32_t colour3, uint32_t colour4, float alpha) {
    GRTextureEntry* e = LiveEntry(id);
    if (!e) return false;
    // The general threshold is ten times finer, so an angle of 0.0005 is rotated here but drawn
    // straight by GR_Texture_DrawPart.
    Corners c = MakeCorners(x, y, 0, 0, width * xscale, height * yscale, angle, GR_QUAD_ROTATE_THRESHOLD_GENERAL);
    const uint32_t colours[4] = {GR_ColourWithAlpha(colour1, alpha), GR_ColourWithAlpha(colour2, alpha),
                                 GR_ColourWithAlpha(colour3, alpha), GR_ColourWithAlpha(colour4, alpha)};
    WriteStandard(e->texture, c, left * e->rcpWidth, top * e->rcpHeight, (left + width) * e->rcpWidth,
                  (top + height) * e->rcpHeight, colours);
    return true;
}

namespace {

// The first tile position along one axis: the anchor rounded, moved back to the first tile that
// reaches into [low, ...).
int32_t FirstTile(float anchor, int32_t step, bool tiling, float low) {
    // The negated comparison also catches NaN. Without this the rounded anchor might not fit the
    // 32-bit integer it is converted to.
    if (!(std::fabs(anchor) < 2.0e9f)) anchor = 0.0f;
    int32_t s = static_cast<int32_t>(std::lrint(anchor));
    if (!tiling) return s;
    // The remainder is moved into the range -step + 1 to 0, then the loop walks forward to the
    // first tile that reaches low. For anchor 70, step 32 and low 40: 70 % 32 = 6, which becomes
    // -26, then 6, then 38, whose tile ends at 70. The step must be above zero, which the caller
    // ensures.
    s %= step;
    if (s >= 1) s -= step;
    while (low > static_cast<float>(s + step)) s += step;
    return s;
}

// How many tiles of `step` units make one at least a pixel across, `span` units being the visible
// extent over the viewport's width (or height); 1 when one tile already is.
float TilesPerPixel(float step, int32_t span, bool across) {
    int32_t x, y, width, height;
    GR_D3D_GetViewport(&x, &y, &width, &height);
    const int32_t pixels = across ? width : height;
    // An empty viewport or view would make the ratio below zero, infinite or meaningless, so tiles
    // are then left unmerged.
    if (pixels <= 0 || span <= 0) return 1.0f;
    const float unitsPerPixel = static_cast<float>(span) / static_cast<float>(pixels);
    // A span of 6400 units over 640 pixels is 10 units per pixel. A step of 3 then needs ceil(10 /
    // 3) = 4 tiles in a run, while a step of 10 or more stays at 1.
    return step >= unitsPerPixel ? 1.0f : std::ceil(unitsPerPixel / step);
}

}  // namespace

bool GR_Texture_DrawTiled(int32_t id, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                          bool tileHorizontally, bool tileVertically, float left, float top, float width, float height,
                          uint32_t colour, float alpha) {
    GRTextureEntry* e = LiveEntry(id);
    if (!e) return false;
    float scaledWidth = e->width * xscale, scaledHeight = e->height * yscale;
    // The range is tested before the conversion to int32_t, because converting a float that does
    // not fit is undefined. Written as negations, the tests reject NaN as well.
    if (!(std::fabs(scaledWidth) < 2.0e9f) || !(std::fabs(scaledHeight) < 2.0e9f)) return false;
    int32_t tw = static_cast<int32_t>(scaledWidth), th = static_cast<int32_t>(scaledHeight);
    // A scaled size under one unit, or a negative one, has no usable step: the remainder in
    // FirstTile would divide by zero or the loops below would never advance.
    if (tw <= 0 || th <= 0) return false;
    uint32_t word = GR_ColourWithRoundedAlpha(colour, alpha);
    float u1 = e->width * e->rcpWidth, v1 = e->height * e->rcpHeight;
    int32_t firstColumn = FirstTile(x, tw, tileHorizontally, left);
    int32_t firstRow = FirstTile(y, th, tileVertically, top);
    // The counters are 64-bit so that adding the step near the top of the 32-bit range cannot
    // overflow. An axis that does not tile passes its loop test once and leaves through the break
    // at the end of the body.
    for (int64_t g = firstColumn; !tileHorizontally || static_cast<float>(g) < left + width; g += tw) {
        for (int64_t h = firstRow; !tileVertically || static_cast<float>(h) < top + height; h += th) {
            float gx = static_cast<float>(g) - xorigin * xscale, hy = static_cast<float>(h) - yorigin * yscale;
            // Each tile is its own four-vertex fan in the order TL, TR, BR, BL. A refused request
            // skips that tile and the loop carries on.
            Vertex24* v = static_cast<Vertex24*>(VertexBuilder_AllocVerts(PRIM_TRIANGLEFAN, e->texture, 24, 4));
            if (v) {
                QuadsPut(&v[0], gx, hy, 0, 0, word);
                QuadsPut(&v[1], gx + scaledWidth, hy, u1, 0, word);
                QuadsPut(&v[2], gx + scaledWidth, hy + scaledHeight, u1, v1, word);
                QuadsPut(&v[3], gx, hy + scaledHeight, 0, v1, word);
            }
            if (!tileVertically) break;
        }
        if (!tileHorizontally) break;
    }
    return true;
}

// ---- by texture-page entry ----

bool GR_TPageEntry_Draw(CTPageEntry* entry, float x, float y) {
    GRTextureEntry* page = PageOf(entry);
    if (!page) return false;
    FixTargetSize(entry);
    // The stored image is placed inside its frame by the trimmed margin, so (x, y) remains the
    // frame's top left corner.
    float x0 = x + entry->targetX, y0 = y + entry->targetY;
    Corners c = MakeCorners(x0, y0, 0, 0, entry->targetWidth, entry->targetHeight, 0, 1);
    float u0, v0, u1, v1;
    SourceUV(entry, page, &u0, &v0, &u1, &v1);
    WriteStandard(page->texture, c, u0, v0, u1, v1, GR_QuadCornerColours(0xFFFFFF, GR_GetAlpha()));
    return true;
}

bool GR_TPageEntry_DrawExt(CTPageEntry* entry, float xorigin, float yorigin, float x, float y, float xscale,
                           float yscale, float angle, uint32_t colour, float alpha) {
    GRTextureEntry* page = PageOf(entry);
    if (!page) return false;
    FixTargetSize(entry);
    // The origin is given in frame coordinates, so the margin is taken off before scaling. With
    // xorigin 16, targetX 4 and xscale 2 the left offset is -24, and the quad still turns about
    // the frame's origin point.
    float left = -(xorigin - entry->targetX) * xscale, top = -(yorigin - entry->targetY) * yscale;
    float right = entry->targetWidth * xscale + left, bottom = entry->targetHeight * yscale + top;
    Corners c = MakeCorners(x, y, left, top, right, bottom, angle, GR_QUAD_ROTATE_THRESHOLD);
    float u0, v0, u1, v1;
    SourceUV(entry, page, &u0, &v0, &u1, &v1);
    WriteStandard(page->texture, c, u0, v0, u1, v1, GR_QuadCornerColours(colour, alpha));
    return true;
}

bool GR_TPageEntry_DrawPart(CTPageEntry* entry, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, uint32_t colour, float alpha) {
    GRTextureEntry* page = PageOf(entry);
    if (!page) return false;
    FixTargetSize(entry);
    PagePart p;
    // A part that lies entirely in the trimmed margin has nothing to show, so the call succeeds
    // without asking for vertices.
    if (!ClipPart(entry, left, top, width, height, x, y, xscale, yscale, angle, &p)) return true;
    Corners c = MakeCorners(p.x, p.y, 0, 0, p.width * xscale, p.height * yscale, angle, GR_QUAD_ROTATE_THRESHOLD);
    float u0, v0, u1, v1;
    PartUV(entry, page, p, &u0, &v0, &u1, &v1);
    const uint32_t* colours = GR_QuadCornerColours(colour, alpha);
    Vertex24* v = static_cast<Vertex24*>(VertexBuilder_AllocVerts(PRIM_TRIANGLELIST, page->texture, 24, 6));
    if (!v) return true;
    // Triangles TL-TR-BL and TR-BR-BL.
    QuadsPut(&v[0], c.x[0], c.y[0], u0, v0, colours[0]);
    QuadsPut(&v[1], c.x[1], c.y[1], u1, v0, colours[1]);
    QuadsPut(&v[2], c.x[3], c.y[3], u0, v1, colours[3]);
    QuadsPut(&v[3], c.x[1], c.y[1], u1, v0, colours[1]);
    QuadsPut(&v[4], c.x[2], c.y[2], u1, v1, colours[2]);
    QuadsPut(&v[5], c.x[3], c.y[3], u0, v1, colours[3]);
    return true;
}

bool GR_TPageEntry_DrawGeneral(CTPageEntry* entry, float left, float top, float width, float height, float x, float y,
                               float xscale, float yscale, float angle, uint32_t colour1, uint32_t colour2,
                               uint32_t colour3, uint32_t colour4, float alpha) {
    GRTextureEntry* page = PageOf(entry);
    if (!page) return false;
    FixTargetSize(entry);
    PagePart p;
    if (!ClipPart(entry, left, top, width, height, x, y, xscale, yscale, angle, &p)) return true;
    Corners c = MakeCorners(p.x, p.y, 0, 0, p.width * xscale, p.height * yscale, angle,
                            GR_QUAD_ROTATE_THRESHOLD_GENERAL);
    float u0, v0, u1, v1;
    PartUV(entry, page, p, &u0, &v0, &u1, &v1);
    uint32_t colours[4] = {GR_ColourWithRoundedAlpha(colour1, alpha), GR_ColourWithRoundedAlpha(colour2, alpha),
                           GR_ColourWithRoundedAlpha(colour3, alpha), GR_ColourWithRoundedAlpha(colour4, alpha)};
    // This works on the array in place, so it has to come after the alpha is packed and before the
    // words are passed on by value.
    GR_ApplyCornerIds(colours);
    GR_Texture_AddQuad(page->texture, c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2], c.x[3], c.y[3], u0, v0, u1, v1,
                       colours[0], colours[1], colours[2], colours[3]);
    return true;
}

bool GR_TPageEntry_DrawTiled(CTPageEntry* entry, float xorigin, float yorigin, float x, float y, float xscale,
                             float yscale, bool tileHorizontally, bool tileVertically, uint32_t colour, float alpha) {
    GRTextureEntry* page = PageOf(entry);
    if (!page) return false;
    if (xscale < 0.0001f || yscale < 0.0001f) return false;
    // When tiling does not apply, the frame is drawn once at its position, with its origin
    // honoured.
    if ((g_GfxShell.dataMajorVersion >= 2 && !CameraIs2D()) || (!tileHorizontally && !tileVertically)) {
        return GR_TPageEntry_DrawExt(entry, xorigin, yorigin, x, y, xscale, yscale, 0, colour, alpha);
    }
    FixTargetSize(entry);
    const GfxViewBounds bounds = GR_GetViewBounds();
    // The step is the full frame size, not the stored image's size, so trimmed margins remain as
    // gaps between neighbouring images.
    float A = entry->frameWidth * xscale, B = entry->frameHeight * yscale;
    if (!(A > 0) || !(B > 0)) return true;
    // Tiles smaller than a pixel are drawn in runs of whole tiles at least a pixel across, each run
    // one image stretched over it: the work stays bounded by the pixels covered, whatever the scale.
    const float runX = tileHorizontally ? TilesPerPixel(A, bounds.right - bounds.left, true) : 1.0f;
    const float runY = tileVertically ? TilesPerPixel(B, bounds.bottom - bounds.top, false) : 1.0f;
    // Step and scale grow by the same factor, so each stretched image still fills its run exactly
    // as one image fills a single tile.
    A *= runX;
    B *= runY;
    xscale *= runX;
    yscale *= runY;
    int64_t columns = 1, rows = 1;
    if (tileHorizontally) {
        float lb = static_cast<float>(bounds.left), rb = static_cast<float>(bounds.right);
        // The start is brought to less than two steps before the left bound while keeping its
        // phase. For x 250, bound 100 and step 64: fmod(150, 64) = 22, so x becomes 22 + 100 - 64
        // = 58.
        x = std::fmod(x - lb, A) + lb - A;
        // The two extra columns make up for the early start. For bounds 100 to 740 and step 64
        // this is 703 / 64 + 2, cut to 12; from 58 they reach 826, past the right bound.
        columns = static_cast<int64_t>((rb - lb + A - 1) / A + 2);
    }
    if (tileVertically) {
        float tb = static_cast<float>(bounds.top), bb = static_cast<float>(bounds.bottom);
        y = std::fmod(y - tb, B) + tb - B;
        rows = static_cast<int64_t>((bb - tb + B - 1) / B + 2);
    }
    if (columns <= 0 || rows <= 0) return true;
    float u0, v0, u1, v1;
    SourceUV(entry, page, &u0, &v0, &u1, &v1);
    const uint32_t* corner = GR_QuadCornerColours(colour, alpha);
    const uint32_t colours[4] = {corner[0], corner[1], corner[2], corner[3]};
    const float imageWidth = entry->targetWidth * xscale, imageHeight = entry->targetHeight * yscale;
    const int64_t tiles = columns * rows;
    const int32_t maxVerts = VertexBuilder_GetMaxVerts();
    int64_t tile = 0;
    Vertex24* v = nullptr;
    int64_t room = 0;  // tiles left in the current request
    float top = y + entry->targetY * yscale;
    for (int64_t r = 0; r < rows; ++r, top += B) {
        float left = x + entry->targetX * xscale;
        for (int64_t col = 0; col < columns; ++col, left += A, ++tile) {
            if (room == 0) {
                // Vertices are requested in blocks as large as the builder allows, cut to whole
                // tiles. With 500 tiles left and a limit of 1000, the 3000 wanted become 1000,
                // then 996, which is room for 166 tiles. The next block is requested once those
                // are used up.
                int64_t remaining = (tiles - tile) * 6;
                int32_t n = static_cast<int32_t>(std::min<int64_t>(remaining, maxVerts));
                if (n > 6) n -= n % 6;
                v = static_cast<Vertex24*>(VertexBuilder_AllocVerts(PRIM_TRIANGLELIST, page->texture, 24, n));
                // Unlike the drawer by texture id, a refused request ends the whole draw; blocks
                // already filled stay submitted.
                if (!v) return true;
                room = n / 6;
            }
            float right = left + imageWidth, bottom = top + imageHeight;
            // The order starts at the bottom left, so the colour words go to BL, TL, TR, BR here,
            // not to TL, TR, BR, BL as in WriteStandard.
            QuadsPut(&v[0], left, bottom, u0, v1, colours[0]);
            QuadsPut(&v[1], left, top, u0, v0, colours[1]);
            QuadsPut(&v[2], right, top, u1, v0, colours[2]);
            QuadsPut(&v[3], right, top, u1, v0, colours[2]);
            QuadsPut(&v[4], right, bottom, u1, v1, colours[3]);
            QuadsPut(&v[5], left, bottom, u0, v1, colours[0]);
            v += 6;
            --room;
        }
    }
    return true;
}
