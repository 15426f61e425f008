// vertex_builder_test.cpp - the batcher on a real device: how requests join into draws and split,
// fans, short primitives, unknown formats, the buffer ring, and the built-in programs' pixels
// (alpha test, fog, lighting, blend factors).
#include <cstring>

#include "gfx/gfx_fixture.h"
#include "gfx/batch/vertex_format.h"

namespace {

struct RecordedDraw {
    int32_t kind, count;
    const CTexture* texture;
    uint32_t layout;
};
std::vector<RecordedDraw> g_draws;

class Batcher : public GfxDeviceFixture {
protected:
    void SetUp() override {
        GfxDeviceFixture::SetUp();
        g_draws.clear();
        VertexBuilder_SetDrawObserver(
            [](int32_t kind, int32_t count, const CTexture* texture, uint32_t layout) {
                g_draws.push_back({kind, count, texture, layout});
            });
        // The staging area grows as batches outgrow it; start with it grown, as after a few frames.
        auto* warm = static_cast<Vertex16*>(VertexBuilder_AllocVerts(PRIM_TRIANGLELIST, nullptr, 16, 16383));
        std::memset(warm, 0, sizeof(Vertex16) * 16383);
        VertexBuilder_Flush();
        target_ = MakeTarget(16, 16, true);
        GR_SetViewArea(0, 0, 16, 16, 0);
        GR_D3D_Clear(0xFF000000, 1.0f, 0, 7);
        VertexBuilder_Flush();
        g_draws.clear();
    }
    void TearDown() override {
        VertexBuilder_SetDrawObserver(nullptr);
        GfxDeviceFixture::TearDown();
    }

    // A sprite: two triangles of the 24-byte layout over the room rectangle, in one colour.
    static void Sprite(CTexture* texture, float x0, float y0, float x1, float y1, uint32_t colour, float z = 0.0f) {
        auto* v = static_cast<Vertex24*>(VertexBuilder_AllocVerts(PRIM_TRIANGLELIST, texture, 24, 6));
        v[0] = {0, 0, colour, x0, y0, z};
        v[1] = {1, 0, colour, x1, y0, z};
        v[2] = {0, 1, colour, x0, y1, z};
        v[3] = {1, 0, colour, x1, y0, z};
        v[4] = {1, 1, colour, x1, y1, z};
        v[5] = {0, 1, colour, x0, y1, z};
    }

    uint32_t Pixel(int32_t x, int32_t y) { return At(Read(target_), 16, x, y); }

