// vector_draw.cpp - a vector sprite's frame drawn: its display list in order, clipping shapes
// written into the stencil (counted up while they clip, counted down again when their depth
// range ends, so the stencil is left as it was found), the others drawn against it; tiling over
// an area; draw_shape's single shapes with their queue of clipping shapes; point-in-shape.
#include <algorithm>
#include <cmath>

#include "draw/draw_flags.h"
#include "draw/sprite/sprite.h"
#include "draw/sprite/vector/vector_data.h"
#include "draw/sprite/vector/vector_mesh_draw.h"
#include "gfx/state/draw_state.h"
#include "gfx/state/state_manager.h"

namespace {

// Stencil comparisons and operations of the render states.
constexpr uint32_t kStencilEqual = 3, kStencilAlways = 8;
constexpr uint32_t kStencilKeep = 1, kStencilIncrement = 7, kStencilDecrement = 8;
constexpr int32_t kClipStates[6] = {RS_STENCILREF, RS_STENCILENABLE, RS_STENCILFUNC, RS_STENCILPASS, RS_COLORWRITEENABLE,
                                    RS_ZWRITEENABLE};
constexpr size_t kShapeQueueMax = 256;

struct ClipStates {
    uint32_t values[6];
    void Save() {
        for (int i = 0; i < 6; ++i) values[i] = CStateManager::GetRenderState(kClipStates[i]);
    }
    void Restore() const {
        for (int i = 0; i < 6; ++i) CStateManager::SetRenderState(kClipStates[i], values[i]);
    }
    uint32_t Saved(int32_t state) const {
        for (int i = 0; i < 6; ++i)
            if (kClipStates[i] == state) return values[i];
        return 0;
    }
};

// A clipping shape as drawn into the stencil: its triangles, kept to undo it exactly.
struct ClipShape {
    int32_t clipDepth;
    std::vector<float> triangles;
};

// Writes the triangles into the stencil only (counting up or down).
void StencilDraw(const std::vector<float>& triangles, uint32_t operation) {
    CStateManager::SetRenderState(RS_STENCILENABLE, 1);
    CStateManager::SetRenderState(RS_STENCILFUNC, kStencilAlways);
    CStateManager::SetRenderState(RS_STENCILPASS, operation);
    CStateManager::SetRenderState(RS_COLORWRITEENABLE, 0);
    CStateManager::SetRenderState(RS_ZWRITEENABLE, 0);
    VectorShape_DrawTriangles(triangles, 0xFFFFFFFFu);
}

// After a stencil write: draw where the stencil holds `level`, with writes as they were.
void StencilTest(const ClipStates& saved, uint32_t level) {
    CStateManager::SetRenderState(RS_STENCILREF, level);
    CStateManager::SetRenderState(RS_STENCILFUNC, kStencilEqual);
    CStateManager::SetRenderState(RS_STENCILPASS, kStencilKeep);
    CStateManager::SetRenderState(RS_COLORWRITEENABLE, saved.Saved(RS_COLORWRITEENABLE));
    CStateManager::SetRenderState(RS_ZWRITEENABLE, saved.Saved(RS_ZWRITEENABLE));
}

class ClipStack {
public:
    explicit ClipStack(const ClipStates& saved) : m_saved(saved) {}
    size_t Size() const { return m_shapes.size(); }
    // Undoes every shape whose clip depth ends below `depth`.
    void EndBelow(int32_t depth, bool setReference) {
        for (size_t i = m_shapes.size(); i-- > 0;) {
            if (m_shapes[i].clipDepth >= depth) continue;
            StencilDraw(m_shapes[i].triangles, kStencilDecrement);
            m_shapes.erase(m_shapes.begin() + static_cast<std::ptrdiff_t>(i));
            if (setReference) StencilTest(m_saved, static_cast<uint32_t>(m_shapes.size()));
        }
    }
    void Push(int32_t clipDepth, std::vector<float> triangles) {
        StencilDraw(triangles, kStencilIncrement);
        m_shapes.push_back({clipDepth, std::move(triangles)});
        StencilTest(m_saved, static_cast<uint32_t>(m_shapes.size()));
    }
    void DisableWhenEmpty() const {
        if (m_shapes.empty()) CStateManager::SetRenderState(RS_STENCILENABLE, 0);
    }
    void Clear() { m_shapes.clear(); }

private:
    const ClipStates& m_saved;
    std::vector<ClipShape> m_shapes;
};

void SplitColour(uint32_t colour, uint8_t out[4]) {
    for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>(colour >> (8 * k));
}

// draw_shape's run: the states saved by id -1 and the clipping shapes queued since.
struct ShapeRun {
    ClipStates saved{};
    bool open = false;
};
ShapeRun& Run() {
    static ShapeRun run;
    return run;
}
ClipStack& RunStack() {
    static ClipStack stack(Run().saved);
    return stack;
}

}  // namespace

