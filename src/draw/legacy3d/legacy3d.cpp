// legacy3d.cpp - the 3D switch, the legacy projections, the 3D staging list and the six shapes.
#include "draw/legacy3d/legacy3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "draw/sprite/sprite_draw.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/device_links.h"
#include "gfx/device/matrix.h"
#include "gfx/device/view.h"
#include "gfx/state/draw_state.h"
#include "gfx/state/state_manager.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_table.h"
#include "gfx/texture/tpage_entry.h"

namespace {

constexpr float kPi = 3.1415927f;

// Holds the one primitive in progress, so primitives cannot be nested: a new begin overwrites
// whatever was staged. The array has room for 1001 vertices while the largest capacity is 1000, so
// the write in Stage stays in bounds.
struct StagingList {
    Vertex36 vertices[PRIM3D_MAX_VERTS];
    int32_t count = 0;
    int32_t kind = 0;
    int32_t capacity = 0;
    int32_t textureId = -1;
    bool hasEntry = false;
    CTPageEntry entry{};
    float pageWidth = 1.0f, pageHeight = 1.0f;
};
StagingList g_list;

// While this is set, GR_Prim3D_End hands primitives here and the batcher gets nothing. The context
// is passed back untouched.
Prim3DSink g_sink = nullptr;
void* g_sinkContext = nullptr;

// The limits also keep a flush from cutting an element in two: 1000 points or 500 whole lines, and
// 333 whole triangles. Strips and fans may be cut because FlushFull carries vertices over. The 0
// for other kinds makes Stage drop their vertices.
int32_t CapacityOf(int32_t kind) {
    switch (kind) {
        case PRIM3D_POINTS: case PRIM3D_LINES: case PRIM3D_LINE_STRIP: case PRIM3D_TRIANGLE_STRIP:
        case PRIM3D_TRIANGLE_FAN: return 1000;
        case PRIM3D_TRIANGLES: return 999;  // a whole number of triangles
        default: return 0;
    }
}

// A vertex without a colour of its own takes the draw colour with bit 0 cleared; one with a
// colour sets bit 0, so a model can tell the two apart when it recolours.
uint32_t DrawColourWord() { return GR_GetColour() & 0xFFFFFFFEu; }

// Packs alpha into the top byte over a 24-bit colour and drops any higher bits of the colour. For
// example colour 0x204060 with alpha 0.5 gives 127 (127.5 cut off), so the word is 0x7F204061.
uint32_t OwnColourWord(int32_t colour, float alpha) {
    float a = alpha > 1.0f ? 1.0f : alpha;
    // A NaN fails both range comparisons, so a != a catches it; converting it to an integer below
    // would be undefined.
    a = a < 0.0f || a != a ? 0.0f : a;
    const uint32_t byte = static_cast<uint32_t>(a * 255.0f);
    return (byte << 24) | ((uint32_t(colour) | 1u) & 0xFFFFFFu);
}

void FlushFull();

// Every vertex function ends up here, whatever it supplies; the capacity check and the
// texture-page mapping therefore live in one place.
void Stage(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v) {
    if (g_list.capacity <= 0) return;  // a kind outside 1..6 draws nothing
    // The check comes before the append, so a list is flushed only when another vertex really
    // follows. A primitive that ends exactly at its capacity goes out once, through GR_Prim3D_End.
    if (g_list.count >= g_list.capacity) FlushFull();
    if (g_list.hasEntry) {
        // Maps coordinates relative to the entry onto its page. With sourceX 64, targetWidth 32
        // and a page 256 wide, u = 0 becomes 0.25 and u = 1 becomes 0.375; u = 2 gives 0.5, which
        // lies outside the entry's own area.
        u = (float(g_list.entry.targetWidth) * u + float(g_list.entry.sourceX)) / g_list.pageWidth;
        v = (float(g_list.entry.targetHeight) * v + float(g_list.entry.sourceY)) / g_list.pageHeight;
    }
    g_list.vertices[g_list.count++] = Vertex36{x, y, z, nx, ny, nz, colour, u, v};
}

// A list that reached its capacity is handed over; what the primitive needs to go on is kept.
void FlushFull() {
    // The carried vertices are copied to a local array first, because they are written back over
    // the start of the same list. For a strip of 1000, vertices 998 and 999 are kept, and the next
    // one completes the triangle 998, 999, 1000.
    const int32_t handed = g_list.count;
    Vertex36 keep[3];
    int32_t kept = 0;
    const Vertex36* v = g_list.vertices;
    switch (g_list.kind) {
        case PRIM3D_LINE_STRIP:
            if (handed >= 1) keep[kept++] = v[handed - 1];
            break;
        case PRIM3D_TRIANGLE_STRIP:
            if (handed >= 2) {
                // An odd count repeats the first kept vertex so the winding of what follows holds.
                if (handed % 2 == 1) keep[kept++] = v[handed - 2];
                keep[kept++] = v[handed - 2];
                keep[kept++] = v[handed - 1];
            }
            break;
        case PRIM3D_TRIANGLE_FAN:
            if (handed >= 1) {
                keep[kept++] = v[0];
                keep[kept++] = v[handed - 1];
            }
            break;
        default: break;
    }
    // The end call leaves count, kind and texture as they were, so the rest of the primitive
    // continues with the same settings once the kept vertices and their count are put in place.
    GR_Prim3D_End();
    std::memcpy(g_list.vertices, keep, sizeof(Vertex36) * size_t(kept));
    g_list.count = kept;
}

// The shapes draw with texture repeat on, flushed before and after so that it leaks nowhere.
class ShapeFrame {
public:
    // The old setting is read before the body changes it, and the flush comes before the change so
    // that vertices already batched are drawn with the setting they were submitted under.
    ShapeFrame() : m_repeat(GR_GetTextureRepeat()) {
        VertexBuilder_Flush();
        GR_SetTextureRepeat(true);
    }
    // Runs on early returns too, so a wall or floor of zero length still restores the setting. The
    // shape's vertices must be flushed before that.
    ~ShapeFrame() {
        VertexBuilder_Flush();
        GR_SetTextureRepeat(m_repeat);
    }
    ShapeFrame(const ShapeFrame&) = delete;
    ShapeFrame& operator=(const ShapeFrame&) = delete;

private:
    bool m_repeat;
};

// The shapes emit their vertices through this variant, which uses the draw colour. That is why a
// model counts the shape commands among those it may have to recolour.
void NT(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    GR_Prim3D_VertexNormalTexture(x, y, z, nx, ny, nz, u, v);
}

// The rim of the round shapes: n + 1 points, the last repeating the first.
struct Circle {
    int32_t n;
    // One more than the largest step count, for the closing point at index n.
    float c[129], s[129];
    float cx, cy, rx, ry;
    Circle(float x1, float y1, float x2, float y2, int32_t steps) {
        // Steps of 0 become 3, the fewest that enclose an area, and 500 becomes 128, which the
        // arrays can hold.
        n = std::clamp(steps, 3, 128);
        for (int32_t j = 0; j <= n; ++j) {
            const float angle = float(2 * j) * kPi / float(n);
            c[j] = float(std::cos(double(angle)));
            s[j] = float(std::sin(double(angle)));
        }
        cx = (x1 + x2) * 0.5f;
        cy = (y1 + y2) * 0.5f;
        // Half the box, with its sign: x1 = 10 and x2 = 30 give centre 20 and radius 10. Swapped
        // corners give a negative radius, which mirrors the rim and with it the winding.
        rx = (x2 - x1) * 0.5f;
        ry = (y2 - y1) * 0.5f;
    }
    float X(int32_t j) const { return c[j] * rx + cx; }
    float Y(int32_t j) const { return s[j] * ry + cy; }
};

// Walks the rim from n down to 0, against the direction of the cylinder's top cap, so that the
// face is wound to look along -z as its normal does. Every vertex has the same texture
// coordinates.
void BottomFan(const Circle& k, float z1, const Legacy3DTexture& texture) {
    GR_Prim3D_Begin(PRIM3D_TRIANGLE_FAN, texture);
    NT(k.cx, k.cy, z1, 0, 0, -1, 0, 0);
    for (int32_t j = k.n; j >= 0; --j) NT(k.X(j), k.Y(j), z1, 0, 0, -1, 0, 0);
    GR_Prim3D_End();
}

// Setting a matrix and invalidating the view bounds belong together; SetProjectionMatrix and the
// model's draw keep to the same pairing.
void SetView(const GfxVec3& eye, const GfxVec3& target, const GfxVec3& up) {
    CMatrix view;
    Matrix_BuildLookAt(&view, &eye, &target, &up);
    GR_SetMatrix(MATRIX_VIEW, &view);
    GR_InvalidateViewBounds();
}

void SetProjectionMatrix(const CMatrix& projection) {
    GR_SetMatrix(MATRIX_PROJECTION, &projection);
    GR_InvalidateViewBounds();
}

}  // namespace

