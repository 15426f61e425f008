// save_buffer.h - the typed byte sink and source a saved game is written to and read from, as the
// runtime sees it: signed and unsigned 32-bit integers, 32-bit floats, texts and whole values, each in
// its designed little-endian width. The data subsystem's buffers implement it.
#pragma once

#include <cstdint>

struct RValue;

class ISaveBuffer {
public:
    virtual ~ISaveBuffer() = default;
    virtual void WriteS32(int32_t v) = 0;
    virtual void WriteU32(uint32_t v) = 0;
    virtual void WriteF32(float v) = 0;
    // A zero-terminated text; null is written as the empty text.
    virtual void WriteString(const char* text) = 0;
    // The buffer form of one value.
    virtual void WriteValue(const RValue* v) = 0;
    virtual int32_t ReadS32() = 0;
    virtual uint32_t ReadU32() = 0;
    virtual float ReadF32() = 0;
    // A text as an owned memory-manager copy (MM_FREE); null when none could be read.
    virtual char* ReadString() = 0;
    // Reads one value into a raw destination (its old content is not released).
    virtual void ReadValue(RValue* v) = 0;
    // Bytes left to read; a count read from the buffer is checked against it before use.
    virtual int64_t Remaining() const = 0;
};
