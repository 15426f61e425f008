// dispatch.cpp - one pass of a user event over 10,000 instances of 10 objects that inherit the
// event from a common parent, through the real object lists and dispatch; ns per instance.
#include <benchmark/benchmark.h>

#include <vector>

#include "runtime/code/code.h"
#include "runtime/code/code_link.h"
#include "runtime/instance/instance.h"
#include "runtime/object/object.h"
#include "world/objects/event_dispatch.h"
#include "world/objects/object_definition.h"
#include "world/objects/object_lists.h"

namespace {

// The event's whole body is this increment, which leaves the pass itself as nearly all of the
// measured time.
int g_runs = 0;
void UserEvent(CInstance*, CInstance*) { ++g_runs; }
CompiledScriptEntry g_entry{"zsl_Object_obj_base_Other_10", nullptr, UserEvent};

// The library may call this several times while it settles the iteration count, so each call
// builds the object model and tears it down again.
void BM_UserEventPass(benchmark::State& state) {
    const int instances = int(state.range(0));
    ObjectModel_Init();
    Object_Init();
    Object_InstallDirectory();
    Instance_Init();
    Code_Init();
    int32_t base = Object_Add();
    auto* ev = new CEvent();
    ev->owner = base;
    ev->code = new CCode(-1, 0);
    ev->code->compiledEntry = &g_entry;
    Object_Get(base)->events.Insert(Event_Key(EVENT_OTHER, 10), ev);
    for (int i = 0; i < 10; ++i) {
        CObject* o = Object_Get(Object_Add());
        // The children get no event of their own; they reach the base's through this link.
        o->parentIndex = base;
    }
    Object_LinkParents();
    ObjectLists_Build();
    std::vector<CInstance*> made;
    // Relies on the base having index 0 and the children 1 to 10: i = 9 gives object 10, i = 10
    // gives 1 again.
    for (int i = 0; i < instances; ++i) made.push_back(new CInstance(float(i), 0, 100001 + i, 1 + i % 10, true));

    for (auto _ : state) Event_PerformPass(EVENT_OTHER, 10);
    state.SetItemsProcessed(state.iterations() * instances);
    // The inverted rate is seconds per instance: 1,000,000 instances in 0.02 s give 20 ns.
    state.counters["ns_per_instance"] =
        benchmark::Counter(double(state.iterations()) * instances, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);

    Instance_Shutdown();
    // Comes before Object_FreeAll because ev is still read here.
    delete ev->code;
    ObjectLists_Free();
    Object_FreeAll();
    Code_Shutdown();
    ObjectModel_Shutdown();
}

}  // namespace

BENCHMARK(BM_UserEventPass)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
