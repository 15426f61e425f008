// Vector sprites on a real device, pixels read back: a filled shape where its placement and
// origin put it, in its colour transform; clipping shapes that hide exactly what lies outside
// them and leave the stencil as they found it; the anti-aliased fringe by its level (and never
// on clipping shapes); the frames of a timeline; gradient, bitmap and line fills; draw_shape's
// runs with their save and restore ids; meshes too large to draw; tiled and stretched draws.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "draw/draw_flags.h"
#include "draw/sprite/sprite.h"
#include "draw/sprite/sprite_table.h"
#include "draw/sprite/vector/vector_data.h"
#include "gfx/batch/primitives.h"
#include "gfx/draw_fixture.h"
#include "gfx/state/state_manager.h"
#include "vector_fixtures.h"

using namespace datafile;
using namespace vectorfix;

namespace {

class VectorDraw : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        DrawFlags_Reset();
        console_.text.clear();
    }
    void TearDown() override {
        DrawFlags_Reset();
        DrawFixture::TearDown();
    }

    static void LoadInto(CSprite* s, const VectorSpriteInfo& info, int32_t ox = 0, int32_t oy = 0) {
        const std::vector<uint8_t> bytes = WriteVectorData(info);
        std::string error;
        ASSERT_TRUE(s->LoadVector(bytes.data(), bytes.size(), ox, oy, &error)) << error;
    }

    // A target with a depth and stencil buffer, cleared (stencil 0), with the 2D view over it.
    CTexture* StencilCanvas() {
        CTexture* target = MakeTarget(kWidth, kHeight, true);
        GR_SetViewArea(0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight), 0);
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
        GR_SetBlendMode(0);
        GR_SetTextureInterpolation(false);
        return target;
    }
    std::vector<uint32_t> Flushed(CTexture* target) {
        VertexBuilder_Flush();
        return Read(target);
    }
    static uint32_t Rgb(const std::vector<uint32_t>& pixels, int32_t x, int32_t y) { return At(pixels, kWidth, x, y) & 0xFFFFFFu; }
    // Channel by channel within 3 (a full byte through the vertex colour comes out 253 or 254).
    static bool Close(uint32_t got, uint32_t want) {
        for (int k = 0; k < 3; ++k)
            if (std::abs(int((got >> (8 * k)) & 0xFF) - int((want >> (8 * k)) & 0xFF)) > 3) return false;
        return true;
    }

    // Where the stencil is still 0 everywhere: a blue rectangle drawn against "equal 0" covers the canvas.
    bool StencilIsClear(CTexture* target) {
        CStateManager::SetRenderState(RS_STENCILENABLE, 1);
        CStateManager::SetRenderState(RS_STENCILFUNC, 3);
        CStateManager::SetRenderState(RS_STENCILREF, 0);
        GR_SetColour(0xFF0000u);
        GR_Draw_Rectangle(0, 0, kWidth, kHeight, false);
        const std::vector<uint32_t> pixels = Flushed(target);
        CStateManager::SetRenderState(RS_STENCILENABLE, 0);
        for (uint32_t p : pixels)
            if ((p & 0xFFFFFFu) != 0xFF0000u) return false;
        return true;
    }

    // Every pixel whose centre lies inside `inside` (in its own frame) by more than half a pixel
    // has `colour`, every pixel outside it by more than that is black.
    static void ExpectShape(const std::vector<uint32_t>& pixels, const std::function<bool(double, double, double)>& inside,
                            uint32_t colour, int tolerance = 3) {
        int32_t counted = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const double cx = x + 0.5, cy = y + 0.5;
                const uint32_t got = Rgb(pixels, x, y);
                if (inside(cx, cy, 0.6)) {
                    ++counted;
                    for (int k = 0; k < 3; ++k)
                        EXPECT_NEAR(int((got >> (8 * k)) & 0xFF), int((colour >> (8 * k)) & 0xFF), tolerance) << x << "," << y;
                } else if (!inside(cx, cy, -0.6)) {
                    EXPECT_EQ(got, 0u) << x << "," << y;
                }
            }
        EXPECT_GT(counted, 0);
    }
    static std::function<bool(double, double, double)> Rect(double l, double t, double r, double b) {
        return [=](double x, double y, double m) { return x > l + m && x < r - m && y > t + m && y < b - m; };
    }
};

