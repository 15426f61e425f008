// bucket.h - CBucket, a pool of fixed-size elements carved from large pages and handed out
// through an intrusive free list; the size classes of the memory manager and fixed-size records use it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

// The operations every pool offers, in their fixed virtual order.
class CBucketBase {
public:
    // Forgets the pages, the free list and the used count (the pages are not released).
    virtual void Reset() = 0;
    // Checks that every free element lies inside one of the pool's pages; a stray element marks
    // the pool as corrupt and ends the process.
    virtual bool Validate() = 0;
    virtual size_t ElementSize() const = 0;
    // Returns an element to the pool; false when a checking pool does not own the pointer.
    virtual bool FreeElement(void* p) = 0;

    virtual ~CBucketBase() = default;
};

class CBucket : public CBucketBase {
public:
    // flag 1: pages are recorded in the memory manager's page table and frees are not checked
    // (the caller found the pool through that table); flag 0: frees check the pool's own pages.
    // The element size must be at least a pointer, since free elements link through their first word.
    constexpr CBucket(size_t elementSize, size_t pagePayload, int flag)
        : m_elementSize(elementSize), m_pagePayload(pagePayload), m_flag(flag),
          m_elementsPerPage(pagePayload / elementSize - 1),
          m_elementShift((elementSize & (elementSize - 1)) == 0 ? int(std::countr_zero(elementSize)) : -1) {}
    CBucket(const CBucket&) = delete;
    CBucket& operator=(const CBucket&) = delete;

    void Reset() override;
    bool Validate() override;
    size_t ElementSize() const override { return m_elementSize; }
    bool FreeElement(void* p) override;

    // Pops an element (adding a page when the free list is empty), cleared when asked; null when
    // no page could be had.
    void* Alloc(bool clear);
    // Makes one page. Its elements are handed out from the page's last down to its first once the
    // free list is empty, as if they had been pushed on it in address order; each is carved only
    // when first handed out (and left as the page holds it), so a page costs memory and time for
    // the elements used, not for all of it.
    bool AddPage();
    // True when freed elements wait on the free list.
    bool HasFreeElements() const { return m_freeList != nullptr; }
    // Hands out up to `wanted` fresh elements of one page at once, adding a page when none is left
    // to carve: they lie at *first, first + size, ... and are not written. The count taken (0 when
    // no page could be had). Only for an empty free list: it does not look at the free list.
    size_t TakeFreshRun(size_t wanted, uint8_t** first);
    // Gives every page back to the C runtime and resets; elements still handed out become invalid.
    void FreeAllPages();

    // True when p is the start of an element inside one of this pool's pages.
    bool OwnsElement(const void* p) const;

    size_t PagePayload() const { return m_pagePayload; }
    int Flag() const { return m_flag; }
    int64_t UsedCount() const { return m_usedCount; }
    int64_t FreeCount() const { return m_freeCount; }

    // Every page starts with this header: the pool's page link and the owning pool.
    struct PageHeader {
        uint8_t* next;
        CBucket* owner;
    };
    static constexpr size_t kPageHeader = sizeof(PageHeader);

    // Bytes of one page of this pool, and the first element of a page (one element of the
    // payload is given up so that elements sit on multiples of their size: of the address for a
    // power of two, of the distance from the page's start for any other size).
    size_t PageBytes() const { return kPageHeader + m_elementSize + m_pagePayload; }
    uint8_t* FirstElement(uint8_t* page) const {
        uintptr_t above = reinterpret_cast<uintptr_t>(page) + kPageHeader + m_elementSize;
        // The power-of-two classes take a mask instead of a division on the free path.
        uintptr_t rem = m_elementShift >= 0 ? above & (m_elementSize - 1) : (kPageHeader + m_elementSize) % m_elementSize;
        return reinterpret_cast<uint8_t*>(above - rem);
    }
    size_t ElementsPerPage() const { return m_elementsPerPage; }
    // log2 of the element size, -1 when the size is no power of two.
    int ElementShift() const { return m_elementShift; }

private:
    bool PageHolds(const uint8_t* page, const void* p) const;
    // Brings in the newest page's memory down to `low` (and a window below it) ahead of use.
    void PrefaultDownTo(uint8_t* low);

    size_t m_elementSize;
    size_t m_pagePayload;
    int m_flag;
    size_t m_elementsPerPage;
    int m_elementShift;
    uint8_t* m_pages = nullptr;   // page list head
    void* m_freeList = nullptr;   // free list head
    uint8_t* m_carveLow = nullptr;  // first element of the newest page
    uint8_t* m_carveTop = nullptr;  // its elements below this one were never handed out
    uint8_t* m_prefaultLow = nullptr;  // the newest page is brought in from here up
    size_t m_prefaultWindow = 0;       // the next request's reach below what is handed out
    int64_t m_usedCount = 0;
    int64_t m_freeCount = 0;
};

// Set once a pool's free list was found corrupt.
bool Bucket_CorruptionSeen();
void Bucket_ClearCorruption();
