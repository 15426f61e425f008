// Particles on a real device: the shape quads the batcher receives (whole-pixel centres, size,
// scale, rotation, colour word, depth), the walk's stops, draw order, blending, and pixels read
// back - a shape at the right size and colour, additive blending saturating where normal
// blending does not.
#include <cmath>

#include "draw/embedded_image_assets.h"
#include "room/particles/particle_draw.h"
#include "room/particles/particle_system.h"
#include "room/particles/particle_type.h"
#include "gfx/draw_fixture.h"
#include "gfx/batch/quads.h"
#include "runtime/instance/instance_services.h"
#include "runtime/support/random.h"

namespace {

class ParticleDraw : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        Instance_SetOptions({});
        Random_Init();
        Random_Seed(1);
        Particle_Init();
        EmbeddedImageAssets_Register();
        Particle_CreateShapeTextures();
        system_ = ParticleSystem_Create(-1, true);
        // The batcher's staging area grows on first use (splitting a batch once): grown here.
        VertexBuilder_AllocVerts(PRIM_TRIANGLELIST, GR_GetWhiteTexture(), 24, 600);
        VertexBuilder_ReleaseVerts(600);
        NewBatch();
    }
    void TearDown() override {
        Particle_Shutdown();
        DrawFixture::TearDown();
    }
    // A square particle type of a colour and size, lasting long.
    static int32_t Square(uint32_t colour, float size) {
        const int32_t t = ParticleType_Create();
        ParticleType_SetShape(t, 2);
        ParticleType_SetColour1(t, colour);
        ParticleType_SetSize(t, size, size, 0, 0);
        ParticleType_SetLife(t, 1000, 1000);
        return t;
    }
    int32_t system_ = -1;
};

TEST_F(ParticleDraw, ShapeQuadsInTheBatch) {
    const int32_t t = Square(0x3366CC, 0.5f);
    ParticleType_SetScale(t, 2, 1);
    ParticleType_SetAlpha1(t, 0.5f);
    ParticleSystem_SetPosition(system_, 0.75f, 0);
    ParticleSystem_CreateParticles(system_, 10.5f, -3.5f, t, 1);
    GR_SetDepth(7);
    NewBatch();
    ParticleSystem_Draw(system_);
    Pending p = PendingBatch();
    ASSERT_EQ(p.v24.size(), 6u);
    EXPECT_EQ(p.kind, PRIM_TRIANGLELIST);
    // Centre (11, -3) after truncation; 64 x (2 x 0.5) by 64 x (1 x 0.5).
    const float xs[6] = {-21, 43, 43, 43, -21, -21}, ys[6] = {-19, -19, 13, 13, 13, -19};
    const float us[6] = {0, 1, 1, 1, 0, 0}, vs[6] = {0, 0, 1, 1, 1, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(p.v24[i].x, xs[i]) << i;
        EXPECT_EQ(p.v24[i].y, ys[i]) << i;
        EXPECT_EQ(p.v24[i].u, us[i]) << i;
        EXPECT_EQ(p.v24[i].v, vs[i]) << i;
        EXPECT_EQ(p.v24[i].z, 7);
        EXPECT_EQ(p.v24[i].colour, 0x7F3366CCu);  // trunc(0.5 x 255) = 127
    }
    // A quarter turn: (dx, dy) -> (cos a dx + sin a dy, -sin a dx + cos a dy).
    ParticleSystem_ClearParticles(system_);
    ParticleType_SetOrientation(t, 90, 90, 0, 0, false);
    ParticleSystem_CreateParticles(system_, 10, 10, t, 1);
    NewBatch();
    ParticleSystem_Draw(system_);
    p = PendingBatch();
    ASSERT_EQ(p.v24.size(), 6u);
    EXPECT_NEAR(p.v24[0].x, 10 - 16, 1e-4);  // corner (-32, -16) turns to (-16, 32)
    EXPECT_NEAR(p.v24[0].y, 10 + 32, 1e-4);
    GR_SetDepth(0);
}

TEST_F(ParticleDraw, TheWalkStopsAndSkips) {
    const int32_t t = Square(0xFFFFFF, 0.1f);
    const int32_t gone = Square(0xFFFFFF, 0.1f);
    const int32_t instant = Square(0xFFFFFF, 0.1f);
    ParticleType_SetLife(instant, 0, 0);
    ParticleSystem_CreateParticles(system_, 1, 1, t, 1);
    ParticleSystem_CreateParticles(system_, 2, 2, gone, 1);
    ParticleSystem_CreateParticles(system_, 3, 3, t, 1);
    ParticleType_Destroy(gone);
    NewBatch();
    ParticleSystem_Draw(system_);
    EXPECT_EQ(PendingBatch().v24.size(), 12u);  // the destroyed type's particle is skipped
    // Newest first: the first quad is the last particle's.
    ParticleSystem_SetDrawOrder(system_, false);
    NewBatch();
    ParticleSystem_Draw(system_);
    EXPECT_FLOAT_EQ(PendingBatch().v24[0].x, 3 - 3.2f);
    // A particle of life 0 (made after the update) stops the walk for the frame.
    ParticleSystem_SetDrawOrder(system_, true);
    ParticleSystem_CreateParticles(system_, 4, 4, instant, 1);
    ParticleSystem_CreateParticles(system_, 5, 5, t, 1);
    NewBatch();
    ParticleSystem_Draw(system_);
    EXPECT_EQ(PendingBatch().v24.size(), 12u);
    // A shape outside 0..13 stops it too; the automatic draw flag only matters to the room render.
    ParticleSystem_ClearParticles(system_);
    const int32_t bad = Square(0xFFFFFF, 0.1f);
    ParticleType_SetShape(bad, 14);
    ParticleSystem_CreateParticles(system_, 1, 1, t, 1);
    ParticleSystem_CreateParticles(system_, 1, 1, bad, 1);
    ParticleSystem_CreateParticles(system_, 1, 1, t, 1);
    ParticleSystem_SetAutomaticDraw(system_, false);
    NewBatch();
    ParticleSystem_DrawIfAutomatic(system_);
    EXPECT_EQ(PendingBatch().v24.size(), 0u);
    ParticleSystem_Draw(system_);
    EXPECT_EQ(PendingBatch().v24.size(), 6u);
}

