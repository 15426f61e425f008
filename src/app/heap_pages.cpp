// heap_pages.cpp - the runner's heap reserve on large pages.
//
// A start-up that makes thousands of instances writes several megabytes of fresh heap; every 4 KiB
// page costs a trap into the system at its first write, and on a virtual machine that trap costs
// several microseconds, more than the work done on the page. A region advised for large pages is
// brought in 2 MiB at a time instead, for about the cost of clearing it.
#include "app/heap_pages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "runtime/memory/page_map.h"

namespace {

constexpr uintptr_t kLargePage = uintptr_t(2) << 20;
// Virtual space only: nothing of the reserve is resident until written.
constexpr size_t kReserveBytes = size_t(64) << 20;
// The heap's first bytes stay on small pages: a short run (one room) writes a few hundred KiB of
// heap, and a large page there would make 2 MiB resident for them. Runs that go on past this
// reach the large pages.
constexpr uintptr_t kSmallPageHead = uintptr_t(4) << 20;
// What the memory manager keeps at the top of the heap after this (its own setting).
constexpr size_t kTopPadAfter = size_t(4) << 20;
// A one-room start-up writes about a hundred small pages scattered over the next MiB of the heap
// (the small blocks of its tables and names): brought in with one request, each costs a fraction
// of a fault's trap, and a longer run uses all of them anyway.
constexpr size_t kPrefaultHead = size_t(1) << 20;

#if defined(MADV_POPULATE_WRITE) && !defined(RUNNER_PLAIN_MALLOC)
// The program's zero-initialised statics: a start-up writes about thirty of their pages, scattered
// over the first few hundred KiB, each first read (the shared zero page mapped) and then written (a
// second trap, a copy and a flush of the translation cache). Brought in with one request before any
// static constructor runs, they cost a clear each. The page map's root (512 KiB, of which a run
// writes a page or two) is left out.
extern "C" char __bss_start[], _end[];

void BringInRange(uintptr_t from, uintptr_t to) {
    constexpr uintptr_t kPage = 4096;
    from = (from + kPage - 1) & ~(kPage - 1);
    to &= ~(kPage - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

__attribute__((constructor(101))) void BringInStatics() {
    const uintptr_t first = uintptr_t(__bss_start), end = uintptr_t(_end);
    const uintptr_t root = uintptr_t(&PageMap::detail::g_root[0]);
    const uintptr_t rootEnd = uintptr_t(&PageMap::detail::g_root[PageMap::detail::kRootSize]);
    if (root < first || rootEnd > end) {
        BringInRange(first, end);
        return;
    }
    BringInRange(first, root);
    BringInRange(rootEnd, end);
}
#endif

}  // namespace

void HeapPages_Reserve() {
#if defined(MADV_HUGEPAGE) && !defined(RUNNER_PLAIN_MALLOC)
    PageMap::UseLargePageRegions();
    // One growth of the heap by the whole reserve: a request just larger than the free top makes the
    // C runtime extend the heap by the request plus its top padding.
    mallopt(M_TOP_PAD, int(kReserveBytes));
    const size_t topFree = mallinfo2().keepcost;
    void* probe = std::malloc(topFree + 64);
    mallopt(M_TOP_PAD, int(kTopPadAfter));
    if (!probe) return;
    const uintptr_t first = (uintptr_t(probe) + kSmallPageHead + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = uintptr_t(sbrk(0)) & ~(kLargePage - 1);
#ifdef MADV_POPULATE_WRITE
    const uintptr_t head = uintptr_t(probe) & ~uintptr_t(4095);
    if (head + kPrefaultHead <= uintptr_t(sbrk(0))) madvise(reinterpret_cast<void*>(head), kPrefaultHead, MADV_POPULATE_WRITE);
#endif
    std::free(probe);
    if (end <= first) return;
    madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
}
