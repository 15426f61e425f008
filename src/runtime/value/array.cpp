// array.cpp - array records: copy on write through the owner, growth, indexing and the bounds report.
#include <cstring>
#include <new>
#include <vector>

#include "runtime/gc/gc.h"
#include "runtime/support/error.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/value/value.h"
#include "runtime/value/value_internal.h"

ArrayBoundsReport g_ArrayBoundsReport;

namespace {

struct PackedIndex {
    int32_t row;
    int32_t column;
};

// Truncating split: a negative index gives a row and a column of 0 or less.
PackedIndex Split(int32_t index) { return {index / ARRAY_INDEX_STRIDE, index % ARRAY_INDEX_STRIDE}; }

bool HasRow(const ArrayRecord* rec, int32_t row) { return rec && row >= 0 && row < rec->rowCount; }

void FillBoundsReport(const ArrayRecord* rec, PackedIndex at) {
    g_ArrayBoundsReport.failed = 1;
    g_ArrayBoundsReport.row = at.row;
    g_ArrayBoundsReport.column = at.column;
    g_ArrayBoundsReport.rowCount = rec ? rec->rowCount : 0;
    g_ArrayBoundsReport.rowLength = HasRow(rec, at.row) ? rec->rows[at.row].length : -1;
}

// The count `grown` a block grows to, at least `need`, within the int32 counts of a row.
size_t ClampedCount(int64_t need, int64_t grown) {
    if (grown < need) grown = need;
    if (grown > INT32_MAX) grown = INT32_MAX;
    return static_cast<size_t>(grown);
}
// The element count to grow a block of `have` elements to so that it holds `need`: half as many
// again, so that n appends copy O(n) elements in all.
size_t GrownCount(int64_t have, int64_t need) { return ClampedCount(need, have + have / 2); }

// The element count to grow row `at.row` (holding `capacity`) to so that it holds `at.column`.
// Twice as many, as a table's array part grows, so that a fill loop's appends copy each element
// about once. A row started where the row before it is full (a one-dimensional fill running on
// past the row width) is made whole at once: the fill goes on through it, and a row grown step by
// step would copy its elements again at each step.
size_t GrownElementCount(const ArrayRecord* rec, PackedIndex at, int32_t capacity) {
    if (capacity == 0 && at.row > 0 && rec->rows[at.row - 1].length == ARRAY_INDEX_STRIDE) return ARRAY_INDEX_STRIDE;
    return ClampedCount(int64_t(at.column) + 1, int64_t(capacity) * 2);
}

// Makes room for rows 0..row (row >= rowCount), in the record's first row while one is enough.
bool GrowRows(ArrayRecord* rec, int32_t row) {
    if (row == 0 && !rec->rows) {
        rec->rows = &rec->firstRow;
        return true;
    }
    size_t rows = GrownCount(rec->rowCount, int64_t(row) + 1);
    if (rec->rows == &rec->firstRow || !rec->rows) {
        auto* block = static_cast<ArrayRow*>(MM_ALLOC(sizeof(ArrayRow) * rows, true));
        if (!block) return false;
        if (rec->rowCount > 0) block[0] = rec->firstRow;
        rec->firstRow = ArrayRow{};
        rec->rows = block;
        return true;
    }
    return MemoryManager::ReAllocRef(&rec->rows, sizeof(ArrayRow) * rows, __FILE__, __LINE__);
}

// Grows the rows to hold `row` and that row's values to hold `column` (both non-negative).
// Newly visible rows are empty and newly visible elements the number 0.0 (all bits zero).
RValue* GrowTo(ArrayRecord* rec, PackedIndex at) {
    if (at.row >= rec->rowCount) {
        // The rows block never shrinks, so asking for the grown count again returns it unchanged.
        if (!GrowRows(rec, at.row)) return nullptr;
        std::memset(static_cast<void*>(&rec->rows[rec->rowCount]), 0, sizeof(ArrayRow) * size_t(at.row + 1 - rec->rowCount));
        rec->rowCount = at.row + 1;
    }
    ArrayRow& r = rec->rows[at.row];
    if (at.column >= r.length) {
        int32_t capacity = r.capacity > r.length ? r.capacity : r.length;
        // A row without a block gets a cleared one from the memory manager: a large row made at
        // once is not written twice.
        bool cleared = false;
        if (at.column >= capacity) {
            const size_t count = GrownElementCount(rec, at, capacity);
            if (!r.values && count > size_t(at.column) + 1) {
                // Room made ahead of the elements (a fill running on into a new row): left as it
                // comes, each element cleared as it becomes visible, which the fill's stores then
                // find in the cache. Its pages are asked for at once: fresh memory faulted in page
                // by page by the fill's stores costs a trap into the system per page.
                r.values = static_cast<RValue*>(MM_ALLOC(sizeof(RValue) * count, false));
                if (!r.values) return nullptr;
                MemoryManager_Prefault(r.values, sizeof(RValue) * count);
            } else {
                cleared = r.values == nullptr;
                if (!MemoryManager::ReAllocRef(&r.values, sizeof(RValue) * count, __FILE__, __LINE__)) return nullptr;
            }
            r.capacity = static_cast<int32_t>(count);
        }
        if (!cleared) {
            // An append adds one element: a fixed-size clear the compiler writes in line.
            void* from = &r.values[r.length];
            const size_t added = size_t(at.column + 1 - r.length);
            if (added == 1)
                std::memset(from, 0, sizeof(RValue));
            else
                std::memset(from, 0, sizeof(RValue) * added);
        }
        r.length = at.column + 1;
    }
    return &r.values[at.column];
}

void FreeRecordNow(ArrayRecord* rec) {
    for (int32_t i = 0; i < rec->rowCount; ++i) {
        ArrayRow& r = rec->rows[i];
        // The block goes next: only the counted values need anything done.
        for (int32_t j = 0; j < r.length; ++j)
            if (Value_NeedsRelease(&r.values[j])) Value_Free(&r.values[j]);
        MM_FREE(r.values);
    }
    if (rec->rows != &rec->firstRow) MM_FREE(rec->rows);
    rec->~ArrayRecord();
    MM_FREE(rec);
}

// Records whose last reference went while another record of this thread was being freed: queued
// instead of freed in a nested call, so that arrays nested a hundred thousand deep are released
// without a native stack that deep. Per thread: the collector's thread releases arrays too.
thread_local std::vector<ArrayRecord*>* t_releasing = nullptr;

void FreeRecord(ArrayRecord* rec) {
    if (t_releasing) {
        t_releasing->push_back(rec);
        return;
    }
    std::vector<ArrayRecord*> pending{rec};
    struct Drain {
        explicit Drain(std::vector<ArrayRecord*>* p) { t_releasing = p; }
        ~Drain() { t_releasing = nullptr; }
    } drain(&pending);
    while (!pending.empty()) {
        ArrayRecord* next = pending.back();
        pending.pop_back();
        FreeRecordNow(next);
    }
}

// Makes `v` (currently anything) an array value with a fresh record owned by it.
void MakeFreshArray(RValue* v) {
    if (Value_NeedsRelease(v)) Value_Release(v);
    v->flags = 0;
    v->v64 = 0;
    v->kind = KIND_ARRAY;
    v->arr = Array_NewRecord(v);
}

// A holder that is not the owner of a shared record writes into its own copy.
void EnsureWritable(RValue* v) {
    ArrayRecord* rec = v->arr;
    if (rec->owner != v && rec->refCount.load(std::memory_order_acquire) != 1) {
        v->arr = Array_Duplicate(rec, v);
        GC_ArrayHeldByContext(v->arr);  // the copy's objects are now reached from the writer
    }
}

}  // namespace

