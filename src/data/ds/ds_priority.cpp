// ds_priority.cpp - CDS_Priority: add, linear searches for the extreme priorities (ties keep the
// earliest item), removal by moving the last item into the gap, copy and clear.
#include "data/ds/ds_priority.h"

#include "data/ds/ds_value.h"
#include "runtime/memory/memory_manager.h"

// Holds values and their priorities at matching indices of two arrays, with the live entries
// packed into 0 to m_count - 1. Lookups by value go through IndexOf and lookups by priority
// through Best, both scanning the live entries. Every single-item deletion ends in RemoveAt, which
// closes the gap and so may change the order of the entries. Release, copying and the collector's
// walks cover the whole capacity, so slots past the count must hold valid values too.
CDS_Priority::~CDS_Priority() { Clear(); }

void CDS_Priority::Add(const RValue* value, const RValue* priority) {
    if (m_count >= DS_MAX_ITEMS) {
        Ds_ReportTooBig("ds_priority", int64_t(m_count) + 1);
        return;
    }
    if (m_count >= m_valueCapacity) {
        if (!DsSlots_Grow(&m_values, &m_valueCapacity, m_count + 16)) return;
        if (!DsSlots_Grow(&m_priorities, &m_priorityCapacity, m_count + 16)) return;
    }
    DsSlot_Store(&m_values[m_count], value);
    DsSlot_Store(&m_priorities[m_count], priority);
    ++m_count;
}

int32_t CDS_Priority::IndexOf(const RValue* value) const {
    for (int32_t i = 0; i < m_count; ++i)
        if (Ds_Compare(&m_values[i], value) == 0) return i;
    return -1;
}

// Only the first entry equal to `value` changes; later duplicates keep their priority, and a value
// not found is ignored.
void CDS_Priority::ChangePriority(const RValue* value, const RValue* priority) {
    int32_t i = IndexOf(value);
    if (i >= 0) DsSlot_Store(&m_priorities[i], priority);
}

// The pointer leads into the array itself, so it must not be kept across an Add, a deletion or a
// Clear.
RValue* CDS_Priority::FindPriority(const RValue* value) {
    int32_t i = IndexOf(value);
    return i >= 0 ? &m_priorities[i] : nullptr;
}

int32_t CDS_Priority::Best(int sign) const {
    if (m_count == 0) return -1;
    int32_t best = 0;
    // The strict comparison lets the lowest index win a tie: priorities 3, 7, 7 give index 1 for
    // sign +1 and index 0 for sign -1.
    for (int32_t i = 1; i < m_count; ++i)
        if (Ds_Compare(&m_priorities[i], &m_priorities[best]) * sign > 0) best = i;
    return best;
}

RValue* CDS_Priority::FindMax() {
    int32_t i = Best(1);
    return i >= 0 ? &m_values[i] : nullptr;
}

RValue* CDS_Priority::FindMin() {
    int32_t i = Best(-1);
    return i >= 0 ? &m_values[i] : nullptr;
}

// Releases item i and moves the last item into its place bitwise.
void CDS_Priority::RemoveAt(int32_t i) {
    DsSlot_Release(&m_values[i]);
    DsSlot_Release(&m_priorities[i]);
    int32_t last = m_count - 1;
    // Removing index 1 of A, B, C, D leaves A, D, C. The old last slot is then reset, because two
    // slots holding the same bits would release one value twice.
    if (i != last) {
        m_values[i] = m_values[last];
        m_priorities[i] = m_priorities[last];
        Value_InitUndefined(&m_values[last]);
        Value_InitUndefined(&m_priorities[last]);
    }
    --m_count;
}

void CDS_Priority::DeleteBest(int sign, RValue* result) {
    Value_SetReal(result, 0);
    int32_t best = Best(sign);
    if (best < 0) return;
    // Copied out before RemoveAt, which releases this slot and may put another item in it.
    DsSlot_Store(result, &m_values[best]);
    RemoveAt(best);
}

void CDS_Priority::DeleteMax(RValue* result) { DeleteBest(1, result); }

void CDS_Priority::DeleteMin(RValue* result) { DeleteBest(-1, result); }

void CDS_Priority::DeleteValue(const RValue* value) {
    int32_t i = IndexOf(value);
    if (i >= 0) RemoveAt(i);
}

void CDS_Priority::Assign(const CDS_Priority* source) {
    if (source == this) return;
    if (!source) {
        Clear();
        return;
    }
    if (!DsSlots_Grow(&m_values, &m_valueCapacity, source->m_valueCapacity)) return;
    if (!DsSlots_Grow(&m_priorities, &m_priorityCapacity, source->m_priorityCapacity)) return;
    DsSlots_Copy(m_values, source->m_values, source->m_valueCapacity);
    DsSlots_Copy(m_priorities, source->m_priorities, source->m_priorityCapacity);
    m_count = source->m_count;
}

void CDS_Priority::Clear() {
    // Goes by capacity, not count, and resets every field, so the queue can be filled again or
    // cleared twice.
    DsSlots_Release(m_values, m_valueCapacity);
    DsSlots_Release(m_priorities, m_priorityCapacity);
    MM_FREE(m_values);
    MM_FREE(m_priorities);
    m_values = m_priorities = nullptr;
    m_count = m_valueCapacity = m_priorityCapacity = 0;
}

void CDS_Priority::CollectObjects(CGCGeneration* generation) const {
    DsSlots_Collect(m_values, m_valueCapacity, generation);
    DsSlots_Collect(m_priorities, m_priorityCapacity, generation);
}

void CDS_Priority::MarkObjects(uint32_t* bits, int32_t limit) const {
    DsSlots_Mark(m_values, m_valueCapacity, bits, limit);
    DsSlots_Mark(m_priorities, m_priorityCapacity, bits, limit);
}
