// ds_containers_test.cpp - the ds container classes: list growth, set, sort and shuffle; map
// lookup, iteration order and deletion by hash; stack, queue compaction and priority ties; the
// index tables and nested destruction.
#include "data/ds/ds_fixture.h"

#include "data/ds/ds_list.h"
#include "data/ds/ds_map.h"
#include "data/ds/ds_priority.h"
#include "data/ds/ds_queue.h"
#include "data/ds/ds_stack.h"
#include "runtime/support/crc32.h"

namespace {

class DsContainers : public DsFixture {};

std::vector<double> Numbers(CDS_List& list) {
    std::vector<double> out;
    for (int32_t i = 0; i < list.GetCount(); ++i) out.push_back(list.GetItem(i)->val);
    return out;
}

TEST_F(DsContainers, ListGrowth) {
    struct Case {
        int adds;
        int32_t capacity;
    };
    // 16 at a time until capacity / 8 exceeds 16.
    const Case cases[] = {{1, 16}, {16, 16}, {17, 32}, {128, 128}, {129, 144}, {145, 162}};
    for (const Case& c : cases) {
        CDS_List list;
        RValue v = Real(1);
        for (int i = 0; i < c.adds; ++i) list.Add(&v);
        EXPECT_EQ(list.GetCapacity(), c.capacity) << c.adds;
        EXPECT_EQ(list.GetCount(), c.adds);
    }
    // Set past the end grows to count + 16; from capacity 136 an add grows by 17.
    CDS_List list;
    RValue v = Real(1);
    list.Set(119, &v, nullptr);
    EXPECT_EQ(list.GetCapacity(), 136);
    while (list.GetCount() < 136) list.Add(&v);
    EXPECT_EQ(list.GetCapacity(), 136);
    list.Add(&v);
    EXPECT_EQ(list.GetCapacity(), 153);
}

TEST_F(DsContainers, ListSetPastTheEndAndStorageAfterDelete) {
    CDS_List list;
    RValue seven = Real(7), prev = Undefined();
    list.Set(5, &seven, &prev);
    EXPECT_EQ(list.GetCount(), 6);
    EXPECT_EQ(prev.kind, KIND_NUMBER);
    EXPECT_EQ(prev.val, 0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(list.GetItem(i)->kind, KIND_NUMBER);
    EXPECT_EQ(list.GetItem(5)->val, 7);

    list.Delete(5);  // the vacated slot becomes the number 0 again
    RValue s = Str("x");
    list.Set(6, &s, nullptr);
    EXPECT_EQ(list.GetItem(5)->kind, KIND_NUMBER);
    EXPECT_EQ(list.GetItem(5)->val, 0);

    list.Clear();  // released slots read undefined when set past the end again
    list.Set(1, &seven, nullptr);
    EXPECT_EQ(list.GetItem(0)->kind, KIND_UNDEFINED);
    Value_Free(&s);
}

TEST_F(DsContainers, ListInsertDeleteReplaceIgnoreBadPositions) {
    CDS_List list;
    RValue a = Real(1), b = Real(2), c = Real(3);
    list.Add(&a);
    list.Add(&c);
    list.Insert(1, &b);
    list.Insert(4, &c);   // past count: nothing
    list.Insert(-1, &c);
    list.Delete(3);
    list.Replace(3, &a);
    EXPECT_EQ(Numbers(list), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(list.GetItem(3), nullptr);
    EXPECT_EQ(list.FindIndex(&c), 2);
    RValue c2 = Real(3 + 1e-9);  // within the precision
    EXPECT_EQ(list.FindIndex(&c2), 2);
}

TEST_F(DsContainers, ListNegativeSetIsARuntimeError) {
    CDS_List list;
    RValue v = Real(1);
    EXPECT_THROW(list.Set(-2, &v, nullptr), ProcessExited);
    EXPECT_EQ(LastMessage(), "DS_LIST index is negative (-2)\n");
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(DsContainers, ListSortStabilityAndMixedKinds) {
    // 2 and 2b differ by less than the precision: ascending keeps them in order, descending
    // reverses them.
    struct Case {
        bool ascending;
        std::vector<int> expectedTags;  // tag of each slot after the sort
    };
    const Case cases[] = {{true, {1, 0, 2}}, {false, {2, 0, 1}}};
    for (const Case& c : cases) {
        CDS_List list;
        RValue two = Real(2), one = Real(1), twoB = Real(2 + 1e-9);
        list.Add(&two);
        list.Add(&one);
        list.Add(&twoB);
        // Tag each slot by its flags word, which moves with the slot.
        list.GetItem(0)->flags = 0;
        list.GetItem(1)->flags = 1;
        list.GetItem(2)->flags = 2;
        list.Sort(c.ascending);
        std::vector<int> tags;
        for (int i = 0; i < 3; ++i) tags.push_back(int(list.GetItem(i)->flags));
        EXPECT_EQ(tags, c.expectedTags) << c.ascending;
    }
    // A text that does not convert compares greater than a number either way.
    CDS_List mixed;
    RValue five = Real(5), x = Str("x"), three = Real(3);
    mixed.Add(&five);
    mixed.Add(&x);
    mixed.Add(&three);
    mixed.Sort(true);
    EXPECT_EQ(mixed.GetItem(0)->val, 3);
    EXPECT_EQ(mixed.GetItem(1)->Kind(), KIND_STRING);
    EXPECT_EQ(mixed.GetItem(2)->val, 5);
    mixed.Sort(false);
    EXPECT_EQ(mixed.GetItem(0)->val, 3);
    Value_Free(&x);
}

TEST_F(DsContainers, ListShuffleFollowsTheSeed) {
    auto shuffled = [](int32_t seed) {
        Random_Seed(seed);
        CDS_List list;
        for (int i = 0; i < 10; ++i) {
            RValue v = Real(i);
            list.Add(&v);
        }
        list.Shuffle();
        return Numbers(list);
    };
    std::vector<double> a = shuffled(42), b = shuffled(42), c = shuffled(43);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    std::vector<double> sorted = a;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Each of the count * 8 steps draws a then b from the generator and swaps them.
    CDS_List two;
    for (int i = 0; i < 10; ++i) {
        RValue v = Real(i);
        two.Add(&v);
    }
    std::vector<double> expect = Numbers(two);
    Random_Seed(42);
    for (int step = 0; step < 80; ++step) {
        uint32_t x = Random_Int(10), y = Random_Int(10);
        std::swap(expect[x], expect[y]);
    }
    Random_Seed(42);
    two.Shuffle();
    EXPECT_EQ(Numbers(two), expect);
}

TEST_F(DsContainers, ListClearDestroysNestedContainersAndFreesTheirIndexes) {
    int32_t l = DsList_Create();
    int32_t m = DsMap_Create();
    int32_t inner = DsList_Create();
    DsList_AddMap(l, m);
    RValue marked = Real(inner);
    marked.kind = KIND_FLAG_DS_LIST;
    g_DsMaps.Get(m)->Add(&marked, &marked);
    g_DsLists.Get(l)->Clear();
    EXPECT_EQ(g_DsMaps.Get(m), nullptr);
    EXPECT_EQ(g_DsLists.Get(inner), nullptr);  // destroyed depth first through the map
    EXPECT_EQ(DsMap_Create(), m);              // the freed index is handed out again
    EXPECT_EQ(g_DsLists.Get(l)->GetCount(), 0);
}

TEST_F(DsContainers, NestedCyclesAreNotFollowed) {
    int32_t a = DsMap_Create();
    int32_t b = DsList_Create();
    RValue self = Real(a);
    self.kind = KIND_FLAG_DS_MAP;
    RValue key = Str("self"), key2 = Str("list");
    g_DsMaps.Get(a)->Add(&key, &self);
    RValue toList = Real(b);
    toList.kind = KIND_FLAG_DS_LIST;
    g_DsMaps.Get(a)->Add(&key2, &toList);
    DsList_AddMap(b, a);  // b owns a, a owns b and itself
    DsMap_Clear(a);
    EXPECT_NE(g_DsMaps.Get(a), nullptr);
    EXPECT_EQ(g_DsLists.Get(b), nullptr);
    g_DsMaps.Get(a)->Add(&key, &self);
    DsMap_Destroy(a);
    EXPECT_EQ(g_DsMaps.Get(a), nullptr);
    Value_Free(&key);
    Value_Free(&key2);
}

TEST_F(DsContainers, MapKeysNeedTheSameHash) {
    CDS_Map map;
    RValue one = Real(1), v = Str("v");
    ASSERT_TRUE(map.Add(&one, &v));
    struct Case {
        RValue key;
        bool found;
    };
    Case cases[] = {{I32(1), true}, {I64(1), true}, {Bool(1), true}, {Real(1 + 1e-9), false}, {Str("1"), false}};
    for (Case& c : cases) {
        EXPECT_EQ(map.Exists(&c.key), c.found) << Describe(c.key);
        Value_Free(&c.key);
    }
    EXPECT_FALSE(map.Add(&one, &one));  // an existing key: nothing changes
    EXPECT_EQ(map.Find(&one)->value.Kind(), KIND_STRING);
    Value_Free(&v);
}

TEST_F(DsContainers, KeyHashes) {
    RValue five = Real(5), missingText = Kind(KIND_STRING);
    const double fiveReal = 5;
    const uint32_t realFive = CRC32_Buffer(&fiveReal, 8);
    struct Case {
        RValue v;
        uint32_t hash;
    };
    Case cases[] = {
        {Real(5), realFive}, {I32(5), realFive}, {I64(5), realFive}, {Bool(5), realFive},
        {Str(""), 0xFFFFFFFFu}, {missingText, 0xFFFFFFFFu}, {Str("ab"), CRC32_Buffer("ab", 2)},
        {Undefined(), 0}, {Unset(), 0}, {Ptr(0x1234), 0},
    };
    const uint64_t pointer = 0x1234;
    cases[9].hash = CRC32_Buffer(&pointer, 8);
    for (Case& c : cases) {
        EXPECT_EQ(Value_Hash(&c.v), c.hash) << Describe(c.v);
        Value_Free(&c.v);
    }
    RValue near = Real(5 + 1e-9);
    EXPECT_NE(Value_Hash(&near), Value_Hash(&five));
}

TEST_F(DsContainers, MapIterationOrderFollowsBuckets) {
    // Two keys in one bucket keep their insertion order; buckets go in ascending order.
    CDS_Map map(1);
    RValue b = Str("b"), a = Str("a"), n = Real(0);
    map.Add(&b, &n);
    map.Add(&a, &n);
    EXPECT_STREQ(map.FindFirst()->key.str->text, "b");
    EXPECT_STREQ(map.FindLast()->key.str->text, "a");
    EXPECT_STREQ(map.FindNext(&b)->key.str->text, "a");
    EXPECT_EQ(map.FindNext(&a), nullptr);
    EXPECT_EQ(map.FindPrevious(&b), nullptr);
    EXPECT_STREQ(map.FindPrevious(&a)->key.str->text, "b");

    CDS_Map wide(16);
    std::vector<std::string> keys = {"k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7"};
    for (const std::string& k : keys) {
        RValue key = Str(k.c_str());
        wide.Add(&key, &n);
        Value_Free(&key);
    }
    uint32_t lastBucket = 0;
    int seen = 0;
    wide.ForEach([&](const CDS_Map::Entry* e) {
        uint32_t bucket = Value_Hash(&e->key) & 15;
        EXPECT_GE(bucket, lastBucket);
        lastBucket = bucket;
        ++seen;
    });
    EXPECT_EQ(seen, 8);
    EXPECT_EQ(CDS_Map(100).GetBucketCount(), 128);  // rounded up to a power of two
    EXPECT_EQ(CDS_Map(0).GetBucketCount(), 1);
    Value_Free(&a);
    Value_Free(&b);
}

TEST_F(DsContainers, MapDeleteRemovesByHashAlone) {
    CDS_Map map;
    RValue stored = Real(1), v = Real(5);
    map.Add(&stored, &v);
    RValue sameHash = I32(1);  // a different kind with the same hash
    map.Delete(&sameHash);
    EXPECT_EQ(map.GetCount(), 0);
    RValue other = Real(2);
    map.Add(&stored, &v);
    map.Delete(&other);
    EXPECT_EQ(map.GetCount(), 1);
}

TEST_F(DsContainers, MapSetReplaceAndAssign) {
    CDS_Map map;
    RValue k = Real(1), k2 = I32(1), two = Real(2), five = Real(5), prev = Undefined();
    map.Set(&k, &five, &prev);
    EXPECT_EQ(prev.val, 5);  // a missing key answers the new value
    map.Set(&k2, &two, &prev);
    EXPECT_EQ(prev.val, 5);
    EXPECT_EQ(map.FindFirst()->key.Kind(), KIND_INT32);  // the stored key is replaced too
    EXPECT_TRUE(map.Replace(&k, &five));
    RValue k3 = Real(3);
    EXPECT_FALSE(map.Replace(&k3, &five));
    CDS_Map copy;
    copy.Add(&two, &two);
    copy.Assign(&map);
    EXPECT_EQ(copy.GetCount(), 2);
    EXPECT_FALSE(copy.Exists(&two));
    EXPECT_EQ(copy.Find(&k)->value.val, 5);
}

TEST_F(DsContainers, StackPushPopAndGrowth) {
    CDS_Stack stack;
    for (int i = 0; i < 17; ++i) {
        RValue v = Real(i);
        stack.Push(&v);
    }
    EXPECT_EQ(stack.GetCapacity(), 32);
    for (int i = 16; i >= 0; --i) {
        RValue* top = stack.Pop();
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->val, i);
    }
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_EQ(stack.Top(), nullptr);
}

TEST_F(DsContainers, QueueCompaction) {
    struct Case {
        int enqueued, dequeued;
        int32_t head, tail;
    };
    const Case cases[] = {
        {40, 21, 0, 19},   // head 21 > 16 and > 40 / 2: compacted on the 21st dequeue
        {34, 17, 17, 34},  // 17 is not above 34 / 2
        {40, 20, 20, 40},
        {10, 10, 10, 10},  // head never above 16
    };
    for (const Case& c : cases) {
        CDS_Queue q;
        for (int i = 0; i < c.enqueued; ++i) {
            RValue v = Real(i);
            q.Enqueue(&v);
        }
        RValue* last = nullptr;
        for (int i = 0; i < c.dequeued; ++i) last = q.Dequeue();
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->val, c.dequeued - 1) << c.enqueued << "/" << c.dequeued;
        EXPECT_EQ(q.GetHeadIndex(), c.head) << c.enqueued << "/" << c.dequeued;
        EXPECT_EQ(q.GetTailIndex(), c.tail) << c.enqueued << "/" << c.dequeued;
        if (!q.Empty()) {
            EXPECT_EQ(q.Head()->val, c.dequeued);
            EXPECT_EQ(q.Tail()->val, c.enqueued - 1);
        }
    }
    CDS_Queue empty;
    EXPECT_EQ(empty.Dequeue(), nullptr);
}

TEST_F(DsContainers, PriorityTiesAndRemoval) {
    CDS_Priority pq;
    const double priorities[] = {3, 7, 7, 1};
    for (int i = 0; i < 4; ++i) {
        RValue v = Real(10 + i), p = Real(priorities[i]);
        pq.Add(&v, &p);
    }
    EXPECT_EQ(pq.FindMax()->val, 11);  // the first 7
    EXPECT_EQ(pq.FindMin()->val, 13);
    RValue out = Undefined();
    pq.DeleteMax(&out);
    EXPECT_EQ(out.val, 11);
    EXPECT_EQ(pq.FindMax()->val, 12);
    RValue moved = Real(13);
    EXPECT_EQ(pq.FindPriority(&moved)->val, 1);  // the last item moved into place 1
    RValue missing = Real(99), p = Real(0);
    pq.ChangePriority(&missing, &p);
    pq.DeleteValue(&missing);
    EXPECT_EQ(pq.GetCount(), 3);
    pq.ChangePriority(&moved, &p);
    EXPECT_EQ(pq.FindPriority(&moved)->val, 0);
    pq.DeleteValue(&moved);
    EXPECT_EQ(pq.GetCount(), 2);
    CDS_Priority empty;
    empty.DeleteMin(&out);
    EXPECT_EQ(out.kind, KIND_NUMBER);
    EXPECT_EQ(out.val, 0);
    EXPECT_EQ(empty.FindMin(), nullptr);
}

TEST_F(DsContainers, IndexTablesReuseTheLowestFreeSlot) {
    int32_t m0 = DsMap_Create(), m1 = DsMap_Create(), m2 = DsMap_Create();
    EXPECT_EQ(m2, 2);
    DsMap_Destroy(m1);
    EXPECT_EQ(DsMap_Create(), m1);
    EXPECT_EQ(g_DsMaps.count, 3);
    (void)m0;
    for (int i = 0; i < 17; ++i) DsList_Create();
    EXPECT_EQ(g_DsLists.capacity, 32);
    EXPECT_EQ(DsList_CountLive(), 17);
    EXPECT_EQ(DsMap_Get(3), nullptr);  // between count and capacity
    EXPECT_FALSE(DsMap_AddNumber(3, "k", 1));
    EXPECT_FALSE(DsMap_AddNumber(m0, nullptr, 1));
    EXPECT_TRUE(DsMap_AddNumber(m0, "k", 1));
}

TEST_F(DsContainers, CreateFromPairsKeepsTheFirstKeyAndPrefersText) {
    int32_t m = DsMap_CreateFromPairs(2, "id", 5.0, (const char*)nullptr, "id", 7.0, (const char*)nullptr);
    CDS_Map* map = DsMap_Get(m);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetCount(), 1);
    RValue id = Str("id");
    EXPECT_EQ(map->Find(&id)->value.val, 5);
    int32_t s = DsMap_CreateFromPairs(1, "status", 200.0, "200");
    RValue status = Str("status");
    EXPECT_EQ(DsMap_Get(s)->Find(&status)->value.Kind(), KIND_STRING);
    Value_Free(&id);
    Value_Free(&status);
}

TEST_F(DsContainers, FreeAllEmptiesEveryTable) {
    DsMap_Create();
    DsList_Create();
    DsStack_Create();
    DsGrid_Create(2, 2);
    g_AsyncLoadMap = 0;
    DS_FreeAll();
    EXPECT_EQ(DsMap_CountLive() + DsList_CountLive() + DsStack_CountLive() + DsGrid_CountLive(), 0);
    EXPECT_EQ(g_AsyncLoadMap, -1);
    EXPECT_EQ(g_NetworkEventMap, -1);
    for (int type = 1; type <= 6; ++type) EXPECT_EQ(Num(Call("ds_exists", {Real(0), Real(type)})), 0) << type;
}

TEST_F(DsContainers, StackAccessorsOfCompiledCode) {
    int32_t s = DsStack_Create();
    RValue index = Real(s), a = Real(1), b = Real(2);
    RValue* args[] = {&index, &a, &b};
    DsStack_PushForCode(args, 3);
    EXPECT_EQ(DsStack_PopForCode(s)->val, 2);
    EXPECT_EQ(DsStack_PopForCode(s)->val, 1);
    RValue* zero = DsStack_PopForCode(s);
    EXPECT_EQ(zero->kind, KIND_NUMBER);
    EXPECT_EQ(zero->val, 0);
    DsStack_PushForCode(args, 1);
    EXPECT_EQ(TakeErrors(), 1);
    EXPECT_EQ(DsStack_PopForCode(s + 1), nullptr);
    EXPECT_EQ(LastMessage(), DS_MSG_NO_INDEX);
}

}  // namespace
