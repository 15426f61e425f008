// value_arith.cpp - compound assignment operators of compiled code (+= -= *= /= %= |= ++):
// each dispatches on the left operand's kind and changes it in place.
#include <cmath>
#include <cstring>
#include <limits>

#include "runtime/support/error.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/value/string_layout.h"
#include "runtime/value/value_ops.h"
#include "runtime/value/value_convert.h"
#include "runtime/value/value_parse.h"
#include "runtime/value/value_text.h"
#include "runtime/value/value_ops_internal.h"

using namespace valueops;

namespace {

// The right operand as a double: a number is read directly, anything else is converted.
inline double RealOf(const RValue* v) { return v->Kind() == KIND_NUMBER ? v->val : Value_ToReal(v); }

// The right operand as an integer; an operand of the same width is read directly.
inline int32_t Int32Of(const RValue* v) { return v->Kind() == KIND_INT32 ? v->v32 : Value_ToInt32(v); }
inline int64_t Int64Of(const RValue* v) { return v->Kind() == KIND_INT64 ? v->v64 : Value_ToInt64(v); }

// Yields null both for a missing record and for a record with null text, so callers handle one
// case. It reads `str` unchecked: the kind must already be known to be a string.
inline const char* TextOf(const RValue* v) { return v->str ? v->str->text : nullptr; }

// A string operand turned into a number in place: its text is parsed first, then released.
inline double StringToNumberInPlace(RValue* v) {
    // The value is left released, so the caller has to store a new payload and kind at once; both
    // users do it with SetNumber.
    double d = Value_ToReal(v);
    Value_Release(v);
    return d;
}

// Integer division and remainder trap on a zero divisor, and division traps on the lowest value
// by -1 (the quotient does not fit): these checks keep the process alive and report like the real
// remainder does. The remainder by -1 is always 0.
void ReportDivideByZero() { Error_Runtime("unable to divide by 0"); }
void ReportModByZero() { Error_Runtime("unable to mod by 0"); }

// On false the caller leaves its left operand as it was. The width matters: as int32, -2147483648
// by -1 is refused because 2147483648 is one above the maximum, but the same pair checked as int64
// passes and divides normally.
template <typename Int>
bool CanDivide(Int a, Int b) {
    if (b == 0) {
        ReportDivideByZero();
        return false;
    }
    if (a == std::numeric_limits<Int>::min() && b == -1) {
        // The cast makes the argument match %lld for both instantiations.
        Error_Runtime("unable to divide %lld by -1: the result does not fit", static_cast<long long>(a));
        return false;
    }
    return true;
}

using valueops::Rem32;
using valueops::Rem64;

// The real remainder: a zero divisor only reports (a captured error stores fmod's NaN).
inline double RealMod(double a, double b) {
    if (b == 0.0) ReportModByZero();
    return std::fmod(a, b);
}

// Joins the two texts straight into one new one-block record (two nulls give a null text).
void ConcatInto(RValue* left, const RValue* right) {
    // Both pointers are borrowed from the operands' records, so neither record may be released
    // before the copies below are finished.
    const char* a = TextOf(left);
    const char* b = TextOf(right);
    StringRecord* joined;
    if (!a && !b) {
        joined = StringRecord::New(nullptr);
    } else {
        size_t la = a ? std::strlen(a) : 0, lb = b ? std::strlen(b) : 0;
        joined = StringRecord::NewUninitialised(la + lb);
        // When no record comes back, the copying is skipped and `left` still becomes a string, one
        // with a null record, which TextOf reads as null text.
        if (joined) {
            if (la) std::memcpy(joined->text, a, la);
            if (lb) std::memcpy(joined->text + la, b, lb);
            StringLayout_Join(joined, left->str, right->str);
        }
    }
    // The old text may be one of the operands: release it only after the copy.
    Value_Release(left);
    // Releasing ends the old payload, so flags, record and kind are all written again here.
    left->flags = 0;
    left->str = joined;
    left->kind = KIND_STRING;
}

}  // namespace

