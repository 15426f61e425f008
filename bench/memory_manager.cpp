// memory_manager.cpp - allocate/free pairs per size class through the memory manager, against
// plain malloc, on one thread and on four threads running independent loops; and the resident
// bytes per live block. Prints the ratio of our rate to malloc's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ratio_reporter.h"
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

// Resident bytes of the process, from /proc.
long ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4096;
}

// One million live 32-byte blocks: the resident bytes they add, per block.
template <bool kManager>
void LiveBlocks(benchmark::State& state) {
    constexpr int kCount = 1000000;
    for (auto _ : state) {
        std::vector<void*> blocks(kCount);
        long before = ResidentBytes();
        for (void*& p : blocks) {
            p = kManager ? MM_ALLOC(32, false) : std::malloc(32);
            static_cast<char*>(p)[0] = 1;
        }
        long after = ResidentBytes();
        state.counters["bytes_per_block"] = double(after - before) / kCount;
        for (void* p : blocks) kManager ? MM_FREE(p) : std::free(p);
        if (kManager) MemoryManager::Shutdown();
    }
}
void BM_LiveBlocksManager(benchmark::State& state) { LiveBlocks<true>(state); }
void BM_LiveBlocksMalloc(benchmark::State& state) { LiveBlocks<false>(state); }

void Sizes(benchmark::internal::Benchmark* b) {
    for (int size : {8, 16, 32, 64, 128, 256, 512, 2000, 16384}) b->Arg(size);
}

}  // namespace

BENCHMARK(BM_Manager)->Apply(Sizes);
BENCHMARK(BM_Malloc)->Apply(Sizes);
BENCHMARK(BM_Manager)->Arg(32)->Threads(4)->UseRealTime();
BENCHMARK(BM_Malloc)->Arg(32)->Threads(4)->UseRealTime();
BENCHMARK(BM_LiveBlocksManager)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveBlocksMalloc)->Iterations(1)->Unit(benchmark::kMillisecond);

RATIO_BENCHMARK_MAIN({"BM_Manager", "BM_Malloc"})
