// bucket.cpp - fixed-size element pools: page layout, free list, and the corruption check.
#include "runtime/memory/bucket.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/support/error.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/memory/page_map.h"
#include "runtime/support/support.h"

namespace {
std::atomic<bool> g_poolCorrupt{false};
constexpr uintptr_t kSystemPage = 4096;
}  // namespace

bool Bucket_CorruptionSeen() { return g_poolCorrupt.load(); }
void Bucket_ClearCorruption() { g_poolCorrupt.store(false); }

void CBucket::Reset() {
    m_pages = nullptr;
    m_freeList = nullptr;
    m_carveLow = m_carveTop = m_prefaultLow = nullptr;
    m_prefaultWindow = 0;
    m_usedCount = 0;
    m_freeCount = 0;
}

bool CBucket::PageHolds(const uint8_t* page, const void* p) const {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return b >= page + kPageHeader && b < page + kPageHeader + m_pagePayload;
}

bool CBucket::OwnsElement(const void* p) const {
    for (uint8_t* page = m_pages; page; page = reinterpret_cast<PageHeader*>(page)->next) {
        if (!PageHolds(page, p)) continue;
        const uint8_t* first = FirstElement(page);
        const uint8_t* b = static_cast<const uint8_t*>(p);
        return b >= first && size_t(b - first) % m_elementSize == 0 &&
               size_t(b - first) / m_elementSize < ElementsPerPage();
    }
    return false;
}

bool CBucket::Validate() {
    for (void* e = m_freeList; e; e = *static_cast<void**>(e)) {
        bool inside = false;
        for (uint8_t* page = m_pages; page && !inside; page = reinterpret_cast<PageHeader*>(page)->next)
            inside = PageHolds(page, e);
        if (!inside) {
            // A stray link means elements are being handed out twice or into foreign memory:
            // nothing the pool gives out from here on can be trusted.
            g_poolCorrupt.store(true);
            char where[17];
            Support_PointerText(e, where);
            std::fprintf(stderr, "Memory pool corrupted: free element %s outside its pages\n", where);
            Process_Exit(1);
        }
    }
    return true;
}

bool CBucket::FreeElement(void* p) {
    if (m_flag == 0 && !OwnsElement(p)) return false;
    *static_cast<void**>(p) = m_freeList;
    m_freeList = p;
    ++m_freeCount;
    --m_usedCount;
    return true;
}

bool CBucket::AddPage() {
    size_t bytes = PageBytes();
    // Pages of the manager's pools sit on granule boundaries so that a pointer's page is found by
    // the page map; checking pools walk their own list and take plain blocks.
    auto* page = static_cast<uint8_t*>(m_flag == 1 ? PageMap::AllocPage(bytes, m_pages == nullptr) : std::malloc(bytes));
    if (!page) {
        MemoryManager_OutOfMemory(bytes);
        return false;
    }
    // The header is written now, while the elements are handed out from the other end: its
    // system page comes in with a request rather than a fault (a fault costs several times more).
    if (m_flag == 1) MemoryManager_Prefault(page, kSystemPage);
    // The owner is in place before the page is recorded: the page table tags the page by it.
    auto* header = reinterpret_cast<PageHeader*>(page);
    header->next = m_pages;
    header->owner = this;
    if (m_flag == 1 && !MemoryManager_AddPage(page, page + bytes - 1)) {
        PageMap::FreePage(page, bytes);
        return false;
    }
    m_pages = page;
    size_t count = ElementsPerPage();
    m_carveLow = FirstElement(page);
    m_carveTop = m_carveLow + count * m_elementSize;
    // From the end of the system page holding the last element (manager pages are whole
    // granules, so that page is theirs).
    m_prefaultLow = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(m_carveTop) + kSystemPage - 1) & ~(kSystemPage - 1));
    m_freeCount += int64_t(count);
    return true;
}

void CBucket::PrefaultDownTo(uint8_t* low) {
    // Elements are carved downwards; the memory below the last window is asked for a window at a
    // time, so that a run of allocations meets one request instead of a fault per page. A pool
    // that is just starting asks for a small window, since most of the size classes hold a few
    // dozen blocks for the whole run; the window doubles with each request up to its full reach,
    // so that a pool filling up meets few requests while at most one small window lies unused
    // beyond what the small pools hold.
    constexpr size_t kFirstWindow = 16384, kFullWindow = 65536;
    if (m_flag != 1 || low >= m_prefaultLow) return;
    m_prefaultWindow = m_prefaultWindow == 0 ? kFirstWindow : std::min(m_prefaultWindow * 2, kFullWindow);
    uint8_t* from = size_t(low - m_carveLow) > m_prefaultWindow ? low - m_prefaultWindow : m_carveLow;
    // Windows meet on system page boundaries, so that no page is left between two of them.
    from = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(from) & ~(kSystemPage - 1));
    MemoryManager_Prefault(from, size_t(m_prefaultLow - from));
    m_prefaultLow = from;
}

void* CBucket::Alloc(bool clear) {
    void* e = m_freeList;
    if (e) {
        m_freeList = *static_cast<void**>(e);
    } else {
        if (m_carveTop <= m_carveLow && !AddPage()) return nullptr;
        // A fresh element is handed out as it is: a thread cache's refill takes hundreds at once,
        // and filling them all was work (and pages written) before any of them was used.
        m_carveTop -= m_elementSize;
        e = m_carveTop;
        PrefaultDownTo(m_carveTop);
    }
    ++m_usedCount;
    --m_freeCount;
    if (clear) std::memset(e, 0, m_elementSize);
    return e;
}

size_t CBucket::TakeFreshRun(size_t wanted, uint8_t** first) {
    if (m_carveTop <= m_carveLow && !AddPage()) return 0;
    const size_t n = std::min(wanted, size_t(m_carveTop - m_carveLow) / m_elementSize);
    m_carveTop -= n * m_elementSize;
    *first = m_carveTop;
    PrefaultDownTo(m_carveTop);
    m_usedCount += int64_t(n);
    m_freeCount -= int64_t(n);
    return n;
}

void CBucket::FreeAllPages() {
    uint8_t* page = m_pages;
    while (page) {
        uint8_t* next = reinterpret_cast<PageHeader*>(page)->next;
        if (m_flag == 1) {
            MemoryManager_RemovePage(page);
            PageMap::FreePage(page, PageBytes());
        } else {
            std::free(page);
        }
        page = next;
    }
    Reset();
}
