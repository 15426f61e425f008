// hash_map_test.cpp - robin-hood tables: growth, replacement, early-stopping finds, backward-shift
// deletion, iteration, and text keys whose hashes collide.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/gc/gc_generation.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/object/hash_map.h"
#include "runtime/object/variable_map.h"
#include "runtime/value/value.h"

namespace {

// A member map owned by a test, with numbers for values. A lazy one is made by its first addition,
// as an object's first store makes its map.
class OwnedVariableMap {
public:
    explicit OwnedVariableMap(bool lazy = false) : m_map(lazy ? nullptr : CVariableMap::Create()) {}
    ~OwnedVariableMap() { CVariableMap::Destroy(m_map); }
    OwnedVariableMap(const OwnedVariableMap&) = delete;
    OwnedVariableMap& operator=(const OwnedVariableMap&) = delete;
    CVariableMap* operator->() const { return m_map; }
    // Sets the key's value; true when the key was added.
    bool Add(int32_t key, double value) {
        bool added = true;
        RValue* v;
        if (!m_map) m_map = CVariableMap::CreateWith(key, &v);
        else v = CVariableMap::FindOrAdd(&m_map, key, &added);
        v->kind = KIND_NUMBER;
        v->flags = 0;
        v->val = value;
        return added;
    }
    bool Made() const { return m_map != nullptr; }
    double Get(int32_t key) const {
        const RValue* v = m_map->FindEntry(key);
        return v ? v->val : -1;
    }

private:
    CVariableMap* m_map;
};

// Keys are their own hashes, so a test can place entries at chosen home indexes.
struct IdentityKey {
    static uint32_t Hash(int32_t key) { return static_cast<uint32_t>(key); }
    static bool Equal(int32_t a, int32_t b) { return a == b; }
};
using IdentityMap = CHashMap<int32_t, int32_t, IdentityKey>;

}  // namespace

TEST(HashFunctions, MurmurHash3KnownValues) {
    struct Case { const char* text; uint32_t hash; };
    const Case cases[] = {
        {"", 0u},
        {"hello", 0x248bfa47u},
        {"The quick brown fox jumps over the lazy dog", 0x2e4ff723u},
    };
    for (const Case& c : cases) EXPECT_EQ(Text_MurmurHash3(c.text), c.hash) << c.text;
}

// The compile-time form gives the run-time form's value bit for bit: every tail length, bytes
// above 0x7f (read unsigned), and the stored form of each.
static_assert(Text_MurmurHash3Const("") == 0u);
static_assert(Text_MurmurHash3Const("hello") == 0x248bfa47u);
static_assert(Text_MurmurHash3Const("The quick brown fox jumps over the lazy dog") == 0x2e4ff723u);
TEST(HashFunctions, CompileTimeFormMatchesTheRunTimeForm) {
    const char* const texts[] = {"a", "ab", "abc", "abcd", "abcde", "[[Call_Cpp_Builtin]]", "length",
                                 "\xff\x80", "caf\xc3\xa9", "\x80\x81\x82\x83\xfe", "draw_sprite_ext"};
    for (const char* text : texts) {
        EXPECT_EQ(Text_MurmurHash3Const(text), Text_MurmurHash3(text)) << text;
        EXPECT_EQ(Text_StoredHash(Text_MurmurHash3Const(text)), HashMap_StoredHash(Text_MurmurHash3(text))) << text;
    }
}

TEST(HashFunctions, IntAndPointerHashes) {
    for (int32_t key : {0, 1, 7, 100000, 0x7fffffff, -1}) {
        uint32_t k = static_cast<uint32_t>(key);
        EXPECT_EQ(HashMap_IntHash(key), 1u - k * 0x61C8864Fu) << key;
    }
    // A key whose masked hash would be 0 (the empty mark) is still stored and found.
    IdentityMap m(8);
    m.Insert(static_cast<int32_t>(0x80000000u), 5);
    ASSERT_NE(m.Find(static_cast<int32_t>(0x80000000u)), nullptr);
    EXPECT_EQ(*m.Find(static_cast<int32_t>(0x80000000u)), 5);
}