// The left kind mostly decides the result kind, and a plain number on the right turns an integer
// left into a number: int32 5 += 2.5 gives the number 7.5. An int64 on the right does not widen an
// int32 left; it is cut to 32 bits first, so 5 += 4294967297 adds 1 and gives 6.
RValue* Value_AddAssign(RValue* left, const RValue* right) {
    switch (left->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
        // Only `val` changes, so a bool stays a bool by kind even when its payload becomes 3.
        left->val += RealOf(right);
        break;
    case KIND_STRING:
        // Text is joined only with text. With any other right operand the error is reported and
        // `left` keeps its text.
        if (right->Kind() == KIND_STRING) ConcatInto(left, right);
        else Error_Runtime("unable to add a number to string");
        break;
    case KIND_INT32:
        if (right->Kind() == KIND_NUMBER) SetNumber(left, static_cast<double>(left->v32) + right->val);
        else left->v32 = Wrap32Add(left->v32, Int32Of(right));
        break;
    case KIND_INT64:
        if (right->Kind() == KIND_NUMBER) SetNumber(left, static_cast<double>(left->v64) + right->val);
        else left->v64 = Wrap64Add(left->v64, Int64Of(right));
        break;
    default:
        Value_InvalidTypesError("+=", left, right);
        break;
    }
    return left;
}

// Follows the kind rules of +=, except that a string on the left is parsed and replaced by a
// number: "10" -= 4 leaves the number 6.
RValue* Value_SubAssign(RValue* left, const RValue* right) {
    switch (left->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
        left->val -= RealOf(right);
        break;
    case KIND_STRING: {
        // Both operands are read before the release because `right` may be the same value as
        // `left`; converting it afterwards would read text that is gone.
        double l = Value_ToReal(left);
        double r = RealOf(right);
        Value_Release(left);
        SetNumber(left, l - r);
        break;
    }
    case KIND_INT32:
        if (right->Kind() == KIND_NUMBER) SetNumber(left, static_cast<double>(left->v32) - right->val);
        else left->v32 = Wrap32Sub(left->v32, Int32Of(right));
        break;
    case KIND_INT64:
        // The int64 passes through a double here, so magnitudes above 2^53 can lose their low
        // digits.
        if (right->Kind() == KIND_NUMBER) SetNumber(left, static_cast<double>(left->v64) - right->val);
        else left->v64 = Wrap64Sub(left->v64, Int64Of(right));
        break;
    default:
        Value_InvalidTypesError("-=", left, right);
        break;
    }
    return left;
}

// Repetition works in one direction only: 3 *= "ab" gives "ababab", while a string on the left has
// no case in the switch and ends in the type error.
RValue* Value_MulAssign(RValue* left, const RValue* right) {
    // A number times a string repeats the text; the whole kind word decides (flagged values do not).
    uint32_t whole = left->kind;
    if ((whole == KIND_NUMBER || whole == KIND_INT32 || whole == KIND_INT64 || whole == KIND_BOOL) &&
        right->Kind() == KIND_STRING) {
        // The count is taken from `left` before the call, which then overwrites `left` with the
        // repeated text. A null right text counts as empty.
        const char* text = TextOf(right);
        Value_RepeatString(left, text ? text : "", Value_ToInt32(left));
        return left;
    }
    switch (left->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
        left->val *= RealOf(right);
        break;
    case KIND_INT32:
        // The wider integer decides the result: int32 3 times int64 5000000000 becomes the int64
        // 15000000000. Two int32 operands stay int32, and other right kinds go through double and
        // leave a number.
        if (right->Kind() == KIND_INT64) SetInt64(left, Wrap64Mul(left->v32, right->v64));
        else if (right->Kind() == KIND_INT32) left->v32 = Wrap32Mul(left->v32, right->v32);
        else SetNumber(left, static_cast<double>(left->v32) * Value_ToReal(right));
        break;
    case KIND_INT64:
        if (right->Kind() == KIND_INT64) left->v64 = Wrap64Mul(left->v64, right->v64);
        else if (right->Kind() == KIND_INT32) left->v64 = Wrap64Mul(left->v64, right->v32);
        else SetNumber(left, static_cast<double>(left->v64) * Value_ToReal(right));
        break;
    default:
        Value_InvalidTypesError("*=", left, right);
        break;
    }
    return left;
}