    CTexture* target_ = nullptr;
};

TEST_F(Batcher, SpritesOnOneTextureJoinAndStripsStandAlone) {
    CTexture* page = GR_D3D_GetDefaultTexture();
    uint32_t drawCalls = VertexBuilder_GetStats().drawCalls;
    Sprite(page, 0, 0, 4, 4, 0xFFFFFFFF);
    Sprite(page, 4, 0, 8, 4, 0xFFFFFFFF);
    auto* strip = static_cast<Vertex16*>(VertexBuilder_AllocVerts(PRIM_TRIANGLESTRIP, nullptr, 16, 4));
    for (int i = 0; i < 4; ++i) strip[i] = {static_cast<float>(i), 8, 0, 0xFF00FF00};
    Sprite(page, 0, 12, 4, 16, 0xFFFFFFFF);  // joins nothing: a strip came before
    Sprite(page, 4, 12, 8, 16, 0xFFFFFFFF);  // joins the one before
    VertexBuilder_Flush();
    ASSERT_EQ(g_draws.size(), 3u);
    EXPECT_EQ(g_draws[0].kind, PRIM_TRIANGLELIST);
    EXPECT_EQ(g_draws[0].count, 12);
    EXPECT_EQ(g_draws[0].texture, page);
    EXPECT_EQ(g_draws[1].kind, PRIM_TRIANGLESTRIP);
    EXPECT_EQ(g_draws[1].count, 4);
    EXPECT_EQ(g_draws[1].layout, 16u);
    EXPECT_EQ(g_draws[2].count, 12);
    EXPECT_EQ(VertexBuilder_GetStats().drawCalls - drawCalls, 3u);
}

TEST_F(Batcher, StateChangesSplitOnlyWhenTheValueReallyChanged) {
    Sprite(nullptr, 0, 0, 4, 4, 0xFFFFFFFF);
    CStateManager::SetRenderState(RS_SRCBLEND, 2);
    CStateManager::SetRenderState(RS_SRCBLEND, 5);  // set and set back: no split
    Sprite(nullptr, 4, 0, 8, 4, 0xFFFFFFFF);
    GR_SetBlendMode(1);  // a real change: split
    Sprite(nullptr, 8, 0, 12, 4, 0xFFFFFFFF);
    Sprite(nullptr, 0, 4, 4, 8, 0xFFFFFFFF, 1.0f);  // another texture or kind would split too; this joins
    VertexBuilder_Flush();
    ASSERT_EQ(g_draws.size(), 2u);
    EXPECT_EQ(g_draws[0].count, 12);
    EXPECT_EQ(g_draws[1].count, 12);
}

TEST_F(Batcher, FansAreExpandedAndShortPrimitivesDrawNothing) {
    auto* fan = static_cast<Vertex16*>(VertexBuilder_AllocVerts(PRIM_TRIANGLEFAN, nullptr, 16, 5));
    const float points[5][2] = {{8, 8}, {0, 0}, {16, 0}, {16, 16}, {0, 16}};
    for (int i = 0; i < 5; ++i) fan[i] = {points[i][0], points[i][1], 0, 0xFF0000FF};
    VertexBuilder_Flush();
    ASSERT_EQ(g_draws.size(), 1u);
    EXPECT_EQ(g_draws[0].kind, PRIM_TRIANGLELIST);
    EXPECT_EQ(g_draws[0].count, 9);
    EXPECT_EQ(Pixel(8, 2), 0xFF0000FFu);    // first triangle (top)
    EXPECT_EQ(Pixel(14, 8), 0xFF0000FFu);   // second (right)
    EXPECT_EQ(Pixel(8, 14), 0xFF0000FFu);   // third (bottom)
    EXPECT_EQ(Pixel(1, 8), 0xFF000000u);    // the fan leaves the left side open

    g_draws.clear();
    struct Short {
        int32_t kind, count;
    };
    for (const Short& s : {Short{PRIM_TRIANGLEFAN, 2}, Short{PRIM_TRIANGLEFAN, 0}, Short{PRIM_TRIANGLESTRIP, 2},
                           Short{PRIM_TRIANGLELIST, 1}, Short{PRIM_LINESTRIP, 1}}) {
        auto* v = static_cast<Vertex16*>(VertexBuilder_AllocVerts(s.kind, nullptr, 16, s.count));
        for (int i = 0; i < s.count; ++i) v[i] = {0, 0, 0, 0xFFFFFFFF};
        VertexBuilder_Flush();
    }
    EXPECT_TRUE(g_draws.empty());
}

TEST_F(Batcher, AnUnknownVertexFormatIsReportedAndNeverDrawn) {
    uint32_t format = VERTEX_FORMAT_USER_BIT | 5;
    void* room = VertexBuilder_AllocVerts(PRIM_TRIANGLELIST, nullptr, format, 3);
    ASSERT_NE(room, nullptr);
    std::memset(room, 0, 3);  // stride 1: three bytes
    VertexBuilder_Flush();
    EXPECT_TRUE(g_draws.empty());
    EXPECT_NE(console_.text.find("Invalid vertex format: 0x1000005\n"), std::string::npos) << console_.text;
    EXPECT_NE(console_.text.find("Draw failed due to invalid input layout\n"), std::string::npos);
}

TEST_F(Batcher, UserFormatsDrawThroughTheProgramOfTheirUsages) {
    // Position, colour and texture coordinates, packed: 20 bytes a vertex, the textured program.
    auto* textured = new CVertexFormat();
    textured->AddElement(VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION, 1);
    textured->AddElement(VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR, 2);
    textured->AddElement(VERTEX_TYPE_FLOAT2, VERTEX_USAGE_TEXCOORD, 4);
    const uint32_t texturedId = static_cast<uint32_t>(VertexFormat_Register(textured));
    // Position and colour (the colour first): the untextured program.
    auto* plain = new CVertexFormat();
    plain->AddElement(VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR, 1);
    plain->AddElement(VERTEX_TYPE_FLOAT3, VERTEX_USAGE_POSITION, 2);
    const uint32_t plainId = static_cast<uint32_t>(VertexFormat_Register(plain));
    // No position: nothing the programs could place.
    auto* colourOnly = new CVertexFormat();
    colourOnly->AddElement(VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR, 1);
    const uint32_t colourOnlyId = static_cast<uint32_t>(VertexFormat_Register(colourOnly));

    struct P2CT {
        float x, y;
        uint32_t colour;
        float u, v;
    };
    static_assert(sizeof(P2CT) == 20);
    const uint32_t texel = 0xFF00FF00u;  // a green page under a white vertex colour
    CTexture* page = GR_D3D_CreateTextureFromPixels(&texel, 1, 1, nullptr);
    auto* t = static_cast<P2CT*>(VertexBuilder_AllocVerts(PRIM_TRIANGLESTRIP, page, texturedId, 4));
    t[0] = {0, 0, 0xFFFFFFFF, 0, 0};
    t[1] = {8, 0, 0xFFFFFFFF, 0, 0};
    t[2] = {0, 16, 0xFFFFFFFF, 0, 0};
    t[3] = {8, 16, 0xFFFFFFFF, 0, 0};

    struct CP3 {
        uint32_t colour;
        float x, y, z;
    };
    auto* p = static_cast<CP3*>(VertexBuilder_AllocVerts(PRIM_TRIANGLESTRIP, nullptr, plainId, 4));
    p[0] = {0xFF0000FF, 8, 0, 0};
    p[1] = {0xFF0000FF, 16, 0, 0};
    p[2] = {0xFF0000FF, 8, 16, 0};
    p[3] = {0xFF0000FF, 16, 16, 0};

    auto* c = static_cast<uint32_t*>(VertexBuilder_AllocVerts(PRIM_TRIANGLELIST, nullptr, colourOnlyId, 3));
    c[0] = c[1] = c[2] = 0xFFFFFFFF;
    VertexBuilder_Flush();

    ASSERT_EQ(g_draws.size(), 2u);
    EXPECT_EQ(g_draws[0].layout, texturedId);
    EXPECT_EQ(g_draws[1].layout, plainId);
    EXPECT_EQ(Pixel(4, 8), 0xFF00FF00u);
    EXPECT_EQ(Pixel(12, 8), 0xFF0000FFu);
    EXPECT_NE(console_.text.find("Draw failed due to invalid input layout\n"), std::string::npos);
    EXPECT_EQ(console_.text.find("Invalid vertex format"), std::string::npos);

    // A deleted format is unknown to the batcher from then on.
    VertexFormat_Delete(static_cast<int32_t>(plainId));
    EXPECT_EQ(VertexBuilder_LayoutStride(plainId), 1);
    EXPECT_NE(console_.text.find("Invalid vertex format: 0x1000001\n"), std::string::npos);
    GR_D3D_FreeTexture(page);
}

TEST_F(Batcher, ABatchLargerThanARingBufferGetsABufferOfItsOwnSize) {
    // A fan of 8195 vertices draws 24579, more than one 0x90000-byte buffer of stride 24 holds.
    const int32_t count = 8195;
    auto* fan = static_cast<Vertex24*>(VertexBuilder_AllocVerts(PRIM_TRIANGLEFAN, nullptr, 24, count));
    for (int32_t i = 0; i < count; ++i) fan[i] = {0, 0, 0xFFFFFFFF, static_cast<float>(i % 16), 8, 0};
    VertexBuilder_Flush();
    int32_t sizes[8];
    int32_t n = VertexBuilder_GetRingSizes(sizes, 8);
    ASSERT_GE(n, 1);
    EXPECT_EQ(sizes[n - 1], (3 * count - 6) * 24);
    // Later small batches of the same frame append to a buffer with room, never a new one each time.
    for (int i = 0; i < 50; ++i) Sprite(nullptr, 0, 0, 1, 1, 0xFFFFFFFF), VertexBuilder_Flush();
    EXPECT_LE(VertexBuilder_GetRingSizes(sizes, 8), n + 1);
}

TEST_F(Batcher, ALongListGoesToTheDriverWholeAndInOrder) {
    // 513 one-pixel sprites in one batch (3,078 vertices, several of the driver's runs and a short
    // last one): every pixel in red, then every other pixel again in green with each second one
    // far off the target (runs then take the driver's clipping path), then the last pixel in blue.
    // One draw; the later colour wins.
    const uint32_t red = 0xFF0000FF, green = 0xFF00FF00, blue = 0xFFFF0000;
    for (int32_t i = 0; i < 256; ++i) Sprite(nullptr, float(i % 16), float(i / 16), float(i % 16 + 1), float(i / 16 + 1), red);
    for (int32_t i = 0; i < 256; ++i) {
        const float x = float(i % 16), y = float(i / 16);
        if (i % 2 == 0) Sprite(nullptr, x, y, x + 1, y + 1, green);
        else Sprite(nullptr, -100, -100, -99, -99, green);
    }
    Sprite(nullptr, 15, 15, 16, 16, blue);
    VertexBuilder_Flush();
    ASSERT_EQ(g_draws.size(), 1u);
    EXPECT_EQ(g_draws[0].count, 513 * 6);
    int32_t wrong = 0;
    for (int32_t i = 0; i < 255; ++i) wrong += Pixel(i % 16, i / 16) != (i % 2 == 0 ? green : red);
    EXPECT_EQ(Pixel(15, 15), blue);
    EXPECT_EQ(wrong, 0);
}

TEST_F(Batcher, IndexedTrianglesShareVerticesAndJoinIntoOneDraw) {
    // 256 one-pixel quads of four vertices and six indices each, in one batch with a short last
    // run: one draw of 1,536 indices. The indices count from the batch's first vertex. A plain
    // sprite after them is a batch of its own and covers pixel (0, 0) last.
    const auto quad = [](float x, float y, uint32_t colour) {
        uint32_t* indices = nullptr;
        uint32_t first = 0;
        auto* v = static_cast<Vertex24*>(VertexBuilder_AllocIndexed(nullptr, 24, 4, 6, &indices, &first));
        ASSERT_NE(v, nullptr);
        v[0] = {0, 0, colour, x, y, 0};
        v[1] = {1, 0, colour, x + 1, y, 0};
        v[2] = {1, 1, colour, x + 1, y + 1, 0};
        v[3] = {0, 1, colour, x, y + 1, 0};
        const uint32_t corners[6] = {0, 1, 2, 2, 3, 0};
        for (int i = 0; i < 6; ++i) indices[i] = first + corners[i];
    };
    const auto colourOf = [](int32_t i) { return 0xFF000000u | uint32_t(i) << 8 | uint32_t(255 - i); };
    for (int32_t i = 0; i < 256; ++i) quad(float(i % 16), float(i / 16), colourOf(i));
    Sprite(nullptr, 0, 0, 1, 1, 0xFFFFFFFF);
    VertexBuilder_Flush();
    ASSERT_EQ(g_draws.size(), 2u);
    EXPECT_EQ(g_draws[0].kind, PRIM_TRIANGLELIST);
    EXPECT_EQ(g_draws[0].count, 256 * 6);
    int32_t wrong = 0;
    for (int32_t i = 1; i < 256; ++i) wrong += Pixel(i % 16, i / 16) != colourOf(i);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(Pixel(0, 0), 0xFFFFFFFFu);
}

TEST_F(Batcher, AlphaTestWithReferenceZeroDiscardsOnlyAlphaZero) {
    GR_SetBlendModeExt(2, 1);  // one, zero: the source replaces the target, alpha included
    GR_SetAlphaTest(true);
    GR_SetAlphaTestRef(0);
    Sprite(nullptr, 0, 0, 8, 16, 0x00FFFFFF);   // alpha 0: discarded
    Sprite(nullptr, 8, 0, 16, 16, 0x01FFFFFF);  // alpha 1: kept
    VertexBuilder_Flush();
    EXPECT_EQ(Pixel(4, 8), 0xFF000000u);
    EXPECT_EQ(Pixel(12, 8), 0x01FFFFFFu);
}

// Every alpha against every reference that matters: alpha a with reference a is discarded, alpha a
// with reference a - 1 is drawn, whatever the driver's rounding of 8-bit alpha to floats.
TEST_F(Batcher, AlphaTestDiscardsAnAlphaEqualToTheReferenceAndDrawsOneStepAbove) {
    GR_SetBlendModeExt(2, 1);  // one, zero: the source replaces the target, alpha included
    GR_SetAlphaTest(true);
    auto drawGrid = [this](int32_t referenceBelow) {
        GR_D3D_Clear(0xFF000000, 1.0f, 0, 7);
        for (int32_t a = 0; a < 256; ++a) {
            GR_SetAlphaTestRef(a - referenceBelow);
            const float x = float(a % 16), y = float(a / 16);
            Sprite(nullptr, x, y, x + 1, y + 1, uint32_t(a) << 24 | 0xFFFFFFu);
        }
        VertexBuilder_Flush();
        return Read(target_);
    };
    const std::vector<uint32_t> equal = drawGrid(0);
    std::vector<int32_t> kept;
    for (int32_t a = 0; a < 256; ++a)
        if (At(equal, 16, a % 16, a / 16) != 0xFF000000u) kept.push_back(a);
    EXPECT_EQ(kept, std::vector<int32_t>{}) << "alphas drawn against an equal reference";
    const std::vector<uint32_t> above = drawGrid(1);
    std::vector<int32_t> dropped;
    for (int32_t a = 1; a < 256; ++a)
        if (At(above, 16, a % 16, a / 16) != (uint32_t(a) << 24 | 0xFFFFFFu)) dropped.push_back(a);
    EXPECT_EQ(dropped, std::vector<int32_t>{}) << "alphas discarded against the reference one step below";
}

TEST_F(Batcher, FogWithStartEqualToEndTurnsASpriteIntoTheFogColour) {
    GR_SetFog(true, 0x00FF00, 0, 0);  // green fog
    Sprite(nullptr, 0, 0, 16, 16, 0xFF0000FF);  // red, at room z 0: view depth 16000
    VertexBuilder_Flush();
    EXPECT_EQ(Pixel(8, 8), 0xFF00FF00u);
    GR_SetFog(false, 0, 0, 0);
    Sprite(nullptr, 0, 0, 16, 16, 0xFF0000FF);
    VertexBuilder_Flush();
    EXPECT_EQ(Pixel(8, 8), 0xFF0000FFu);
}

TEST_F(Batcher, ADirectionalLightLightsTheFacesTurnedTowardsIt) {
    GfxLight light;
    light.enabled = true;
    light.kind = 0;
    light.vector[2] = 1.0f;  // shining along +z
    light.colour[0] = light.colour[1] = light.colour[2] = light.colour[3] = 1.0f;
    StateManagerM::SetLight(0, light);
    GR_SetLighting(true);
    auto quad = [](float x0, float x1, float nz) {
        auto* v = static_cast<Vertex36*>(VertexBuilder_AllocVerts(PRIM_TRIANGLELIST, nullptr, 36, 6));
        const float corners[6][2] = {{x0, 0}, {x1, 0}, {x0, 16}, {x1, 0}, {x1, 16}, {x0, 16}};
        for (int i = 0; i < 6; ++i) v[i] = {corners[i][0], corners[i][1], 0, 0, 0, nz, 0xFFFFFFFF, 0, 0};
    };
    quad(0, 8, -1.0f);  // facing against the light: lit
    quad(8, 16, 1.0f);  // facing along it: black
    VertexBuilder_Flush();
    EXPECT_EQ(Pixel(4, 8), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(12, 8), 0xFF000000u);
    ASSERT_FALSE(g_draws.empty());
    EXPECT_EQ(g_draws.back().layout, 36u);
}

TEST_F(Batcher, BlendFactors) {
    struct Case {
        uint32_t source, destination, sourceAlpha, destinationAlpha;
        uint32_t expected;
    };
    // Target black with alpha 1 (0xFF000000) under a sprite of 0x80 red with alpha 0x80.
    const uint32_t sprite = 0x800000FF;
    const Case cases[] = {
        {2, 1, 2, 1, 0x800000FF},   // one, zero
        {5, 6, 5, 6, 0xC0000080},   // source alpha, inverse source alpha
        {12, 2, 2, 2, 0xFF000000},  // 12 is no factor: zero
        {2, 2, 3, 2, 0xFF0000FF},   // an alpha factor of source colour is source alpha
        {1, 1, 1, 1, 0x00000000},
    };
    for (const Case& c : cases) {
        GR_D3D_Clear(0xFF000000, 1.0f, 0, 7);
        CStateManager::SetRenderState(RS_SRCBLEND, c.source);
        CStateManager::SetRenderState(RS_DESTBLEND, c.destination);
        CStateManager::SetRenderState(RS_SRCBLENDALPHA, c.sourceAlpha);
        CStateManager::SetRenderState(RS_DESTBLENDALPHA, c.destinationAlpha);
        Sprite(nullptr, 0, 0, 16, 16, sprite);
        VertexBuilder_Flush();
        uint32_t pixel = Pixel(8, 8);
        for (int shift = 0; shift < 32; shift += 8) {
            int got = (pixel >> shift) & 0xFF, want = (c.expected >> shift) & 0xFF;
            EXPECT_NEAR(got, want, 1) << "factors " << c.source << "," << c.destination << "," << c.sourceAlpha << ","
                                      << c.destinationAlpha << " byte " << shift / 8;
        }
    }
}

}  // namespace
