// ds_value.cpp - precision, checked mode, key hashing and the slot store/release rules shared by
// the six ds container kinds.
#include "data/ds/ds_value.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "data/ds/ds_tables.h"
#include "runtime/gc/gc.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/crc32.h"
#include "runtime/support/error.h"
#include "runtime/value/value_ops.h"
#include "runtime/value/value_convert.h"
#include "runtime/value/value_parse.h"

double DsPrecision = DS_PRECISION_DEFAULT;
bool DsCheckedMode = true;

void DsValue_Init() {
    DsPrecision = DS_PRECISION_DEFAULT;
    DsCheckedMode = true;
}

void DsValue_Shutdown() { DsValue_Init(); }

void Ds_ReportTooBig(const char* kind, int64_t items) {
    char text[160];
    std::snprintf(text, sizeof text, "A %s of %lld items is past the limit of %lld items", kind,
                  static_cast<long long>(items), static_cast<long long>(DS_MAX_ITEMS));
    Error_Report(text, false);
}

void DS_SetPrecision(double precision) { DsPrecision = std::fabs(precision); }

namespace {

bool IsNaNNumber(const RValue* v) {
    uint32_t kind = v->Kind();
    return (kind == KIND_NUMBER || kind == KIND_BOOL) && std::isnan(v->val);
}

// Every NaN hashes as this one, so a NaN key finds the NaN that is stored whatever its bits.
const double kCanonicalNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

int Ds_Compare(const RValue* a, const RValue* b) {
    // The runtime's own comparison answers 1 for two NaNs; inside a container two NaNs are equal,
    // or a NaN key could never be found again.
    if (IsNaNNumber(a) && IsNaNNumber(b)) return 0;
    return Value_Compare(a, b, DsPrecision, false);
}

uint32_t Value_Hash(const RValue* v) {
    double d;
    switch (v->Kind()) {
    case KIND_NUMBER:
        return CRC32_Buffer(std::isnan(v->val) ? &kCanonicalNaN : &v->val, sizeof(double));
    case KIND_STRING:
        return CRC32_String(v->str ? v->str->text : nullptr);
    case KIND_ARRAY: case KIND_PTR: case KIND_VEC3: case KIND_OBJECT:
    case KIND_VEC4: case KIND_VEC44: case KIND_ACCESSOR:
        return CRC32_Buffer(&v->v64, sizeof(int64_t));
    case KIND_UNDEFINED: case KIND_UNSET:
        return 0;
    case KIND_INT32: d = v->v32; break;
    case KIND_INT64: d = static_cast<double>(v->v64); break;
    case KIND_BOOL: d = v->val; break;
    default: d = 0.0; break;  // null and iterators carry no number: hashed as 0 rather than an error
    }
    return CRC32_Buffer(std::isnan(d) ? &kCanonicalNaN : &d, sizeof(double));
}

void DsSlot_DestroyNested(const RValue* slot) {
    if (!(slot->kind & DS_MARKS)) return;
    RValue plain = *slot;
    plain.kind &= ~DS_MARKS;
    // The payload of a marked slot is normally a real; anything else is read the way a built-in
    // reads an index, without raising errors for kinds that hold no number.
    int32_t index;
    switch (plain.Kind()) {
    case KIND_NUMBER: case KIND_BOOL: index = Number_TruncInt32(plain.val); break;
    case KIND_INT32: index = plain.v32; break;
    case KIND_INT64: index = static_cast<int32_t>(plain.v64); break;
    case KIND_STRING: {  // a replace built-in may mark a text of digits
        double d = 0;
        if (!plain.str || !String_ToReal(plain.str->text, &d)) return;
        index = Number_TruncInt32(d);
        break;
    }
    default: return;
    }
    if (slot->kind & KIND_FLAG_DS_MAP) DsMap_DestroyNested(index);
    else DsList_DestroyNested(index);
}

bool DsSlots_Grow(RValue** slots, int32_t* capacity, int32_t newCapacity) {
    if (newCapacity <= *capacity) return true;
    void* grown = MM_REALLOC(*slots, sizeof(RValue) * static_cast<size_t>(newCapacity));
    if (!grown) return false;
    *slots = static_cast<RValue*>(grown);
    *capacity = newCapacity;
    return true;
}

void DsSlots_Release(RValue* slots, int64_t count) {
    for (int64_t i = 0; i < count; ++i) DsSlot_Release(&slots[i]);
}

void DsSlots_Copy(RValue* destination, const RValue* source, int64_t count) {
    for (int64_t i = 0; i < count; ++i) DsSlot_Store(&destination[i], &source[i]);
}

void DsSlots_Collect(const RValue* slots, int64_t count, CGCGeneration* generation) {
    for (int64_t i = 0; i < count; ++i) GC_CollectValueObject(&slots[i], generation);
}

void DsSlots_Mark(const RValue* slots, int64_t count, uint32_t* bits, int32_t limit) {
    for (int64_t i = 0; i < count; ++i) GC_MarkValue(&slots[i], bits, limit);
}
