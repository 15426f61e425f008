// base64.h - Base64 with the standard alphabet and '=' padding: encoding, the decoder that stops at
// the first character outside the alphabet, and the decoded length of a text.
#pragma once

#include <cstdint>
#include <string>

// Bytes an encoding of `count` bytes needs, its terminating zero included.
inline int64_t Base64_EncodedSize(int64_t count) { return (count + 2) / 3 * 4 + 1; }

// Writes the encoding of `count` bytes and a zero byte; `out` holds Base64_EncodedSize(count).
// Answers the number of characters written (without the zero).
int64_t Base64_Encode(char* out, const void* bytes, int64_t count);
std::string Base64_Encode(const void* bytes, int64_t count);

// Decodes from the start of `text` up to the first '=' or character outside the alphabet; writes
// the bytes that fit in `outSize` and, with `terminate`, a zero byte after them when room is left.
// Answers the number of data bytes written.
int64_t Base64_Decode(const char* text, int64_t outSize, void* out, bool terminate);
std::string Base64_Decode(const char* text);

// (groups - 1) * 3 plus the valid characters after the first of the last group of four.
int64_t Base64_DecodedLength(const char* text);
