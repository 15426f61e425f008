// memory_manager.cpp - the runtime's allocator: size-class pools found through a sorted page
// table, heap blocks with a 32-byte header, aligned blocks, and the record of blocks handed out.
#include "runtime/memory/memory_manager.h"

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

struct PageRange {
    uintptr_t first;
    uintptr_t last;
};

// Sorted by address; 16 entries at first, grown by 3/2.
struct PageTable {
    PageRange* entries = nullptr;
    size_t count = 0;
    size_t capacity = 0;
};

constinit PageTable g_pages;
constinit MemoryBlockTable g_blocks;
constinit bool g_poolsEnabled = !kPlainMalloc;
constinit bool g_poolsSetUp = false;
constinit int64_t g_heapBytes = 0;
constinit MemoryFailureCallback g_failureCallback = nullptr;
constinit OutOfMemoryHandler g_outOfMemory = nullptr;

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

bool SetUpPools() {
    if (g_poolsSetUp) return true;
    auto* entries = static_cast<PageRange*>(std::malloc(16 * sizeof(PageRange)));
    if (!entries) {
        MemoryManager_OutOfMemory(16 * sizeof(PageRange));
        return false;
    }
    g_pages = PageTable{entries, 0, 16};
    for (CBucket& pool : g_pools) pool.Reset();
    g_poolsSetUp = true;
    return true;
}

// Index of the first page whose start is above p.
size_t PageUpperBound(uintptr_t p) {
    size_t lo = 0, hi = g_pages.count;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (g_pages.entries[mid].first <= p) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

// Index of the page table entry holding p, or -1.
ptrdiff_t PageIndexOf(const void* p) {
    if (!g_pages.count) return -1;
    uintptr_t a = uintptr_t(p);
    size_t i = PageUpperBound(a);
    if (i == 0 || a > g_pages.entries[i - 1].last) return -1;
    return ptrdiff_t(i - 1);
}

// The pool of the page at `index` when p is the start of one of its elements; an interior pointer
// into a page is no element.
CBucket* PoolOfElementAt(ptrdiff_t index, const void* p) {
    if (index < 0) return nullptr;
    auto* page = reinterpret_cast<uint8_t*>(g_pages.entries[index].first);
    CBucket* pool = reinterpret_cast<CBucket::PageHeader*>(page)->owner;
    const uint8_t* first = pool->FirstElement(page);
    auto* b = static_cast<const uint8_t*>(p);
    if (b < first) return nullptr;
    size_t offset = size_t(b - first);
    if (offset % pool->ElementSize() || offset / pool->ElementSize() >= pool->ElementsPerPage()) return nullptr;
    return pool;
}

CBucket* PoolOfElement(const void* p) { return PoolOfElementAt(PageIndexOf(p), p); }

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

// The usable size of a block of the manager, 0 when p is none of its blocks.
size_t CapacityOf(const void* p, const MemoryBlockRecord** record) {
    *record = nullptr;
    if (CBucket* pool = PoolOfElement(p)) return pool->ElementSize();
    if (const MemoryBlockRecord* r = g_blocks.Find(p)) {
        *record = r;
        return r->size;
    }
    return 0;
}

}  // namespace

CBucket* MemoryManager_FindPool(const void* p) {
    ptrdiff_t i = PageIndexOf(p);
    return i < 0 ? nullptr : reinterpret_cast<CBucket::PageHeader*>(g_pages.entries[i].first)->owner;
}

bool MemoryManager_AddPage(const void* first, const void* last) {
    MemoryManagerLock lock;
    if (!SetUpPools()) return false;
    if (g_pages.count == g_pages.capacity) {
        size_t capacity = g_pages.capacity + g_pages.capacity / 2;
        auto* entries = static_cast<PageRange*>(std::realloc(g_pages.entries, capacity * sizeof(PageRange)));
        if (!entries) {
            MemoryManager_OutOfMemory(capacity * sizeof(PageRange));
            return false;
        }
        g_pages.entries = entries;
        g_pages.capacity = capacity;
    }
    size_t i = PageUpperBound(uintptr_t(first));
    std::memmove(&g_pages.entries[i + 1], &g_pages.entries[i], (g_pages.count - i) * sizeof(PageRange));
    g_pages.entries[i] = PageRange{uintptr_t(first), uintptr_t(last)};
    ++g_pages.count;
    return true;
}

