// script_equality.cpp - the three comparisons of script values over the value kinds, with the
// engine's numeric kinds (int32, int64 and bool) as one family for strict equality.
#include "scriptlib/objects/script_equality.h"
#include "scriptlib/library/script_library_util.h"

#include <cmath>
#include <cstring>

#include "runtime/script/property_iterator.h"
#include "runtime/script/script_convert.h"
#include "runtime/script/script_exception.h"
#include "runtime/value/value_convert.h"

namespace {

// Decides ==, === and < for two script values; JS_Equality_Setup hands the three routines to the
// script core. JS_AbstractEquality settles two values of one kind at once. For mixed kinds it
// picks the side to convert, and CompareConverted converts it and calls back into
// JS_AbstractEquality, so one comparison may pass through both several times. JS_StrictEquality
// needs no such loop, as it only reads numeric kinds as doubles. JS_AbstractRelational first turns
// both sides into primitives, then orders them as texts or as numbers.
bool IsNumericKind(uint32_t k) { return k == KIND_NUMBER || k == KIND_INT32 || k == KIND_INT64 || k == KIND_BOOL; }

// A value without text counts as the empty string, which also keeps a null pointer away from
// strcmp.
bool TextsEqual(const RValue* x, const RValue* y) {
    const char* a = Value_StringTextOrNull(x);
    const char* b = Value_StringTextOrNull(y);
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

void SetTruth(RValue* result, bool b) { Value_SetReal(result, b ? 1.0 : 0.0); }

// Converts one side and compares again with the converted value in its place.
int32_t CompareConverted(RValue* result, const RValue* x, const RValue* y, bool convertLeft, bool toPrimitive) {
    JSHeldValue t;
    const RValue* side = convertLeft ? x : y;
    const int32_t rc = toPrimitive ? F_JS_ToPrimitive(&t.v, side, JS_HINT_NUMBER) : F_JS_ToNumber(&t.v, side);
    // Code 1 means the conversion failed without raising anything, so the TypeError is raised
    // here. Other non-zero codes go up unchanged, because an exception is already pending.
    if (rc == 1) {
        JS_ThrowTypeError(convertLeft ? (toPrimitive ? "Failed to convert left-hand-side of == to a primitive."
                                                     : "Failed to convert left-hand-side of == to a number.")
                                      : (toPrimitive ? "Failed to convert right-hand-side of == to a primitive."
                                                     : "Failed to convert right-hand-side of == to a number."));
        return 1;
    }
    if (rc != 0) return rc;
    // The nested call chooses again from the new kinds. For true == "1" the left side becomes 1,
    // the nested call turns "1" into 1, and a third call compares two numbers and answers true. t
    // has to live until that call returns, since it is read through a pointer.
    return convertLeft ? JS_AbstractEquality(result, &t.v, y) : JS_AbstractEquality(result, x, &t.v);
}

}  // namespace

int32_t JS_AbstractEquality(RValue* result, const RValue* x, const RValue* y) {
    const uint32_t kx = x->Kind(), ky = y->Kind();
    if (kx == ky) {
        switch (kx) {
            case KIND_UNDEFINED: case KIND_NULL: SetTruth(result, true); break;
            case KIND_NUMBER: case KIND_BOOL: SetTruth(result, x->val == y->val); break;  // NaN != NaN
            case KIND_STRING: SetTruth(result, TextsEqual(x, y)); break;
            case KIND_OBJECT: SetTruth(result, x->obj == y->obj); break;
            default: SetTruth(result, false); break;
        }
        return 0;
    }
    // undefined and null equal each other and no number, string, bool or object: null == false
    // turns false into 0, and null against a number then falls through to the final false.
    const bool xNil = kx == KIND_UNDEFINED || kx == KIND_NULL, yNil = ky == KIND_UNDEFINED || ky == KIND_NULL;
    if (xNil && yNil) {
        SetTruth(result, true);
        return 0;
    }
    if (ky == KIND_BOOL && kx != KIND_BOOL) return CompareConverted(result, x, y, false, false);
    if (kx == KIND_NUMBER && ky == KIND_STRING) return CompareConverted(result, x, y, false, false);
    if (kx == KIND_STRING && ky == KIND_NUMBER) return CompareConverted(result, x, y, true, false);
    if (kx == KIND_BOOL) return CompareConverted(result, x, y, true, false);
    // The object gives a primitive first, not a number, so that a string answer can be compared as
    // text with a string. Against a number, a primitive "5" takes one more round to become 5.
    if ((kx == KIND_NUMBER || kx == KIND_STRING) && ky == KIND_OBJECT) return CompareConverted(result, x, y, false, true);
    if (kx == KIND_OBJECT && (ky == KIND_NUMBER || ky == KIND_STRING)) return CompareConverted(result, x, y, true, true);
    SetTruth(result, false);
    return 0;
}

bool JS_StrictEquality(const RValue* x, const RValue* y) {
    const uint32_t kx = x->Kind(), ky = y->Kind();
    const bool numeric = IsNumericKind(kx) && IsNumericKind(ky);
    // Past this line the kinds are equal or both numeric, so switching on the left kind alone is
    // enough.
    if (kx != ky && !numeric) return false;
    switch (kx) {
        case KIND_UNDEFINED: case KIND_NULL: return true;
        case KIND_NUMBER: case KIND_INT32: case KIND_INT64: case KIND_BOOL: {
            const double a = Value_ToReal(x), b = Value_ToReal(y);
            return a == b;  // false for NaN, true for +0 and -0
        }
        case KIND_STRING: return TextsEqual(x, y);
        case KIND_OBJECT: return x->obj == y->obj;
        default: return false;
    }
}

int32_t JS_AbstractRelational(RValue* result, const RValue* x, const RValue* y, bool leftFirst) {
    Value_SetReal(result, 0);
    JSHeldValue px, py;
    for (int pass = 0; pass < 2; ++pass) {
        // With leftFirst the passes convert x, then y; without it, y, then x. The order matters
        // because converting an object can run script with side effects.
        const bool doLeft = (pass == 0) == leftFirst;
        const int32_t rc = F_JS_ToPrimitive(doLeft ? &px.v : &py.v, doLeft ? x : y, JS_HINT_NUMBER);
        if (rc == 1) {
            JS_ThrowTypeError("Comparison failed to convert left argument to primitive value.");
            return 1;
        }
        if (rc != 0) return rc;
    }
    // Texts are ordered as texts only when both sides are strings: "10" < "9" is true, but "10" <
    // 9 compares 10 with 9 and is false.
    if (px.v.Kind() != KIND_STRING || py.v.Kind() != KIND_STRING) {
        JSHeldValue nx, ny;
        F_JS_ToNumber(&nx.v, &px.v);
        F_JS_ToNumber(&ny.v, &py.v);
        const double a = Value_ToReal(&nx.v), b = Value_ToReal(&ny.v);
        if (std::isnan(a) || std::isnan(b)) {
            Value_Free(result);
            return 0;
        }
        SetTruth(result, a < b);
        return 0;
    }
    const char* a = Value_StringTextOrNull(&px.v);
    const char* b = Value_StringTextOrNull(&py.v);
    a = a ? a : "";
    b = b ? b : "";
    const size_t la = std::strlen(a), lb = std::strlen(b);
    // The right text is a prefix of the left or equal to it, as in "abc" < "ab", so the left is
    // not less. The next test takes the reverse case: "ab" < "abc" is true.
    if (std::strncmp(a, b, lb) == 0 && la >= lb) return SetTruth(result, false), 0;
    if (std::strncmp(a, b, la) == 0) return SetTruth(result, true), 0;
    // Neither text is a prefix of the other here, so the first differing code point decides: "a10"
    // < "a9" is true because '1' comes before '9'.
    UTF8Reader ra{a, 0, static_cast<int32_t>(la)}, rb{b, 0, static_cast<int32_t>(lb)};
    while (ra.cursor < ra.length && rb.cursor < rb.length) {
        const uint32_t ca = JS_UTF8NextCodePoint(&ra), cb = JS_UTF8NextCodePoint(&rb);
        if (ca != cb) return SetTruth(result, ca < cb), 0;
    }
    SetTruth(result, false);
    return 0;
}

void JS_Equality_Setup() {
    ScriptComparisonHooks hooks;
    hooks.abstractEquality = JS_AbstractEquality;
    hooks.strictEquality = JS_StrictEquality;
    hooks.abstractRelational = JS_AbstractRelational;
    JS_SetComparisonHooks(&hooks);
}
