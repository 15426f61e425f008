// physics.cpp - boxes falling into a pile in a physics room, beside the same scene in the plain
// rigid-body library in the same run: ours is the world's whole step (the library steps, the
// write-back of every instance and the collision events of every contact, the objects having
// collision events with each other as a game's do), the yardstick the library's step alone with
// the same time step and iterations. Each run steps a fresh scene through the same frames.
//
// A pile is chaotic: a different creation order or setting changes where every box lands and how
// many time-of-impact sub-steps the library takes, and with them the cost. So every run also takes
// the scene's figures at its end (bodies, contacts, touching contacts, time-of-impact calls and a
// checksum of every body's position and angle); both sides must give the same, and the table says
// whether they do. The runs of the two sides interleave (ours first in one pair, the library's in
// the next) in one process pinned to one core, after a shorter warm-up pair (whichever side ran
// first alone met cold pages and code); the times are the thread's CPU time, the figures the
// medians, the ratio the median of the pairs' ratios. Usage:
//   bench_physics [--benchmark_filter=...]   RUNNER_BENCH_RUNS (default 5) pairs per size,
//   RUNNER_BENCH_FRAMES (default 180) frames a run, RUNNER_BENCH_CPU the core to pin to
//   (default: the one the program starts on).
#include <benchmark/benchmark.h>
#include <sched.h>

#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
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

// The library counts its time-of-impact calls in this exported global (not in its headers).
extern int32_t b2_toiCalls;

namespace {

constexpr float kScale = 0.1f;         // 10 pixels a metre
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
    void Frame() { world->Step(kSpeed, false); }
    b2World* World() { return world->World(); }
    ~OurScene() {
        Physics_EnterWorld(nullptr);
        world.reset();
        for (CInstance* inst : instances) delete inst;
        g_World.activeList = nullptr;
    }
};

// The same scene as a game's room makes it, in the library alone: the floor first, then the boxes
// in the same order, the fixtures' settings those of a fixture a script makes.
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
    void Frame() {
        world.Step(1.0f / kSpeed, kIterations, kIterations);
        world.ClearForces();
    }
    b2World* World() { return &world; }
};

// What a scene looks like after its frames.
struct SceneFigures {
    int32_t bodies = 0, awake = 0, contacts = 0, touching = 0;
    int64_t toiCalls = 0;
    uint64_t checksum = 0;
    bool operator==(const SceneFigures&) const = default;
};

// Values, not bit patterns: a body made from an instance at image_angle 0 has the angle -0
// (minus the image angle), which the library computes with as 0.
uint64_t Mix(uint64_t h, float f) {
    f += 0.0f;  // -0 -> +0
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return (h ^ bits) * 0x100000001B3ull;
}

SceneFigures FiguresOf(b2World* world, int64_t toiCalls) {
    SceneFigures s;
    s.toiCalls = toiCalls;
    s.checksum = 0xCBF29CE484222325ull;
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext()) {
        ++s.bodies;
        s.awake += b->IsAwake();
        s.checksum = Mix(Mix(Mix(s.checksum, b->GetPosition().x), b->GetPosition().y), b->GetAngle());
    }
    for (b2Contact* c = world->GetContactList(); c; c = c->GetNext()) {
        ++s.contacts;
        s.touching += c->IsTouching();
    }
    return s;
}

double ThreadCpuMs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Three seconds at 60 frames a second: the rows of 1,000 boxes have landed and settled, those of
// 5,000 still land on the pile (beyond that the library's time-of-impact search, which visits
// every contact for every impact, takes nearly all of a frame and both sides alike).
int32_t Frames() {
    const char* env = std::getenv("RUNNER_BENCH_FRAMES");
    return env ? std::max(std::atoi(env), 1) : 180;
}

// One run: a fresh scene (not timed), its frames (timed), its figures.
template <typename Scene>
double Run(int32_t boxes, int32_t frames, SceneFigures* figures) {
    auto scene = std::make_unique<Scene>(boxes);
    const int32_t toiBefore = b2_toiCalls;
    const double start = ThreadCpuMs();
    for (int32_t f = 0; f < frames; ++f) scene->Frame();
    const double ms = ThreadCpuMs() - start;
    *figures = FiguresOf(scene->World(), int64_t(b2_toiCalls) - toiBefore);
    return ms;
}

