// value_ops_internal.h - small helpers shared by the operator files: scoped temporaries and
// overflow-safe integer steps.
#pragma once

#include <cstdint>

#include "runtime/value/value.h"

namespace valueops {

// A value that releases what it holds when it goes out of scope, also when an error unwinds.
struct TempValue {
    RValue v;
    TempValue() { Value_InitUndefined(&v); }
    ~TempValue() { Value_Free(&v); }
    TempValue(const TempValue&) = delete;
    TempValue& operator=(const TempValue&) = delete;
};

inline void SetNumber(RValue* v, double d) { v->val = d; v->flags = 0; v->kind = KIND_NUMBER; }
inline void SetInt64(RValue* v, int64_t i) { v->v64 = i; v->flags = 0; v->kind = KIND_INT64; }

// Moves `from` into the raw `to`; `from` is left undefined. An array record owned by `from`
// follows it to its new address.
inline void MoveValue(RValue* to, RValue* from) {
    *to = *from;
    if (to->Kind() == KIND_ARRAY && to->arr && to->arr->owner == from) to->arr->owner = to;
    Value_InitUndefined(from);
}

// Two's-complement wrapping, without the undefined behaviour of signed overflow.
inline int32_t Wrap32Add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t Wrap32Sub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t Wrap32Mul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
inline int64_t Wrap64Add(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
inline int64_t Wrap64Sub(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
inline int64_t Wrap64Mul(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
// The integer remainder once the divisor is known not to be 0: by -1 it is 0 (the lowest value
// by -1 would trap in the division the processor does for it).
inline int32_t Rem32(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }
inline int64_t Rem64(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }

}  // namespace valueops
