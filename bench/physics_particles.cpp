// physics_particles.cpp - the particle fluid's step: a pool of water particles in a closed box,
// stepped by the physics world's own step (fluid, then rigid bodies), beside the floor of the same
// work: one neighbour-grid pass (grid keys, sort, pair sweep) over the same particles with no
// forces. Each size starts from the same pool, settled for a second before timing. The ratio at
// the end is step rate / floor rate: the goal is at least 0.25 (a step at most 4x the floor) at
// both sizes, and the per-particle time of 10k and 50k alike (linear growth).
#include <benchmark/benchmark.h>

#include <box2d/b2_body.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include <cmath>
#include <memory>

#include "physics/particles/particle_system.h"
#include "physics/physics_particles.h"
#include "physics/physics_world.h"
#include "ratio_reporter.h"
#include "runtime/gc/gc.h"
#include "runtime/support/timing.h"

namespace {

constexpr float kScale = 0.1f;   // 10 pixels a metre
constexpr int32_t kSpeed = 60;   // room and update speed
constexpr int32_t kRows = 40;    // the pool's depth in particles
constexpr float kRadius = 0.1f;  // metres
constexpr int32_t kSettleSteps = 60;

// A pool of `count` water particles filling the bottom of a closed box, settled.
struct Pool {
    std::unique_ptr<CPhysicsWorld> world;

    explicit Pool(int32_t count) {
        world = std::make_unique<CPhysicsWorld>(kScale, kSpeed);
        CPhysicsParticles& particles = world->Particles();
        particles.SetRadius(kRadius / kScale);
        const float stride = 1.5f * kRadius;
        const int32_t columns = count / kRows;
        const float width = float(columns) * stride, depth = float(kRows) * stride;
        // Walls around [0, width] x [0, 3 depth].
        b2BodyDef def;
        b2Body* ground = world->World()->CreateBody(&def);
        b2PolygonShape wall;
        const float t = 1;
        wall.SetAsBox(width / 2 + t, t, b2Vec2(width / 2, 3 * depth + t), 0);
        ground->CreateFixture(&wall, 0);
        wall.SetAsBox(width / 2 + t, t, b2Vec2(width / 2, -t), 0);
        ground->CreateFixture(&wall, 0);
        wall.SetAsBox(t, 1.5f * depth + t, b2Vec2(-t, 1.5f * depth), 0);
        ground->CreateFixture(&wall, 0);
        wall.SetAsBox(t, 1.5f * depth + t, b2Vec2(width + t, 1.5f * depth), 0);
        ground->CreateFixture(&wall, 0);
        for (int32_t j = 0; j < kRows; ++j)
            for (int32_t i = 0; i < columns; ++i)
                particles.CreateParticle(0, (float(i) + 0.5f) * stride / kScale,
                                         (3 * depth - (float(j) + 0.5f) * stride) / kScale, 0, 0, 0xFFFFFF, 1, 0);
        for (int32_t i = 0; i < kSettleSteps; ++i) world->Step(kSpeed, false);
    }
};

void Init() {
    static bool done = false;
    if (done) return;
    done = true;
    Timing_Init();
    GC_Init();
}

void BM_ParticleStep(benchmark::State& state) {
    Init();
    Pool pool(int32_t(state.range(0)));
    for (auto _ : state) pool.world->Step(kSpeed, false);
    // Particles stepped a second: equal at both sizes when the step grows linearly.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["particles"] = double(pool.world->Particles().GetParticleCount());
}
BENCHMARK(BM_ParticleStep)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_NeighbourFloor(benchmark::State& state) {
    Init();
    Pool pool(int32_t(state.range(0)));
    PhysicsParticleSystem& system = pool.world->Particles().System();
    for (auto _ : state) system.FindContacts();
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["contacts"] = double(system.Contacts().size());
}
BENCHMARK(BM_NeighbourFloor)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{{"BM_ParticleStep", "BM_NeighbourFloor"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
