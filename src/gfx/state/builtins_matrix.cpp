// builtins_matrix.cpp - matrices as scripts see them (arrays of 16 reals, row-major, row vectors),
// the script matrix stack, the view frustum, and the legacy transforms of the world matrix with
// their stack of saved world matrices.
#include "gfx/state/builtins_matrix.h"

#include <cmath>
#include <tuple>

#include "data/builtins/builtin_table.h"
#include "data/builtins/builtins_array.h"
#include "gfx/state/builtins_gpu_args.h"
#include "gfx/device/view.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value_convert.h"

namespace {

// Gives scripts 4x4 matrices, a matrix stack, a view frustum and changes to the device's world
// matrix. A built-in turns its script arguments into floats or a CMatrix, hands them to the matrix
// or device functions, and returns reals or an array of reals. The matrix stack, the frustum
// planes and the saved world matrices all live in g_mb, which Matrix_BuiltinsInitModule has to
// prepare first. The legacy script names are thin wrappers over the GR_ functions, which end in
// SetWorld or work on the saved matrices. The sphere test uses the planes left by the last
// frustum_build, so scripts build before they test.
constexpr int32_t kStackTop = 50;  // the deepest entry of either stack
constexpr int32_t kStackEntries = kStackTop + 1;
constexpr float kFrustumStart = -99999.0f;

// The two stacks count differently. `depth` is the index of the current script matrix and runs
// 0..50, so entry 0 is there even when the stack counts as empty. `savedTop` is the index of the
// last saved world matrix and runs -1..50, with -1 for none.
struct MatrixBuiltins {
    CMatrix stack[kStackEntries];
    int32_t depth = 0;
    float frustum[6][4];
    CMatrix saved[kStackEntries];
    int32_t savedTop = -1;
};

MatrixBuiltins g_mb;

CMatrix Identity() {
    CMatrix m;
    Matrix_SetIdentity(&m);
    return m;
}

// ---- script matrices ----

// The 16 values of a first row, each a real as it is or through the general conversion, as floats.
void ReadMatrix(const GpuArrayRow& row, CMatrix* out) {
    // Reads 16 values without looking at row.length, so callers check the length first. Script
    // reals are doubles and lose precision here.
    for (int32_t i = 0; i < 16; ++i) {
        const RValue& v = row.values[i];
        double d = v.Kind() == KIND_NUMBER ? v.val : Value_ToReal(&v);
        out->m[i] = static_cast<float>(d);
    }
}

// The kind is tested first, so the row is only asked for on an array. The first row must hold
// exactly 16 entries; 15 or 17 are refused.
bool IsMatrix(const RValue* value) {
    return value->Kind() == KIND_ARRAY && GpuArgs_FirstRow(value).length == 16;
}

// The unsigned cast lets one comparison cover both ends: -1 becomes 4294967295 and fails like a
// type that is too large.
bool ValidMatrixType(int32_t type) { return static_cast<uint32_t>(type) <= MATRIX_WORLD; }

// Sine and cosine in double precision, kept as floats.
void SinCos(float radians, float* s, float* c) {
    *s = static_cast<float>(std::sin(static_cast<double>(radians)));
    *c = static_cast<float>(std::cos(static_cast<double>(radians)));
}

// ---- legacy world transforms ----

void SetWorld(const CMatrix& m) {
    // The view bounds depend on the world matrix, so they are marked stale with each write. Code
    // that sets MATRIX_WORLD without coming through here has to do the same, as F_MatrixSet does.
    GR_SetMatrix(MATRIX_WORLD, &m);
    GR_InvalidateViewBounds();
}

// The old world matrix stays on the left, so with row vectors a point passes through the earlier
// transforms first and `m` last. From identity, adding a translation of 10 in x and then a scaling
// of 2 sends the origin to x = 20, not 10.
void MultiplyWorld(const CMatrix& m) {
    CMatrix world, out;
    GR_GetMatrix(MATRIX_WORLD, &world);
    Matrix_Multiply(&out, &world, &m);
    SetWorld(out);
}

// With row vectors the offset sits in row 3, where the point's fourth component, 1, picks it up
// once.
CMatrix Translation(float x, float y, float z) {
    CMatrix m = Identity();
    m.At(3, 0) = x;
    m.At(3, 1) = y;
    m.At(3, 2) = z;
    return m;
}

CMatrix Scaling(float x, float y, float z) {
    CMatrix m = Identity();
    m.At(0, 0) = x;
    m.At(1, 1) = y;
    m.At(2, 2) = z;
    return m;
}

// The axis forms turn the other way round, so that an axis rotation about x equals the x rotation.
CMatrix AxisRotation(float x, float y, float z, float angle) {
    CMatrix m;
    GfxVec3 axis = {x, y, z};
    Matrix_BuildRotationAxis(&m, &axis, -angle);
    return m;
}

CMatrix RotationX(float angle) {
    CMatrix m;
    Matrix_BuildRotationX(&m, angle);
    return m;
}
CMatrix RotationY(float angle) {
    CMatrix m;
    Matrix_BuildRotationY(&m, angle);
    return m;
}
CMatrix RotationZ(float angle) {
    CMatrix m;
    Matrix_BuildRotationZ(&m, angle);
    return m;
}

// ---- built-ins that always exist ----

GPU_BUILTIN(F_MatrixGet) {
    GPU_UNUSED_CALL_ARGS();
    (void)argc;
    // The type is checked before the device is asked for a matrix. A bad type is reported and
    // `result` stays as the caller left it.
    int32_t type = JXGI32(args, 0);
    if (!ValidMatrixType(type)) {
        Error_Report("Illegal matrix type", true);
        return;
    }
    CMatrix m;
    GR_GetMatrix(type, &m);
    Matrix_ReturnArray(result, m);
}

// Both arguments are checked before anything is stored, so a rejected call leaves the device
// matrix as it was. The count is tested ahead of IsMatrix because args[1] may only be read when
// two arguments came in.
GPU_BUILTIN(F_MatrixSet) {
    GPU_UNUSED_CALL_ARGS();
    (void)result;
    int32_t type = JXGI32(args, 0);
    if (!ValidMatrixType(type)) {
        Error_Report("Illegal matrix type", true);
        return;
    }
    if (argc != 2 || !IsMatrix(&args[1])) {
        Error_Report("Illegal matrix", true);
        return;
    }
    CMatrix m;
    ReadMatrix(GpuArgs_FirstRow(&args[1]), &m);
    GR_SetMatrix(type, &m);
    // This path calls GR_SetMatrix directly instead of SetWorld, so a world matrix needs its own
    // invalidation. The other types skip it.
    if (type == MATRIX_WORLD) GR_InvalidateViewBounds();
}

GPU_BUILTIN(F_MatrixBuildIdentity) {
    GPU_UNUSED_CALL_ARGS();
    (void)argc;
    (void)args;
    Matrix_ReturnArray(result, Identity());
}

// The nine values are position, rotation in degrees and scale, each as x, y, z. Unlike most of its
// neighbours it checks the count itself and returns before reading any argument.
GPU_BUILTIN(F_MatrixBuild) {
    GPU_UNUSED_CALL_ARGS();
    if (argc != 9) {
        Error_Report("Illegal argument count or type", true);
        return;
    }
    float v[9];
    // The loop reads the arguments in script order; nine JXGF calls inside the call below could
    // run in any order.
    for (int32_t i = 0; i < 9; ++i) v[i] = JXGF(args, i);
    CMatrix m;
    Matrix_BuildTransform(&m, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    Matrix_ReturnArray(result, m);
}

GPU_BUILTIN(F_MatrixBuildLookAt) {
    GPU_UNUSED_CALL_ARGS();
    (void)argc;
    // Braced initialisers run left to right, so the nine arguments are read in script order.
    GfxVec3 from = {JXGF(args, 0), JXGF(args, 1), JXGF(args, 2)};
    GfxVec3 to = {JXGF(args, 3), JXGF(args, 4), JXGF(args, 5)};
    GfxVec3 up = {JXGF(args, 6), JXGF(args, 7), JXGF(args, 8)};
    CMatrix m;
    Matrix_BuildLookAt(&m, &from, &to, &up);
    Matrix_ReturnArray(result, m);
}

GPU_BUILTIN(F_MatrixBuildProjectionOrtho) {
    GPU_UNUSED_CALL_ARGS();
    (void)argc;
    CMatrix m;
    // Read into locals first for a fixed order, since the arguments of one call have no set order
    // of evaluation.
    const float arg0 = JXGF(args, 0);
    const float arg1 = JXGF(args, 1);
    const float arg2 = JXGF(args, 2);
    const float arg3 = JXGF(args, 3);
    Matrix_BuildOrtho(&m, arg0, arg1, arg2, arg3);
    Matrix_ReturnArray(result, m);
}

GPU_BUILTIN(F_MatrixBuildProjectionPerspective) {
    GPU_UNUSED_CALL_ARGS();
    (void)argc;
    float width = JXGF(args, 0), height = JXGF(args, 1), zNear = JXGF(args, 2), zFar = JXGF(args, 3);
    // A perspective matrix scales by the reciprocals of width and height, so zero is refused
    // before the build. Only exact zero is caught; negative sizes go through.
    if (width == 0.0f || height == 0.0f) {
        Error_Report("matrix_build_projection_perspective() - can't have width or height of zero", true);
        return;
    }
    CMatrix m;
    Matrix_BuildPerspective(&m, width, height, zNear, zFar);
    Matrix_ReturnArray(result, m);
}

GPU_BUILTIN(F_MatrixBuildProjectionPerspectiveFov) {
    GPU_UNUSED_CALL_ARGS();
    (void)argc;
    float fov = JXGF(args, 0), aspect = JXGF(args, 1), zNear = JXGF(args, 2), zFar = JXGF(args, 3);
    if (fov == 0.0f || aspect == 0.0f) {
        Error_Report("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero", true);
        return;
    }
    CMatrix m;
    // Scripts give the field of view in degrees and the builder takes radians, so 60 arrives as
    // about 1.0472. The zero check above works on the degrees.
    Matrix_BuildPerspectiveFov(&m, fov * MATRIX_DEG_TO_RAD, aspect, zNear, zFar);
    Matrix_ReturnArray(result, m);
}

GPU_BUILTIN(F_MatrixMultiply) {
    GPU_UNUSED_CALL_ARGS();
    // The checks run from count to kind to length, because each relies on the one before: args[1]
    // exists only once the count is known to be 2.
    if (argc != 2) {
        Error_Runtime("Illegal argument count expected 2 got %d", argc);
        return;
    }
    if (args[0].Kind() != KIND_ARRAY || args[1].Kind() != KIND_ARRAY) {
        Error_Runtime("Illegal argument type expected array");
        return;
    }
    if (!IsMatrix(&args[0]) || !IsMatrix(&args[1])) {
        Error_Runtime("Illegal matrix expected array with 16 elements");
        return;
    }
    CMatrix a, b, out;
    ReadMatrix(GpuArgs_FirstRow(&args[0]), &a);
    ReadMatrix(GpuArgs_FirstRow(&args[1]), &b);
    // The product is a x b, so for row vectors the first argument's transform is applied first.
    // Swapping the operands changes the result for most pairs.
    Matrix_Multiply(&out, &a, &b);
    Matrix_ReturnArray(result, out);
}

GPU_BUILTIN(F_MatrixTransformVertex) {
    GPU_UNUSED_CALL_ARGS();
    (void)argc;
    GpuArrayRow row = GpuArgs_FirstRow(&args[0]);
    // Looser than IsMatrix: a first row longer than 16 is accepted, and ReadMatrix takes its first
    // 16 entries.
    if (args[0].kind != KIND_ARRAY || row.length < 16) {
        Error_Report("Illegal argument type", true);
        return;
    }
    CMatrix m;
    ReadMatrix(row, &m);
    float point[4];
    const float arg1 = JXGF(args, 1);
    const float arg2 = JXGF(args, 2);
    const float arg3 = JXGF(args, 3);
    Matrix_TransformPoint(&m, arg1, arg2, arg3, point);
    const double values[3] = {point[0], point[1], point[2]};  // w is dropped, never divided by
    Array_ReturnReals(result, values, 3);
}

GPU_BUILTIN(F_FrustumBuild) {
    GPU_UNUSED_CALL_ARGS();
    (void)argc;
    (void)args;
    CMatrix view, projection, m;
    GR_GetMatrix(MATRIX_VIEW, &view);
    GR_GetMatrix(MATRIX_PROJECTION, &projection);
    // View comes before projection, so the product takes a world-space point to clip space. The
    // world matrix is left out, which means the sphere test expects world-space coordinates.
    Matrix_Multiply(&m, &view, &projection);
    // Column sums and differences in plane order: x + w, w - x, w - y, y + w, z, w - z.
    static const int32_t kColumn[6] = {0, 3, 3, 1, 2, 3};
    // The -1 marks the plane made of the z column alone. The `>= 0` test below keeps At from being
    // called with column -1.
    static const int32_t kOther[6] = {3, 0, 1, 3, -1, 2};
    static const float kOtherSign[6] = {1.0f, -1.0f, -1.0f, 1.0f, 0.0f, -1.0f};
    for (int32_t p = 0; p < 6; ++p) {
        float* plane = g_mb.frustum[p];
        // A clip coordinate is the point times one matrix column, so a condition such as x <= w
        // becomes the plane w - x >= 0, built row by row. For p = 1, r = 0 the tables give m.At(0,
        // 3) - m.At(0, 0). Rows 0 to 2 are the factors of x, y and z, and row 3 is the constant.
        for (int32_t r = 0; r < 4; ++r) {
            float value = m.At(r, kColumn[p]);
            if (kOther[p] >= 0) value = kOtherSign[p] > 0 ? value + m.At(r, kOther[p]) : value - m.At(r, kOther[p]);
            plane[r] = value;
        }
        float lengthSquared = plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2];
        float inverse = 1.0f / static_cast<float>(std::sqrt(static_cast<double>(lengthSquared)));
        plane[0] *= inverse;
        plane[1] *= inverse;
        plane[2] *= inverse;
    }
    Value_SetReal(result, 0);
}

// Answers 0 as soon as one plane gives a negative sum with the radius added, otherwise 1. A sum of
// exactly 0 still counts as inside. The planes are those stored by the last frustum_build, so a
// later change of view or projection has no effect until it is called again.
GPU_BUILTIN(F_FrustumTestSphere) {
    GPU_UNUSED_CALL_ARGS();
    (void)argc;
    float x = JXGF(args, 0), y = JXGF(args, 1), z = JXGF(args, 2), radius = JXGF(args, 3);
    for (const float* plane : g_mb.frustum) {
        float s = ((plane[1] * y + plane[0] * x) + plane[2] * z) + plane[3] + radius;
        if (s < 0.0f) {
            Value_SetReal(result, 0);
            return;
        }
    }
    Value_SetReal(result, 1);
}

// ---- the matrix stack ----

GPU_BUILTIN(F_MatrixStackPush) {
    GPU_UNUSED_CALL_ARGS();
    (void)result;
    // A push writes entry depth + 1, so the last one allowed starts at depth 49 and fills entry
    // 50. Without this check the next would write past the array.
    if (g_mb.depth >= kStackTop) {
        Error_Report("matrix_stack_push() - stack is full", true);
        return;
    }
    // Without an argument the current matrix is duplicated, so a script can change the copy and
    // pop back to the original.
    if (argc < 1) {
        g_mb.stack[g_mb.depth + 1] = g_mb.stack[g_mb.depth];
        ++g_mb.depth;
        return;
    }
    if (args[0].Kind() != KIND_ARRAY) {
        Error_Report("matrix_stack_push() - argument must be matrix", false);
        return;
    }
    if (!IsMatrix(&args[0])) {
        Error_Report("matrix_stack_multiply() - matrix not valid", true);
        return;
    }
    CMatrix argument;
    ReadMatrix(GpuArgs_FirstRow(&args[0]), &argument);
    // The argument goes on the left, so its transform is applied before the one already on the
    // stack. With a translation of 10 in x on top, pushing a scaling of 2 takes x = 1 to 2 and
    // then to 12. `depth` rises only after the checks, so a refused push leaves the stack
    // unchanged.
    Matrix_Multiply(&g_mb.stack[g_mb.depth + 1], &argument, &g_mb.stack[g_mb.depth]);
    ++g_mb.depth;
}

// Entry 0 is never removed. A pop at depth 0 resets it to identity instead, which also undoes a
// matrix_stack_set made there.
GPU_BUILTIN(F_MatrixStackPop) {
    GPU_UNUSED_CALL_ARGS();
    (void)result;
    (void)argc;
    (void)args;
    if (g_mb.depth > 0) {
        --g_mb.depth;
    } else {
        g_mb.stack[0] = Identity();
    }
}

GPU_BUILTIN(F_MatrixStackSet) {
    GPU_UNUSED_CALL_ARGS();
    (void)result;
    if (argc != 1 || args[0].Kind() != KIND_ARRAY) {
        Error_Report("matrix_stack_set() - expects matrix", false);
        return;
    }
    if (!IsMatrix(&args[0])) {
        Error_Report("matrix_stack_set() - Illegal matrix", true);
        return;
    }
    // Overwrites the current entry and leaves `depth` alone. Nothing is multiplied in, unlike a
    // push with an argument.
    ReadMatrix(GpuArgs_FirstRow(&args[0]), &g_mb.stack[g_mb.depth]);
}

GPU_BUILTIN(F_MatrixStackClear) {
    GPU_UNUSED_CALL_ARGS();
    (void)result;
    (void)argc;
    (void)args;
    // Only entry 0 needs a reset. The higher ones keep old values, but a push overwrites an entry
    // before it becomes current.
    g_mb.depth = 0;
    g_mb.stack[0] = Identity();
}

// Returns the current matrix without popping it. An entry is there to return even on an empty
// stack, because `depth` stays within 0..50.
GPU_BUILTIN(F_MatrixStackTop) {
    GPU_UNUSED_CALL_ARGS();
    (void)argc;
    (void)args;
    Matrix_ReturnArray(result, g_mb.stack[g_mb.depth]);
}

// Looks at the depth alone, so the answer is 1 at the base even after matrix_stack_set has put
// another matrix there.
GPU_BUILTIN(F_MatrixStackIsEmpty) {
    GPU_UNUSED_CALL_ARGS();
    (void)argc;
    (void)args;
    Value_SetReal(result, g_mb.depth == 0 ? 1 : 0);
}

// ---- legacy transforms ----

#define TRANSFORM_BUILTIN(name, call)       \
    GPU_BUILTIN(name) {                     \
        GPU_UNUSED_CALL_ARGS();             \
        (void)result;                       \
        (void)argc;                         \
        (void)args;                         \
        call;                               \
    }

// Several arguments are read in a braced list (std::tuple{...}), which runs left to right; a call's
// own arguments run in an order each compiler picks.
TRANSFORM_BUILTIN(F_TransformSetIdentity, GR_Transform_SetIdentity())
TRANSFORM_BUILTIN(F_TransformSetTranslation,
                  std::apply(GR_Transform_SetTranslation, std::tuple{JXGF(args, 0), JXGF(args, 1), JXGF(args, 2)}))
TRANSFORM_BUILTIN(F_TransformSetScaling,
                  std::apply(GR_Transform_SetScaling, std::tuple{JXGF(args, 0), JXGF(args, 1), JXGF(args, 2)}))
TRANSFORM_BUILTIN(F_TransformSetRotationX, GR_Transform_SetRotationX(JXGF(args, 0)))
TRANSFORM_BUILTIN(F_TransformSetRotationY, GR_Transform_SetRotationY(JXGF(args, 0)))
TRANSFORM_BUILTIN(F_TransformSetRotationZ, GR_Transform_SetRotationZ(JXGF(args, 0)))
TRANSFORM_BUILTIN(F_TransformSetRotationAxis,
                  std::apply(GR_Transform_SetRotationAxis, std::tuple{JXGF(args, 0), JXGF(args, 1), JXGF(args, 2),
                                                                      JXGF(args, 3)}))
TRANSFORM_BUILTIN(F_TransformAddTranslation,
                  std::apply(GR_Transform_AddTranslation, std::tuple{JXGF(args, 0), JXGF(args, 1), JXGF(args, 2)}))
TRANSFORM_BUILTIN(F_TransformAddScaling,
                  std::apply(GR_Transform_AddScaling, std::tuple{JXGF(args, 0), JXGF(args, 1), JXGF(args, 2)}))
TRANSFORM_BUILTIN(F_TransformAddRotationX, GR_Transform_AddRotationX(JXGF(args, 0)))
TRANSFORM_BUILTIN(F_TransformAddRotationY, GR_Transform_AddRotationY(JXGF(args, 0)))
TRANSFORM_BUILTIN(F_TransformAddRotationZ, GR_Transform_AddRotationZ(JXGF(args, 0)))
TRANSFORM_BUILTIN(F_TransformAddRotationAxis,
                  std::apply(GR_Transform_AddRotationAxis, std::tuple{JXGF(args, 0), JXGF(args, 1), JXGF(args, 2),
                                                                      JXGF(args, 3)}))
TRANSFORM_BUILTIN(F_TransformStackClear, GR_TransformStack_Clear())

GPU_BUILTIN(F_TransformVertex) {
    GPU_UNUSED_CALL_ARGS();
    (void)argc;
    // The locals are both input and output: GR_TransformVertex overwrites them, and the script
    // receives the new values as an array of three.
    float x = JXGF(args, 0), y = JXGF(args, 1), z = JXGF(args, 2);
    GR_TransformVertex(&x, &y, &z);
    const double values[3] = {x, y, z};
    Array_ReturnReals(result, values, 3);
}

// Turns the bool of a GR_TransformStack_ function into a real 1 or 0 for the script. `call` is
// expanded once, so the stack operation runs once per built-in call.
#define STACK_ANSWER_BUILTIN(name, call)    \
    GPU_BUILTIN(name) {                     \
        GPU_UNUSED_CALL_ARGS();             \
        (void)argc;                         \
        (void)args;                         \
        Value_SetReal(result, call ? 1 : 0); \
    }

STACK_ANSWER_BUILTIN(F_TransformStackEmpty, GR_TransformStack_IsEmpty())
STACK_ANSWER_BUILTIN(F_TransformStackPush, GR_TransformStack_Push())
STACK_ANSWER_BUILTIN(F_TransformStackPop, GR_TransformStack_Pop())
STACK_ANSWER_BUILTIN(F_TransformStackTop, GR_TransformStack_Top())
STACK_ANSWER_BUILTIN(F_TransformStackDiscard, GR_TransformStack_Discard())

}  // namespace

