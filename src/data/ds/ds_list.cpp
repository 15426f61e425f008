// ds_list.cpp - CDS_List: growth, insertion and removal, the stable merge sort, shuffle, copy
// and the clear that destroys nested containers.
#include "data/ds/ds_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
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

// The memory manager clears every new byte, so a new slot reads as the number 0. The block grows
// geometrically ahead of the capacity (which keeps its own small steps), so appending a million
// items copies the block a few times, not a hundred; slots past the capacity stay zero bytes
// until the capacity reaches them.
void CDS_List::Reserve(int32_t capacity) {
    if (capacity <= m_capacity) return;
    if (capacity > m_allocated) {
        int64_t ahead = std::min<int64_t>(std::max<int64_t>(capacity, int64_t(m_allocated) * 3 / 2), DS_MAX_ITEMS + 64);
        int32_t allocated = m_allocated;
        if (!DsSlots_Grow(&m_items, &allocated, static_cast<int32_t>(std::max<int64_t>(ahead, capacity))) &&
            !DsSlots_Grow(&m_items, &allocated, capacity))
            return;
        m_allocated = allocated;
    }
    m_capacity = capacity;
}

void CDS_List::AddGrowing(const RValue* value) {
    if (m_count >= DS_MAX_ITEMS) {
        Ds_ReportTooBig("ds_list", int64_t(m_count) + 1);
        return;
    }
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
    if (m_count >= DS_MAX_ITEMS) {
        Ds_ReportTooBig("ds_list", int64_t(m_count) + 1);
        return;
    }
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
    // Checked before pos + 1 is formed: the largest position would overflow it.
    if (pos >= DS_MAX_ITEMS) {
        Ds_ReportTooBig("ds_list", int64_t(pos) + 1);
        return;
    }
    if (pos >= m_count) {
        if (pos + 1 >= m_capacity) {
            Reserve(pos + 1 + 16);
            if (pos + 1 >= m_capacity) return;
        }
        m_count = pos + 1;
    }
    if (previous) DsSlot_Store(previous, &m_items[pos]);
    DsSlot_Store(&m_items[pos], value);
}


int32_t CDS_List::FindIndex(const RValue* value) const {
    for (int32_t i = 0; i < m_count; ++i)
        if (Ds_Compare(&m_items[i], value) == 0) return i;
    return -1;
}

namespace {

// Whether `a`, which stood before `b`, stays before it: ascending keeps equal items in their
// order, descending puts a later equal item first (so equal items end up reversed).
inline bool KeepsOrder(const RValue* a, const RValue* b, bool ascending) {
    int d = Ds_Compare(a, b);
    return ascending ? d <= 0 : d > 0;
}

// Insertion sort of items[from, to): the short runs the merge starts from.
void InsertionSort(RValue* items, int32_t from, int32_t to, bool ascending) {
    for (int32_t i = from + 1; i < to; ++i)
        for (int32_t j = i; j > from && !KeepsOrder(&items[j - 1], &items[j], ascending); --j) std::swap(items[j - 1], items[j]);
}

// Merges the sorted runs [from, middle) and [middle, to) of `in` into `out`, bitwise.
void MergeRuns(const RValue* in, RValue* out, int32_t from, int32_t middle, int32_t to, bool ascending) {
    int32_t i = from, j = middle, k = from;
    while (i < middle && j < to) out[k++] = KeepsOrder(&in[i], &in[j], ascending) ? in[i++] : in[j++];
    while (i < middle) out[k++] = in[i++];
    while (j < to) out[k++] = in[j++];
}

constexpr int32_t SORT_RUN = 16;

// Whether the comparison orders these items consistently (equality transitive, no pair both
// above and below): then a stable merge gives exactly the insertion sort's order. Texts alone,
// integers alone, and reals (with bools) whose distinct values all lie further apart than the
// precision qualify; NaNs, mixed kinds and values within the precision of each other do not.
bool ComparesConsistently(const RValue* items, int32_t count) {
    enum { None, Texts, Integers, Reals } family = None;
    std::vector<double> reals;
    for (int32_t i = 0; i < count; ++i) {
        int f;
        switch (items[i].Kind()) {
        case KIND_STRING: f = Texts; break;
        case KIND_INT32: case KIND_INT64: f = Integers; break;
        case KIND_NUMBER: case KIND_BOOL:
            if (std::isnan(items[i].val)) return false;
            f = Reals;
            reals.push_back(items[i].val);
            break;
        default: return false;
        }
        if (family == None) family = static_cast<decltype(family)>(f);
        else if (family != f) return false;
    }
    if (family != Reals) return true;
    std::sort(reals.begin(), reals.end());
    for (size_t i = 1; i < reals.size(); ++i)
        if (reals[i] != reals[i - 1] && !(std::fabs(reals[i] - reals[i - 1]) > DsPrecision)) return false;
    return true;
}

}  // namespace

