// script_convert.cpp - conversions and type tests of the script object model. Numbers become
// text through the shortest round-trip digits of std::to_chars, laid out by the script rule.
#include "runtime/script/script_convert.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "runtime/script/script_core.h"
#include "runtime/script/script_function.h"
#include "runtime/script/script_property.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/seam_registry.h"
#include "runtime/value/value_script_hooks.h"

namespace {

// Makers of Number and String wrapper objects, installed from outside. While one is not set,
// F_JS_ToObject answers 1 for the values it would have wrapped.
Seam<ScriptWrapperHooks> g_wrappers{"JS_SetWrapperHooks"};
Seam<ScriptComparisonHooks> g_comparisons{"JS_SetComparisonHooks"};

// Reads the payload field that matches the kind, since the integer kinds do not keep their value
// in val. The default branch is meant for callers that have already established a numeric or
// boolean kind.
double NumericPayload(const RValue* v) {
    switch (v->Kind()) {
        case KIND_INT32: return v->v32;
        case KIND_INT64: return static_cast<double>(v->v64);
        default: return v->val;
    }
}

bool IsNumberKind(uint32_t k) { return k == KIND_NUMBER || k == KIND_INT32 || k == KIND_INT64; }

void ConvertSetNumber(RValue* out, double d) { Value_SetReal(out, d); }

}  // namespace

// Passing null puts back an empty hook set, so the hooks can be uninstalled as well as replaced.
void JS_SetWrapperHooks(const ScriptWrapperHooks* hooks) { g_wrappers = hooks ? *hooks : ScriptWrapperHooks{}; }
void JS_SetComparisonHooks(const ScriptComparisonHooks* hooks) {
    g_comparisons = hooks ? *hooks : ScriptComparisonHooks{};
}
const ScriptComparisonHooks& JS_ComparisonHooks() { return g_comparisons; }

// Unset is not counted as primitive, so F_JS_ToPrimitive reports it as an unhandled type and does
// not pass it through.
bool JS_IsPrimitive(const RValue* v) {
    switch (v->Kind()) {
        case KIND_NUMBER: case KIND_STRING: case KIND_UNDEFINED: case KIND_INT32:
        case KIND_INT64: case KIND_NULL: case KIND_BOOL: return true;
        default: return false;
    }
}

bool JS_IsFunctionObject(const JXObjectBase* obj) { return obj && obj->objectKind == OBJECT_KIND_FUNCTION; }

// Unset answers false without an error. JS_Object_DefaultValue depends on this when it looks up a
// valueOf or toString that the object does not have.
bool JS_IsCallable(const RValue* v) {
    switch (v->Kind()) {
        case KIND_OBJECT: return JS_IsFunctionObject(v->obj);
        case KIND_NUMBER: case KIND_STRING: case KIND_UNDEFINED: case KIND_INT32:
        case KIND_INT64: case KIND_NULL: case KIND_BOOL: case KIND_UNSET: return false;
        default:
            Error_Runtime("unhandled type for JS_IsCallable %d", static_cast<int>(v->Kind()));
            return false;
    }
}

// Flag bits are masked off before the comparison. Numbers of any representation and booleans form
// one group, so a boolean against an int32 gives false, while a number against a string gives
// true.
bool JS_TypesDiffer(uint32_t a, uint32_t b) {
    a &= KIND_MASK;
    b &= KIND_MASK;
    if (a == b) return false;
    auto numeric = [](uint32_t k) { return IsNumberKind(k) || k == KIND_BOOL; };
    return !(numeric(a) && numeric(b));
}

bool JS_SameValue(const RValue* a, const RValue* b) {
    const uint32_t k = a->Kind();
    if (k != b->Kind() || k > KIND_NULL) return false;
    switch (k) {
        case KIND_NUMBER: case KIND_INT32: case KIND_INT64: return a->val == b->val;
        case KIND_STRING: {
            const char* x = Value_StringTextOrNull(a);
            const char* y = Value_StringTextOrNull(b);
            // When either text pointer is null the pointers themselves are compared, so two null
            // texts are equal and a null text differs from any real one, even an empty one.
            return x && y ? std::strcmp(x, y) == 0 : x == y;
        }
        case KIND_UNDEFINED: case KIND_NULL: return true;
        // Objects are compared by identity, and their contents play no part.
        case KIND_OBJECT: return a->obj == b->obj;
        default: return false;
    }
}