// Only integer pairs go through CanDivide. Once a double is involved, a zero divisor is not
// reported and gives infinity or NaN by the floating-point rules.
RValue* Value_DivAssign(RValue* left, const RValue* right) {
    switch (left->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
        // RealOf would accept a pointer and divide by its address, so pointers are refused before
        // it is called.
        if (right->Kind() == KIND_PTR) Value_InvalidTypesError("/=", left, right);
        else left->val /= RealOf(right);
        break;
    case KIND_STRING: {
        // As in -=, both numbers are taken before the old text is released, which keeps s /= s
        // valid.
        double l = Value_ToReal(left);
        double r = RealOf(right);
        Value_Release(left);
        SetNumber(left, l / r);
        break;
    }
    case KIND_INT32:
        if (right->Kind() == KIND_INT64) {
            // The int32 is widened before the check and the division, so the lowest int32 by -1
            // fits. Integer quotients drop the fraction toward zero: -7 / 2 gives -3.
            if (CanDivide<int64_t>(left->v32, right->v64)) SetInt64(left, left->v32 / right->v64);
        } else if (right->Kind() == KIND_INT32) {
            if (CanDivide(left->v32, right->v32)) left->v32 = left->v32 / right->v32;
        } else {
            // A right operand that is not an integer makes the result a number: int32 7 /= 2.0
            // gives 3.5.
            SetNumber(left, static_cast<double>(left->v32) / Value_ToReal(right));
        }
        break;
    case KIND_INT64:
        if (right->Kind() == KIND_PTR) {
            Value_InvalidTypesError("/=", left, right);
        } else if (right->Kind() == KIND_INT64 || right->Kind() == KIND_INT32) {
            // An int32 divisor is widened so that one check and one division serve both widths.
            int64_t r = right->Kind() == KIND_INT64 ? right->v64 : right->v32;
            if (CanDivide(left->v64, r)) left->v64 = left->v64 / r;
        } else {
            SetNumber(left, static_cast<double>(left->v64) / Value_ToReal(right));
        }
        break;
    default:
        Value_InvalidTypesError("/=", left, right);
        break;
    }
    return left;
}

// Integer pairs stay integers and skip the operation on a zero divisor. The double paths report it
// too, but if the report returns they go on and store fmod's NaN.
RValue* Value_ModAssign(RValue* left, const RValue* right) {
    uint32_t lk = left->Kind();
    // One test covers the pointer divisor for the left kinds other than string, so the cases below
    // need not repeat it.
    if (right->Kind() == KIND_PTR && lk != KIND_STRING) {
        Value_InvalidTypesError("%=", left, right);
        return left;
    }
    switch (lk) {
    case KIND_NUMBER:
    case KIND_BOOL:
        left->val = RealMod(left->val, RealOf(right));
        break;
    case KIND_STRING: {
        // The divisor is read and checked while the left text still exists; `right` may be that
        // same value, and the next conversion releases it.
        double r = RealOf(right);
        if (r == 0.0) ReportModByZero();
        double l = StringToNumberInPlace(left);
        SetNumber(left, std::fmod(l, r));
        break;
    }
    case KIND_INT32:
        if (right->Kind() == KIND_INT64) {
            // After the report `left` keeps both its value and its kind; it becomes an int64 only
            // when a remainder is computed.
            if (right->v64 == 0) ReportModByZero();
            else SetInt64(left, Rem64(left->v32, right->v64));
        } else if (right->Kind() == KIND_INT32) {
            if (right->v32 == 0) ReportModByZero();
            else left->v32 = Rem32(left->v32, right->v32);
        } else {
            double r = Value_ToReal(right);
            // fmod keeps fractions and the sign of the left operand: 7 %= 2.5 gives 2, and -7 %=
            // 2.5 gives -2.
            SetNumber(left, RealMod(static_cast<double>(left->v32), r));
        }
        break;
    case KIND_INT64:
        if (right->Kind() == KIND_INT64 || right->Kind() == KIND_INT32) {
            int64_t r = right->Kind() == KIND_INT64 ? right->v64 : right->v32;
            if (r == 0) ReportModByZero();
            else left->v64 = Rem64(left->v64, r);
        } else {
            double r = Value_ToReal(right);
            SetNumber(left, RealMod(static_cast<double>(left->v64), r));
        }
        break;
    default:
        Value_InvalidTypesError("%=", left, right);
        break;
    }
    return left;
}

// Adds a native int without building a value for it. The switch tests the whole kind word, not the
// masked Kind(), so a left value with extra kind bits ends in the default branch.
RValue* Value_AddAssignInt(RValue* left, int32_t right) {
    switch (left->kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        left->val += right;
        break;
    case KIND_STRING:
        Error_Runtime("unable to add a number to string");
        break;
    case KIND_INT32:
        left->v32 = Wrap32Add(left->v32, right);
        break;
    case KIND_INT64:
        left->v64 = Wrap64Add(left->v64, right);
        break;
    default: {
        // The error call displays two values, so the native operand is wrapped only on this path.
        TempValue r;
        SetNumber(&r.v, right);
        Value_InvalidTypesError("+=", left, &r.v);
        break;
    }
    }
    return left;
}