void Matrix_ReturnArray(RValue* result, const CMatrix& m) {
    // Widens to double for Array_ReturnReals. The float rounding stays visible to scripts: a
    // stored 0.1 comes back as about 0.10000000149.
    double values[16];
    for (int32_t i = 0; i < 16; ++i) values[i] = m.m[i];
    Array_ReturnReals(result, values, 16);
}

// Entries above the base stay unset, since a push or a save writes an entry before it is read. The
// device's world matrix is not touched here.
void Matrix_BuiltinsInitModule() {
    g_mb.depth = 0;
    g_mb.stack[0] = Identity();
    for (float* plane : g_mb.frustum) {
        // With these start planes the test sum is -99999 * (x + y + z) + radius. Before any
        // frustum_build a sphere of radius 1 at the origin therefore passes, while the same sphere
        // at x = 1 gives -99998 and fails.
        plane[0] = plane[1] = plane[2] = kFrustumStart;
        plane[3] = 0.0f;
    }
    g_mb.savedTop = -1;
}

void Matrix_BuildTransform(CMatrix* out, float x, float y, float z, float xrotation, float yrotation, float zrotation,
                           float xscale, float yscale, float zscale) {
    // The angles are negated as they become radians, so a positive script angle turns opposite to
    // the plain row-vector rotation matrix.
    float a = -(xrotation * MATRIX_DEG_TO_RAD), b = -(yrotation * MATRIX_DEG_TO_RAD),
          c = -(zrotation * MATRIX_DEG_TO_RAD);
    float sa, ca, sb, cb, sc, cc;
    SinCos(a, &sa, &ca);
    SinCos(b, &sb, &cb);
    SinCos(c, &sc, &cc);
    // The product, written out, of the rotations about y, then x, then z, followed by the scale
    // and the translation. Scaling after rotation is why each scale multiplies a column and works
    // along the fixed axes. With zrotation 90 and yscale 2, sc is -1 and cc about 0, so the point
    // (1, 0, 0) goes to about (0, -2, 0).
    const float rows[16] = {
        (cc * cb - sc * sa * sb) * xscale, (sc * cb + cc * sa * sb) * yscale, -(sb * ca) * zscale, 0.0f,
        -(sc * ca) * xscale,               cc * ca * yscale,                  sa * zscale,         0.0f,
        (sc * sa * cb + cc * sb) * xscale, (sc * sb - cc * sa * cb) * yscale, cb * ca * zscale,    0.0f,
        x,                                 y,                                 z,                   1.0f,
    };
    for (int32_t i = 0; i < 16; ++i) out->m[i] = rows[i];
}

