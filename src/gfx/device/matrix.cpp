// matrix.cpp - CMatrix operations and builders, in single precision.
#include "gfx/device/matrix.h"

#include <cmath>
#include <cstring>

namespace {

void Matrix_Zero(CMatrix* m) { std::memset(m->m, 0, sizeof(m->m)); }

GfxVec3 Vec3_Sub(const GfxVec3& a, const GfxVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
GfxVec3 Vec3_Cross(const GfxVec3& a, const GfxVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Vec3_Dot(const GfxVec3& a, const GfxVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The plain unit vector: a vector of no length has no direction and gives NaNs, which then fill
// the matrix built from it (an axis rotation about no axis, a look-at from the target itself).
GfxVec3 Vec3_Normalize(const GfxVec3& v) {
    float inv = 1.0f / std::sqrt(Vec3_Dot(v, v));
    return {v.x * inv, v.y * inv, v.z * inv};
}

// The 3x3 determinant of the rows r0..r2 and columns c0..c2 of m (cofactor expansion helper).
float Minor3(const float* m, int r0, int r1, int r2, int c0, int c1, int c2) {
    // The lambda reads the float array as row-major, so the row and column numbers chosen by
    // Others can be used as they are.
    auto e = [m](int r, int c) { return m[4 * r + c]; };
    return e(r0, c0) * (e(r1, c1) * e(r2, c2) - e(r1, c2) * e(r2, c1)) -
           e(r0, c1) * (e(r1, c0) * e(r2, c2) - e(r1, c2) * e(r2, c0)) +
           e(r0, c2) * (e(r1, c0) * e(r2, c1) - e(r1, c1) * e(r2, c0));
}

// The rows or columns left when one of four is taken out.
void Others(int skip, int out[3]) {
    // Fills out in ascending order, so skipping 1 gives 0, 2, 3. Matrix_Invert relies on that
    // order: swapping two rows or columns would flip the sign of the minor.
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        if (i != skip) out[n++] = i;
    }
}

}  // namespace

void Matrix_SetIdentity(CMatrix* m) {
    Matrix_Zero(m);
    m->m[0] = m->m[5] = m->m[10] = m->m[15] = 1.0f;
}

// Each element is a row of a times a column of b, written to out while both inputs are still being
// read. If out were also an input, finished elements would feed into later ones.
void Matrix_Multiply(CMatrix* out, const CMatrix* a, const CMatrix* b) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            out->At(r, c) = a->At(r, 0) * b->At(0, c) + a->At(r, 1) * b->At(1, c) +
                            a->At(r, 2) * b->At(2, c) + a->At(r, 3) * b->At(3, c);
        }
    }
}

// Works out all sixteen cofactors before it writes anything, so a failed inversion leaves m intact
// and a successful one can overwrite its own input.
bool Matrix_Invert(CMatrix* m) {
    // cofactor[r][c] = (-1)^(r+c) * minor(r, c); inverse = adjugate / det = cofactor^T / det.
    float cofactor[16];
    for (int r = 0; r < 4; ++r) {
        int rows[3];
        Others(r, rows);
        for (int c = 0; c < 4; ++c) {
            int cols[3];
            Others(c, cols);
            float minor = Minor3(m->m, rows[0], rows[1], rows[2], cols[0], cols[1], cols[2]);
            cofactor[4 * r + c] = ((r + c) & 1) ? -minor : minor;
        }
    }
    // Expands along row 0, whose cofactors are already at hand.
    float det = m->m[0] * cofactor[0] + m->m[1] * cofactor[1] + m->m[2] * cofactor[2] + m->m[3] * cofactor[3];
    // The test is for exact zero. A nearly singular matrix passes and comes out with very large
    // elements.
    if (det == 0.0f) return false;
    float inv = 1.0f / det;
    for (int r = 0; r < 4; ++r) {
        // The swapped index 4 * c + r is the transpose that turns the cofactors into the adjugate.
        for (int c = 0; c < 4; ++c) m->At(r, c) = cofactor[4 * c + r] * inv;
    }
    return true;
}

void Matrix_BuildOrtho(CMatrix* out, float width, float height, float zNear, float zFar) {
    // An empty or flat volume would divide by zero below, so it gives the identity instead.
    if (width == 0.0f || height == 0.0f || zNear == zFar) {
        Matrix_SetIdentity(out);
        return;
    }
    Matrix_Zero(out);
    // The volume is centred on the view axis: x = width / 2 lands on 1 and x = -width / 2 on -1.
    out->At(0, 0) = 2.0f / width;
    out->At(1, 1) = 2.0f / height;
    out->At(2, 2) = 1.0f / (zFar - zNear);
    // Together with the scale above, this maps zNear to depth 0 and zFar to 1. With 1 and 32000, z
    // = 1 gives 1/31999 - 1/31999 = 0.
    out->At(3, 2) = zNear / (zNear - zFar);
    out->At(3, 3) = 1.0f;
}

