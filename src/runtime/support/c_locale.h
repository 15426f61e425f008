// c_locale.h - number text made and read in the C locale, whatever the process locale is.
// The runtime never changes the process-wide locale; these wrappers switch only the calling thread.
#pragma once

#include <cstdarg>
#include <cstddef>

// vsnprintf / snprintf in the C locale; answer as vsnprintf (-1 on an encoding error).
int CLocale_VFormat(char* out, size_t size, const char* format, va_list ap);
[[gnu::format(printf, 3, 4)]] int CLocale_Format(char* out, size_t size, const char* format, ...);

// strtod / strtoll in the C locale (leading blanks, sign, exponent, hex, inf, nan as the C library).
double CLocale_StrToD(const char* text, char** end);
long long CLocale_StrToLL(const char* text, char** end, int base);
unsigned long long CLocale_StrToULL(const char* text, char** end, int base);
