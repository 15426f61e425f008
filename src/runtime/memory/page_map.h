// page_map.h - the map from an address to the pool page holding it. Pool pages are placed on
// 64 KB boundaries and rounded up to whole 64 KB granules, so every granule belongs to at most one
// page and a pointer's page is found by a shift and two loads, without a lock and without ever
// reading memory in front of a pointer that is not the manager's.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace PageMap {

constexpr unsigned kGranuleShift = 16;
constexpr size_t kGranule = size_t(1) << kGranuleShift;

namespace detail {
constexpr unsigned kAddressBits = 47;
constexpr unsigned kLeafBits = 15;
constexpr unsigned kRootBits = kAddressBits - kGranuleShift - kLeafBits;
constexpr size_t kLeafSize = size_t(1) << kLeafBits;
constexpr size_t kRootSize = size_t(1) << kRootBits;
using Leaf = std::atomic<uintptr_t>[kLeafSize];
extern std::atomic<Leaf*> g_root[kRootSize];
}  // namespace detail

// Bytes a page of `bytes` takes once rounded to whole granules.
constexpr size_t RoundedBytes(size_t bytes) { return (bytes + kGranule - 1) & ~(kGranule - 1); }

// A fresh granule-aligned, zeroed region of RoundedBytes(bytes) bytes, or null. `first` marks a
// pool's first page, which stays on small pages even where later ones take large pages.
void* AllocPage(size_t bytes, bool first = false);
// From now on, pages are carved from regions backed by large pages where the system offers them:
// fewer faults as pools fill, resident memory growing 2 MiB at a time (off by default, so that
// programs measuring resident bytes see the pages their blocks use).
void UseLargePageRegions();
void FreePage(void* page, size_t bytes);

// Records [page, page + bytes) as one page with a small tag (below kGranule: the manager keeps the
// page's size class there, so a free needs no look at the page); false when the map could not
// grow. Callers hold the memory manager's mutex (writers are serialised; readers run without it).
bool Insert(const void* page, size_t bytes, uintptr_t tag = 0);
void Remove(const void* page, size_t bytes);

// The entry of the page holding p: its start with its tag in the low bits, or 0. Safe from any
// thread while the page lives.
inline uintptr_t FindEntry(const void* p) {
    using namespace detail;
    uintptr_t g = uintptr_t(p) >> kGranuleShift;
    if ((g >> kLeafBits) >= kRootSize) return 0;
    Leaf* leaf = g_root[g >> kLeafBits].load(std::memory_order_acquire);
    return leaf ? (*leaf)[g & (kLeafSize - 1)].load(std::memory_order_acquire) : 0;
}

// FindEntry for the hot free path: the root index is masked instead of checked, so an address
// beyond the map (none the system hands out) may read another slot's entry. Callers must confirm
// the entry with an exact range check against p (which such an address fails) and look again
// with FindEntry before treating p as foreign.
inline uintptr_t FindEntryUnchecked(const void* p) {
    using namespace detail;
    uintptr_t g = uintptr_t(p) >> kGranuleShift;
    Leaf* leaf = g_root[(g >> kLeafBits) & (kRootSize - 1)].load(std::memory_order_acquire);
    return leaf ? (*leaf)[g & (kLeafSize - 1)].load(std::memory_order_acquire) : 0;
}

// The start of the page holding p, or null.
inline uint8_t* Find(const void* p) {
    return reinterpret_cast<uint8_t*>(FindEntry(p) & ~uintptr_t(kGranule - 1));
}

// The tag the page holding p was recorded with (0 also when no page holds p).
inline uintptr_t TagOf(uintptr_t entry) { return entry & (kGranule - 1); }

// Releases the leaves that record no page any more (shut-down, after the pools gave back their pages).
void ReleaseStorage();

}  // namespace PageMap
