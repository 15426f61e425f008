// value_parse.cpp - text to number and boolean, in the C locale.
#include "runtime/value/value_parse.h"

#include <climits>
#include <strings.h>

#include "runtime/support/c_locale.h"
#include "runtime/support/error.h"

// Reads numbers and booleans from text in two layers. The plain parsers first write zero or false
// to out, then fail if the text is null or the end pointer has not moved, so trailing text is
// accepted and "12abc" gives 12. The Checked forms add the failure flag and the error, and still
// return that zero or false after a failed parse.
bool String_ToReal(const char* text, double* out) {
    *out = 0.0;
    if (!text) return false;
    char* end = nullptr;
    double d = CLocale_StrToD(text, &end);
    if (end == text) return false;
    *out = d;
    return true;
}

// The text is read in 64 bits and then clamped, so "3000000000" gives 2147483647.
bool String_ToInt32(const char* text, int32_t* out) {
    *out = 0;
    if (!text) return false;
    char* end = nullptr;
    long long v = CLocale_StrToLL(text, &end, 10);
    if (end == text) return false;
    // A 32-bit long saturates at its own range.
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    *out = static_cast<int32_t>(v);
    return true;
}

bool String_ToInt64(const char* text, int64_t* out) {
    *out = 0;
    if (!text) return false;
    char* end = nullptr;
    long long v = CLocale_StrToLL(text, &end, 10);
    if (end == text) return false;
    *out = v;
    return true;
}

bool String_ToBool(const char* text, bool* out) {
    *out = false;
    if (!text) return false;
    double d;
    // The number reading goes first, so "0.5" is false and "0.6" is true, and the words are
    // compared only when no number was read.
    if (String_ToReal(text, &d)) {
        *out = d > 0.5;
        return true;
    }
    if (strcasecmp(text, "true") == 0) {
        *out = true;
        return true;
    }
    // Here out is already false, so only the answer tells "false" from unreadable text.
    return strcasecmp(text, "false") == 0;
}

bool String_ToBoolChecked(const char* text, bool report, bool* failed) {
    bool b;
    if (!String_ToBool(text, &b)) {
        // Set but never cleared, so one flag can gather the outcome of several parses.
        if (failed) *failed = true;
        if (report) Error_Runtime("unable to convert string \"%s\" to bool", text ? text : "");
    }
    return b;
}

double String_ToRealChecked(const char* text, bool report, bool* failed) {
    double d;
    if (!String_ToReal(text, &d)) {
        if (failed) *failed = true;
        if (report) Error_Runtime("unable to convert string \"%s\" to float", text ? text : "");
    }
    return d;
}

int64_t String_ToInt64Checked(const char* text, bool report, bool* failed) {
    int64_t v;
    if (!String_ToInt64(text, &v)) {
        if (failed) *failed = true;
        if (report) Error_Runtime("unable to convert string \"%s\" to int64", text ? text : "");
    }
    return v;
}
