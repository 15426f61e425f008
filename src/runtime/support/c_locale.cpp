// c_locale.cpp - the C-locale number text wrappers: one C locale object per process, used per call.
#include "runtime/support/c_locale.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace {
// Made on first use (thread-safe local static) and kept for the life of the process.
locale_t CLocaleObject() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// Switches the calling thread to the C locale for one call and back.
struct CLocaleScope {
    locale_t previous;
    CLocaleScope() : previous(uselocale(CLocaleObject())) {}
    ~CLocaleScope() { uselocale(previous); }
};
}  // namespace

int CLocale_VFormat(char* out, size_t size, const char* format, va_list ap) {
    CLocaleScope scope;
    return std::vsnprintf(out, size, format, ap);
}

int CLocale_Format(char* out, size_t size, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = CLocale_VFormat(out, size, format, ap);
    va_end(ap);
    return n;
}

double CLocale_StrToD(const char* text, char** end) { return strtod_l(text, end, CLocaleObject()); }

long long CLocale_StrToLL(const char* text, char** end, int base) {
    return strtoll_l(text, end, base, CLocaleObject());
}

unsigned long long CLocale_StrToULL(const char* text, char** end, int base) {
    return strtoull_l(text, end, base, CLocaleObject());
}
