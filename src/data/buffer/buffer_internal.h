// buffer_internal.h - what the buffer's source files share: the byte form of one typed item and
// the value setters used by reads and peeks.
#pragma once

#include <cstdint>

#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"
#include "runtime/value/value_convert.h"

// The bytes of one typed item as a buffer stores them; texts point at the value's text.
struct BufferItem {
    uint8_t fixed[8];
    const uint8_t* bytes = fixed;
    int32_t length = 0;
};

// Converts a script value into the bytes of a data type; false for an unknown type or no text.
bool Buffer_EncodeItem(int32_t dataType, RValue* value, BufferItem* item);
// Sets `out` from the little-endian bytes of a fixed-size data type (nothing for other types).
void Buffer_DecodeItem(int32_t dataType, const uint8_t* bytes, RValue* out);
inline void Buffer_SetNumber(RValue* v, double d) { Value_Free(v); v->val = d; v->kind = KIND_NUMBER; }

// The argument readers with the plain number answered in line: a script passes numbers almost
// always, and the out-of-line reader keeps every other kind's conversion and error.
inline int32_t Buffer_ArgInt32(const RValue* args, int i) {
    const RValue* v = &args[i];
    return v->Kind() == KIND_NUMBER ? static_cast<int32_t>(Number_TruncInt64(v->val)) : JXGI32(args, i);
}
inline uint32_t Buffer_ArgUInt32(const RValue* args, int i) {
    const RValue* v = &args[i];
    if (v->Kind() != KIND_NUMBER) return JXGU32(args, i);
    // A negative number wraps as an int32 would; others keep their low 32 bits.
    return v->val < 0.0 ? static_cast<uint32_t>(Number_TruncInt32(v->val))
                        : static_cast<uint32_t>(Number_TruncInt64(v->val));
}
inline float Buffer_ArgFloat(const RValue* args, int i) {
    const RValue* v = &args[i];
    return v->Kind() == KIND_NUMBER ? static_cast<float>(v->val) : JXGF(args, i);
}
inline double Buffer_ArgReal(const RValue* args, int i) {
    const RValue* v = &args[i];
    return v->Kind() == KIND_NUMBER ? v->val : JXGR(args, i);
}

// A modulo that is never negative; `n` must be positive.
inline int64_t Buffer_Wrap(int64_t value, int64_t n) { int64_t r = value % n; return r < 0 ? r + n : r; }
