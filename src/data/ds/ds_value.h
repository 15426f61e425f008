// ds_value.h - the rules every ds container shares: the comparison precision, the checked-mode
// switch, the nesting marks, slot stores and releases, and the hash that places a map key.
#pragma once

#include <cstdint>

#include "runtime/value/value.h"

class CGCGeneration;

// Equality and ordering tolerance of every container (1e-08 at start); ds_set_precision sets it.
extern double DsPrecision;
constexpr double DS_PRECISION_DEFAULT = 1e-08;
// On at start: the grid accessors check their cells and the grid extremes warn about mixed kinds.
extern bool DsCheckedMode;

// Most items one container holds: list items, grid cells, stack, queue and priority slots, map
// entries (2^26; 1 GiB of slots). Sizes and positions are checked against it before any
// arithmetic, so a script's huge request is refused with a report instead of a crash.
constexpr int64_t DS_MAX_ITEMS = int64_t(1) << 26;
// The non-fatal report of a request past DS_MAX_ITEMS; `kind` names the container ("ds_list").
void Ds_ReportTooBig(const char* kind, int64_t items);

// Both nesting marks; a kind test always masks them away.
constexpr uint32_t DS_MARKS = KIND_FLAG_DS_MAP | KIND_FLAG_DS_LIST;

// Puts the precision and the checked mode back to their start values.
void DsValue_Init();
void DsValue_Shutdown();

// Stores the absolute value of `precision` (the sign bit is simply dropped).
void DS_SetPrecision(double precision);

// Value_Compare with the container precision: 0 equal, below 0 a < b, above 0 a > b.
int Ds_Compare(const RValue* a, const RValue* b);

// CRC-32 of what makes a key: the double of a real, the text of a string, the payload of the
// reference kinds, the value read as a real for the other numeric kinds; 0 for undefined and unset.
uint32_t Value_Hash(const RValue* v);

// Kinds whose copy is the value's bytes: no reference to take, nothing for the collector.
inline bool DsValue_IsPlain(const RValue* v) {
    switch (v->Kind()) {
    case KIND_NUMBER: case KIND_PTR: case KIND_INT32: case KIND_INT64: case KIND_BOOL: return true;
    default: return false;
    }
}

// Releases what the slot holds and stores a copy of `value` (marks included). A plain value into
// a slot that holds no reference is a byte copy, in line: the per-item built-ins live on it.
inline void DsSlot_Store(RValue* slot, const RValue* value) {
    if (DsValue_IsPlain(value) && !Value_NeedsRelease(slot)) *slot = *value;
    else Value_Assign(slot, value);
}
// Releases the slot, leaving it undefined.
inline void DsSlot_Release(RValue* slot) { Value_Free(slot); }
// `out` (old content released) becomes a copy of `value` without its nesting marks.
inline void DsSlot_CopyOut(RValue* out, const RValue* value) {
    if (DsValue_IsPlain(value) && !Value_NeedsRelease(out)) {
        // Marks dropped before the store: no read back of what was just written.
        RValue copy = *value;
        copy.kind &= ~DS_MARKS;
        *out = copy;
        return;
    }
    Value_Assign(out, value);
    out->kind &= ~DS_MARKS;
}

// Destroys the nested container a marked slot names (nothing for an unmarked slot, an index
// outside its table or an empty table slot).
void DsSlot_DestroyNested(const RValue* slot);

// Grows a slot block to `capacity` slots (new slots read as the number 0); false when the memory
// could not be had (the block and its capacity stay).
bool DsSlots_Grow(RValue** slots, int32_t* capacity, int32_t newCapacity);
// Releases `count` slots, leaving them undefined.
void DsSlots_Release(RValue* slots, int64_t count);
// Each of `count` destination slots released and given a copy of the source slot.
void DsSlots_Copy(RValue* destination, const RValue* source, int64_t count);

// Collector hooks over a run of slots.
void DsSlots_Collect(const RValue* slots, int64_t count, CGCGeneration* generation);
void DsSlots_Mark(const RValue* slots, int64_t count, uint32_t* bits, int32_t limit);