bool GR_Set3DMode(bool on) {
    // Does its work only on a change, so repeated calls cost no flush. The flush precedes the
    // switch because vertices already batched belong to the old mode.
    if (on != g_GfxShell.drawing3D) {
        VertexBuilder_Flush();
        g_GfxShell.drawing3D = on;
        GR_SetPerspective(on);
        GR_SetHidden(on);
    }
    return true;
}

bool GR_Get3DMode() { return g_GfxShell.drawing3D; }

void GR_SetProjection(float xfrom, float yfrom, float zfrom, float xto, float yto, float zto, float xup, float yup,
                      float zup) {
    // Replaces the view matrix only; the projection matrix and the sprite culling setting stay as
    // they were.
    SetView({xfrom, yfrom, zfrom}, {xto, yto, zto}, {xup, yup, zup});
}

void GR_SetProjectionExt(float xfrom, float yfrom, float zfrom, float xto, float yto, float zto, float xup, float yup,
                         float zup, float angle, float aspect, float znear, float zfar) {
    GR_SetProjection(xfrom, yfrom, zfrom, xto, yto, zto, xup, yup, zup);
    CMatrix projection;
    // The angle arrives in degrees and the matrix builder is given radians.
    Matrix_BuildPerspectiveFov(&projection, angle * MATRIX_DEG_TO_RAD, aspect, znear, zfar);
    SetProjectionMatrix(projection);
    Sprite_SetNoCull(0);
}

