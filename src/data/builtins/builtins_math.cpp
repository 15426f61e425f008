// builtins_math.cpp - the math built-ins: type tests and conversions, double-precision
// arithmetic, single-precision trigonometry with its snaps, geometry in degrees, the epsilon.
#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "data/builtins/builtin_table.h"
#include "data/builtins/builtins_array.h"
#include "data/builtins/builtins_math.h"
#include "data/builtins/builtins_random.h"
#include "data/builtins/builtins_string.h"
#include "data/builtins/math_routines.h"
#include "runtime/code/function_registry.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/native_frame.h"
#include "runtime/value/value.h"
#include "runtime/value/value_convert.h"
#include "runtime/value/value_ops.h"
#include "runtime/value/value_text.h"

namespace {

// Each built-in here shares one signature: it reads script arguments through the JXG readers and
// leaves its answer in result. Double-precision and single-precision functions stay apart, and the
// float ones finish by widening their answer through SetFloat. Constexpr tables tie script names
// and argument counts to these functions, and InitMathFunctions adds the tables in sequence with
// the array, random and string families in between. Many bodies store 0 in result before they read
// arguments, so an early return leaves a number, and result must not be one of the arguments. The
// state shared between calls is MathEpsilon and the error flags that ReadQuietly borrows.
#define BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int argc, RValue* args)

void SetFloat(RValue* result, float f) { Value_SetReal(result, static_cast<double>(f)); }

// A type test: the argument's whole kind word against one kind.
template <uint32_t Kind>
BUILTIN(F_IsKind) {
    (void)argc;
    // The raw kind field is compared here, not Kind() as in F_Real, so a word that differs from
    // the constant in a single bit answers 0.
    Value_SetReal(result, args[0].kind == Kind ? 1 : 0);
}

// Reads the argument as a real with errors captured, so a non-number reads as 0 silently.
double ReadQuietly(RValue* args) {
    // Both flags are saved because the caller may already be capturing or have an error pending;
    // the restore drops what this read raised and keeps what was there before.
    bool capture = g_ErrorState.capture;
    bool pending = g_ErrorState.pending;
    g_ErrorState.capture = true;
    double d = JXGR(args, 0);
    g_ErrorState.capture = capture;
    g_ErrorState.pending = pending;
    return d;
}

// An argument that reads as 0 is neither NaN nor infinite, so this test and the next answer 0 for
// it without raising an error.
BUILTIN(F_IsNaN) { (void)argc; Value_SetReal(result, std::isnan(ReadQuietly(args)) ? 1 : 0); }
BUILTIN(F_IsInfinity) { (void)argc; Value_SetReal(result, std::isinf(ReadQuietly(args)) ? 1 : 0); }
BUILTIN(F_Typeof) { (void)argc; Value_AssignString(result, Value_KindName(&args[0])); }

// One-argument double-precision members.
template <double (*Fn)(double)>
BUILTIN(F_Real1) {
    (void)argc;
    Value_SetReal(result, 0);
    // Fn is a template argument, so each table entry gets its own function with the common
    // signature and needs no wrapper body.
    Value_SetReal(result, Fn(JXGR(args, 0)));
}

// Truncation goes toward zero, so the fraction keeps the sign of x: -2.75 gives -0.75.
double Frac(double x) { return x - std::trunc(x); }
double Sqr(double x) { return x * x; }
double Exp(double x) { return std::exp(x); }
// Unlike F_Sqrt this raises no error: 0 gives minus infinity and a negative number gives NaN.
double Ln(double x) { return std::log(x); }
// A quotient of two rounded logarithms, so the last bits can differ from std::log2.
double Log2(double x) { return std::log(x) / std::log(2.0); }
double Log10(double x) { return std::log10(x); }
// Rounds toward minus infinity, so -2.5 gives -3, where Ceil gives -2.
double Floor(double x) { return std::floor(x); }
double Ceil(double x) { return std::ceil(x); }
// The float constant is widened and the steps run in double, so the result can differ from
// ToDegrees, which rounds to float.
double RadToDeg(double x) { return x * 180.0 / static_cast<double>(MATH_PI_F); }

BUILTIN(F_Sqrt) {
    (void)argc;
    Value_SetReal(result, 0);
    double x = JXGR(args, 0);
    // NaN is not below 0, so it passes this test and comes out as NaN; a negative number keeps the
    // 0 stored above.
    if (x < 0) {
        Error_Report("Cannot apply sqrt to negative number.", false);
        return;
    }
    Value_SetReal(result, std::sqrt(x));
}

BUILTIN(F_Power) {
    (void)argc;
    Value_SetReal(result, 0);
    // Separate locals fix the reading order; inside the call to pow the compiler could read the
    // two arguments in either order.
    const double arg0 = JXGR(args, 0);
    const double arg1 = JXGR(args, 1);
    Value_SetReal(result, std::pow(arg0, arg1));
}
BUILTIN(F_Logn) {
    (void)argc;
    Value_SetReal(result, 0);
    double n = JXGR(args, 0);
    // The base comes first and the value second: logn(2, 8) is log 8 / log 2 = 3.
    Value_SetReal(result, std::log(JXGR(args, 1)) / std::log(n));
}
BUILTIN(F_Clamp) {
    (void)argc;
    Value_SetReal(result, 0);
    double x = JXGR(args, 0), lo = JXGR(args, 1), hi = JXGR(args, 2);
    // The upper limit is applied last, so it wins when the limits are reversed: 5 with limits 10
    // and 1 becomes 10, then 1.
    Value_SetReal(result, std::min(std::max(x, lo), hi));
}
BUILTIN(F_Lerp) {
    (void)argc;
    Value_SetReal(result, 0);
    double a = JXGR(args, 0), b = JXGR(args, 1), t = JXGR(args, 2);
    // t is not limited to 0..1, so it also extrapolates: 10, 20 and 1.5 give 25.
    Value_SetReal(result, a + t * (b - a));
}

BUILTIN(F_Mean) {
    Value_SetReal(result, 0);
    // The table gives mean a count of -1, so the body checks argc itself; without this, an empty
    // call would divide 0 by 0.
    if (argc <= 0) return;
    NativeFrame_ArgsToNumbers(args, 0, argc);
    double sum = 0;
    for (int i = 0; i < argc; ++i) sum += JXGR(args, i);
    Value_SetReal(result, sum / argc);
}

BUILTIN(F_Median) {
    Value_SetReal(result, 0);
    // With no arguments the vector below would be empty and the middle element would not exist.
    if (argc <= 0) return;
    NativeFrame_ArgsToNumbers(args, 0, argc);
    // The values are sorted in a copy, so the order of the arguments stays as the caller left it.
    std::vector<double> values(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) values[static_cast<size_t>(i)] = JXGR(args, i);
    std::sort(values.begin(), values.end(), [](double a, double b) { return a < b; });
    // An even count takes the upper of the two middle values instead of their average: 1, 2, 3, 4
    // has index 4 / 2 = 2 and gives 3.
    Value_SetReal(result, values[static_cast<size_t>(argc / 2)]);
}

BUILTIN(F_Max) { Math_PickArgs(result, argc, args, true); }
BUILTIN(F_Min) { Math_PickArgs(result, argc, args, false); }

BUILTIN(F_DotProduct) {
    (void)argc;
    Value_SetReal(result, 0);
    const double arg0 = JXGR(args, 0);
    const double arg1 = JXGR(args, 1);
    const double arg2 = JXGR(args, 2);
    const double arg3 = JXGR(args, 3);
    // The first two arguments are one vector and the last two the other: (1, 2) and (3, 4) give 3
    // + 8 = 11.
    Value_SetReal(result, arg0 * arg2 + arg1 * arg3);
}
BUILTIN(F_DotProduct3D) {
    (void)argc;
    Value_SetReal(result, 0);
    const double arg0 = JXGR(args, 0);
    const double arg1 = JXGR(args, 1);
    const double arg2 = JXGR(args, 2);
    const double arg3 = JXGR(args, 3);
    const double arg4 = JXGR(args, 4);
    const double arg5 = JXGR(args, 5);
    // (1, 2, 3) and (4, 5, 6) give 4 + 10 + 18 = 32.
    Value_SetReal(result, arg0 * arg3 + arg1 * arg4 + arg2 * arg5);
}

BUILTIN(F_SetEpsilon) {
    (void)argc;
    (void)result;
    double e = JXGR(args, 0);
    // Written as a negated range so that NaN, for which both comparisons are false, is refused as
    // well. A refused value leaves the old epsilon in force.
    if (!(e >= 0 && e < 1)) return;
    // Zero is accepted as a request but stored as a tiny positive number, so this function never
    // stores an epsilon of exactly 0.
    MathEpsilon = e == 0 ? 0.00000000001 : e;
}
BUILTIN(F_GetEpsilon) { (void)argc; (void)args; Value_SetReal(result, MathEpsilon); }

// Single-precision members: float arguments, float steps, the final float as a double.
float FloatFn(double (*fn)(double), float x) { return static_cast<float>(fn(static_cast<double>(x))); }
// The f suffixes keep each step in float; regrouping the product and the quotient, or using double
// constants, would change the rounding of results.
float ToDegrees(float r) { return r * 180.0f / MATH_PI_F; }
float MathToRadians(float d) { return d * MATH_PI_F / 180.0f; }
// The std functions are overloaded; these plain wrappers give each one a single double signature
// that can serve as a template argument.
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Asin(double x) { return std::asin(x); }
double Acos(double x) { return std::acos(x); }
double Atan(double x) { return std::atan(x); }

// Degrees converts the input before the call, while the inverse functions convert their output.
// For dsin, 30 becomes about 0.5236 radians and the sine about 0.5; the snap comes last, on the
// rounded float.
template <double (*Fn)(double), bool Degrees>
BUILTIN(F_Trig) {
    (void)argc;
    Value_SetReal(result, 0);
    float x = JXGF(args, 0);
    SetFloat(result, Math_SnapSmall(FloatFn(Fn, Degrees ? MathToRadians(x) : x)));
}

template <double (*Fn)(double), bool Degrees>
BUILTIN(F_InverseTrig) {
    (void)argc;
    Value_SetReal(result, 0);
    float x = JXGF(args, 0);
    // The negated test also turns away NaN, which would slip through a check for x below -1 or
    // above 1.
    if (!(x >= -1.0f && x <= 1.0f)) {
        // Comparing Fn with Asin picks the message, so a third function used with this template
        // would report as arccos.
        Error_Report(Fn == Asin ? "Error in function arcsin()." : "Error in function arccos().", false);
        return;
    }
    float r = FloatFn(Fn, x);
    // The snap follows the conversion, so it judges the value in the unit the script receives.
    SetFloat(result, Math_SnapSmall(Degrees ? ToDegrees(r) : r));
}

// The arctangent is defined for every real number, so there is no range check as in F_InverseTrig.
template <bool Degrees>
BUILTIN(F_Arctan) {
    (void)argc;
    Value_SetReal(result, 0);
    float r = FloatFn(Atan, JXGF(args, 0));
    SetFloat(result, Math_SnapSmall(Degrees ? ToDegrees(r) : r));
}

template <bool Degrees>
BUILTIN(F_Arctan2) {
    (void)argc;
    Value_SetReal(result, 0);
    // The vertical part comes first, as in std::atan2: darctan2(1, 0) gives 90.
    float y = JXGF(args, 0), x = JXGF(args, 1);
    float r = static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
    SetFloat(result, Math_SnapSmall(Degrees ? ToDegrees(r) : r));
}

BUILTIN(F_PointDirection) {
    (void)argc;
    Value_SetReal(result, 0);
    // The braces of the tuple evaluate left to right, so the arguments are read in order, which a
    // direct call would not promise.
    SetFloat(result, std::apply(Math_PointDirection, std::tuple{JXGF(args, 0), JXGF(args, 1), JXGF(args, 2), JXGF(args, 3)}));
}

// The sum arrives already rounded to float, so it overflows to infinity past about 3.4e38, which
// one side of 2e19 is enough to cause; the wider square root cannot bring it back.
float FloatRoot(float sumOfSquares) { return static_cast<float>(std::sqrt(static_cast<double>(sumOfSquares))); }

BUILTIN(F_PointDistance) {
    (void)argc;
    Value_SetReal(result, 0);
    const float x1 = JXGF(args, 0), y1 = JXGF(args, 1), x2 = JXGF(args, 2), y2 = JXGF(args, 3);
    // From (0, 0) to (3, 4) the differences are 3 and 4, the sum of squares 25 and the distance 5.
    float dx = x2 - x1;
    float dy = y2 - y1;
    SetFloat(result, FloatRoot(dx * dx + dy * dy));
}

BUILTIN(F_PointDistance3D) {
    (void)argc;
    Value_SetReal(result, 0);
    const float x1 = JXGF(args, 0), y1 = JXGF(args, 1), z1 = JXGF(args, 2);
    const float x2 = JXGF(args, 3), y2 = JXGF(args, 4), z2 = JXGF(args, 5);
    float dx = x2 - x1;
    float dy = y2 - y1;
    float dz = z2 - z1;
    SetFloat(result, FloatRoot(dx * dx + dy * dy + dz * dz));
}

BUILTIN(F_LengthdirX) {
    (void)argc;
    Value_SetReal(result, 0);
    SetFloat(result, std::apply(Math_LengthdirX, std::tuple{JXGF(args, 0), JXGF(args, 1)}));
}
BUILTIN(F_LengthdirY) {
    (void)argc;
    Value_SetReal(result, 0);
    SetFloat(result, std::apply(Math_LengthdirY, std::tuple{JXGF(args, 0), JXGF(args, 1)}));
}

BUILTIN(F_DotProductNormalised) {
    (void)argc;
    Value_SetReal(result, 0);
    float x1 = JXGF(args, 0), y1 = JXGF(args, 1), x2 = JXGF(args, 2), y2 = JXGF(args, 3);
    // The dot product over the product of both lengths is the cosine of the angle between them:
    // (3, 4) and (4, 3) give 24 / (5 * 5) = 0.96.
    SetFloat(result, (x1 * x2 + y1 * y2) / (FloatRoot(x1 * x1 + y1 * y1) * FloatRoot(x2 * x2 + y2 * y2)));
}

BUILTIN(F_DotProduct3DNormalised) {
    (void)argc;
    Value_SetReal(result, 0);
    float x1 = JXGF(args, 0), y1 = JXGF(args, 1), z1 = JXGF(args, 2);
    float x2 = JXGF(args, 3), y2 = JXGF(args, 4), z2 = JXGF(args, 5);
    SetFloat(result, (x1 * x2 + y1 * y2 + z1 * z2) /
                         (FloatRoot(x1 * x1 + y1 * y1 + z1 * z1) * FloatRoot(x2 * x2 + y2 * y2 + z2 * z2)));
}

BUILTIN(F_AngleDifference) {
    (void)argc;
    Value_SetReal(result, 0);
    SetFloat(result, std::apply(Math_AngleDifference, std::tuple{JXGF(args, 0), JXGF(args, 1)}));
}

// Conversions.
BUILTIN(F_Real) {
    (void)argc;
    // A plain number is taken as it is; the other kinds go through the converter.
    if (args[0].Kind() == KIND_NUMBER) Value_SetReal(result, args[0].val);
    else Value_SetReal(result, Value_ToReal(&args[0]));
}
BUILTIN(F_Bool) { (void)argc; Value_SetBool(result, Value_ToBool(&args[0])); }
BUILTIN(F_Int64) { (void)argc; Value_SetInt64(result, Value_ToInt64(&args[0])); }
BUILTIN(F_Ptr) { (void)argc; Value_SetPointer(result, reinterpret_cast<void*>(Value_ToPtr(&args[0]))); }

#undef BUILTIN

// In registration order; the array, random and string families take their places as marked.
constexpr BuiltinEntry kTypeTests[] = {
    {"is_bool", F_IsKind<KIND_BOOL>, 1},       {"is_real", F_IsKind<KIND_NUMBER>, 1},
    {"is_string", F_IsKind<KIND_STRING>, 1},   {"is_array", F_IsKind<KIND_ARRAY>, 1},
    {"is_undefined", F_IsKind<KIND_UNDEFINED>, 1}, {"is_int32", F_IsKind<KIND_INT32>, 1},
    {"is_int64", F_IsKind<KIND_INT64>, 1},     {"is_ptr", F_IsKind<KIND_PTR>, 1},
    {"is_vec3", F_IsKind<KIND_VEC3>, 1},       {"is_vec4", F_IsKind<KIND_VEC4>, 1},
    {"is_matrix", F_IsKind<KIND_VEC44>, 1},    {"is_nan", F_IsNaN, 1},
    {"is_infinity", F_IsInfinity, 1},          {"typeof", F_Typeof, 1},
};

// Names that share a body differ here by count or template flag: min3 is F_Min with a fixed 3, and
// dsin is the sine with Degrees set.
constexpr BuiltinEntry kNumbers[] = {
    {"abs", F_Real1<Math_Abs>, 1},
    {"round", F_Real1<Math_Round>, 1},
    {"floor", F_Real1<Floor>, 1},
    {"ceil", F_Real1<Ceil>, 1},
    {"sign", F_Real1<Math_Sign>, 1},
    {"frac", F_Real1<Frac>, 1},
    {"sqrt", F_Sqrt, 1},
    {"sqr", F_Real1<Sqr>, 1},
    {"exp", F_Real1<Exp>, 1},
    {"ln", F_Real1<Ln>, 1},
    {"log2", F_Real1<Log2>, 1},
    {"log10", F_Real1<Log10>, 1},
    {"sin", F_Trig<Sin, false>, 1},
    {"cos", F_Trig<Cos, false>, 1},
    {"tan", F_Trig<Tan, false>, 1},
    {"arcsin", F_InverseTrig<Asin, false>, 1},
    {"arccos", F_InverseTrig<Acos, false>, 1},
    {"arctan", F_Arctan<false>, 1},
    {"arctan2", F_Arctan2<false>, 2},
    {"dsin", F_Trig<Sin, true>, 1},
    {"dcos", F_Trig<Cos, true>, 1},
    {"dtan", F_Trig<Tan, true>, 1},
    {"darcsin", F_InverseTrig<Asin, true>, 1},
    {"darccos", F_InverseTrig<Acos, true>, 1},
    {"darctan", F_Arctan<true>, 1},
    {"darctan2", F_Arctan2<true>, 2},
    {"degtorad", F_Real1<Math_DegToRad>, 1},
    {"radtodeg", F_Real1<RadToDeg>, 1},
    {"power", F_Power, 2},
    {"logn", F_Logn, 2},
    {"min", F_Min, -1},
    {"max", F_Max, -1},
    {"min3", F_Min, 3},
    {"max3", F_Max, 3},
    {"mean", F_Mean, -1},
    {"median", F_Median, -1},
};

// The conversions are split over two tables because InitMathFunctions registers string between
// them.
constexpr BuiltinEntry kConversions[] = {
    {"clamp", F_Clamp, 3}, {"lerp", F_Lerp, 3}, {"real", F_Real, 1}, {"bool", F_Bool, 1},
};

constexpr BuiltinEntry kWideConversions[] = {{"int64", F_Int64, 1}, {"ptr", F_Ptr, 1}};

// Both spellings of normalised map to the same function, so a change to one body reaches both
// names.
constexpr BuiltinEntry kGeometry[] = {
    {"point_distance", F_PointDistance, 4},
    {"point_direction", F_PointDirection, 4},
    {"lengthdir_x", F_LengthdirX, 2},
    {"lengthdir_y", F_LengthdirY, 2},
    {"point_distance_3d", F_PointDistance3D, 6},
    {"dot_product", F_DotProduct, 4},
    {"dot_product_normalised", F_DotProductNormalised, 4},
    {"dot_product_normalized", F_DotProductNormalised, 4},
    {"dot_product_3d", F_DotProduct3D, 6},
    {"dot_product_3d_normalised", F_DotProduct3DNormalised, 6},
    {"dot_product_3d_normalized", F_DotProduct3DNormalised, 6},
    {"math_set_epsilon", F_SetEpsilon, 1},
    {"math_get_epsilon", F_GetEpsilon, 0},
    {"angle_difference", F_AngleDifference, 2},
};

}  // namespace

// The sequence of these calls is the registration order. A new built-in belongs in the table that
// matches its intended place, since adding it elsewhere shifts the names that follow.
void InitMathFunctions() {
    Builtins_AddTable<kTypeTests>();
    InitArrayFunctions();
    InitRandomFunctions();
    Builtins_AddTable<kNumbers>();
    Code_Function_Add("choose", F_Choose, -1, 0);
    Builtins_AddTable<kConversions>();
    Code_Function_Add("string", F_String, 1, 0);
    Builtins_AddTable<kWideConversions>();
    InitStringFunctions();
    Builtins_AddTable<kGeometry>();
}
