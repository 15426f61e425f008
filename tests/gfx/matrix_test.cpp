// matrix_test.cpp - CMatrix builders and operations: layout, projections, look-at, rotations, inverse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "gfx/device/matrix.h"

namespace {

// Values go in row by row, index 4 x row + column, so the translation of a row-vector matrix sits
// at values 12 to 14. The list must hold exactly 16 values: the copy follows the list's length and
// checks nothing.
CMatrix Make(std::initializer_list<float> values) {
    CMatrix m;
    std::copy(values.begin(), values.end(), m.m);
    return m;
}

// The failure label is the row digit followed by the column digit, so element 14 prints as 32.
void ExpectNear(const CMatrix& actual, const CMatrix& expected, float tolerance = 1e-5f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i / 4 << i % 4;
}

TEST(Matrix, ProjectionBuilders) {
    struct Case {
        const char* name;
        void (*build)(CMatrix*);
        CMatrix expected;
    };
    // The answer expected when a zero width, height, depth range or field of view would otherwise
    // lead to a division by zero.
    const CMatrix identity = Make({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // The perspective figures follow from near 1 and far 11: 11 / (11 - 1) = 1.1 scales z and -1 x
    // 1.1 shifts it, and a width of 2 gives 2 x 1 / 2 = 1 across. At a field of view of 90 degrees
    // the y scale is 1 / tan 45 = 1, which the aspect of 2 halves for x.
    const Case cases[] = {
        {"ortho 640 x -480 flips y", [](CMatrix* m) { Matrix_BuildOrtho(m, 640, -480, 1, 32000); },
         Make({2.0f / 640, 0, 0, 0, 0, -2.0f / 480, 0, 0, 0, 0, 1.0f / 31999, 0, 0, 0, 1.0f / (1 - 32000), 1})},
        {"ortho zero width", [](CMatrix* m) { Matrix_BuildOrtho(m, 0, 480, 1, 100); }, identity},
        {"ortho near = far", [](CMatrix* m) { Matrix_BuildOrtho(m, 640, 480, 5, 5); }, identity},
        {"perspective", [](CMatrix* m) { Matrix_BuildPerspective(m, 2, 1, 1, 11); },
         Make({1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1.1f, 1, 0, 0, -1.1f, 0})},
        {"perspective near = far", [](CMatrix* m) { Matrix_BuildPerspective(m, 640, 480, 7, 7); }, identity},
        {"perspective zero height", [](CMatrix* m) { Matrix_BuildPerspective(m, 640, 0, 1, 10); }, identity},
        {"perspective fov 90", [](CMatrix* m) { Matrix_BuildPerspectiveFov(m, 3.14159265f / 2, 2, 1, 11); },
         Make({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.1f, 1, 0, 0, -1.1f, 0})},
        {"perspective fov 0", [](CMatrix* m) { Matrix_BuildPerspectiveFov(m, 0, 1, 1, 10); }, identity},
    };
    for (const Case& c : cases) {
        CMatrix m;
        // Four 0x7F bytes read as a float of about 3.4e38, so an element left unwritten fails
        // against every expected value.
        std::memset(m.m, 0x7F, sizeof(m.m));  // every element must be written
        c.build(&m);
        SCOPED_TRACE(c.name);
        ExpectNear(m, c.expected);
    }
}

TEST(Matrix, OrthoMapsDepthToZeroOne) {
    CMatrix m;
    // Depth becomes z / 31999 - 1 / 31999, which is 0 at the near plane 1 and 31999 / 31999 = 1 at
    // the far plane 32000.
    Matrix_BuildOrtho(&m, 640, 480, 1, 32000);
    float p[4];
    Matrix_TransformPoint(&m, 0, 0, 1, p);
    EXPECT_NEAR(p[2], 0.0f, 1e-6f);
    Matrix_TransformPoint(&m, 0, 0, 32000, p);
    EXPECT_NEAR(p[2], 1.0f, 1e-6f);
}

TEST(Matrix, LookAtBuildsTheViewBasis) {
    GfxVec3 eye = {0, 0, -16000}, target = {0, 0, 0}, up = {0, 1, 0};
    CMatrix m;
    Matrix_BuildLookAt(&m, &eye, &target, &up);
    ExpectNear(m, Make({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 16000, 1}));

    // A view centred on (320, 240) sends that point onto the axis, 16000 ahead.
    GfxVec3 eye2 = {320, 240, -16000}, target2 = {320, 240, 0}, up2 = {0, 2, 0};
    Matrix_BuildLookAt(&m, &eye2, &target2, &up2);
    float p[4];
    Matrix_TransformPoint(&m, 320, 240, 0, p);
    EXPECT_NEAR(p[0], 0.0f, 1e-3f);
    EXPECT_NEAR(p[1], 0.0f, 1e-3f);
    // Floats just below 16000 lie about 0.001 apart, so the tolerance leaves room for one step of
    // rounding.
    EXPECT_NEAR(p[2], 16000.0f, 1e-3f);
}

TEST(Matrix, RotationSigns) {
    struct Case {
        const char* name;
        void (*build)(CMatrix*);
        float in[3];
        float out[3];
    };
    const Case cases[] = {
        // Row vectors: v x Rz(90) takes x to -y.
        {"z", [](CMatrix* m) { Matrix_BuildRotationZ(m, 90); }, {1, 0, 0}, {0, -1, 0}},
        {"x", [](CMatrix* m) { Matrix_BuildRotationX(m, 90); }, {0, 1, 0}, {0, 0, -1}},
        {"y", [](CMatrix* m) { Matrix_BuildRotationY(m, 90); }, {0, 0, 1}, {-1, 0, 0}},
        // About the x axis the axis form turns the other way.
        {"axis x", [](CMatrix* m) { GfxVec3 a = {3, 0, 0}; Matrix_BuildRotationAxis(m, &a, 90); }, {0, 1, 0}, {0, 0, 1}},
        {"axis z", [](CMatrix* m) { GfxVec3 a = {0, 0, 1}; Matrix_BuildRotationAxis(m, &a, 90); }, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        CMatrix m;
        c.build(&m);
        float p[4];
        Matrix_TransformPoint(&m, c.in[0], c.in[1], c.in[2], p);
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(p[0], c.out[0], 1e-6f);
        EXPECT_NEAR(p[1], c.out[1], 1e-6f);
        EXPECT_NEAR(p[2], c.out[2], 1e-6f);
        // A pure rotation has the fourth column 0, 0, 0, 1, so w comes through exactly.
        EXPECT_EQ(p[3], 1.0f);
    }
    // The length is 5, so the builder leaves 0.6 and 0.8 in the caller's own vector; a caller that
    // still needs the original length must keep a copy.
    GfxVec3 axis = {0, 3, 4};
    CMatrix m;
    Matrix_BuildRotationAxis(&m, &axis, 10);
    EXPECT_FLOAT_EQ(axis.y, 0.6f);  // normalised in place
    EXPECT_FLOAT_EQ(axis.z, 0.8f);
}

TEST(Matrix, MultiplyAppliesTheLeftMatrixFirst) {
    CMatrix rotate, translate, both;
    Matrix_BuildRotationZ(&rotate, 90);
    Matrix_SetIdentity(&translate);
    translate.At(3, 0) = 10;
    // The order shows in the result: with the operands swapped, (1, 0) would move to (11, 0) first
    // and then turn to (0, -11).
    Matrix_Multiply(&both, &rotate, &translate);
    float p[4];
    Matrix_TransformPoint(&both, 1, 0, 0, p);  // rotate to (0, -1), then move by 10
    EXPECT_NEAR(p[0], 10.0f, 1e-6f);
    EXPECT_NEAR(p[1], -1.0f, 1e-6f);
}

TEST(Matrix, InvertRoundTripsAndRefusesSingularMatrices) {
    CMatrix rotate, translate, m;
    Matrix_BuildRotationY(&rotate, 30);
    Matrix_SetIdentity(&translate);
    translate.At(3, 0) = 5;
    translate.At(3, 1) = -7;
    translate.At(3, 2) = 2;
    Matrix_Multiply(&m, &rotate, &translate);
    // Stretching one element stops the 3x3 part from being a pure rotation, so an inverse made by
    // merely transposing it would fail the product check.
    m.At(0, 0) *= 2.0f;
    // The inverse is written over its argument, so the original is kept in m for the product.
    CMatrix inverse = m, product;
    ASSERT_TRUE(Matrix_Invert(&inverse));
    Matrix_Multiply(&product, &m, &inverse);
    CMatrix identity;
    Matrix_SetIdentity(&identity);
    ExpectNear(product, identity);

    const CMatrix singulars[] = {
        Make({1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 9, 1, 2, 3}),        // a zero row
        Make({1, 2, 3, 4, 2, 4, 6, 8, 5, 6, 7, 8, 9, 1, 2, 3}),        // two rows in proportion
        Make({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
    };
    for (const CMatrix& singular : singulars) {
        CMatrix copy = singular;
        // A refusal must leave the argument as it was, compared byte for byte, so a caller may go
        // on using the matrix after a false result.
        EXPECT_FALSE(Matrix_Invert(&copy));
        EXPECT_EQ(std::memcmp(copy.m, singular.m, sizeof(copy.m)), 0);
    }
}

}  // namespace