void GR_SetProjectionOrtho(float x, float y, float width, float height, float angle) {
    const float cx = x + width * 0.5f, cy = y + height * 0.5f;
    // The angle is in degrees and is negated. At 0 the up vector below is (0, 1, 0); at 90, r is
    // -pi/2 and the up vector is about (-1, 0, 0).
    const float r = angle * -3.1415927f / 180.0f;
    // The eye stands 16000 in front of the z = 0 plane, so the near and far distances of 1 and
    // 32000 cover world z from -15999 to 16000. Changing one of these numbers means changing the
    // others.
    SetView({cx, cy, -16000.0f}, {cx, cy, 0.0f}, {float(std::sin(double(r))), float(std::cos(double(r))), 0.0f});
    CMatrix projection;
    Matrix_BuildOrtho(&projection, width, -height, 1.0f, 32000.0f);
    SetProjectionMatrix(projection);
    Sprite_SetNoCull(1);
}

void GR_SetProjectionPerspective(float x, float y, float width, float height, float angle) {
    const float cx = x + width * 0.5f, cy = y + height * 0.5f;
    const float r = angle * -0.017453292f;
    // The eye distance equals the width so that the plane z = 0 shows the requested rectangle. For
    // 640 by 480 the window at near distance 1 is 1 by 0.75, which at distance 640 has grown to
    // 640 by 480.
    SetView({cx, cy, -width}, {cx, cy, 0.0f}, {float(std::sin(double(r))), float(std::cos(double(r))), 0.0f});
    CMatrix projection;
    Matrix_BuildPerspective(&projection, width / width, height / width, 1.0f, 32000.0f);
    SetProjectionMatrix(projection);
    Sprite_SetNoCull(0);
}

// Starts afresh and discards vertices that were staged but never ended. When a texture argument
// has both an entry and an id, the entry wins.
void GR_Prim3D_Begin(int32_t kind, const Legacy3DTexture& texture) {
    g_list.count = 0;
    g_list.kind = kind;
    g_list.capacity = CapacityOf(kind);
    g_list.textureId = -1;
    g_list.hasEntry = false;
    if (texture.entry) {
        g_list.hasEntry = true;
        // Copied, so the mapping in Stage does not depend on the caller's entry staying unchanged
        // until the end call.
        g_list.entry = *texture.entry;
        g_list.textureId = texture.entry->texture;
        CTexture* page = GR_Texture_Exists(g_list.textureId) ? GR_Texture_GetTexture(g_list.textureId) : nullptr;
        // The fallback of 1 keeps the division in Stage defined when the page is missing or has no
        // size.
        g_list.pageWidth = page && page->width > 0 ? float(page->width) : 1.0f;
        g_list.pageHeight = page && page->height > 0 ? float(page->height) : 1.0f;
    } else if (texture.id != -1 && GR_Texture_Exists(texture.id)) {
        // An id that is not in the table leaves textureId at -1. Coordinates given with a plain id
        // are staged unchanged, since hasEntry stays false.
        g_list.textureId = texture.id;
    }
}

