// Particle systems over the seeded random generator: creation from a type (what it draws and
// what it does not), life, speed, gravity's rewrite of direction and speed, the wiggle periods,
// step and death spawning (self-referential spawning ends), colour and alpha over the life, and
// the table's slots and messages.
#include <cmath>
#include <vector>

#include "particle_fixture.h"

namespace {

using ParticleUpdate = ParticleFixture;

TEST_F(ParticleUpdate, CreationDrawsOnlyForRangesThatOpen) {
    // Every range closed: the seed is the only number drawn.
    const int32_t fixed = Type(10, 3, 45);
    const int32_t s = ParticleSystem_Create(-1, true);
    Random_Seed(7);
    ParticleSystem_CreateParticles(s, 5, 6, fixed, 1);
    const uint32_t after = Random_Next();
    Random_Seed(7);
    const uint32_t seed = Random_Int(100000);
    EXPECT_EQ(Random_Next(), after);
    const Particle& p = At(s, 0);
    EXPECT_EQ(p.seed, static_cast<int32_t>(seed));
    EXPECT_EQ(p.alive, 1);
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.yprevious, 6);
    EXPECT_EQ(p.speed, 3);
    EXPECT_EQ(p.direction, 45);
    EXPECT_EQ(p.life, 10);
    EXPECT_EQ(p.age, 0);
    EXPECT_EQ(p.colour, 0xFFFFFFu);
    EXPECT_EQ(p.size, 1);
    EXPECT_EQ(p.imageOffset, 0);

    // Open ranges draw in the order speed, direction, orientation, life, size, frame, seed; a
    // maximum below its minimum draws nothing and gives the minimum.
    const int32_t ranged = ParticleType_Create();
    ParticleType_SetSpeed(ranged, 1, 2, 0, 0);
    ParticleType_SetDirection(ranged, 10, 20, 0, 0);
    ParticleType_SetOrientation(ranged, 5, 1, 0, 0, false);
    ParticleType_SetLife(ranged, 10, 20);
    ParticleType_SetSize(ranged, 0.5f, 1.5f, 0, 0);
    ParticleType_SetSprite(ranged, -1, true, false, true);
    Random_Seed(9);
    ParticleSystem_CreateParticles(s, 0, 0, ranged, 1);
    const Particle& q = At(s, 1);
    Random_Seed(9);
    const double r1 = Random_Real(1), r2 = Random_Real(1), r3 = Random_Real(1), r4 = Random_Real(1);
    const int32_t frame = static_cast<int32_t>(Random_Int(10000));
    const int32_t seed2 = static_cast<int32_t>(Random_Int(100000));
    EXPECT_FLOAT_EQ(q.speed, static_cast<float>(1 + r1));
    EXPECT_FLOAT_EQ(q.direction, static_cast<float>(10 + r2 * 10));
    EXPECT_EQ(q.angle, 5);
    EXPECT_EQ(q.life, static_cast<int32_t>(10 + r3 * 10));
    EXPECT_FLOAT_EQ(q.size, static_cast<float>(0.5 + r4));
    EXPECT_EQ(q.imageOffset, frame);
    EXPECT_EQ(q.seed, seed2);
}

TEST_F(ParticleUpdate, LifeSpeedAndMotion) {
    const int32_t s = ParticleSystem_Create(-1, true);
    // Life 0: dead after the first life pass, never moved. Life 3: gone after the third update.
    ParticleSystem_CreateParticles(s, 0, 0, Type(0, 5), 1);
    ParticleSystem_CreateParticles(s, 0, 0, Type(3, 2, 90), 1);
    ParticleSystem_Update(s);
    ASSERT_EQ(ParticleSystem_CountParticles(s), 1);
    EXPECT_EQ(At(s, 0).age, 1);
    EXPECT_NEAR(At(s, 0).x, 0, 1e-5);
    EXPECT_NEAR(At(s, 0).y, -2, 1e-5);  // 90 degrees points up the screen
    EXPECT_NEAR(At(s, 0).yprevious, 0, 1e-5);
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_CountParticles(s), 1);
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_CountParticles(s), 0);

    // A negative speed increase stops at 0 and stays there; the direction and orientation turn.
    const int32_t slowing = Type(100, 1, 0);
    ParticleType_SetSpeed(slowing, 1, 1, -0.4f, 0);
    ParticleType_SetDirection(slowing, 0, 0, 10, 0);
    ParticleType_SetOrientation(slowing, 0, 0, 3, 0, false);
    ParticleSystem_CreateParticles(s, 0, 0, slowing, 1);
    std::vector<float> speeds;
    for (int i = 0; i < 5; ++i) {
        ParticleSystem_Update(s);
        speeds.push_back(At(s, 0).speed);
    }
    EXPECT_NEAR(speeds[0], 0.6f, 1e-6);
    EXPECT_NEAR(speeds[1], 0.2f, 1e-6);
    EXPECT_EQ(speeds[2], 0);
    EXPECT_EQ(speeds[4], 0);
    EXPECT_FLOAT_EQ(At(s, 0).direction, 50);
    EXPECT_FLOAT_EQ(At(s, 0).angle, 15);
    const float x = At(s, 0).x;
    ParticleSystem_Update(s);
    EXPECT_EQ(At(s, 0).x, x);
}

