// buffer_internal.h - what the buffer's source files share: the byte form of one typed item and
// the value setters used by reads and peeks.
#pragma once

#include <cstdint>

#include "runtime/value/value.h"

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
void Buffer_SetNumber(RValue* v, double d);

// A modulo that is never negative; `n` must be positive.
inline int64_t Buffer_Wrap(int64_t value, int64_t n) { int64_t r = value % n; return r < 0 ? r + n : r; }
