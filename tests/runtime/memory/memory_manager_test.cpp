// memory_manager_test.cpp - size classes, reallocation rules, block recognition, aligned blocks,
// refusals, pools and the manager under several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "runtime/memory/bucket.h"
#include "runtime/support/error.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/memory/page_map.h"
#include "runtime/memory/raw_buffer.h"

namespace {

#ifdef RUNNER_PLAIN_MALLOC
constexpr bool kPools = false;
#else
constexpr bool kPools = true;
#endif

#define SKIP_WITHOUT_POOLS() \
    if (!kPools) GTEST_SKIP() << "pools are off in the plain-malloc build"

struct Failure {
    int calls = 0;
    std::string text;
    int flag = 0;
};
Failure g_failure;

void RecordFailure(const char* text, int flag) {
    ++g_failure.calls;
    g_failure.text = text;
    g_failure.flag = flag;
}

class MemoryManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        MemoryManager::Shutdown();
        g_failure = Failure{};
        MemoryManager::SetFailureCallback(RecordFailure);
        baseline = MemoryManager::TotalHeapBytes();
    }
    void TearDown() override {
        EXPECT_EQ(MemoryManager::TotalHeapBytes(), baseline) << "heap blocks leaked by the test";
        MemoryManager::SetFailureCallback(nullptr);
        MemoryManager::Shutdown();
    }
    static void* Alloc(size_t n, bool clear = false) { return MM_ALLOC(n, clear); }
    static bool AllBytes(const void* p, size_t n, uint8_t value) {
        auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i)
            if (b[i] != value) return false;
        return true;
    }
    int64_t baseline = 0;
};

TEST_F(MemoryManagerTest, RequestsTakeTheirSizeClass) {
    struct Case {
        size_t size;
        size_t elementSize;  // 0: a heap block
    };
    const Case cases[] = {{1, 8},       {8, 8},       {9, 16},       {512, 512},
                          {513, 0},     {16383, 0},   {16384, 16384}, {16385, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(MemoryManager::SizeClassOf(c.size), c.elementSize);
        void* p = Alloc(c.size, true);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(AllBytes(p, c.size, 0));
        if (kPools) {
            EXPECT_EQ(MemoryManager::DebugClassOf(p), c.elementSize);
            EXPECT_EQ(MemoryManager::IsManaged(p), c.elementSize == 0);
            EXPECT_EQ(MemoryManager::GetSize(p), c.elementSize ? c.elementSize : c.size);
            if (c.elementSize) {
                EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.elementSize, 0u);
            }
        } else {
            EXPECT_EQ(MemoryManager::DebugClassOf(p), 0u);
            EXPECT_TRUE(MemoryManager::IsManaged(p));
            EXPECT_EQ(MemoryManager::GetSize(p), c.size);
        }
        std::memset(p, 0x5a, c.size);
        MM_FREE(p);
    }
    EXPECT_EQ(Alloc(0), nullptr);
    EXPECT_EQ(g_failure.calls, 0);
}

TEST_F(MemoryManagerTest, ReallocNeverShrinksAndZeroesTheGrownTail) {
    for (size_t size : {100, 600, 40000}) {  // a pool element, a heap block and a large one
        SCOPED_TRACE(size);
        auto* p = static_cast<uint8_t*>(Alloc(size));
        ASSERT_NE(p, nullptr);
        for (size_t i = 0; i < size; ++i) p[i] = uint8_t(i + 1);

        EXPECT_EQ(MM_REALLOC(p, size / 2), p);
        EXPECT_EQ(MM_REALLOC(p, size), p);
        // Size 0 gives the same block back and frees nothing.
        EXPECT_EQ(MM_REALLOC(p, 0), p);
        EXPECT_GE(MemoryManager::GetSize(p), size);

        auto* q = static_cast<uint8_t*>(MM_REALLOC(p, size * 2));
        ASSERT_NE(q, nullptr);
        // A pool element moves to a larger class; a heap block may grow where it is.
        if (kPools && size == 100) {
            EXPECT_NE(q, p);
        }
        for (size_t i = 0; i < size; ++i) ASSERT_EQ(q[i], uint8_t(i + 1)) << i;
        EXPECT_TRUE(AllBytes(q + size, size, 0));
        EXPECT_GE(MemoryManager::GetSize(q), size * 2);
        MM_FREE(q);
    }

    // A null block is a fresh cleared allocation.
    void* fresh = MM_REALLOC(nullptr, 40);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(AllBytes(fresh, 40, 0));
    MM_FREE(fresh);
}