TEST_F(ParticleUpdate, GravityRewritesDirectionAndSpeed) {
    const int32_t s = ParticleSystem_Create(-1, true);
    // Falling from rest: each step adds the gravity to the speed, pointing down.
    const int32_t falling = Type(100, 0, 0);
    ParticleType_SetGravity(falling, 0.5f, 270);
    ParticleSystem_CreateParticles(s, 0, 0, falling, 1);
    for (int step = 1; step <= 4; ++step) {
        ParticleSystem_Update(s);
        EXPECT_NEAR(At(s, 0).speed, 0.5f * step, 1e-5) << step;
        EXPECT_NEAR(At(s, 0).direction, 270, 1e-3) << step;
    }
    EXPECT_NEAR(At(s, 0).y, 0.5 + 1 + 1.5 + 2, 1e-4);
    EXPECT_NEAR(At(s, 0).x, 0, 1e-4);

    // Sideways motion bends: 1 to the right plus 1 down gives 315 degrees at sqrt 2.
    ParticleSystem_ClearParticles(s);
    const int32_t thrown = Type(100, 1, 0);
    ParticleType_SetGravity(thrown, 1, 270);
    ParticleSystem_CreateParticles(s, 0, 0, thrown, 1);
    ParticleSystem_Update(s);
    EXPECT_NEAR(At(s, 0).direction, 315, 1e-3);
    EXPECT_NEAR(At(s, 0).speed, std::sqrt(2.0f), 1e-5);

    // A horizontal velocity of exactly 0: straight down is 270 (and straight up 90).
    ParticleSystem_ClearParticles(s);
    const int32_t cancelled = Type(100, 1, 180);
    ParticleType_SetGravity(cancelled, 1, 0);
    ParticleSystem_CreateParticles(s, 0, 0, cancelled, 1);
    ParticleSystem_Update(s);
    EXPECT_EQ(At(s, 0).direction, 270);
    EXPECT_LT(At(s, 0).speed, 1e-5);

    // No gravity: the direction is left alone, even past a full turn.
    ParticleSystem_ClearParticles(s);
    const int32_t turning = Type(100, 1, 350);
    ParticleType_SetDirection(turning, 350, 350, 20, 0);
    ParticleSystem_CreateParticles(s, 0, 0, turning, 1);
    ParticleSystem_Update(s);
    EXPECT_EQ(At(s, 0).direction, 370);
}

