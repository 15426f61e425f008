// member_shape_test.cpp - member maps that share their key layout: maps built alike meet the same
// shapes, every map (sharing or not) keeps the plain table's index and walk, removals and clears
// leave other maps alone, and shapes made from several threads at once come out as one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "runtime/object/hash_map.h"
#include "runtime/object/member_shape.h"
#include "runtime/object/variable_map.h"
#include "runtime/value/value.h"

namespace {

using PlainTable = CHashMap<int32_t, int32_t, HashMapIntKey>;

// A member map and the plain table it must agree with, driven by the same operations. The map is
// made by its first addition, as an object's first store makes it.
class CheckedMap {
public:
    CheckedMap() : m_plain(CVariableMap::kInitialCapacity) {}
    ~CheckedMap() { CVariableMap::Destroy(m_map); }
    CheckedMap(const CheckedMap&) = delete;
    CheckedMap& operator=(const CheckedMap&) = delete;

    const CVariableMap* operator->() const { return m_map; }
    bool Made() const { return m_map != nullptr; }

    // Sets the key's value (adding it when absent).
    void Set(int32_t key, int32_t value) {
        bool added = true;
        RValue* v;
        if (!m_map) m_map = CVariableMap::CreateWith(key, &v);
        else v = CVariableMap::FindOrAdd(&m_map, key, &added);
        EXPECT_EQ(added, m_plain.Find(key) == nullptr) << "key " << key;
        v->kind = KIND_NUMBER;
        v->flags = 0;
        v->val = value;
        // The plain table grows before it looks for the key: only absent keys are inserted.
        if (int32_t* held = m_plain.Find(key)) *held = value;
        else m_plain.Insert(key, value);
    }
    void Remove(int32_t key) {
        const bool present = m_plain.Find(key) != nullptr;
        if (present) m_plain.Remove(key);
        if (m_map) {
            EXPECT_EQ(m_map->Remove(key), present) << "key " << key;
        }
    }
    void Clear() {
        if (!m_map) return;
        m_map->Clear();
        m_plain.Clear();
    }

    // Index position by index position, the map holds what the plain table holds, and each
    // member answers the hinted lookup at its position.
    void ExpectAsPlain(const char* context) const {
        if (!m_map) return;
        ASSERT_EQ(m_map->Capacity(), m_plain.Capacity()) << context;
        ASSERT_EQ(m_map->Count(), m_plain.Count()) << context;
        for (int32_t i = 0; i < m_map->Capacity(); ++i) {
            ASSERT_EQ(m_map->IsLive(i), m_plain.IsLive(i)) << context << " index " << i;
            if (!m_plain.IsLive(i)) {
                EXPECT_EQ(m_map->ValueAt(i), nullptr);
                continue;
            }
            const auto& e = m_plain.Entries()[i];
            const RValue* v = m_map->ValueAt(i);
            EXPECT_EQ(m_map->Entries()[i].key, e.key) << context << " index " << i;
            EXPECT_EQ(v->val, e.value) << context << " key " << e.key;
            EXPECT_EQ(m_map->ValueAtIfKey(i, e.key), v);
            EXPECT_EQ(m_map->ValueAtIfKey(i, e.key + 1), nullptr);
            EXPECT_EQ(m_map->FindEntry(e.key), v);
            EXPECT_TRUE(m_map->Holds(v));
        }
        int32_t cursor = 0, key = 0, walked = 0;
        while (m_map->Next(&cursor, &key)) ++walked;
        EXPECT_EQ(walked, m_plain.Count()) << context;
    }

private:
    CVariableMap* m_map = nullptr;
    PlainTable m_plain;
};

// The value addresses a map hands out stay good until it gains a member; a witness taken before
// an operation that adds none must still read the value it read.
struct Witness {
    const RValue* at = nullptr;
    int32_t key = 0;
    double value = 0;
    void Take(const CheckedMap& map) {
        at = map.Made() && map->Count() > 0 ? map->GetNth(0, &key) : nullptr;
        value = at ? at->val : 0;
    }
    void Check(const char* context) const {
        if (at) {
            EXPECT_EQ(at->val, value) << context << " key " << key;
        }
    }
};

}  // namespace

