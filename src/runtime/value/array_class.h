// array_class.h - cARRAY_CLASS, a growable array of owned object pointers whose empty slots are
// null; the items block comes from the memory manager.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/memory/memory_manager.h"

template <typename T, typename Deleter = std::default_delete<T>>
class cARRAY_CLASS {
public:
    cARRAY_CLASS() = default;
    explicit cARRAY_CLASS(int32_t capacity) { SetLength(capacity); }
    ~cARRAY_CLASS() { SetLength(0); }
    cARRAY_CLASS(const cARRAY_CLASS&) = delete;
    cARRAY_CLASS& operator=(const cARRAY_CLASS&) = delete;

    int32_t Length() const { return m_capacity; }
    int32_t Count() const { return m_count; }
    // The item, or null outside 0..Length()-1.
    T* Get(int32_t index) const {
        return (index >= 0 && index < m_capacity) ? m_items[index] : nullptr;
    }

    // Resizes the slot block (new slots null). Slots cut off lose their items; 0 frees
    // everything and zeroes the length and the count.
    void SetLength(int32_t n) {
        if (n < 0) n = 0;
        if (n == m_capacity) return;
        for (int32_t i = n; i < m_capacity; ++i) DeleteSlot(i);
        if (n == 0) {
            MM_FREE(m_items);
            m_items = nullptr;
            m_capacity = 0;
            m_count = 0;
            return;
        }
        const size_t bytes = sizeof(T*) * static_cast<size_t>(n);
        T** items = static_cast<T**>(m_items ? MM_REALLOC(m_items, bytes) : MM_ALLOC(bytes, true));
        if (!items) return;  // refused: the array stays as it was
        m_items = items;
        for (int32_t i = m_capacity; i < n; ++i) m_items[i] = nullptr;
        m_capacity = n;
        if (m_count > n) m_count = n;
    }

    // Stores the item in the first empty slot below the used count, else appends it (growing
    // by the grow step); answers its slot, or -1 when growth is refused (the item stays the caller's).
    int32_t AddInFreeSlot(T* item) {
        for (int32_t i = 0; i < m_count; ++i) {
            if (!m_items[i]) {
                m_items[i] = item;
                return i;
            }
        }
        if (m_count >= m_capacity) SetLength(m_capacity + kGrowStep);
        if (m_count >= m_capacity) return -1;
        m_items[m_count] = item;
        return m_count++;
    }

private:
    static constexpr int32_t kGrowStep = 8;

    void DeleteSlot(int32_t i) {
        if (m_items[i]) Deleter()(m_items[i]);
        m_items[i] = nullptr;
    }

    int32_t m_capacity = 0;
    int32_t m_count = 0;
    T** m_items = nullptr;
};
