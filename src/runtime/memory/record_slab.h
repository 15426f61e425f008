// record_slab.h - RecordSlab, slots of one exact size for a record type that is made by the
// thousand (game instances): no per-record header, no rounding up to a size class, memory brought
// in a window at a time ahead of use instead of one page fault per page, freed slots reused first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

class RecordSlab {
public:
    // slotBytes: the record's size (a multiple of 8); chunkBytes: the bytes taken at a time (as a
    // pool page of the memory manager), of which only what is handed out (and a window ahead) is
    // brought in.
    constexpr RecordSlab(size_t slotBytes, size_t chunkBytes) : m_slotBytes(slotBytes), m_chunkBytes(chunkBytes) {}
    RecordSlab(const RecordSlab&) = delete;
    RecordSlab& operator=(const RecordSlab&) = delete;

    // A slot (its bytes as they are: a reused slot holds what its last record left), or null when the
    // system gives no more memory. Safe from any thread.
    void* Alloc();
    // Gives back a slot of this slab (null does nothing). Safe from any thread.
    void Free(void* p);

    size_t SlotBytes() const { return m_slotBytes; }
    // Slots handed out and not given back.
    int64_t LiveCount();
    // Chunks taken from the system (they are kept for reuse until the process ends).
    int64_t ChunkCount();
    // Whether p lies in one of the slab's chunks (a test's check; walks the chunks).
    bool Holds(const void* p);

private:
    // Brings in the chunk's memory up to at least `end`, a window at a time. Callers hold the lock.
    void PrefaultTo(uint8_t* end);
    bool AddChunk();

    const size_t m_slotBytes;
    const size_t m_chunkBytes;
    std::mutex m_lock;
    void* m_freeList = nullptr;     // freed slots, linked through their first word
    uint8_t* m_carveNext = nullptr;  // the newest chunk's slots from here on were never handed out
    uint8_t* m_carveEnd = nullptr;
    uint8_t* m_prefaultEnd = nullptr;  // the newest chunk is brought in below this
    size_t m_window = 0;               // the next request's reach
    uint8_t* m_chunks = nullptr;       // chunk list, linked through each chunk's first word
    int64_t m_live = 0;
    int64_t m_chunkCount = 0;
};
