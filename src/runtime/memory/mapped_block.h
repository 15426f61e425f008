// mapped_block.h - blocks of whole pages taken from the system directly, for the few tables that
// grow with the number of live objects (the object registry, the collector's generation lists,
// the instance-id table).
//
// Such a table grows by copying itself into a larger block. From the C runtime's heap, every
// block it outgrew would stay resident after its free (the manager keeps freed large blocks for
// reuse), so a table of a hundred thousand entries would cost about twice its size. A mapped block
// grows in place or has its pages moved by the system, nothing copied and nothing left behind; its
// pages are resident only once written, and a freed block goes back to the system whole.
// Built with RUNNER_PLAIN_MALLOC (the sanitizer builds) the blocks come from malloc, so that
// the sanitizers still see every access.
#pragma once

#include <cstddef>

// Grows the block at `block` (null: none yet) of `oldBytes` to `newBytes` (not less) and returns
// it, its first oldBytes kept and the rest reading zero. When the memory cannot be had the
// manager's out-of-memory handler hears of it and null comes back, the old block untouched.
void* MappedBlock_Grow(void* block, size_t oldBytes, size_t newBytes);
// Gives the block of `bytes` (the size it was last grown to) back; null: nothing.
void MappedBlock_Free(void* block, size_t bytes);
// For a table filled in order: after a growth from `oldBytes` to `newBytes`, brings the pages the
// growth added to the block's address space in with one request (every page met by a fault costs
// a trap into the system, several on a virtual machine, and this table fills them all soon). A
// growth inside the space already held asks for nothing.
void MappedBlock_BringIn(void* block, size_t oldBytes, size_t newBytes);

// The typed form, for tables of trivially copyable elements.
template <typename T>
T* MappedBlock_Grow(T* block, size_t oldCount, size_t newCount) {
    return static_cast<T*>(MappedBlock_Grow(static_cast<void*>(block), oldCount * sizeof(T), newCount * sizeof(T)));
}
