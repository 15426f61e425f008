// js_math.cpp - the Math object: eight constants with exact bits and eighteen functions over
// doubles; pow settles the script language's special values before the C library runs.
#include "scriptlib/numbers/js_math.h"

#include <algorithm>
#include <cmath>

#include "runtime/script/script_core.h"
#include "runtime/support/random.h"
#include "scriptlib/library/js_setup_helpers.h"
#include "scriptlib/library/script_library_util.h"

namespace {

// Used wherever a required argument is missing and for the undefined cases of pow. Building it
// from bits fixes the exact pattern that scripts receive.
const double kNaN = JS_Lib_DoubleFromBits(0x7FFFFFFFFFFFFFFFull);

// The common form of the one-argument functions: NaN without an argument, else f(ToNumber(arg)).
template <double (*F)(double)>
void OneArgument(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // A call without an argument never reaches F, so Math.abs() and Math.floor() both answer NaN.
    if (argc < 1) {
        JS_Lib_SetNumber(result, kNaN);
        return;
    }
    double x;
    // When the conversion reports failure, result is left unwritten and F does not run.
    if (!JS_Lib_ArgNumber(args, 0, &x)) return;
    JS_Lib_SetNumber(result, F(x));
}

double Acos(double x) { return std::acos(x); }
double Asin(double x) { return std::asin(x); }
double Atan(double x) { return std::atan(x); }
double Ceil(double x) { return std::ceil(x); }
double Cos(double x) { return std::cos(x); }
double Exp(double x) { return std::exp(x); }
double Floor(double x) { return std::floor(x); }
double Log(double x) { return std::log(x); }
double Sin(double x) { return std::sin(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Tan(double x) { return std::tan(x); }
double Abs(double x) { return std::fabs(x); }
// Half away from zero. Values past the 32-bit range (and NaN) are returned as they are: they are
// integral already or not numbers, and the C library's rounding to an integer is undefined there.
double Round(double x) {
    // The test is negated on purpose: every comparison with NaN is false, so NaN takes this return
    // together with the large values and the infinities.
    if (!(std::fabs(x) < 2147483647.0)) return x;
    return static_cast<double>(std::lround(x));
}

}  // namespace

void JS_Math_atan2(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 2) {
        JS_Lib_SetNumber(result, kNaN);
        return;
    }
    double y, x;
    // The short circuit matters: y is converted first, and if that fails x is not converted at
    // all.
    if (!JS_Lib_ArgNumber(args, 0, &y) || !JS_Lib_ArgNumber(args, 1, &x)) return;
    JS_Lib_SetNumber(result, std::atan2(y, x));
}

namespace {

// max and min: a NaN argument sticks; on equal values the accumulator is kept (max(-0, +0) is -0).
template <bool IsMax>
void Extreme(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // The start value is the one that loses to every number, so it is also the answer for an empty
    // argument list: max() is -Infinity and min() is Infinity.
    double acc = IsMax ? -INFINITY : INFINITY;
    for (int32_t i = 0; i < argc; ++i) {
        double x;
        // The loop does not stop at a NaN, so later arguments are still converted, and a failing
        // conversion there still ends the call without a result.
        if (!JS_Lib_ArgNumber(args, i, &x)) return;
        // For max(1, NaN, 5) acc goes 1, NaN, and then stays NaN, because the next branch refuses
        // to replace a NaN.
        if (std::isnan(x)) acc = x;
        else if (!std::isnan(acc) && (IsMax ? x > acc : x < acc)) acc = x;
    }
    JS_Lib_SetNumber(result, acc);
}

}  // namespace

void JS_Math_max(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    Extreme<true>(result, self, other, argc, args);
}

void JS_Math_min(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    Extreme<false>(result, self, other, argc, args);
}

void JS_Math_random(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    // The factor is 2^-32, which a double holds exactly. A 32-bit unsigned draw therefore lands at
    // 0 or above and below 1; 2147483648 gives 0.5.
    JS_Lib_SetNumber(result, static_cast<double>(Random_Next()) * (1.0 / 4294967296.0));
}

namespace {

// An integer for the exponent rules only when it fits 32 bits.
bool IsInt32Integer(double y, bool* odd) {
    // The range is tested before the cast because converting an out-of-range double to int32_t is
    // undefined. NaN fails the comparison too. odd is written only when the answer is true.
    if (!(std::fabs(y) < 2147483648.0)) return false;
    const int32_t i = static_cast<int32_t>(y);
    // The cast drops any fraction, so 2.5 becomes 2 and the comparison rejects it.
    if (static_cast<double>(i) != y) return false;
    *odd = (i & 1) != 0;
    return true;
}

}  // namespace

// The order of the tests is part of the result: each one relies on the earlier ones having removed
// their cases, and std::pow sees only what is left.
double JS_Math_PowValue(double x, double y) {
    if (std::isnan(y)) return kNaN;
    // Must come before the NaN test on x, since anything to the power 0 is 1, even NaN.
    if (y == 0) return 1;
    if (std::isnan(x)) return kNaN;
    if (std::isinf(y)) {
        const double a = std::fabs(x);
        // The C library answers 1 for a base of 1 or -1 with an infinite exponent; the script
        // language wants NaN.
        if (a == 1) return kNaN;
        // Large bases grow with +Infinity and small ones with -Infinity. For x = 0.5 and y =
        // -Infinity both sides are false, so they match and the answer is Infinity.
        const bool grows = (a > 1) == (y > 0);
        return grows ? INFINITY : 0.0;
    }
    bool odd = false;
    const bool integral = IsInt32Integer(y, &odd);
    if (std::isinf(x)) {
        if (x > 0) return y > 0 ? INFINITY : 0.0;
        // Only an odd integer exponent keeps the minus sign: (-Infinity)^3 is -Infinity, while
        // exponents 2 and 0.5 give Infinity.
        if (y > 0) return integral && odd ? -INFINITY : INFINITY;
        return integral && odd ? -0.0 : 0.0;
    }
    if (x == 0) {
        // -0 == 0 holds, so the sign bit is the only way to tell the two zeros apart. With -0, an
        // exponent of -1 gives -Infinity and 3 gives -0.
        if (!std::signbit(x)) return y > 0 ? 0.0 : INFINITY;
        if (y > 0) return integral && odd ? -0.0 : 0.0;
        return integral && odd ? -INFINITY : INFINITY;
    }
    // A finite negative base has no real power for a fractional exponent, as in (-8)^0.5.
    if (x < 0 && !integral) return kNaN;
    return std::pow(x, y);
}

void JS_Math_abs(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    OneArgument<Abs>(result, self, other, argc, args);
}

void JS_Math_pow(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 2) {
        JS_Lib_SetNumber(result, kNaN);
        return;
    }
    double x, y;
    // arg-order: the exponent is converted before the base
    if (!JS_Lib_ArgNumber(args, 1, &y) || !JS_Lib_ArgNumber(args, 0, &x)) return;
    JS_Lib_SetNumber(result, JS_Math_PowValue(x, y));
}

