// memory_manager.cpp - the runtime's allocator: size-class pools on granule-aligned pages found
// through the page map, per-thread caches in front of the pools, heap blocks with a 32-byte header,
// aligned blocks, and the record of blocks handed out.
#include "runtime/memory/memory_manager.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/memory/bucket.h"
#include "runtime/support/console.h"
#include "runtime/memory/memory_block_table.h"
#include "runtime/memory/page_map.h"
#include "runtime/support/mutex.h"

namespace {

#ifdef RUNNER_PLAIN_MALLOC
constexpr bool kPlainMalloc = true;
#else
constexpr bool kPlainMalloc = false;
#endif

// The header in front of every heap block (pool builds only). Blocks are recognised by the block
// record, never by these words; the tags stay so that a memory dump shows whose block it is.
struct HeapHeader {
    uint64_t size;
    uint32_t tag1;  // 0xdeadc0de
    uint32_t tag2;  // 0xbaadb00b
    uint64_t unused[2];
};
static_assert(sizeof(HeapHeader) == 32);
constexpr size_t kHeapHeader = sizeof(HeapHeader);

// The last class is no power of two, and no request size leads to it: only AllocSnug takes it,
// for blocks made by the thousand that would leave almost half of a 128-byte element unused.
constexpr int kClassCount = 9;
constexpr int kSnugClass = 8;
constexpr size_t kClassSize[kClassCount] = {8, 16, 32, 64, 128, 256, 512, 16384, MemoryManager::kSnugBytes};
constexpr size_t kClassPayload[kClassCount] = {0x20000, 0x40000, 0x40000, 0x80000, 0x80000, 0x100000, 0x200000, 0x40000, 0x80000};
constinit CBucket g_pools[kClassCount] = {
    CBucket(kClassSize[0], kClassPayload[0], 1), CBucket(kClassSize[1], kClassPayload[1], 1),
    CBucket(kClassSize[2], kClassPayload[2], 1), CBucket(kClassSize[3], kClassPayload[3], 1),
    CBucket(kClassSize[4], kClassPayload[4], 1), CBucket(kClassSize[5], kClassPayload[5], 1),
    CBucket(kClassSize[6], kClassPayload[6], 1), CBucket(kClassSize[7], kClassPayload[7], 1),
    CBucket(kClassSize[8], kClassPayload[8], 1),
};

// What the free path needs of a class without touching the pool: where a page's first element
// lies (pages start on granule boundaries, a multiple of every power-of-two class size), the mask
// that an element start's offset must clear, and the bytes its elements span. The snug class's
// mask lets only a page's first element through the common free; its other elements take the
// slow path, which divides.
struct ClassShape {
    uint32_t firstOffset;
    uint32_t alignMask;   // element size - 1
    uint32_t limitBytes;  // bytes from the first element to the end of the last
};
constexpr ClassShape ShapeOf(size_t size, size_t payload) {
    size_t above = CBucket::kPageHeader + size;
    if (!std::has_single_bit(size)) return ClassShape{uint32_t(above - above % size), ~0u, uint32_t((payload / size - 1) * size)};
    return ClassShape{uint32_t(above - (above & (size - 1))), uint32_t(size - 1), uint32_t((payload / size - 1) * size)};
}
constexpr ClassShape kShape[kClassCount] = {
    ShapeOf(kClassSize[0], kClassPayload[0]), ShapeOf(kClassSize[1], kClassPayload[1]),
    ShapeOf(kClassSize[2], kClassPayload[2]), ShapeOf(kClassSize[3], kClassPayload[3]),
    ShapeOf(kClassSize[4], kClassPayload[4]), ShapeOf(kClassSize[5], kClassPayload[5]),
    ShapeOf(kClassSize[6], kClassPayload[6]), ShapeOf(kClassSize[7], kClassPayload[7]),
    ShapeOf(kClassSize[8], kClassPayload[8]),
};
static_assert(PageMap::kGranule % kClassSize[7] == 0);

// The same shape as the common free reads it, indexed by the page-map tag (class + 1): p is an
// element start of the page whose entry is `entry` exactly when
// rotr(p - entry - bias, shift) < count. The rotation turns a misaligned offset into a huge value
// and one comparison checks both alignment and range (a pointer below the first element wraps).
// The snug class, no power of two, takes shift 0 and count 1: only its first element passes
// here, the others go the slow path that divides.
struct alignas(32) FreeShape {
    uint64_t bias;   // offset of the first element from the page start, less the tag
    uint64_t count;  // element starts that pass
    uint32_t shift;  // log2 of the element size
};
constexpr FreeShape FreeShapeOf(int cls) {
    const ClassShape& shape = kShape[cls];
    const size_t size = kClassSize[cls];
    const bool pow2 = std::has_single_bit(size);
    return FreeShape{uint64_t(shape.firstOffset) - uint64_t(cls + 1), pow2 ? shape.limitBytes / size : 1,
                     pow2 ? uint32_t(std::countr_zero(size)) : 0u};
}
constexpr FreeShape kFreeShape[kClassCount + 1] = {
    FreeShape{0, 0, 0},  // tag 0: no size class, nothing passes
    FreeShapeOf(0), FreeShapeOf(1), FreeShapeOf(2), FreeShapeOf(3), FreeShapeOf(4),
    FreeShapeOf(5), FreeShapeOf(6), FreeShapeOf(7), FreeShapeOf(8),
};
static_assert(kClassSize[kSnugClass] % 8 == 0, "snug elements stay 8-aligned");

// The class of a request of 1 to 512 bytes, by (size - 1) / 8 (the common allocation has size - 1
// at hand from its range check).
struct SmallClassTable {
    uint8_t cls[64];
    constexpr SmallClassTable() : cls{} {
        for (int i = 0; i < 64; ++i) {
            int c = 0;
            while (kClassSize[c] < size_t(i + 1) * 8) ++c;
            cls[i] = uint8_t(c);
        }
    }
};
constexpr SmallClassTable kSmallClass;

// Page-map tags: 0 for pages of pools outside the size classes, class + 1 otherwise.
constexpr uintptr_t kNoClassTag = 0;

constinit MemoryBlockTable g_blocks;
constinit int64_t g_heapBytes = 0;
constinit MemoryFailureCallback g_failureCallback = nullptr;
constinit OutOfMemoryHandler g_outOfMemory = nullptr;
constinit MemoryRefusalTest g_refusalTest = nullptr;

// Whether an installed refusal test turns this request down as the system would.
inline bool RefusedByTest(size_t size) { return g_refusalTest && g_refusalTest(size); }

// Index of the size class for a request, or -1 for a heap block.
inline int ClassIndex(size_t size) {
    if (size - 1 < 512) return kSmallClass.cls[(size - 1) >> 3];
    if (size == 16384) return 7;
    return -1;
}

void ReportFailure(size_t size) {
    if (!g_failureCallback) return;
    char text[1024];
    std::snprintf(text, sizeof text, "Memory allocation failed: Attempting to allocate %llu bytes\n",
                  static_cast<unsigned long long>(size));
    g_failureCallback(text, 1);
}

// The size-class index of a pool, or -1 for a pool that is not one of the size classes.
int ClassOfPool(const CBucket* pool) {
    uintptr_t a = uintptr_t(pool), first = uintptr_t(&g_pools[0]);
    if (a < first || a >= first + sizeof g_pools) return -1;
    return int((a - first) / sizeof(CBucket));
}

// The pool of `page` when p is the start of one of its elements; an interior pointer into a page
// is no element. Power-of-two elements (every size class) are checked with masks, not divisions.
// The size class of p when it is the start of an element in a size-class page of `entry`, else -1.
inline int ClassOfElement(uintptr_t entry, const void* p) {
    uintptr_t tag = PageMap::TagOf(entry);
    if (tag == kNoClassTag) return -1;
    int cls = int(tag - 1);
    const ClassShape& shape = kShape[cls];
    uintptr_t offset = uintptr_t(p) - (entry - tag) - shape.firstOffset;  // wraps below the first
    if (cls == kSnugClass) return offset % kClassSize[kSnugClass] == 0 && offset < shape.limitBytes ? cls : -1;
    return (offset & shape.alignMask) == 0 && offset < shape.limitBytes ? cls : -1;
}

CBucket* PoolOfElementIn(uint8_t* page, const void* p) {
    CBucket* pool = reinterpret_cast<CBucket::PageHeader*>(page)->owner;
    size_t size = pool->ElementSize();
    const uint8_t* first = pool->FirstElement(page);
    auto* b = static_cast<const uint8_t*>(p);
    if (b < first) return nullptr;
    size_t offset = size_t(b - first);
    if (int shift = pool->ElementShift(); shift >= 0) {
        if (offset & (size - 1)) return nullptr;
        return (offset >> shift) < pool->ElementsPerPage() ? pool : nullptr;
    }
    if (offset % size || offset / size >= pool->ElementsPerPage()) return nullptr;
    return pool;
}

CBucket* PoolOfElement(const void* p) {
    uintptr_t entry = PageMap::FindEntry(p);
    if (!entry) return nullptr;
    if (PageMap::TagOf(entry) != kNoClassTag) {
        int cls = ClassOfElement(entry, p);
        return cls >= 0 ? &g_pools[cls] : nullptr;
    }
    return PoolOfElementIn(reinterpret_cast<uint8_t*>(entry), p);
}

// ---------------------------------------------------------------------------------------------
// Thread caches: each thread keeps a free list of up to about 64 KB per size class, so the common
// allocation and free take no lock. Lists are refilled from and flushed to the shared pools in
// batches under the manager's mutex; elements in a cache count as used by their pool. Every cache
// that holds elements is on a list of caches, so that Shutdown can empty them all when it gives
// the pages back; the fast paths then test nothing but the list itself. A list counts the room
// left below its limit: a thread's cache starts with no room, so its first free, like its first
// allocation, takes the slow path that enters it on the list of caches.

constexpr uint32_t kCacheLimit[kClassCount] = {1024, 1024, 512, 256, 256, 128, 128, 8, 256};

// A list of free elements, and a run of fresh ones taken from a new page in one piece: the run's
// elements are linked onto the list a page's worth at a time as they are needed, so that a refill
// does not write (and fault in) hundreds of elements the thread may never use.
struct ClassCache {
    void* head;
    uint32_t room;  // counts the run's elements as held
    uint8_t* runNext;
    uint8_t* runEnd;
};

// Fresh elements linked onto a list from its run at a time: one page of them.
constexpr size_t kRunLinkBytes = 4096;

struct ThreadCache {
    ClassCache lists[kClassCount];
    ThreadCache* prev;
    ThreadCache* next;
    bool registered;
    // Set once the thread's exit flush ran: from then on it takes and gives back elements
    // straight through the pools (its lists stay empty, with no room).
    bool exited;
};

constinit thread_local ThreadCache t_cache{};

// What the common allocation needs of a request of 1 to 512 bytes, by (size - 1) / 8: where its
// class's list lies in a thread's cache and the class's element size, in one load.
struct SmallRequest {
    uint16_t listOffset;  // bytes from the start of a ThreadCache
    uint16_t capacity;
};
struct SmallRequestTable {
    SmallRequest at[64];
    constexpr SmallRequestTable() : at{} {
        for (int i = 0; i < 64; ++i) {
            const int cls = kSmallClass.cls[i];
            at[i] = SmallRequest{uint16_t(offsetof(ThreadCache, lists) + size_t(cls) * sizeof(ClassCache)), uint16_t(kClassSize[cls])};
        }
    }
};
constexpr SmallRequestTable kSmallRequest;
constinit ThreadCache* g_caches = nullptr;  // guarded by the manager's mutex

// Gives back elements of one list (its free list first, then its run) until it has `room` left.
// Callers hold the mutex.
void FlushList(ClassCache& list, int cls, uint32_t room) {
    while (list.room < room) {
        void* e = list.head;
        if (e) {
            list.head = *static_cast<void**>(e);
        } else if (list.runNext < list.runEnd) {
            e = list.runNext;
            list.runNext += kClassSize[cls];
        } else {
            break;
        }
        ++list.room;
        g_pools[cls].FreeElement(e);
    }
}

// Empties a cache without giving its elements back (their pages are going). Callers hold the mutex.
void DropLists(ThreadCache& cache) {
    for (int cls = 0; cls < kClassCount; ++cls) cache.lists[cls] = ClassCache{nullptr, kCacheLimit[cls], nullptr, nullptr};
}

// A thread that ends returns what its cache holds and leaves the list of caches.
struct CacheFlusher {
    ~CacheFlusher() {
        MemoryManagerLock lock;
        ThreadCache& cache = t_cache;
        for (int cls = 0; cls < kClassCount; ++cls) {
            FlushList(cache.lists[cls], cls, kCacheLimit[cls]);
            cache.lists[cls] = ClassCache{nullptr, 0, nullptr, nullptr};
        }
        if (cache.registered) {
            (cache.prev ? cache.prev->next : g_caches) = cache.next;
            if (cache.next) cache.next->prev = cache.prev;
            cache.registered = false;
        }
        cache.exited = true;
    }
};
thread_local CacheFlusher t_flusher;

// Enters this thread's cache on the list of caches (with its lists empty and of full room) and
// registers its exit flush. Callers hold the mutex.
void Register(ThreadCache& cache) {
    (void)&t_flusher;  // the first touch registers the thread's exit flush
    DropLists(cache);
    cache.prev = nullptr;
    cache.next = g_caches;
    if (g_caches) g_caches->prev = &cache;
    g_caches = &cache;
    cache.registered = true;
}

// Takes half a cache's worth of elements from the shared pool: freed ones onto the list, or, when
// the pool has none, a run of fresh ones left untouched. False when no page could be had.
bool Refill(ThreadCache& cache, int cls) {
    MemoryManagerLock lock;
    if (!cache.registered) Register(cache);
    ClassCache& list = cache.lists[cls];
    uint32_t wanted = std::min(kCacheLimit[cls] / 2 + 1, list.room);
    if (!g_pools[cls].HasFreeElements()) {
        uint8_t* run = nullptr;
        const size_t taken = g_pools[cls].TakeFreshRun(wanted, &run);
        list.runNext = run;
        list.runEnd = run + taken * kClassSize[cls];
        list.room -= uint32_t(taken);
        return taken > 0;
    }
    for (; wanted > 0; --wanted) {
        void* e = g_pools[cls].Alloc(false);
        if (!e) break;
        *static_cast<void**>(e) = list.head;
        list.head = e;
        --list.room;
    }
    return list.head != nullptr;
}

// Links the next page's worth of a list's run onto the list, lowest address first (the order a
// refill through the free list hands them out in).
void LinkFromRun(ClassCache& list, int cls) {
    const size_t size = kClassSize[cls];
    const size_t n = std::min(size_t(list.runEnd - list.runNext) / size, std::max(kRunLinkBytes / size, size_t(1)));
    for (size_t i = n; i-- > 0;) {
        void* e = list.runNext + i * size;
        *static_cast<void**>(e) = list.head;
        list.head = e;
    }
    list.runNext += n * size;
}

[[gnu::noinline]] void* CacheAllocSlow(int cls) {
    if (RefusedByTest(kClassSize[cls])) return nullptr;
    ThreadCache& cache = t_cache;
    if (cache.exited) {
        MemoryManagerLock lock;
        return g_pools[cls].Alloc(false);
    }
    ClassCache& list = cache.lists[cls];
    if (!list.head && list.runNext == list.runEnd && !Refill(cache, cls)) return nullptr;
    if (!list.head) LinkFromRun(list, cls);
    void* e = list.head;
    list.head = *static_cast<void**>(e);
    ++list.room;
    return e;
}

// The common allocation: one pop from this thread's list, no lock and no call.
inline void* CacheAlloc(int cls) {
    ClassCache& list = t_cache.lists[cls];
    if (void* e = list.head) [[likely]] {
        list.head = *static_cast<void**>(e);
        ++list.room;
        return e;
    }
    return CacheAllocSlow(cls);
}

[[gnu::noinline]] void CacheFreeSlow(void* e, int cls) {
    ThreadCache& cache = t_cache;
    MemoryManagerLock lock;
    if (cache.exited) {
        g_pools[cls].FreeElement(e);
        return;
    }
    if (!cache.registered) Register(cache);
    ClassCache& list = cache.lists[cls];
    // A full list gives half of itself back first.
    if (list.room == 0) FlushList(list, cls, kCacheLimit[cls] / 2);
    *static_cast<void**>(e) = list.head;
    list.head = e;
    --list.room;
}

// The common free: one push on this thread's list while it has room.
inline void CacheFree(void* e, int cls) {
    ClassCache& list = t_cache.lists[cls];
    if (list.room > 0) [[likely]] {
        *static_cast<void**>(e) = list.head;
        list.head = e;
        --list.room;
        return;
    }
    CacheFreeSlow(e, cls);
}

// Zeroes a pool element's bytes past the request. The word holding the request's end is cleared
// whole: the caller writes the bytes before it.
inline void ClearSlack(void* p, size_t size, size_t capacity) {
    auto* b = static_cast<uint8_t*>(p);
    for (size_t at = size & ~size_t(7); at < capacity; at += 8) {
        uint64_t zero = 0;
        std::memcpy(b + at, &zero, 8);
    }
}

// ClearSlack out of line, giving back the element.
[[gnu::noinline]] void* ClearSlackOf(void* p, size_t size, size_t capacity) {
    ClearSlack(p, size, capacity);
    return p;
}

// Cleared blocks from this size on are the tables that are filled all over at once (hash tables
// of names and members): their pages are brought in by one request before they are cleared.
constexpr size_t kPrefaultedClearBytes = 16384;
// Past this size a cleared block is no table filled at once but room asked for ahead (a vertex or
// data buffer of a script's size): calloc maps it fresh, zero without a write, and its pages come
// in only as they are used. Bringing them in here would make a request of gigabytes touch all
// of them.
constexpr size_t kPrefaultedClearMaxBytes = size_t(8) << 20;

// A cleared block of at least kPrefaultedClearBytes, the same as calloc gives; null when out of
// memory. calloc writes every page of a block carved from the heap's top, one fault at a time.
void* PrefaultedClearBlock(size_t bytes) {
    void* p = std::malloc(bytes);
    if (!p) return nullptr;
    MemoryManager_Prefault(p, bytes);
    std::memset(p, 0, bytes);
    return p;
}

// A heap block of exactly `size` usable bytes; null when refused or out of memory. A small
// cleared block comes from calloc, which leaves memory fresh from the system as it is (already
// zero) instead of writing every page of it; a large one is brought in whole first.
void* HeapAlloc(size_t size, size_t alignment, bool clear = false) {
    size_t slack = alignment ? alignment - 1 : 0;
    // The same refusal in both builds: the header and the alignment slack must fit in size_t.
    if (size > SIZE_MAX - kHeapHeader - slack) return nullptr;
    size_t bytes = kPlainMalloc ? size : size + slack;

    MemoryBlockRecord record;
    record.size = size;
    record.bytes = bytes;
    record.alignment = alignment;
    void* user = nullptr;
    if (RefusedByTest(size)) {
        record.base = nullptr;
    } else if (kPlainMalloc) {
        if (alignment) {
            if (posix_memalign(&record.base, alignment < sizeof(void*) ? sizeof(void*) : alignment, size))
                record.base = nullptr;
        } else {
            record.base = clear ? std::calloc(1, size) : std::malloc(size);
        }
        user = record.base;
    } else {
        const size_t total = bytes + kHeapHeader;
        if (clear && !alignment)
            record.base = total >= kPrefaultedClearBytes && total <= kPrefaultedClearMaxBytes ? PrefaultedClearBlock(total)
                                                                                          : std::calloc(1, total);
        else
            record.base = std::malloc(total);
        if (record.base) {
            auto* header = static_cast<HeapHeader*>(record.base);
            header->size = bytes;
            header->tag1 = 0xdeadc0de;
            header->tag2 = 0xbaadb00b;
            uintptr_t start = uintptr_t(record.base) + kHeapHeader;
            user = reinterpret_cast<void*>(alignment ? (start + slack) & ~uintptr_t(alignment - 1) : start);
        }
    }
    if (!record.base) {
        MemoryManager_OutOfMemory(bytes);
        return nullptr;
    }
    record.key = uintptr_t(user);
    if (!g_blocks.Insert(record)) {
        std::free(record.base);
        return nullptr;
    }
    g_heapBytes += int64_t(bytes);
    return user;
}

// A heap or aligned block's record, found under the mutex; callers hold it.
const MemoryBlockRecord* HeapRecordOf(const void* p) { return g_blocks.Find(p); }

void* PoolOrHeapAlloc(size_t size) {
    int cls = ClassIndex(size);
    if (cls >= 0 && !kPlainMalloc) return CacheAlloc(cls);
    MemoryManagerLock lock;
    return HeapAlloc(size, 0);
}

// Heap blocks from a few hundred kilobytes up would otherwise be mapped and unmapped by the C
// runtime one by one, and the top of its heap trimmed after every large free: each growth of a big
// array would then fault its pages in afresh, and the same loop would run many times slower or
// faster depending on what the process allocated before. Freed large blocks are kept for reuse.
struct HeapTuning {
    HeapTuning() {
        if (kPlainMalloc) return;
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
        mallopt(M_TOP_PAD, 4 << 20);
    }
};
const HeapTuning g_heapTuning;

}  // namespace

