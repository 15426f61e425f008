// view_test.cpp - current matrices, the 2D view built for a room rectangle, and the culling bounds.
#include <cmath>
#include <cstring>

#include "gfx/gfx_fixture.h"

namespace {

using GfxView = GfxDeviceFixture;

// Sets views and matrices through the GR_ calls and checks what comes back: projected points,
// single matrix entries, drawn pixels and integer culling bounds. Project sends a room point at z
// 0 through the current combined matrix, so a view must be set before it is called. The matrices
// and view bounds are state shared by the calls, and the transformed bounds follow a new world
// matrix once they are invalidated and updated. Matrices work on row vectors, with translation in
// row 3.
void Project(float x, float y, float out[4]) {
    CMatrix wvp;
    GR_GetMatrix(MATRIX_WORLD_VIEW_PROJECTION, &wvp);
    Matrix_TransformPoint(&wvp, x, y, 0.0f, out);
}

TEST_F(GfxView, AViewAreaMapsItsRectangleOntoClipSpaceWithYDown) {
    GR_SetViewArea(100.0f, 50.0f, 200.0f, 100.0f, 0.0f);
    float p[4];
    // The corners are the origin and the origin plus the size: (100, 50) goes to (-1, 1), and (100
    // + 200, 50 + 100) = (300, 150) goes to (1, -1). No division by w is made before comparing.
    Project(100.0f, 50.0f, p);
    EXPECT_NEAR(p[0], -1.0f, 1e-4f);
    EXPECT_NEAR(p[1], 1.0f, 1e-4f);
    // Room z 0 must lie strictly inside the depth range, or sprites drawn at that depth would sit
    // on a clipping plane.
    EXPECT_GT(p[2], 0.0f);
    EXPECT_LT(p[2], 1.0f);
    Project(300.0f, 150.0f, p);
    EXPECT_NEAR(p[0], 1.0f, 1e-4f);
    EXPECT_NEAR(p[1], -1.0f, 1e-4f);

    // Rotated by 90 degrees the room's top-left corner comes to another corner of the screen.
    GR_SetViewArea(0.0f, 0.0f, 100.0f, 100.0f, 90.0f);
    Project(0.0f, 0.0f, p);
    EXPECT_NEAR(std::fabs(p[0]), 1.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(p[1]), 1.0f, 1e-4f);
    // The absolute values above accept any corner; this rules out (-1, 1), where the unrotated
    // view puts the point.
    EXPECT_FALSE(p[0] < 0.0f && p[1] > 0.0f);
}

TEST_F(GfxView, PerspectiveViewsUseThePerspectiveBuilder) {
    g_GfxShell.drawing3D = true;
    g_GfxShell.perspective = true;
    GR_SetViewArea(0.0f, 0.0f, 640.0f, 480.0f, 0.0f);
    CMatrix projection;
    GR_GetMatrix(MATRIX_PROJECTION, &projection);
    // With row vectors, entry (2, 3) feeds z into w and entry (3, 3) adds a constant. The values 1
    // and 0 make w equal to the view depth, which is what perspective division needs.
    EXPECT_EQ(projection.At(2, 3), 1.0f);
    EXPECT_EQ(projection.At(3, 3), 0.0f);
    // 3D without perspective keeps y up.
    g_GfxShell.perspective = false;
    GR_SetViewArea(0.0f, 0.0f, 640.0f, 480.0f, 0.0f);
    GR_GetMatrix(MATRIX_PROJECTION, &projection);
    // The scale is positive, so y grows upwards: 240 units above the centre give 240 * 2 / 480 =
    // 1, the top edge.
    EXPECT_FLOAT_EQ(projection.At(1, 1), 2.0f / 480.0f);
}

// The shader puts the matrix to the left of a column vector, while CMatrix is built for row
// vectors. If the upload mixed up rows and columns, the rectangle would miss its place, which the
// pixels on both sides of its edges would show.
TEST_F(GfxView, MatricesReachShadersAsRowVectorProducts) {
    // A room rectangle drawn through the view lands where the view puts it.
    uint32_t program = GfxGL_CreateProgram(
        "layout(location = 0) in vec3 position;\n"
        "uniform mat4 wvp;\n"
        "void main() { gl_Position = GfxClip(wvp * vec4(position, 1.0)); }\n",
        "out vec4 fragColour;\n"
        "void main() { fragColour = vec4(1.0, 0.0, 0.0, 1.0); }\n",
        "view test");
    ASSERT_NE(program, 0u);
    ASSERT_TRUE(GR_D3D_StartFrame());
    GR_D3D_Clear(0xFF000000, 1.0f, 0, 7);
    GR_SetViewArea(0.0f, 0.0f, kWidth, kHeight, 0.0f);
    GfxGL_UseProgram(program);
    CMatrix wvp;
    GR_GetMatrix(MATRIX_WORLD_VIEW_PROJECTION, &wvp);
    GfxGL_SetUniformMatrix(GfxGL_UniformLocation(program, "wvp"), wvp.m);
    // Four corners of three floats each, hence the stride of 12, in the zigzag order of a triangle
    // strip.
    const float quad[] = {40, 30, 0, 40, 40, 0, 60, 30, 0, 60, 40, 0};  // room x 40..60, y 30..40
    const int32_t sizes[] = {3, 0};
    GfxGL_DrawArrays(5, quad, sizeof(quad), 12, sizes, 4);
    std::vector<uint32_t> pixels = Read(GR_D3D_GetBackBufferTexture());
    // Red is the low byte and alpha the high one. Pixels are filled by their centres, so the
    // rectangle covers columns 40 to 59 and rows 30 to 39; column 39, row 29 and pixel (60, 40)
    // keep the clear colour.
    EXPECT_EQ(At(pixels, kWidth, 40, 30), 0xFF0000FFu);
    EXPECT_EQ(At(pixels, kWidth, 59, 39), 0xFF0000FFu);
    EXPECT_EQ(At(pixels, kWidth, 39, 30), 0xFF000000u);
    EXPECT_EQ(At(pixels, kWidth, 40, 29), 0xFF000000u);
    EXPECT_EQ(At(pixels, kWidth, 60, 40), 0xFF000000u);
    GR_D3D_EndFrame(false);
    GfxGL_DeleteProgram(program);
}

TEST_F(GfxView, SettingOnlyTheProjectionKeepsWorldTimesView) {
    CMatrix world, view, projection, before, after;
    Matrix_BuildRotationZ(&world, 30);
    Matrix_BuildRotationX(&view, 10);
    GR_SetMatrices(&world, &view, nullptr);
    GR_GetMatrix(MATRIX_WORLD_VIEW, &before);
    Matrix_BuildOrtho(&projection, 10, 20, 1, 100);
    // A null pointer leaves that matrix as it was, so world and view must survive this call.
    GR_SetMatrices(nullptr, nullptr, &projection);
    GR_GetMatrix(MATRIX_WORLD_VIEW, &after);
    EXPECT_EQ(std::memcmp(before.m, after.m, sizeof(before.m)), 0);
    CMatrix expected, wvp;
    // Compared byte for byte, so the combined matrix has to come from this same product, (world *
    // view) * projection; another grouping could round differently.
    Matrix_Multiply(&expected, &after, &projection);
    GR_GetMatrix(MATRIX_WORLD_VIEW_PROJECTION, &wvp);
    EXPECT_EQ(std::memcmp(expected.m, wvp.m, sizeof(wvp.m)), 0);
}

TEST_F(GfxView, CullingBounds) {
    struct Case {
        float x, y, w, h, angle;
        GfxViewBounds expected;
    };
    // The numbers fit half a unit of margin on each side, then truncation: 10 - 0.5 = 9.5 gives 9,
    // 110 + 0.5 gives 110, and -3 - 0.5 = -3.5 gives -3. In the last case the right side is 9.5 +
    // 0.5 = 10.
    const Case cases[] = {
        {10, 20, 100, 50, 0, {9, 19, 110, 70}},
        {10, 20, 100, 50, 0.0005f, {9, 19, 110, 70}},  // below 0.001 degrees: unrotated
        // Width and height trade places about the centre; cos 90 in single precision is not quite 0.
        {0, 0, 100, 50, 90, {24, -25, 75, 75}},
        {-10.5f, -3, 20, 6, 0, {-11, -3, 10, 3}},      // truncated toward zero
    };
    for (const Case& c : cases) {
        GR_SetViewBounds(c.x, c.y, c.w, c.h, c.angle);
        GfxViewBounds b = GR_GetViewBounds();
        EXPECT_EQ(b.left, c.expected.left) << c.angle;
        EXPECT_EQ(b.top, c.expected.top) << c.angle;
        EXPECT_EQ(b.right, c.expected.right) << c.angle;
        EXPECT_EQ(b.bottom, c.expected.bottom) << c.angle;
    }
}

TEST_F(GfxView, TransformedBoundsGoThroughTheInverseWorldMatrix) {
    GR_SetViewBounds(0, 0, 100, 50, 0);
    CMatrix world;
    Matrix_SetIdentity(&world);
    world.At(3, 0) = 10;  // drawing moved right by 10: the visible room area is 10 further left
    // Undoing the shift of (10, -5) takes x 0..100 to -10..90 and y 0..50 to 5..55.
    world.At(3, 1) = -5;
    GR_SetMatrix(MATRIX_WORLD, &world);
    GR_InvalidateViewBounds();
    GR_UpdateViewBounds();
    EXPECT_FALSE(GR_ViewBoundsStale());
    GfxViewBounds b = GR_GetTransformedViewBounds();
    EXPECT_EQ(b.left, -10);
    EXPECT_EQ(b.top, 5);
    EXPECT_EQ(b.right, 90);
    EXPECT_EQ(b.bottom, 55);

    // A world matrix without an inverse is used as it is.
    Matrix_SetIdentity(&world);
    // A zero y scale has no inverse. Applied directly it flattens y 0..50 to 0, so the bottom
    // becomes 0 while x stays 0..100.
    world.At(1, 1) = 0;
    GR_SetMatrix(MATRIX_WORLD, &world);
    GR_InvalidateViewBounds();
    GR_UpdateViewBounds();
    b = GR_GetTransformedViewBounds();
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.top, 0);
    EXPECT_EQ(b.right, 100);
    EXPECT_EQ(b.bottom, 0);
}

}  // namespace