// Apart from the identity, each set form shares its matrix builder with the add form of the same
// name. A change to a builder therefore reaches both.
void GR_Transform_SetIdentity() { SetWorld(Identity()); }
void GR_Transform_SetTranslation(float x, float y, float z) { SetWorld(Translation(x, y, z)); }
void GR_Transform_SetScaling(float x, float y, float z) { SetWorld(Scaling(x, y, z)); }
void GR_Transform_SetRotationX(float angle) { SetWorld(RotationX(angle)); }
void GR_Transform_SetRotationY(float angle) { SetWorld(RotationY(angle)); }
void GR_Transform_SetRotationZ(float angle) { SetWorld(RotationZ(angle)); }
void GR_Transform_SetRotationAxis(float x, float y, float z, float angle) { SetWorld(AxisRotation(x, y, z, angle)); }
void GR_Transform_AddTranslation(float x, float y, float z) { MultiplyWorld(Translation(x, y, z)); }
void GR_Transform_AddScaling(float x, float y, float z) { MultiplyWorld(Scaling(x, y, z)); }
void GR_Transform_AddRotationX(float angle) { MultiplyWorld(RotationX(angle)); }
void GR_Transform_AddRotationY(float angle) { MultiplyWorld(RotationY(angle)); }
void GR_Transform_AddRotationZ(float angle) { MultiplyWorld(RotationZ(angle)); }
void GR_Transform_AddRotationAxis(float x, float y, float z, float angle) {
    MultiplyWorld(AxisRotation(x, y, z, angle));
}

