// Legacy 3D drawing and 3D models on a real device: shapes land where the projection puts them,
// hidden-surface removal, culling, fog and lights read back by pixels; the staging list's
// hand-overs, the recorder's lists and colours, models drawn from cached buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "draw/legacy3d/builtins_d3d.h"
#include "draw/legacy3d/legacy3d.h"
#include "draw/legacy3d/model.h"
#include "gfx/draw_fixture.h"
#include "gfx/state/builtins_gpu.h"
#include "runtime/code/function_registry.h"
#include "support/builtin_call.h"

namespace {

// Draws legacy 3D shapes through the built-in functions, reads the render target back and looks at
// the pixels where chosen points in space should appear. Scene sets up a target and a fixed
// camera, Number calls a built-in by name, and PixelAt flushes the pending vertices, projects a
// point and reads its pixel. Models are checked against the same shapes drawn directly and by
// counting the buffers they build. The later tests leave pixels aside and look at the staged
// vertices, the recorder's lists and the model table. Colours are written 0xAABBGGRR.
constexpr uint32_t k3DGreen = 0xFF00FF00u, k3DRed = 0xFF0000FFu, k3DBlue = 0xFFFF0000u, k3DWhite = 0xFFFFFFFFu;

class Legacy3D : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        Legacy3D_Reset();
        // The families have to be set before Function_D3D_Register, which is the call that puts
        // the built-ins in the table.
        Function_D3D_SetLegacyFamilies(Legacy3D_RegisterDrawing, Legacy3D_RegisterModels);
        Function_D3D_Register();
    }
    void TearDown() override {
        // Models hold vertex buffers, so they are freed before the base fixture is torn down.
        C3DModel_FreeAll();
        Legacy3D_Reset();
        Function_D3D_SetLegacyFamilies(nullptr, nullptr);
        Code_Function_Free();
        DrawFixture::TearDown();
    }

    static RValue Call(const char* name, std::vector<RValue> args) {
        return Builtin_CallTaking(name, std::move(args));
    }
    static double Number(const char* name, std::vector<double> numbers) {
        std::vector<RValue> args;
        for (double d : numbers) args.push_back(Real(d));
        RValue r = Call(name, std::move(args));
        // -999 stands for a result that is not a number. The value is read before the result is
        // freed.
        const double d = r.Kind() == KIND_NUMBER ? r.val : -999;
        Value_Free(&r);
        return d;
    }

    // A render target with depth, cleared to black, and the camera 100 units before the origin on
    // -y looking along +y, z up, as the shapes' axes have it.
    CTexture* Scene() {
        // The depth buffer is needed for hidden-surface removal, and the clear sets it to 1, the
        // far end.
        CTexture* target = MakeTarget(kWidth, kHeight, true);
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
        GR_SetBlendMode(0);
        GR_SetTextureInterpolation(false);
        GR_SetColour(0xFFFFFF);  // textures show as they are
        Number("d3d_start", {});
        // Eye, target, up vector, then a 60 degree angle, the aspect ratio and the near and far
        // planes. At y = 0, 100 units from the eye, the view reaches about 57 units up and down,
        // since 100 * tan(30) = 57.7.
        Number("d3d_set_projection_ext", {0, -100, 0, 0, 0, 0, 0, 0, 1, 60, double(kWidth) / kHeight, 1, 1000});
        return target;
    }

    // The pixel the current matrices put a point on (rows top first).
    static void Project(float x, float y, float z, int* px, int* py) {
        float out[4];
        // Gives clip coordinates. Dividing by out[3] brings x and y to -1 to 1, so 0 lands in the
        // middle of the target; y is flipped because rows count downwards. The point has to lie in
        // front of the eye, or the divisor is zero or negative.
        Matrix_TransformPoint(&GR_GetMatrices()[MATRIX_WORLD_VIEW_PROJECTION], x, y, z, out);
        *px = int((out[0] / out[3] + 1.0f) * 0.5f * kWidth);
        *py = int((1.0f - out[1] / out[3]) * 0.5f * kHeight);
    }
    uint32_t PixelAt(CTexture* target, float x, float y, float z) {
        // Vertices may still be waiting in the builder, and the target would be read without them.
        VertexBuilder_Flush();
        int px, py;
        // Uses the matrices in force now, so a test has to take its pixels before it calls d3d_end
        // or moves the camera.
        Project(x, y, z, &px, &py);
        EXPECT_TRUE(px >= 0 && px < kWidth && py >= 0 && py < kHeight) << px << "," << py;
        // The EXPECT above reports a point off the target but does not stop the test; clamping
        // keeps the read inside the pixels.
        return At(Read(target), kWidth, std::clamp(px, 0, kWidth - 1), std::clamp(py, 0, kHeight - 1));
    }
    static int Channel(uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); }
    // Compares red, green and blue one by one and leaves alpha out.
    static bool Near(uint32_t pixel, uint32_t expected, int tolerance = 40) {
        for (int shift : {0, 8, 16})
            if (std::abs(Channel(pixel, shift) - Channel(expected, shift)) > tolerance) return false;
        return true;
    }
    static int Brightness(uint32_t pixel) { return Channel(pixel, 0) + Channel(pixel, 8) + Channel(pixel, 16); }
};

