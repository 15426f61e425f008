// array_class_test.cpp - cARRAY_CLASS slots: free-slot reuse, growth and owned deletion.
#include <gtest/gtest.h>

#include "runtime/value/array_class.h"

namespace {
int g_deleted = 0;
struct Item {
    int id;
};
struct CountingDelete {
    // Counts the items the container releases. Empty slots are not counted, as the totals below
    // show.
    void operator()(Item* p) const {
        ++g_deleted;
        delete p;
    }
};
using Items = cARRAY_CLASS<Item, CountingDelete>;
}  // namespace

TEST(ArrayClass, StartsEmptyAndReadsNullOutside) {
    Items a;
    EXPECT_EQ(a.Length(), 0);
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.Get(0), nullptr);
    EXPECT_EQ(a.Get(-1), nullptr);
}

TEST(ArrayClass, AddInFreeSlotReusesHolesAndGrowsByEight) {
    // The counter is shared by the whole file, so the test starts it from zero.
    g_deleted = 0;
    {
        Items a;
        // The first add grows the array from 0 to 8 slots and the ninth from 8 to 16, leaving
        // seven empty.
        for (int i = 0; i < 9; ++i) EXPECT_EQ(a.AddInFreeSlot(new Item{i}), i);
        EXPECT_EQ(a.Length(), 16);
        EXPECT_EQ(a.Count(), 9);
        EXPECT_EQ(a.Get(8)->id, 8);
        EXPECT_EQ(a.Get(9), nullptr);

        a.SetLength(4);  // items 4..8 are cut off
        EXPECT_EQ(g_deleted, 5);
        EXPECT_EQ(a.Count(), 4);
        EXPECT_EQ(a.Get(4), nullptr);
        // The four remaining slots are all taken, so the array grows by eight to 12 and the item
        // lands at index 4.
        EXPECT_EQ(a.AddInFreeSlot(new Item{40}), 4);
        EXPECT_EQ(a.Length(), 12);

        a.SetLength(0);
        // Five from the cut before, plus items 0 to 3 and item 40.
        EXPECT_EQ(g_deleted, 10);
        EXPECT_EQ(a.Length(), 0);
        EXPECT_EQ(a.Count(), 0);
        EXPECT_EQ(a.AddInFreeSlot(new Item{7}), 0);
    }
    EXPECT_EQ(g_deleted, 11);  // the destructor releases the rest
}