void Array_ReleaseRecord(RValue* v) {
    ArrayRecord* rec = v->arr;
    MemoryManagerLock lock;
    int32_t before = rec->refCount.fetch_sub(1, std::memory_order_acq_rel);
    if (rec->owner == v) rec->owner = nullptr;
    if (before <= 1) {
        FreeRecord(rec);
        v->arr = nullptr;
    }
}

ArrayRecord* Array_NewRecord(RValue* owner) {
    void* mem = MM_ALLOC(sizeof(ArrayRecord), true);
    if (!mem) return nullptr;
    return new (mem) ArrayRecord{{1}, nullptr, owner, 0, 0, 0, ArrayRow{}};
}

bool Array_SizeRows(ArrayRecord* rec, int32_t rows) {
    if (rows <= 0) return true;
    rec->rows = rows == 1 ? &rec->firstRow : static_cast<ArrayRow*>(MM_ALLOC(sizeof(ArrayRow) * static_cast<size_t>(rows), true));
    if (!rec->rows) return false;
    rec->rowCount = rows;
    return true;
}

ArrayRecord* Array_Duplicate(ArrayRecord* rec, RValue* owner) {
    if (!rec) return nullptr;
    ArrayRecord* copy = Array_NewRecord(owner);
    if (!copy) return nullptr;
    if (rec->rowCount > 0) {
        if (Array_SizeRows(copy, rec->rowCount)) {
            for (int32_t i = 0; i < rec->rowCount; ++i) {
                const ArrayRow& from = rec->rows[i];
                ArrayRow& to = copy->rows[i];
                if (from.length <= 0) continue;
                to.values = static_cast<RValue*>(MM_ALLOC(sizeof(RValue) * static_cast<size_t>(from.length), true));
                if (!to.values) continue;
                to.length = from.length;
                for (int32_t j = 0; j < from.length; ++j) Value_CopyConstruct(&to.values[j], &from.values[j]);
            }
        }
    }
    // The source loses this holder's reference; others still hold it, so it is never freed here.
    rec->refCount.fetch_sub(1, std::memory_order_acq_rel);
    return copy;
}

