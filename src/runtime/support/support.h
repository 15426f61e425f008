// support/: errors, consoles, locks, threads, clock, random numbers, CRC-32, CSV, scratch text and the C locale.
// support.h - small support helpers: absolute paths, the legacy '#' line-break rule of texts,
// next power of two and the narrowing of wide texts.
#pragma once

#include <cstddef>
#include <cstdint>

// A new cleared memory-manager text holding the absolute, normalised form of a UTF-8 path;
// null for a null or empty path or one that cannot be made absolute.
char* Support_FullPath(const char* path);

// The smallest power of two not below n (0 gives 0, 1 gives 1, 5 gives 8).
uint32_t NextPowerOfTwo(uint32_t n);

// The legacy text rule, in place: '#' becomes a line feed and "\#" a literal '#'. Answers the
// character (code point) count of the result. With the header's version flag set the text is
// left alone and its count answered. Null answers 0.
int32_t Text_HashToNewline(char* text);

// A new cleared memory-manager text of the low byte of every 16-bit unit; null for null.
char* Text_WideToNarrowLowByte(const uint16_t* text);

// The one text form of a pointer ("%p" texts): 16 upper-case hex digits, no prefix. `out`
// holds at least SUPPORT_POINTER_TEXT_SIZE bytes; answers `out`.
constexpr size_t SUPPORT_POINTER_TEXT_SIZE = 17;
char* Support_PointerText(const void* p, char* out);

// The renderer never needs the vertex fix-up pass of older devices.
inline bool Platform_NeedsVertexFixup() { return false; }