// Parts a variant does not supply are staged as zero, so all eight share the one vertex layout.
void GR_Prim3D_Vertex(float x, float y, float z) { Stage(x, y, z, 0, 0, 0, DrawColourWord(), 0, 0); }
void GR_Prim3D_VertexColour(float x, float y, float z, int32_t colour, float alpha) {
    Stage(x, y, z, 0, 0, 0, OwnColourWord(colour, alpha), 0, 0);
}
void GR_Prim3D_VertexTexture(float x, float y, float z, float u, float v) {
    Stage(x, y, z, 0, 0, 0, DrawColourWord(), u, v);
}
void GR_Prim3D_VertexTextureColour(float x, float y, float z, float u, float v, int32_t colour, float alpha) {
    Stage(x, y, z, 0, 0, 0, OwnColourWord(colour, alpha), u, v);
}
void GR_Prim3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz) {
    Stage(x, y, z, nx, ny, nz, DrawColourWord(), 0, 0);
}
void GR_Prim3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, int32_t colour, float alpha) {
    Stage(x, y, z, nx, ny, nz, OwnColourWord(colour, alpha), 0, 0);
}
void GR_Prim3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    Stage(x, y, z, nx, ny, nz, DrawColourWord(), u, v);
}
void GR_Prim3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                         int32_t colour, float alpha) {
    Stage(x, y, z, nx, ny, nz, OwnColourWord(colour, alpha), u, v);
}

void GR_Prim3D_End() {
    // An unknown kind or an empty list is dropped silently. The count is not reset here, so
    // GR_Prim3D_Staged can still read the vertices afterwards.
    if (g_list.kind < PRIM3D_POINTS || g_list.kind > PRIM3D_TRIANGLE_FAN || g_list.count <= 0) return;
    if (g_sink) {
        // The sink receives a pointer into the shared staging array, which the next begin reuses,
        // so it must copy what it wants to keep. The texture is not passed; the sink's owner has
        // to know it.
        g_sink(g_sinkContext, g_list.kind, g_list.count, g_list.vertices);
        return;
    }
    // Looked up again at the end rather than remembered from the begin, so a texture freed in
    // between gives a null texture and not a stale pointer.
    CTexture* texture = GR_Texture_Exists(g_list.textureId) ? GR_Texture_GetTexture(g_list.textureId) : nullptr;
    void* out = VertexBuilder_AllocVerts(g_list.kind, texture, 36, g_list.count);
    // The stride of 36 passed above and sizeof(Vertex36) must agree, as the copy fills the
    // allocated block exactly. If no block is returned, the primitive is skipped.
    if (out) std::memcpy(out, g_list.vertices, sizeof(Vertex36) * size_t(g_list.count));
}

// Points into the live list, so the contents change with the next begin. After a full list was
// flushed, only the carried vertices and those added since are counted.
const Vertex36* GR_Prim3D_Staged(int32_t* count) {
    *count = g_list.count;
    return g_list.vertices;
}

// There is one sink at a time: attaching replaces the previous one, and detaching does not bring
// it back.
void GR_Prim3D_Attach(Prim3DSink sink, void* context) {
    g_sink = sink;
    g_sinkContext = context;
}

void GR_Prim3D_Detach() {
    g_sink = nullptr;
    g_sinkContext = nullptr;
}

