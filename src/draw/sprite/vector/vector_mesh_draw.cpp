// vector_mesh_draw.cpp - meshes of a placed shape into the batcher. Points are transformed once
// per mesh; triangles and fringe quads are written in runs that never pass the batcher's largest
// request. The fringe is a strip of quads along the outline whose outer vertices fade to alpha 0,
// pushed out by the per-point offsets scaled to the anti-aliasing level in screen pixels.
#include "draw/sprite/vector/vector_mesh_draw.h"

#include <algorithm>
#include <cmath>

#include "draw/draw_flags.h"
#include "draw/sprite/sprite.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/device.h"
#include "gfx/device/matrix.h"
#include "gfx/device/view.h"
#include "gfx/shader/shader.h"
#include "gfx/state/draw_state.h"
#include "gfx/state/state_manager.h"
#include "gfx/texture/texture_table.h"
#include "runtime/support/console.h"

namespace {

// Triangle and edge indexes are 16 bits, so they reach points 0 to 65535; a mesh of exactly 65536
// points is still accepted.
constexpr size_t kVectorMaxMeshPoints = 65536;

// Where a mesh's vertices take their texture from.
struct VectorSource {
    CTexture* texture = nullptr;
    // Bytes per vertex, and also the switch in Write between Vertex16 (position and colour) and
    // Vertex24 (texture coordinates as well). It goes to the batcher with the allocation, so the
    // two must agree.
    uint32_t layout = 16;
    bool mapped = false;   // texture coordinates from the points through `uv`
    VectorAffine uv;       // shape space to texture coordinates
    // Used for the whole mesh when the layout is 24 and `mapped` is false.
    float fixedU = 0, fixedV = 0;
    int32_t address = -1;  // sampler address mode for U and V, -1 untouched
};

// Takes 64 bits so that a large multiply or add from the data is clamped rather than wrapped.
uint8_t ClampByte(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Fill colour byte k x draw colour byte k / 256, then through the colour transform.
uint32_t VectorVertexColour(uint32_t fill, const uint8_t draw[4], const int32_t multiply[4], const int32_t add[4]) {
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        // Dividing by 256 instead of 255 makes full on full come out as 255 * 255 / 256 = 254.
        const int64_t c = (int64_t((fill >> (8 * k)) & 0xFF) * draw[k]) / 256;
        // With c = 100, multiply 128 and add 20 the byte is 100 * 128 / 256 + 20 = 70. Multiply
        // and add may be negative or large, so the clamp comes last, after both.
        out |= uint32_t{ClampByte(c * multiply[k] / 256 + add[k])} << (8 * k);
    }
    return out;
}

// Scratch arrays reused by every mesh.
struct VectorScratch {
    // `inner` and `outer` hold placed points, while `outerShape` holds the pushed points before
    // placement, which texture coordinates need.
    std::vector<float> inner, outer, innerShape, outerShape;
};
VectorScratch& Scratch() {
    // One set per thread, keeping its capacity from mesh to mesh. The contents last until the next
    // DrawPart on the same thread.
    static thread_local VectorScratch s;
    return s;
}

// Splits one mesh into batcher requests, giving the vertices one source and one depth. It holds
// the source by reference, so the source must outlive the emitter.
class VectorEmitter {
public:
    VectorEmitter(const VectorSource& source, float z) : m_source(source), m_z(z), m_max(VertexBuilder_GetMaxVerts()) {}

    // Triangles by point index.
    void Triangles(const float* xy, const float* shapeXY, const std::vector<uint16_t>& indexes, uint32_t colour) {
        // Leftover indexes that do not make a whole triangle are dropped.
        const size_t total = indexes.size() - indexes.size() % 3;
        // Rounded down to whole triangles so that none is split between two requests: a limit of
        // 1000 gives runs of 999.
        const size_t run = static_cast<size_t>(m_max) / 3 * 3;
        for (size_t at = 0; at < total; at += run) {
            const size_t n = std::min(run, total - at);
            void* out = VertexBuilder_AllocVerts(PRIM_TRIANGLELIST, m_source.texture, m_source.layout, static_cast<int32_t>(n));
            // A refused request ends the mesh here; runs written before it stay in the batcher.
            if (!out) return;
            for (size_t i = 0; i < n; ++i) {
                const uint16_t p = indexes[at + i];
                // The position comes from the placed point, the texture coordinates from the same
                // point in shape space, so a fill stays fixed to its shape however it is moved or
                // turned.
                Write(out, i, xy[2 * p], xy[2 * p + 1], shapeXY + 2 * p, colour);
            }
        }
    }