void GR_TransformVertex(float* x, float* y, float* z) {
    CMatrix world;
    GR_GetMatrix(MATRIX_WORLD, &world);
    // The inputs are copied first because *x is overwritten before the lines for *y and *z need
    // its old value.
    float px = *x, py = *y, pz = *z;
    *x = px * world.At(0, 0) + py * world.At(1, 0) + pz * world.At(2, 0) + world.At(3, 0);
    *y = px * world.At(0, 1) + py * world.At(1, 1) + pz * world.At(2, 1) + world.At(3, 1);
    *z = px * world.At(0, 2) + py * world.At(1, 2) + pz * world.At(2, 2) + world.At(3, 2);
}

// Drops the saved matrices by moving the index only. The current world matrix stays in force, and
// the answer is true even if the stack was already empty.
bool GR_TransformStack_Clear() {
    g_mb.savedTop = -1;
    return true;
}

bool GR_TransformStack_IsEmpty() { return g_mb.savedTop < 0; }

bool GR_TransformStack_Push() {
    // Tested before the index moves: at 50 all 51 slots are in use, and the push answers false
    // without saving. A caller that ignores this and pops anyway restores an older matrix.
    if (g_mb.savedTop >= kStackTop) return false;
    ++g_mb.savedTop;
    GR_GetMatrix(MATRIX_WORLD, &g_mb.saved[g_mb.savedTop]);
    return true;
}

