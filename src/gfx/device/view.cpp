// view.cpp - current matrices, the view area and the culling bounds.
#include "gfx/device/view.h"

#include <algorithm>
#include <cmath>

#include "gfx/device/device.h"
#include "gfx/device/device_links.h"
#include "gfx/shader/shader.h"
#include "gfx/state/state_objects.h"
#include "gfx/batch/vertex_builder.h"
#include "runtime/value/value_convert.h"

namespace {

// The one set of current matrices and view data. The two product matrices are derived from the
// first three and must be recomputed when those change; transformed is derived from bounds and the
// world matrix, and is out of date while stale is set.
struct ViewState {
    CMatrix matrices[MATRIX_SLOTS];
    float area[5] = {};  // x, y, width, height, angle
    GfxViewBounds bounds = {};
    GfxViewBounds transformed = {};
    bool stale = true;
};

ViewState g_view;

// Both the state manager and the shader layer are told, after the products have been recomputed.
void Matrices_Changed() {
    StateManagerM::MarkDirty(SO_DIRTY_MATRICES);
    Shader_MatricesChanged();
}

// Called before a matrix changes, so that vertices already batched are drawn with the matrices
// they were queued under.
void FlushBatch() { VertexBuilder_Flush(); }

void RecomputeWorldView() {
    Matrix_Multiply(&g_view.matrices[MATRIX_WORLD_VIEW], &g_view.matrices[MATRIX_WORLD], &g_view.matrices[MATRIX_VIEW]);
}

// Reads the world-view product, so RecomputeWorldView has to run first when world or view changed.
void RecomputeWorldViewProjection() {
    Matrix_Multiply(&g_view.matrices[MATRIX_WORLD_VIEW_PROJECTION], &g_view.matrices[MATRIX_WORLD_VIEW],
                    &g_view.matrices[MATRIX_PROJECTION]);
}

// Bounds far past the integer range (a view or scale of any size a script sets) hold at its ends.
int32_t Truncate(float value) { return Number_SaturateInt32(value); }

}  // namespace

void GR_View_InitModule() {
    g_view = ViewState{};
    for (CMatrix& m : g_view.matrices) Matrix_SetIdentity(&m);
}

// A slot out of range leaves out untouched.
void GR_GetMatrix(int32_t slot, CMatrix* out) {
    if (slot >= 0 && slot < MATRIX_SLOTS) *out = g_view.matrices[slot];
}

// Points at the live storage, so later changes show through it.
const CMatrix* GR_GetMatrices() { return g_view.matrices; }

void GR_SetMatrix(int32_t slot, const CMatrix* matrix) {
    // The two product slots are refused, because the next recomputation would overwrite them.
    if (!GR_D3D_IsReady() || slot < 0 || slot > MATRIX_WORLD) return;
    FlushBatch();
    g_view.matrices[slot] = *matrix;
    RecomputeWorldView();
    RecomputeWorldViewProjection();
    Matrices_Changed();
}

void GR_SetMatrices(const CMatrix* world, const CMatrix* view, const CMatrix* projection) {
    if (!GR_D3D_IsReady()) return;
    FlushBatch();
    if (world) g_view.matrices[MATRIX_WORLD] = *world;
    if (view) g_view.matrices[MATRIX_VIEW] = *view;
    if (projection) g_view.matrices[MATRIX_PROJECTION] = *projection;
    // A new projection alone does not affect world-view, so that product is kept.
    if (world || view) RecomputeWorldView();
    RecomputeWorldViewProjection();
    Matrices_Changed();
}