// Answers 0 with a primitive in out, 1 when none can be had, and 2 when a script method called
// along the way answered 2. The converters below pass a nonzero answer on in place of a result.
int32_t F_JS_ToPrimitive(RValue* out, const RValue* v, int32_t hint) {
    if (JS_IsPrimitive(v)) {
        Value_Assign(out, v);
        return 0;
    }
    if (v->Kind() == KIND_OBJECT) {
        if (!v->obj) {  // an object value without an object reads as null
            Value_Free(out);
            out->kind = KIND_NULL;
            return 0;
        }
        return JS_Object_DefaultValue(v->obj, out, hint);
    }
    Error_Runtime("unhandled type for F_JS_ToPrimitive (%d)", static_cast<int>(v->Kind()));
    return 1;
}

// Tries valueOf and toString in an order set by the hint and takes the first primitive answer. A
// method that is missing, not callable or returns an object is passed over, and 1 is returned when
// both fail.
int32_t JS_Object_DefaultValue(JXObjectBase* obj, RValue* out, int32_t hint) {
    // A string hint puts toString first. A Date object does so as well unless the hint is numeric,
    // which is why adding to a Date joins text while a numeric conversion gives its number.
    const bool stringFirst = hint == JS_HINT_STRING ||
        (hint != JS_HINT_NUMBER && hint != KIND_INT32 && hint != KIND_INT64 && obj->ClassName() &&
         std::strcmp(obj->ClassName(), "Date") == 0);
    const char* order[2] = {"valueOf", "toString"};
    if (stringFirst) std::swap(order[0], order[1]);
    for (const char* name : order) {
        RValue f;
        Value_InitUnset(&f);
        JS_GetProperty(obj, &f, name);
        if (JS_IsCallable(&f)) {
            RValue r;
            Value_InitUndefined(&r);
            // An answer of 2 ends the search at once: the second method must not run after the
            // first has failed, and the caller gets the 2 to act on.
            if (JS_CallScriptFunction(obj, &r, f.obj, 0, nullptr) == 2) {
                Value_Free(&r);
                return 2;
            }
            if (JS_IsPrimitive(&r)) {
                // The old content of out is released and the result is moved in by raw copy. The
                // reference now belongs to out, so r must not be freed on this path.
                Value_Free(out);
                *out = r;
                return 0;
            }
            Value_Free(&r);
        } else if (f.Kind() != KIND_UNSET) {
            Value_Free(&f);  // a getter's answer holds a reference
        }
    }
    return 1;
}

// Booleans keep their value in val and so share the branch for plain numbers. Null becomes 0, but
// undefined becomes NaN. An object is reduced to a primitive first, and that primitive goes
// through this function again.
int32_t F_JS_ToNumber(RValue* out, const RValue* v) {
    switch (v->Kind()) {
        case KIND_NUMBER: case KIND_BOOL: ConvertSetNumber(out, v->val); return 0;
        case KIND_INT32: case KIND_INT64: ConvertSetNumber(out, NumericPayload(v)); return 0;
        case KIND_NULL: ConvertSetNumber(out, 0); return 0;
        case KIND_UNDEFINED: ConvertSetNumber(out, Value_ScriptNaN()); return 0;
        case KIND_STRING: ConvertSetNumber(out, Value_ScriptTextToNumber(Value_StringTextOrNull(v))); return 0;
        case KIND_OBJECT: {
            RValue prim;
            Value_InitUndefined(&prim);
            int32_t answer = F_JS_ToPrimitive(&prim, v, JS_HINT_NUMBER);
            if (answer == 0) answer = F_JS_ToNumber(out, &prim);
            // The temporary is released whether or not the conversion worked, since it may hold a
            // string reference.
            Value_Free(&prim);
            return answer;
        }
        default: return 0;
    }
}

