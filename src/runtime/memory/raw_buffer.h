// raw_buffer.h - a growable byte buffer in C-runtime memory (the disassembler's text output).
#pragma once

#include <cstddef>
#include <cstdint>

struct RawBuffer {
    uint8_t* data = nullptr;
    size_t capacity = 0;
    size_t length = 0;
};

// Makes room for n more bytes: the new capacity is 3/2 of the old (of n when it was 0), or 3/2
// of length + n when that is larger. False (buffer unchanged) when the memory cannot be had.
bool RawBuffer_Grow(RawBuffer* buffer, size_t n);
void RawBuffer_Free(RawBuffer* buffer);