// Stores the area and bounds even when the device is not ready; in that case GR_SetMatrices
// ignores the matrices built here.
void GR_SetViewArea(float x, float y, float width, float height, float angle) {
    g_view.area[0] = x;
    g_view.area[1] = y;
    g_view.area[2] = width;
    g_view.area[3] = height;
    g_view.area[4] = angle;
    GR_SetViewBounds(x, y, width, height, angle);

    float centreX = x + width / 2.0f, centreY = y + height / 2.0f;
    // The angle is negated and used to tilt the up vector: 0 gives (0, 1, 0) and 90 degrees gives
    // (-1, 0, 0).
    float r = angle * -MATRIX_DEG_TO_RAD;
    GfxVec3 up = {std::sin(r), std::cos(r), 0.0f};
    GfxVec3 target = {centreX, centreY, 0.0f};
    CMatrix view, projection;
    if (g_GfxShell.drawing3D && g_GfxShell.perspective) {
        // With the near plane 1 away and 1 wide, an eye at distance width sees exactly width units
        // across at depth 0, so the room plane keeps its 2D size.
        GfxVec3 eye = {centreX, centreY, -width};
        Matrix_BuildLookAt(&view, &eye, &target, &up);
        Matrix_BuildPerspective(&projection, 1.0f, height / width, 1.0f, 32000.0f);
    } else {
        // The eye is 16000 in front of depth 0, so the near and far planes of 1 and 32000 show
        // depths from -15999 to 16000.
        GfxVec3 eye = {centreX, centreY, -16000.0f};
        Matrix_BuildLookAt(&view, &eye, &target, &up);
        // Room y runs down the screen: without 3D the projection flips it.
        Matrix_BuildOrtho(&projection, width, g_GfxShell.drawing3D ? height : -height, 1.0f, 32000.0f);
    }
    GR_SetMatrices(nullptr, &view, &projection);
}

void GR_GetViewArea(float* x, float* y, float* width, float* height, float* angle) {
    *x = g_view.area[0];
    *y = g_view.area[1];
    *width = g_view.area[2];
    *height = g_view.area[3];
    *angle = g_view.area[4];
}

// Finds the upright box around the view. An unrotated view is widened by almost a pixel on each
// side, so that partly shown pixels stay inside after the conversion to integers.
void GR_SetViewBounds(float x, float y, float width, float height, float angle) {
    if (std::fabs(angle) < 0.001f) {
        g_view.bounds = {Truncate(x - 0.999f), Truncate(y - 0.999f), Truncate(x + width + 0.999f),
                         Truncate(y + height + 0.999f)};
    } else {
        float a = angle * MATRIX_DEG_TO_RAD;
        float c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
        // Size of the box around the rotated rectangle, kept on the same centre. A 100 by 50 view
        // at 90 degrees gives w = 50 and h = 100, so left is x + 25 and top is y - 25.
        float w = c * width + s * height, h = s * width + c * height;
        g_view.bounds = {Truncate(x + (width - w) / 2.0f), Truncate(y + (height - h) / 2.0f),
                         Truncate(x + (width + w) / 2.0f), Truncate(y + (height + h) / 2.0f)};
    }
    g_view.stale = true;
}

// GR_UpdateViewBounds also depends on the world matrix, and the matrix setters leave the stale
// flag alone. After a world change, this call makes the next update recompute.
void GR_InvalidateViewBounds() { g_view.stale = true; }

// Carries the bounds back through the world matrix, so drawing code can test untransformed
// coordinates. With a world scale of 2, bounds of 0 to 640 become 0 to 320.
void GR_UpdateViewBounds() {
    if (!g_view.stale) return;
    CMatrix inverse = g_view.matrices[MATRIX_WORLD];
    Matrix_Invert(&inverse);  // a world matrix without an inverse is used as it is
    const GfxViewBounds& b = g_view.bounds;
    const float corners[4][2] = {{static_cast<float>(b.left), static_cast<float>(b.top)},
                                 {static_cast<float>(b.right), static_cast<float>(b.top)},
                                 {static_cast<float>(b.right), static_cast<float>(b.bottom)},
                                 {static_cast<float>(b.left), static_cast<float>(b.bottom)}};
    // Starts inside out, so the first corner sets all four sides.
    GfxViewBounds out = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const auto& corner : corners) {
        int32_t x = Truncate(corner[0] * inverse.At(0, 0) + corner[1] * inverse.At(1, 0) + inverse.At(3, 0));
        int32_t y = Truncate(corner[0] * inverse.At(0, 1) + corner[1] * inverse.At(1, 1) + inverse.At(3, 1));
        // A rotation or mirror can make any corner the outermost one, so each is tested against
        // every side.
        out.left = std::min(out.left, x);
        out.top = std::min(out.top, y);
        out.right = std::max(out.right, x);
        out.bottom = std::max(out.bottom, y);
    }
    g_view.transformed = out;
    g_view.stale = false;
}

GfxViewBounds GR_GetViewBounds() { return g_view.bounds; }
// Gives the result of the last GR_UpdateViewBounds, which may be out of date while
// GR_ViewBoundsStale is true.
GfxViewBounds GR_GetTransformedViewBounds() { return g_view.transformed; }
bool GR_ViewBoundsStale() { return g_view.stale; }