TEST(VariableMap, GrowsAtTheSixthAdditionAndKeepsValues) {
    OwnedVariableMap map;
    EXPECT_EQ(map->Capacity(), 8);
    EXPECT_EQ(map->GrowThreshold(), 4);
    const int32_t expectCapacity[] = {8, 8, 8, 8, 8, 16, 16};
    for (int32_t i = 0; i < 7; ++i) {
        EXPECT_TRUE(map.Add(i * 3, i + 1));
        EXPECT_EQ(map->Capacity(), expectCapacity[i]) << "after addition " << i + 1;
        EXPECT_EQ(map->Count(), i + 1);
    }
    EXPECT_EQ(map->GrowThreshold(), 9);
    // The values moved with the growth, whole.
    for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(map.Get(i * 3), i + 1);
    // Finding an existing key adds nothing and answers its value.
    EXPECT_FALSE(map.Add(3, 99));
    EXPECT_EQ(map->Count(), 7);
    EXPECT_EQ(map.Get(3), 99);
}

// A map's first block holds four members; the fifth moves them to a block of five at the same
// capacity (same index, same walk, values whole), the sixth doubles the capacity as before.
TEST(VariableMap, FirstBlockHoldsFourAndWidensAtTheFifth) {
    OwnedVariableMap map(true);
    std::vector<const CVariableMap*> blocks;
    std::vector<int32_t> walk;
    for (int32_t i = 0; i < 6; ++i) {
        map.Add(1000 + i * 17, i + 0.5);
        blocks.push_back(map.operator->());
        if (i == 3) {
            int32_t cursor = 0, key = 0;
            while (map->Next(&cursor, &key)) walk.push_back(key);
            // A removal and a re-addition reuse the freed position of the first block.
            ASSERT_TRUE(map->Remove(1000 + 2 * 17));
            map.Add(1000 + 2 * 17, 2.5);
            EXPECT_EQ(map.operator->(), blocks.back());
        }
    }
    EXPECT_EQ(blocks[0], blocks[3]);  // the first four stay in the first block
    EXPECT_NE(blocks[4], blocks[3]);  // the fifth moves to a wider one...
    EXPECT_NE(blocks[5], blocks[4]);  // ...and the sixth grows the capacity
    EXPECT_EQ(map->Capacity(), 16);
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(map.Get(1000 + i * 17), i + 0.5) << i;
    if (MemoryManager::PoolsEnabled()) {
        OwnedVariableMap small;
        EXPECT_EQ(MemoryManager::DebugClassOf(small.operator->()), CVariableMap::SmallBlockBytes());
    }
    // The widening kept the walk of the four: the fifth member only joins it.
    OwnedVariableMap four(true);
    for (int32_t i = 0; i < 5; ++i) four.Add(1000 + i * 17, i);
    std::vector<int32_t> after;
    int32_t cursor = 0, key = 0;
    while (four->Next(&cursor, &key))
        if (key != 1000 + 4 * 17) after.push_back(key);
    EXPECT_EQ(after, walk);
}

// The walk order is the plain table's for every sequence of additions and removals, and the
// value of a member stays at its address while other members come and go without growth.
TEST(VariableMap, WalksInThePlainTableOrder) {
    struct Step { int32_t key; bool remove; };
    const std::vector<std::vector<Step>> sequences = {
        {{10000, false}, {10001, false}, {10002, false}, {10003, false}},
        {{5, false}, {13, false}, {21, false}, {29, false}, {37, false}, {45, false}, {53, false}},
        {{1, false}, {2, false}, {3, false}, {2, true}, {4, false}, {5, false}, {1, true}, {6, false}, {7, false}},
        {{100, false}, {200, false}, {300, false}, {100, true}, {200, true}, {300, true}, {400, false}},
    };
    std::vector<Step> many;  // past the byte-indexed sizes, with removals in between
    for (int32_t k = 0; k < 400; ++k) many.push_back({k * 7 + 3, false});
    for (int32_t k = 0; k < 400; k += 3) many.push_back({k * 7 + 3, true});
    for (int32_t k = 0; k < 100; ++k) many.push_back({100000 + k, false});
    std::vector<std::vector<Step>> all = sequences;
    all.push_back(many);
    // Each sequence on a map made empty and on one made by its first addition.
    for (size_t s = 0; s < 2 * all.size(); ++s) {
        OwnedVariableMap map(s >= all.size());
        CHashMap<int32_t, int32_t, HashMapIntKey> plain(CVariableMap::kInitialCapacity);
        for (const Step& step : all[s % all.size()]) {
            if (step.remove) {
                EXPECT_EQ(map->Remove(step.key), plain.Remove(step.key));
                continue;
            }
            const CVariableMap* block = map.Made() ? map.operator->() : nullptr;
            RValue* witness = map.Made() && map->Count() > 0 ? map->GetNth(0, nullptr) : nullptr;
            const double witnessValue = witness ? witness->val : 0;
            map.Add(step.key, step.key * 2);
            plain.Insert(step.key, step.key * 2);
            if (witness && map.operator->() == block) {
                EXPECT_EQ(witness->val, witnessValue) << "sequence " << s;
            }
        }
        ASSERT_EQ(map->Capacity(), plain.Capacity()) << "sequence " << s;
        ASSERT_EQ(map->Count(), plain.Count()) << "sequence " << s;
        int32_t cursor = 0, plainCursor = 0, key = 0;
        while (const RValue* v = map->Next(&cursor, &key)) {
            const auto* e = plain.Next(&plainCursor);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(key, e->key) << "sequence " << s;
            EXPECT_EQ(v->val, e->value) << "sequence " << s;
            EXPECT_EQ(map->Entries()[cursor - 1].key, key);
        }
        EXPECT_EQ(plain.Next(&plainCursor), nullptr) << "sequence " << s;
    }
}

