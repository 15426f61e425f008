// frame.cpp - whole frames through Run_Frame (no pacing wait) with 10,000 instances whose step
// event reads and writes a few instance variables, the generational collector's frame work on
// the main thread included; mean frame time and its 99th percentile over 1,000 frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "app/frame_loop.h"
#include "app/step.h"
#include "runtime/code/code.h"
#include "runtime/code/code_link.h"
#include "runtime/gc/gc.h"
#include "runtime/instance/instance.h"
#include "runtime/object/object.h"
#include "runtime/support/timing.h"
#include "world/objects/event_dispatch.h"
#include "world/objects/object_definition.h"
#include "world/objects/object_lists.h"
#include "world/run_command.h"
#include "world/world_state.h"

namespace {

// A step that reads two variables and writes three, as a small movement script would.
void StepEvent(CInstance* self, CInstance*) {
    // BM_Frame sets slots 0 to 2 to 0.25, 0 and 0 before the first frame, so the direct reads of
    // val below find reals.
    RValue* speed = self->GetVariableSlot(0);
    RValue* count = self->GetVariableSlot(1);
    RValue* out = self->GetVariableSlot(2);
    Value_SetReal(count, count->val + 1);
    // count is already raised here: the first frame gives 0.25 * 0.5 + 1 = 1.125.
    Value_SetReal(out, speed->val * 0.5 + count->val);
    self->x += float(speed->val);
}
CompiledScriptEntry g_entry{"zsl_Object_obj_mover_Step_0", nullptr, StepEvent};

void BM_Frame(benchmark::State& state) {
    const int instances = int(state.range(0));
    constexpr int kFrames = 1000;
    Timing_Init();
    GC_Init();
    GC_SetGenerational(true);
    GC_StartThread();
    ObjectModel_Init();
    Object_Init();
    Object_InstallDirectory();
    Instance_Init();
    Code_Init();
    World_Init();
    int32_t mover = Object_Add();
    auto* ev = new CEvent();
    ev->owner = mover;
    ev->code = new CCode(-1, 0);
    // Routes the step event to StepEvent; the code keeps a pointer, so g_entry has to outlive it,
    // which its static storage ensures.
    ev->code->compiledEntry = &g_entry;
    Object_Get(mover)->events.Insert(Event_Key(EVENT_STEP, 0), ev);
    Object_LinkParents();
    ObjectLists_Build();
    // g_World points at these two locals, so it is reset below before they go out of scope.
    CRoomInstanceList active, inactive;
    g_World = WorldState{};
    g_World.activeList = &active;
    g_World.deactivatedList = &inactive;
    g_World.roomOrder = {0};
    g_World.currentRoom = 0;
    g_World.roomSpeed = 60;
    // Wide enough that nobody leaves the room: the largest start x is 99, and 1,000 steps of 0.25
    // add 250.
    g_World.roomWidth = g_World.roomHeight = 1 << 20;
    for (int i = 0; i < instances; ++i) {
        // Rows of 100 by integer division: instance 250 starts at (50, 2).
        CInstance* inst = Instance_Create(mover, float(i % 100), float(i / 100));
        Value_SetReal(inst->GetVariableSlot(0), 0.25);
        Value_SetReal(inst->GetVariableSlot(1), 0);
        Value_SetReal(inst->GetVariableSlot(2), 0);
    }
    Frame_Init();
    Frame_SetWaitEnabled(false);  // measure the work, not the pacing

    std::vector<double> times;
    // Room for every sample up front, so that no push_back allocates between frames.
    times.reserve(kFrames);
    for (auto _ : state) {
        // The counters describe the last iteration only; one iteration is 1,000 frames, so the
        // benchmark's own time is for all of them together.
        times.clear();
        for (int f = 0; f < kFrames; ++f) {
            const auto t0 = std::chrono::steady_clock::now();
            Run_Frame();
            times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        }
    }
    std::sort(times.begin(), times.end());
    double total = 0;
    for (double t : times) total += t;
    state.counters["frame_us"] = total / double(times.size());
    // With 1,000 sorted samples this is index 990, which leaves nine slower frames above it.
    state.counters["p99_us"] = times[size_t(double(times.size()) * 0.99)];
    state.counters["steps"] = Step_Counter();

    Frame_Shutdown();
    World_Shutdown();
    g_World = WorldState{};
    // Lets the collector's thread finish its work before the instances and the object model are
    // torn down.
    GC_WaitForThread();
    Instance_Shutdown();
    delete ev->code;
    ObjectLists_Free();
    Object_FreeAll();
    Code_Shutdown();
    ObjectModel_Shutdown();
    GC_Shutdown();
    Timing_Shutdown();
}

}  // namespace

BENCHMARK(BM_Frame)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
