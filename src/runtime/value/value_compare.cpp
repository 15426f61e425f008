// value_compare.cpp - Value_Compare, the three-way comparison behind every relational and
// equality test of compiled code and the data-structure containers, and its tolerance.
#include <cmath>
#include <cstring>

#include "runtime/value/value_ops.h"
#include "runtime/value/value_convert.h"
#include "runtime/value/value_parse.h"
#include "runtime/value/value_text.h"
#include "runtime/value/value_ops_internal.h"

using namespace valueops;

// Value_Compare does not read this variable; it uses the epsilon its caller passes in.
double MathEpsilon = MATH_EPSILON_DEFAULT;

// Start and shutdown both restore the default, so a tolerance changed during one run does not
// carry over into the next.
void ValueOps_Init() { MathEpsilon = MATH_EPSILON_DEFAULT; }
void ValueOps_Shutdown() { MathEpsilon = MATH_EPSILON_DEFAULT; }

namespace {

// A pair of masked kinds as one key, so the dispatch reads as a table.
constexpr uint32_t Pair(uint32_t l, uint32_t r) { return (l << 8) | r; }

// Integers compare by order, never by the sign of a wrapped difference: the lowest value
// must stay below every other.
template <typename T>
int Order(T l, T r) { return l < r ? -1 : (l > r ? 1 : 0); }

// The limit itself counts as equal: with an epsilon of 0.5, differences from -0.5 to 0.5 all give
// 0.
int SignWithTolerance(double d, double epsilon) {
    if (std::fabs(d) <= epsilon) return 0;
    return d < 0 ? -1 : 1;  // NaN falls through to 1
}

// Subtracting an infinity from itself gives NaN, which would make equal infinities differ; that
// case becomes 0. A NaN operand still gives NaN, and opposite infinities keep an infinite
// difference.
double RealDifference(double l, double r) {
    double d = l - r;
    if (std::isnan(d) && std::isinf(l) && std::isinf(r)) d = 0;
    return d;
}

// Missing text becomes "", so the parsers below never receive null.
const char* StringText(const RValue* v) {
    return (v->Kind() == KIND_STRING && v->str && v->str->text) ? v->str->text : "";
}

int32_t BoolToInt32(double d) { return static_cast<int32_t>(Number_TruncInt64(d)); }

// The numeric side against the parsed string side, keeping the operands' order.
int CompareNumberString(double number, const RValue* s, bool numberOnLeft, bool report) {
    // Text that does not parse answers 1 on whichever side it stands, so it is never equal or
    // less. No tolerance applies here: the parsed number must match exactly.
    bool failed = false;
    double parsed = String_ToRealChecked(StringText(s), report, &failed);
    if (failed) return 1;
    double d = numberOnLeft ? RealDifference(number, parsed) : RealDifference(parsed, number);
    if (d == 0) return 0;
    return d < 0 ? -1 : 1;
}

int CompareInt32String(int32_t i, const RValue* s, bool intOnLeft, bool report) {
    bool failed = false;
    // The text is parsed as 64 bits and cut to 32 before comparing, so "4294967297" takes part as
    // 1.
    int32_t parsed = static_cast<int32_t>(String_ToInt64Checked(StringText(s), report, &failed));
    if (failed) return 1;
    return intOnLeft ? Order(i, parsed) : Order(parsed, i);
}

int CompareInt64String(int64_t i, const RValue* s, bool intOnLeft, bool report) {
    bool failed = false;
    int64_t parsed = String_ToInt64Checked(StringText(s), report, &failed);
    if (failed) return 1;
    return intOnLeft ? Order(i, parsed) : Order(parsed, i);
}

int CompareBoolString(double b, const RValue* s, bool boolOnLeft, bool report) {
    bool failed = false;
    // The text counts as 1 or 0, but the bool's own payload is not reduced to that range: a bool
    // holding 3 ranks above "true".
    int32_t parsed = String_ToBoolChecked(StringText(s), report, &failed) ? 1 : 0;
    if (failed) return 1;
    int32_t i = BoolToInt32(b);
    return boolOnLeft ? Order(i, parsed) : Order(parsed, i);
}

int CompareStrings(const RValue* l, const RValue* r) {
    const char* a = l->str ? l->str->text : nullptr;
    const char* b = r->str ? r->str->text : nullptr;
    // Null text equals null or empty text. Against any other text the answer is 1 on either side,
    // so this case tells only equal from different, not an order.
    if (!a || !b) {
        const char* present = a ? a : b;
        return (!present || present[0] == '\0') ? 0 : 1;
    }
    int c = std::strcmp(a, b);  // strcmp orders by unsigned bytes
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Serves only the int32 and number pair, which is why any kind but int32 can be read from `val`.
float SingleOf(const RValue* v) {
    return v->Kind() == KIND_INT32 ? static_cast<float>(v->v32) : static_cast<float>(v->val);
}

}  // namespace

// Returns 0 for equal, otherwise -1 or 1. `epsilon` matters only for the number and bool pairs and
// for int32 against number; the integer and string cases are exact. `report` is passed on to the
// string parsers.
int Value_Compare(const RValue* left, const RValue* right, double epsilon, bool report) {
    const uint32_t lk = left->Kind(), rk = right->Kind();
    // The key holds the left kind above the low 8 bits, so swapped operands are separate cases and
    // must each keep their own order.
    switch (Pair(lk, rk)) {
    case Pair(KIND_NUMBER, KIND_NUMBER):
    case Pair(KIND_NUMBER, KIND_BOOL):
    case Pair(KIND_BOOL, KIND_NUMBER):
    case Pair(KIND_BOOL, KIND_BOOL):
        return SignWithTolerance(RealDifference(left->val, right->val), epsilon);

    case Pair(KIND_INT32, KIND_NUMBER):
    case Pair(KIND_NUMBER, KIND_INT32): {
        // Single precision, as the compiled code's mixed comparison always did.
        float d = SingleOf(left) - SingleOf(right);
        // A float holds whole numbers exactly only up to 2^24, so int32 16777217 against
        // 16777216.0 gives a difference of 0 and counts as equal.
        if (std::fabs(static_cast<double>(d)) <= epsilon) return 0;
        return d < 0 ? -1 : 1;
    }

    case Pair(KIND_INT64, KIND_NUMBER):
    case Pair(KIND_INT64, KIND_BOOL):
        // The double side is converted to int64 rather than the reverse, because a double could
        // not hold every int64 exactly.
        return Order(left->v64, Number_TruncInt64(right->val));
    case Pair(KIND_NUMBER, KIND_INT64):
    case Pair(KIND_BOOL, KIND_INT64):
        return Order(Number_TruncInt64(left->val), right->v64);

    case Pair(KIND_INT32, KIND_INT32):
        return Order(left->v32, right->v32);
    case Pair(KIND_INT32, KIND_BOOL):
        return Order(left->v32, BoolToInt32(right->val));
    case Pair(KIND_BOOL, KIND_INT32):
        return Order(BoolToInt32(left->val), right->v32);

    case Pair(KIND_INT32, KIND_INT64):
        // The explicit type widens the int32; with two different argument types the template could
        // not deduce T.
        return Order<int64_t>(left->v32, right->v64);
    case Pair(KIND_INT64, KIND_INT32):
        return Order<int64_t>(left->v64, right->v32);
    case Pair(KIND_INT64, KIND_INT64):
        return Order(left->v64, right->v64);

    case Pair(KIND_NUMBER, KIND_STRING):
        return CompareNumberString(left->val, right, true, report);
    case Pair(KIND_STRING, KIND_NUMBER):
        return CompareNumberString(right->val, left, false, report);
    case Pair(KIND_INT32, KIND_STRING):
        return CompareInt32String(left->v32, right, true, report);
    case Pair(KIND_STRING, KIND_INT32):
        return CompareInt32String(right->v32, left, false, report);
    case Pair(KIND_INT64, KIND_STRING):
        return CompareInt64String(left->v64, right, true, report);
    case Pair(KIND_STRING, KIND_INT64):
        return CompareInt64String(right->v64, left, false, report);
    case Pair(KIND_BOOL, KIND_STRING):
        return CompareBoolString(left->val, right, true, report);
    case Pair(KIND_STRING, KIND_BOOL):
        return CompareBoolString(right->val, left, false, report);

    case Pair(KIND_STRING, KIND_STRING):
        return CompareStrings(left, right);
    case Pair(KIND_ARRAY, KIND_ARRAY):
        // Arrays compare by identity: two arrays with the same contents give 1, and so do two null
        // ones.
        return (left->arr && left->arr == right->arr) ? 0 : 1;
    case Pair(KIND_PTR, KIND_PTR):
        // The reverse of the other pairs' order: a lower left pointer answers 1.
        if (left->ptr == right->ptr) return 0;
        // The casts give a defined order, since comparing unrelated pointers with < has no
        // guaranteed result.
        return reinterpret_cast<uintptr_t>(left->ptr) < reinterpret_cast<uintptr_t>(right->ptr) ? 1 : -1;
    case Pair(KIND_UNDEFINED, KIND_UNDEFINED):
        return 0;
    default:
        // Kinds with no case of their own are never equal: a number against undefined gives -1,
        // and undefined against a number gives 1.
        return lk == KIND_NUMBER ? -1 : 1;
    }
}