TEST_F(ParticleUpdate, WigglesRunInTheirPeriodsWithoutChangingTheStoredMotion) {
    const int32_t s = ParticleSystem_Create(-1, true);
    const int32_t wiggling = Type(1000, 2, 0);
    ParticleType_SetDirection(wiggling, 0, 0, 0, 40);
    ParticleSystem_CreateParticles(s, 0, 0, wiggling, 1);
    const int32_t speedy = Type(1000, 2, 0);
    ParticleType_SetSpeed(speedy, 2, 2, 0, 1.5f);
    ParticleSystem_CreateParticles(s, 0, 0, speedy, 1);
    std::vector<float> dy, dx;
    for (int i = 0; i < 60; ++i) {
        ParticleSystem_Update(s);
        dy.push_back(At(s, 0).y - At(s, 0).yprevious);
        dx.push_back(At(s, 1).x - At(s, 1).xprevious);
        EXPECT_EQ(At(s, 0).direction, 0);
        EXPECT_EQ(At(s, 1).speed, 2);
    }
    float lowDy = 1e9f, highDy = -1e9f, lowDx = 1e9f, highDx = -1e9f;
    for (int i = 0; i < 60; ++i) {
        if (i + 24 < 60) {
            EXPECT_NEAR(dy[i], dy[i + 24], 1e-4) << i;
        }
        if (i + 20 < 60) {
            EXPECT_NEAR(dx[i], dx[i + 20], 1e-4) << i;
        }
        lowDy = std::min(lowDy, dy[i]);
        highDy = std::max(highDy, dy[i]);
        lowDx = std::min(lowDx, dx[i]);
        highDx = std::max(highDx, dx[i]);
    }
    // The direction swings +-40 degrees, the speed +-1.5 around 2.
    EXPECT_NEAR(highDy, 2 * std::sin(40 * 3.1415927f / 180), 1e-4);
    EXPECT_NEAR(lowDy, -2 * std::sin(40 * 3.1415927f / 180), 1e-4);
    EXPECT_NEAR(highDx, 3.5f, 1e-4);
    EXPECT_NEAR(lowDx, 0.5f, 1e-4);
    // Not a shorter period: the wave is not constant over half of it.
    EXPECT_GT(std::fabs(dy[0] - dy[12]), 0.1f);
}

TEST_F(ParticleUpdate, StepAndDeathSpawning) {
    const int32_t s = ParticleSystem_Create(-1, true);
    const int32_t child = Type(5, 1, 0);
    const int32_t parent = Type(2, 0, 0);
    ParticleType_SetDeath(parent, 3, child);
    ParticleSystem_CreateParticles(s, 10, 20, parent, 1);
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_CountParticles(s), 1);
    ParticleSystem_Update(s);
    // The parent died; its three children were made where it stood, aged and moved in the same update.
    ASSERT_EQ(ParticleSystem_CountParticles(s), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(At(s, i).type, child);
        EXPECT_EQ(At(s, i).age, 1);
        EXPECT_EQ(At(s, i).xprevious, 10);
        EXPECT_NEAR(At(s, i).x, 11, 1e-5);
        EXPECT_EQ(At(s, i).y, 20);
    }

    // A step number of -4 spawns about one particle in four steps.
    ParticleSystem_ClearParticles(s);
    const int32_t emitterType = Type(100000, 0, 0);
    ParticleType_SetStep(emitterType, -4, child);
    ParticleType_SetLife(child, 1, 1);
    ParticleSystem_CreateParticles(s, 0, 0, emitterType, 100);
    int32_t spawned = 0;
    for (int i = 0; i < 40; ++i) {
        ParticleSystem_Update(s);
        // Children live one step: those counted now were spawned by this update.
        spawned += ParticleSystem_CountParticles(s) - 100;
    }
    EXPECT_EQ(spawned, 0);  // a child of life 1 dies in the pass that made it
    ParticleType_SetLife(child, 2, 2);
    spawned = 0;
    for (int i = 0; i < 40; ++i) {
        ParticleSystem_Update(s);
        spawned += ParticleSystem_CountParticles(s) - 100;
    }
    EXPECT_GT(spawned, 800);
    EXPECT_LT(spawned, 1200);

    // Spawning a particle's own type on every step is refused and reported; the particle lives on.
    ParticleSystem_ClearParticles(s);
    const int32_t selfish = Type(10, 0, 0);
    ParticleType_SetStep(selfish, 2, selfish);
    ParticleSystem_CreateParticles(s, 0, 0, selfish, 1);
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_CountParticles(s), 1);
    EXPECT_EQ(LastMessage(), "Error: a particle cannot spawn another of the same type");
}