// Reserving room for n entries gives the capacity that n inserts would have doubled their way to,
// keeps what the table held, and lets the inserts up to n run without growing it again.
TEST(HashMapReserve, ReservedTablesTakeTheirEntriesWithoutGrowing) {
    struct Case {
        int32_t initial, held, reserved;
    };
    const Case cases[] = {
        {8, 0, 0},     // nothing asked: the table stays
        {8, 0, 5},     // the grow threshold (4) plus one still fits
        {8, 0, 6},     // one more doubles once
        {8, 3, 40},    // entries already in the table move along
        {128, 0, 10000},
        {16, 9, 4},    // fewer than held: nothing to do
    };
    for (const Case& c : cases) {
        IdentityMap grown(c.initial), reserved(c.initial);
        const int32_t total = std::max(c.held, c.reserved);
        for (int32_t k = 0; k < total; ++k) grown.Insert(k * 7 + 1, k);
        for (int32_t k = 0; k < c.held; ++k) reserved.Insert(k * 7 + 1, k);
        reserved.Reserve(c.reserved);
        const int32_t capacity = reserved.Capacity();
        EXPECT_EQ(capacity, grown.Capacity()) << c.initial << " " << c.held << " " << c.reserved;
        for (int32_t k = c.held; k < total; ++k) reserved.Insert(k * 7 + 1, k);
        EXPECT_EQ(reserved.Capacity(), capacity) << c.reserved;
        EXPECT_EQ(reserved.Count(), total);
        for (int32_t k = 0; k < total; ++k) {
            ASSERT_NE(reserved.Find(k * 7 + 1), nullptr) << k;
            EXPECT_EQ(*reserved.Find(k * 7 + 1), k);
        }
    }
}

TEST(HashMapProbe, FindStopsAtSmallerProbeDistance) {
    // Homes 2, 3, 4, 5 each hold their own key at distance 0; index 6 onward is empty.
    IdentityMap m(16);
    for (int32_t k : {2, 3, 4, 5}) m.Insert(k, k);
    int32_t probes = 0;
    // Absent key with home 2: after 2 probes the entry met is closer to home than we are.
    EXPECT_EQ(m.FindIndex(2 + 16, &probes), -1);
    EXPECT_EQ(probes, 2);
    // Present keys are found at their home in one probe.
    EXPECT_EQ(m.FindIndex(5, &probes), 5);
    EXPECT_EQ(probes, 1);
}

TEST(HashMapProbe, RemoveInsideClusterKeepsClusterFindable) {
    // One cluster: three keys homed at 1, two at 2, one at 4, plus one wrapping from 15.
    const std::vector<int32_t> keys = {1, 17, 33, 2, 18, 4, 15, 31};
    for (size_t victim = 0; victim < keys.size(); ++victim) {
        IdentityMap m(16);
        for (int32_t k : keys) m.Insert(k, k * 10);
        ASSERT_TRUE(m.Remove(keys[victim]));
        EXPECT_EQ(m.Count(), static_cast<int32_t>(keys.size()) - 1);
        for (size_t i = 0; i < keys.size(); ++i) {
            int32_t* v = m.Find(keys[i]);
            if (i == victim) {  // removed
                EXPECT_EQ(v, nullptr);
            } else {
                ASSERT_NE(v, nullptr) << "key " << keys[i] << " lost after removing " << keys[victim];
                EXPECT_EQ(*v, keys[i] * 10);
            }
        }
    }
}

