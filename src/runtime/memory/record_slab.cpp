// record_slab.cpp - exact-size record slots carved upwards from chunks of pool pages, with the
// memory of the newest chunk brought in by windows that grow as the slab fills.
#include "runtime/memory/record_slab.h"

#include <algorithm>

#include "runtime/memory/memory_manager.h"
#include "runtime/memory/page_map.h"

namespace {

constexpr uintptr_t kSlabPage = 4096;
// The chunk's first bytes hold the link to the previous chunk (a whole word, so slots stay 8-aligned).
constexpr size_t kSlabChunkHeader = 16;
// A slab that is just starting asks for a small window (a game may make a dozen records), doubling
// with each request up to the full reach, so that a slab filling up by the thousand meets few
// requests and at most one window lies unused beyond what is handed out.
constexpr size_t kSlabFirstWindow = 16384, kSlabFullWindow = 262144;

uint8_t* SlabPageCeil(uint8_t* p) {
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + kSlabPage - 1) & ~(kSlabPage - 1));
}

}  // namespace

bool RecordSlab::AddChunk() {
    // Where the memory manager takes its pool pages: from the regions of large pages once the
    // program asked for them (the runner does), else mapped apart (so that the chunks neither
    // fragment the C heap nor keep its growing blocks from extending in place).
    void* base = PageMap::AllocPage(m_chunkBytes, m_chunks == nullptr);
    if (!base) {
        MemoryManager_OutOfMemory(m_chunkBytes);
        return false;
    }
    auto* chunk = static_cast<uint8_t*>(base);
    *reinterpret_cast<uint8_t**>(chunk) = m_chunks;
    m_chunks = chunk;
    ++m_chunkCount;
    m_carveNext = chunk + kSlabChunkHeader;
    m_carveEnd = m_carveNext + (m_chunkBytes - kSlabChunkHeader) / m_slotBytes * m_slotBytes;
    // The header's page is already in (it was just written).
    m_prefaultEnd = SlabPageCeil(chunk + kSlabChunkHeader);
    return true;
}

void RecordSlab::PrefaultTo(uint8_t* end) {
    if (end <= m_prefaultEnd) return;
    m_window = m_window == 0 ? kSlabFirstWindow : std::min(m_window * 2, kSlabFullWindow);
    uint8_t* chunkEnd = SlabPageCeil(m_carveEnd);
    uint8_t* to = std::min(std::max(SlabPageCeil(end), m_prefaultEnd + m_window), chunkEnd);
    MemoryManager_Prefault(m_prefaultEnd, size_t(to - m_prefaultEnd));
    m_prefaultEnd = to;
}

void* RecordSlab::Alloc() {
    std::lock_guard<std::mutex> hold(m_lock);
    void* slot = m_freeList;
    if (slot) {
        m_freeList = *static_cast<void**>(slot);
    } else {
        if (size_t(m_carveEnd - m_carveNext) < m_slotBytes && !AddChunk()) return nullptr;
        slot = m_carveNext;
        m_carveNext += m_slotBytes;
        PrefaultTo(m_carveNext);
    }
    ++m_live;
    return slot;
}

void RecordSlab::Free(void* p) {
    if (!p) return;
    std::lock_guard<std::mutex> hold(m_lock);
    *static_cast<void**>(p) = m_freeList;
    m_freeList = p;
    --m_live;
}

int64_t RecordSlab::LiveCount() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_live;
}

int64_t RecordSlab::ChunkCount() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_chunkCount;
}

bool RecordSlab::Holds(const void* p) {
    std::lock_guard<std::mutex> hold(m_lock);
    auto* b = static_cast<const uint8_t*>(p);
    for (uint8_t* chunk = m_chunks; chunk; chunk = *reinterpret_cast<uint8_t**>(chunk)) {
        if (b < chunk + kSlabChunkHeader || b >= chunk + m_chunkBytes) continue;
        return size_t(b - chunk - kSlabChunkHeader) % m_slotBytes == 0;
    }
    return false;
}
