// js_char_helpers.cpp - digits, white space and sign tests over utf8proc's category table.
#include "scriptlib/library/js_char_helpers.h"

#include <cmath>
#include "scriptlib/text/utf8proc_library.h"

// Maps characters to digit values through one table, and classifies white space and number signs
// without changing any shared state.
const char JS_DigitsBothCases[73] = "0123456789abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

int32_t JS_DigitValue(char c, int32_t n) {
    // Index i holds the lower-case form and 36 + i the upper-case one: 'f' and 'F' both give 15
    // for n = 16, but -1 for n = 15.
    for (int32_t i = 0; i < n && i < 36; ++i)
        if (c == JS_DigitsBothCases[i] || c == JS_DigitsBothCases[36 + i]) return i;
    return -1;
}

bool JS_IsDigit(char c, int32_t n) { return JS_DigitValue(c, n) >= 0; }

bool JS_IsWhiteSpace(uint32_t cp) {
    switch (cp) {
        case 0x20: case 0x09: case 0x0A: case 0x0D: case 0x0B: case 0xA0: case 0x0C: case 0x2028: return true;
        default: break;
    }
    // Without this cut-off, low control characters such as U+0000 would match the category range
    // below.
    if (cp <= 0xA0 || cp >= 0x110000) return false;
    const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
    return category == UTF8PROC_CATEGORY_MC ||
           (category >= UTF8PROC_CATEGORY_ZS && category <= UTF8PROC_CATEGORY_CO);
}

bool JS_IsSignClear(double d) { return !std::signbit(d); }
