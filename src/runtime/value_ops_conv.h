// value_ops_conv.h - the conversions the operators read their operands with. They belong to the
// conversion module; this header names just the ones the operators use.
#pragma once

#include <cstdint>

#include "runtime/value.h"

double Value_ToReal(const RValue* v);
int32_t Value_ToInt32(const RValue* v);
int64_t Value_ToInt64(const RValue* v);
double String_ToRealChecked(const char* text, bool report, bool* failed);
int64_t String_ToInt64Checked(const char* text, bool report, bool* failed);
bool String_ToBoolChecked(const char* text, bool report, bool* failed);
void Value_AppendText(int32_t* position, char** block, int32_t* capacity, const RValue* v);