// Random histories over a small key pool (so keys come back after removals and settle on existing
// members), for groups of maps that follow one history and branch off it at random points: maps on
// shared shapes, maps that left them by a removal or a clear, and maps past the member limit all
// keep the plain table's layout, values and hinted lookups.
TEST(MemberShape, MapsOnSharedAndOwnShapesKeepThePlainTableLayout) {
    struct Case {
        const char* name;
        int32_t keyPool;     // distinct keys drawn from
        int32_t steps;       // operations per map
        int32_t removeRate;  // percent of operations that remove
        int32_t clearRate;   // per mille of operations that clear
    };
    const Case cases[] = {
        {"additions only", 24, 30, 0, 0},
        {"past the member limit", 200, MemberShape::kSharedMemberLimit + 40, 0, 0},
        {"with removals", 40, 80, 25, 0},
        {"with clears", 16, 60, 10, 30},
        {"dictionary churn", 600, 700, 35, 2},
    };
    std::mt19937 random(12345);
    for (const Case& c : cases) {
        for (int32_t trial = 0; trial < 6; ++trial) {
            // Keys in their own range per case and trial, so each trial makes its own shapes too.
            const int32_t base = 50000 + 1000 * trial + 10000 * static_cast<int32_t>(&c - cases);
            std::vector<int32_t> keys(static_cast<size_t>(c.keyPool));
            for (int32_t k = 0; k < c.keyPool; ++k) keys[static_cast<size_t>(k)] = base + k * 7;
            struct Op { int32_t key; int32_t kind; };  // kind 0: set, 1: remove, 2: clear
            auto randomOp = [&] {
                const int32_t key = keys[random() % keys.size()];
                if (static_cast<int32_t>(random() % 1000) < c.clearRate) return Op{key, 2};
                return Op{key, static_cast<int32_t>(random() % 100) < c.removeRate ? 1 : 0};
            };
            std::vector<Op> shared(static_cast<size_t>(c.steps));
            for (Op& op : shared) op = randomOp();
            constexpr int32_t kMaps = 4;
            CheckedMap maps[kMaps];
            int32_t branchAt[kMaps];
            for (int32_t m = 0; m < kMaps; ++m) branchAt[m] = m == 0 ? c.steps : static_cast<int32_t>(random() % c.steps);
            // Step by step across the maps, so that they meet the shapes while they are being made.
            for (int32_t step = 0; step < c.steps; ++step) {
                for (int32_t m = 0; m < kMaps; ++m) {
                    const Op op = step < branchAt[m] ? shared[static_cast<size_t>(step)] : randomOp();
                    Witness witness;
                    witness.Take(maps[m]);
                    switch (op.kind) {
                    case 0: {
                        const bool adds = !maps[m].Made() || !maps[m]->FindEntry(op.key);
                        maps[m].Set(op.key, op.key * 3 + step);
                        if (!adds && op.key != witness.key) witness.Check(c.name);
                        break;
                    }
                    case 1: maps[m].Remove(op.key); break;
                    default: maps[m].Clear(); break;
                    }
                    // Removals and clears leave the values where they were.
                    if (op.kind != 0) witness.Check(c.name);
                    maps[m].ExpectAsPlain(c.name);
                    if (::testing::Test::HasFatalFailure()) return;
                }
            }
        }
    }
}

// Maps given the same members in the same order share each step's shape; a removal or a clear
// changes only the map it is made on; a map past the member limit goes on with its own shape.
TEST(MemberShape, MapsBuiltAlikeShareTheirShapeUntilOneLeavesIt) {
    const std::vector<int32_t> keys = {70001, 70013, 70002, 70400, 70077, 70005, 70031};
    CheckedMap a, b, reordered;
    for (size_t i = 0; i < keys.size(); ++i) {
        a.Set(keys[i], 1);
        b.Set(keys[i], 2);
        reordered.Set(keys[keys.size() - 1 - i], 3);
        EXPECT_TRUE(a->Shape()->IsShared()) << i;
        EXPECT_EQ(a->Shape(), b->Shape()) << "after " << i + 1 << " members";
        if (i > 0) {
            EXPECT_NE(a->Shape(), reordered->Shape()) << i;
        }
    }
    reordered.ExpectAsPlain("the same members added in another order");

    const MemberShape* before = b->Shape();
    a.Remove(keys[2]);
    EXPECT_FALSE(a->Shape()->IsShared());
    EXPECT_EQ(b->Shape(), before);
    b.ExpectAsPlain("the other map after a removal");
    // The map on its own shape goes on as a lone map: the removed position is reused.
    a.Set(keys[2], 4);
    a.ExpectAsPlain("own shape after re-adding");

    // An emptied first block is a fresh map again, and meets the shapes a fresh map meets.
    CheckedMap fresh, cleared;
    for (int32_t k : {70001, 70013, 70002}) cleared.Set(k, 5);
    cleared.Remove(70013);
    cleared.Clear();
    EXPECT_TRUE(cleared->Shape()->IsShared());
    for (int32_t k : {70001, 70013}) {
        fresh.Set(k, 6);
        cleared.Set(k, 6);
    }
    EXPECT_EQ(cleared->Shape(), fresh->Shape());
    // A larger map emptied keeps its capacity, on its own shape.
    b.Clear();
    EXPECT_FALSE(b->Shape()->IsShared());
    b.ExpectAsPlain("a cleared larger map");

    CheckedMap large, alike;
    for (int32_t k = 0; k <= MemberShape::kSharedMemberLimit; ++k) {
        large.Set(80000 + k, k);
        alike.Set(80000 + k, k);
        EXPECT_EQ(large->Shape()->IsShared(), k < MemberShape::kSharedMemberLimit) << k;
    }
    EXPECT_NE(large->Shape(), alike->Shape());
    large.ExpectAsPlain("past the member limit");
}

