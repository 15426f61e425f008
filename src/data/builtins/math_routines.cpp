// math_routines.cpp - the math rules in their exact single- and double-precision steps.
#include "data/builtins/math_routines.h"

#include <cmath>

#include "runtime/value/arg_readers.h"
#include "runtime/value/native_frame.h"
#include "runtime/value/value.h"

namespace {

// The float nearest 0.00001 and the float nearest 0.0001.
constexpr float kSnapLimit = 0.00001f;
constexpr float kWholeLimit = 0.0001f;

float RoutineToRadians(float degrees) { return degrees * MATH_PI_F / 180.0f; }

// A result just beyond a whole number (away from zero) becomes that whole number.
float SnapWhole(float r) {
    double whole = 0;
    float fraction = static_cast<float>(std::modf(static_cast<double>(r), &whole));
    return std::fabs(fraction) < kWholeLimit ? static_cast<float>(whole) : r;
}

// Keeps the first value that beats the others in the sense of `better`, with its own kind;
// `value(i)` gives value i and `read(i)` its reading as a real.
template <typename Value, typename Read, typename Better>
void Pick(RValue* result, int count, Value value, Read read, Better better) {
    Value_InitUndefined(result);
    if (count <= 0) {
        Value_SetReal(result, 0);
        return;
    }
    Value_CopyConstruct(result, value(0));
    double best = read(0);
    for (int i = 1; i < count; ++i) {
        double d = read(i);
        if (better(d, best)) {
            Value_Assign(result, value(i));
            best = d;
        }
    }
}

bool Greater(double d, double best) { return d > best; }
bool Less(double d, double best) { return d < best; }

}  // namespace

float Math_SnapSmall(float r) { return std::fabs(r) < kSnapLimit ? 0.0f : r; }

float Math_LengthdirX(float length, float direction) {
    float c = static_cast<float>(std::cos(static_cast<double>(RoutineToRadians(direction))));
    return SnapWhole(c * length);
}

float Math_LengthdirY(float length, float direction) {
    float s = static_cast<float>(std::sin(static_cast<double>(RoutineToRadians(direction))));
    return SnapWhole(-(s * length));
}

float Math_PointDirection(float x1, float y1, float x2, float y2) {
    float dx = x2 - x1;
    float dy = y2 - y1;
    if (dx == 0.0f) return dy > 0 ? 270.0f : (dy < 0 ? 90.0f : 0.0f);
    float a = static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
    a = a * 180.0f / MATH_PI_F;
    return a > 0 ? 360.0f - a : -a;
}

float Math_AngleDifference(float a, float b) {
    float d = a - b;
    float m = static_cast<float>(std::fmod(static_cast<double>(d), 360.0)) + 540.0f;
    return static_cast<float>(std::fmod(static_cast<double>(m), 360.0)) - 180.0f;
}

double Math_DegToRad(double x) { return x * static_cast<double>(MATH_PI_F) / 180.0; }

double Math_Cos(double x) {
    double c = std::cos(x);
    return std::fabs(c) < static_cast<double>(kSnapLimit) ? 0.0 : c;
}

double Math_Abs(double x) { return std::fabs(x); }

double Math_Sign(double x) { return x > 0 ? 1.0 : (x == 0 ? 0.0 : -1.0); }

double Math_Round(double x) {
    // 2^63 is the first double outside the 64-bit range.
    if (!std::isfinite(x) || x >= 9223372036854775808.0 || x < -9223372036854775808.0) return 0;
    return static_cast<double>(std::llrint(x));
}

void Math_Max(RValue* result, int count, RValue** values) {
    Pick(result, count, [values](int i) { return values[i]; }, [values](int i) { return JXGR(values[i], 0); }, Greater);
}

void Math_Min(RValue* result, int count, RValue** values) {
    Pick(result, count, [values](int i) { return values[i]; }, [values](int i) { return JXGR(values[i], 0); }, Less);
}

void Math_PickArgs(RValue* result, int count, RValue* args, bool greatest) {
    NativeFrame_ArgsToNumbers(args, 0, count);
    Value_Free(result);
    Pick(result, count, [args](int i) { return &args[i]; }, [args](int i) { return JXGR(args, i); },
         greatest ? Greater : Less);
}
