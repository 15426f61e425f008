// value_ops.h - the value operators of compiled code: compound assignments, binary forms,
// the three-way comparison and the helpers that report operand pairings no operator accepts.
#pragma once

#include <cstdint>

#include "runtime/value/value.h"

struct TextBuffer;

// Process-wide tolerance of numeric comparisons; compiled code passes it to Value_Compare.
extern double MathEpsilon;
constexpr double MATH_EPSILON_DEFAULT = 1e-05;
// Puts the comparison tolerance back to its start value (start-up runs twice in one process).
void ValueOps_Init();
void ValueOps_Shutdown();

// Compound assignments: the left value changes in place and is returned.
RValue* Value_AddAssign(RValue* left, const RValue* right);
RValue* Value_SubAssign(RValue* left, const RValue* right);
RValue* Value_MulAssign(RValue* left, const RValue* right);
RValue* Value_DivAssign(RValue* left, const RValue* right);
RValue* Value_ModAssign(RValue* left, const RValue* right);
RValue* Value_AddAssignInt(RValue* left, int32_t right);
RValue* Value_AddAssignReal(RValue* left, double right);
RValue* Value_AddAssignString(RValue* left, const char* right);
RValue* Value_OrAssignInt(RValue* left, int32_t right);
RValue* Value_OrAssignInt64(RValue* left, int64_t right);
// Postfix ++: the old value is copy-constructed into the raw `result`, then `value` grows by one.
RValue* Value_PostIncrement(RValue* value, RValue* result);

// Binary forms: `result` is raw (its old content is ignored); both operands stay as they were.
RValue* Value_Add(RValue* result, const RValue* left, const RValue* right);
RValue* Value_Sub(RValue* result, const RValue* left, const RValue* right);
RValue* Value_Mul(RValue* result, const RValue* left, const RValue* right);
RValue* Value_Div(RValue* result, const RValue* left, const RValue* right);
RValue* Value_AddInt(RValue* result, const RValue* left, int32_t right);
RValue* Value_SubInt(RValue* result, const RValue* left, int32_t right);
RValue* Value_MulInt(RValue* result, const RValue* left, int32_t right);
RValue* Value_MulReal(RValue* result, const RValue* left, double right);
RValue* Value_DivReal(RValue* result, const RValue* left, double right);
RValue* Value_IntAdd(RValue* result, int32_t left, const RValue* right);
RValue* Value_RealMul(RValue* result, double left, const RValue* right);
RValue* Value_RealSub(RValue* result, double left, const RValue* right);
RValue* Value_Int64Sub(RValue* result, int64_t left, const RValue* right);

// Makes `v` (old content released) the string `text` repeated `count` times; below 1 gives "".
void Value_RepeatString(RValue* v, const char* text, int32_t count);

// Three-way comparison: 0 equal, -1 left below right, 1 left above right or not comparable.
// `report` lets failed parses of string operands raise their conversion errors.
int Value_Compare(const RValue* left, const RValue* right, double epsilon, bool report);

// Reports "invalid type for <op> lhs=... rhs=..." with the display texts of both operands.
void Value_InvalidTypesError(const char* op, const RValue* left, const RValue* right);
// Appends the display text of a value; an undefined value is reported and appends nothing.
void TextBuffer_AppendValue(TextBuffer* buffer, const RValue* value);
// A new memory-manager text holding a then b; a null side copies the other, both null give null.
char* String_Concat(const char* a, const char* b);