void GR_Draw3D_Block(float x1, float y1, float z1, float x2, float y2, float z2, const Legacy3DTexture& texture,
                     float h, float v) {
    ShapeFrame frame;
    // Six faces of two triangles make 36 vertices. Corners are not shared, because each face needs
    // its own normal and its own texture range from 0 to h and v. The normals are fixed, so
    // swapped corners change the winding but not the normals.
    GR_Prim3D_Begin(PRIM3D_TRIANGLES, texture);
    // bottom, top
    NT(x1, y1, z1, 0, 0, -1, 0, 0); NT(x1, y2, z1, 0, 0, -1, 0, v); NT(x2, y2, z1, 0, 0, -1, h, v);
    NT(x2, y2, z1, 0, 0, -1, h, v); NT(x2, y1, z1, 0, 0, -1, h, 0); NT(x1, y1, z1, 0, 0, -1, 0, 0);
    NT(x1, y1, z2, 0, 0, 1, 0, 0); NT(x2, y1, z2, 0, 0, 1, h, 0); NT(x2, y2, z2, 0, 0, 1, h, v);
    NT(x2, y2, z2, 0, 0, 1, h, v); NT(x1, y2, z2, 0, 0, 1, 0, v); NT(x1, y1, z2, 0, 0, 1, 0, 0);
    // side y2, side x2
    NT(x1, y2, z1, 0, 1, 0, 0, 0); NT(x1, y2, z2, 0, 1, 0, 0, v); NT(x2, y2, z2, 0, 1, 0, h, v);
    NT(x2, y2, z2, 0, 1, 0, h, v); NT(x2, y2, z1, 0, 1, 0, h, 0); NT(x1, y2, z1, 0, 1, 0, 0, 0);
    NT(x2, y2, z1, 1, 0, 0, 0, 0); NT(x2, y2, z2, 1, 0, 0, 0, v); NT(x2, y1, z2, 1, 0, 0, h, v);
    NT(x2, y1, z2, 1, 0, 0, h, v); NT(x2, y1, z1, 1, 0, 0, h, 0); NT(x2, y2, z1, 1, 0, 0, 0, 0);
    // side y1, side x1
    NT(x2, y1, z1, 0, -1, 0, 0, 0); NT(x2, y1, z2, 0, -1, 0, 0, v); NT(x1, y1, z2, 0, -1, 0, h, v);
    NT(x1, y1, z2, 0, -1, 0, h, v); NT(x1, y1, z1, 0, -1, 0, h, 0); NT(x2, y1, z1, 0, -1, 0, 0, 0);
    NT(x1, y1, z1, -1, 0, 0, 0, 0); NT(x1, y1, z2, -1, 0, 0, 0, v); NT(x1, y2, z2, -1, 0, 0, h, v);
    NT(x1, y2, z2, -1, 0, 0, h, v); NT(x1, y2, z1, -1, 0, 0, h, 0); NT(x1, y1, z1, -1, 0, 0, 0, 0);
    GR_Prim3D_End();
}

void GR_Draw3D_Cylinder(float x1, float y1, float z1, float x2, float y2, float z2, const Legacy3DTexture& texture,
                        float h, float v, bool closed, int32_t steps) {
    ShapeFrame frame;
    const Circle k(x1, y1, x2, y2, steps);
    if (closed) {
        // The top cap walks the rim forwards for a normal of +z, and its vertices all have the
        // coordinates (0, v).
        GR_Prim3D_Begin(PRIM3D_TRIANGLE_FAN, texture);
        NT(k.cx, k.cy, z2, 0, 0, 1, 0, v);
        for (int32_t j = 0; j <= k.n; ++j) NT(k.X(j), k.Y(j), z2, 0, 0, 1, 0, v);
        GR_Prim3D_End();
    }
    GR_Prim3D_Begin(PRIM3D_TRIANGLE_STRIP, texture);
    for (int32_t j = 0; j <= k.n; ++j) {
        // Runs from 0 to h around the side: 4 steps with h = 2 give 0, 0.5, 1, 1.5 and 2. The
        // closing rim point is needed because it shares its place with the first but has u = h.
        const float u = float(j) * h / float(k.n);
        NT(k.X(j), k.Y(j), z2, k.c[j], k.s[j], 0, u, v);
        NT(k.X(j), k.Y(j), z1, k.c[j], k.s[j], 0, u, 0);
    }
    GR_Prim3D_End();
    if (closed) BottomFan(k, z1, texture);
}

void GR_Draw3D_Cone(float x1, float y1, float z1, float x2, float y2, float z2, const Legacy3DTexture& texture,
                    float h, float v, bool closed, int32_t steps) {
    ShapeFrame frame;
    const Circle k(x1, y1, x2, y2, steps);
    GR_Prim3D_Begin(PRIM3D_TRIANGLE_STRIP, texture);
    for (int32_t j = 0; j <= k.n; ++j) {
        const float u = float(j) * h / float(k.n);
        // The apex is repeated at each step so that it can carry that step's u. Triangles with two
        // apex vertices have no area; the others form the side.
        NT(k.cx, k.cy, z2, 0, 0, 1, u, v);
        NT(k.X(j), k.Y(j), z1, k.c[j], k.s[j], 0, u, 0);
    }
    GR_Prim3D_End();
    if (closed) BottomFan(k, z1, texture);
}