// Threads making maps of the same members at the same time meet one shape per layout (made once,
// read whole by the others) and each map holds the plain table's layout.
TEST(MemberShape, ThreadsBuildingAlikeMeetTheSameShapes) {
    constexpr int32_t kThreads = 4, kSequences = 24, kRounds = 40;
    std::vector<std::vector<int32_t>> sequences;
    std::mt19937 random(777);
    for (int32_t s = 0; s < kSequences; ++s) {
        std::vector<int32_t> keys;
        const int32_t length = 1 + static_cast<int32_t>(random() % 20);
        // Sequences share their first keys, so their shapes branch from common ones.
        for (int32_t k = 0; k < length; ++k) keys.push_back(90000 + (k < 3 ? k : static_cast<int32_t>(random() % 500)));
        sequences.push_back(keys);
    }
    std::vector<std::vector<const MemberShape*>> met(kThreads, std::vector<const MemberShape*>(kSequences));
    std::vector<int32_t> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int32_t round = 0; round < kRounds; ++round)
                for (int32_t s = 0; s < kSequences; ++s) {
                    const std::vector<int32_t>& keys = sequences[static_cast<size_t>((s + t) % kSequences)];
                    CVariableMap* map = nullptr;
                    PlainTable plain(CVariableMap::kInitialCapacity);
                    for (int32_t key : keys) {
                        bool added = true;
                        RValue* v;
                        if (!map) map = CVariableMap::CreateWith(key, &v);
                        else v = CVariableMap::FindOrAdd(&map, key, &added);
                        if (added) plain.Insert(key, key);
                        v->val = key;
                    }
                    for (int32_t i = 0; i < map->Capacity(); ++i)
                        if (map->IsLive(i) != plain.IsLive(i) || (plain.IsLive(i) && (map->Entries()[i].key != plain.Entries()[i].key ||
                                                                                      map->ValueAt(i)->val != plain.Entries()[i].key)))
                            ++failures[static_cast<size_t>(t)];
                    met[static_cast<size_t>(t)][static_cast<size_t>((s + t) % kSequences)] = map->Shape();
                    CVariableMap::Destroy(map);
                }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int32_t t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[static_cast<size_t>(t)], 0) << "thread " << t;
        EXPECT_EQ(met[static_cast<size_t>(t)], met[0]) << "thread " << t;
    }
}

namespace {

// Spends the shared shapes' byte budget on maps of distinct first keys, then checks that maps
// needing new shapes take their own and agree with the plain table, and that a shape made before
// is still met. True when all held.
bool SpendTheBudgetAndCheck() {
    CheckedMap early;
    early.Set(1, 1);
    early.Set(2, 2);
    const MemberShape* earlyShape = early->Shape();
    // Every distinct first key makes a shape of its own.
    bool ownSeen = false;
    int32_t key = 1000000;
    for (; !ownSeen && key < 3000000; ++key) {
        RValue* v;
        CVariableMap* map = CVariableMap::CreateWith(key, &v);
        ownSeen = !map->Shape()->IsShared();
        CVariableMap::Destroy(map);
    }
    CheckedMap late, again;
    for (int32_t k = key; k < key + 6; ++k) {
        late.Set(k, k);
        again.Set(k, k);
    }
    late.ExpectAsPlain("past the budget");
    again.Set(1, 9);
    again.Remove(key + 2);
    again.ExpectAsPlain("past the budget, with a removal");
    CheckedMap alike;
    alike.Set(1, 1);
    alike.Set(2, 2);
    return ownSeen && !late->Shape()->IsShared() && alike->Shape() == earlyShape && !::testing::Test::HasFailure();
}

}  // namespace

// Once the shared shapes reach their byte budget, maps that would need a new one take their own
// and behave as before; the shapes made until then are still shared. Run in a child process: the
// budget spent stays spent for the process.
TEST(MemberShapeDeathTest, MapsPastTheByteBudgetTakeOwnShapes) {
    // The maps are freed before the child exits (a leak check may run at its exit).
    EXPECT_EXIT(std::exit(SpendTheBudgetAndCheck() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}
