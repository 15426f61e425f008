// ds_stack.cpp - CDS_Stack: push, pop, top, copy and clear.
#include "data/ds/ds_stack.h"

#include "data/ds/ds_value.h"
#include "runtime/memory/memory_manager.h"

CDS_Stack::~CDS_Stack() { Clear(); }

void CDS_Stack::Push(const RValue* value) {
    if (m_count >= DS_MAX_ITEMS) {
        Ds_ReportTooBig("ds_stack", int64_t(m_count) + 1);
        return;
    }
    if (m_count >= m_capacity && !DsSlots_Grow(&m_items, &m_capacity, m_count + 16)) return;
    DsSlot_Store(&m_items[m_count], value);
    ++m_count;
}

RValue* CDS_Stack::Pop() {
    if (m_count == 0) return nullptr;
    return &m_items[--m_count];
}

RValue* CDS_Stack::Top() { return m_count ? &m_items[m_count - 1] : nullptr; }

void CDS_Stack::Assign(const CDS_Stack* source) {
    if (source == this) return;
    if (!source) {
        Clear();
        return;
    }
    if (!DsSlots_Grow(&m_items, &m_capacity, source->m_capacity)) return;
    DsSlots_Copy(m_items, source->m_items, source->m_capacity);
    m_count = source->m_count;
}

void CDS_Stack::Clear() {
    // Slots above the count may still hold popped values: every slot is released.
    DsSlots_Release(m_items, m_capacity);
    MM_FREE(m_items);
    m_items = nullptr;
    m_count = m_capacity = 0;
}

// Every slot, popped ones too: a popped slot keeps its value until it is overwritten, and a copy
// of the stack copies it, so an object there must stay alive.
void CDS_Stack::CollectObjects(CGCGeneration* generation) const { DsSlots_Collect(m_items, m_capacity, generation); }

void CDS_Stack::MarkObjects(uint32_t* bits, int32_t limit) const { DsSlots_Mark(m_items, m_capacity, bits, limit); }