// Restores the last saved world matrix and removes it. On an empty stack the world matrix stays as
// it is and the answer is false.
bool GR_TransformStack_Pop() {
    if (g_mb.savedTop < 0) return false;
    SetWorld(g_mb.saved[g_mb.savedTop]);
    --g_mb.savedTop;
    return true;
}

bool GR_TransformStack_Top() {
    if (g_mb.savedTop < 0) return false;
    // Restores like a pop but keeps the entry, so the same matrix can be restored again after
    // further changes.
    SetWorld(g_mb.saved[g_mb.savedTop]);
    return true;
}

// Removes the last saved matrix without restoring it, so the current world matrix stays in force.
bool GR_TransformStack_Discard() {
    if (g_mb.savedTop < 0) return false;
    --g_mb.savedTop;
    return true;
}

void Matrix_RegisterBuiltins() {
    // The table is a template argument of Builtins_AddTable, which needs an object with static
    // storage; a plain local array would not compile. The tables in the two functions below follow
    // the same rule.
    static constexpr BuiltinEntry kAlways[] = {
        {"matrix_get", F_MatrixGet, 1},
        {"matrix_set", F_MatrixSet, 2},
        {"matrix_build_identity", F_MatrixBuildIdentity, 0},
        {"matrix_build", F_MatrixBuild, 9},
        {"matrix_build_lookat", F_MatrixBuildLookAt, 9},
        {"matrix_build_projection_ortho", F_MatrixBuildProjectionOrtho, 4},
        {"matrix_build_projection_perspective", F_MatrixBuildProjectionPerspective, 4},
        {"matrix_build_projection_perspective_fov", F_MatrixBuildProjectionPerspectiveFov, 4},
        {"matrix_multiply", F_MatrixMultiply, 2},
        {"matrix_transform_vertex", F_MatrixTransformVertex, 4},
        {"frustum_build", F_FrustumBuild, 0},
        {"frustum_test_sphere", F_FrustumTestSphere, 4},
    };
    Builtins_AddTable<kAlways>();
}

