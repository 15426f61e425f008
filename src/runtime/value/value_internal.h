// value_internal.h - helpers shared by value.cpp and array.cpp only.
#pragma once

#include "runtime/value/value.h"

// Applies the copy rule for the payload (kind and flags already copied); an ownerless array
// record takes `ownerIfNone` as its owner.
void Value_CopyPayload(RValue* dst, const RValue* src, const RValue* ownerIfNone);
// Drops v's reference on its array record, freeing the record with its last reference.
void Array_ReleaseRecord(RValue* v);