    // Two triangles per edge: (inner a, inner b, outer a) and (outer a, inner b, outer b).
    void Fringe(const float* inner, const float* outer, const float* innerShape, const float* outerShape,
                const std::vector<uint16_t>& edges, uint32_t innerColour, uint32_t outerColour) {
        const size_t total = edges.size() / 2;
        // Counted in edges, not vertices: a limit of 1000 gives 166 edges, or 996 vertices.
        const size_t run = static_cast<size_t>(m_max) / 6;
        for (size_t at = 0; at < total; at += run) {
            const size_t n = std::min(run, total - at);
            void* out = VertexBuilder_AllocVerts(PRIM_TRIANGLELIST, m_source.texture, m_source.layout, static_cast<int32_t>(n * 6));
            if (!out) return;
            for (size_t e = 0; e < n; ++e) {
                const uint16_t a = edges[2 * (at + e)], b = edges[2 * (at + e) + 1];
                const size_t v = e * 6;
                // Both triangles share the diagonal from outer a to inner b and wind the same way.
                // Inner vertices have the fill's colour and outer ones the faded colour, so
                // interpolation makes the soft edge.
                Write(out, v + 0, inner[2 * a], inner[2 * a + 1], innerShape + 2 * a, innerColour);
                Write(out, v + 1, inner[2 * b], inner[2 * b + 1], innerShape + 2 * b, innerColour);
                Write(out, v + 2, outer[2 * a], outer[2 * a + 1], outerShape + 2 * a, outerColour);
                Write(out, v + 3, outer[2 * a], outer[2 * a + 1], outerShape + 2 * a, outerColour);
                Write(out, v + 4, inner[2 * b], inner[2 * b + 1], innerShape + 2 * b, innerColour);
                Write(out, v + 5, outer[2 * b], outer[2 * b + 1], outerShape + 2 * b, outerColour);
            }
        }
    }

private:
    // `i` counts from the start of the current request, not of the mesh.
    void Write(void* out, size_t i, float x, float y, const float* shape, uint32_t colour) const {
        if (m_source.layout == 16) {
            static_cast<Vertex16*>(out)[i] = {x, y, m_z, colour};
            return;
        }
        float u = m_source.fixedU, v = m_source.fixedV;
        if (m_source.mapped) m_source.uv.Apply(shape[0], shape[1], &u, &v);
        // Here the texture coordinates and colour come before the position, the reverse of
        // Vertex16.
        static_cast<Vertex24*>(out)[i] = {u, v, colour, x, y, m_z};
    }

