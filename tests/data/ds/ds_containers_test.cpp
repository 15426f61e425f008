// ds_containers_test.cpp - the ds container classes: list growth, set, sort and shuffle; map
// lookup, iteration order and deletion by hash; stack, queue compaction and priority ties; the
// index tables and nested destruction.
#include "data/ds/ds_fixture.h"

#include "data/ds/ds_list.h"
#include "data/ds/ds_map.h"
#include "data/ds/ds_priority.h"
#include "data/ds/ds_queue.h"
#include "data/ds/ds_stack.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/crc32.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <random>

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

// Copying a short list over a long one releases the long one's items past the copied storage:
// none leaks, and growing the list again shows released slots, not the old items.
TEST_F(DsContainers, ListCopyOverALongerListReleasesItsTail) {
    CDS_List longer, shorter;
    for (int i = 0; i < 40; ++i) {
        RValue s = Str("old");
        longer.Add(&s);
        Value_Free(&s);
    }
    RValue one = Real(1);
    shorter.Add(&one);
    ASSERT_LT(shorter.GetCapacity(), 39);
    longer.Assign(&shorter);
    EXPECT_EQ(longer.GetCount(), 1);
    longer.Set(39, &one, nullptr);
    for (int i = shorter.GetCapacity(); i < 39; ++i) EXPECT_EQ(longer.GetItem(i)->kind, KIND_UNDEFINED) << i;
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

// A map owns the containers marked in its values only while it holds them: one deleted from it,
// still waiting in its chain beside plain deleted entries, is no longer its to destroy.
TEST_F(DsContainers, DeletedNestedContainersOutliveTheirMap) {
    for (bool destroy : {false, true}) {
        int32_t m = DsMap_Create();
        int32_t inner = DsList_Create();
        RValue marked = Real(inner), plain = Real(1), key = Str("list"), other = Str("n");
        marked.kind |= KIND_FLAG_DS_LIST;
        g_DsMaps.Get(m)->Add(&other, &plain);
        g_DsMaps.Get(m)->Add(&key, &marked);
        g_DsMaps.Get(m)->Delete(&other);
        g_DsMaps.Get(m)->Delete(&key);
        if (destroy) DsMap_Destroy(m);
        else DsMap_Clear(m);
        EXPECT_NE(g_DsLists.Get(inner), nullptr) << (destroy ? "destroyed" : "cleared");
        if (!destroy) DsMap_Destroy(m);
        Value_Free(&key);
        Value_Free(&other);
    }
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

TEST_F(DsContainers, MapDeleteRemovesOnlyTheEntryAFindAnswers) {
    CDS_Map map;
    RValue stored = Real(1), v = Real(5);
    map.Add(&stored, &v);
    RValue sameKey = I32(1);  // another kind that compares equal, with the same hash
    map.Delete(&sameKey);
    EXPECT_EQ(map.GetCount(), 0);
    RValue other = Real(2);
    map.Add(&stored, &v);
    map.Delete(&other);
    EXPECT_EQ(map.GetCount(), 1);
    // Two texts whose sums collide: deleting one leaves the other, in either order of insertion.
    for (bool firstFirst : {true, false}) {
        CDS_Map texts;
        RValue first = Str("k97872"), second = Str("k15860000"), one = Real(1), two = Real(2);
        ASSERT_EQ(Value_Hash(&first), Value_Hash(&second));
        texts.Add(firstFirst ? &first : &second, firstFirst ? &one : &two);
        texts.Add(firstFirst ? &second : &first, firstFirst ? &two : &one);
        texts.Delete(&second);
        EXPECT_EQ(texts.GetCount(), 1);
        ASSERT_NE(texts.Find(&first), nullptr);
        EXPECT_EQ(texts.Find(&first)->value.val, 1);
        EXPECT_EQ(texts.Find(&second), nullptr);
        Value_Free(&first);
        Value_Free(&second);
    }
}

TEST_F(DsContainers, DeletedTextsAreReleasedWhenTheMapClearsOrEnds) {
    // A delete holds its texts back for a while: once the map is cleared, emptied by a copy or
    // destroyed, every count it took is given back, whatever the number of deletes before. A
    // value holding anything but a text (an array here) is given back by the delete itself, and
    // a deleted node used again for another entry gives back nothing twice.
    enum Ending { CLEARED, ASSIGNED, DESTROYED };
    for (bool arrayValue : {false, true}) {
        for (Ending ending : {CLEARED, ASSIGNED, DESTROYED}) {
            for (int deletes : {1, 16, 17, 40, 70}) {
                RValue key = Str("key"), value = Str("a text value"), array = Undefined();
                array.arr = Array_NewRecord(&array);
                array.kind = KIND_ARRAY;
                const RValue* stored = arrayValue ? &array : &value;
                auto* map = new CDS_Map();
                for (int i = 0; i < deletes; ++i) {
                    RValue other = Real(i);  // a second entry, so nodes are used again in turns
                    map->Set(&key, stored, nullptr);
                    map->Set(&other, stored, nullptr);
                    map->Delete(&key);
                    map->Delete(&other);
                    if (arrayValue) {
                        EXPECT_EQ(array.arr->refCount.load(), 1) << deletes;
                    }
                }
                map->Set(&key, stored, nullptr);
                if (ending == CLEARED) map->Clear();
                if (ending == ASSIGNED) {
                    CDS_Map empty;
                    map->Assign(&empty);
                }
                if (ending == DESTROYED) delete map;
                EXPECT_EQ(key.str->refCount.load(), 1) << ending << " " << deletes;
                EXPECT_EQ(value.str->refCount.load(), 1) << ending << " " << deletes;
                EXPECT_EQ(array.arr->refCount.load(), 1) << ending << " " << deletes;
                if (ending != DESTROYED) {
                    EXPECT_EQ(map->GetCount(), 0);
                    delete map;
                }
                Value_Free(&key);
                Value_Free(&value);
                Value_Free(&array);
            }
        }
    }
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

TEST_F(DsContainers, MapTextKeysOfEveryLengthMatchByTheirWholeText) {
    // Short texts are compared beside the entry, longer ones through their record: texts that
    // share their first bytes across that line must stay apart, and a key made anew finds its
    // entry whatever its length.
    const std::string prefix15(15, 'p');
    const std::vector<std::string> texts = {"", "a", std::string(14, 'x'), prefix15, prefix15 + "q",
                                            prefix15 + "r", prefix15 + "qq", std::string(40, 'z'), prefix15.substr(0, 14)};
    CDS_Map map;
    for (size_t i = 0; i < texts.size(); ++i) {
        RValue key = Str(texts[i].c_str()), value = Real(double(i));
        ASSERT_TRUE(map.Add(&key, &value)) << texts[i];
        Value_Free(&key);
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        RValue key = Str(texts[i].c_str()), value = Real(100.0 + double(i));
        const CDS_Map::Entry* e = map.Find(&key);
        ASSERT_NE(e, nullptr) << texts[i];
        EXPECT_EQ(e->value.val, double(i)) << texts[i];
        map.Set(&key, &value, nullptr);  // a record of its own with the same text: one entry still
        EXPECT_EQ(map.Find(&key)->value.val, 100.0 + double(i)) << texts[i];
        EXPECT_STREQ(map.Find(&key)->key.str->text, texts[i].c_str());
        Value_Free(&key);
    }
    EXPECT_EQ(map.GetCount(), int32_t(texts.size()));
    for (const char* absent : {"b", "ppppppppppppppps", "ppppppppppppppp\x01"}) {
        RValue key = Str(absent);
        EXPECT_FALSE(map.Exists(&key)) << absent;
        Value_Free(&key);
    }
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
    EXPECT_EQ(g_NetworkEventMap.index, -1);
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

// ---- NaN inside the containers ----

RValue NaNWithBits(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    RValue v;
    Value_InitUndefined(&v);
    Value_SetReal(&v, d);
    return v;
}

TEST_F(DsContainers, TwoNaNsAreEqualInMapsListsAndPriorityQueues) {
    // The quiet NaN of 0/0 and a NaN with other payload bits: one key, found either way.
    RValue nanA = NaNWithBits(0x7FF8000000000000ull), nanB = NaNWithBits(0xFFF8000000000123ull);
    EXPECT_EQ(Value_Hash(&nanA), Value_Hash(&nanB));

    CDS_Map map(1);  // one bucket: the NaN sits between the other keys in the walk
    RValue one = Real(1), two = Real(2), a = Str("a"), v = Real(7);
    map.Add(&one, &v);
    map.Add(&nanA, &v);
    map.Add(&two, &v);
    map.Add(&a, &v);
    EXPECT_FALSE(map.Add(&nanB, &one));  // already there
    ASSERT_NE(map.Find(&nanB), nullptr);
    EXPECT_EQ(map.Find(&nanB)->value.val, 7);
    int walked = 0;
    for (CDS_Map::Entry* e = map.FindFirst(); e; e = map.FindNext(&e->key)) ++walked;
    EXPECT_EQ(walked, 4);
    EXPECT_EQ(map.FindPrevious(&nanB)->key.val, 1);
    map.Delete(&nanB);
    EXPECT_EQ(map.GetCount(), 3);

    CDS_List list;
    list.Add(&one);
    list.Add(&nanA);
    EXPECT_EQ(list.FindIndex(&nanB), 1);

    CDS_Priority pq;
    pq.Add(&one, &one);
    pq.Add(&nanA, &two);
    ASSERT_NE(pq.FindPriority(&nanB), nullptr);
    EXPECT_EQ(pq.FindPriority(&nanB)->val, 2);
    pq.DeleteValue(&nanB);
    EXPECT_EQ(pq.GetCount(), 1);
    Value_Free(&a);
}

// ---- limits ----

TEST_F(DsContainers, RequestsPastTheItemLimitAreReportedAndChangeNothing) {
    struct Case {
        const char* name;
        int32_t position;
    };
    const Case cases[] = {{"largest position", INT32_MAX}, {"3e8", 300000000}, {"just past", int32_t(DS_MAX_ITEMS)}};
    for (const Case& c : cases) {
        CDS_List list;
        RValue x = Real(1);
        list.Add(&x);
        list.Set(c.position, &x, nullptr);
        EXPECT_EQ(list.GetCount(), 1) << c.name;
        EXPECT_EQ(TakeErrors(), 1) << c.name;
        EXPECT_NE(LastMessage().find("ds_list"), std::string::npos) << c.name;
    }
    // A grid past the limit is not made: -1 after the report, never an empty grid.
    struct GridCase {
        double width, height;
        double answer;
    };
    const GridCase grids[] = {{16384, 16384, -1}, {1e6, 1e6, -1}, {8193, 8192, -1}, {4, 3, 0}};
    for (const GridCase& g : grids) {
        EXPECT_EQ(Num(Call("ds_grid_create", {Real(g.width), Real(g.height)})), g.answer) << g.width;
        EXPECT_EQ(TakeErrors(), g.answer < 0 ? 1 : 0) << g.width;
    }
    int32_t grid = DsGrid_Create(2, 2);
    Drop(Call("ds_grid_resize", {Real(grid), Real(1e6), Real(1e6)}));
    EXPECT_EQ(TakeErrors(), 1);
    EXPECT_EQ(Num(Call("ds_grid_width", {Real(grid)})), 2);  // unchanged
}

// ---- list sort: merge order equals the insertion order ----

// The plain insertion sort whose order the list sort keeps, tags moving with the slots.
std::vector<int> InsertionOrder(std::vector<RValue> items, bool ascending) {
    for (size_t i = 1; i < items.size(); ++i)
        for (size_t j = i; j >= 1; --j) {
            int d = Ds_Compare(&items[j - 1], &items[j]);
            if (ascending ? d <= 0 : d > 0) break;
            std::swap(items[j - 1], items[j]);
        }
    std::vector<int> tags;
    for (const RValue& v : items) tags.push_back(int(v.flags));
    return tags;
}

std::vector<int> SortedTags(const std::vector<RValue>& items, bool ascending) {
    CDS_List list;
    for (size_t i = 0; i < items.size(); ++i) {
        list.Add(&items[i]);
        list.GetItem(int32_t(i))->flags = items[i].flags;
    }
    list.Sort(ascending);
    std::vector<int> tags;
    for (int32_t i = 0; i < list.GetCount(); ++i) tags.push_back(int(list.GetItem(i)->flags));
    return tags;
}

TEST_F(DsContainers, ListSortKeepsTheInsertionOrderOfEqualItems) {
    // Small tables written out: ascending keeps equal items in order, descending reverses them.
    struct Case {
        std::vector<double> values;
        bool ascending;
        std::vector<int> tags;
    };
    const Case cases[] = {
        {{1, 1, 1}, true, {0, 1, 2}},
        {{1, 1, 1}, false, {2, 1, 0}},
        {{2, 1, 2, 1}, true, {1, 3, 0, 2}},
        {{2, 1, 2, 1}, false, {2, 0, 3, 1}},
    };
    for (const Case& c : cases) {
        std::vector<RValue> items;
        for (size_t i = 0; i < c.values.size(); ++i) {
            items.push_back(Real(c.values[i]));
            items.back().flags = uint32_t(i);
        }
        EXPECT_EQ(SortedTags(items, c.ascending), c.tags);
    }
    // Long lists with many equal keys (several merge levels), numbers within the precision of each
    // other, and texts mixed with numbers: the same order as the insertion sort, both ways.
    std::mt19937 random(7);
    struct Shape {
        const char* name;
        int count;
        int distinct;
        bool nearTwins;
        bool texts;
    };
    const Shape shapes[] = {
        {"few keys", 300, 3, false, false}, {"many keys", 1000, 50, false, false},
        {"near twins", 257, 5, true, false}, {"texts", 200, 4, false, true}, {"one run", 16, 2, false, false},
    };
    for (const Shape& shape : shapes) {
        std::vector<RValue> items;
        for (int i = 0; i < shape.count; ++i) {
            int k = int(random() % uint32_t(shape.distinct));
            RValue v = shape.texts && k == 0 ? Str("t") : Real(k + (shape.nearTwins && (random() & 1) ? 1e-9 : 0));
            v.flags = uint32_t(i);
            items.push_back(v);
        }
        for (bool ascending : {true, false})
            EXPECT_EQ(SortedTags(items, ascending), InsertionOrder(items, ascending)) << shape.name << ascending;
        for (RValue& v : items) Value_Free(&v);
    }
}

// ---- map: index and cursor against the plain walk ----

// What a walk from the first entry answers for next (or previous) of `key`.
const CDS_Map::Entry* WalkAnswer(const CDS_Map& map, const RValue* key, bool next) {
    std::vector<const CDS_Map::Entry*> order;
    map.ForEach([&](const CDS_Map::Entry* e) { order.push_back(e); });
    for (size_t i = 0; i < order.size(); ++i) {
        if (Ds_Compare(&order[i]->key, key) != 0) continue;
        if (next) return i + 1 < order.size() ? order[i + 1] : nullptr;
        return i > 0 ? order[i - 1] : nullptr;
    }
    return nullptr;
}

// Walks the whole map forwards and backwards by the answered keys, checking each step. Keys that
// compare equal to an earlier key send the walk back there, so it is cut after count steps.
int CheckWalks(const CDS_Map& map, const char* name) {
    int steps = 0;
    for (const CDS_Map::Entry* e = map.FindFirst(); e && steps < map.GetCount(); ++steps) {
        RValue key = e->key;  // bitwise: the stored key itself, as a script passes it back
        const CDS_Map::Entry* expected = WalkAnswer(map, &key, true);
        e = map.FindNext(&key);
        EXPECT_EQ(e, expected) << name << " step " << steps;
        if (e != expected) break;
    }
    int back = 0;
    for (const CDS_Map::Entry* e = map.FindLast(); e && back < map.GetCount(); ++back) {
        RValue key = e->key;
        const CDS_Map::Entry* expected = WalkAnswer(map, &key, false);
        e = map.FindPrevious(&key);
        EXPECT_EQ(e, expected) << name << " backwards";
        if (e != expected) break;
    }
    return steps;
}

TEST_F(DsContainers, MapWalksMatchThePlainWalkWhateverTheKeys) {
    struct Case {
        const char* name;
        std::vector<RValue> keys;
    };
    std::vector<Case> cases;
    cases.push_back({"numbers", {Real(1), Real(2), Real(3), Real(0.5)}});
    cases.push_back({"near twins", {Real(1), Real(2), Real(1 + 1e-9), Real(3)}});  // two keys, equal
    cases.push_back({"number and its text", {Str("5"), Real(4), Real(5), Str("x")}});
    cases.push_back({"integers and bools", {I32(3), Real(2), Bool(1), Str("1"), I64(9)}});
    cases.push_back({"texts", {Str("b"), Str("a"), Str(""), Str("true"), Str("0x10")}});
    cases.push_back({"other kinds", {Undefined(), Ptr(0x10), Real(std::numeric_limits<double>::infinity()),
                                     NaNWithBits(0x7FF8000000000000ull)}});
    for (int32_t buckets : {1, 4, 256}) {
        for (Case& c : cases) {
            CDS_Map map(buckets);
            RValue v = Real(0);
            for (RValue& k : c.keys) map.Add(&k, &v);
            CheckWalks(map, c.name);
        }
    }
    for (Case& c : cases)
        for (RValue& k : c.keys) Value_Free(&k);

    // A legacy text may store one key twice: the walk answers after the first of them.
    CDS_Map twice(1);
    RValue k = Str("k"), other = Str("o"), v = Real(0);
    twice.Insert(&k, &v, Value_Hash(&k));
    twice.Insert(&other, &v, Value_Hash(&other));
    twice.Insert(&k, &v, Value_Hash(&k));
    CDS_Map::Entry* first = twice.FindFirst();
    EXPECT_STREQ(twice.FindNext(&first->key)->key.str->text, "o");
    CDS_Map::Entry* second = twice.FindNext(&other);
    EXPECT_NE(second, first);
    EXPECT_STREQ(twice.FindNext(&second->key)->key.str->text, "o");  // after the first k, not the second
    Value_Free(&k);
    Value_Free(&other);
}

TEST_F(DsContainers, MapIndexFollowsAddsAndDeletesAtAnySize) {
    // Thousands of keys in 256 buckets, added and deleted at random beside a reference.
    CDS_Map map;
    std::map<int, int> reference;
    std::mt19937 random(11);
    for (int step = 0; step < 40000; ++step) {
        int k = int(random() % 5000);
        RValue key = (k & 1) ? Real(k) : Str(std::to_string(k * 31).c_str());
        RValue value = Real(step);
        if (random() % 3 == 0) {
            map.Delete(&key);
            reference.erase(k);
        } else if (map.Add(&key, &value)) {
            reference[k] = step;
        }
        Value_Free(&key);
    }
    ASSERT_EQ(map.GetCount(), int32_t(reference.size()));
    for (const auto& [k, step] : reference) {
        RValue key = (k & 1) ? Real(k) : Str(std::to_string(k * 31).c_str());
        const CDS_Map::Entry* e = map.Find(&key);
        ASSERT_NE(e, nullptr) << k;
        EXPECT_EQ(e->value.val, step);
        Value_Free(&key);
    }
    EXPECT_EQ(CheckWalks(map, "large"), int(reference.size()));
    // A change between steps is seen by the next step.
    CDS_Map::Entry* first = map.FindFirst();
    RValue firstKey;
    Value_InitUndefined(&firstKey);
    Value_Assign(&firstKey, &first->key);
    CDS_Map::Entry* second = map.FindNext(&firstKey);
    RValue secondKey;
    Value_InitUndefined(&secondKey);
    Value_Assign(&secondKey, &second->key);
    map.Delete(&secondKey);
    EXPECT_EQ(map.FindNext(&firstKey), WalkAnswer(map, &firstKey, true));
    EXPECT_EQ(map.FindNext(&secondKey), nullptr);  // no longer there
    Value_Free(&firstKey);
    Value_Free(&secondKey);
}

}  // namespace

namespace {

// Entries that share a hash (a legacy text's repeated keys share the index hash too; texts given
// a colliding stored hash share only that) must be met in insertion order by Find and Delete while
// the lookup index grows, wraps and shifts entries back: a few keys repeated many times make long
// runs that cross the index's end.
TEST_F(DsContainers, SharedHashesKeepInsertionOrderThroughGrowthAndDeletes) {
    struct Stored {
        std::string text;
        int carrier;
        double value;
    };
    const int kCarriers = 5;
    std::vector<RValue> carriers;
    std::vector<uint32_t> hashes;
    for (int c = 0; c < kCarriers; ++c) {
        carriers.push_back(Str(("h" + std::to_string(c)).c_str()));
        hashes.push_back(Value_Hash(&carriers.back()));
    }
    CDS_Map map(1);  // one bucket: the walk is the insertion order
    std::vector<Stored> reference;
    std::mt19937 random(5);
    for (int step = 0; step < 3000; ++step) {
        int c = int(random() % kCarriers);
        if (random() % 3 == 0) {
            // Only the carrier's own text goes: the texts that merely share its hash stay.
            map.Delete(&carriers[size_t(c)]);
            for (auto it = reference.begin(); it != reference.end(); ++it)
                if (it->carrier == c && it->text == "h" + std::to_string(c)) {
                    reference.erase(it);
                    break;
                }
        } else {
            // Mostly the carrier's own text again, else a text only the forced stored hash joins to it.
            std::string text = random() % 3 ? "h" + std::to_string(c) : "h" + std::to_string(c) + "#" + std::to_string(step);
            RValue key = Str(text.c_str()), value = Real(step);
            ASSERT_TRUE(map.Insert(&key, &value, hashes[size_t(c)]));
            reference.push_back({text, c, double(step)});
            Value_Free(&key);
        }
        if (step % 97 != 0 && step != 2999) continue;
        std::vector<std::string> walked;
        map.ForEach([&](const CDS_Map::Entry* e) { walked.push_back(e->key.str->text); });
        ASSERT_EQ(walked.size(), reference.size()) << step;
        for (size_t i = 0; i < walked.size(); ++i) ASSERT_EQ(walked[i], reference[i].text) << step;
        for (int k = 0; k < kCarriers; ++k) {
            const Stored* expected = nullptr;
            for (const Stored& s : reference)
                if (s.carrier == k && s.text == "h" + std::to_string(k)) {
                    expected = &s;
                    break;
                }
            const CDS_Map::Entry* found = map.Find(&carriers[size_t(k)]);
            ASSERT_EQ(found != nullptr, expected != nullptr) << step << " h" << k;
            if (found) {
                EXPECT_EQ(found->value.val, expected->value) << step << " h" << k;
            }
        }
    }
    for (RValue& c : carriers) Value_Free(&c);
}

}  // namespace

namespace {

// Lookups probe the index with a cheap hash of a text's bytes, while the stored hash (buckets,
// order, saved texts) stays Value_Hash: whether a key finds a stored one must not change. Keys of
// one kind meet by comparison; a text and another kind that compare equal meet only when their
// stored hashes do, even when the index hashes coincide; the entry a find answers is the one a
// delete removes, also after the index grew past the key.
TEST_F(DsContainers, MapFindsTheKeysItAlwaysFoundWhateverTheIndexHash) {
    // Reads as 5 exactly; its index hash is the stored hash of the number 5 (a searched-for
    // coincidence), its stored hash is not.
    const char* kFiveLookalike = "5.0000000000000000000003471456867";
    RValue lookalike = Str(kFiveLookalike), five = Real(5);
    ASSERT_EQ(CDS_Map::IndexHash(&lookalike), Value_Hash(&five));
    ASSERT_NE(Value_Hash(&lookalike), Value_Hash(&five));
    ASSERT_EQ(Ds_Compare(&lookalike, &five), 0);
    Value_Free(&lookalike);
    // A record whose length runs past a NUL: its text is what stands before the NUL.
    auto cutText = [](const char* bytes, size_t length) {
        RValue v = Kind(KIND_STRING);
        v.str = StringRecord::New(bytes, length);
        return v;
    };
    struct Case {
        const char* name;
        RValue stored, probe;
        bool meets;
    };
    Case cases[] = {
        {"text and a record cut by a NUL", Str("ab"), cutText("ab\0cd", 5), true},
        {"record cut by a NUL and its text", cutText("ab\0cd", 5), Str("ab"), true},
        {"long text and a record cut by a NUL", Str(std::string(20, 'w').c_str()),
         cutText((std::string(20, 'w') + std::string(1, '\0') + "tail").c_str(), 25), true},
        {"record cut by a NUL and another text", cutText("ab\0cd", 5), Str("ab\x01" "cd"), false},
        {"same text, own record", Str("key_17"), Str("key_17"), true},
        {"long text", Str(std::string(40, 'q').c_str()), Str(std::string(40, 'q').c_str()), true},
        {"long texts apart at the end", Str((std::string(40, 'q') + "a").c_str()), Str((std::string(40, 'q') + "b").c_str()), false},
        {"empty text and no text", Str(""), Kind(KIND_STRING), true},
        {"no text and empty text", Kind(KIND_STRING), Str(""), true},
        {"integer and real", I32(5), Real(5), true},
        {"real and 64-bit integer", Real(5), I64(5), true},
        {"bool and real", Bool(1), Real(1), true},
        {"real and its text", Real(5), Str("5"), false},
        {"text and its real", Str("5"), Real(5), false},
        {"real and a text of the same index hash", Real(5), Str(kFiveLookalike), false},
        {"text of the same index hash and the real", Str(kFiveLookalike), Real(5), false},
        {"texts that differ", Str("a"), Str("b"), false},
    };
    for (Case& c : cases) {
        CDS_Map map;
        RValue value = Real(-1);
        ASSERT_TRUE(map.Add(&c.stored, &value)) << c.name;
        // Fillers after the key: the index grows several times past it.
        for (int i = 0; i < 300; ++i) {
            RValue filler = i & 1 ? Real(1000 + i) : Str(("filler_" + std::to_string(i)).c_str());
            RValue v = Real(i);
            ASSERT_TRUE(map.Add(&filler, &v)) << c.name << " " << i;
            Value_Free(&filler);
        }
        const CDS_Map::Entry* found = map.Find(&c.probe);
        EXPECT_EQ(found != nullptr, c.meets) << c.name;
        if (found) {
            EXPECT_EQ(found->value.val, -1) << c.name;
        }
        EXPECT_EQ(map.Add(&c.probe, &value), !c.meets) << c.name;
        CheckWalks(map, c.name);
        // A delete by the probe removes the stored key only when a find met it.
        const int32_t before = map.GetCount();
        map.Delete(&c.probe);
        EXPECT_EQ(map.GetCount(), before - 1) << c.name;
        EXPECT_EQ(map.Exists(&c.stored), !c.meets) << c.name;
        for (int i = 0; i < 300; ++i) {
            RValue filler = i & 1 ? Real(1000 + i) : Str(("filler_" + std::to_string(i)).c_str());
            const CDS_Map::Entry* e = map.Find(&filler);
            ASSERT_NE(e, nullptr) << c.name << " " << i;
            EXPECT_EQ(e->value.val, i) << c.name;
            Value_Free(&filler);
        }
        Value_Free(&c.stored);
        Value_Free(&c.probe);
    }
    Value_Free(&five);

    // A legacy text keeps a repeated key twice: finds and deletes meet them in the text's order.
    CDS_Map legacy;
    ASSERT_TRUE(legacy.ReadFromString("1:41:4000000000000000,1:42:0000000000000000,1:41:3FF0000000000000"));
    RValue a = Str("A");
    for (double expected : {2.0, 1.0}) {
        ASSERT_NE(legacy.Find(&a), nullptr) << expected;
        EXPECT_EQ(legacy.Find(&a)->value.val, expected);
        legacy.Delete(&a);
    }
    EXPECT_EQ(legacy.Find(&a), nullptr);
    EXPECT_EQ(legacy.GetCount(), 1);
    Value_Free(&a);
}

}  // namespace

namespace {

// A delete takes the entry out of every lookup and the count at once but leaves it in its bucket
// chain for a while: whatever reads the map next (a walk either way, a save, a copy, a clear) must
// see exactly the map that never held the deleted entries, also across many batches and with
// deleted keys added again. The reference is a map built afresh from the live entries in the
// order they were last added; saved texts must be byte for byte the reference's.
TEST_F(DsContainers, DeletesLeaveNoTraceInWalksSavesAndCopies) {
    enum Reader { WALK_FORWARD, WALK_BACKWARD, SAVE, COPY, FOR_EACH, CLEAR, FINDS_ONLY };
    struct Case {
        const char* name;
        int32_t buckets;
        int keys;
        int deletes;  // between two reads
        int readdEvery;  // every n-th delete is followed by an add of a deleted key (0: never)
        Reader first;  // the reader that meets the deletes first
    };
    const Case cases[] = {
        {"one delete, walk", 1, 40, 1, 0, WALK_FORWARD},
        {"two deletes, walk back", 1, 40, 2, 0, WALK_BACKWARD},
        {"a batch less one, walk back", 4, 60, 31, 0, WALK_BACKWARD},
        {"a batch, save", 1, 80, 32, 0, SAVE},
        {"a batch and one, copy", 256, 200, 33, 0, COPY},
        {"neighbours in one chain, each", 1, 300, 70, 0, FOR_EACH},
        {"re-adds between deletes, walk", 4, 150, 45, 3, WALK_FORWARD},
        {"re-adds, finds only", 16, 150, 90, 2, FINDS_ONLY},
        {"everything deleted, save", 2, 64, 64, 0, SAVE},
        {"clear after deletes", 8, 100, 40, 4, CLEAR},
    };
    auto keyOf = [](int k) { return (k % 3) ? Str(("k" + std::to_string(k)).c_str()) : Real(k); };
    auto text = [](const CDS_Map& m) {
        char* out = nullptr;
        m.WriteToString(&out);
        std::string s = out ? out : "";
        MM_FREE(out);
        return s;
    };
    auto order = [](const CDS_Map& m) {
        std::vector<std::string> keys;
        m.ForEach([&](const CDS_Map::Entry* e) { keys.push_back(Describe(e->key)); });
        return keys;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDS_Map map(c.buckets);
        std::vector<int> live;  // in the order last added
        std::vector<int> gone;
        std::map<int, double> valueOf;
        auto add = [&](int k, double v) {
            RValue key = keyOf(k), value = Real(v);
            bool added = map.Add(&key, &value);
            Value_Free(&key);
            if (!added) return;
            live.push_back(k);
            valueOf[k] = v;
        };
        auto reference = [&](CDS_Map* fresh) {
            for (int k : live) {
                RValue key = keyOf(k), value = Real(valueOf[k]);
                fresh->Add(&key, &value);
                Value_Free(&key);
            }
        };
        for (int k = 0; k < c.keys; ++k) add(k, k);
        std::mt19937 random(uint32_t(c.keys));
        for (int round = 0; round < 3 && !live.empty(); ++round) {
            for (int d = 0; d < c.deletes && !live.empty(); ++d) {
                // The first and the last entry first (in one bucket, the chain's ends), then any.
                size_t at = d == 0 ? 0 : d == 1 ? live.size() - 1 : random() % live.size();
                RValue key = keyOf(live[at]);
                map.Delete(&key);
                EXPECT_EQ(map.Find(&key), nullptr);
                Value_Free(&key);
                gone.push_back(live[at]);
                live.erase(live.begin() + std::ptrdiff_t(at));
                if (c.readdEvery && d % c.readdEvery == 0) {
                    auto back = gone.begin() + std::ptrdiff_t(random() % gone.size());
                    add(*back, 1000 + round * 100 + d);
                    gone.erase(back);
                }
            }
            ASSERT_EQ(map.GetCount(), int32_t(live.size()));
            CDS_Map fresh(c.buckets);
            reference(&fresh);
            switch (c.first) {
            case WALK_FORWARD: {
                std::vector<std::string> walked;
                for (CDS_Map::Entry* e = map.FindFirst(); e; e = map.FindNext(&e->key)) walked.push_back(Describe(e->key));
                EXPECT_EQ(walked, order(fresh));
                break;
            }
            case WALK_BACKWARD: {
                std::vector<std::string> walked;
                for (CDS_Map::Entry* e = map.FindLast(); e; e = map.FindPrevious(&e->key))
                    walked.insert(walked.begin(), Describe(e->key));
                EXPECT_EQ(walked, order(fresh));
                break;
            }
            case SAVE:
                EXPECT_EQ(text(map), text(fresh));
                break;
            case COPY: {
                CDS_Map copy(c.buckets);
                copy.Assign(&map);
                EXPECT_EQ(text(copy), text(fresh));
                break;
            }
            case FOR_EACH:
                EXPECT_EQ(order(map), order(fresh));
                break;
            case CLEAR:
                map.Clear();
                live.clear();
                EXPECT_EQ(map.FindFirst(), nullptr);
                EXPECT_EQ(text(map), text(CDS_Map(c.buckets)));
                break;
            case FINDS_ONLY:
                break;
            }
            for (int k : live) {
                RValue key = keyOf(k);
                const CDS_Map::Entry* e = map.Find(&key);
                ASSERT_NE(e, nullptr) << k;
                EXPECT_EQ(e->value.val, valueOf[k]) << k;
                Value_Free(&key);
            }
            // The deletes still waiting are met first by the finds-only case's last round here.
            if (c.first != FINDS_ONLY || round == 2) {
                CDS_Map now(c.buckets);
                reference(&now);
                EXPECT_EQ(text(map), text(now));
            }
        }
    }
}

}  // namespace

namespace {

// A string key holding exactly these bytes (NULs and high bytes included) as its record's length.
RValue Bytes(const std::string& bytes) {
    RValue v;
    Value_InitUndefined(&v);
    v.str = StringRecord::New(bytes.data(), bytes.size());
    v.kind = KIND_STRING;
    return v;
}

std::string BytesOf(const RValue& v) {
    if (v.Kind() != KIND_STRING || !v.str || !v.str->text) return "<not a text>";
    return std::string(v.str->text, size_t(v.str->length));
}

// Short keys live in their nodes and get a record only when read; long keys, and keys whose record
// holds bytes past a NUL, keep the caller's record. Every reader must get back the very bytes.
TEST_F(DsContainers, MapKeysReadBackWholeWhereverTheirTextIsKept) {
    const std::vector<std::string> keys = {
        "",
        "a",
        std::string(15, 'q'),                    // the longest text a node keeps
        std::string(16, 'r'),                    // one past it
        std::string(40, 's'),
        "\xC3\xA9t\xC3\xA9",                     // high bytes
        "\xFF\xFE\x80\x7F",
        std::string("x\0y", 3),                  // bytes past a NUL: the record is kept whole
        std::string("abcdefghijklmn\0", 15),     // a NUL at the node's limit
        std::string("tail\0", 5) + std::string(11, 'z'),
    };
    std::vector<RValue> values;
    for (const std::string& k : keys) values.push_back(Bytes(k));
    auto* map = new CDS_Map(4);
    for (size_t i = 0; i < keys.size(); ++i) {
        RValue value = Real(double(i));
        ASSERT_TRUE(map->Add(&values[i], &value)) << i;
    }
    auto walk = [](const CDS_Map& m) {
        std::vector<std::string> out;
        for (CDS_Map::Entry* e = m.FindFirst(); e; e = m.FindNext(&e->key)) out.push_back(BytesOf(e->key));
        return out;
    };
    auto saved = [](const CDS_Map& m) {
        char* out = nullptr;
        m.WriteToString(&out);
        std::string s = out ? out : "";
        MM_FREE(out);
        return s;
    };
    // Lookups by fresh records equal in bytes, and the walk gives every key back whole.
    for (size_t i = 0; i < keys.size(); ++i) {
        RValue probe = Bytes(keys[i]);
        const RValue* found = map->FindValue(&probe);
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(found->val, double(i)) << i;
        Value_Free(&probe);
    }
    std::vector<std::string> order = walk(*map);
    std::vector<std::string> sorted = order, expected = keys;
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
    // The pair walk (save, copy) and the entry walk agree on order and bytes.
    std::vector<std::string> pairs;
    map->ForEachPair([&](const RValue* key, const RValue*) { pairs.push_back(BytesOf(*key)); });
    EXPECT_EQ(pairs, order);

    // Saved, read back and copied: the same text and the same keys in the same order.
    const std::string text = saved(*map);
    CDS_Map read(4), copy(4);
    ASSERT_TRUE(read.ReadFromString(text.c_str()));
    copy.Assign(map);
    EXPECT_EQ(saved(read), text);
    EXPECT_EQ(saved(copy), text);
    EXPECT_EQ(walk(copy), order);
    std::vector<std::string> cut = order;  // a saved text ends a key at its first NUL
    for (std::string& k : cut) k = k.c_str();
    EXPECT_EQ(walk(read), cut);

    // A step from a deleted key finds nothing; the keys left walk as before less the deleted.
    std::vector<std::string> left;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i % 2) map->Delete(&values[i]);
    }
    for (const std::string& k : order) {
        size_t i = size_t(std::find(keys.begin(), keys.end(), k) - keys.begin());
        if (i % 2 == 0) left.push_back(k);
    }
    EXPECT_EQ(walk(*map), left);
    RValue deleted = Bytes(keys[1]);
    EXPECT_EQ(map->FindNext(&deleted), nullptr);
    EXPECT_EQ(map->FindPrevious(&deleted), nullptr);
    Value_Free(&deleted);

    // Keys taken from a walk outlive the map.
    std::vector<RValue> kept;
    for (CDS_Map::Entry* e = map->FindFirst(); e; e = map->FindNext(&e->key)) {
        RValue k = Undefined();
        Value_Assign(&k, &e->key);
        kept.push_back(k);
    }
    delete map;
    ASSERT_EQ(kept.size(), left.size());
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(BytesOf(kept[i]), left[i]);
    for (RValue& v : kept) Value_Free(&v);
    for (RValue& v : values) Value_Free(&v);
}

}  // namespace

namespace {

// A key stored several times (a read of a saved text may do that) answers in insertion order, and
// keeps doing so when deletes have left marks in the index and the index is rebuilt around them,
// at the same size or larger.
TEST_F(DsContainers, MapTwinsKeepTheirOrderThroughDeletesAndRebuilds) {
    for (int others : {3, 40, 3000}) {
        SCOPED_TRACE(others);
        CDS_Map map(16);
        RValue twin = Str("twin");
        for (int i = 1; i <= 3; ++i) {
            RValue v = Real(i);
            ASSERT_TRUE(map.Insert(&twin, &v, Value_Hash(&twin)));
        }
        auto key = [](int k) { return Str(("o" + std::to_string(k)).c_str()); };
        auto churn = [&](int round) {
            // Adds and deletes that leave marks behind, then enough adds to rebuild the index.
            for (int k = 0; k < others; ++k) {
                RValue kk = key(k), v = Real(round);
                map.Add(&kk, &v);
                if (k % 2 == 0) map.Delete(&kk);
                Value_Free(&kk);
            }
        };
        for (int expected = 1; expected <= 3; ++expected) {
            churn(expected);
            const RValue* found = map.FindValue(&twin);
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->val, expected);
            map.Delete(&twin);
            for (int k = 1; k < others; k += 2) {
                RValue kk = key(k);
                ASSERT_NE(map.FindValue(&kk), nullptr) << k;
                map.Delete(&kk);
                Value_Free(&kk);
            }
        }
        EXPECT_EQ(map.FindValue(&twin), nullptr);
        EXPECT_EQ(map.GetCount(), 0);
        EXPECT_EQ(map.FindFirst(), nullptr);
        Value_Free(&twin);
    }
}

}  // namespace