TEST_F(Legacy3D, ShapesLandWhereThePerspectiveProjectionPutsThem) {
    CTexture* target = Scene();
    const int32_t green = MakeTexture(2, 2, k3DGreen), red = MakeTexture(2, 2, k3DRed);
    // Sampling at y = -5 below hits the front face, the side towards the eye. The gap from x = -15
    // to 15 stays empty, so the origin must show the background.
    Number("d3d_draw_block", {15, -5, -5, 25, 5, 5, double(green), 1, 1});
    Number("d3d_draw_cylinder", {-25, -5, -5, -15, 5, 5, double(red), 1, 1, 1, 24});
    EXPECT_TRUE(Near(PixelAt(target, 20, -5, 0), k3DGreen)) << std::hex << PixelAt(target, 20, -5, 0);
    EXPECT_TRUE(Near(PixelAt(target, -20, -5, 0), k3DRed)) << std::hex << PixelAt(target, -20, -5, 0);
    EXPECT_TRUE(Near(PixelAt(target, 0, 0, 0), 0xFF000000u));
    EXPECT_TRUE(Near(PixelAt(target, 20, -5, 12), 0xFF000000u));  // above the block
}

TEST_F(Legacy3D, HiddenSurfaceRemovalHidesTheFarShape) {
    const int32_t red = MakeTexture(2, 2, k3DRed), blue = MakeTexture(2, 2, k3DBlue);
    struct Case {
        bool hidden;
        uint32_t expected;
    };
    // The far block is larger and drawn last, so it covers the near one unless the depth test
    // rejects it: red wins with hiding on, blue with it off.
    for (const Case& c : {Case{true, k3DRed}, Case{false, k3DBlue}}) {
        CTexture* target = Scene();
        Number("d3d_set_hidden", {c.hidden ? 1.0 : 0.0});
        Number("d3d_draw_block", {-10, -30, -10, 10, -20, 10, double(red), 1, 1});  // near, first
        Number("d3d_draw_block", {-20, 20, -20, 20, 30, 20, double(blue), 1, 1});   // far, last
        EXPECT_TRUE(Near(PixelAt(target, 0, -30, 0), c.expected)) << c.hidden << " " << std::hex << PixelAt(target, 0, -30, 0);
        // Leaves 3D mode before the next case calls d3d_start again through Scene.
        Number("d3d_end", {});
    }
}

TEST_F(Legacy3D, CullingDropsTheWallSeenFromBehind) {
    const int32_t white = MakeTexture(2, 2, k3DWhite);
    // The same wall with its ends swapped faces the other way: with culling one of the two is
    // drawn, without it both are.
    int drawnWithCulling = 0;
    for (bool swapped : {false, true}) {
        for (bool culling : {true, false}) {
            CTexture* target = Scene();
            Number("d3d_set_culling", {culling ? 1.0 : 0.0});
            // Swapping the ends reverses the winding of the wall but covers the same pixels, so
            // one sample point serves both.
            const double x1 = swapped ? 10 : -10, x2 = swapped ? -10 : 10;
            Number("d3d_draw_wall", {x1, 0, -10, x2, 0, 10, double(white), 1, 1});
            const bool drawn = Near(PixelAt(target, 0, 0, 0), k3DWhite);
            if (culling) drawnWithCulling += drawn ? 1 : 0;
            else EXPECT_TRUE(drawn) << swapped;
            Number("d3d_end", {});
        }
    }
    // The test does not fix which side counts as the front. A count of 0 would mean that both
    // walls were dropped, 2 that culling did nothing.
    EXPECT_EQ(drawnWithCulling, 1);
}

