// record_slab_test.cpp - the exact-size record slab: distinct slots across chunks, reuse of freed
// slots, and allocation and freeing from several threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "runtime/memory/record_slab.h"

namespace {

constexpr size_t kSlot = 328;
constexpr size_t kChunk = 65536;  // about 200 slots: the cases below cross many chunks

void Stamp(void* p, uint32_t tag) {
    auto* w = static_cast<uint32_t*>(p);
    for (size_t i = 0; i < kSlot / 4; ++i) w[i] = tag + uint32_t(i);
}
bool HasStamp(const void* p, uint32_t tag) {
    auto* w = static_cast<const uint32_t*>(p);
    for (size_t i = 0; i < kSlot / 4; ++i)
        if (w[i] != tag + uint32_t(i)) return false;
    return true;
}

TEST(RecordSlab, SlotsAreDistinctWholeAndReusedAfterFree) {
    static RecordSlab slab(kSlot, kChunk);
    std::vector<void*> live;
    for (uint32_t i = 0; i < 1000; ++i) {
        void* p = slab.Alloc();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        EXPECT_TRUE(slab.Holds(p));
        Stamp(p, i * 1000);
        live.push_back(p);
    }
    const int64_t chunks = slab.ChunkCount();
    EXPECT_GT(chunks, 1);
    // No two slots overlap: every record kept its bytes while the others were written.
    for (uint32_t i = 0; i < live.size(); ++i) ASSERT_TRUE(HasStamp(live[i], i * 1000)) << i;
    std::vector<void*> sorted = live;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 1; i < sorted.size(); ++i)
        EXPECT_GE(static_cast<char*>(sorted[i]) - static_cast<char*>(sorted[i - 1]), static_cast<ptrdiff_t>(kSlot));

    // Every other record goes; the same number made again takes exactly the freed slots.
    std::vector<void*> freed;
    for (size_t i = 0; i < live.size(); i += 2) {
        freed.push_back(live[i]);
        slab.Free(live[i]);
    }
    EXPECT_EQ(slab.LiveCount(), 500);
    std::vector<void*> again;
    for (size_t i = 0; i < freed.size(); ++i) again.push_back(slab.Alloc());
    std::sort(freed.begin(), freed.end());
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, freed);
    EXPECT_EQ(slab.ChunkCount(), chunks);
    for (uint32_t i = 1; i < live.size(); i += 2) EXPECT_TRUE(HasStamp(live[i], i * 1000)) << i;
    for (void* p : live) slab.Free(p);
    EXPECT_EQ(slab.LiveCount(), 0);
    EXPECT_FALSE(slab.Holds(static_cast<char*>(live[0]) + 8));
    int local = 0;
    EXPECT_FALSE(slab.Holds(&local));
}

TEST(RecordSlab, ThreadsMakeAndFreeInterleaved) {
    static RecordSlab slab(kSlot, kChunk);
    constexpr int kThreads = 4, kRounds = 20000;
    std::vector<std::thread> threads;
    std::vector<int> faults(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &faults] {
            std::mt19937 random(uint32_t(t + 1));
            std::vector<std::pair<void*, uint32_t>> held;
            for (int r = 0; r < kRounds; ++r) {
                if (held.empty() || random() % 3 != 0) {
                    void* p = slab.Alloc();
                    if (!p) {
                        ++faults[t];
                        continue;
                    }
                    const uint32_t tag = uint32_t(t) << 28 | uint32_t(r) << 4;
                    Stamp(p, tag);
                    held.emplace_back(p, tag);
                } else {
                    const size_t at = random() % held.size();
                    // A slot handed to two holders at once would have lost this holder's bytes.
                    if (!HasStamp(held[at].first, held[at].second)) ++faults[t];
                    slab.Free(held[at].first);
                    held[at] = held.back();
                    held.pop_back();
                }
            }
            for (auto& [p, tag] : held) {
                if (!HasStamp(p, tag)) ++faults[t];
                slab.Free(p);
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(faults[t], 0) << t;
    EXPECT_EQ(slab.LiveCount(), 0);
}

}  // namespace