TEST_F(ParticleUpdate, SelfReferentialSpawningEnds) {
    const int32_t s = ParticleSystem_Create(-1, true);
    // Each dies at once and leaves two of its own type, which do the same within the same update.
    const int32_t doubling = Type(1, 0, 0);
    ParticleType_SetDeath(doubling, 2, doubling);
    ParticleSystem_CreateParticles(s, 0, 0, doubling, 1);
    ParticleSystem_Update(s);
    EXPECT_LE(ParticleSystem_CountParticles(s), PARTICLE_CHAINED_SPAWN_LIMIT + 2);

    // Two types that spawn each other every step: every particle there before an update spawns
    // one; those born in the update spawn at most the chained limit between them.
    ParticleSystem_ClearParticles(s);
    const int32_t a = Type(1000, 0, 0), b = Type(1000, 0, 0);
    ParticleType_SetStep(a, 1, b);
    ParticleType_SetStep(b, 1, a);
    ParticleSystem_CreateParticles(s, 0, 0, a, 3);
    for (int i = 0; i < 3; ++i) {
        const int32_t before = ParticleSystem_CountParticles(s);
        ParticleSystem_Update(s);
        EXPECT_EQ(ParticleSystem_CountParticles(s), 2 * before + PARTICLE_CHAINED_SPAWN_LIMIT);
    }
}

TEST_F(ParticleUpdate, ColourAndAlphaOverTheLife) {
    const int32_t s = ParticleSystem_Create(-1, true);
    const int32_t two = Type(10);
    ParticleType_SetColour2(two, 0x000000, 0x0000FF);
    ParticleType_SetAlpha2(two, 1, 0);
    const int32_t three = Type(10);
    ParticleType_SetColour3(three, 0xFF0000, 0x00FF00, 0x0000FF);
    ParticleType_SetAlpha3(three, 0, 1, 0.5f);
    ParticleSystem_CreateParticles(s, 0, 0, two, 1);
    ParticleSystem_CreateParticles(s, 0, 0, three, 1);
    ParticleSystem_CreateParticlesColour(s, 0, 0, three, 0x123456, 1);
    EXPECT_EQ(At(s, 0).colour, 0x000000u);
    EXPECT_EQ(At(s, 1).colour, 0xFF0000u);
    EXPECT_EQ(At(s, 2).colour, 0x123456u);
    EXPECT_EQ(At(s, 0).alpha, 1);
    struct Expect {
        int age;
        uint32_t two, three;
        float alphaTwo, alphaThree;
    };
    // Ages 1..9 of a life of 10: red rises by 25.5 a step; the three-colour blend reaches its
    // second colour at half the life; alpha is alpha 2 at half the life.
    const Expect expected[] = {
        {1, 0x00001A, 0xCC3300, 0.9f, 0.2f},  {5, 0x000080, 0x00FF00, 0.5f, 1.0f},
        {8, 0x0000CC, 0x006699, 0.2f, 0.7f},
    };
    int age = 0;
    for (const Expect& e : expected) {
        while (age < e.age) {
            ParticleSystem_Update(s);
            ++age;
        }
        EXPECT_EQ(At(s, 0).colour, e.two) << e.age;
        EXPECT_EQ(At(s, 1).colour, e.three) << e.age;
        EXPECT_NEAR(At(s, 0).alpha, e.alphaTwo, 1e-5) << e.age;
        EXPECT_NEAR(At(s, 1).alpha, e.alphaThree, 1e-5) << e.age;
        // The given colour lasts only until the first update.
        EXPECT_EQ(At(s, 2).colour, At(s, 1).colour) << e.age;
    }
}

TEST_F(ParticleUpdate, ColourModesAtBirth) {
    const int32_t s = ParticleSystem_Create(-1, true);
    const int32_t rgb = Type();
    ParticleType_SetColourRGB(rgb, 10, 10, 20, 20, 30, 30);
    const int32_t hsv = Type();
    ParticleType_SetColourHSV(hsv, 0, 0, 0, 0, 300, 300);  // grey at a value past the scale: white
    const int32_t mix = Type();
    ParticleType_SetColourMix(mix, 0x000000, 0x0000FF);
    const int32_t random = Type();
    ParticleType_SetColourRGB(random, 0, 255, 0, 255, 0, 255);
    Random_Seed(3);
    ParticleSystem_CreateParticles(s, 0, 0, rgb, 1);
    const uint32_t afterRgb = Random_Next();
    Random_Seed(3);
    Random_Next();  // the seed only: closed ranges draw nothing
    EXPECT_EQ(Random_Next(), afterRgb);
    EXPECT_EQ(At(s, 0).colour, 30u << 16 | 20u << 8 | 10u);
    ParticleSystem_CreateParticles(s, 0, 0, hsv, 1);
    EXPECT_EQ(At(s, 1).colour, 0xFFFFFFu);
    ParticleSystem_CreateParticles(s, 0, 0, mix, 50);
    ParticleSystem_CreateParticles(s, 0, 0, random, 50);
    bool mixVaries = false, randomVaries = false;
    for (int i = 2; i < 52; ++i) {
        EXPECT_EQ(At(s, i).colour & 0xFFFF00u, 0u);
        mixVaries |= At(s, i).colour != At(s, 2).colour;
        randomVaries |= At(s, i + 50).colour != At(s, 52).colour;
    }
    EXPECT_TRUE(mixVaries);
    EXPECT_TRUE(randomVaries);
}