TEST_F(Legacy3D, FogBlendsByDepth) {
    CTexture* target = Scene();
    const int32_t red = MakeTexture(2, 2, k3DRed);
    // White fog that begins at distance 120 and is complete at 200. The two blocks lie outside
    // that range, one on each side, so the exact blend in between does not matter.
    Number("d3d_set_fog", {1, 0xFFFFFF, 120, 200});
    Number("d3d_draw_block", {-8, -70, -4, -2, -60, 4, double(red), 1, 1});     // 30 from the eye: no fog
    Number("d3d_draw_block", {10, 150, -30, 50, 160, 30, double(red), 1, 1});    // 250 away: all fog
    // Seen from the eye the blocks are on opposite sides of the centre, -5 / 30 against 30 / 250,
    // so the near one does not hide the far one.
    EXPECT_TRUE(Near(PixelAt(target, -5, -70, 0), k3DRed)) << std::hex << PixelAt(target, -5, -70, 0);
    EXPECT_TRUE(Near(PixelAt(target, 30, 150, 0), k3DWhite)) << std::hex << PixelAt(target, 30, 150, 0);
}

TEST_F(Legacy3D, LitWallsShadeByTheLightDirection) {
    CTexture* target = Scene();
    const int32_t white = MakeTexture(2, 2, k3DWhite);
    Number("d3d_set_lighting", {1});
    Number("d3d_light_define_direction", {0, 0, 1, 0, 0xFFFFFF});  // light travelling away from the eye
    // Light 0 has to be both defined and enabled, besides lighting being on.
    Number("d3d_light_enable", {0, 1});
    Number("d3d_draw_wall", {-25, 0, -10, -5, 0, 10, double(white), 1, 1});  // faces the eye (normal -y)
    Number("d3d_draw_wall", {25, 0, -10, 5, 0, 10, double(white), 1, 1});    // faces away (normal +y)
    const uint32_t facing = PixelAt(target, -15, 0, 0), away = PixelAt(target, 15, 0, 0);
    // A margin of 200, out of a possible 765, leaves room for small differences in shading between
    // devices.
    EXPECT_GT(Brightness(facing), Brightness(away) + 200) << std::hex << facing << " " << away;
}