// Lays out the shortest digits that read back as the same number, choosing between plain and
// exponent form. NaN, the infinities and zero are settled first, so the digit code only sees
// finite nonzero values, and negative zero prints as "0".
std::string JS_NumberToText(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    if (d == 0) return "0";
    // Shortest round-trip digits in scientific form: d1.d2..dn e(k-1).
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(d), std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    const size_t e = sci.find('e');
    std::string digits;
    for (size_t i = 0; i < e; ++i)
        if (sci[i] != '.') digits += sci[i];
    const int n = static_cast<int>(digits.size());
    // k is the position of the decimal point relative to the first digit. 1234.5 is written as
    // 1.2345e+03, which gives the digits 12345, n = 5 and k = 4, and so "1234" + "." + "5".
    const int k = std::atoi(sci.c_str() + e + 1) + 1;
    std::string text = d < 0 ? "-" : "";
    // Small values switch to exponent form here: 0.0000001 has k = -6 and prints as "1e-7", while
    // 0.000001 has k = -5 and still prints in full.
    if (k <= -6 || k > n + 20) {
        text += digits[0];
        if (n > 1) text += "." + digits.substr(1);
        text += 'e';
        text += k - 1 < 0 ? "-" + std::to_string(1 - k) : "+" + std::to_string(k - 1);
    } else if (k > 0) {
        if (n > k) text += digits.substr(0, k) + "." + digits.substr(k);
        else text += digits + std::string(k - n, '0');
    } else {
        // k is zero or negative here, so -k zeros follow the point. 0.00015 has the digits 15 and
        // k = -3, which gives "0." + "000" + "15".
        text += "0." + std::string(-k, '0') + digits;
    }
    return text;
}

// out is cleared before v is read, so the two must not be the same value.
int32_t F_JS_ToString(RValue* out, const RValue* v) {
    Value_Free(out);
    Value_InitUnset(out);
    switch (v->Kind()) {
        case KIND_NUMBER: case KIND_INT32: case KIND_INT64:
            Value_AssignString(out, JS_NumberToText(NumericPayload(v)).c_str());
            return 0;
        case KIND_STRING: Value_Assign(out, v); return 0;
        case KIND_UNDEFINED: Value_AssignString(out, "undefined"); return 0;
        case KIND_NULL: Value_AssignString(out, "null"); return 0;
        case KIND_BOOL: Value_AssignString(out, v->val != 0 || std::isnan(v->val) ? "true" : "false"); return 0;
        case KIND_OBJECT: {
            RValue prim;
            Value_InitUndefined(&prim);
            int32_t answer = F_JS_ToPrimitive(&prim, v, JS_HINT_STRING);
            // The primitive is converted by a second call, which cannot come back to the object
            // branch because F_JS_ToPrimitive answers 0 only with a primitive.
            if (answer == 0) answer = F_JS_ToString(out, &prim) == 1 ? 1 : 0;
            Value_Free(&prim);
            return answer;
        }
        default: Value_AssignString(out, "[[unknown]]"); return 0;
    }
}

// Answers 0 with an object in out, or 1 when the value has no object form, leaving it to the
// caller to throw, as ForInIterator does. Undefined and null fail without a runtime error, whereas
// an unknown kind also reports one.
int32_t F_JS_ToObject(RValue* out, const RValue* v) {
    switch (v->Kind()) {
        case KIND_NUMBER: case KIND_INT32: case KIND_INT64:
            if (!g_wrappers.makeNumber) return 1;
            g_wrappers.makeNumber(out, v);
            return 0;
        case KIND_STRING:
            if (!g_wrappers.makeString) return 1;
            g_wrappers.makeString(out, v);
            return 0;
        case KIND_BOOL:
            // Booleans need no hook, because their constructor is called directly. The cast is
            // there only because built-in functions take their arguments as non-const.
            JS_Boolean_Construct(out, nullptr, nullptr, 1, const_cast<RValue*>(v));
            return 0;
        case KIND_OBJECT: Value_Assign(out, v); return 0;
        case KIND_UNDEFINED: case KIND_NULL: return 1;
        default:
            Error_Runtime("unhandled type (%d) for F_JS_ToObject", static_cast<int>(v->Kind()));
            return 1;
    }
}

// Offers F_JS_ToObject in the argument layout of a built-in, with the value to convert as the
// first argument and the instances ignored.
int32_t JS_Object_ToObject(RValue* out, CInstance*, CInstance*, int32_t, RValue* v) {
    switch (v->Kind()) {
        case KIND_NUMBER: case KIND_INT32: case KIND_STRING: case KIND_BOOL: case KIND_OBJECT:
            return F_JS_ToObject(out, v);
        case KIND_UNDEFINED: case KIND_NULL: return 1;
        default:
            Error_Runtime("Calling ToObject on an unhandled type %d", static_cast<int>(v->Kind()));
            return 0;
    }
}

