// memory_manager.cpp - allocate/free pairs per size class through the memory manager, against
// the C runtime's malloc and, when their Debian packages are installed, mimalloc and jemalloc
// (loaded privately with dlopen, so the process's own malloc stays the C runtime's), on one
// thread and on four threads running independent loops; and the resident bytes per live block.
// Prints the ratio of our rate to each of theirs.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "runtime/memory/memory_manager.h"

namespace {

constexpr int kBatch = 64;  // blocks live at once, so the free lists are exercised beyond one element

template <typename Malloc, typename Free>
void AllocFreePairs(benchmark::State& state, Malloc allocate, Free release) {
    size_t size = size_t(state.range(0));
    std::vector<void*> blocks(kBatch);
    for (auto _ : state) {
        for (void*& p : blocks) p = allocate(size);
        benchmark::DoNotOptimize(blocks.data());
        for (void* p : blocks) release(p);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Manager(benchmark::State& state) {
    AllocFreePairs(state, [](size_t n) { return MM_ALLOC(n, false); }, [](void* p) { MM_FREE(p); });
}
void BM_Malloc(benchmark::State& state) { AllocFreePairs(state, std::malloc, std::free); }

// Another allocator's malloc and free, taken from its shared library without letting it replace
// the process's own.
struct Allocator {
    void* (*allocate)(size_t) = nullptr;
    void (*release)(void*) = nullptr;

    Allocator(const char* library, const char* mallocName, const char* freeName) {
        void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        allocate = reinterpret_cast<void* (*)(size_t)>(dlsym(handle, mallocName));
        release = reinterpret_cast<void (*)(void*)>(dlsym(handle, freeName));
        if (!allocate || !release) allocate = nullptr;
    }
};

const Allocator& Mimalloc() {
    static const Allocator a("libmimalloc.so.2", "mi_malloc", "mi_free");
    return a;
}
// jemalloc's shared library keeps its thread state in the static TLS block, which the loader
// leaves too little of for a library opened after start. The bench then runs itself again with a
// larger reserve (once: the variable marks the second run).
[[maybe_unused]] const bool g_staticTlsReserved = [] {
    constexpr const char* kTunable = "glibc.rtld.optional_static_tls=65536";
    const char* have = std::getenv("GLIBC_TUNABLES");
    if (have && std::strstr(have, "optional_static_tls")) return true;
    std::string args;
    if (FILE* f = std::fopen("/proc/self/cmdline", "rb")) {
        char buffer[4096];
        size_t n = std::fread(buffer, 1, sizeof buffer, f);
        std::fclose(f);
        args.assign(buffer, n);
    }
    std::vector<char*> argv;
    for (size_t at = 0; at < args.size(); at += std::strlen(&args[at]) + 1) argv.push_back(&args[at]);
    argv.push_back(nullptr);
    std::string value = have && *have ? std::string(have) + ":" + kTunable : kTunable;
    setenv("GLIBC_TUNABLES", value.c_str(), 1);
    if (argv.size() > 1) execv("/proc/self/exe", argv.data());
    return false;  // could not run again: jemalloc's figures are skipped
}();

const Allocator& Jemalloc() {
    static const Allocator a("libjemalloc.so.2", "malloc", "free");
    return a;
}

void RunWith(benchmark::State& state, const Allocator& a, const char* package) {
    if (!a.allocate) {
        state.SkipWithError((std::string(package) + " is not installed").c_str());
        for (auto _ : state) {}
        return;
    }
    AllocFreePairs(state, a.allocate, a.release);
}
void BM_Mimalloc(benchmark::State& state) { RunWith(state, Mimalloc(), "libmimalloc-dev"); }
void BM_Jemalloc(benchmark::State& state) { RunWith(state, Jemalloc(), "libjemalloc-dev"); }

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
BENCHMARK(BM_Mimalloc)->Apply(Sizes);
BENCHMARK(BM_Jemalloc)->Apply(Sizes);
BENCHMARK(BM_Manager)->Arg(32)->Threads(4)->UseRealTime();
BENCHMARK(BM_Malloc)->Arg(32)->Threads(4)->UseRealTime();
BENCHMARK(BM_Mimalloc)->Arg(32)->Threads(4)->UseRealTime();
BENCHMARK(BM_Jemalloc)->Arg(32)->Threads(4)->UseRealTime();
BENCHMARK(BM_LiveBlocksManager)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveBlocksMalloc)->Iterations(1)->Unit(benchmark::kMillisecond);

RATIO_BENCHMARK_MAIN({"BM_Manager", "BM_Malloc"}, {"BM_Manager", "BM_Mimalloc"}, {"BM_Manager", "BM_Jemalloc"})