TEST_F(Legacy3D, AModelDrawsLikeItsImmediateShapesAndReusesItsBuffers) {
    const int32_t green = MakeTexture(2, 2, k3DGreen);
    // The blocks lie apart from each other, and at different depths and heights, so each one shows
    // its own perspective.
    const double positions[3][3] = {{-25, 0, 0}, {0, 10, 5}, {25, 0, -5}};
    CTexture* immediate = Scene();
    for (const auto& p : positions)
        Number("d3d_draw_block", {p[0] - 5, p[1] - 5, p[2] - 5, p[0] + 5, p[1] + 5, p[2] + 5, double(green), 1, 1});
    VertexBuilder_Flush();
    // Read before the next Scene, while this one is complete and flushed.
    const std::vector<uint32_t> expected = Read(immediate);
    Number("d3d_end", {});

    CTexture* modelled = Scene();
    const double model = Number("d3d_model_create", {});
    // The same block as above but centred on the origin; the positions are passed when the model
    // is drawn.
    Number("d3d_model_block", {model, -5, -5, -5, 5, 5, 5, 1, 1});
    // Just the differences of this counter are used, so buffers made earlier do not disturb the
    // test.
    const int32_t before = C3DModel_BuffersMade();
    Number("d3d_model_draw", {model, positions[0][0], positions[0][1], positions[0][2], double(green)});
    const int32_t built = C3DModel_BuffersMade();
    EXPECT_EQ(built, before + 1);  // one triangle list
    for (int i = 1; i < 3; ++i) Number("d3d_model_draw", {model, positions[i][0], positions[i][1], positions[i][2], double(green)});
    EXPECT_EQ(C3DModel_BuffersMade(), built);  // the same texture draws the cached buffer
    VertexBuilder_Flush();
    // Exact equality without a tolerance: a model has to give the same pixels as the direct calls.
    EXPECT_EQ(Read(modelled), expected);

    // Another draw colour recolours the block's vertices once; a model of own-coloured vertices
    // never recolours.
    GR_SetColour(0x0000FF);
    Number("d3d_model_draw", {model, 0, 0, 0, double(green)});
    // The block's vertices follow the draw colour, so the new colour costs one new buffer; the
    // repeat below finds it cached.
    EXPECT_EQ(C3DModel_BuffersMade(), built + 1);
    Number("d3d_model_draw", {model, 0, 0, 0, double(green)});
    EXPECT_EQ(C3DModel_BuffersMade(), built + 1);
    const double own = Number("d3d_model_create", {});
    Number("d3d_model_primitive_begin", {own, 4});
    // Each vertex brings its own green, so the draw colour has no part in this triangle.
    for (int i = 0; i < 3; ++i) Number("d3d_model_vertex_colour", {own, double(i), 0, double(i % 2), 0x00FF00, 1});
    Number("d3d_model_primitive_end", {own});
    Number("d3d_model_draw", {own, 0, 0, 0, -1});
    const int32_t ownBuilt = C3DModel_BuffersMade();
    GR_SetColour(0xFF0000);
    Number("d3d_model_draw", {own, 0, 0, 0, -1});
    EXPECT_EQ(C3DModel_BuffersMade(), ownBuilt);
    // The key is still 1 after drawing with two different draw colours.
    EXPECT_EQ(C3DModel_Get(int32_t(own))->recorders.at(0)->colourKey, 1u);
}

// ----- the staging list and the recorder, without pixels -----

struct Handover {
    int32_t kind;
    std::vector<Vertex36> vertices;
};
std::vector<Handover> g_handovers;
// Copies the vertices straight away, because the staging list starts filling again after a
// hand-over.
void Capture(void*, int32_t kind, int32_t count, const Vertex36* v) { g_handovers.push_back({kind, {v, v + count}}); }

TEST_F(Legacy3D, FullListsAreHandedOverAndContinued) {
    struct Case {
        int32_t kind, vertices;
        std::vector<int32_t> counts;  // of the hand-overs
        std::vector<float> firstX;    // x of each hand-over's first vertex (x = index)
    };
    // A full list is handed over at 1000 vertices, or at 999 for triangles so that none is split.
    // What follows repeats the vertices needed to go on: two for a strip, 500 + 2 = 502, the first
    // and the last for a fan, 200 + 2 = 202, and one for a line strip, 200 + 1 = 201. Restarting a
    // strip at the even index 998 keeps the winding of its triangles.
    const Case cases[] = {
        {PRIM3D_TRIANGLE_STRIP, 1500, {1000, 502}, {0, 998}},  // even: restarts with the last two
        {PRIM3D_TRIANGLE_STRIP, 1001, {1000, 3}, {0, 998}},
        {PRIM3D_TRIANGLES, 1000, {999, 1}, {0, 999}},
        {PRIM3D_TRIANGLE_FAN, 1200, {1000, 202}, {0, 0}},        // continues from [first, 1000th]
        {PRIM3D_LINE_STRIP, 1200, {1000, 201}, {0, 999}},
        {7, 10, {}, {}},                                          // no such kind: nothing
    };
    GR_Prim3D_Attach(Capture, nullptr);
    for (const Case& c : cases) {
        g_handovers.clear();
        GR_Prim3D_Begin(c.kind, Legacy3DTexture{});
        // With x as the index, the first vertex of a hand-over tells where the list was taken up
        // again.
        for (int32_t i = 0; i < c.vertices; ++i) GR_Prim3D_Vertex(float(i), 0, 0);
        GR_Prim3D_End();
        // An ASSERT, because the loop below indexes both vectors with the same number.
        ASSERT_EQ(g_handovers.size(), c.counts.size()) << c.kind;
        for (size_t h = 0; h < c.counts.size(); ++h) {
            EXPECT_EQ(int32_t(g_handovers[h].vertices.size()), c.counts[h]) << c.kind << " " << h;
            EXPECT_EQ(g_handovers[h].vertices[0].x, c.firstX[h]) << c.kind << " " << h;
        }
    }
    // Takes Capture out again so that later drawing does not end up in g_handovers.
    GR_Prim3D_Detach();
}