    const VectorSource& m_source;
    float m_z;
    int32_t m_max;
};

// Texture coordinates onto a page entry's rectangle from 0..1 over the image.
bool VectorPageSource(const CSprite& sprite, int32_t page, VectorSource* s) {
    const CTPageEntry* e = sprite.Entry(page);
    const GRTextureEntry* t = e ? GR_Texture_GetEntry(e->texture) : nullptr;
    // The caller skips the fill on false, so an entry whose texture is missing or not in use draws
    // nothing.
    if (!t || !t->texture || !t->inUse) return false;
    s->texture = t->texture;
    // An entry 64 wide at x 32 of a 256 wide texture scales u by 0.25 and adds 0.125, so u = 0.5
    // becomes 0.25, which is texel 64. The incoming `uv` must already give 0..1 over the image.
    s->uv = VectorAffine_Then(s->uv, {e->sourceWidth * t->rcpWidth, 0, 0, e->sourceHeight * t->rcpHeight,
                                       e->sourceX * t->rcpWidth, e->sourceY * t->rcpHeight});
    return true;
}

// A texture of the sprite's own, made on first use while a device is up.
CTexture* VectorOwnTexture(int32_t* id, const std::vector<uint32_t>& texels, int32_t width, int32_t height) {
    // The id is written back to the caller's field, so later draws reuse the texture. Until the
    // device is ready the id stays negative and a later draw tries again.
    if (*id < 0 && !texels.empty() && GR_D3D_IsReady())
        *id = GR_Texture_CreateFromData(width, height, reinterpret_cast<const uint8_t*>(texels.data()), texels.size() * 4);
    return *id >= 0 ? GR_Texture_GetTexture(*id) : nullptr;
}

// Fills in the texture, the mapping and the address mode for a gradient or bitmap fill. False
// means there is nothing to draw with, and the caller leaves out that fill.
bool VectorFillSource(const CSprite& sprite, const VectorSprite& data, const VectorFill& fill, VectorSource* s) {
    s->layout = 24;
    s->mapped = true;
    if (fill.type == VECTOR_FILL_GRADIENT) {
        // Gradient space -16384..16384 onto 0..1.
        s->uv = VectorAffine_Then(fill.matrix, {1.0f / 32768, 0, 0, 1.0f / 32768, 0.5f, 0.5f});
        s->address = 1;
        // A gradient on a page entry needs no texture of its own, so its stops are not turned into
        // texels here.
        if (fill.pageIndex >= 0) return VectorPageSource(sprite, fill.pageIndex, s);
        int32_t w, h;
        // The test is repeated outside VectorOwnTexture so that the texels are computed only when
        // a texture is about to be made, not on each draw.
        if (fill.texture < 0 && GR_D3D_IsReady()) {
            const std::vector<uint32_t> texels = VectorGradient_Texels(fill, &w, &h);
            VectorOwnTexture(&fill.texture, texels, w, h);
        }
        s->texture = fill.texture >= 0 ? GR_Texture_GetTexture(fill.texture) : nullptr;
        return s->texture != nullptr;
    }
    if (fill.bitmapItem < 0 || fill.bitmapItem >= static_cast<int32_t>(data.items.size())) return false;
    const VectorItem& image = data.items[static_cast<size_t>(fill.bitmapItem)];
    // The sizes are divisors below, so an image without a size must stop here.
    if (image.type != VECTOR_ITEM_BITMAP || image.width <= 0 || image.height <= 0) return false;
    s->address = (fill.kind == 1 || fill.kind == 3) ? 1 : 0;
    // The fill's matrix leads to image pixels, and this scales them to 0..1: pixel 32 of a 128
    // wide image becomes 0.25.
    s->uv = VectorAffine_Then(fill.matrix, {1.0f / image.width, 0, 0, 1.0f / image.height, 0, 0});
    if (image.pageIndex >= 0) return VectorPageSource(sprite, image.pageIndex, s);
    s->texture = VectorOwnTexture(&image.texture, image.texels, image.width, image.height);
    return s->texture != nullptr;
}

// Untextured vertices; under a user shader they carry the sprite's first entry's corner.
VectorSource VectorPlainSource(const CSprite& sprite) {
    VectorSource s;
    s.texture = GR_GetWhiteTexture();
    // Without a user shader the 16-byte layout is enough, as the colour is carried by the vertex.
    if (!Shader_Current()) return s;
    s.layout = 24;
    const CTPageEntry* e = sprite.HasEntries() ? sprite.Entry(0) : nullptr;
    const GRTextureEntry* t = e ? GR_Texture_GetEntry(e->texture) : nullptr;
    // If the entry cannot be used, the white texture stays, still with 24-byte vertices and
    // coordinates 0, 0.
    if (t && t->texture && t->inUse) {
        s.texture = t->texture;
        s.fixedU = e->sourceX * t->rcpWidth;
        s.fixedV = e->sourceY * t->rcpHeight;
    }
    return s;
}

// Screen pixels per shape unit of the placement (the larger of its two axes).
float VectorPixelsPerUnit(const VectorAffine& t) {
    const CMatrix* m = GR_GetMatrices();
    const CMatrix& wvp = m[MATRIX_WORLD_VIEW_PROJECTION];
    int32_t vx, vy, vw, vh;
    GR_D3D_GetViewport(&vx, &vy, &vw, &vh);
    float o[4], p[4];
    Matrix_TransformPoint(&wvp, t.tx, t.ty, GR_GetDepth(), o);
    // A point with w = 0 cannot be projected; the 0 returned makes the caller draw without a
    // fringe.
    if (o[3] == 0) return 0;
    float best = 0;
    for (int axis = 0; axis < 2; ++axis) {
        // (a, b) is where one shape unit along x leads, and (c, d) one along y.
        const float dx = axis == 0 ? t.a : t.c, dy = axis == 0 ? t.b : t.d;
        Matrix_TransformPoint(&wvp, t.tx + dx, t.ty + dy, GR_GetDepth(), p);
        if (p[3] == 0) continue;
        // Projected coordinates run from -1 to 1 across the viewport, hence the half: a difference
        // of 0.01 at a width of 1920 is 9.6 pixels.
        const float sx = (p[0] / p[3] - o[0] / o[3]) * vw * 0.5f, sy = (p[1] / p[3] - o[1] / o[3]) * vh * 0.5f;
        best = std::max(best, std::sqrt(sx * sx + sy * sy));
    }
    return best;
}

void TransformPoints(const VectorAffine& t, const std::vector<float>& in, std::vector<float>* out) {
    out->resize(in.size());
    const size_t n = in.size() / 2;
    // Taken after the resize, which may move the storage.
    float* o = out->data();
    const float* p = in.data();
    for (size_t i = 0; i < n; ++i) {
        const float x = p[2 * i], y = p[2 * i + 1];
        o[2 * i] = t.a * x + t.c * y + t.tx;
        o[2 * i + 1] = t.b * x + t.d * y + t.ty;
    }
}

// Points, then the fringe's outer points (each point pushed by its offset in shape space).
void DrawPart(const VectorSource& source, const VectorPlacement& at, float fringeFactor, const std::vector<float>& points,
              const std::vector<uint16_t>& triangles, const std::vector<uint16_t>& edges,
              const std::vector<float>& offsets, uint32_t colour, uint32_t fringeColour) {
    VectorScratch& s = Scratch();
    TransformPoints(at.transform, points, &s.inner);
    const float z = GR_GetDepth();
    VectorEmitter emit(source, z);
    emit.Triangles(s.inner.data(), points.data(), triangles, colour);
    // The body is already in the batcher, so a mesh without edges is still drawn, just with a hard
    // outline.
    if (fringeFactor <= 0 || edges.empty()) return;
    s.outerShape.resize(points.size());
    // The shorter of the two arrays sets the count, so neither is read past its end.
    const size_t n = std::min(points.size(), offsets.size()) / 2;
    for (size_t k = 0; k < n; ++k) {
        s.outerShape[2 * k] = points[2 * k] + offsets[2 * k] * fringeFactor;
        s.outerShape[2 * k + 1] = points[2 * k + 1] + offsets[2 * k + 1] * fringeFactor;
    }
    // Pushing comes before placing because the offsets are in shape space; they then turn and
    // scale with the shape.
    TransformPoints(at.transform, s.outerShape, &s.outer);
    emit.Fringe(s.inner.data(), s.outer.data(), points.data(), s.outerShape.data(), edges, colour, fringeColour);
}

// Whether a mesh may be drawn: too many points or fringe offsets skip it with a message.
bool MeshFits(const std::vector<float>& points, const std::vector<float>& offsets, bool fringe) {
    if (points.size() / 2 > kVectorMaxMeshPoints) {
        MainConsole->Output("SWF subshape has too many verts!!\n");
        return false;
    }
    // Offsets matter only when a fringe is drawn, so without one their number does not keep the
    // mesh from being drawn.
    if (fringe && offsets.size() / 2 > kVectorMaxMeshPoints) {
        MainConsole->Output("SWF subshape has too many aa verts!!\n");
        return false;
    }
    return true;
}

}  // namespace