void Matrix_RegisterStackBuiltins() {
    static constexpr BuiltinEntry kStack[] = {
        {"matrix_stack_push", F_MatrixStackPush, 0},
        {"matrix_stack_pop", F_MatrixStackPop, 0},
        {"matrix_stack_set", F_MatrixStackSet, 1},
        {"matrix_stack_clear", F_MatrixStackClear, 0},
        {"matrix_stack_top", F_MatrixStackTop, 0},
        {"matrix_stack_is_empty", F_MatrixStackIsEmpty, 0},
    };
    Builtins_AddTable<kStack>();
}

// These names work on the same world matrix and saved stack as the GR_ functions that C++ code
// calls, so pushes and pops from both sides have to balance together.
void Matrix_RegisterTransformBuiltins() {
    static constexpr BuiltinEntry kTransforms[] = {
        {"d3d_transform_set_identity", F_TransformSetIdentity, 0},
        {"d3d_transform_set_translation", F_TransformSetTranslation, 3},
        {"d3d_transform_set_scaling", F_TransformSetScaling, 3},
        {"d3d_transform_set_rotation_x", F_TransformSetRotationX, 1},
        {"d3d_transform_set_rotation_y", F_TransformSetRotationY, 1},
        {"d3d_transform_set_rotation_z", F_TransformSetRotationZ, 1},
        {"d3d_transform_set_rotation_axis", F_TransformSetRotationAxis, 4},
        {"d3d_transform_add_translation", F_TransformAddTranslation, 3},
        {"d3d_transform_add_scaling", F_TransformAddScaling, 3},
        {"d3d_transform_add_rotation_x", F_TransformAddRotationX, 1},
        {"d3d_transform_add_rotation_y", F_TransformAddRotationY, 1},
        {"d3d_transform_add_rotation_z", F_TransformAddRotationZ, 1},
        {"d3d_transform_add_rotation_axis", F_TransformAddRotationAxis, 4},
        {"d3d_transform_vertex", F_TransformVertex, 3},
        {"d3d_transform_stack_clear", F_TransformStackClear, 0},
        {"d3d_transform_stack_empty", F_TransformStackEmpty, 0},
        {"d3d_transform_stack_push", F_TransformStackPush, 0},
        {"d3d_transform_stack_pop", F_TransformStackPop, 0},
        {"d3d_transform_stack_top", F_TransformStackTop, 0},
        {"d3d_transform_stack_discard", F_TransformStackDiscard, 0},
    };
    Builtins_AddTable<kTransforms>();
}

#undef TRANSFORM_BUILTIN
#undef STACK_ANSWER_BUILTIN