// Large cleared blocks (the name and member tables) are brought in whole and then cleared: memory
// that a freed block left full of data must come back as zeros, whether the C heap reuses it or
// maps it fresh.
TEST_F(MemoryManagerTest, LargeClearedBlocksAreZeroAlsoWhereFreedDataLay) {
    for (size_t size : {16385, 100000, 300000}) {
        SCOPED_TRACE(size);
        for (int round = 0; round < 3; ++round) {
            void* p = Alloc(size, true);
            ASSERT_NE(p, nullptr);
            ASSERT_TRUE(AllBytes(p, size, 0)) << "round " << round;
            std::memset(p, 0xa5, size);
            MM_FREE(p);
        }
    }
}

TEST_F(MemoryManagerTest, PoolElementsGrowInPlaceUpToTheirElementSize) {
    SKIP_WITHOUT_POOLS();
    void* p = Alloc(12);
    EXPECT_EQ(MM_REALLOC(p, 16), p);
    EXPECT_EQ(MM_REALLOC(p, 0), p);
    std::memset(p, 0xab, 16);
    // Out of the element into the heap: the whole element is carried over.
    auto* q = static_cast<uint8_t*>(MM_REALLOC(p, 600));
    ASSERT_NE(q, p);
    EXPECT_TRUE(MemoryManager::IsManaged(q));
    EXPECT_TRUE(AllBytes(q, 16, 0xab));
    EXPECT_TRUE(AllBytes(q + 16, 600 - 16, 0));
    MM_FREE(q);
}

TEST_F(MemoryManagerTest, FreeIgnoresNullAndReleasesForeignBlocks) {
    MM_FREE(nullptr);
    // A block of the C runtime goes back to it (the sanitizer build's leak check sees if it did not);
    // a small one, so any probing in front of it would read outside the block.
    void* foreign = std::malloc(8);
    EXPECT_FALSE(MemoryManager::IsManaged(foreign));
    EXPECT_EQ(MemoryManager::GetSize(foreign), 0u);
    MM_FREE(foreign);
}

TEST_F(MemoryManagerTest, ReallocOfAForeignBlockIsRefusedWithAMessage) {
    void* foreign = std::malloc(8);
    testing::internal::CaptureStdout();
    void* r = MM_REALLOC(foreign, 64);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(out, "Why are we reallocing a block that we didn't alloc?!\n");
    std::free(foreign);
}

TEST_F(MemoryManagerTest, InteriorPointersDoNotEnterAPool) {
    SKIP_WITHOUT_POOLS();
    auto* p = static_cast<uint8_t*>(Alloc(16));
    MM_FREE(p + 8);
    void* q = Alloc(16);
    EXPECT_NE(q, p + 8);
    MM_FREE(q);
    MM_FREE(p);
}

// Every size class: a pointer into an element, into the page's header or the element given up
// for alignment is no element, and a free of it must not put it on a free list.
TEST_F(MemoryManagerTest, NonElementPointersOfEveryClassDoNotEnterAPool) {
    SKIP_WITHOUT_POOLS();
    for (size_t size : {8, 16, 32, 64, 128, 256, 512, 16384}) {
        auto* p = static_cast<uint8_t*>(Alloc(size));
        uint8_t* page = PageMap::Find(p);
        ASSERT_NE(page, nullptr) << size;
        // Inside the element, then below the page's first element (its header and the element
        // given up for alignment).
        const std::vector<uint8_t*> bad = {p + 1, p + size / 2, p + size - 1, page, page + 8, page + 16};
        for (uint8_t* b : bad) MM_FREE(b);
        std::vector<void*> taken;
        for (size_t i = 0; i < bad.size() + 2; ++i) {
            void* q = Alloc(size);
            EXPECT_EQ(std::count(bad.begin(), bad.end(), q), 0) << size << " " << q;
            taken.push_back(q);
        }
        for (void* q : taken) MM_FREE(q);
        MM_FREE(p);
    }
}

TEST_F(MemoryManagerTest, IsManagedKnowsOnlyItsHeapAndAlignedBlocks) {
    int local = 0;
    void* heap = Alloc(1000);
    void* aligned = MemoryManager::AllocAligned(100, 256, __FILE__, __LINE__, false);
    void* foreign = std::malloc(32);
    struct Case {
        const void* p;
        bool managed;
    };
    const Case cases[] = {{nullptr, false}, {heap, true},        {aligned, true},
                          {foreign, false}, {&local, false},     {static_cast<char*>(heap) + 16, false}};
    for (const Case& c : cases) EXPECT_EQ(MemoryManager::IsManaged(c.p), c.managed) << c.p;
    if (kPools) {
        void* element = Alloc(24);
        EXPECT_FALSE(MemoryManager::IsManaged(element));
        MM_FREE(element);
    }
    MM_FREE(heap);
    MM_FREE(aligned);
    std::free(foreign);
    EXPECT_FALSE(MemoryManager::IsManaged(heap));
}