void CSprite::DrawVector(int32_t frame, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha) const {
    if (!m_vector || m_vector->items.empty() || m_vector->timeline.frames.empty()) return;
    const VectorSprite& data = *m_vector;
    ClipStates saved;
    saved.Save();
    const uint32_t saveU = CStateManager::GetSamplerState(0, SS_ADDRESSU), saveV = CStateManager::GetSamplerState(0, SS_ADDRESSV);
    const int32_t count = static_cast<int32_t>(data.timeline.frames.size());
    frame %= count;
    if (frame < 0) frame += count;
    VectorPlacement at;
    SplitColour(GR_ColourWithAlpha(colour, alpha), at.drawColour);
    const VectorAffine world = VectorShape_WorldTransform(xorigin, yorigin, x, y, xscale, yscale, angle);
    ClipStack clips(saved);
    for (const VectorObject& o : data.timeline.frames[static_cast<size_t>(frame)].objects) {
        clips.EndBelow(o.depth, true);
        if (!o.present) continue;
        const VectorItem& item = data.items[static_cast<size_t>(o.item)];
        if (item.type != VECTOR_ITEM_SHAPE) continue;
        at.transform = VectorAffine_Then(o.matrix, world);
        if (o.clipDepth > 0) {
            std::vector<float> triangles;
            VectorShape_FillTriangles(item, at.transform, &triangles);
            clips.Push(o.clipDepth, std::move(triangles));
            continue;
        }
        clips.DisableWhenEmpty();
        std::copy(o.multiply, o.multiply + 4, at.multiply);
        std::copy(o.add, o.add + 4, at.add);
        at.fringe = g_DrawFlags.vectorAntialias;
        VectorShape_Draw(*this, data, item, at);
    }
    clips.EndBelow(INT32_MAX, false);
    saved.Restore();
    CStateManager::SetSamplerState(0, SS_ADDRESSU, saveU);
    CStateManager::SetSamplerState(0, SS_ADDRESSV, saveV);
}

void CSprite::DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileH, bool tileV,
                              float left, float top, float width, float height, uint32_t colour, float alpha) const {
    if (xscale == 0 || yscale == 0) return;
    const float tw = std::fabs(xscale) * m_width, th = std::fabs(yscale) * m_height;
    if (!(tw > 0) || !(th > 0)) return;
    float u = m_xorigin * xscale, v = m_yorigin * yscale;
    if (xscale < 0) u += tw;
    if (yscale < 0) v += th;
    if (!tileH) left = 0;
    if (!tileV) top = 0;
    float bx = std::fmod(x - left - u, tw), by = std::fmod(y - top - v, th);
    if (bx < 0) bx += tw;
    if (by < 0) by += th;
    const float x0 = u + left + (bx > 0 ? bx - tw : bx), y0 = v + top + (by > 0 ? by - th : by);
    // A huge area over small tiles would draw without end: the count stops where the area does.
    const double columns = tileH ? std::ceil(width / tw) + 1 : 1, rows = tileV ? std::ceil(height / th) + 1 : 1;
    if (!(columns >= 1 && rows >= 1 && columns * rows <= 1e6)) return;
    for (int32_t r = 0; r < static_cast<int32_t>(rows); ++r)
        for (int32_t c = 0; c < static_cast<int32_t>(columns); ++c)
            DrawVector(frame, static_cast<float>(m_xorigin), static_cast<float>(m_yorigin), x0 + c * tw, y0 + r * th,
                       xscale, yscale, 0, colour, alpha);
}