TEST(VariableMap, IterationAndGetNth) {
    OwnedVariableMap map;
    for (int32_t i = 0; i < 5; ++i) map.Add(i * 7, i + 1);
    std::vector<int32_t> order;
    int32_t cursor = 0, key = 0;
    while (map->Next(&cursor, &key)) order.push_back(key);
    ASSERT_EQ(order.size(), 5u);

    struct Case { int32_t n; bool found; };
    for (Case c : {Case{-1, false}, Case{0, true}, Case{4, true}, Case{5, false}, Case{6, false}}) {
        int32_t k = -99;
        RValue* v = map->GetNth(c.n, &k);
        EXPECT_EQ(v != nullptr, c.found) << "n=" << c.n;
        if (c.found) {
            EXPECT_EQ(k, order[static_cast<size_t>(c.n)]);
        }
    }

    CVariableMap::CountedCursor counted;
    std::vector<int32_t> countedOrder;
    while (map->NextCounted(&counted, &key)) countedOrder.push_back(key);
    EXPECT_EQ(countedOrder, order);

    map->Clear();
    EXPECT_EQ(map->Count(), 0);
    EXPECT_EQ(map->Capacity(), 8);
    EXPECT_EQ(map->FindEntry(7), nullptr);
    cursor = 0;
    EXPECT_EQ(map->Next(&cursor, nullptr), nullptr);
}

TEST(TextHashMap, CollidingNamesStayDistinct) {
    // Find two different names whose 31-bit hashes collide (names can come from JSON keys).
    std::unordered_map<int32_t, std::string> seen;
    std::string a, b;
    for (int32_t i = 0; a.empty(); ++i) {
        std::string name = "key" + std::to_string(i);
        int32_t h = HashMap_StoredHash(Text_MurmurHash3(name.c_str()));
        auto [it, inserted] = seen.emplace(h, name);
        if (!inserted) {
            a = it->second;
            b = name;
        }
    }
    ASSERT_NE(a, b);
    CTextHashMap map(128);
    map.Insert(a.c_str(), 1);
    EXPECT_EQ(map.Find(b.c_str()), nullptr);
    map.Insert(b.c_str(), 2);
    EXPECT_EQ(map.Count(), 2);
    EXPECT_EQ(*map.Find(a.c_str()), 1);
    EXPECT_EQ(*map.Find(b.c_str()), 2);
    // The same text through another pointer is the same name.
    std::string aCopy = a;
    map.Insert(aCopy.c_str(), 3);
    EXPECT_EQ(map.Count(), 2);
    EXPECT_EQ(*map.Find(a.c_str()), 3);
}

// Addresses from an allocator come in runs of one stride and share their low bits: every such
// run must spread over the table, or finds degrade into long scans.
TEST(ObjectSet, AllocatorStridesKeepProbesShort) {
    for (uintptr_t stride : {uintptr_t{16}, uintptr_t{128}, uintptr_t{256}, uintptr_t{4096}, uintptr_t{1} << 20}) {
        CObjectSet set(16);
        const uintptr_t base = uintptr_t{0x7f0012340000};
        for (uintptr_t i = 0; i < 20000; ++i) {
            auto* p = reinterpret_cast<JXObjectBase*>(base + i * stride);
            set.Insert(p, p);
        }
        int32_t worst = 0;
        for (uintptr_t i = 0; i < 20000; ++i) {
            int32_t probes = 0;
            ASSERT_GE(set.FindIndex(reinterpret_cast<JXObjectBase*>(base + i * stride), &probes), 0);
            worst = std::max(worst, probes);
        }
        EXPECT_LE(worst, 40) << "stride " << stride;
    }
}

TEST(ObjectSet, RemembersAndForgetsByPointer) {
    alignas(16) static char objects[64][16 * 256];
    CObjectSet set(16);
    for (auto& o : objects) set.Insert(reinterpret_cast<JXObjectBase*>(o), reinterpret_cast<JXObjectBase*>(o));
    EXPECT_EQ(set.Count(), 64);
    EXPECT_GE(set.Capacity(), 128);
    for (int i = 0; i < 64; i += 2) EXPECT_TRUE(set.Remove(reinterpret_cast<JXObjectBase*>(objects[i])));
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(set.Find(reinterpret_cast<JXObjectBase*>(objects[i])) != nullptr, i % 2 == 1) << i;
}
