// gc.cpp - one frame's collection of generation 0 with 1k, 10k and 100k live objects and 1% or
// 10% of that again as fresh garbage, the emptying running on the "GC Thread".
#include <benchmark/benchmark.h>

#include <vector>

#include "runtime/gc/gc.h"
#include "runtime/gc/gc_generation.h"
#include "runtime/object/object.h"

namespace {

std::vector<JXObjectBase*> g_Live;

void CollectLive(void*, CGCGeneration* gen) {
    for (JXObjectBase* o : g_Live) gen->PushRoot(o, true);
}

void BM_FrameCollection(benchmark::State& state) {
    const int64_t live = state.range(0);
    const int64_t garbage = live * state.range(1) / 100;
    ObjectModel_Init();
    GC_Init();
    GC_SetTorture(false);
    GC_SetGenerational(true);
    GC_StartThread();
    GCRootSource roots{CollectLive, nullptr, nullptr, nullptr};
    GC_AddRootSource(&roots);

    // Live objects: a hundred rooted holders, each with a chain of members (prototype links).
    g_Live.clear();
    const int64_t holders = 100;
    for (int64_t h = 0; h < holders; ++h) g_Live.push_back(JXObjectBase_Alloc(0, KIND_UNSET, false));
    for (int64_t i = holders; i < live; ++i) {
        auto* holder = static_cast<JXScriptObject*>(g_Live[static_cast<size_t>(i % holders)]);
        JXScriptObject* o = JXObjectBase_Alloc(0, KIND_UNSET, false);
        o->prototype = holder->prototype;
        holder->prototype = o;
    }

    int32_t frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int64_t i = 0; i < garbage; ++i) JXObjectBase_Alloc(0, KIND_UNSET, false)->GetOrAddVariable(1);
        state.ResumeTiming();
        GC_CollectGeneration(0, frame++, true);
    }
    state.counters["freed"] = GC_Generation(0)->freed;

    GC_RemoveRootSource(&roots);
    ObjectModel_Shutdown();
    GC_Shutdown();
    g_Live.clear();
}

}  // namespace

BENCHMARK(BM_FrameCollection)
    ->ArgNames({"live", "garbage%"})
    ->Args({1000, 1})
    ->Args({1000, 10})
    ->Args({10000, 1})
    ->Args({10000, 10})
    ->Args({100000, 1})
    ->Args({100000, 10})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