void CSprite::DrawShape(int32_t id, int32_t depth, int32_t clipDepth, float x, float y, float xscale, float yscale,
                        float angle, uint32_t colour, uint32_t colour2, float alpha) const {
    ShapeRun& run = Run();
    ClipStack& stack = RunStack();
    if (id == -1) {
        run.saved.Save();
        run.open = true;
        return;
    }
    if (id == -2) {
        stack.EndBelow(INT32_MAX, false);
        stack.Clear();
        if (run.open) run.saved.Restore();
        run.open = false;
        return;
    }
    const VectorItem* item = FindItem(id);
    if (!item || item->type != VECTOR_ITEM_SHAPE) return;
    // A shape outside a -1 / -2 run opens one: a clipping shape keeps it open until -2.
    const bool opened = !run.open;
    if (opened) {
        run.saved.Save();
        run.open = true;
    }
    stack.EndBelow(depth, true);
    VectorPlacement at;
    at.transform = VectorShape_WorldTransform(0, 0, x, y, xscale, yscale, angle);
    if (clipDepth >= 1) {
        // The stencil counts eight bits: past the queue's room a clipping shape is not drawn.
        if (stack.Size() >= kShapeQueueMax - 1) return;
        std::vector<float> triangles;
        VectorShape_FillTriangles(*item, at.transform, &triangles);
        stack.Push(clipDepth, std::move(triangles));
        return;
    }
    stack.DisableWhenEmpty();
    SplitColour(GR_ColourWithAlpha(colour, alpha), at.drawColour);
    // The second colour tints as an object's colour multiply would (255 is 1.0).
    uint8_t tint[4];
    SplitColour(GR_ColourWithAlpha(colour2, alpha), tint);
    for (int k = 0; k < 4; ++k) {
        at.multiply[k] = tint[k] + (tint[k] >> 7);
        at.add[k] = 0;
    }
    at.fringe = g_DrawFlags.vectorAntialias;
    if (m_vector) VectorShape_Draw(*this, *m_vector, *item, at);
    if (opened && stack.Size() == 0) {
        run.saved.Restore();
        run.open = false;
    }
}

namespace {

bool VectorPointInTriangle(float px, float py, const float* a, const float* b, const float* c) {
    const double d1 = (double(px) - b[0]) * (double(a[1]) - b[1]) - (double(a[0]) - b[0]) * (double(py) - b[1]);
    const double d2 = (double(px) - c[0]) * (double(b[1]) - c[1]) - (double(b[0]) - c[0]) * (double(py) - c[1]);
    const double d3 = (double(px) - a[0]) * (double(c[1]) - a[1]) - (double(c[0]) - a[0]) * (double(py) - a[1]);
    const bool negative = d1 < 0 || d2 < 0 || d3 < 0, positive = d1 > 0 || d2 > 0 || d3 > 0;
    return !(negative && positive);
}

}  // namespace

bool CSprite::PointInShape(int32_t id, float x, float y, float angle, float xscale, float yscale, float px,
                           float py) const {
    const VectorItem* item = FindItem(id);
    if (!item || item->type != VECTOR_ITEM_SHAPE) return false;
    const VectorAffine t = VectorShape_WorldTransform(0, 0, x, y, xscale, yscale, angle);
    std::vector<float> triangles;
    VectorShape_FillTriangles(*item, t, &triangles);
    for (size_t i = 0; i + 6 <= triangles.size(); i += 6)
        if (VectorPointInTriangle(px, py, &triangles[i], &triangles[i + 2], &triangles[i + 4])) return true;
    return false;
}