void GR_Draw3D_Ellipsoid(float x1, float y1, float z1, float x2, float y2, float z2, const Legacy3DTexture& texture,
                         float h, float v, int32_t steps) {
    ShapeFrame frame;
    const Circle k(x1, y1, x2, y2, steps);
    const float rz = (z2 - z1) * 0.5f, cz = (z1 + z2) * 0.5f;
    // Half the steps, rounded up: 24 steps give 12 rings and 5 give 3.
    const int32_t rings = (k.n + 1) / 2;
    for (int32_t ring = 0; ring < rings; ++ring) {
        // phi runs from 0 at z2 to pi at z1. The lower edge of one ring and the upper edge of the
        // next come from the same expression, so the separate strips meet without gaps.
        const float phi0 = float(ring) * kPi / float(rings), phi1 = float(ring + 1) * kPi / float(rings);
        // a is the height and b the radius of a ring edge on the unit sphere. At phi = pi/4 both
        // are about 0.707, so a radius of 10 shrinks to about 7.07 there.
        const float a0 = float(std::cos(double(phi0))), b0 = float(std::sin(double(phi0)));
        const float a1 = float(std::cos(double(phi1))), b1 = float(std::sin(double(phi1)));
        const float t0 = float(ring) * v / float(rings), t1 = float(ring + 1) * v / float(rings);
        GR_Prim3D_Begin(PRIM3D_TRIANGLE_STRIP, texture);
        for (int32_t j = 0; j <= k.n; ++j) {
            const float u = float(j) * h / float(k.n);
            NT((b0 * k.rx) * k.c[j] + k.cx, (b0 * k.ry) * k.s[j] + k.cy, a0 * rz + cz, k.c[j] * b0, k.s[j] * b0, a0, u, t0);
            NT((b1 * k.rx) * k.c[j] + k.cx, (b1 * k.ry) * k.s[j] + k.cy, a1 * rz + cz, k.c[j] * b1, k.s[j] * b1, a1, u, t1);
        }
        GR_Prim3D_End();
    }
}

void GR_Draw3D_Wall(float x1, float y1, float z1, float x2, float y2, float z2, const Legacy3DTexture& texture,
                    float h, float v) {
    ShapeFrame frame;
    const double len = std::sqrt(double(y2 - y1) * double(y2 - y1) + double(x2 - x1) * double(x2 - x1));
    // Without a horizontal extent there is no direction for a normal, and the divisions below
    // would be by zero, so nothing is drawn.
    if (len == 0) return;
    // The wall's direction turned a quarter and scaled to length 1. From (0, 0) to (3, 4) the
    // length is 5 and the normal (0.8, -0.6). Swapping the end points turns it round.
    const float nx = float(double(y2 - y1) / len), ny = float(-double(x2 - x1) / len);
    GR_Prim3D_Begin(PRIM3D_TRIANGLE_FAN, texture);
    NT(x1, y1, z1, nx, ny, 0, 0, 0);
    NT(x2, y2, z1, nx, ny, 0, h, 0);
    NT(x2, y2, z2, nx, ny, 0, h, v);
    NT(x1, y1, z2, nx, ny, 0, 0, v);
    GR_Prim3D_End();
}

void GR_Draw3D_Floor(float x1, float y1, float z1, float x2, float y2, float z2, const Legacy3DTexture& texture,
                     float h, float v) {
    ShapeFrame frame;
    // The floor slopes along x only, from z1 at x1 to z2 at x2, so y plays no part in the length
    // or the normal.
    const double len = std::sqrt(double(z2 - z1) * double(z2 - z1) + double(x2 - x1) * double(x2 - x1));
    if (len == 0) return;
    // A rise of 3 over a run of 4 gives (-0.6, 0, 0.8); a level floor with x2 > x1 gives (0, 0,
    // 1).
    const float nx = float(-double(z2 - z1) / len), nz = float(double(x2 - x1) / len);
    GR_Prim3D_Begin(PRIM3D_TRIANGLE_FAN, texture);
    NT(x1, y1, z1, nx, 0, nz, 0, 0);
    NT(x1, y2, z1, nx, 0, nz, 0, v);
    NT(x2, y2, z2, nx, 0, nz, h, v);
    NT(x2, y1, z2, nx, 0, nz, h, 0);
    GR_Prim3D_End();
}

// Sets the flag directly, without the flush and state calls of GR_Set3DMode. The vertex array can
// stay as it is, since a count of 0 hides its contents.
void Legacy3D_Reset() {
    g_GfxShell.drawing3D = false;
    g_list.count = 0;
    g_list.kind = 0;
    g_list.capacity = 0;
    g_list.textureId = -1;
    g_list.hasEntry = false;
    GR_Prim3D_Detach();
}