// Maps shape space, 20 units to one unit of the sprite, to the world. With xorigin 8 and xscale 2,
// sx is 0.1 and the offset is -8 / 0.05 * 0.1 = -16, so shape x 160 gives 0 and lands on x: the
// origin stays at the given position at any scale.
VectorAffine VectorShape_WorldTransform(float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                                        float angle) {
    const float a = angle * MATRIX_DEG_TO_RAD, c = std::cos(a), s = std::sin(a);
    const float sx = 0.05f * xscale, sy = 0.05f * yscale;
    // Move by the origin, scale, rotate about z, move to (x, y).
    const VectorAffine scaled{sx, 0, 0, sy, -xorigin / 0.05f * sx, -yorigin / 0.05f * sy};
    // At 90 degrees (1, 0) goes to (0, -1), so with y pointing down a positive angle turns
    // counter-clockwise.
    return VectorAffine_Then(scaled, {c, -s, s, c, x, y});
}

// Meshes are drawn in stored order, the fill before the line, so lines cover their own fill and
// later meshes cover earlier ones.
void VectorShape_Draw(const CSprite& sprite, const VectorSprite& data, const VectorItem& shape, const VectorPlacement& at) {
    if (shape.type != VECTOR_ITEM_SHAPE) return;
    float fringeFactor = 0;
    if (at.fringe) {
        const float pixels = VectorPixelsPerUnit(at.transform);
        // Offsets are multiplied by this: at level 1 and 0.5 pixels per unit the factor is 2, so
        // an offset of length 1 becomes 2 shape units, about one pixel along the larger axis.
        if (pixels > 0) fringeFactor = g_DrawFlags.vectorAntialiasLevel / pixels;
    }
    // Draw alpha 0 makes the outer alpha 0 after the multiply; the object's alpha add is still
    // applied on top.
    const uint8_t fringeDraw[4] = {at.drawColour[0], at.drawColour[1], at.drawColour[2], 0};
    const uint32_t saveU = CStateManager::GetSamplerState(0, SS_ADDRESSU), saveV = CStateManager::GetSamplerState(0, SS_ADDRESSV);
    for (const VectorStyleGroup& g : shape.groups)
        for (const VectorMesh& m : g.meshes) {
            if (m.fillStyle >= 0 && !m.fillTriangles.empty() && MeshFits(m.fillPoints, m.fillOffsets, fringeFactor > 0)) {
                // Style indexes count within the mesh's own group and are not checked here, so
                // they must be valid from reading.
                const VectorFill& fill = g.fills[static_cast<size_t>(m.fillStyle)];
                VectorSource source;
                bool drawable = true;
                // Textured fills start from white, leaving the texels to be tinted by the draw
                // colour and colour transform alone.
                uint32_t fillColour = 0xFFFFFFFFu;
                if (fill.type == VECTOR_FILL_SOLID) {
                    source = VectorPlainSource(sprite);
                    fillColour = fill.colour;
                } else if (fill.type == VECTOR_FILL_GRADIENT || fill.type == VECTOR_FILL_BITMAP) {
                    drawable = VectorFillSource(sprite, data, fill, &source);
                } else {
                    drawable = false;
                }
                if (drawable) {
                    if (source.address >= 0) {
                        CStateManager::SetSamplerState(0, SS_ADDRESSU, static_cast<uint32_t>(source.address));
                        CStateManager::SetSamplerState(0, SS_ADDRESSV, static_cast<uint32_t>(source.address));
                    }
                    DrawPart(source, at, fringeFactor, m.fillPoints, m.fillTriangles, m.fillEdges, m.fillOffsets,
                             VectorVertexColour(fillColour, at.drawColour, at.multiply, at.add),
                             VectorVertexColour(fillColour, fringeDraw, at.multiply, at.add));
                }
            }
            // Independent of the fill above: a mesh whose fill could not be drawn still gets its
            // line.
            if (m.lineStyle >= 0 && !m.lineTriangles.empty() && MeshFits(m.linePoints, m.lineOffsets, fringeFactor > 0)) {
                const uint32_t line = g.lineColours[static_cast<size_t>(m.lineStyle)];
                DrawPart(VectorPlainSource(sprite), at, fringeFactor, m.linePoints, m.lineTriangles, m.lineEdges, m.lineOffsets,
                         VectorVertexColour(line, at.drawColour, at.multiply, at.add),
                         VectorVertexColour(line, fringeDraw, at.multiply, at.add));
            }
        }
    // Fills may have changed the address modes, so the caller's are put back before returning.
    CStateManager::SetSamplerState(0, SS_ADDRESSU, saveU);
    CStateManager::SetSamplerState(0, SS_ADDRESSV, saveV);
}

