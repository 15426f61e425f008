// memory_manager.cpp - the runtime's allocator: size-class pools on granule-aligned pages found
// through the page map, per-thread caches in front of the pools, heap blocks with a 32-byte header,
// aligned blocks, and the record of blocks handed out.
#include "runtime/memory/memory_manager.h"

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

constexpr int kClassCount = 8;
constinit CBucket g_pools[kClassCount] = {
    CBucket(8, 0x20000, 1),   CBucket(16, 0x40000, 1),  CBucket(32, 0x40000, 1),
    CBucket(64, 0x80000, 1),  CBucket(128, 0x80000, 1), CBucket(256, 0x100000, 1),
    CBucket(512, 0x200000, 1), CBucket(16384, 0x40000, 1),
};

constinit MemoryBlockTable g_blocks;
constinit std::atomic<bool> g_poolsEnabled{!kPlainMalloc};
constinit int64_t g_heapBytes = 0;
constinit MemoryFailureCallback g_failureCallback = nullptr;
constinit OutOfMemoryHandler g_outOfMemory = nullptr;
// Raised by Shutdown: a thread cache of an earlier epoch holds elements of pages that are gone.
constinit std::atomic<uint64_t> g_epoch{1};

// Index of the size class for a request, or -1 for a heap block.
int ClassIndex(size_t size) {
    if (size == 0) return -1;
    if (size <= 8) return 0;
    if (size <= 512) return int(std::bit_width(size - 1)) - 3;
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
    uint8_t* page = PageMap::Find(p);
    return page ? PoolOfElementIn(page, p) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Thread caches: each thread keeps a free list of up to about 64 KB per size class, so the common allocation and
// free take no lock. Lists are refilled from and flushed to the shared pools in batches under the
// manager's mutex; elements in a cache count as used by their pool.

constexpr uint32_t kCacheLimit[kClassCount] = {1024, 1024, 512, 256, 256, 128, 128, 8};

struct ClassCache {
    void* head;
    uint32_t count;
};

struct ThreadCache {
    uint64_t epoch;
    bool flushAtExit;
    ClassCache lists[kClassCount];
};

constinit thread_local ThreadCache t_cache{};

// Drops the lists of a cache made before the last Shutdown: their pages are gone.
inline ThreadCache& CurrentCache() {
    ThreadCache& cache = t_cache;
    uint64_t epoch = g_epoch.load(std::memory_order_relaxed);
    if (cache.epoch != epoch) {
        for (ClassCache& list : cache.lists) list = ClassCache{nullptr, 0};
        cache.epoch = epoch;
    }
    return cache;
}

// Gives back all but `keep` elements of one list. Callers hold the mutex.
void FlushList(ClassCache& list, int cls, uint32_t keep) {
    while (list.count > keep) {
        void* e = list.head;
        list.head = *static_cast<void**>(e);
        --list.count;
        g_pools[cls].FreeElement(e);
    }
}

// A thread that ends returns what its cache holds.
struct CacheFlusher {
    ~CacheFlusher() {
        MemoryManagerLock lock;
        if (t_cache.epoch != g_epoch.load(std::memory_order_relaxed)) return;
        for (int cls = 0; cls < kClassCount; ++cls) FlushList(t_cache.lists[cls], cls, 0);
    }
};
thread_local CacheFlusher t_flusher;

// Takes half a cache's worth of elements from the shared pool; false when no page could be had.
bool Refill(ThreadCache& cache, int cls) {
    if (!cache.flushAtExit) {
        cache.flushAtExit = true;
        (void)&t_flusher;  // the first touch registers the thread's exit flush
    }
    ClassCache& list = cache.lists[cls];
    MemoryManagerLock lock;
    for (uint32_t n = kCacheLimit[cls] / 2 + 1; n > 0; --n) {
        void* e = g_pools[cls].Alloc(false);
        if (!e) break;
        *static_cast<void**>(e) = list.head;
        list.head = e;
        ++list.count;
    }
    return list.count > 0;
}

void* CacheAlloc(int cls) {
    ThreadCache& cache = CurrentCache();
    ClassCache& list = cache.lists[cls];
    if (!list.head && !Refill(cache, cls)) return nullptr;
    void* e = list.head;
    list.head = *static_cast<void**>(e);
    --list.count;
    return e;
}

void CacheFree(void* e, int cls) {
    ThreadCache& cache = CurrentCache();
    ClassCache& list = cache.lists[cls];
    *static_cast<void**>(e) = list.head;
    list.head = e;
    if (++list.count > kCacheLimit[cls]) {
        MemoryManagerLock lock;
        FlushList(list, cls, kCacheLimit[cls] / 2);
    }
}

// A heap block of exactly `size` usable bytes; null when refused or out of memory.
void* HeapAlloc(size_t size, size_t alignment) {
    size_t slack = alignment ? alignment - 1 : 0;
    // The same refusal in both builds: the header and the alignment slack must fit in size_t.
    if (size > SIZE_MAX - kHeapHeader - slack) return nullptr;
    size_t bytes = kPlainMalloc ? size : size + slack;

    MemoryBlockRecord record;
    record.size = size;
    record.bytes = bytes;
    record.alignment = alignment;
    void* user = nullptr;
    if (kPlainMalloc) {
        if (alignment) {
            if (posix_memalign(&record.base, alignment < sizeof(void*) ? sizeof(void*) : alignment, size))
                record.base = nullptr;
        } else {
            record.base = std::malloc(size);
        }
        user = record.base;
    } else {
        record.base = std::malloc(bytes + kHeapHeader);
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
    if (cls >= 0 && g_poolsEnabled.load(std::memory_order_relaxed)) return CacheAlloc(cls);
    MemoryManagerLock lock;
    return HeapAlloc(size, 0);
}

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
    return PageMap::Insert(first, bytes);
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
    if (!g_poolsEnabled.load(std::memory_order_relaxed) || cls < 0) return nullptr;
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

void EnablePools() { g_poolsEnabled.store(!kPlainMalloc); }

bool PoolsEnabled() { return g_poolsEnabled.load(); }

void SetFailureCallback(MemoryFailureCallback cb) {
    MemoryManagerLock lock;
    g_failureCallback = cb;
}

void SetOutOfMemoryHandler(OutOfMemoryHandler handler) {
    MemoryManagerLock lock;
    g_outOfMemory = handler;
}

void* Alloc(size_t size, const char*, int, bool clear) {
    if (size == 0) return nullptr;
    int cls = ClassIndex(size);
    void* p;
    size_t capacity = size;
    if (cls >= 0 && g_poolsEnabled.load(std::memory_order_relaxed)) {
        p = CacheAlloc(cls);
        capacity = g_pools[cls].ElementSize();
    } else {
        MemoryManagerLock lock;
        p = HeapAlloc(size, 0);
    }
    if (!p) {
        ReportFailure(size);
        return nullptr;
    }
    // The slack of a pool element is zeroed even without clear: growth copies the whole element,
    // and the grown block must hold zeros past the caller's bytes.
    if (clear) std::memset(p, 0, capacity);
    else if (capacity > size) std::memset(static_cast<uint8_t*>(p) + size, 0, capacity - size);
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

void Free(void* p) {
    if (!p) return;
    if (uint8_t* page = PageMap::Find(p)) {
        // Only element starts go back; anything else inside a page would corrupt the free list.
        CBucket* pool = PoolOfElementIn(page, p);
        if (!pool) return;
        if (int cls = ClassOfPool(pool); cls >= 0) {
            CacheFree(p, cls);
        } else {
            MemoryManagerLock lock;
            pool->FreeElement(p);
        }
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
    // Every thread cache of the ending epoch is dropped on its next use.
    g_epoch.fetch_add(1);
    for (CBucket& pool : g_pools) pool.FreeAllPages();
    PageMap::ReleaseStorage();
    g_poolsEnabled.store(!kPlainMalloc);
    Bucket_ClearCorruption();
    g_blocks.ReleaseIfEmpty();
}

}  // namespace MemoryManager

void VM_FreeMemory(void* p) { MemoryManager::Free(p); }
void Code_FreeMemory(void* p) { MemoryManager::Free(p); }
void* Code_Alloc(size_t size) { return MM_ALLOC(size, false); }
void* Code_ReAlloc(void* p, size_t size) {
    return MM_REALLOC(p, size);
}
