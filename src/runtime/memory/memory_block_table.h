// memory_block_table.h - the memory manager's record of the heap and aligned blocks it handed out,
// an open-addressing table keyed by the caller's pointer. Blocks are recognised by this record
// alone, so no memory in front of an unknown pointer is ever read. Not locked: the manager holds its mutex.
#pragma once

#include <cstddef>
#include <cstdint>

struct MemoryBlockRecord {
    uintptr_t key = 0;     // the pointer handed out; 0 marks an empty slot
    size_t size = 0;       // the requested size
    size_t bytes = 0;      // bytes taken from the C runtime for it (counted in the heap total)
    void* base = nullptr;  // the C runtime's block
    size_t alignment = 0;  // 0 for a heap block
};

class MemoryBlockTable {
public:
    constexpr MemoryBlockTable() = default;
    MemoryBlockTable(const MemoryBlockTable&) = delete;
    MemoryBlockTable& operator=(const MemoryBlockTable&) = delete;

    const MemoryBlockRecord* Find(const void* p) const;
    // False when the table could not grow (the record is not stored).
    bool Insert(const MemoryBlockRecord& record);
    // Removes and returns the record of p; false when p is not recorded.
    bool Remove(const void* p, MemoryBlockRecord* out);
    size_t Count() const { return m_count; }
    // Releases the table's storage when nothing is recorded.
    void ReleaseIfEmpty();

private:
    size_t Slot(uintptr_t key) const;
    bool Grow();

    MemoryBlockRecord* m_slots = nullptr;
    size_t m_capacity = 0;  // a power of two
    size_t m_count = 0;
};