TEST_F(MemoryManagerTest, TotalCountsHeapBlocksOnly) {
    auto printed = [] {
        testing::internal::CaptureStdout();
        MemoryManager::PrintTotal();
        return testing::internal::GetCapturedStdout();
    };
    void* heap = Alloc(1000);
    EXPECT_EQ(MemoryManager::TotalHeapBytes(), baseline + 1000);
    long total = long(baseline + 1000);
    char expected[128];
    std::snprintf(expected, sizeof expected, "Total memory used = %ld(0x%08lx) bytes\n", total,
                  static_cast<unsigned long>(total));
    EXPECT_EQ(printed(), expected);

    if (kPools) {
        std::vector<void*> elements;
        for (size_t n : {1, 9, 100, 512, 16384}) elements.push_back(Alloc(n));
        EXPECT_EQ(printed(), expected);
        for (void* e : elements) MM_FREE(e);
        EXPECT_EQ(printed(), expected);
    }
    MM_FREE(heap);
    EXPECT_EQ(MemoryManager::TotalHeapBytes(), baseline);
}

TEST_F(MemoryManagerTest, AlignedBlocksKeepTheirAlignmentThroughGrowth) {
    for (size_t alignment : {1, 16, 64, 256, 4096}) {
        for (size_t size : {1, 100, 5000}) {
            SCOPED_TRACE(std::to_string(alignment) + " / " + std::to_string(size));
            auto* p = static_cast<uint8_t*>(MemoryManager::AllocAligned(size, alignment, __FILE__, __LINE__, true));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
            EXPECT_TRUE(AllBytes(p, size, 0));
            EXPECT_TRUE(MemoryManager::IsManaged(p));
            EXPECT_EQ(MemoryManager::GetSize(p), size);
            std::memset(p, 0x3c, size);

            EXPECT_EQ(MM_REALLOC(p, size), p);
            size_t bigger = size * 2 + 1;
            auto* q = static_cast<uint8_t*>(MM_REALLOC(p, bigger));
            ASSERT_NE(q, nullptr);
            EXPECT_NE(q, p);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % alignment, 0u);
            EXPECT_GE(MemoryManager::GetSize(q), bigger);
            EXPECT_TRUE(AllBytes(q, size, 0x3c));
            EXPECT_TRUE(AllBytes(q + size, bigger - size, 0));
            MM_FREE(q);
        }
    }
    EXPECT_EQ(MemoryManager::AllocAligned(0, 64, __FILE__, __LINE__, false), nullptr);
    EXPECT_EQ(MemoryManager::AllocAligned(64, 48, __FILE__, __LINE__, false), nullptr);
}