CBucket* MemoryManager_FindPool(const void* p) {
    uint8_t* page = PageMap::Find(p);
    if (!page) return nullptr;
    CBucket* pool = reinterpret_cast<CBucket::PageHeader*>(page)->owner;
    return static_cast<const uint8_t*>(p) < page + pool->PageBytes() ? pool : nullptr;
}

bool MemoryManager_AddPage(const void* first, const void* last) {
    MemoryManagerLock lock;
    size_t bytes = size_t(static_cast<const uint8_t*>(last) - static_cast<const uint8_t*>(first)) + 1;
    int cls = ClassOfPool(reinterpret_cast<const CBucket::PageHeader*>(first)->owner);
    return PageMap::Insert(first, bytes, cls >= 0 ? uintptr_t(cls + 1) : kNoClassTag);
}

void MemoryManager_RemovePage(const void* first) {
    MemoryManagerLock lock;
    if (PageMap::Find(first) != first) return;
    const CBucket* pool = reinterpret_cast<const CBucket::PageHeader*>(first)->owner;
    PageMap::Remove(first, pool->PageBytes());
}

void MemoryManager_OutOfMemory(size_t size) {
    if (g_outOfMemory) g_outOfMemory(size);
}

void* MemoryManager_PoolAlloc(size_t size, bool clear) {
    int cls = ClassIndex(size);
    if (!!kPlainMalloc || cls < 0) return nullptr;
    void* e = CacheAlloc(cls);
    if (e && clear) std::memset(e, 0, g_pools[cls].ElementSize());
    return e;
}