// Here width and height are the size of the view at the near plane, not at the target.
void Matrix_BuildPerspective(CMatrix* out, float width, float height, float zNear, float zFar) {
    if (width == 0.0f || height == 0.0f || zNear == zFar) {
        Matrix_SetIdentity(out);
        return;
    }
    Matrix_Zero(out);
    out->At(0, 0) = 2.0f * zNear / width;
    out->At(1, 1) = 2.0f * zNear / height;
    out->At(2, 2) = zFar / (zFar - zNear);
    // Copies z into w, so the later division by w makes distant things smaller.
    out->At(2, 3) = 1.0f;
    // At z = zNear this cancels the z term, giving depth 0. At z = zFar the sum is zFar, and
    // dividing by w = zFar gives 1.
    out->At(3, 2) = -zNear * zFar / (zFar - zNear);
}

void Matrix_BuildPerspectiveFov(CMatrix* out, float fovRadians, float aspect, float zNear, float zFar) {
    if (fovRadians == 0.0f || aspect == 0.0f || zNear == zFar) {
        Matrix_SetIdentity(out);
        return;
    }
    // The angle is the vertical field of view. At 90 degrees y is 1, and with an aspect of 2 the x
    // scale becomes 0.5.
    float y = 1.0f / std::tan(fovRadians / 2.0f);
    Matrix_Zero(out);
    out->At(0, 0) = y / aspect;
    out->At(1, 1) = y;
    out->At(2, 2) = zFar / (zFar - zNear);
    out->At(2, 3) = 1.0f;
    out->At(3, 2) = -zNear * zFar / (zFar - zNear);
}

// Builds a left-handed basis with z pointing from eye to target. The up vector need not be
// perpendicular to z, but it must not be parallel to it: the cross product would be zero and the
// matrix would fill with NaNs.
void Matrix_BuildLookAt(CMatrix* out, const GfxVec3* eye, const GfxVec3* target, const GfxVec3* up) {
    GfxVec3 z = Vec3_Normalize(Vec3_Sub(*target, *eye));
    GfxVec3 u = Vec3_Normalize(*up);
    GfxVec3 x = Vec3_Normalize(Vec3_Cross(u, z));
    GfxVec3 y = Vec3_Normalize(Vec3_Cross(z, x));
    // The axes go into columns, which makes this the inverse of the camera's own rotation.
    out->At(0, 0) = x.x; out->At(1, 0) = x.y; out->At(2, 0) = x.z;
    out->At(0, 1) = y.x; out->At(1, 1) = y.y; out->At(2, 1) = y.z;
    out->At(0, 2) = z.x; out->At(1, 2) = z.y; out->At(2, 2) = z.z;
    out->At(0, 3) = out->At(1, 3) = out->At(2, 3) = 0.0f;
    // Moves the eye to the origin, measured along the new axes.
    out->At(3, 0) = -Vec3_Dot(x, *eye);
    out->At(3, 1) = -Vec3_Dot(y, *eye);
    out->At(3, 2) = -Vec3_Dot(z, *eye);
    out->At(3, 3) = 1.0f;
}

// At 90 degrees this takes (0, 1, 0) to (0, 0, -1), the opposite turn to Matrix_BuildRotationAxis
// about (1, 0, 0).
void Matrix_BuildRotationX(CMatrix* out, float degrees) {
    float a = degrees * MATRIX_DEG_TO_RAD, c = std::cos(a), s = std::sin(a);
    Matrix_SetIdentity(out);
    out->At(1, 1) = c;
    out->At(1, 2) = -s;
    out->At(2, 1) = s;
    out->At(2, 2) = c;
}

// At 90 degrees this takes (1, 0, 0) to (0, 0, 1), again opposite to the axis builder.
void Matrix_BuildRotationY(CMatrix* out, float degrees) {
    float a = degrees * MATRIX_DEG_TO_RAD, c = std::cos(a), s = std::sin(a);
    Matrix_SetIdentity(out);
    out->At(0, 0) = c;
    out->At(0, 2) = s;
    out->At(2, 0) = -s;
    out->At(2, 2) = c;
}

// At 90 degrees this takes (1, 0, 0) to (0, -1, 0), while the axis builder about (0, 0, 1) gives
// (0, 1, 0).
void Matrix_BuildRotationZ(CMatrix* out, float degrees) {
    float a = degrees * MATRIX_DEG_TO_RAD, c = std::cos(a), s = std::sin(a);
    Matrix_SetIdentity(out);
    out->At(0, 0) = c;
    out->At(0, 1) = -s;
    out->At(1, 0) = s;
    out->At(1, 1) = c;
}

void Matrix_BuildRotationAxis(CMatrix* out, GfxVec3* axis, float degrees) {
    *axis = Vec3_Normalize(*axis);
    float x = axis->x, y = axis->y, z = axis->z;
    float a = degrees * MATRIX_DEG_TO_RAD, c = std::cos(a), s = std::sin(a), t = 1.0f - c;
    const float rows[16] = {
        x * x * t + c,     x * y * t + s * z, x * z * t - s * y, 0.0f,
        x * y * t - s * z, y * y * t + c,     y * z * t + s * x, 0.0f,
        x * z * t + s * y, y * z * t - s * x, z * z * t + c,     0.0f,
        0.0f,              0.0f,              0.0f,              1.0f,
    };
    std::memcpy(out->m, rows, sizeof(rows));
}

// No division by w happens here, so after a perspective matrix the caller has to divide by out[3].
void Matrix_TransformPoint(const CMatrix* m, float x, float y, float z, float out[4]) {
    for (int c = 0; c < 4; ++c) out[c] = x * m->At(0, c) + y * m->At(1, c) + z * m->At(2, c) + m->At(3, c);
}
