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
using Leaf = std::atomic<uint8_t*>[kLeafSize];
extern std::atomic<Leaf*> g_root[kRootSize];
}  // namespace detail

// Bytes a page of `bytes` takes once rounded to whole granules.
constexpr size_t RoundedBytes(size_t bytes) { return (bytes + kGranule - 1) & ~(kGranule - 1); }

// A fresh granule-aligned, zeroed region of RoundedBytes(bytes) bytes, or null.
void* AllocPage(size_t bytes);
void FreePage(void* page, size_t bytes);

// Records [page, page + bytes) as one page; false when the map could not grow. Callers hold the
// memory manager's mutex (writers are serialised; readers run without it).
bool Insert(const void* page, size_t bytes);
void Remove(const void* page, size_t bytes);

// The start of the page holding p, or null. Safe from any thread while the page lives.
inline uint8_t* Find(const void* p) {
    using namespace detail;
    uintptr_t g = uintptr_t(p) >> kGranuleShift;
    if ((g >> kLeafBits) >= kRootSize) return nullptr;
    Leaf* leaf = g_root[g >> kLeafBits].load(std::memory_order_acquire);
    return leaf ? (*leaf)[g & (kLeafSize - 1)].load(std::memory_order_acquire) : nullptr;
}

// Releases the leaves that record no page any more (shut-down, after the pools gave back their pages).
void ReleaseStorage();

}  // namespace PageMap