void JS_Math_Setup() {
    JSHeldValue holder;
    JXObjectBase* math = JS_NewOrdinaryObject(&holder.v);
    math->SetClassName("Math");
    // The constants are given as bit patterns so that no decimal conversion can change their last
    // digit.
    static const struct { const char* name; uint64_t bits; } kConstants[] = {
        {"E", 0x4005BF0A8B145769ull},     {"LN10", 0x40026BB1BBB55516ull},  {"LN2", 0x3FE62E42FEFA39EFull},
        {"LOG2E", 0x3FF71547652B82FEull}, {"LOG10E", 0x3FDBCB7B1526E50Eull}, {"PI", 0x400921FB54442D18ull},
        {"SQRT1_2", 0x3FE6A09E667F3BCDull}, {"SQRT2", 0x3FF6A09E667F3BCDull},
    };
    for (const auto& c : kConstants) math->AddReal(c.name, JS_Lib_DoubleFromBits(c.bits), 0);
    // OneArgument<F> has the native routine signature itself, so the simple functions go into the
    // table without a wrapper each.
    static const struct { const char* name; JSNativeRoutine routine; } kFunctions[] = {
        {"abs", JS_Math_abs},         {"acos", OneArgument<Acos>},   {"asin", OneArgument<Asin>},
        {"atan", OneArgument<Atan>},  {"atan2", JS_Math_atan2},              {"ceil", OneArgument<Ceil>},
        {"cos", OneArgument<Cos>},    {"exp", OneArgument<Exp>},     {"floor", OneArgument<Floor>},
        {"log", OneArgument<Log>},    {"max", JS_Math_max},        {"min", JS_Math_min},
        {"pow", JS_Math_pow},         {"random", JS_Math_random},            {"round", OneArgument<Round>},
        {"sin", OneArgument<Sin>},    {"sqrt", OneArgument<Sqrt>},   {"tan", OneArgument<Tan>},
    };
    for (const auto& f : kFunctions) JS_Lib_AddFunction(math, f.name, f.routine, 0, 0);
    JS_Lib_AddGlobal("Math", math, 0);
}
