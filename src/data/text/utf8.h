// utf8.h - the small UTF-8 toolkit of the string built-ins: characters decoded by their lead
// byte alone (no validation, the same walk everywhere), encoding, counting, comparing and
// searching by characters, and a growable text builder.
#pragma once

#include <cstdint>

// Decodes one character and advances the pointer; a text that ends inside a character stops
// at its terminating zero byte (which is never passed).
uint32_t UTF8_GetChar(const char** text);
// Writes 1 to 4 bytes and advances the pointer.
void UTF8_PutChar(char** out, uint32_t codePoint);
int32_t UTF8_Length(const char* text);
// Compares up to n characters: 0 when n characters matched or both ended together, else the
// difference of the code points where they differ (a minus b).
int32_t UTF8_CompareN(const char* a, const char* b, int32_t n);
// The first character position where the needle matches; null when absent or the haystack is empty.
const char* UTF8_FindSubstring(const char* haystack, const char* needle);
// Compares after lower-casing each code point; the difference of the unmapped code points.
int32_t UTF8_CompareNoCase(const char* a, const char* b);
// The last character equal to c1 or c2, walking back from the end; null when none.
const char* UTF8_FindLastEither(const char* text, uint32_t c1, uint32_t c2);
// The position after `count` characters (stopping at the end of the text).
const char* UTF8_Skip(const char* text, int64_t count);

// Longest text a builder makes (1 GiB); sizes stay far from the 32-bit limit of its fields.
constexpr int32_t TEXT_BUILDER_MAX = 1 << 30;

// A growable text: {data, capacity, length in bytes}, always NUL-terminated once written.
struct TextBuilder {
    char* data = nullptr;
    int32_t capacity = 0;
    int32_t length = 0;
    bool overflowed = false;  // an append was refused: the text would have passed TEXT_BUILDER_MAX
};
// Room for n more bytes and the terminator; the write position (data + length). Null, with
// `overflowed` set, when the text would pass TEXT_BUILDER_MAX or the memory cannot be had.
char* TextBuilder_Reserve(TextBuilder* b, int32_t n);
void TextBuilder_Append(TextBuilder* b, const char* bytes, int32_t n);
void TextBuilder_Free(TextBuilder* b);