TEST_F(Legacy3D, VertexColoursTellTheDrawColourFromTheirOwn) {
    GR_SetColour(0x0000FF);
    GR_SetAlpha(1);
    // There is no matching end, so both vertices are still staged when they are read below.
    GR_Prim3D_Begin(PRIM3D_POINTS, Legacy3DTexture{});
    GR_Prim3D_Vertex(0, 0, 0);
    GR_Prim3D_VertexColour(0, 0, 0, 0x0000FF, 0.5f);
    int32_t count = 0;
    const Vertex36* v = GR_Prim3D_Staged(&count);
    ASSERT_EQ(count, 2);
    // Both vertices are given the same red, 0x0000FF, so bit 0 is what tells them apart. The
    // lowest bit of red carries the mark, at the cost of one step: 0xFF becomes 0xFE.
    EXPECT_EQ(v[0].colour, 0xFF0000FEu);  // the draw colour, bit 0 cleared
    // Alpha 0.5 * 255 = 127.5 is cut down to 127, which is 0x7F.
    EXPECT_EQ(v[1].colour, 0x7F0000FFu);  // its own colour: alpha 127, bit 0 set
}

TEST_F(Legacy3D, TheRecorderTurnsStripsFansAndLineStripsIntoLists) {
    std::vector<Vertex36> v(5);
    for (int i = 0; i < 5; ++i) v[size_t(i)].x = float(i);
    auto xs = [](const std::vector<Vertex36>& list) {
        std::vector<float> out;
        for (const Vertex36& p : list) out.push_back(p.x);
        return out;
    };
    CGraphicsRecorder strip, fan, lines, shortStrip;
    strip.Add(PRIM3D_TRIANGLE_STRIP, 4, v.data());
    fan.Add(PRIM3D_TRIANGLE_FAN, 5, v.data());
    lines.Add(PRIM3D_LINE_STRIP, 3, v.data());
    shortStrip.Add(PRIM3D_TRIANGLE_STRIP, 2, v.data());
    // The second triangle of the strip is stored as 3, 2, 1 and not 1, 2, 3, since odd triangles
    // in a strip wind the other way and a list has to spell that out.
    EXPECT_EQ(xs(strip.triangles.vertices), (std::vector<float>{0, 1, 2, 3, 2, 1}));
    // Five vertices make three triangles that share vertex 0.
    EXPECT_EQ(xs(fan.triangles.vertices), (std::vector<float>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
    EXPECT_EQ(xs(lines.lines.vertices), (std::vector<float>{0, 1, 1, 2}));
    // Two vertices do not make a triangle, so nothing is recorded.
    EXPECT_TRUE(shortStrip.triangles.vertices.empty());
}

TEST_F(Legacy3D, ModelTableReusesFreedIndexesAndIgnoresBadOnes) {
    const double a = Number("d3d_model_create", {}), b = Number("d3d_model_create", {});
    // Neighbouring indexes rely on a table without gaps, which TearDown provides by freeing the
    // models of each test.
    EXPECT_EQ(b, a + 1);
    Number("d3d_model_destroy", {a});
    // The freed index is handed out again before the table grows, so a script that keeps a
    // destroyed model's index may reach a new model.
    EXPECT_EQ(Number("d3d_model_create", {}), a);
    Number("d3d_model_block", {99, 0, 0, 0, 1, 1, 1, 1, 1});  // no such model: nothing happens
    Number("d3d_model_draw", {-1, 0, 0, 0, -1});
    EXPECT_EQ(C3DModel_Get(99), nullptr);
}

}  // namespace
