// ds_queue.cpp - CDS_Queue: enqueue at the tail, dequeue at the head with compaction, copy, clear.
#include "data/ds/ds_queue.h"

#include "data/ds/ds_value.h"
#include "runtime/memory/memory_manager.h"

CDS_Queue::~CDS_Queue() {
    Clear();
    MM_FREE(m_data);
}

// The block is kept across Clear (capacity 0), so it may already be larger than the capacity.
void CDS_Queue::Reserve(int32_t capacity) { DsSlots_Grow(&m_data, &m_capacity, capacity); }

void CDS_Queue::Enqueue(const RValue* value) {
    if (m_tail >= DS_MAX_ITEMS) {
        Ds_ReportTooBig("ds_queue", int64_t(m_tail - m_head) + 1);
        return;
    }
    if (m_tail >= m_capacity) {
        Reserve(m_tail + 16);
        if (m_tail >= m_capacity) return;
    }
    DsSlot_Store(&m_data[m_tail], value);
    ++m_tail;
}

RValue* CDS_Queue::Dequeue() {
    if (m_head == m_tail) return nullptr;
    int32_t taken = m_head++;
    if (m_head > 16 && m_head > m_tail / 2) {
        // The items move to the front; the answered slot lies at or past the end of the moved range.
        int32_t size = m_tail - m_head;
        DsSlots_Copy(m_data, &m_data[m_head], size);
        m_tail = size;
        m_head = 0;
    }
    return &m_data[taken];
}

RValue* CDS_Queue::Head() { return m_head == m_tail ? nullptr : &m_data[m_head]; }

RValue* CDS_Queue::Tail() { return m_head == m_tail ? nullptr : &m_data[m_tail - 1]; }

void CDS_Queue::Assign(const CDS_Queue* source) {
    if (source == this) return;
    if (!source) {
        Clear();
        return;
    }
    Reserve(source->m_capacity);
    if (m_capacity < source->m_capacity) return;
    DsSlots_Copy(m_data, source->m_data, source->m_capacity);
    m_tail = source->m_tail;
    m_head = source->m_head;
}

void CDS_Queue::Clear() {
    DsSlots_Release(m_data, m_capacity);
    m_tail = m_head = 0;
    m_capacity = 0;
}

void CDS_Queue::CollectObjects(CGCGeneration* generation) const { DsSlots_Collect(m_data, m_capacity, generation); }

void CDS_Queue::MarkObjects(uint32_t* bits, int32_t limit) const { DsSlots_Mark(m_data, m_capacity, bits, limit); }