TEST_F(VectorDraw, AFilledShapeLandsWhereItsPlacementSaysInItsColourTransform) {
    VectorSpriteInfo info = OneShape(VectorSquare(1, 0, 0, 8, VectorSolid(0xFF4080C0u)), 8, 8);
    // Multiply word 6 halves colour byte 0; add word 9 adds 16 to byte 1.
    info.frames[0].objects[0].multiply = {256, 256, 128, 256};
    info.frames[0].objects[0].add = {0, 16, 0, 0};
    CSprite s;
    LoadInto(&s, info, 4, 4);
    // Fill byte x draw byte / 256, then x multiply / 256 + add: 192 -> 191 -> 95, 128 -> 127 -> 143,
    // 64 -> 63; alpha 255 -> 254.
    const uint32_t expect = 95 | 143 << 8 | 63 << 16;
    struct Case {
        float x, y, xscale, yscale, angle;
        std::function<bool(double, double, double)> inside;
    };
    const std::vector<Case> cases = {
        {20, 20, 2, 1, 0, Rect(12, 16, 28, 24)},
        {10, 30, -1, 2, 0, Rect(6, 22, 14, 38)},
        // 90 degrees turns the frame's x axis up the screen.
        {40, 24, 1, 1, 90, Rect(36, 20, 44, 28)},
        {40, 24, 3, 1, 90, Rect(36, 12, 44, 36)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        CTexture* target = StartCanvas();
        s.Draw(0, c.x, c.y, c.xscale, c.yscale, c.angle, 0xFFFFFF, 1);
        ExpectShape(Flushed(target), c.inside, expect);
    }
    // The draw colour and alpha scale the fill: half alpha over black halves each channel.
    CTexture* target = StartCanvas();
    s.Draw(0, 20, 20, 1, 1, 0, 0x00FF00, 0.5f);
    const uint32_t p = Rgb(Flushed(target), 20, 20);
    EXPECT_EQ(p & 0xFF, 0u);
    EXPECT_NEAR(int((p >> 8) & 0xFF), 143 * 127 / 255, 2);
}

TEST_F(VectorDraw, AClippingShapeHidesWhatLiesOutsideItAndLeavesTheStencilAsItWas) {
    VectorSpriteInfo info;
    info.items = {VectorSquare(1, 0, 0, 16, VectorSolid(kWhite)), VectorSquare(2, 0, 0, 32, VectorSolid(kRed)),
                  VectorSquare(3, 0, 0, 16, VectorSolid(kGreen))};
    info.bounds = {0, 1280, 0, 960};
    VectorFrameInfo f;
    // The mask clips depths 2 to 5; depth 6 is drawn after it was undone, over the mask's area too.
    f.objects = {VectorPlace(0, 1, 5, 8, 8), VectorPlace(1, 2), VectorPlace(2, 5, 0, 20, 20), VectorPlace(2, 6, 0, 40, 0)};
    info.frames = {f};
    CSprite s;
    LoadInto(&s, info);
    for (bool aa : {false, true}) {
        SCOPED_TRACE(aa);
        g_DrawFlags.vectorAntialias = aa;
        CTexture* target = StencilCanvas();
        const uint32_t writes = CStateManager::GetRenderState(RS_COLORWRITEENABLE);
        const uint32_t stencil = CStateManager::GetRenderState(RS_STENCILENABLE);
        s.Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
        const std::vector<uint32_t> pixels = Flushed(target);
        // Red only inside the mask (8..24); the green at depth 5 only where it overlaps the mask.
        for (int32_t y = 0; y < 38; ++y)
            for (int32_t x = 0; x < 38; ++x) {
                const bool inMask = x >= 8 && x < 24 && y >= 8 && y < 24;
                const bool green = inMask && x >= 20 && y >= 20;
                const uint32_t want = green ? 0x00FF00u : (inMask ? 0x0000FFu : 0u);
                // With the fringe on, the edges of the clipped shapes are still cut by the mask,
                // which itself has no fringe.
                // The fringe of the green square inside the mask is drawn too.
                if (aa && green != (inMask && x >= 19 && y >= 19)) continue;
                if (!Close(Rgb(pixels, x, y), want)) ADD_FAILURE() << x << "," << y << " " << std::hex << Rgb(pixels, x, y);
            }
        // Depth 6 is not clipped.
        EXPECT_TRUE(Close(Rgb(pixels, 50, 8), 0x00FF00u));
        EXPECT_TRUE(Close(Rgb(pixels, 42, 2), 0x00FF00u));
        EXPECT_EQ(CStateManager::GetRenderState(RS_COLORWRITEENABLE), writes);
        EXPECT_EQ(CStateManager::GetRenderState(RS_STENCILENABLE), stencil);
        EXPECT_TRUE(StencilIsClear(target));
    }
}

TEST_F(VectorDraw, TheFringeWidensEdgesByTheLevel) {
    CSprite s;
    LoadInto(&s, OneShape(VectorSquare(1, 0, 0, 16, VectorSolid(kWhite)), 16, 16));
    struct Case {
        bool on;
        float level;
        bool halfOutside;  // the pixel whose centre is half a pixel outside the left edge is lit
    };
    for (const Case& c : {Case{false, 1, false}, Case{true, 1, true}, Case{true, 0.25f, false}, Case{true, 0, false}}) {
        SCOPED_TRACE(std::to_string(c.on) + " " + std::to_string(c.level));
        g_DrawFlags.vectorAntialias = c.on;
        g_DrawFlags.vectorAntialiasLevel = c.level;
        CTexture* target = StartCanvas();
        s.Draw(0, 8, 8, 1, 1, 0, 0xFFFFFF, 1);
        const std::vector<uint32_t> pixels = Flushed(target);
        EXPECT_NEAR(int(Rgb(pixels, 8, 16) & 0xFF), 254, 1);
        const int half = int(Rgb(pixels, 7, 16) & 0xFF);
        if (c.halfOutside) {
            EXPECT_GT(half, 80);
            EXPECT_LT(half, 180);
            EXPECT_GT(int(Rgb(pixels, 24, 16) & 0xFF), 80);  // the right edge too
            EXPECT_GT(int(Rgb(pixels, 16, 7) & 0xFF), 80);   // and the top
        } else {
            EXPECT_EQ(half, 0);
        }
        EXPECT_EQ(Rgb(pixels, 6, 16), 0u);
    }
    // Twice the scale: the fringe keeps its width in screen pixels.
    g_DrawFlags.vectorAntialias = true;
    g_DrawFlags.vectorAntialiasLevel = 1;
    CTexture* target = StartCanvas();
    s.Draw(0, 8, 8, 2, 2, 0, 0xFFFFFF, 1);
    const std::vector<uint32_t> pixels = Flushed(target);
    EXPECT_GT(int(Rgb(pixels, 7, 16) & 0xFF), 80);
    EXPECT_EQ(Rgb(pixels, 6, 16), 0u);
}

TEST_F(VectorDraw, FramesOfTheTimelineDrawTheirDisplayListsWithEveryFill) {
    CSprite s;
    LoadInto(&s, Sample(6));
    // Frame 0: the red square.
    CTexture* target = StartCanvas();
    s.Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    ExpectShape(Flushed(target), Rect(0, 0, 8, 8), 0x0000FF);
    // Frame 1 (and 3, which wraps to it): the gradient square and the bitmap-filled one.
    for (float image : {1.0f, 3.5f, -1.0f}) {
        SCOPED_TRACE(image);
        target = StartCanvas();
        s.Draw(image, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
        const std::vector<uint32_t> pixels = Flushed(target);
        // Black to white across 16 pixels, grey in the middle.
        int32_t last = -1;
        for (int32_t x = 0; x < 16; ++x) {
            const int32_t v = int32_t(Rgb(pixels, x, 8) & 0xFF);
            EXPECT_GE(v, last) << x;
            last = v;
        }
        EXPECT_LT(int(Rgb(pixels, 0, 8) & 0xFF), 24);
        EXPECT_GT(int(Rgb(pixels, 15, 8) & 0xFF), 230);
        EXPECT_NEAR(int(Rgb(pixels, 8, 8) & 0xFF), 128, 12);
        EXPECT_EQ(Rgb(pixels, 8, 17), 0u);
        // Four texels of four pixels each, at x 20..28.
        struct Quad {
            int32_t x, y;
            uint32_t colour;
        };
        for (const Quad& q : {Quad{21, 1, 0x0000FE}, Quad{26, 2, 0x00FE00}, Quad{22, 6, 0xFE0000}, Quad{27, 5, 0xFEFEFE}})
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(int((Rgb(pixels, q.x, q.y) >> (8 * k)) & 0xFF), int((q.colour >> (8 * k)) & 0xFF), 1) << q.x << "," << q.y;
        EXPECT_EQ(Rgb(pixels, 29, 4), 0u);
    }
}

TEST_F(VectorDraw, LineStylesDrawTheirTriangles) {
    CSprite s;
    LoadInto(&s, OneShape(VectorSquareOutline(1, 4, 4, 16, 2, kBlue), 20, 20));
    CTexture* target = StartCanvas();
    s.Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    const std::vector<uint32_t> pixels = Flushed(target);
    for (auto [x, y] : {std::pair{5, 12}, {12, 5}, {18, 12}, {12, 18}}) EXPECT_NEAR(int(Rgb(pixels, x, y) >> 16), 254, 1) << x << "," << y;
    EXPECT_EQ(Rgb(pixels, 12, 12), 0u);
    EXPECT_EQ(Rgb(pixels, 21, 12), 0u);
}

TEST_F(VectorDraw, DrawShapeRunsClipBetweenTheirSaveAndRestoreIds) {
    VectorSpriteInfo info;
    info.items = {VectorSquare(1, 0, 0, 16, VectorSolid(kWhite)), VectorSquare(2, 0, 0, 32, VectorSolid(kWhite)),
                  VectorSquare(3, 0, 0, 8, VectorSolid(kWhite))};
    info.frames = {VectorFrameInfo{}};
    CSprite s;
    LoadInto(&s, info);
    CTexture* target = StencilCanvas();
    const uint32_t writes = CStateManager::GetRenderState(RS_COLORWRITEENABLE);
    s.DrawShape(-1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1);
    s.DrawShape(1, 1, 2, 8, 8, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 1);   // the mask over 8..24
    s.DrawShape(2, 2, 0, 0, 0, 1, 1, 0, 0x0000FF, 0xFFFFFF, 1);   // red, clipped
    s.DrawShape(3, 3, 0, 40, 0, 1, 1, 0, 0x00FF00, 0xFFFFFF, 1);  // green at depth 3: the mask ended
    s.DrawShape(2, 1, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 1);   // an unknown id does nothing
    s.DrawShape(77, 1, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 1);
    s.DrawShape(-2, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1);
    std::vector<uint32_t> pixels = Flushed(target);
    // The white square at depth 1 was drawn after green undid the mask: it covers 0..32.
    EXPECT_TRUE(Close(Rgb(pixels, 4, 4), 0xFFFFFFu));
    EXPECT_TRUE(Close(Rgb(pixels, 44, 4), 0x00FF00u));
    EXPECT_EQ(CStateManager::GetRenderState(RS_COLORWRITEENABLE), writes);
    EXPECT_TRUE(StencilIsClear(target));

    // A mask still queued at the end of the run is undone by -2.
    target = StencilCanvas();
    s.DrawShape(-1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1);
    s.DrawShape(1, 1, 9, 8, 8, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 1);
    s.DrawShape(2, 2, 0, 0, 0, 1, 1, 0, 0x0000FF, 0xFFFFFF, 1);
    s.DrawShape(-2, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1);
    pixels = Flushed(target);
    EXPECT_EQ(Rgb(pixels, 4, 4), 0u);
    EXPECT_TRUE(Close(Rgb(pixels, 12, 12), 0x0000FFu));
    EXPECT_EQ(Rgb(pixels, 30, 30), 0u);
    EXPECT_EQ(CStateManager::GetRenderState(RS_STENCILENABLE), 0u);
    EXPECT_TRUE(StencilIsClear(target));
}

TEST_F(VectorDraw, MeshesTooLargeAreSkippedWithTheirMessageAndTheRestIsDrawn) {
    VectorItemInfo big = VectorSquare(1, 0, 0, 8, VectorSolid(kRed));
    VectorMeshInfo many = big.groups[0].meshes[0];
    many.fillPoints.resize(65537 * 2, 0.0f);
    many.fillEdges.clear();
    many.fillOffsets.clear();
    VectorMeshInfo offsets = big.groups[0].meshes[0];
    offsets.fillOffsets.resize(65537 * 2, 0.0f);
    VectorMeshInfo plain = big.groups[0].meshes[0];
    for (float& v : plain.fillPoints) v += 200;  // moved by 10 pixels
    big.groups[0].meshes = {many, offsets, plain};
    CSprite s;
    LoadInto(&s, OneShape(big, 20, 20));
    g_DrawFlags.vectorAntialias = true;
    CTexture* target = StartCanvas();
    s.Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    const std::vector<uint32_t> pixels = Flushed(target);
    EXPECT_EQ(console_.text, "SWF subshape has too many verts!!\nSWF subshape has too many aa verts!!\n");
    EXPECT_EQ(Rgb(pixels, 4, 4), 0u);
    EXPECT_NEAR(int(Rgb(pixels, 14, 14) & 0xFF), 254, 1);
}

TEST_F(VectorDraw, TiledAndStretchedDrawsRepeatTheFrame) {
    CSprite s;
    LoadInto(&s, OneShape(VectorSquare(1, 0, 0, 4, VectorSolid(kRed)), 8, 8));
    CTexture* target = StartCanvas();
    s.DrawTiled(0, 2, 2, 1, 1, true, true, 0, 0, kWidth, kHeight, 0xFFFFFF, 1);
    std::vector<uint32_t> pixels = Flushed(target);
    // Tiles of 8 x 8 from (2, 2): the square fills the top-left 4 x 4 of each.
    for (auto [x, y] : {std::pair{3, 3}, {11, 3}, {59, 43}, {43, 19}}) EXPECT_NE(Rgb(pixels, x, y), 0u) << x << "," << y;
    for (auto [x, y] : {std::pair{7, 3}, {1, 1}, {11, 8}}) EXPECT_EQ(Rgb(pixels, x, y), 0u) << x << "," << y;
    target = StartCanvas();
    s.DrawStretched(0, 10, 10, 32, 16, 0xFFFFFF, 1);
    pixels = Flushed(target);
    EXPECT_NE(Rgb(pixels, 11, 11), 0u);
    EXPECT_NE(Rgb(pixels, 25, 17), 0u);
    EXPECT_EQ(Rgb(pixels, 27, 11), 0u);
    EXPECT_EQ(Rgb(pixels, 11, 19), 0u);
}

}  // namespace
