// The game's particle workload, headless: 122 systems, one type per burst, types created and
// destroyed every step while their particles live on, for 10,000 steps. After warm-up the tables
// and the particle storage stop growing.
#include <deque>

#include "particle_fixture.h"

namespace {

using ParticleWorkload = ParticleFixture;

TEST_F(ParticleWorkload, ChurnStaysBounded) {
    constexpr int32_t kSystems = 122;
    constexpr int32_t kSteps = 10000;
    constexpr int32_t kWarmUp = 1000;
    std::vector<int32_t> systems;
    for (int32_t i = 0; i < kSystems; ++i) {
        systems.push_back(ParticleSystem_Create(-1, true));
        if (i % 4 == 0) {
            const int32_t e = ParticleEmitter_Create(systems.back());
            // i is a multiple of 4 here, so i % 4 passes 0 every time and only i % 3 varies; 31 of
            // the 122 systems get an emitter.
            ParticleEmitter_SetRegion(systems.back(), e, 0, 64, 0, 64, i % 4, i % 3);
        }
    }
    std::deque<int32_t> types;  // destroyed a few steps after they were made
    size_t storageAtWarmUp = 0;
    int32_t typeSlotsAtWarmUp = 0;
    for (int32_t step = 0; step < kSteps; ++step) {
        // Systems take turns, one burst each in 122 steps, so the 1000 warm-up steps go round all
        // of them about eight times.
        const int32_t system = systems[static_cast<size_t>(step % kSystems)];
        const int32_t t = ParticleType_Create();
        ParticleType_SetShape(t, step % 14);
        ParticleType_SetLife(t, 10, 30);
        ParticleType_SetSpeed(t, 1, 3, -0.05f, 0.5f);
        ParticleType_SetDirection(t, 0, 360, 1, 10);
        ParticleType_SetGravity(t, 0.1f, 270);
        ParticleType_SetColour3(t, 0xFF, 0xFF00, 0xFF0000);
        ParticleType_SetAlpha3(t, 1, 0.5f, 0);
        // Once eight types are queued, front() is the type destroyed further down in this same
        // step, so it is already gone when these particles die. In step 0 the queue is empty and
        // the type names itself.
        if (step % 7 == 0) ParticleType_SetDeath(t, 2, types.empty() ? t : types.front());
        ParticleSystem_CreateParticles(system, 32, 32, t, 20 + step % 30);
        if (ParticleSystem_Get(system)->emitters.size() == 1) {
            ParticleEmitter_Burst(system, 0, t, 10);
            // The number runs through -1, 0 and 1. The type is destroyed eight steps later, long
            // before this system's next turn replaces the stream.
            ParticleEmitter_SetStream(system, 0, t, step % 3 - 1);
        }
        types.push_back(t);
        if (types.size() > 8) {
            ParticleType_Destroy(types.front());
            types.pop_front();
        }
        ParticleSystem_UpdateAll();
        if (step == kWarmUp || step == kSteps - 1) {
            size_t storage = 0;
            for (int32_t s : systems) storage += ParticleSystem_Get(s)->particles.capacity();
            if (step == kWarmUp) {
                storageAtWarmUp = storage;
                typeSlotsAtWarmUp = ParticleType_SlotCount();
            } else {
                EXPECT_LE(storage, storageAtWarmUp * 3 / 2);
                EXPECT_EQ(ParticleType_SlotCount(), typeSlotsAtWarmUp);
            }
        }
    }
    // At most nine types exist at once: the eight kept in the queue and the new one, made before
    // the oldest is destroyed. A tenth slot would mean that freed slots are not reused.
    EXPECT_LE(ParticleType_SlotCount(), 9);
    EXPECT_EQ(ParticleSystem_SlotCount(), kSystems);
}

}  // namespace
