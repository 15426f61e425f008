// view.h - the current matrices (view, projection, world and their products) and the view area:
// the room rectangle the current view shows, the 2D view and projection built for it, and the
// culling bounds sprite drawing tests against.
#pragma once

#include <cstdint>

#include "gfx/device/matrix.h"

enum GfxMatrixSlot : int32_t {
    MATRIX_VIEW = 0,
    MATRIX_PROJECTION = 1,
    MATRIX_WORLD = 2,
    MATRIX_WORLD_VIEW = 3,
    MATRIX_WORLD_VIEW_PROJECTION = 4,
    MATRIX_SLOTS = 5,
};

struct GfxViewBounds {
    int32_t left, top, right, bottom;
};

void GR_View_InitModule();

void GR_GetMatrix(int32_t slot, CMatrix* out);
const CMatrix* GR_GetMatrices();  // the five slots
// Slots 0..2 only; the products follow.
void GR_SetMatrix(int32_t slot, const CMatrix* matrix);
// Null leaves that slot as it is.
void GR_SetMatrices(const CMatrix* world, const CMatrix* view, const CMatrix* projection);

void GR_SetViewArea(float x, float y, float width, float height, float angle);
void GR_GetViewArea(float* x, float* y, float* width, float* height, float* angle);
void GR_SetViewBounds(float x, float y, float width, float height, float angle);
void GR_InvalidateViewBounds();
void GR_UpdateViewBounds();
GfxViewBounds GR_GetViewBounds();             // as set from the view area
GfxViewBounds GR_GetTransformedViewBounds();  // through the inverse world matrix
bool GR_ViewBoundsStale();
