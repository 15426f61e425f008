// variable_map.cpp - CVariableMap find and insert at member counts 8..512 (hits, misses, and
// finds after insert/remove churn), beside std::unordered_map doing the same work.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "runtime/object/variable_map.h"
#include "runtime/value/value.h"

namespace {

// Both map types get the same key lists and the same made-up slot addresses, so their timings can
// be set side by side. A slot is computed from its key, (100 + 1) * 16 = 1616 for key 100; it is
// non-null for the keys used and is only stored and returned, never dereferenced. Keys makes the
// lists, Fill loads a BenchMap, and the timed loops then walk the list in a circle or rebuild the
// map on each pass.
RValue* SlotFor(int32_t key) { return reinterpret_cast<RValue*>(static_cast<intptr_t>(key + 1) * 16); }

// A member map owned by a benchmark; values hold the "slot" each key was given.
class BenchMap {
public:
    // The map comes from Create and goes back through Destroy, so its lifetime is that of this
    // object.
    BenchMap() : m_map(CVariableMap::Create()) {}
    ~BenchMap() { CVariableMap::Destroy(m_map); }
    // A copy would hold the same pointer, and both destructors would destroy one map.
    BenchMap(const BenchMap&) = delete;
    BenchMap& operator=(const BenchMap&) = delete;
    void Insert(int32_t key, RValue* slot) {
        bool added = false;
        // The pointer is passed by address, so the call is able to put a different map in its
        // place; no copy of m_map should be kept across an insert. A key that is already present
        // simply gets its slot overwritten.
        CVariableMap::FindOrAdd(&m_map, key, &added)->ptr = slot;
    }
    RValue* Find(int32_t key) const { return m_map->FindEntry(key); }
    bool Remove(int32_t key) { return m_map->Remove(key); }
    int32_t Count() const { return m_map->Count(); }

private:
    CVariableMap* m_map;
};

// Variable ids as the runtime hands them out: dense-ish, starting from a base.
std::vector<int32_t> Keys(int64_t n, int32_t base) {
    std::vector<int32_t> keys;
    for (int32_t i = 0; i < n; ++i) keys.push_back(base + i * 3);
    return keys;
}

void Fill(BenchMap& map, const std::vector<int32_t>& keys) {
    for (int32_t k : keys) map.Insert(k, SlotFor(k));
}

void BM_VariableMap_FindHit(benchmark::State& state) {
    auto keys = Keys(state.range(0), 100);
    BenchMap map;
    Fill(map, keys);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.Find(keys[i]));
        // Wrapping with a comparison avoids a division, which could weigh noticeably against so
        // short a look-up.
        i = i + 1 == keys.size() ? 0 : i + 1;
    }
}

void BM_VariableMap_FindMiss(benchmark::State& state) {
    auto keys = Keys(state.range(0), 100);
    // The absent keys lie between the present ones, so they cannot be rejected merely for being
    // out of range.
    auto absent = Keys(state.range(0), 101);
    BenchMap map;
    Fill(map, keys);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.Find(absent[i]));
        i = i + 1 == absent.size() ? 0 : i + 1;
    }
}

void BM_VariableMap_FindAfterChurn(benchmark::State& state) {
    const int64_t n = state.range(0);
    BenchMap map;
    std::vector<int32_t> live = Keys(n, 100);
    Fill(map, live);
    // Replace half of the members ten times over: removals shift clusters back.
    int32_t next = 1000000;
    // Only even positions are replaced. With 8 members each round swaps 4, making 40 swaps in all,
    // and from the second round on the removed keys are those added a round earlier. New keys
    // start far above the largest original, 100 + 511 * 3 = 1633, so none collide.
    for (int round = 0; round < 10; ++round) {
        for (size_t j = 0; j < live.size(); j += 2) {
            map.Remove(live[j]);
            // The list is updated along with the map, so every find in the timed loop below is a
            // hit.
            live[j] = next;
            next += 7;
            map.Insert(live[j], SlotFor(live[j]));
        }
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.Find(live[i]));
        i = i + 1 == live.size() ? 0 : i + 1;
    }
}

void BM_VariableMap_Insert(benchmark::State& state) {
    auto keys = Keys(state.range(0), 100);
    for (auto _ : state) {
        // The map lives inside the timed pass, so creation, any growth and destruction are all
        // part of the cost per key.
        BenchMap map;
        Fill(map, keys);
        benchmark::DoNotOptimize(map.Count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UnorderedMap_FindHit(benchmark::State& state) {
    auto keys = Keys(state.range(0), 100);
    std::unordered_map<int32_t, RValue*> map;
    for (int32_t k : keys) map[k] = SlotFor(k);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(keys[i]));
        i = i + 1 == keys.size() ? 0 : i + 1;
    }
}

void BM_UnorderedMap_FindMiss(benchmark::State& state) {
    auto keys = Keys(state.range(0), 100);
    auto absent = Keys(state.range(0), 101);
    std::unordered_map<int32_t, RValue*> map;
    for (int32_t k : keys) map[k] = SlotFor(k);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(absent[i]));
        i = i + 1 == absent.size() ? 0 : i + 1;
    }
}

void BM_UnorderedMap_Insert(benchmark::State& state) {
    auto keys = Keys(state.range(0), 100);
    for (auto _ : state) {
        // No reserve is made, so this table also grows while it is being filled, and its
        // destruction is timed too.
        std::unordered_map<int32_t, RValue*> map;
        for (int32_t k : keys) map[k] = SlotFor(k);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

// The sizes double from 8 to 512, seven in all, so the key lists are never empty and keys[0] is
// always valid. Registering the two maps in turn puts their results next to each other.
BENCHMARK(BM_VariableMap_FindHit)->RangeMultiplier(2)->Range(8, 512);
BENCHMARK(BM_UnorderedMap_FindHit)->RangeMultiplier(2)->Range(8, 512);
BENCHMARK(BM_VariableMap_FindMiss)->RangeMultiplier(2)->Range(8, 512);
BENCHMARK(BM_UnorderedMap_FindMiss)->RangeMultiplier(2)->Range(8, 512);
BENCHMARK(BM_VariableMap_FindAfterChurn)->RangeMultiplier(2)->Range(8, 512);
BENCHMARK(BM_VariableMap_Insert)->RangeMultiplier(2)->Range(8, 512);
BENCHMARK(BM_UnorderedMap_Insert)->RangeMultiplier(2)->Range(8, 512);

BENCHMARK_MAIN();