void* MemoryManager_RawAlloc(size_t size, const char*, int) { return PoolOrHeapAlloc(size); }

void DebugEventLog_Write(const char*, ...) {}

namespace MemoryManager {

CMutex& Mutex() {
    // Made on first use and never destroyed, so static destructors may still allocate.
    alignas(CMutex) static unsigned char storage[sizeof(CMutex)];
    static CMutex* mutex = new (storage) CMutex("MemoryManagerMutex");
    return *mutex;
}

void LockMutex() { Mutex().Lock(); }
void UnlockMutex() { Mutex().Unlock(); }

// Pools are on from the start in every build but the plain-malloc one; nothing can turn them off.
void EnablePools() {}

bool PoolsEnabled() { return !kPlainMalloc; }

void SetFailureCallback(MemoryFailureCallback cb) {
    MemoryManagerLock lock;
    g_failureCallback = cb;
}

void SetOutOfMemoryHandler(OutOfMemoryHandler handler) {
    MemoryManagerLock lock;
    g_outOfMemory = handler;
}

void SetRefusalTest(MemoryRefusalTest test) {
    MemoryManagerLock lock;
    g_refusalTest = test;
}

namespace {

[[gnu::noinline]] void* AllocSlow(size_t size, bool clear) {
    if (size == 0) return nullptr;
    int cls = ClassIndex(size);
    void* p;
    size_t capacity = size;
    if (cls >= 0 && !kPlainMalloc) [[likely]] {
        p = CacheAlloc(cls);
        capacity = kClassSize[cls];
        if (p) [[likely]] {
            // The slack of a pool element is zeroed even without clear: growth copies the whole
            // element, and the grown block must hold zeros past the caller's bytes.
            if (clear) std::memset(p, 0, capacity);
            else ClearSlack(p, size, capacity);
            return p;
        }
    } else {
        MemoryManagerLock lock;
        p = HeapAlloc(size, 0, clear);
        if (p) return p;  // cleared by calloc when asked
    }
    if (!p) {
        ReportFailure(size);
        return nullptr;
    }
    if (clear) std::memset(p, 0, capacity);
    return p;
}

// Grows a heap block through the C runtime's realloc, which extends it in place or moves its pages
// where it can instead of copying; only the new tail is cleared. Null (the block left as it was)
// when refused or out of memory.
void* GrowHeapBlock(void* p, size_t size) {
    void* user = nullptr;
    {
        MemoryManagerLock lock;
        MemoryBlockRecord record;
        if (size > SIZE_MAX - kHeapHeader || !g_blocks.Remove(p, &record)) {
            user = nullptr;
        } else {
            size_t old = record.size;
            void* base = RefusedByTest(size) ? nullptr : std::realloc(record.base, kPlainMalloc ? size : size + kHeapHeader);
            if (!base) {
                g_blocks.Insert(record);  // the slot it left is free again: this cannot fail
                MemoryManager_OutOfMemory(size);
            } else {
                if (!kPlainMalloc) static_cast<HeapHeader*>(base)->size = size;
                user = static_cast<uint8_t*>(base) + (kPlainMalloc ? 0 : kHeapHeader);
                if (size - old >= kPrefaultedClearBytes) MemoryManager_Prefault(static_cast<uint8_t*>(user) + old, size - old);
                std::memset(static_cast<uint8_t*>(user) + old, 0, size - old);
                g_heapBytes += int64_t(size) - int64_t(record.bytes);
                record.key = uintptr_t(user);
                record.base = base;
                record.size = size;
                record.bytes = size;
                g_blocks.Insert(record);  // as above: one record out, one in
            }
        }
    }
    if (!user) ReportFailure(size);
    return user;
}

// A pool element or a foreign or heap pointer: everything but the common free.
[[gnu::noinline]] void FreeSlow(void* p, uintptr_t entry) {
    if (!p) return;
    if (entry) {
        // Only element starts go back; anything else inside a page would corrupt the free list.
        if (PageMap::TagOf(entry) != kNoClassTag) {
            if (int cls = ClassOfElement(entry, p); cls >= 0) CacheFree(p, cls);
            return;
        }
        CBucket* pool = PoolOfElementIn(reinterpret_cast<uint8_t*>(entry), p);
        if (!pool) return;
        MemoryManagerLock lock;
        pool->FreeElement(p);
        return;
    }
    MemoryManagerLock lock;
    MemoryBlockRecord record;
    if (g_blocks.Remove(p, &record)) {
        g_heapBytes -= int64_t(record.bytes);
        std::free(record.base);
        return;
    }
    std::free(p);
}

}  // namespace

// The common request, a small block of a thread's cache, takes no lock, no call and no
// callee-saved register; everything else goes to the slow path.
void* Alloc(size_t size, const char*, int, bool clear) {
    if (size - 1 < 512 && !kPlainMalloc) [[likely]] {
        const SmallRequest request = kSmallRequest.at[(size - 1) >> 3];
        ClassCache& list = *reinterpret_cast<ClassCache*>(reinterpret_cast<char*>(&t_cache) + request.listOffset);
        if (void* e = list.head) [[likely]] {
            list.head = *static_cast<void**>(e);
            ++list.room;
            // The slack of a pool element is zeroed even without clear: growth copies the whole
            // element, and the grown block must hold zeros past the caller's bytes.
            if (clear) return std::memset(e, 0, request.capacity);
            // A request of a class's exact size has no slack; the others clear it in a tail call,
            // so that the common path keeps no register across a call.
            if ((size & ~size_t(7)) < request.capacity) return ClearSlackOf(e, size, request.capacity);
            return e;
        }
    }
    return AllocSlow(size, clear);
}

void* AllocSnug(const char* file, int line) {
    if (kPlainMalloc) return Alloc(kSnugBytes, file, line, false);
    void* p = CacheAlloc(kSnugClass);
    if (!p) ReportFailure(kSnugBytes);
    return p;
}

void* AllocAligned(size_t size, size_t alignment, const char*, int, bool clear) {
    if (size == 0) return nullptr;
    if (alignment == 0) alignment = 1;
    if (!std::has_single_bit(alignment)) return nullptr;
    void* p;
    {
        MemoryManagerLock lock;
        p = HeapAlloc(size, alignment);
    }
    // A refused aligned request only answers null; the failure callback belongs to Alloc.
    if (p && clear) std::memset(p, 0, size);
    return p;
}

// The common free, an element start of a size-class page going back to a thread cache below its
// limit, is a page-map look-up and a push.
void Free(void* p) {
    const uintptr_t entry = PageMap::FindEntryUnchecked(p);
    const uintptr_t tag = PageMap::TagOf(entry);
    const FreeShape& shape = kFreeShape[tag];
    // Tag 0 (no entry, or a pool outside the size classes) has count 0: nothing passes.
    if (std::rotr(uintptr_t(p) - entry - shape.bias, int(shape.shift)) < shape.count) [[likely]] {
        // lists + tag is at most one past the end; the step back gives class tag - 1's list.
        ClassCache& list = (t_cache.lists + tag)[-1];
        if (list.room > 0) [[likely]] {
            *static_cast<void**>(p) = list.head;
            list.head = p;
            --list.room;
            return;
        }
    }
    // The unchecked look-up may have read another slot for an address beyond the map.
    FreeSlow(p, PageMap::FindEntry(p));
}

void* ReAlloc(void* p, size_t size, const char* file, int line) {
    if (!p) return Alloc(size, file, line, true);
    size_t capacity = 0, alignment = 0;
    if (CBucket* pool = PoolOfElement(p)) {
        capacity = pool->ElementSize();
    } else {
        MemoryManagerLock lock;
        if (const MemoryBlockRecord* record = HeapRecordOf(p)) {
            capacity = record->size;
            alignment = record->alignment;
        }
    }
    if (!capacity) {
        DebugConsole->Output("Why are we reallocing a block that we didn't alloc?!\n");
        return nullptr;
    }
    if (size == 0 || capacity >= size) return p;
    if (!alignment && ClassIndex(size) < 0 && !PoolOfElement(p)) return GrowHeapBlock(p, size);
    // Only the new tail is cleared: the old contents are copied over the rest.
    void* grown = alignment ? AllocAligned(size, alignment, file, line, false) : Alloc(size, file, line, false);
    if (!grown) {
        // Growth is refused like any other request, aligned or not.
        if (alignment) ReportFailure(size);
        return nullptr;
    }
    std::memcpy(grown, p, capacity);
    std::memset(static_cast<uint8_t*>(grown) + capacity, 0, size - capacity);
    Free(p);
    return grown;
}

void* ReAllocRef(void** pp, size_t size, const char* file, int line) {
    void* p = ReAlloc(*pp, size, file, line);
    // A failed growth leaves the caller's pointer as it was, so the block is not lost.
    if (p) *pp = p;
    return p;
}

bool IsManaged(const void* p) {
    if (!p) return false;
    MemoryManagerLock lock;
    return HeapRecordOf(p) != nullptr;
}

size_t GetSize(const void* p) {
    if (!p) return 0;
    if (CBucket* pool = PoolOfElement(p)) return pool->ElementSize();
    MemoryManagerLock lock;
    const MemoryBlockRecord* record = HeapRecordOf(p);
    return record ? record->size : 0;
}

int64_t TotalHeapBytes() {
    MemoryManagerLock lock;
    return g_heapBytes;
}

void PrintTotal() {
    int64_t total = TotalHeapBytes();
    MainConsole->Output("Total memory used = %ld(0x%08lx) bytes\n", long(total), static_cast<unsigned long>(total));
}

size_t SizeClassOf(size_t size) {
    int cls = ClassIndex(size);
    return cls < 0 ? 0 : g_pools[cls].ElementSize();
}

size_t DebugClassOf(const void* p) {
    CBucket* pool = PoolOfElement(p);
    return pool ? pool->ElementSize() : 0;
}

void Shutdown() {
    MemoryManagerLock lock;
    // The caches hold elements of the pages about to go: every thread's lists are emptied.
    for (ThreadCache* cache = g_caches; cache; cache = cache->next) DropLists(*cache);
    for (CBucket& pool : g_pools) pool.FreeAllPages();
    PageMap::ReleaseStorage();
    Bucket_ClearCorruption();
    g_blocks.ReleaseIfEmpty();
}

}  // namespace MemoryManager

void MemoryManager_Prefault(void* p, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    // Each fault costs a trap into the system, far more on a virtual machine than the page itself;
    // a run's start writes a few megabytes of fresh memory. Only whole pages inside the range are
    // asked for (the request needs them aligned); a kernel without it refuses and nothing changes.
    constexpr uintptr_t kPage = 4096;
    const uintptr_t first = (uintptr_t(p) + kPage - 1) & ~(kPage - 1);
    const uintptr_t end = (uintptr_t(p) + bytes) & ~(kPage - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)bytes;
#endif
}

void VM_FreeMemory(void* p) { MemoryManager::Free(p); }
void Code_FreeMemory(void* p) { MemoryManager::Free(p); }
void* Code_Alloc(size_t size) { return MM_ALLOC(size, false); }
void* Code_ReAlloc(void* p, size_t size) {
    return MM_REALLOC(p, size);
}
