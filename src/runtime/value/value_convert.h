// value_convert.h - conversions of values to native numbers, booleans and pointers for the
// runtime's own code. Strings are parsed; every other wrong kind is a runtime error, after which
// (in capture mode) the conversion answers its default.
#pragma once

#include <cstdint>

#include "runtime/value/value.h"

struct VMExecContext;

// Truncation toward zero as the processor's conversion does it: NaN and values outside the
// target range give the lowest value of the target.
inline int64_t Number_TruncInt64(double d) {
    return (d >= -9223372036854775808.0 && d < 9223372036854775808.0) ? static_cast<int64_t>(d) : INT64_MIN;
}
inline int32_t Number_TruncInt32(double d) {
    return (d > -2147483649.0 && d < 2147483648.0) ? static_cast<int32_t>(d) : INT32_MIN;
}
// Truncation toward zero that holds odd numbers to the target: values past either end give that
// end, NaN gives 0. For counts, sizes and times a script passes, where the lowest value would be
// a surprise of its own.
inline int32_t Number_SaturateInt32(double d) {
    if (!(d == d)) return 0;
    if (d <= -2147483648.0) return INT32_MIN;
    if (d >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(d);
}
inline int64_t Number_SaturateInt64(double d) {
    if (!(d == d)) return 0;
    if (d <= -9223372036854775808.0) return INT64_MIN;
    if (d >= 9223372036854775808.0) return INT64_MAX;
    return static_cast<int64_t>(d);
}

bool Value_ToBool(const RValue* v);
int32_t Value_ToInt32(const RValue* v);
int64_t Value_ToInt64(const RValue* v);
// A pointer-sized integer; a string is read as hexadecimal without error.
intptr_t Value_ToPtr(const RValue* v);
double Value_ToReal(const RValue* v);

// Replaces a string operand of an interpreter operation by the real read from `text`: on success
// stores it in *target, points *slot at it, writes `newType` into both type bytes and answers
// true. On failure raises "unable to convert string \"%s\" to float", then VM_Error with
// `errorText` for the context, and answers false.
bool VM_StringOperandToReal(const void** slot, double* target, uint8_t* typeA, uint8_t* typeB, uint8_t newType,
                            const char* text, const char* errorText, VMExecContext* context);
