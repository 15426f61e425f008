// Value assign, copy and release by kind.
#include <benchmark/benchmark.h>

#include <cstring>
#include <utility>
#include <vector>

#include "runtime/memory/memory_manager.h"
#include "runtime/value/value.h"

namespace {

RValue MakeValue(int kind) {
    RValue v;
    Value_InitUndefined(&v);
    switch (kind) {
    case KIND_NUMBER: Value_SetReal(&v, 1.5); break;
    case KIND_INT64: Value_SetInt64(&v, 42); break;
    case KIND_STRING: Value_AssignString(&v, "a short string"); break;
    case KIND_ARRAY: {
        RValue n;
        Value_InitUndefined(&n);
        Value_SetReal(&n, 1);
        for (int i = 0; i < 16; ++i) Value_AssignIndexed(&v, &n, i);
        break;
    }
    default: break;
    }
    return v;
}

void BM_Assign(benchmark::State& state) {
    RValue src = MakeValue(static_cast<int>(state.range(0)));
    RValue dst;
    Value_InitUndefined(&dst);
    for (auto _ : state) {
        Value_Assign(&dst, &src);
        benchmark::DoNotOptimize(dst);
    }
    Value_Free(&dst);
    Value_Free(&src);
}

void BM_CopyRelease(benchmark::State& state) {
    RValue src = MakeValue(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        RValue dst;
        Value_CopyConstruct(&dst, &src);
        benchmark::DoNotOptimize(dst);
        Value_Free(&dst);
    }
    Value_Free(&src);
}

void BM_MakeRelease(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    for (auto _ : state) {
        RValue v = MakeValue(kind);
        benchmark::DoNotOptimize(v);
        Value_Free(&v);
    }
}

void BM_ArrayCopyOnWrite(benchmark::State& state) {
    RValue owner = MakeValue(KIND_ARRAY);
    RValue one;
    Value_InitUndefined(&one);
    Value_SetReal(&one, 2);
    for (auto _ : state) {
        RValue sharer;
        Value_CopyConstruct(&sharer, &owner);
        Value_AssignIndexed(&sharer, &one, 3);  // forces the private copy
        Value_Free(&sharer);
    }
    Value_Free(&owner);
}

// The heap history of a process that ran for a while: blocks from a few kilobytes to a few
// megabytes, allocated and freed in a shuffled order, some kept.
void ChurnTheHeap() {
    std::vector<void*> blocks;
    uint32_t state = 12345;
    auto next = [&state] { return state = state * 1103515245u + 12345u; };
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 400; ++i) {
            size_t size = size_t(4096) << (next() >> 8) % 10;  // 4 KB .. 2 MB
            void* p = MM_ALLOC(size, false);
            std::memset(p, 1, size);
            blocks.push_back(p);
        }
        for (size_t i = blocks.size(); i > 1; --i) std::swap(blocks[i - 1], blocks[next() % i]);
        while (blocks.size() > 50) {
            MM_FREE(blocks.back());
            blocks.pop_back();
        }
    }
    for (void* p : blocks) MM_FREE(p);
}

// 32,000 appends to one array, one element past the end each time; with the argument 1 after the
// heap was churned first (run each in a process of its own: the churn stays in the process).
void BM_Append32000(benchmark::State& state) {
    if (state.range(0)) ChurnTheHeap();
    RValue n;
    Value_InitUndefined(&n);
    Value_SetReal(&n, 1);
    for (auto _ : state) {
        RValue a;
        Value_InitUndefined(&a);
        for (int i = 0; i < 32000; ++i) Value_AssignIndexed(&a, &n, i);
        benchmark::DoNotOptimize(a.arr);
        Value_Free(&a);
    }
    state.SetItemsProcessed(state.iterations() * 32000);
}
BENCHMARK(BM_Append32000)->ArgName("churn")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

#define KINDS ->Arg(KIND_NUMBER)->Arg(KIND_INT64)->Arg(KIND_STRING)->Arg(KIND_ARRAY)
BENCHMARK(BM_Assign) KINDS;
BENCHMARK(BM_CopyRelease) KINDS;
BENCHMARK(BM_MakeRelease) KINDS;
BENCHMARK(BM_ArrayCopyOnWrite);

}  // namespace

BENCHMARK_MAIN();
