// value_serialise.h - the two byte forms of a value, both recursive over arrays and little-endian:
// the stream form (ds strings) and the buffer form (game saves, through a buffer's typed items).
#pragma once

#include "runtime/value/value.h"

class CStream;
class IBuffer;

// Modes of ReadValue: the current stream form, the legacy form (kind, real, text: kept as the
// text) and the form of the older container codes.
enum ValueStreamMode : int {
    eValueStream_Current = 0,
    eValueStream_Legacy = 1,
    eValueStream_Older = 2,
};

// Appends the stream form of one value.
void WriteValue(CStream* stream, const RValue* value);
// Releases `slot` and fills it from the stream; false when the data ended or was malformed
// (what was read so far stays in the slot, always a valid value).
bool ReadValue(RValue* slot, CStream* stream, int mode);

// Writes the buffer form of one value at the buffer's cursor.
void Value_WriteToBuffer(const RValue* value, IBuffer* buffer);
// Reads one value into the raw `value` (old content never released, flags untouched); false when
// the buffer ended or the data was malformed.
bool Value_ReadFromBuffer(RValue* value, IBuffer* buffer);

// Arrays nested deeper than this are written as empty arrays and refused when read, so a
// crafted or runaway nesting never exhausts the machine stack.
constexpr int VALUE_SERIALISE_MAX_DEPTH = 1024;
