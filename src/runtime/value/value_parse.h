// value_parse.h - the text parsers of the value conversions, all in the C locale.
// Each answers whether any character of the text was used; a null text uses none.
#pragma once

#include <cstdint>

// Decimal floating point as strtod reads it (leading blanks, sign, exponent, hex, inf, nan).
bool String_ToReal(const char* text, double* out);
// Decimal integer as strtol base 10 reads it, saturated at the int32 range.
bool String_ToInt32(const char* text, int32_t* out);
// Decimal 64-bit integer (base 10), saturated at the int64 range.
bool String_ToInt64(const char* text, int64_t* out);
// A text that starts with a number gives number > 0.5; else "true" / "false" in any case.
bool String_ToBool(const char* text, bool* out);

// Checked forms used by the operators and the interpreter: when nothing is parsed they set
// *failed (never clear it) and, with `report`, raise "unable to convert string \"%s\" to ...".
bool String_ToBoolChecked(const char* text, bool report, bool* failed);
double String_ToRealChecked(const char* text, bool report, bool* failed);
int64_t String_ToInt64Checked(const char* text, bool report, bool* failed);
