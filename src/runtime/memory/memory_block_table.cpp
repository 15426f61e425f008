// memory_block_table.cpp - linear probing with backward-shift deletion (no tombstones), kept at
// most half full.
#include "runtime/memory/memory_block_table.h"

#include <cstdlib>

#include "runtime/memory/memory_manager.h"

// Records sit in one array, probed linearly from a slot hashed from the pointer, and a zero key
// ends a probe. Insert keeps at least half the slots empty, so each probe terminates. Slot needs a
// nonzero capacity, which its callers ensure first.
size_t MemoryBlockTable::Slot(uintptr_t key) const {
    // Blocks are at least 16-byte aligned; mix the bits above that across the table.
    uint64_t h = uint64_t(key >> 4) * 0x9E3779B97F4A7C15ull;
    return size_t(h >> 32) & (m_capacity - 1);
}

// The result points into the table, so a later Insert or Remove may invalidate it.
const MemoryBlockRecord* MemoryBlockTable::Find(const void* p) const {
    uintptr_t key = reinterpret_cast<uintptr_t>(p);
    if (!key || !m_count) return nullptr;
    for (size_t i = Slot(key);; i = (i + 1) & (m_capacity - 1)) {
        if (m_slots[i].key == key) return &m_slots[i];
        if (m_slots[i].key == 0) return nullptr;
    }
}

bool MemoryBlockTable::Grow() {
    size_t capacity = m_capacity ? m_capacity * 2 : 256;
    auto* slots = static_cast<MemoryBlockRecord*>(std::calloc(capacity, sizeof(MemoryBlockRecord)));
    // The old array is still untouched here, so a failed growth loses no record.
    if (!slots) {
        MemoryManager_OutOfMemory(capacity * sizeof(MemoryBlockRecord));
        return false;
    }
    MemoryBlockRecord* old = m_slots;
    size_t oldCapacity = m_capacity;
    m_slots = slots;
    m_capacity = capacity;
    for (size_t i = 0; i < oldCapacity; ++i) {
        if (!old[i].key) continue;
        size_t j = Slot(old[i].key);
        while (m_slots[j].key) j = (j + 1) & (m_capacity - 1);
        m_slots[j] = old[i];
    }
    std::free(old);
    return true;
}

bool MemoryBlockTable::Insert(const MemoryBlockRecord& record) {
    // With 256 slots the 128th record still fits; the 129th (258 > 256) doubles the table first.
    if ((m_count + 1) * 2 > m_capacity && !Grow()) return false;
    size_t i = Slot(record.key);
    while (m_slots[i].key && m_slots[i].key != record.key) i = (i + 1) & (m_capacity - 1);
    if (!m_slots[i].key) ++m_count;
    m_slots[i] = record;
    return true;
}

bool MemoryBlockTable::Remove(const void* p, MemoryBlockRecord* out) {
    uintptr_t key = reinterpret_cast<uintptr_t>(p);
    if (!key || !m_count) return false;
    size_t mask = m_capacity - 1;
    size_t i = Slot(key);
    while (m_slots[i].key != key) {
        if (!m_slots[i].key) return false;
        i = (i + 1) & mask;
    }
    if (out) *out = m_slots[i];
    // Shift later members of the probe run back so lookups never meet a false gap.
    size_t hole = i;
    for (size_t j = (i + 1) & mask; m_slots[j].key; j = (j + 1) & mask) {
        size_t home = Slot(m_slots[j].key);
        // A record may fill the hole only if its home is not cyclically after the hole and up to
        // j. With hole 3 and j 5, home 3 moves but home 4 stays, since its probe never visits slot
        // 3. The second case handles a run wrapping past the end.
        bool movable = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
        if (movable) {
            m_slots[hole] = m_slots[j];
            hole = j;
        }
    }
    m_slots[hole] = MemoryBlockRecord{};
    --m_count;
    return true;
}

// Zero capacity makes the next Insert allocate afresh.
void MemoryBlockTable::ReleaseIfEmpty() {
    if (m_count) return;
    std::free(m_slots);
    m_slots = nullptr;
    m_capacity = 0;
}
