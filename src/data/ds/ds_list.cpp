// ds_list.cpp - CDS_List: growth, insertion and removal, the stable insertion sort, shuffle, copy
// and the clear that destroys nested containers.
#include "data/ds/ds_list.h"

#include <cstring>
#include <mutex>
#include <utility>

#include "data/ds/ds_tables.h"
#include "data/ds/ds_value.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/error.h"
#include "runtime/support/random.h"

CDS_List::~CDS_List() {
    Clear();
    MM_FREE(m_items);
}

// The memory manager clears every new byte, so a new slot reads as the number 0.
void CDS_List::Reserve(int32_t capacity) { DsSlots_Grow(&m_items, &m_capacity, capacity); }

void CDS_List::Add(const RValue* value) {
    if (m_count >= m_capacity) {
        int32_t step = m_capacity / 8;
        Reserve(m_capacity + (step > 16 ? step : 16));
        if (m_count >= m_capacity) return;
    }
    DsSlot_Store(&m_items[m_count], value);
    ++m_count;
}

void CDS_List::Insert(int32_t pos, const RValue* value) {
    if (pos < 0 || pos > m_count) return;
    if (m_count >= m_capacity) {
        Reserve(m_count + 16);
        if (m_count >= m_capacity) return;
    }
    // Moved bitwise: references travel with the bytes.
    std::memmove(&m_items[pos + 1], &m_items[pos], sizeof(RValue) * static_cast<size_t>(m_count - pos));
    Value_InitUndefined(&m_items[pos]);
    DsSlot_Store(&m_items[pos], value);
    ++m_count;
}

void CDS_List::Delete(int32_t pos) {
    if (pos < 0 || pos >= m_count) return;
    DsSlot_Release(&m_items[pos]);
    std::memmove(&m_items[pos], &m_items[pos + 1], sizeof(RValue) * static_cast<size_t>(m_count - pos - 1));
    std::memset(&m_items[m_count - 1], 0, sizeof(RValue));  // the number 0
    --m_count;
}

void CDS_List::Replace(int32_t pos, const RValue* value) {
    if (pos < 0 || pos >= m_count) return;
    DsSlot_Store(&m_items[pos], value);
}

void CDS_List::Set(int32_t pos, const RValue* value, RValue* previous) {
    if (pos < 0) {
        Error_Runtime("DS_LIST index is negative (%d)\n", pos);
        return;
    }
    if (pos >= m_count) {
        if (pos + 1 >= m_capacity) {
            Reserve(pos + 1 + 16);
            if (pos >= m_capacity) return;
        }
        m_count = pos + 1;
    }
    if (previous) DsSlot_Store(previous, &m_items[pos]);
    DsSlot_Store(&m_items[pos], value);
}

RValue* CDS_List::GetItem(int32_t pos) { return pos >= 0 && pos < m_count ? &m_items[pos] : nullptr; }

int32_t CDS_List::FindIndex(const RValue* value) const {
    for (int32_t i = 0; i < m_count; ++i)
        if (Ds_Compare(&m_items[i], value) == 0) return i;
    return -1;
}

void CDS_List::Sort(bool ascending) {
    for (int32_t i = 1; i < m_count; ++i) {
        for (int32_t j = i; j >= 1; --j) {
            int d = Ds_Compare(&m_items[j - 1], &m_items[j]);
            if (ascending ? d <= 0 : d > 0) break;
            std::swap(m_items[j - 1], m_items[j]);
        }
    }
}

void CDS_List::Shuffle() {
    for (int64_t step = 0; step < int64_t(m_count) * 8; ++step) {
        uint32_t a = Random_Int(m_count);
        uint32_t b = Random_Int(m_count);
        if (a != b) std::swap(m_items[a], m_items[b]);
    }
}

void CDS_List::Assign(const CDS_List* source) {
    if (source == this) return;
    if (!source) {
        Clear();
        return;
    }
    Reserve(source->m_capacity);
    if (m_capacity < source->m_capacity) return;
    // Every storage slot is copied, so slots past the end read the same in both lists.
    DsSlots_Copy(m_items, source->m_items, source->m_capacity);
    m_count = source->m_count;
}

void CDS_List::Clear() {
    std::lock_guard<CMutex> lock(DsMutex_Get());
    if (m_clearing) return;
    m_clearing = true;
    for (int32_t i = 0; i < m_count; ++i) {
        DsSlot_DestroyNested(&m_items[i]);
        m_items[i].kind &= 0x0000ffffu;
        DsSlot_Release(&m_items[i]);
    }
    m_count = 0;
    m_clearing = false;
}

void CDS_List::Swap(CDS_List* other) {
    std::swap(m_count, other->m_count);
    std::swap(m_capacity, other->m_capacity);
    std::swap(m_items, other->m_items);
}

void CDS_List::CollectObjects(CGCGeneration* generation) const { DsSlots_Collect(m_items, m_count, generation); }

void CDS_List::MarkObjects(uint32_t* bits, int32_t limit) const { DsSlots_Mark(m_items, m_count, bits, limit); }
