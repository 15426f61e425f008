// js_math.h - the script-visible Math object.
#pragma once

#include <cstdint>

#include "runtime/value/value.h"

class CInstance;

// Makes the Math object with its constants and functions and stores it as the global "Math".
void JS_Math_Setup();
void JS_Math_atan2(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Math_random(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

void JS_Math_max(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Math_min(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Math_abs(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Math_pow(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// x^y with the script language's special values settled before the C library is asked.
double JS_Math_PowValue(double x, double y);
