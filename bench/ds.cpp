// ds.cpp - ds containers against the standard ones: ds_map set/find/delete with string keys beside
// tsl::robin_map (a million keys in a sized map, 65k keys in the default 256 buckets; then at 65k
// keys insert, find hit, find miss, replace and delete each timed apart), a full
// find_first/find_next walk at three sizes (a linear walk keeps its rate as the map grows), and a
// million ds_list pushes and reads, directly, through the routines and through the interpreter's
// built-in call as a script makes them, beside std::vector; the ratios of the rates are printed
// after the runs.
#include <benchmark/benchmark.h>
#include <tsl/robin_map.h>

#include "ratio_reporter.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "builtin_call.h"
#include "call_floor.h"
#include "data/ds/builtins_ds.h"
#include "data/ds/ds_list.h"
#include "data/ds/ds_map.h"
#include "data/ds/ds_tables.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/scratch_text.h"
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
        for (int32_t i = 0; i < n; ++i) sum += map.FindValue(&keys.values[size_t(i)])->val;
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

// The operations apart, 65k keys in a map of the default bucket count, each against the same one
// of robin_map. The lookups come in a fixed shuffled order and with keys of their own (records
// equal in text to the stored ones, not the same records), as a script builds a key and looks it
// up; a miss looks up keys that are not stored. The probe keys are made in the order they are
// used, so each is at hand as a key just built is: what is timed is the map's own work. A map to
// work on is built with the clock stopped.
enum class MapOp { Insert, FindHit, FindMiss, Replace, Delete };

struct Probes {
    std::vector<RValue> hits, misses;  // hits[j] equals the stored key number order[j]
    std::vector<std::string> hitTexts, missTexts;
    std::vector<int32_t> order;  // a fixed shuffle of 0..n-1
    explicit Probes(int32_t n) {
        for (int32_t i = 0; i < n; ++i) order.push_back(i);
        uint64_t x = 88172645463325252ull;
        for (size_t i = order.size(); i > 1; --i) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            std::swap(order[i - 1], order[x % i]);
        }
        for (int32_t i : order) {
            hitTexts.push_back("key_" + std::to_string(i * 7919));
            missTexts.push_back("key_" + std::to_string(i * 7919 + 1));
        }
        for (auto* side : {&hitTexts, &missTexts}) {
            std::vector<RValue>& values = side == &hitTexts ? hits : misses;
            for (const std::string& text : *side) {
                RValue v;
                Value_InitUndefined(&v);
                Value_SetString(&v, text.c_str());
                values.push_back(v);
            }
        }
    }
    ~Probes() {
        for (RValue& v : hits) Value_Free(&v);
        for (RValue& v : misses) Value_Free(&v);
    }
};

const Probes& ProbeSet(int32_t n) {
    static std::map<int32_t, Probes*> sets;
    Probes*& p = sets[n];
    if (!p) p = new Probes(n);
    return *p;
}

void DsMapOp(benchmark::State& state, MapOp op) {
    const int32_t n = int32_t(state.range(0));
    const Keys& keys = KeySet(n);
    const Probes& probes = ProbeSet(n);
    RValue value;
    Value_InitUndefined(&value);
    auto fill = [&](CDS_Map* map) {
        for (int32_t i = 0; i < n; ++i) {
            Value_SetReal(&value, i);
            map->Set(&keys.values[size_t(i)], &value, nullptr);
        }
    };
    CDS_Map* kept = nullptr;  // the map the lookups and replacements work on
    if (op == MapOp::FindHit || op == MapOp::FindMiss || op == MapOp::Replace) {
        kept = new CDS_Map();
        fill(kept);
    }
    double sum = 0;
    for (auto _ : state) {
        switch (op) {
        case MapOp::Insert: {
            auto* map = new CDS_Map();
            fill(map);
            state.PauseTiming();
            delete map;
            state.ResumeTiming();
            break;
        }
        case MapOp::FindHit:
            for (const RValue& key : probes.hits) sum += kept->FindValue(&key)->val;
            break;
        case MapOp::FindMiss:
            for (const RValue& key : probes.misses) sum += kept->FindValue(&key) != nullptr;
            break;
        case MapOp::Replace:
            for (const RValue& key : probes.hits) {
                Value_SetReal(&value, sum);
                kept->Set(&key, &value, nullptr);
            }
            sum += 1;
            break;
        case MapOp::Delete: {
            state.PauseTiming();
            auto* map = new CDS_Map();
            fill(map);
            state.ResumeTiming();
            for (const RValue& key : probes.hits) map->Delete(&key);
            benchmark::DoNotOptimize(map->GetCount());
            state.PauseTiming();
            delete map;
            state.ResumeTiming();
            break;
        }
        }
    }
    benchmark::DoNotOptimize(sum);
    delete kept;
    state.SetItemsProcessed(state.iterations() * n);
}