void MemoryManager_RemovePage(const void* first) {
    MemoryManagerLock lock;
    size_t i = PageUpperBound(uintptr_t(first));
    if (i == 0 || g_pages.entries[i - 1].first != uintptr_t(first)) return;
    std::memmove(&g_pages.entries[i - 1], &g_pages.entries[i], (g_pages.count - i) * sizeof(PageRange));
    --g_pages.count;
}

void MemoryManager_OutOfMemory(size_t size) {
    if (g_outOfMemory) g_outOfMemory(size);
}

void* MemoryManager_PoolAlloc(size_t size, bool clear) {
    int cls = ClassIndex(size);
    if (!g_poolsEnabled || cls < 0) return nullptr;
    MemoryManagerLock lock;
    if (!SetUpPools()) return nullptr;
    return g_pools[cls].Alloc(clear);
}

void* MemoryManager_RawAlloc(size_t size, const char*, int) {
    MemoryManagerLock lock;
    if (g_poolsEnabled && ClassIndex(size) >= 0) return MemoryManager_PoolAlloc(size, false);
    return HeapAlloc(size, 0);
}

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

void EnablePools() {
    MemoryManagerLock lock;
    g_poolsEnabled = !kPlainMalloc;
}

bool PoolsEnabled() {
    MemoryManagerLock lock;
    return g_poolsEnabled;
}

void SetFailureCallback(MemoryFailureCallback cb) {
    MemoryManagerLock lock;
    g_failureCallback = cb;
}

void SetOutOfMemoryHandler(OutOfMemoryHandler handler) {
    MemoryManagerLock lock;
    g_outOfMemory = handler;
}

void* Alloc(size_t size, const char* file, int line, bool clear) {
    if (size == 0) return nullptr;
    void* p;
    size_t capacity = size;
    {
        MemoryManagerLock lock;
        p = MemoryManager_RawAlloc(size, file, line);
        if (int cls = ClassIndex(size); p && g_poolsEnabled && cls >= 0) capacity = g_pools[cls].ElementSize();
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
    MemoryManagerLock lock;
    if (ptrdiff_t page = PageIndexOf(p); page >= 0) {
        // Only element starts go back; anything else inside a page would corrupt the free list.
        if (CBucket* pool = PoolOfElementAt(page, p)) pool->FreeElement(p);
        return;
    }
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
    MemoryManagerLock lock;
    const MemoryBlockRecord* record;
    size_t capacity = CapacityOf(p, &record);
    if (!capacity) {
        DebugConsole->Output("Why are we reallocing a block that we didn't alloc?!\n");
        return nullptr;
    }
    if (size == 0 || capacity >= size) return p;
    size_t alignment = record ? record->alignment : 0;
    void* grown = alignment ? AllocAligned(size, alignment, file, line, true) : Alloc(size, file, line, true);
    if (!grown) {
        // Growth is refused like any other request, aligned or not.
        if (alignment) ReportFailure(size);
        return nullptr;
    }
    std::memcpy(grown, p, capacity);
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
    return g_blocks.Find(p) != nullptr;
}

size_t GetSize(const void* p) {
    if (!p) return 0;
    MemoryManagerLock lock;
    const MemoryBlockRecord* record;
    return CapacityOf(p, &record);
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
    MemoryManagerLock lock;
    CBucket* pool = PoolOfElement(p);
    return pool ? pool->ElementSize() : 0;
}

void Shutdown() {
    MemoryManagerLock lock;
    for (CBucket& pool : g_pools) pool.FreeAllPages();
    std::free(g_pages.entries);
    g_pages = PageTable{};
    g_poolsSetUp = false;
    g_poolsEnabled = !kPlainMalloc;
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