// Writes out only for an object value and answers 0 only then.
int32_t JS_RequireObject(RValue* out, const RValue* v) {
    switch (v->Kind()) {
        case KIND_OBJECT: Value_Assign(out, v); return 0;
        case KIND_UNDEFINED: case KIND_NULL: return 1;
        case KIND_NUMBER: case KIND_INT32: case KIND_INT64:
            DebugConsole->Output("should be converting this to a Boolean or Number but they don't exist yet");
            return 1;
        case KIND_STRING:
            DebugConsole->Output("should be converting this to a String but they don't exist yet");
            return 1;
        default:
            Error_Runtime("unhandled type for F_JS_ToObject");
            return 1;
    }
}

// Drops the fraction toward zero and turns NaN into 0, while infinities and signed zero pass
// through unchanged.
double F_JS_ToInteger(const RValue* v) {
    RValue n;
    Value_InitUndefined(&n);
    n.kind = KIND_NUMBER;
    F_JS_ToNumber(&n, v);
    const double d = n.Kind() == KIND_NUMBER ? n.val : 0;
    Value_Free(&n);
    if (std::isnan(d)) return 0;
    if (d == 0 || std::isinf(d)) return d;
    // Flooring the magnitude and then restoring the sign rounds toward zero: -3.7 becomes 3.7,
    // then 3, then -3, where a plain floor would give -4.
    return std::copysign(std::floor(std::fabs(d)), d);
}

namespace {

// Shared by the signed and unsigned conversions, which wrap the number modulo 2^32 and differ only
// in how the 32 bits are read. A nonzero answer from F_JS_ToNumber is returned with out untouched.
int32_t ToInt32Bits(RValue* out, const RValue* v, bool isSigned) {
    RValue n;
    Value_InitUndefined(&n);
    const int32_t answer = F_JS_ToNumber(&n, v);
    if (answer != 0) {
        Value_Free(&n);
        return answer;
    }
    // A kind that F_JS_ToNumber does not handle leaves n undefined with an answer of 0, so the
    // kind is checked and such a value counts as zero.
    const double d = n.Kind() == KIND_NUMBER ? n.val : 0;
    Value_Free(&n);
    if (std::isnan(d) || std::isinf(d) || d == 0) {
        ConvertSetNumber(out, 0);
        return 0;
    }
    // fmod keeps the value exact where a 64-bit cast of a huge number would not be defined.
    const double t = std::fmod(std::trunc(d), 4294967296.0);
    // The step through int64_t is needed because t can be negative, and converting a negative
    // double directly to an unsigned type is undefined. For -1 the bits are all ones, read as -1
    // when signed and 4294967295 when unsigned.
    uint32_t bits = static_cast<uint32_t>(static_cast<int64_t>(t));
    ConvertSetNumber(out, isSigned ? static_cast<double>(static_cast<int32_t>(bits)) : static_cast<double>(bits));
    return 0;
}

}  // namespace

int32_t F_JS_ToInt32(RValue* out, const RValue* v) { return ToInt32Bits(out, v, true); }
int32_t F_JS_ToUint32(RValue* out, const RValue* v) { return ToInt32Bits(out, v, false); }

// Applies script truthiness without calling any script method. Zero, NaN, undefined, null and the
// empty string are false, while the text "0" is true because only its length matters.
bool JS_ToBoolean(const RValue* v) {
    switch (v->Kind()) {
        case KIND_NUMBER: case KIND_INT32: case KIND_INT64: {
            const double d = NumericPayload(v);
            return !(d == 0 || std::isnan(d));
        }
        case KIND_UNDEFINED: case KIND_NULL: return false;
        case KIND_STRING: {
            const char* t = Value_StringTextOrNull(v);
            return t && *t;
        }
        case KIND_BOOL: return v->val != 0;
        case KIND_OBJECT: return true;
        default:
            Error_Runtime("unhandled type (%d) for JS_ToBoolean", static_cast<int>(v->Kind()));
            return false;
    }
}