// A stable merge sort with the order of the insertion sort: ascending keeps equal items in their
// order, descending reverses them. Where the comparison is not a consistent order (mixed kinds,
// numbers within the precision of each other) the two sorts can differ, so the insertion sort
// itself runs there. Slots move bitwise, so no reference count changes.
void CDS_List::Sort(bool ascending) {
    if (m_count < 2) return;
    if (m_count > SORT_RUN && !ComparesConsistently(m_items, m_count)) {
        InsertionSort(m_items, 0, m_count, ascending);
        return;
    }
    for (int32_t from = 0; from < m_count; from += SORT_RUN)
        InsertionSort(m_items, from, std::min(from + SORT_RUN, m_count), ascending);
    if (m_count <= SORT_RUN) return;
    auto* scratch = static_cast<RValue*>(MM_ALLOC(sizeof(RValue) * static_cast<size_t>(m_count), false));
    if (!scratch) {  // no room to merge: the runs are finished by insertion
        InsertionSort(m_items, 0, m_count, ascending);
        return;
    }
    RValue* in = m_items;
    RValue* out = scratch;
    for (int32_t width = SORT_RUN; width < m_count; width *= 2) {
        for (int32_t from = 0; from < m_count; from += 2 * width) {
            int32_t middle = std::min(from + width, m_count), to = std::min(from + 2 * width, m_count);
            MergeRuns(in, out, from, middle, to, ascending);
        }
        std::swap(in, out);
    }
    if (in != m_items) std::memcpy(static_cast<void*>(m_items), in, sizeof(RValue) * static_cast<size_t>(m_count));
    MM_FREE(scratch);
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
    // Items of a longer list past what was copied are released as a clear would: left live past
    // the new end, the collector would no longer see them and a later set could show them again.
    for (int32_t i = source->m_capacity; i < m_count; ++i) DsSlot_Release(&m_items[i]);
    m_count = source->m_count;
}

void CDS_List::Clear() {
    std::lock_guard<CMutex> lock(DsMutex_Get());
    if (m_clearing) return;
    m_clearing = true;
    for (int32_t i = 0; i < m_count; ++i) {
        RValue* item = &m_items[i];
        // Most items own nothing: one test, and the slot is left undefined as a release leaves it.
        if (!(item->kind & DS_MARKS) && !Value_NeedsRelease(item)) {
            Value_InitUndefined(item);
            continue;
        }
        if (item->kind & DS_MARKS) DsSlot_DestroyNested(item);
        item->kind &= 0x0000ffffu;
        DsSlot_Release(item);
    }
    m_count = 0;
    m_clearing = false;
}

void CDS_List::Swap(CDS_List* other) {
    std::swap(m_count, other->m_count);
    std::swap(m_capacity, other->m_capacity);
    std::swap(m_allocated, other->m_allocated);
    std::swap(m_items, other->m_items);
}

void CDS_List::CollectObjects(CGCGeneration* generation) const { DsSlots_Collect(m_items, m_count, generation); }

void CDS_List::MarkObjects(uint32_t* bits, int32_t limit) const { DsSlots_Mark(m_items, m_count, bits, limit); }
