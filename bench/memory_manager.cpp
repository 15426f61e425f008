// memory_manager.cpp - allocate/free cost per size class through the memory manager, against
// plain malloc, on one thread and on two threads sharing the manager's lock.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "runtime/memory/memory_manager.h"

namespace {

constexpr int kBatch = 64;  // blocks live at once, so the free lists are exercised beyond one element

void BM_Manager(benchmark::State& state) {
    size_t size = size_t(state.range(0));
    std::vector<void*> blocks(kBatch);
    for (auto _ : state) {
        for (void*& p : blocks) p = MM_ALLOC(size, false);
        benchmark::DoNotOptimize(blocks.data());
        for (void* p : blocks) MM_FREE(p);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Malloc(benchmark::State& state) {
    size_t size = size_t(state.range(0));
    std::vector<void*> blocks(kBatch);
    for (auto _ : state) {
        for (void*& p : blocks) p = std::malloc(size);
        benchmark::DoNotOptimize(blocks.data());
        for (void* p : blocks) std::free(p);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int size : {8, 16, 32, 64, 128, 256, 512, 2000, 16384}) b->Arg(size);
}

}  // namespace

BENCHMARK(BM_Manager)->Apply(Sizes);
BENCHMARK(BM_Malloc)->Apply(Sizes);
BENCHMARK(BM_Manager)->Apply(Sizes)->Threads(2);
BENCHMARK(BM_Malloc)->Apply(Sizes)->Threads(2);

BENCHMARK_MAIN();
