// collision.cpp - the instance R-tree beside a reference dynamic AABB tree (Box2D's, when its
// development package is installed) in the same run:
//  - Step: 10k instances move every step and each queries the tree for what it now touches
//    (ours: the full collision-event pass, with the tree kept current; the reference: the proxies
//    moved, then each moved proxy queried, pairs collected);
//  - Place: instance_place at random points among 10k standing instances (ours: the place query
//    with its box test; the reference: an AABB query that stops at the first hit).
// Rates are instances (Step) or queries (Place) per second; the ratio is printed at the end.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "draw/sprite/sprite.h"
#include "ratio_reporter.h"
#include "runtime/code/code.h"
#include "runtime/gc/gc.h"
#include "runtime/instance/instance.h"
#include "runtime/object/object.h"
#include "runtime/support/timing.h"
#include "world/collision/collision.h"
#include "world/collision/instance_iteration.h"
#include "world/objects/object_definition.h"
#include "world/objects/object_lists.h"
#include "world/run_command.h"
#include "world/world_state.h"

#if __has_include(<box2d/b2_dynamic_tree.h>) && defined(RUNNER_BENCH_BOX2D)
#include <box2d/b2_dynamic_tree.h>
// Needs both the Box2D header and the build's RUNNER_BENCH_BOX2D; without either, the reference
// benchmarks drop out and only the BM_Ours_ ones run.
#define HAVE_BOX2D 1
#endif

namespace {

constexpr int32_t kInstances = 10000;
constexpr float kField = 4000;  // 10k 16 x 16 boxes over 4000 x 4000: a few neighbours each

// Serves one opaque 16 x 16 sprite at index 0, the index both objects are given, and nullptr for
// any other index.
class OneSprite : public ISpriteLibrary {
public:
    OneSprite() {
        std::vector<uint32_t> pixels(16 * 16, 0xFF0000FFu);
        sprite.SetFrameImages(pixels.data(), 16, 16, 1, false, true, 0, 0);
    }
    const IMaskSprite* Get(int32_t index) override { return index == 0 ? &sprite : nullptr; }
    CSprite sprite;
};

// The world under test. g_World and the instance services hold pointers into this object, so it
// has to stay in place for as long as benchmarks run, which TheScene sees to by keeping it static.
struct Scene {
    OneSprite sprites;
    CRoomInstanceList active, inactive;
    int32_t mover = -1, target = -1;
    std::vector<CInstance*> movers;
    std::vector<CInstance*> targets;

    Scene() {
        Timing_Init();
        GC_Init();
        ObjectModel_Init();
        Object_Init();
        Object_InstallDirectory();
        Instance_Init();
        Code_Init();
        World_Init();
        Collision_ResetRun();
        Collision_Install();
        // The services are read, changed in one field and written back, so the others stay as they
        // were.
        InstanceServices services = Instance_Services();
        services.sprites = &sprites;
        Instance_SetServices(services);
        Instance_SetOptions({true, false, true});
        g_World.rtreeCollisions = true;
        g_World.activeList = &active;
        g_World.deactivatedList = &inactive;
        mover = Object_Add();
        target = Object_Add();
        // The movers have a collision event with the targets (code-less: the pass is what is timed).
        auto* event = new CEvent;
        // The event sits with the mover, keyed by the target's object index, so it concerns
        // mover-target pairs and not mover-mover ones.
        event->owner = mover;
        Object_Get(mover)->events.Insert(Event_Key(EVENT_COLLISION, target), event);
        Object_Get(mover)->spriteIndex = 0;
        Object_Get(target)->spriteIndex = 0;
        Object_LinkParents();
        ObjectLists_Build();
        // The fixed seed gives the same layout and speeds on every run of the program; a speed is
        // at most 3 units a step on each axis.
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> pos(0, kField), speed(-3, 3);
        for (int32_t i = 0; i < kInstances; ++i) {
            CInstance* inst = Add(mover, pos(rng), pos(rng));
            inst->SetHSpeed(speed(rng));
            inst->SetVSpeed(speed(rng));
            movers.push_back(inst);
        }
        for (int32_t i = 0; i < kInstances / 10; ++i) targets.push_back(Add(target, pos(rng), pos(rng)));
        // One pass outside the timed loops, so that what the first pass has to set up is not
        // counted in them.
        Run_CollisionEvents();
    }

    // An instance is entered in three places: the room's active list, the instance register and
    // the collision system. The scene keeps only the raw pointer and does not delete it.
    CInstance* Add(int32_t object, float x, float y) {
        auto* inst = new CInstance(x, y, World_NextInstanceId(), object, true);
        active.InsertByDepth(inst);
        CInstance_Register(inst);
        Collision_AddInstance(inst);
        return inst;
    }

    // Brings a coordinate back by one field width: 4002 becomes 2 and -1 becomes 3999. A single
    // correction is enough because a step is far shorter than the field.
    static float Wrap(float v) { return v < 0 ? v + kField : (v >= kField ? v - kField : v); }