RValue* Value_AddAssignReal(RValue* left, double right) {
    switch (left->kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        left->val += right;
        break;
    case KIND_STRING:
        Error_Runtime("unable to add a number to string");
        break;
    case KIND_INT32:
        SetNumber(left, static_cast<double>(left->v32) + right);
        break;
    case KIND_INT64:
        SetNumber(left, static_cast<double>(left->v64) + right);
        break;
    default: {
        TempValue r;
        SetNumber(&r.v, right);
        Value_InvalidTypesError("+=", left, &r.v);
        break;
    }
    }
    return left;
}

// Wraps the text in a temporary and reuses the value forms. An int32 left stays int32, since its
// operand is converted by Value_ToInt32: 5 += "3" gives int32 8.
RValue* Value_AddAssignString(RValue* left, const char* right) {
    TempValue r;
    Value_SetString(&r.v, right);
    switch (left->kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
    case KIND_INT32:
    case KIND_INT64:
        Value_AddAssign(left, &r.v);  // the text is read as a number
        break;
    case KIND_STRING:
        // The join copies the characters, so the temporary can go away afterwards.
        ConcatInto(left, &r.v);
        break;
    default:
        Value_InvalidTypesError("+=", left, &r.v);
        break;
    }
    return left;
}

// The old value is copied into `result` before anything changes, so `result` must be a different,
// unconstructed value. It is filled even when the kind then turns out to have no increment.
RValue* Value_PostIncrement(RValue* value, RValue* result) {
    Value_CopyConstruct(result, value);
    switch (value->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
        value->val += 1.0;
        break;
    case KIND_STRING:
        // The text becomes a number for good: "7" is handed back as the old value while the
        // variable now holds 8.
        SetNumber(value, StringToNumberInPlace(value) + 1.0);
        break;
    case KIND_INT32:
        value->v32 = Wrap32Add(value->v32, 1);
        break;
    case KIND_INT64:
        value->v64 = Wrap64Add(value->v64, 1);
        break;
    default:
        // There is only one operand, so it is passed for both sides of the message.
        Value_InvalidTypesError("++", value, value);
        break;
    }
    return result;
}

namespace {
// Shared by both |= members: `right` is the operand widened to 64 bits; `shown` is how the
// error path displays it.
RValue* OrAssign(RValue* left, int64_t right, const RValue* shown) {
    switch (left->Kind()) {
    case KIND_INT32:
        // Only the low 32 bits of the operand take part, and the left stays an int32.
        left->v32 |= static_cast<int32_t>(right);
        break;
    case KIND_INT64:
        left->v64 |= right;
        break;
    case KIND_NUMBER:
    case KIND_BOOL:
        // The double is converted to int64 for the bit operation and back afterwards: 5.0 |= 2
        // gives 7.0. Results beyond 2^53 may be rounded on the way back.
        left->val = static_cast<double>(Number_TruncInt64(left->val) | right);
        break;
    default:
        Value_InvalidTypesError("|=", left, shown);
        break;
    }
    return left;
}
}  // namespace

// Widening to int64 extends the sign, so -1 sets all 64 bits of an int64 left. `shown` is used
// only if the left kind is refused.
RValue* Value_OrAssignInt(RValue* left, int32_t right) {
    RValue shown;
    SetNumber(&shown, right);
    return OrAssign(left, right, &shown);
}

RValue* Value_OrAssignInt64(RValue* left, int64_t right) {
    RValue shown;
    SetInt64(&shown, right);
    return OrAssign(left, right, &shown);
}

// `v` is not touched until the new text is complete, so `text` may point into the old string of
// `v`. A count below 1 gives the empty text.
void Value_RepeatString(RValue* v, const char* text, int32_t count) {
    size_t len = text ? std::strlen(text) : 0;
    size_t n = count < 1 ? 0 : static_cast<size_t>(count);
    size_t total = len * n;
    // A string's length is an int32: a longer result is refused like any allocation that fails.
    if (total >= static_cast<size_t>(INT32_MAX)) {
        // The size shown includes the terminator. Three bytes repeated 1000000000 times make
        // 3000000000, above the limit of 2147483647, so the value becomes empty text.
        Error_Runtime("Memory allocation failed: Attempting to allocate %llu bytes\n",
                      static_cast<unsigned long long>(total + 1));
        Value_AssignString(v, "");
        return;
    }
    // The extra byte holds the terminator, so even an empty result allocates one byte.
    char* out = static_cast<char*>(MM_ALLOC(total + 1, false));
    if (!out) {  // refused (only reached when errors are captured): the empty text
        Value_AssignString(v, "");
        return;
    }
    for (size_t i = 0; i < n; ++i) std::memcpy(out + i * len, text, len);
    out[total] = '\0';
    // The buffer is freed right after this call, so the value has to take its own copy.
    Value_AssignString(v, out);
    MM_FREE(out);
}
