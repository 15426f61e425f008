// gc_slot_list.h - GCSlotList, a growable list of registry slots in pages of its own: what the
// collector keeps per young object. A list of a hundred thousand slots doubling in the C runtime's
// heap would leave the blocks it outgrew resident (about its own size again); a mapped block grows
// without copying and leaves nothing behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "runtime/memory/mapped_block.h"

class GCSlotList {
public:
    GCSlotList() = default;
    GCSlotList(const GCSlotList&) = delete;
    GCSlotList& operator=(const GCSlotList&) = delete;
    GCSlotList(GCSlotList&& other) noexcept { swap(other); }
    GCSlotList& operator=(GCSlotList&& other) noexcept {
        GCSlotList gone(std::move(*this));
        swap(other);
        return *this;
    }
    ~GCSlotList() { MappedBlock_Free(items_, capacity_ * sizeof(int32_t)); }

    // Without the memory to grow, the slot is not listed (the manager's out-of-memory handler has
    // heard of it): its object then waits for a collection of the oldest generation, which walks
    // the registry.
    void push_back(int32_t slot) {
        if (size_ == capacity_ && !Grow()) return;
        items_[size_++] = slot;
    }
    void clear() { size_ = 0; }
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    int32_t operator[](size_t i) const { return items_[i]; }
    const int32_t* begin() const { return items_; }
    const int32_t* end() const { return items_ + size_; }
    void swap(GCSlotList& other) noexcept {
        std::swap(items_, other.items_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }
    // Keeps, in order, the slots `keep` answers true for.
    template <typename Keep>
    void Filter(Keep keep) {
        size_t kept = 0;
        for (size_t i = 0; i < size_; ++i)
            if (keep(items_[i])) items_[kept++] = items_[i];
        size_ = kept;
    }

private:
    // A page's worth first (the block's least), then doubling.
    static constexpr size_t kFirstCapacity = 1024;

    // Out of line: push_back stays small enough to be inlined into the collector's walks.
    bool Grow();

    int32_t* items_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};