    void Move() {
        for (CInstance* inst : movers) inst->SetPosition(Wrap(inst->x + inst->HSpeed()), Wrap(inst->y + inst->VSpeed()));
    }
};

// Built on first use, before the caller's timed loop, and then shared. Movement carries over from
// one benchmark call to the next, so Place queries the positions that earlier Step runs left.
Scene& TheScene() {
    static Scene scene;
    return scene;
}

void BM_Ours_Step(benchmark::State& state) {
    Scene& scene = TheScene();
    for (auto _ : state) {
        scene.Move();
        Run_CollisionEvents();
    }
    // Only the movers count as items: 50 iterations make 500,000, although 1,000 standing targets
    // are in the tree too.
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_Ours_Step)->Unit(benchmark::kMillisecond);

void BM_Ours_Place(benchmark::State& state) {
    Scene& scene = TheScene();
    CInstance* self = scene.movers[0];
    // Same seed and range as in BM_Box2D_Place, so both draw their coordinates from the same
    // stream.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> pos(0, kField);
    int64_t hits = 0;
    for (auto _ : state) hits += Instance_Place(self, pos(rng), pos(rng), TARGET_ALL, nullptr) != nullptr;
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Ours_Place);

#ifdef HAVE_BOX2D

b2AABB BoxOf(const CInstance* inst) {
    b2AABB box;
    box.lowerBound.Set(float(inst->bbox_left), float(inst->bbox_top));
    box.upperBound.Set(float(inst->bbox_right), float(inst->bbox_bottom));
    return box;
}

// A copy of the scene as it stands when this is built; afterwards the two move independently.
// proxies, positions and speeds share the mover's index, while the targets' proxies follow the
// movers' and have no position or speed, as they never move.
struct Reference {
    b2DynamicTree tree;
    std::vector<int32_t> proxies;  // one per mover, then one per target
    std::vector<b2Vec2> positions;
    std::vector<b2Vec2> speeds;

    explicit Reference(const Scene& scene) {
        for (const CInstance* inst : scene.movers) {
            proxies.push_back(tree.CreateProxy(BoxOf(inst), nullptr));
            positions.emplace_back(inst->x, inst->y);
            speeds.emplace_back(inst->HSpeed(), inst->VSpeed());
        }
        for (const CInstance* inst : scene.targets) proxies.push_back(tree.CreateProxy(BoxOf(inst), nullptr));
    }
};

Reference& TheReference() {
    static Reference reference(TheScene());
    return reference;
}

// Receives the tree's hits for one querying proxy, named by self. Returning true keeps the query
// going to the end. Two movers that touch are collected twice, as (3, 7) and (7, 3), since each of
// them queries.
struct PairCollector {
    int32_t self = -1;
    std::vector<std::pair<int32_t, int32_t>> pairs;
    b2DynamicTree* tree = nullptr;
    bool QueryCallback(int32_t proxy) {
        if (proxy != self) pairs.emplace_back(self, proxy);
        return true;
    }
};

void BM_Box2D_Step(benchmark::State& state) {
    Reference& ref = TheReference();
    PairCollector collector;
    collector.tree = &ref.tree;
    for (auto _ : state) {
        // Clearing keeps the vector's capacity, so later iterations seldom pay for allocation.
        collector.pairs.clear();
        for (size_t i = 0; i < ref.positions.size(); ++i) {
            b2Vec2& p = ref.positions[i];
            p.x = Scene::Wrap(p.x + ref.speeds[i].x);
            p.y = Scene::Wrap(p.y + ref.speeds[i].y);
            b2AABB box;
            box.lowerBound.Set(p.x, p.y);
            // The first and last pixel of a 16-pixel sprite are 15 apart: x = 100 gives a box from
            // 100 to 115.
            box.upperBound.Set(p.x + 15, p.y + 15);
            // Box2D stores an enlarged box, stretched along the displacement, and as a rule leaves
            // the tree alone while the new box still fits inside it.
            ref.tree.MoveProxy(ref.proxies[i], box, ref.speeds[i]);
        }
        // A second loop, so that every query sees all movers at their new positions.
        for (size_t i = 0; i < ref.positions.size(); ++i) {
            collector.self = ref.proxies[i];
            // The query uses the enlarged box, so the pairs are candidates rather than confirmed
            // overlaps.
            ref.tree.Query(&collector, ref.tree.GetFatAABB(ref.proxies[i]));
        }
        benchmark::DoNotOptimize(collector.pairs.data());
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_Box2D_Step)->Unit(benchmark::kMillisecond);

// Returning false ends the query at the first box reported. hit is not reset anywhere, so each
// query needs a fresh object.
struct FirstHit {
    bool hit = false;
    bool QueryCallback(int32_t) {
        hit = true;
        return false;
    }
};

void BM_Box2D_Place(benchmark::State& state) {
    Reference& ref = TheReference();
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> pos(0, kField);
    int64_t hits = 0;
    for (auto _ : state) {
        const float x = pos(rng), y = pos(rng);
        b2AABB box;
        box.lowerBound.Set(x, y);
        box.upperBound.Set(x + 15, y + 15);
        FirstHit first;
        ref.tree.Query(&first, box);
        hits += first.hit;
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Box2D_Place);

#endif

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Pairs benchmarks by prefix, so the rest of the name must agree on both sides, as in
    // BM_Ours_Step and BM_Box2D_Step.
    RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{{"BM_Ours_", "BM_Box2D_"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