RValue* Value_ArrayElement(RValue* v, int32_t index) {
    if (v->Kind() != KIND_ARRAY || !v->arr) {
        Error_Runtime("trying to index variable that is not an array");
        return v;
    }
    ArrayRecord* rec = v->arr;
    if (!rec->owner) rec->owner = v;
    PackedIndex at = Split(index);
    if (at.row < 0 || at.row >= rec->rowCount) {
        Error_Runtime("first index out of bounds request %d maximum size is %d", at.row, rec->rowCount);
        return nullptr;
    }
    ArrayRow& r = rec->rows[at.row];
    if (at.column < 0 || at.column >= r.length) {
        Error_Runtime("second index out of bounds request %d,%d maximum size is %d", at.row, at.column, rec->rowCount);
        return nullptr;
    }
    return &r.values[at.column];
}

RValue* Array_ElementForWrite(RValue* v, int32_t index) {
    if (v->Kind() != KIND_ARRAY || !v->arr)
        MakeFreshArray(v);
    else
        EnsureWritable(v);
    if (!v->arr) return nullptr;
    PackedIndex at = Split(index);
    // Negative positions never grow anything.
    if (at.row < 0 || at.column < 0) return nullptr;
    return GrowTo(v->arr, at);
}

RValue* Array_ArgElement(RValue* v, int32_t index) {
    if (v->Kind() == KIND_UNSET) Error_Runtime("ARRAY argument is unset");
    if (v->Kind() != KIND_ARRAY || !v->arr) return nullptr;
    PackedIndex at = Split(index);
    if (!HasRow(v->arr, at.row)) return nullptr;
    ArrayRow& r = v->arr->rows[at.row];
    if (at.column < 0 || at.column >= r.length) return nullptr;
    return &r.values[at.column];
}

bool Array_GetElement(RValue* dst, RValue* src, int32_t index) {
    // Build the result before releasing dst: dst may hold the very array being read.
    RValue result;
    bool ok = true;
    if (src->Kind() == KIND_ARRAY) {
        ArrayRecord* rec = src->arr;
        if (rec && !rec->owner) rec->owner = src;
        if (index == ARRAY_INDEX_NONE) {
            Value_CopyConstruct(&result, src);
        } else {
            PackedIndex at = Split(index);
            if (HasRow(rec, at.row) && at.column >= 0 && at.column < rec->rows[at.row].length) {
                Value_CopyConstruct(&result, &rec->rows[at.row].values[at.column]);
            } else {
                FillBoundsReport(rec, at);
                result.v64 = 0;
                result.val = 0.0;
                result.flags = 0;
                result.kind = KIND_NUMBER;
                ok = false;
            }
        }
    } else {
        if (index != ARRAY_INDEX_NONE) Error_Runtime("trying to index a variable which is not an array");
        Value_CopyConstruct(&result, src);
    }
    if (Value_NeedsRelease(dst)) Value_Release(dst);
    *dst = result;
    return ok;
}

void Value_AssignIndexed(RValue* target, const RValue* value, int32_t index) {
    if (index == ARRAY_INDEX_NONE) {
        if (value->Kind() == KIND_ARRAY && value->arr && !value->arr->owner)
            value->arr->owner = const_cast<RValue*>(value);
        Value_Assign(target, value);
        return;
    }
    if (target->Kind() != KIND_ARRAY) {
        if (Value_NeedsRelease(target)) Value_Release(target);
        target->flags = 0;
        target->v64 = 0;
        target->kind = KIND_ARRAY;
    }
    if (!target->arr)
        target->arr = Array_NewRecord(target);
    else
        EnsureWritable(target);
    if (!target->arr) return;
    if (!target->arr->owner) target->arr->owner = target;
    Array_SetElement(target, value, index);
}

void Array_SetElement(RValue* target, const RValue* value, int32_t index) {
    ArrayRecord* rec = target->arr;
    PackedIndex at = Split(index);
    if (at.row < 0 || at.column < 0) {
        FillBoundsReport(rec, at);
        return;
    }
    // Take the value before growing: it may live in this array and move when the row grows.
    RValue incoming;
    Value_CopyConstruct(&incoming, value);
    RValue* slot = GrowTo(rec, at);
    if (!slot) {
        Value_Free(&incoming);
        return;
    }
    Value_Free(slot);
    *slot = incoming;
    // Every holder of this record reaches what went in, not only the writer the barrier saw.
    if (incoming.Kind() == KIND_OBJECT)
        GC_ArrayStore(rec, incoming.obj);
    else if (incoming.Kind() == KIND_ARRAY)
        GC_ArrayRaise(incoming.arr, rec->heldGeneration);
}