TEST_F(MemoryManagerTest, OversizedRequestsAreRefusedThroughTheCallback) {
    auto alloc = [](size_t n) { return MM_ALLOC(n, false); };
    auto aligned = [](size_t n) { return MemoryManager::AllocAligned(n, 4096, __FILE__, __LINE__, false); };
    // Growing an aligned block goes through ReAlloc, which reports like Alloc does.
    static void* alignedBlock = nullptr;
    auto grow = [](size_t n) { return MM_REALLOC(alignedBlock, n); };
    alignedBlock = MemoryManager::AllocAligned(64, 4096, __FILE__, __LINE__, false);
    ASSERT_NE(alignedBlock, nullptr);
    struct Case {
        size_t size;
        void* (*call)(size_t);
        bool reported;  // a plain aligned request only answers null
    };
    const Case cases[] = {{SIZE_MAX, +alloc, true},
                          {SIZE_MAX - 31, +alloc, true},
                          {SIZE_MAX - 4096, +aligned, false},
                          {SIZE_MAX - 4096, +grow, true}};
    for (const Case& c : cases) {
        g_failure = Failure{};
        EXPECT_EQ(c.call(c.size), nullptr);
        EXPECT_EQ(g_failure.calls, c.reported ? 1 : 0);
        if (!c.reported) continue;
        EXPECT_EQ(g_failure.flag, 1);
        EXPECT_EQ(g_failure.text,
                  "Memory allocation failed: Attempting to allocate " + std::to_string(c.size) + " bytes\n");
    }
    EXPECT_EQ(MemoryManager::GetSize(alignedBlock), 64u);
    MM_FREE(alignedBlock);

    // A refused growth keeps the old block, and ReAllocRef keeps the caller's pointer.
    auto* p = static_cast<uint8_t*>(Alloc(600));
    std::memset(p, 7, 600);
    uint8_t* held = p;
    EXPECT_EQ(MemoryManager::ReAllocRef(&held, SIZE_MAX, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(held, p);
    EXPECT_TRUE(AllBytes(p, 600, 7));
    EXPECT_EQ(MemoryManager::GetSize(p), 600u);
    // The growth may stay in place or move; either way the bytes follow and the tail is zero.
    EXPECT_EQ(MemoryManager::ReAllocRef(&held, 1200, __FILE__, __LINE__), held);
    EXPECT_TRUE(AllBytes(held, 600, 7));
    EXPECT_TRUE(AllBytes(held + 600, 600, 0));
    EXPECT_EQ(MemoryManager::GetSize(held), 1200u);
    MM_FREE(held);
}

// Snug blocks: distinct and 8-aligned, before and after frees; a pointer inside one is no block, and its
// free is ignored instead of putting a piece of a live block on the free list.
TEST_F(MemoryManagerTest, SnugBlocksAreWholeAndReused) {
    constexpr size_t kSnug = MemoryManager::kSnugBytes;
    std::vector<uint8_t*> blocks;
    for (int i = 0; i < 3000; ++i) {  // several pages
        auto* p = static_cast<uint8_t*>(MemoryManager::AllocSnug(__FILE__, __LINE__));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        std::memset(p, i & 0xff, kSnug);
        blocks.push_back(p);
    }
    for (size_t i = 0; i < blocks.size(); ++i) ASSERT_TRUE(AllBytes(blocks[i], kSnug, uint8_t(i & 0xff))) << i;
    if (kPools) {
        EXPECT_EQ(MemoryManager::DebugClassOf(blocks[7]), kSnug);
        EXPECT_EQ(MemoryManager::GetSize(blocks[7]), kSnug);
        EXPECT_EQ(MemoryManager::DebugClassOf(blocks[7] + 8), 0u);
        MM_FREE(blocks[7] + 16);  // no block start: ignored
        void* next = MemoryManager::AllocSnug(__FILE__, __LINE__);
        EXPECT_TRUE(next < blocks[7] + 16 || next >= blocks[7] + kSnug);
        blocks.push_back(static_cast<uint8_t*>(next));
    }
    std::vector<uint8_t*> freed;
    for (size_t i = 0; i < blocks.size(); i += 2) {
        freed.push_back(blocks[i]);
        MM_FREE(blocks[i]);
    }
    std::vector<uint8_t*> again;
    for (size_t i = 0; i < freed.size(); ++i) again.push_back(static_cast<uint8_t*>(MemoryManager::AllocSnug(__FILE__, __LINE__)));
    // The new blocks are distinct and lie apart from every block still held.
    std::vector<uint8_t*> all = again;
    for (size_t i = 1; i < blocks.size(); i += 2) all.push_back(blocks[i]);
    std::sort(all.begin(), all.end());
    for (size_t i = 1; i < all.size(); ++i) EXPECT_GE(size_t(all[i] - all[i - 1]), kSnug);
    for (size_t i = 1; i < blocks.size() - 1; i += 2) EXPECT_TRUE(AllBytes(blocks[i], kSnug, uint8_t(i & 0xff))) << i;
    for (size_t i = 1; i < blocks.size(); i += 2) MM_FREE(blocks[i]);
    for (uint8_t* p : again) MM_FREE(p);
}

TEST_F(MemoryManagerTest, ShutdownDropsPoolsButHeapBlocksStayValid) {
    void* heap = Alloc(2000);
    MM_FREE(Alloc(32));
    MemoryManager::Shutdown();
    std::memset(heap, 1, 2000);
    EXPECT_EQ(MemoryManager::GetSize(heap), 2000u);
    MM_FREE(heap);
    void* element = Alloc(32);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(MemoryManager::DebugClassOf(element), kPools ? 32u : 0u);
    MM_FREE(element);
}

// A thread that only frees still caches what it frees; when the pages go, its cache must be
// emptied too, or its next allocations would come from unmapped memory.
TEST_F(MemoryManagerTest, ShutdownEmptiesTheCachesOfOtherLiveThreads) {
    constexpr int kBlocks = 300;
    std::vector<void*> made(kBlocks);
    for (void*& p : made) p = Alloc(32);
    std::atomic<int> stage{0};
    std::atomic<int> bad{0};
    std::thread other([&] {
        for (void* p : made) MM_FREE(p);
        stage = 1;
        while (stage.load() != 2) std::this_thread::yield();
        for (int round = 0; round < 3; ++round) {
            for (void*& p : made) {
                p = Alloc(32);
                if (!p || MemoryManager::DebugClassOf(p) != (kPools ? 32u : 0u)) ++bad;
                else std::memset(p, 0x5a, 32);
            }
            for (void* p : made) MM_FREE(p);
        }
    });
    while (stage.load() != 1) std::this_thread::yield();
    MemoryManager::Shutdown();
    stage = 2;
    other.join();
    EXPECT_EQ(bad.load(), 0);
}

// A thread's refill from fresh pages takes a run of elements it links only as it needs them: when
// the thread ends, the untouched rest of the run goes back with the rest of its cache.
TEST_F(MemoryManagerTest, AThreadThatEndsGivesBackTheFreshElementsItHeld) {
    SKIP_WITHOUT_POOLS();
    void* probe = Alloc(64);
    CBucket* pool = MemoryManager_FindPool(probe);
    ASSERT_NE(pool, nullptr);
    MM_FREE(probe);
    const int64_t used = pool->UsedCount();
    std::thread([] {
        std::vector<void*> blocks;
        for (int i = 0; i < 100; ++i) blocks.push_back(Alloc(64));  // more than one page's worth linked
        for (void* p : blocks) std::memset(p, 0x5a, 64);
        for (void* p : blocks) MM_FREE(p);
    }).join();
    EXPECT_EQ(pool->UsedCount(), used);
}

// Blocks move between threads through shared slots, as the collector's thread frees what the main
// thread made; each slot packs a pointer with its requested size.
TEST_F(MemoryManagerTest, ThreadsShareTheManagerSafely) {
    constexpr int kThreads = 8;
    constexpr int kSlots = 128;
    constexpr int kSteps = 20000;
    std::vector<std::atomic<uint64_t>> slots(kSlots);
    std::atomic<int> bad{0};
    auto pattern = [](size_t size) { return uint8_t(size * 31 + 7); };
    auto pack = [](void* p, size_t size) { return uint64_t(reinterpret_cast<uintptr_t>(p)) << 16 | size; };
    auto check = [&](uint64_t packed) {
        auto* p = reinterpret_cast<uint8_t*>(packed >> 16);
        size_t size = packed & 0xffff;
        if (!AllBytes(p, size, pattern(size))) ++bad;
        return std::pair{p, size};
    };

    auto worker = [&](unsigned seed) {
        std::mt19937 rng(seed);
        const size_t sizes[] = {1, 8, 12, 40, 100, 300, 512, 513, 2000, 16384, 20000};
        for (int step = 0; step < kSteps; ++step) {
            size_t size = sizes[rng() % std::size(sizes)];
            void* p = (rng() % 8 == 0) ? MemoryManager::AllocAligned(size, 64, __FILE__, __LINE__, false)
                                       : MM_ALLOC(size, false);
            if (!p) { ++bad; continue; }
            std::memset(p, pattern(size), size);
            uint64_t old = slots[rng() % kSlots].exchange(pack(p, size));
            if (!old) continue;
            auto [q, oldSize] = check(old);
            if (rng() % 4 == 0) {
                size_t grown = oldSize + 1 + rng() % 1000;
                auto* g = static_cast<uint8_t*>(MM_REALLOC(q, grown));
                if (!g || !AllBytes(g, oldSize, pattern(oldSize))) ++bad;
                q = g;
            }
            MM_FREE(q);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker, unsigned(t + 1));
    for (auto& t : threads) t.join();
    for (auto& slot : slots) {
        if (uint64_t packed = slot.exchange(0)) MM_FREE(check(packed).first);
    }
    EXPECT_EQ(bad.load(), 0);
}

[[noreturn]] void ThrowOnExit(int code) { throw std::runtime_error("exit " + std::to_string(code)); }

TEST(BucketTest, PagesHandOutAlignedElementsLastFirstAndCheckTheirOwner) {
    CBucket bucket(32, 4096, 0);
    ASSERT_EQ(bucket.ElementsPerPage(), 127u);
    std::vector<uint8_t*> taken;
    for (size_t i = 0; i < 200; ++i) taken.push_back(static_cast<uint8_t*>(bucket.Alloc(i % 2 == 0)));
    // Within a page the elements come out from the top down.
    EXPECT_EQ(taken[1], taken[0] - 32);
    for (size_t i = 0; i < taken.size(); i += 2) EXPECT_TRUE(std::all_of(taken[i], taken[i] + 32, [](uint8_t b) { return b == 0; }));
    for (uint8_t* e : taken) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(e) % 32, 0u);
        EXPECT_TRUE(bucket.OwnsElement(e));
    }
    EXPECT_EQ(bucket.UsedCount(), 200);
    EXPECT_EQ(bucket.FreeCount(), 2 * 127 - 200);

    int local = 0;
    EXPECT_FALSE(bucket.FreeElement(&local));
    EXPECT_FALSE(bucket.FreeElement(taken[0] + 8));
    for (uint8_t* e : taken) EXPECT_TRUE(bucket.FreeElement(e));
    EXPECT_EQ(bucket.UsedCount(), 0);
    EXPECT_TRUE(bucket.Validate());
    bucket.FreeAllPages();
    EXPECT_EQ(bucket.FreeCount(), 0);
}

TEST(BucketTest, FreshRunsAreCarvedBelowThePreviousElementsAndStopAtThePageEnd) {
    CBucket bucket(32, 4096, 0);
    auto* first = static_cast<uint8_t*>(bucket.Alloc(false));
    uint8_t* run = nullptr;
    ASSERT_EQ(bucket.TakeFreshRun(10, &run), 10u);
    EXPECT_EQ(run, first - 10 * 32);
    EXPECT_EQ(static_cast<uint8_t*>(bucket.Alloc(false)), run - 32);
    // The page has 127 - 12 elements left: a larger run takes those, the next one a new page.
    uint8_t* rest = nullptr;
    EXPECT_EQ(bucket.TakeFreshRun(500, &rest), 115u);
    EXPECT_EQ(bucket.UsedCount(), 127);
    EXPECT_EQ(bucket.FreeCount(), 0);
    uint8_t* next = nullptr;
    EXPECT_EQ(bucket.TakeFreshRun(5, &next), 5u);
    EXPECT_TRUE(bucket.OwnsElement(next) && bucket.OwnsElement(next + 4 * 32));
    EXPECT_EQ(bucket.UsedCount(), 132);
    EXPECT_EQ(bucket.FreeCount(), 127 - 5);
    bucket.FreeAllPages();
}

TEST(BucketTest, AStrayFreeElementStopsTheProcess) {
    CBucket bucket(32, 4096, 1);
    void* e = bucket.Alloc(false);
    EXPECT_EQ(MemoryManager_FindPool(e), &bucket);
    alignas(32) uint8_t stray[32];
    bucket.FreeElement(stray);  // an unchecked pool takes it
    Process_SetExitHook(ThrowOnExit);
    EXPECT_THROW(bucket.Validate(), std::runtime_error);
    Process_SetExitHook(nullptr);
    EXPECT_TRUE(Bucket_CorruptionSeen());
    Bucket_ClearCorruption();
    bucket.FreeAllPages();
    EXPECT_EQ(MemoryManager_FindPool(e), nullptr);
}

TEST(RawBufferTest, GrowthKeepsTheBytesAndFollowsTheThreeHalvesRule) {
    struct Case {
        size_t capacity, length, n, expected;
    };
    const Case cases[] = {{0, 0, 10, 15}, {150, 140, 5, 225}, {150, 140, 200, 510}};
    for (const Case& c : cases) {
        RawBuffer buffer;
        if (c.capacity) {
            ASSERT_TRUE(RawBuffer_Grow(&buffer, c.capacity * 2 / 3));
            ASSERT_EQ(buffer.capacity, c.capacity);
            for (size_t i = 0; i < c.length; ++i) buffer.data[i] = uint8_t(i);
            buffer.length = c.length;
        }
        ASSERT_TRUE(RawBuffer_Grow(&buffer, c.n));
        EXPECT_EQ(buffer.capacity, c.expected);
        for (size_t i = 0; i < c.length; ++i) ASSERT_EQ(buffer.data[i], uint8_t(i));
        RawBuffer_Free(&buffer);
    }
    RawBuffer buffer;
    buffer.length = SIZE_MAX - 2;
    EXPECT_FALSE(RawBuffer_Grow(&buffer, 5));
}

}  // namespace

#undef SKIP_WITHOUT_POOLS
