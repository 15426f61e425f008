// mapped_block.cpp - page blocks mapped, moved and unmapped through the system (see the header).
#include "runtime/memory/mapped_block.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "runtime/memory/memory_manager.h"

namespace {

#ifndef RUNNER_PLAIN_MALLOC
size_t WholePages(size_t bytes) {
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) & ~(page - 1);
}

// The address space a block of `bytes` holds: whole pages, and at least 64 KiB, doubling from
// there. A table growing by steps (the object registry by half, from 128 entries) then moves only
// when it doubles, not at every step: each move is a call into the system and a flush of the
// address translations. Space never written costs no memory.
size_t Reserved(size_t bytes) {
    size_t reserved = size_t{64} << 10;
    while (reserved < bytes) reserved *= 2;
    return WholePages(reserved);
}

// A block's pages past its last asked-for byte were never written: fresh pages read zero.
void* MapOrMove(void* block, size_t oldBytes, size_t newBytes) {
    const size_t had = block ? Reserved(oldBytes) : 0;
    const size_t want = Reserved(newBytes ? newBytes : 1);
    if (block && want == had) return block;
    void* moved = block ? mremap(block, had, want, MREMAP_MAYMOVE)
                        : mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (moved == MAP_FAILED) return nullptr;
#ifdef MADV_NOHUGEPAGE
    // Resident is what was written: the system would otherwise bring such a table in 2 MiB at a
    // time, or merge it with a neighbouring mapping that it does.
    if (!block) madvise(moved, want, MADV_NOHUGEPAGE);
#endif
    return moved;
}
#else
void* MapOrMove(void* block, size_t oldBytes, size_t newBytes) {
    // A first block comes cleared from calloc, which takes a large one straight from the system,
    // as the mapped form does, instead of writing every page of it (a start-up makes several).
    if (!block) return std::calloc(newBytes ? newBytes : 1, 1);
    void* grown = std::realloc(block, newBytes ? newBytes : 1);
    if (grown && newBytes > oldBytes) std::memset(static_cast<char*>(grown) + oldBytes, 0, newBytes - oldBytes);
    return grown;
}
#endif

}  // namespace

void* MappedBlock_Grow(void* block, size_t oldBytes, size_t newBytes) {
    if (newBytes < oldBytes) newBytes = oldBytes;
    void* grown = MapOrMove(block, oldBytes, newBytes);
    if (!grown) MemoryManager_OutOfMemory(newBytes);
    return grown;
}

void MappedBlock_BringIn(void* block, size_t oldBytes, size_t newBytes) {
#ifndef RUNNER_PLAIN_MALLOC
    if (!block) return;
    const size_t had = oldBytes ? Reserved(oldBytes) : 0;
    const size_t held = Reserved(newBytes ? newBytes : 1);
    if (held > had) MemoryManager_Prefault(static_cast<char*>(block) + had, held - had);
#else
    (void)block;
    (void)oldBytes;
    (void)newBytes;
#endif
}

void MappedBlock_Free(void* block, size_t bytes) {
    if (!block) return;
#ifndef RUNNER_PLAIN_MALLOC
    munmap(block, Reserved(bytes));
#else
    (void)bytes;
    std::free(block);
#endif
}
