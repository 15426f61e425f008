// utf8_codes.h - character codes to and from UTF-8 for the keyboard string and the typed text.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes the character at *p and moves *p past it; a malformed sequence gives U+FFFD and moves
// one byte. *p must not point at the terminating NUL.
uint32_t Utf8_Decode(const char** p);
// Writes the UTF-8 form of `code` (1 to 4 bytes, no NUL) and answers its length; a code that is
// no character (a surrogate, or above U+10FFFF) is written as U+FFFD.
size_t Utf8_Encode(uint32_t code, char* out);
