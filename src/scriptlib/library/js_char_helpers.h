// js_char_helpers.h - digit recognition in any radix up to 36, the script white-space test and
// the sign test shared by the standard objects.
#pragma once

#include <cstdint>

// 36 lower-case digits, then the same 36 in upper case.
extern const char JS_DigitsBothCases[73];

// The digit value of `c` below radix n, or -1.
int32_t JS_DigitValue(char c, int32_t n);
bool JS_IsDigit(char c, int32_t n);
// The script language's white space: the listed ASCII/Latin-1 characters and U+2028, then above
// U+00A0 the separator, control, format, surrogate, private-use and spacing-mark categories.
bool JS_IsWhiteSpace(uint32_t codePoint);
// False when the sign bit is set (-0 included).
bool JS_IsSignClear(double d);
