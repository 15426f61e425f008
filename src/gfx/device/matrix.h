// matrix.h - CMatrix, the 4x4 matrix of every transform, and its builders. Row-major, row vectors
// (v' = v x M, translation in row 3); projections are left-handed with depth mapped to 0..1.
#pragma once

#include <cstdint>

struct CMatrix {
    float m[16];  // element (row r, column c) is m[4 * r + c]

    float& At(int row, int column) { return m[4 * row + column]; }
    float At(int row, int column) const { return m[4 * row + column]; }
};

struct GfxVec3 {
    float x, y, z;
};

// Degrees to radians, in single precision as every builder uses it.
constexpr float MATRIX_DEG_TO_RAD = 0.017453292f;

void Matrix_SetIdentity(CMatrix* m);
// out = a x b (a applied first); out must be neither a nor b.
void Matrix_Multiply(CMatrix* out, const CMatrix* a, const CMatrix* b);
// Inverts in place; false, and m unchanged, when the determinant is exactly 0.
bool Matrix_Invert(CMatrix* m);
void Matrix_BuildOrtho(CMatrix* out, float width, float height, float zNear, float zFar);
void Matrix_BuildPerspective(CMatrix* out, float width, float height, float zNear, float zFar);
void Matrix_BuildPerspectiveFov(CMatrix* out, float fovRadians, float aspect, float zNear, float zFar);
void Matrix_BuildLookAt(CMatrix* out, const GfxVec3* eye, const GfxVec3* target, const GfxVec3* up);
void Matrix_BuildRotationX(CMatrix* out, float degrees);
void Matrix_BuildRotationY(CMatrix* out, float degrees);
void Matrix_BuildRotationZ(CMatrix* out, float degrees);
// The axis is normalised in place.
void Matrix_BuildRotationAxis(CMatrix* out, GfxVec3* axis, float degrees);
// Transforms the point (x, y, z, 1): the four components of v x M.
void Matrix_TransformPoint(const CMatrix* m, float x, float y, float z, float out[4]);
