// page_map.cpp - a two-level radix map over 64 KB granules of the 47-bit user address space.
// Leaves are made on first use and kept until ReleaseStorage; entries are atomic so that frees on
// other threads read them without the manager's lock.
#include "runtime/memory/page_map.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdlib>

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

}  // namespace

namespace PageMap {

void* AllocPage(size_t bytes) {
    size_t rounded = RoundedBytes(bytes);
    // Reserve one granule more than needed, then give back what lies outside the aligned range.
    size_t reserve = rounded + kGranule;
    void* raw = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    uintptr_t start = uintptr_t(raw);
    uintptr_t aligned = (start + kGranule - 1) & ~uintptr_t(kGranule - 1);
    if (aligned > start) munmap(raw, aligned - start);
    uintptr_t end = aligned + rounded;
    if (start + reserve > end) munmap(reinterpret_cast<void*>(end), start + reserve - end);
    return reinterpret_cast<void*>(aligned);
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