TEST_F(ParticleDraw, ShapeReadBackAtItsSizeAndColour) {
    CTexture* target = StartCanvas(0xFF000000u);
    // A red square of size 0.5: 0.9 x 32 x 0.5 = 14.4 pixels either side of the centre.
    ParticleSystem_CreateParticles(system_, 32, 24, Square(0x0000FF, 0.5f), 1);
    ParticleSystem_Draw(system_);
    VertexBuilder_Flush();
    const std::vector<uint32_t> pixels = Read(target);
    EXPECT_EQ(At(pixels, kWidth, 32, 24), 0xFF0000FFu);
    EXPECT_EQ(At(pixels, kWidth, 32 + 13, 24 + 13), 0xFF0000FFu);
    EXPECT_EQ(At(pixels, kWidth, 32 - 14, 24), 0xFF0000FFu);
    EXPECT_EQ(At(pixels, kWidth, 32 + 16, 24), 0xFF000000u);
    EXPECT_EQ(At(pixels, kWidth, 32, 24 - 17), 0xFF000000u);
}

TEST_F(ParticleDraw, AdditiveBlendingReadBack) {
    const int32_t normal = Square(0x000080, 0.2f);
    const int32_t additive = Square(0x000080, 0.2f);
    ParticleType_SetBlend(additive, true);
    CTexture* target = StartCanvas(0xFF000000u);
    ParticleSystem_CreateParticles(system_, 16, 24, normal, 2);
    ParticleSystem_CreateParticles(system_, 48, 24, additive, 2);
    ParticleSystem_Draw(system_);
    VertexBuilder_Flush();
    std::vector<uint32_t> pixels = Read(target);
    EXPECT_EQ(At(pixels, kWidth, 16, 24) & 0xFF, 0x80u);
    EXPECT_EQ(At(pixels, kWidth, 48, 24) & 0xFF, 0xFFu);
    // The game's additive mode does not outlive a system's draw, even one that draws nothing:
    // a quad drawn after it replaces the additive pair's pixels.
    GR_SetBlendMode(1);
    ParticleSystem_ClearParticles(system_);
    ParticleSystem_Draw(system_);
    GR_Texture_AddQuad(GR_GetWhiteTexture(), 40, 20, 56, 20, 56, 28, 40, 28, 0, 0, 1, 1, 0xFF000040u, 0xFF000040u,
                       0xFF000040u, 0xFF000040u);
    VertexBuilder_Flush();
    pixels = Read(target);
    EXPECT_EQ(At(pixels, kWidth, 48, 24) & 0xFF, 0x40u);
}

}  // namespace

namespace {

// The version-1 render's draws by depth: systems within 0.01 of the depth asked for draw, so two
// systems that close are drawn by the call for either depth.
TEST_F(ParticleDraw, DrawAtDepthTakesSystemsWithinAHundredth) {
    const int32_t t = Square(0xFFFFFF, 0.1f);
    const int32_t other = ParticleSystem_Create(-1, true);
    ParticleSystem_CreateParticles(system_, 1, 1, t, 1);
    ParticleSystem_CreateParticles(other, 1, 1, t, 1);
    struct Case {
        float depthA, depthB, drawAt;
        size_t quads;
    };
    for (const Case& c : {Case{10.005f, 10, 10.005f, 2}, Case{10.005f, 10, 10, 2}, Case{10.02f, 10, 10.02f, 1},
                          Case{10.02f, 10, 10, 1}, Case{10.02f, 10, 10.01f, 0}}) {
        ParticleSystem_SetDepth(system_, c.depthA);
        ParticleSystem_SetDepth(other, c.depthB);
        NewBatch();
        ParticleSystem_DrawAtDepth(c.drawAt);
        EXPECT_EQ(PendingBatch().v24.size(), 6 * c.quads) << c.depthA << " " << c.depthB << " at " << c.drawAt;
    }
    // A system that does not draw automatically is left to the script's own draw.
    ParticleSystem_SetAutomaticDraw(other, false);
    NewBatch();
    ParticleSystem_DrawAtDepth(10);
    EXPECT_EQ(PendingBatch().v24.size(), 0u);
}

}  // namespace
