// allocation_operator.cpp - the program's allocation operator: the C++ library's own, except that
// a request the system refuses reaches the out-of-memory handler with its size. The library's
// new handler is called without one, so a refusal of gigabytes (a data file read whole) would be
// reported as a refusal of 0 bytes.
// The sanitizer builds keep their own operator, which pairs each block with its release.
#include <cstdlib>
#include <new>

#include "runtime/memory/memory_manager.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define RUNNER_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define RUNNER_SANITIZER_ALLOCATOR 1
#endif
#endif

#ifndef RUNNER_SANITIZER_ALLOCATOR

namespace {

// The out-of-memory handler first (the runner's ends the process; none is installed in a host that
// catches std::bad_alloc), then the library's protocol: the new handler, which may free memory for
// another try, or std::bad_alloc.
void RefusedRequest(std::size_t size) {
    MemoryManager_OutOfMemory(size);
    const std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
}

}  // namespace

// The array, nothrow and sized forms of the library call this one. Kept out of line: inlined
// beside its callers (a unity batch) it would show them a malloc paired with operator delete.
[[gnu::noinline]] void* operator new(std::size_t size) {
    if (size == 0) size = 1;
    for (;;) {
        if (void* block = std::malloc(size)) return block;
        RefusedRequest(size);
    }
}

// The library's aligned forms release with free, as the blocks of aligned_alloc are.
[[gnu::noinline]] void* operator new(std::size_t size, std::align_val_t alignment) {
    const std::size_t align = static_cast<std::size_t>(alignment);
    if (align == 0 || (align & (align - 1)) != 0) throw std::bad_alloc();
    if (size == 0) size = 1;
    const std::size_t rounded = (size + align - 1) & ~(align - 1);
    if (rounded < size) throw std::bad_alloc();
    for (;;) {
        if (void* block = std::aligned_alloc(align, rounded)) return block;
        RefusedRequest(size);
    }
}

#endif  // RUNNER_SANITIZER_ALLOCATOR