// Gives the placed fill triangles as six floats each, replacing what `out` held. Clipping shapes
// and the point test both use it, so they cover the same area. Lines and fringes are left out, and
// the kind of fill does not matter.
void VectorShape_FillTriangles(const VectorItem& shape, const VectorAffine& t, std::vector<float>* out) {
    out->clear();
    for (const VectorStyleGroup& g : shape.groups)
        for (const VectorMesh& m : g.meshes) {
            // The same point limit as in drawing, but passed over without a message.
            if (m.fillStyle < 0 || m.fillTriangles.empty() || m.fillPoints.size() / 2 > kVectorMaxMeshPoints) continue;
            for (size_t i = 0; i + 2 < m.fillTriangles.size(); i += 3)
                for (int k = 0; k < 3; ++k) {
                    const uint16_t p = m.fillTriangles[i + static_cast<size_t>(k)];
                    float x, y;
                    t.Apply(m.fillPoints[2 * p], m.fillPoints[2 * p + 1], &x, &y);
                    out->push_back(x);
                    out->push_back(y);
                }
        }
}

void VectorShape_DrawTriangles(const std::vector<float>& xy, uint32_t colour) {
    // Counts the vertices of whole triangles: 20 floats hold 3 triangles, so 9 vertices, and the
    // last 2 floats are ignored.
    const size_t total = xy.size() / 6 * 3;
    const size_t run = static_cast<size_t>(VertexBuilder_GetMaxVerts()) / 3 * 3;
    const float z = GR_GetDepth();
    for (size_t at = 0; at < total; at += run) {
        const size_t n = std::min(run, total - at);
        // White texture and a single colour suit stencil writes, where the covered area is what
        // counts.
        auto* v = static_cast<Vertex16*>(VertexBuilder_AllocVerts(PRIM_TRIANGLELIST, GR_GetWhiteTexture(), 16, static_cast<int32_t>(n)));
        if (!v) return;
        for (size_t i = 0; i < n; ++i) v[i] = {xy[2 * (at + i)], xy[2 * (at + i) + 1], z, colour};
    }
}
