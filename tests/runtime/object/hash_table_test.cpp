// hash_table_test.cpp - CHash: tail append with duplicates, delete relinking, clear modes.
#include <gtest/gtest.h>

#include <new>

#include "runtime/object/hash_table.h"
#include "runtime/memory/memory_manager.h"

namespace {

// The counter is static, shared by all instances, so each block that reads it sets it to 0 first.
// The destructor overrides the base's, so deleting through a CHashOwned pointer counts too.
struct Counted : CHashOwned {
    static inline int destroyed = 0;
    ~Counted() override { ++destroyed; }
};

}  // namespace

TEST(CHash, DuplicateKeyFoundFirstUntilDeleted) {
    CHash h(512);
    int a = 1, b = 2;
    // Both entries stay, in insertion order: Find meets &a first, and each Delete takes out just
    // the first match, which uncovers &b.
    h.Insert(7, &a);
    h.Insert(7, &b);
    EXPECT_EQ(h.Count(), 2);
    EXPECT_EQ(h.Find(7), &a);
    EXPECT_TRUE(h.Delete(7));
    EXPECT_EQ(h.Find(7), &b);
    EXPECT_TRUE(h.Delete(7));
    EXPECT_EQ(h.Find(7), nullptr);
    EXPECT_FALSE(h.Delete(7));
    EXPECT_EQ(h.Count(), 0);
}

TEST(CHash, DeleteRelinksChainFromEveryPosition) {
    // Keys 1, 5, 9, 13 share bucket 1 of a 4-bucket table; delete each position in turn.
    for (int victim = 0; victim < 4; ++victim) {
        CHash h(4);
        // Left unset because only the addresses are compared.
        int values[4];
        for (int i = 0; i < 4; ++i) h.Insert(1 + 4 * i, &values[i]);
        ASSERT_TRUE(h.Delete(1 + 4 * victim));
        const CHash::Bucket& bucket = h.Buckets()[1];
        int seen = 0;
        // Walks the links both ways: with victim 3 (key 13) gone, bucket.last must have moved back
        // to the node of key 9.
        for (CHash::Node* n = bucket.first; n; n = n->next) {
            if (n->next) {
                EXPECT_EQ(n->next->prev, n);
            } else {
                EXPECT_EQ(bucket.last, n);
            }
            ++seen;
        }
        EXPECT_EQ(seen, 3);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(h.Find(1 + 4 * i), i == victim ? nullptr : &values[i]);
    }
}

TEST(CHash, ClearModes) {
    {
        CHash h(8);
        // Lives on the stack, so a clear that deleted it would be an error; its own destructor
        // runs at the block's end, after the checks.
        Counted kept;
        Counted::destroyed = 0;
        h.Insert(1, &kept);
        h.Insert(2, nullptr);
        h.Clear(CHash::CLEAR_KEEP);
        EXPECT_EQ(h.Count(), 0);
        EXPECT_EQ(h.Find(1), nullptr);
        EXPECT_EQ(Counted::destroyed, 0);
    }
    {
        CHash h(8);
        Counted::destroyed = 0;
        h.Insert(1, new Counted);
        // Keys 1 and 9 share bucket 1 of 8, so the clear must follow a chain; the null under 3
        // adds nothing to the count.
        h.Insert(9, new Counted);
        h.Insert(3, nullptr);
        h.Clear(CHash::CLEAR_DELETE);
        EXPECT_EQ(Counted::destroyed, 2);
        EXPECT_EQ(h.Count(), 0);
    }
    {
        CHash h(8);
        Counted::destroyed = 0;
        // Placement new puts the object in memory-manager storage, so it needs a destructor call
        // and a separate free, not a plain delete.
        for (int key : {4, 12}) h.Insert(key, new (MM_ALLOC(sizeof(Counted), true)) Counted);
        h.Clear(CHash::CLEAR_DESTRUCT_FREE);
        EXPECT_EQ(Counted::destroyed, 2);
    }
    {
        CHash h(8);
        h.Insert(5, MM_ALLOC(32, true));  // freed by the clear: the leak checker would see it
        h.Insert(6, nullptr);
        h.Clear(CHash::CLEAR_FREE);
        EXPECT_EQ(h.Count(), 0);
    }
}
