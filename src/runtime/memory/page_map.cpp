// page_map.cpp - a two-level radix map over 64 KB granules of the 47-bit user address space.
// Leaves are made on first use and kept until ReleaseStorage; entries are atomic so that frees on
// other threads read them without the manager's lock.
#include "runtime/memory/page_map.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace PageMap::detail {
constinit std::atomic<Leaf*> g_root[kRootSize] = {};
}  // namespace PageMap::detail

namespace {

using namespace PageMap::detail;

Leaf* LeafFor(uintptr_t granule, bool make) {
    size_t r = granule >> kLeafBits;
    if (r >= kRootSize) return nullptr;
    Leaf* leaf = g_root[r].load(std::memory_order_acquire);
    if (leaf || !make) return leaf;
    // Fresh mapped memory is zero and faulted in only where pages are recorded; a cleared block
    // of the C runtime would be written whole.
    void* mapped = mmap(nullptr, sizeof(Leaf), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    leaf = static_cast<Leaf*>(mapped);
    g_root[r].store(leaf, std::memory_order_release);
    return leaf;
}

// A fresh mapping of `bytes` (a multiple of the granule) starting on an `alignment` boundary, or 0.
uintptr_t MapAligned(size_t bytes, size_t alignment) {
    // Reserve one alignment more than needed, then give back what lies outside the aligned range.
    size_t reserve = bytes + alignment;
    void* raw = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return 0;
    uintptr_t start = uintptr_t(raw);
    uintptr_t aligned = (start + alignment - 1) & ~uintptr_t(alignment - 1);
    if (aligned > start) munmap(raw, aligned - start);
    uintptr_t end = aligned + bytes;
    if (start + reserve > end) munmap(reinterpret_cast<void*>(end), start + reserve - end);
    return aligned;
}

// Once asked for (the runner programs do at start), pool pages are carved one after another from
// regions advised for large pages: a pool filling
// with thousands of blocks then brings its memory in 2 MiB at a time instead of taking a trap into
// the system for every 4 KiB page, which on a virtual machine costs more than the page's work.
// Only what is written becomes resident; a freed page is unmapped as before (its part of the
// region is not carved again, so every carved page is fresh and zero).
// A pool's first page is different: most size classes hold a few dozen blocks for the whole run,
// and a large page would bring in 2 MiB for the few KiB they write. First pages are carved from a
// region of small pages, where only what is written becomes resident.
constexpr size_t kLargePage = size_t(2) << 20;
constexpr size_t kRegionBytes = size_t(32) << 20;
constinit std::mutex g_regionMutex;
std::atomic<bool> g_largePageRegions{false};

struct Region {
    uintptr_t next = 0, end = 0;
};
constinit Region g_largeRegion, g_smallRegion;

uintptr_t CarveFromRegion(Region& r, size_t rounded, bool large) {
    std::lock_guard<std::mutex> lock(g_regionMutex);
    if (r.end - r.next < rounded) {
        uintptr_t region = MapAligned(kRegionBytes, large ? kLargePage : PageMap::kGranule);
        if (!region) return 0;
#ifdef MADV_HUGEPAGE
        if (large) madvise(reinterpret_cast<void*>(region), kRegionBytes, MADV_HUGEPAGE);
#endif
        // What the old region has left stays reserved address space, never written.
        r.next = region;
        r.end = region + kRegionBytes;
    }
    uintptr_t page = r.next;
    r.next += rounded;
    return page;
}

}  // namespace

namespace PageMap {

void UseLargePageRegions() { g_largePageRegions.store(true, std::memory_order_relaxed); }

void* AllocPage(size_t bytes, bool first) {
    size_t rounded = RoundedBytes(bytes);
    const bool carve = rounded <= kRegionBytes / 4 && g_largePageRegions.load(std::memory_order_relaxed);
    uintptr_t page = !carve ? MapAligned(rounded, kGranule)
                     : first ? CarveFromRegion(g_smallRegion, rounded, false)
                             : CarveFromRegion(g_largeRegion, rounded, true);
    return reinterpret_cast<void*>(page);
}

void FreePage(void* page, size_t bytes) {
    if (page) munmap(page, RoundedBytes(bytes));
}

bool Insert(const void* page, size_t bytes, uintptr_t tag) {
    uintptr_t first = uintptr_t(page) >> kGranuleShift;
    uintptr_t count = RoundedBytes(bytes) >> kGranuleShift;
    for (uintptr_t g = first; g < first + count; ++g) {
        if (!LeafFor(g, true)) {
            Remove(page, (g - first) << kGranuleShift);
            return false;
        }
    }
    uintptr_t entry = uintptr_t(page) | (tag & (PageMap::kGranule - 1));
    for (uintptr_t g = first; g < first + count; ++g)
        (*LeafFor(g, false))[g & (kLeafSize - 1)].store(entry, std::memory_order_release);
    return true;
}

void Remove(const void* page, size_t bytes) {
    uintptr_t first = uintptr_t(page) >> kGranuleShift;
    uintptr_t count = RoundedBytes(bytes) >> kGranuleShift;
    for (uintptr_t g = first; g < first + count; ++g)
        if (Leaf* leaf = LeafFor(g, false)) (*leaf)[g & (kLeafSize - 1)].store(0, std::memory_order_release);
}

void ReleaseStorage() {
    for (auto& slot : g_root) {
        Leaf* leaf = slot.load(std::memory_order_acquire);
        if (!leaf) continue;
        bool empty = true;
        for (auto& entry : *leaf) empty = empty && !entry.load(std::memory_order_relaxed);
        if (empty) munmap(slot.exchange(nullptr), sizeof(Leaf));
    }
}

}  // namespace PageMap
