// builtins_matrix.h - the matrix, matrix stack, frustum and legacy transform built-ins, with the
// legacy transforms' back ends that other drawing code calls.
#pragma once

#include <cstdint>

#include "gfx/device/matrix.h"

struct RValue;

// Module start: the matrix stack at its identity base, the frustum at its start planes, the
// transform stack empty.
void Matrix_BuiltinsInitModule();

// The names that always exist, the version-2 matrix stack, and the legacy transforms.
void Matrix_RegisterBuiltins();
void Matrix_RegisterStackBuiltins();
void Matrix_RegisterTransformBuiltins();

// `result` (freed first) becomes the script form of the matrix: an array of its 16 entries.
void Matrix_ReturnArray(RValue* result, const CMatrix& m);

// matrix_build's transform (rotations in degrees; each scale scales a column).
void Matrix_BuildTransform(CMatrix* out, float x, float y, float z, float xrotation, float yrotation, float zrotation,
                           float xscale, float yscale, float zscale);

// The legacy transforms: the set forms replace the world matrix, the add forms multiply it on the
// right (world = world x M); every change marks the culling bounds stale.
void GR_Transform_SetIdentity();
void GR_Transform_SetTranslation(float x, float y, float z);
void GR_Transform_SetScaling(float x, float y, float z);
void GR_Transform_SetRotationX(float angle);
void GR_Transform_SetRotationY(float angle);
void GR_Transform_SetRotationZ(float angle);
void GR_Transform_SetRotationAxis(float x, float y, float z, float angle);
void GR_Transform_AddTranslation(float x, float y, float z);
void GR_Transform_AddScaling(float x, float y, float z);
void GR_Transform_AddRotationX(float angle);
void GR_Transform_AddRotationY(float angle);
void GR_Transform_AddRotationZ(float angle);
void GR_Transform_AddRotationAxis(float x, float y, float z, float angle);
// (x, y, z, 1) x world in place, without division.
void GR_TransformVertex(float* x, float* y, float* z);

// The legacy stack of saved world matrices (51 slots); each answers whether it did anything.
bool GR_TransformStack_Clear();
bool GR_TransformStack_IsEmpty();
bool GR_TransformStack_Push();
bool GR_TransformStack_Pop();
bool GR_TransformStack_Top();
bool GR_TransformStack_Discard();
