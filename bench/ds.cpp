// ds.cpp - ds containers against the standard ones: a million ds_map set/find/delete with string
// keys beside tsl::robin_map, a million ds_list pushes and reads beside std::vector; the ratios
// of the rates are printed after the runs.
#include <benchmark/benchmark.h>
#include <tsl/robin_map.h>

#include "ratio_reporter.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "data/ds/ds_list.h"
#include "data/ds/ds_map.h"
#include "runtime/value/value.h"

namespace {

constexpr int32_t kCount = 1000000;

// The keys as script strings and as standard strings, made once.
struct Keys {
    std::vector<RValue> values;
    std::vector<std::string> texts;
    explicit Keys(int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            texts.push_back("key_" + std::to_string(i * 7919));
            RValue v;
            Value_InitUndefined(&v);
            Value_SetString(&v, texts.back().c_str());
            values.push_back(v);
        }
    }
    ~Keys() {
        for (RValue& v : values) Value_Free(&v);
    }
};

const Keys& KeySet(int32_t n) {
    static std::map<int32_t, Keys*> sets;
    Keys*& k = sets[n];
    if (!k) k = new Keys(n);
    return *k;
}

// Set every key, find every key, delete every key, in a map of `buckets` buckets.
void DsMapSetFindDelete(benchmark::State& state, int32_t buckets) {
    const int32_t n = int32_t(state.range(0));
    const Keys& keys = KeySet(n);
    RValue value;
    Value_InitUndefined(&value);
    for (auto _ : state) {
        CDS_Map map(buckets);
        for (int32_t i = 0; i < n; ++i) {
            Value_SetReal(&value, i);
            map.Set(&keys.values[size_t(i)], &value, nullptr);
        }
        double sum = 0;
        for (int32_t i = 0; i < n; ++i) sum += map.Find(&keys.values[size_t(i)])->value.val;
        benchmark::DoNotOptimize(sum);
        for (int32_t i = 0; i < n; ++i) map.Delete(&keys.values[size_t(i)]);
        benchmark::DoNotOptimize(map.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * n * 3);
}

// 2^20 buckets: the count a script passes to ds_map_create for a map of a million keys.
void BM_DsMapSized_SetFindDelete(benchmark::State& state) { DsMapSetFindDelete(state, 1 << 20); }
// The default 256 buckets, whose chains are already 256 long at 64k keys.
void BM_DsMap256_SetFindDelete(benchmark::State& state) { DsMapSetFindDelete(state, CDS_Map::DEFAULT_BUCKETS); }

void BM_RobinMap_SetFindDelete(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    const Keys& keys = KeySet(n);
    for (auto _ : state) {
        tsl::robin_map<std::string, double> map;
        for (int32_t i = 0; i < n; ++i) map[keys.texts[size_t(i)]] = i;
        double sum = 0;
        for (int32_t i = 0; i < n; ++i) sum += map.find(keys.texts[size_t(i)])->second;
        benchmark::DoNotOptimize(sum);
        for (int32_t i = 0; i < n; ++i) map.erase(keys.texts[size_t(i)]);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * n * 3);
}

void BM_DsList_PushRead(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    RValue value;
    Value_InitUndefined(&value);
    for (auto _ : state) {
        CDS_List list;
        for (int32_t i = 0; i < n; ++i) {
            Value_SetReal(&value, i);
            list.Add(&value);
        }
        double sum = 0;
        for (int32_t i = 0; i < n; ++i) sum += list.GetItem(i)->val;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n * 2);
}

void BM_Vector_PushRead(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    for (auto _ : state) {
        std::vector<double> list;
        for (int32_t i = 0; i < n; ++i) list.push_back(i);
        double sum = 0;
        for (int32_t i = 0; i < n; ++i) sum += list[size_t(i)];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n * 2);
}

BENCHMARK(BM_DsMapSized_SetFindDelete)->Arg(kCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsMap256_SetFindDelete)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RobinMap_SetFindDelete)->Arg(kCount)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsList_PushRead)->Arg(kCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vector_PushRead)->Arg(kCount)->Unit(benchmark::kMillisecond);

}  // namespace

RATIO_BENCHMARK_MAIN({"BM_DsMapSized_", "BM_RobinMap_"}, {"BM_DsMap256_", "BM_RobinMap_"}, {"BM_DsList_", "BM_Vector_"})
