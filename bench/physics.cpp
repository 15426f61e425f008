// physics.cpp - boxes falling into a pile in a physics room, beside the same scene in the plain
// rigid-body library in the same run: ours is the world's whole step (the library steps, the
// write-back of every instance and the collision events of every contact, the objects having
// collision events with each other as a game's do), the yardstick the library's step alone with
// the same time step and iterations. Each run steps a fresh scene through the same frames: the
// boxes fall, land and pile up. Rates are frames per second; the ratio is printed at the end.
#include <benchmark/benchmark.h>

#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include <memory>
#include <vector>

#include "datafile/object_chunk.h"
#include "physics/physics_fixture.h"
#include "physics/physics_install.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "ratio_reporter.h"
#include "runtime/code/code.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/data_image.h"
#include "runtime/gc/gc.h"
#include "runtime/instance/instance.h"
#include "runtime/object/object.h"
#include "runtime/support/timing.h"
#include "world/objects/object_definition.h"
#include "world/objects/object_lists.h"
#include "world/world_state.h"

namespace {

constexpr float kScale = 0.1f;         // 10 pixels a metre
constexpr int32_t kFrames = 240;       // four seconds at 60 frames a second
constexpr int32_t kColumns = 50;       // boxes a row
constexpr float kBox = 8;              // box size in pixels, spaced by 10
constexpr int32_t kSpeed = 60;         // room and update speed
constexpr int32_t kIterations = 10;

// The objects as a data file has them: boxes colliding with boxes and the floor.
void LoadObjects() {
    static DataImage* image = nullptr;
    if (image) return;
    Timing_Init();
    GC_Init();
    ObjectModel_Init();
    Object_Init();
    Object_InstallDirectory();
    Instance_Init();
    datafile::ObjectRecord box, floor;
    box.name = "obj_box";
    box.events = {{4, 0, -1}, {4, 1, -1}};
    floor.name = "obj_floor";
    floor.events = {{4, 0, -1}};
    box.usesPhysics = floor.usesPhysics = true;
    datafile::Writer w;
    datafile::WriteObjects(w, {box, floor}, 15);
    image = new DataImage(w.Finish());
    std::vector<DataChunk> chunks;
    std::string error;
    image->ParseFrame(&chunks, &error);
    for (const DataChunk& c : chunks)
        if (c.tag == DataTag("OBJT")) Object_Load(*image, c, 15);
    ObjectLists_Build();
    Physics_InstallHooks();
}

// Box i's place: rows of kColumns above the floor, each row 10 pixels over the one below.
void BoxPlace(int32_t i, float* x, float* y) {
    *x = 100 + float(i % kColumns) * 10 + float((i / kColumns) % 2) * 2;
    *y = 480 - float(i / kColumns) * 10;
}

struct OurScene {
    std::unique_ptr<CPhysicsWorld> world;
    std::vector<CInstance*> instances;
    CRoomInstanceList active;

    explicit OurScene(int32_t boxes) {
        LoadObjects();
        world = std::make_unique<CPhysicsWorld>(kScale, kSpeed);
        world->iterations = kIterations;
        Physics_EnterWorld(world.get());
        g_World.activeList = &active;
        g_World.roomSpeed = kSpeed;
        CPhysicsFixture* ground = CPhysicsFixture_Create();
        ground->SetBoxShape(400 * kScale, 10 * kScale);
        Add(1, 350, 500, ground);
        CPhysicsFixture_Delete(ground->id);
        CPhysicsFixture* box = CPhysicsFixture_Create();
        box->SetBoxShape(kBox / 2 * kScale, kBox / 2 * kScale);
        box->def.density = 1;
        for (int32_t i = 0; i < boxes; ++i) {
            float x, y;
            BoxPlace(i, &x, &y);
            Add(0, x, y, box);
        }
        CPhysicsFixture_Delete(box->id);
    }
    void Add(int32_t object, float x, float y, CPhysicsFixture* fixture) {
        auto* inst = new CInstance(x, y, 100001 + int32_t(instances.size()), object, true);
        instances.push_back(inst);
        world->BindFixture(fixture, inst, 0, 0);
    }
    ~OurScene() {
        Physics_EnterWorld(nullptr);
        world.reset();
        for (CInstance* inst : instances) delete inst;
        g_World.activeList = nullptr;
    }
};

struct PlainScene {
    b2World world{b2Vec2(0, 10)};
    explicit PlainScene(int32_t boxes) {
        b2BodyDef groundDef;
        groundDef.position.Set(350 * kScale, 500 * kScale);
        b2PolygonShape ground;
        ground.SetAsBox(400 * kScale, 10 * kScale);
        world.CreateBody(&groundDef)->CreateFixture(&ground, 0);
        b2PolygonShape box;
        box.SetAsBox(kBox / 2 * kScale, kBox / 2 * kScale);
        for (int32_t i = 0; i < boxes; ++i) {
            float x, y;
            BoxPlace(i, &x, &y);
            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.position.Set(x * kScale, y * kScale);
            world.CreateBody(&def)->CreateFixture(&box, 1);
        }
    }
};

// The contacts touching at the end: the two scenes must have piled up alike.
double Touching(b2World* world) {
    int32_t n = 0;
    for (b2Contact* c = world->GetContactList(); c; c = c->GetNext()) n += c->IsTouching();
    return n;
}

void BM_Ours_Pile(benchmark::State& state) {
    const int32_t boxes = int32_t(state.range(0));
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<OurScene>(boxes);
        state.ResumeTiming();
        for (int32_t f = 0; f < kFrames; ++f) scene->world->Step(kSpeed, false);
        frames += kFrames;
        state.PauseTiming();
        state.counters["touching"] = Touching(scene->world->World());
        scene.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_Ours_Pile)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Box2D_Pile(benchmark::State& state) {
    const int32_t boxes = int32_t(state.range(0));
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<PlainScene>(boxes);
        state.ResumeTiming();
        for (int32_t f = 0; f < kFrames; ++f) {
            scene->world.Step(1.0f / kSpeed, kIterations, kIterations);
            scene->world.ClearForces();
        }
        frames += kFrames;
        state.PauseTiming();
        state.counters["touching"] = Touching(&scene->world);
        scene.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_Box2D_Pile)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{{"BM_Ours_", "BM_Box2D_"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
