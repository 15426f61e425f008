// Emitters: burst counts and places per region shape and distribution, streams, the slots of
// destroyed emitters and the live counter.
#include <cmath>

#include "particle_fixture.h"

namespace {

using ParticleEmitters = ParticleFixture;

struct Region {
    int32_t shape, distribution;
};

TEST_F(ParticleEmitters, BurstCountsAndPlacesPerRegionAndDistribution) {
    const int32_t s = ParticleSystem_Create(-1, true);
    const int32_t t = ParticleType_Create();
    const int32_t e = ParticleEmitter_Create(s);
    for (int32_t shape = 0; shape < 4; ++shape) {
        for (int32_t distribution = 0; distribution < 3; ++distribution) {
            SCOPED_TRACE(testing::Message() << "shape " << shape << " distribution " << distribution);
            ParticleSystem_ClearParticles(s);
            ParticleEmitter_SetRegion(s, e, 100, 300, 50, 150, shape, distribution);
            ParticleEmitter_Burst(s, e, t, 400);
            ASSERT_EQ(ParticleSystem_CountParticles(s), 400);
            double sumU = 0, spread = 0;
            for (int i = 0; i < 400; ++i) {
                const Particle& p = At(s, i);
                const float u = (p.x - 100) / 200, v = (p.y - 50) / 100;
                EXPECT_GE(u, 0);
                EXPECT_LE(u, 1);
                EXPECT_GE(v, 0);
                EXPECT_LE(v, 1);
                if (shape == PARTICLE_REGION_ELLIPSE) {
                    EXPECT_LE((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f), 0.25f + 1e-5f);
                } else if (shape == PARTICLE_REGION_DIAMOND) {
                    EXPECT_LE(std::fabs(u - 0.5f) + std::fabs(v - 0.5f), 0.5f + 1e-5f);
                } else if (shape == PARTICLE_REGION_LINE) {
                    EXPECT_NEAR(u, v, 1e-5);
                }
                sumU += u;
                spread += std::fabs(u - 0.5);
            }
            // Mean distance from the middle: 1/4 for uniform values, less for the gaussian, more
            // for the inverse gaussian. Ellipse and diamond pull values inwards; the inverse
            // gaussian's other coordinate is uniform in those, so only the line keeps its extremes.
            const double meanSpread = spread / 400;
            EXPECT_NEAR(sumU / 400, 0.5, 0.05);
            const bool keepsExtremes = shape == PARTICLE_REGION_RECTANGLE || shape == PARTICLE_REGION_LINE;
            if (keepsExtremes && distribution == PARTICLE_DISTR_LINEAR) {
                EXPECT_NEAR(meanSpread, 0.25, 0.03);
            } else if (keepsExtremes && distribution == PARTICLE_DISTR_GAUSSIAN) {
                EXPECT_LT(meanSpread, 0.16);
            } else if (shape == PARTICLE_REGION_LINE) {
                EXPECT_GT(meanSpread, 0.33);
            }
        }
    }
    // A point region: every particle on it.
    ParticleSystem_ClearParticles(s);
    ParticleEmitter_SetRegion(s, e, 7, 7, 9, 9, PARTICLE_REGION_ELLIPSE, PARTICLE_DISTR_GAUSSIAN);
    ParticleEmitter_Burst(s, e, t, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(At(s, i).x, 7);
        EXPECT_EQ(At(s, i).y, 9);
    }
}

TEST_F(ParticleEmitters, NegativeNumbersAndStreams) {
    const int32_t s = ParticleSystem_Create(-1, true);
    const int32_t t = ParticleType_Create();
    ParticleType_SetLife(t, 1000000, 1000000);
    const int32_t e = ParticleEmitter_Create(s);
    ParticleEmitter_SetRegion(s, e, 0, 10, 0, 10, PARTICLE_REGION_RECTANGLE, PARTICLE_DISTR_LINEAR);
    for (int i = 0; i < 2000; ++i) ParticleEmitter_Burst(s, e, t, -10);
    EXPECT_GT(ParticleSystem_CountParticles(s), 150);
    EXPECT_LT(ParticleSystem_CountParticles(s), 250);

    // A stream makes its number every update; -10 about one every ten updates.
    ParticleSystem_ClearParticles(s);
    ParticleEmitter_SetStream(s, e, t, 3);
    ParticleSystem_Update(s);
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_CountParticles(s), 6);
    ParticleEmitter_SetStream(s, e, t, -10);
    for (int i = 0; i < 2000; ++i) ParticleSystem_Update(s);
    EXPECT_GT(ParticleSystem_CountParticles(s), 6 + 150);
    EXPECT_LT(ParticleSystem_CountParticles(s), 6 + 250);
    // A system that does not update automatically still streams when updated by hand; the
    // update of all systems passes it by.
    ParticleEmitter_SetStream(s, e, t, 1);
    ParticleSystem_SetAutomaticUpdate(s, false);
    const int32_t before = ParticleSystem_CountParticles(s);
    ParticleSystem_UpdateAll();
    EXPECT_EQ(ParticleSystem_CountParticles(s), before);
    ParticleSystem_SetAutomaticUpdate(s, true);
    ParticleSystem_UpdateAll();
    EXPECT_EQ(ParticleSystem_CountParticles(s), before + 1);
}

