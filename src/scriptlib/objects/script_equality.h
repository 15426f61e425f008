// script_equality.h - abstract equality (==), strict equality (===) and the abstract relational
// comparison (<) of script values. The answering routines give 0, or the non-zero answer of a
// conversion that failed (1, after a TypeError) or left an exception pending (2); the result is
// then not written.
#pragma once

#include <cstdint>

#include "runtime/value/value.h"

// KIND_NUMBER 1.0 or 0.0 into result.
int32_t JS_AbstractEquality(RValue* result, const RValue* x, const RValue* y);
// Converts nothing and raises nothing; bool is in the numeric family (true === 1).
bool JS_StrictEquality(const RValue* x, const RValue* y);
// KIND_NUMBER 1.0 when x < y, 0.0 when not, KIND_UNDEFINED when a NaN is involved. leftFirst:
// x is converted before y.
int32_t JS_AbstractRelational(RValue* result, const RValue* x, const RValue* y, bool leftFirst);
// Hands the three comparisons to the script core, whose interpreter operations call them.
void JS_Equality_Setup();
