// instance_destroy.cpp - the cost of ending instances in a live room: leaving a room (every
// active instance destroyed at once) and destroying all of them in one step (flagged, then purged),
// at 1k, 10k and 100k instances. The cost per instance must stay flat as the room grows.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "room/room.h"
#include "runtime/code/code.h"
#include "runtime/gc/gc.h"
#include "runtime/instance/instance.h"
#include "runtime/object/object.h"
#include "runtime/support/timing.h"
#include "world/objects/object_definition.h"
#include "world/objects/object_lists.h"
#include "world/run_command.h"
#include "world/world_state.h"

namespace {

struct World {
    int32_t object = -1;
    World() {
        Timing_Init();
        GC_Init();
        ObjectModel_Init();
        Object_Init();
        Object_InstallDirectory();
        Instance_Init();
        Code_Init();
        World_Init();
        object = Object_Add();
        Object_LinkParents();
        ObjectLists_Build();
    }
    ~World() {
        World_Shutdown();
        g_World = WorldState{};
        Instance_Shutdown();
        ObjectLists_Free();
        Object_FreeAll();
        Code_Shutdown();
        ObjectModel_Shutdown();
        GC_Shutdown();
        Timing_Shutdown();
    }
};

void FillRoom(CRoom& room, int32_t object, int count) {
    g_World = WorldState{};
    g_World.activeList = &room.active;
    g_World.deactivatedList = &room.deactivated;
    for (int i = 0; i < count; ++i) room.CreateInstance(float(i % 100), float(i / 100), object);
}

void Report(benchmark::State& state, double seconds, int count) {
    state.SetIterationTime(seconds);
    state.counters["ns_per_instance"] = seconds * 1e9 / count;
}

// Leaving a room: the whole active list destroyed in one go.
void BM_LeaveRoom(benchmark::State& state) {
    const int count = int(state.range(0));
    World world;
    for (auto _ : state) {
        CRoom room;
        FillRoom(room, world.object, count);
        const auto t0 = std::chrono::steady_clock::now();
        room.DestroyActive();
        Report(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), count);
        g_World = WorldState{};
    }
}

// Destroying every instance in one step: each flagged destroyed, then the end-of-step purge.
void BM_DestroyInOneStep(benchmark::State& state) {
    const int count = int(state.range(0));
    World world;
    for (auto _ : state) {
        CRoom room;
        FillRoom(room, world.object, count);
        std::vector<CInstance*> made;
        for (CInstance* inst = room.active.first; inst; inst = inst->roomNext) made.push_back(inst);
        const auto t0 = std::chrono::steady_clock::now();
        for (CInstance* inst : made) Instance_Destroy(inst);
        room.Purge();
        Report(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), count);
        g_World = WorldState{};
    }
}

}  // namespace

BENCHMARK(BM_LeaveRoom)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DestroyInOneStep)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