TEST_F(ParticleUpdate, TablesSlotsAndMessages) {
    // Types: lowest free index reused; clearing keeps additive and colour words 4 to 6.
    const int32_t t0 = ParticleType_Create(), t1 = ParticleType_Create();
    ParticleType_SetColourRGB(t1, 1, 2, 3, 4, 5, 6);
    ParticleType_SetBlend(t1, true);
    ParticleType_SetSize(t1, 3, 3, 0, 0);
    ParticleType_Clear(t1);
    const ParticleType* cleared = ParticleType_Get(t1);
    EXPECT_TRUE(cleared->additive);
    EXPECT_EQ(cleared->colour[3], 4u);
    EXPECT_EQ(cleared->colour[0], 0xFFFFFFu);
    EXPECT_EQ(cleared->size.min, 1);
    EXPECT_EQ(cleared->colourMode, 0);
    ParticleType_Destroy(t0);
    EXPECT_FALSE(ParticleType_Exists(t0));
    EXPECT_FALSE(ParticleType_Exists(-1));
    EXPECT_EQ(ParticleType_Create(), t0);
    EXPECT_EQ(ParticleType_CountLive(), 2);

    // Systems the same; invalid indices are ignored or answer 0.
    const int32_t a = ParticleSystem_Create(-1, true), b = ParticleSystem_Create(-1, true);
    EXPECT_EQ(b, a + 1);
    ParticleSystem_Destroy(a);
    EXPECT_FALSE(ParticleSystem_Exists(a));
    EXPECT_EQ(ParticleSystem_CountParticles(a), 0);
    ParticleSystem_SetDepth(a, 5);
    ParticleSystem_Update(a);
    EXPECT_EQ(ParticleSystem_Create(-1, true), a);
    EXPECT_EQ(ParticleSystem_CountLive(), 2);

    // Clearing restores the defaults and frees particles and emitters.
    ParticleSystem_SetDepth(b, 7);
    ParticleSystem_SetPosition(b, 1, 2);
    ParticleSystem_SetDrawOrder(b, false);
    ParticleSystem_SetAutomaticDraw(b, false);
    ParticleSystem_CreateParticles(b, 0, 0, t1, 3);
    ParticleEmitter_Create(b);
    ParticleSystem_Clear(b);
    const ParticleSystem* sb = ParticleSystem_Get(b);
    EXPECT_EQ(sb->depth, 0);
    EXPECT_EQ(sb->x, 0);
    EXPECT_TRUE(sb->oldToNew);
    EXPECT_TRUE(sb->automaticDraw);
    EXPECT_EQ(sb->particleCount, 0);
    EXPECT_TRUE(sb->emitters.empty());
    EXPECT_EQ(ParticleEmitter_CountLive(), 0);

    // Creation's two messages, on the main console without a line end.
    console_.text.clear();
    ParticleSystem_CreateParticles(99, 0, 0, t1, 1);
    EXPECT_EQ(console_.text, "part_particles_create :: particle system does not exist!");
    console_.text.clear();
    ParticleSystem_CreateParticlesColour(b, 0, 0, 99, 0, 1);
    EXPECT_EQ(console_.text, "part_particles_create :: particle type does not exist!");

    // A destroyed type's particles age and die but do not move.
    const int32_t mover = Type(3, 4, 0);
    ParticleSystem_CreateParticles(b, 0, 0, mover, 1);
    ParticleType_Destroy(mover);
    ParticleSystem_Update(b);
    ASSERT_EQ(ParticleSystem_CountParticles(b), 1);
    EXPECT_EQ(ParticleSystem_Get(b)->particles[0].x, 0);
    ParticleSystem_Update(b);
    ParticleSystem_Update(b);
    EXPECT_EQ(ParticleSystem_CountParticles(b), 0);
}

}  // namespace