TEST_F(ParticleEmitters, SlotsCounterAndMessages) {
    const int32_t s = ParticleSystem_Create(-1, true);
    const int32_t t = ParticleType_Create();
    EXPECT_EQ(ParticleEmitter_Create(99), -1);
    const int32_t e0 = ParticleEmitter_Create(s), e1 = ParticleEmitter_Create(s);
    EXPECT_EQ(e1, e0 + 1);
    EXPECT_EQ(ParticleEmitter_CountLive(), 2);
    ParticleEmitter_Destroy(s, e0);
    ParticleEmitter_Destroy(s, e0);
    EXPECT_EQ(ParticleEmitter_CountLive(), 1);
    EXPECT_FALSE(ParticleEmitter_Exists(s, e0));
    // A destroyed emitter bursts nothing, takes no region, but its stream is still written.
    ParticleEmitter_SetRegion(s, e0, 5, 5, 5, 5, 0, 0);
    ParticleEmitter_Burst(s, e0, t, 4);
    EXPECT_EQ(ParticleSystem_CountParticles(s), 0);
    ParticleEmitter_SetStream(s, e0, t, 9);
    EXPECT_EQ(ParticleSystem_Get(s)->emitters[0]->streamNumber, 9);
    EXPECT_EQ(ParticleSystem_Get(s)->emitters[0]->xmin, 0);
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_CountParticles(s), 0);
    // Reused, and reset on reuse.
    EXPECT_EQ(ParticleEmitter_Create(s), e0);
    EXPECT_EQ(ParticleSystem_Get(s)->emitters[0]->streamNumber, 0);
    EXPECT_EQ(ParticleEmitter_CountLive(), 2);
    ParticleEmitter_SetStream(s, e1, t, 2);
    ParticleEmitter_Clear(s, e1);
    EXPECT_EQ(ParticleSystem_Get(s)->emitters[1]->streamNumber, 0);

    console_.text.clear();
    ParticleEmitter_SetStream(99, 0, t, 1);
    EXPECT_EQ(console_.text, "part_emitter_stream :: particle system does not exist!");
    console_.text.clear();
    ParticleEmitter_SetStream(s, 7, t, 1);
    EXPECT_EQ(console_.text, "part_emitter_stream :: specified emitter does not exist");

    // A burst of a missing type prints creation's message for each particle.
    console_.text.clear();
    ParticleEmitter_Burst(s, e1, 42, 2);
    EXPECT_EQ(console_.text, "part_particles_create :: particle type does not exist!"
                             "part_particles_create :: particle type does not exist!");

    ParticleEmitter_DestroyAll(s);
    EXPECT_EQ(ParticleEmitter_CountLive(), 0);
    ParticleEmitter_Create(s);
    ParticleSystem_Destroy(s);
    EXPECT_EQ(ParticleEmitter_CountLive(), 0);
}

}  // namespace
