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

// Releases what the slot holds and stores a copy of `value` (marks included).
void DsSlot_Store(RValue* slot, const RValue* value);
// Releases the slot, leaving it undefined. Marks are dropped first so the release sees the kind.
void DsSlot_Release(RValue* slot);
// `out` (old content released) becomes a copy of `value` without its nesting marks.
void DsSlot_CopyOut(RValue* out, const RValue* value);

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