void RobinMapOp(benchmark::State& state, MapOp op) {
    const int32_t n = int32_t(state.range(0));
    const Keys& keys = KeySet(n);
    const Probes& probes = ProbeSet(n);
    using Map = tsl::robin_map<std::string, double>;
    auto fill = [&](Map* map) {
        for (int32_t i = 0; i < n; ++i) (*map)[keys.texts[size_t(i)]] = i;
    };
    Map* kept = nullptr;
    if (op == MapOp::FindHit || op == MapOp::FindMiss || op == MapOp::Replace) {
        kept = new Map();
        fill(kept);
    }
    double sum = 0;
    for (auto _ : state) {
        switch (op) {
        case MapOp::Insert: {
            auto* map = new Map();
            fill(map);
            state.PauseTiming();
            delete map;
            state.ResumeTiming();
            break;
        }
        case MapOp::FindHit:
            for (const std::string& key : probes.hitTexts) sum += kept->find(key)->second;
            break;
        case MapOp::FindMiss:
            for (const std::string& key : probes.missTexts) sum += kept->find(key) != kept->end();
            break;
        case MapOp::Replace:
            for (const std::string& key : probes.hitTexts) (*kept)[key] = sum;
            sum += 1;
            break;
        case MapOp::Delete: {
            state.PauseTiming();
            auto* map = new Map();
            fill(map);
            state.ResumeTiming();
            for (const std::string& key : probes.hitTexts) map->erase(key);
            benchmark::DoNotOptimize(map->size());
            state.PauseTiming();
            delete map;
            state.ResumeTiming();
            break;
        }
        }
    }
    benchmark::DoNotOptimize(sum);
    delete kept;
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_DsMap256_Insert(benchmark::State& state) { DsMapOp(state, MapOp::Insert); }
void BM_DsMap256_FindHit(benchmark::State& state) { DsMapOp(state, MapOp::FindHit); }
void BM_DsMap256_FindMiss(benchmark::State& state) { DsMapOp(state, MapOp::FindMiss); }
void BM_DsMap256_Replace(benchmark::State& state) { DsMapOp(state, MapOp::Replace); }
void BM_DsMap256_Delete(benchmark::State& state) { DsMapOp(state, MapOp::Delete); }
void BM_RobinMap_Insert(benchmark::State& state) { RobinMapOp(state, MapOp::Insert); }
void BM_RobinMap_FindHit(benchmark::State& state) { RobinMapOp(state, MapOp::FindHit); }
void BM_RobinMap_FindMiss(benchmark::State& state) { RobinMapOp(state, MapOp::FindMiss); }
void BM_RobinMap_Replace(benchmark::State& state) { RobinMapOp(state, MapOp::Replace); }
void BM_RobinMap_Delete(benchmark::State& state) { RobinMapOp(state, MapOp::Delete); }

// A script's walk: ds_map_find_first, then ds_map_find_next with each key answered.
void BM_DsMap256_Walk(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    const Keys& keys = KeySet(n);
    RValue value;
    Value_InitUndefined(&value);
    CDS_Map map;
    for (int32_t i = 0; i < n; ++i) map.Set(&keys.values[size_t(i)], &value, nullptr);
    RValue key;
    Value_InitUndefined(&key);
    for (auto _ : state) {
        int32_t seen = 0;
        for (CDS_Map::Entry* e = map.FindFirst(); e; e = map.FindNext(&key)) {
            Value_Assign(&key, &e->key);  // the key as the script holds it
            ++seen;
        }
        benchmark::DoNotOptimize(seen);
    }
    Value_Free(&key);
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
}

void BM_RobinMap_Walk(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    const Keys& keys = KeySet(n);
    tsl::robin_map<std::string, double> map;
    for (int32_t i = 0; i < n; ++i) map[keys.texts[size_t(i)]] = i;
    for (auto _ : state) {
        size_t seen = 0;
        for (const auto& entry : map) seen += entry.first.size();
        benchmark::DoNotOptimize(seen);
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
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

// ds_list_add and ds_list_find_value through the built-in routines called directly. The list is
// cleared between rounds (it keeps its storage, as the vector keeps its capacity), so the rounds
// measure the calls rather than the kernel's first touch of new pages.
void BM_DsListRoutines_ReusedPushRead(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    TRoutine create = Bench_Routine("ds_list_create");
    TRoutine destroy = Bench_Routine("ds_list_destroy");
    TRoutine clear = Bench_Routine("ds_list_clear");
    TRoutine add = Bench_Routine("ds_list_add");
    TRoutine find = Bench_Routine("ds_list_find_value");
    RValue args[2], result;
    Value_InitUndefined(&args[0]);
    Value_InitUndefined(&args[1]);
    Value_SetReal(&args[1], 0);
    Value_InitUndefined(&result);
    create(&result, nullptr, nullptr, 0, args);
    Value_SetReal(&args[0], result.val);
    for (int32_t i = 0; i < n; ++i) add(&result, nullptr, nullptr, 2, args);  // the storage, once
    for (auto _ : state) {
        clear(&result, nullptr, nullptr, 1, args);
        for (int32_t i = 0; i < n; ++i) {
            args[1].val = i;
            add(&result, nullptr, nullptr, 2, args);
        }
        double sum = 0;
        for (int32_t i = 0; i < n; ++i) {
            args[1].val = i;
            find(&result, nullptr, nullptr, 2, args);
            sum += result.val;
        }
        benchmark::DoNotOptimize(sum);
    }
    destroy(&result, nullptr, nullptr, 1, args);
    state.SetItemsProcessed(state.iterations() * n * 2);
}

// The same through the interpreter's built-in call, as a script's call.i makes it (arguments on
// the value stack, the result left there; instruction dispatch aside).
void BM_DsListCalls_ReusedPushRead(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    BenchBuiltinCall create("ds_list_create"), destroy("ds_list_destroy"), clear("ds_list_clear");
    BenchBuiltinCall add("ds_list_add"), find("ds_list_find_value");
    RValue args[2];
    Value_InitUndefined(&args[0]);
    Value_InitUndefined(&args[1]);
    Value_SetReal(&args[0], create(args, 0).val);
    Value_SetReal(&args[1], 0);
    for (int32_t i = 0; i < n; ++i) add(args, 2);  // the storage, once
    for (auto _ : state) {
        clear(args, 1);
        for (int32_t i = 0; i < n; ++i) {
            args[1].val = i;
            add(args, 2);
        }
        double sum = 0;
        for (int32_t i = 0; i < n; ++i) {
            args[1].val = i;
            sum += find(args, 2).val;
        }
        benchmark::DoNotOptimize(sum);
    }
    destroy(args, 1);
    state.SetItemsProcessed(state.iterations() * n * 2);
}

// The same calls to a built-in that does nothing: the floor of a per-item call.
void BM_CallFloor_ReusedPushRead(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    BenchBuiltinCall nothing(kCallFloorName);
    RValue args[2];
    for (RValue& arg : args) {
        Value_InitUndefined(&arg);
        Value_SetReal(&arg, 0);
    }
    for (auto _ : state) {
        for (int32_t i = 0; i < n; ++i) {
            args[1].val = i;
            nothing(args, 2);
        }
        double sum = 0;
        for (int32_t i = 0; i < n; ++i) {
            args[1].val = i;
            sum += nothing(args, 2).val;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n * 2);
}

void BM_Vector_ReusedPushRead(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    std::vector<double> list;
    for (auto _ : state) {
        list.clear();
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
BENCHMARK(BM_DsMap256_Insert)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RobinMap_Insert)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsMap256_FindHit)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RobinMap_FindHit)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsMap256_FindMiss)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RobinMap_FindMiss)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsMap256_Replace)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RobinMap_Replace)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsMap256_Delete)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RobinMap_Delete)->Arg(65536)->Unit(benchmark::kMillisecond);
// Past the caches at every size, so the rate shows the walk's order (a fit to N is printed).
BENCHMARK(BM_DsMap256_Walk)->Arg(65536)->Arg(262144)->Arg(1048576)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RobinMap_Walk)->Arg(65536)->Arg(262144)->Arg(1048576)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsList_PushRead)->Arg(kCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsListRoutines_ReusedPushRead)->Arg(kCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsListCalls_ReusedPushRead)->Arg(kCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallFloor_ReusedPushRead)->Arg(kCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vector_ReusedPushRead)->Arg(kCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vector_PushRead)->Arg(kCount)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    Console_Init();
    Error_Init();
    ScratchText_Init();
    Ds_Init();
    InitDsFunctions();
    CallFloor_Register();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{
        {"BM_DsMapSized_", "BM_RobinMap_"}, {"BM_DsMap256_", "BM_RobinMap_"}, {"BM_DsList_", "BM_Vector_"},
        {"BM_DsListRoutines_", "BM_Vector_"}, {"BM_DsListCalls_", "BM_Vector_"}, {"BM_CallFloor_", "BM_Vector_"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    Ds_Shutdown();
    Code_Function_Free();
    ScratchText_Shutdown();
    Error_Shutdown();
    return 0;
}