struct Side {
    std::vector<double> ms;
    SceneFigures figures;
    bool steady = true;  // every run ended with the same figures
    double Median() const {
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    // The range of the runs against their median.
    double Spread() const {
        if (ms.empty()) return 0;
        const auto [lo, hi] = std::minmax_element(ms.begin(), ms.end());
        return (*hi - *lo) / Median();
    }
    void Add(double t, const SceneFigures& f) {
        if (!ms.empty() && !(f == figures)) steady = false;
        ms.push_back(t);
        figures = f;
    }
};

struct Comparison {
    Side ours, plain;
    std::vector<double> pairRatios;  // ours / library of each pair of runs
    double PairRatio(double* lo, double* hi) const {
        std::vector<double> v = pairRatios;
        std::sort(v.begin(), v.end());
        *lo = v.front();
        *hi = v.back();
        return v[v.size() / 2];
    }
};

int32_t RunsPerSize() {
    const char* env = std::getenv("RUNNER_BENCH_RUNS");
    const int32_t n = env ? std::atoi(env) : 5;
    return std::max(n, 1);
}

// The pairs of runs of each size, measured once for both benchmarks of that size.
std::map<int32_t, Comparison> g_measured;

const Comparison& Measure(int32_t boxes) {
    std::map<int32_t, Comparison>& measured = g_measured;
    auto it = measured.find(boxes);
    if (it != measured.end()) return it->second;
    Comparison c;
    SceneFigures ignored;
    // Warm-up, a quarter of the frames: code, allocator and caches as in the runs.
    Run<OurScene>(boxes, std::max(Frames() / 4, 1), &ignored);
    Run<PlainScene>(boxes, std::max(Frames() / 4, 1), &ignored);
    for (int32_t i = 0, runs = RunsPerSize(); i < runs; ++i) {
        SceneFigures fo, fp;
        double ours, plain;
        if (i % 2 == 0) {
            ours = Run<OurScene>(boxes, Frames(), &fo);
            plain = Run<PlainScene>(boxes, Frames(), &fp);
        } else {
            plain = Run<PlainScene>(boxes, Frames(), &fp);
            ours = Run<OurScene>(boxes, Frames(), &fo);
        }
        c.ours.Add(ours, fo);
        c.plain.Add(plain, fp);
        c.pairRatios.push_back(ours / plain);
    }
    return measured.emplace(boxes, std::move(c)).first->second;
}

void Report(benchmark::State& state, const Side& side) {
    for (auto _ : state) state.SetIterationTime(side.Median() / 1e3);
    state.SetItemsProcessed(int64_t(state.iterations()) * Frames());
    state.counters["spread%"] = side.Spread() * 100;
    state.counters["touching"] = side.figures.touching;
    state.counters["toi"] = double(side.figures.toiCalls);
}

void BM_Ours_Pile(benchmark::State& state) { Report(state, Measure(int32_t(state.range(0))).ours); }
BENCHMARK(BM_Ours_Pile)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_Box2D_Pile(benchmark::State& state) { Report(state, Measure(int32_t(state.range(0))).plain); }
BENCHMARK(BM_Box2D_Pile)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void PrintScenes() {
    if (g_measured.empty()) return;
    std::printf("\nThe scenes after %d frames, ours | library; times are medians of %d interleaved runs (thread CPU),\n"
                "the ratio the median of the pairs' ratios ours / library (their range beside it), the spread a\n"
                "side's range of times against its median:\n",
                Frames(), RunsPerSize());
    std::printf("%6s %9s %9s %6s %12s %16s\n", "boxes", "ours ms", "lib ms", "ratio", "(range)", "spread ours|lib");
    for (const auto& [boxes, c] : g_measured) {
        const SceneFigures& o = c.ours.figures;
        const SceneFigures& p = c.plain.figures;
        double lo, hi;
        const double ratio = c.PairRatio(&lo, &hi);
        std::printf("%6d %9.1f %9.1f %5.2fx  %5.2f-%-5.2f %6.1f%%|%.1f%%\n", boxes, c.ours.Median(), c.plain.Median(), ratio,
                    lo, hi, c.ours.Spread() * 100, c.plain.Spread() * 100);
        std::printf("       scene, ours|lib: bodies %d|%d, awake %d|%d, contacts %d|%d, touching %d|%d, toi calls %lld|%lld,\n"
                    "       checksum %016llx|%016llx: %s%s\n",
                    o.bodies, p.bodies, o.awake, p.awake, o.contacts, p.contacts, o.touching, p.touching,
                    (long long)o.toiCalls, (long long)p.toiCalls, (unsigned long long)o.checksum,
                    (unsigned long long)p.checksum, o == p ? "the same scene" : "NOT THE SAME SCENE",
                    c.ours.steady && c.plain.steady ? "" : " (a side's runs ended differently)");
    }
}

// Pins the program to one core so that both sides run on the same caches and clock.
void PinToOneCore() {
    const char* env = std::getenv("RUNNER_BENCH_CPU");
    const int cpu = env ? std::atoi(env) : sched_getcpu();
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) std::perror("sched_setaffinity");
    else std::printf("pinned to core %d\n", cpu);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    PinToOneCore();
    RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{{"BM_Ours_", "BM_Box2D_"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintScenes();
    benchmark::Shutdown();
    return 0;
}
