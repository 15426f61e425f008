// ds.cpp - ds containers against the standard ones: a million ds_map set/find/delete with string
// keys beside tsl::robin_map, a million ds_list pushes and reads beside std::vector; the ratios
// are printed after the runs.
#include <benchmark/benchmark.h>
#include <tsl/robin_map.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "data/ds_list.h"
#include "data/ds_map.h"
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

// Set every key, find every key, delete every key.
void BM_DsMap_SetFindDelete(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    const int32_t buckets = int32_t(state.range(1));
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

// 2^20 buckets: the count a script passes to ds_map_create for a map of this size. The default
// 256 buckets are shown at 64k keys, where their chains are already 256 long.
BENCHMARK(BM_DsMap_SetFindDelete)->Args({kCount, 1 << 20})->Args({65536, 256})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RobinMap_SetFindDelete)->Arg(kCount)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsList_PushRead)->Arg(kCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vector_PushRead)->Arg(kCount)->Unit(benchmark::kMillisecond);

// Keeps every run's time per item so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nsPerItem;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            auto items = r.counters.find("items_per_second");
            if (items != r.counters.end() && items->second.value > 0) nsPerItem[r.benchmark_name()] = 1e9 / items->second.value;
        }
    }
    // Compares the runs whose names are exactly these (repetitions and filters may leave either out).
    void Ratio(const char* label, const std::string& ours, const std::string& theirs) {
        auto a = nsPerItem.find(ours), b = nsPerItem.find(theirs);
        if (a == nsPerItem.end() || b == nsPerItem.end()) return;
        std::printf("%-48s %6.2fx  (%.1f ns vs %.1f ns per operation)\n", label, a->second / b->second, a->second,
                    b->second);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratios (ours / standard):\n");
    reporter.Ratio("ds_map 1M keys set/find/delete / robin_map", "BM_DsMap_SetFindDelete/1000000/1048576",
                   "BM_RobinMap_SetFindDelete/1000000");
    reporter.Ratio("ds_map 64k keys, 256 buckets / robin_map", "BM_DsMap_SetFindDelete/65536/256",
                   "BM_RobinMap_SetFindDelete/65536");
    reporter.Ratio("ds_list 1M push/read / std::vector", "BM_DsList_PushRead/1000000", "BM_Vector_PushRead/1000000");
    benchmark::Shutdown();
    return 0;
}
