// buffer_conv.h - the argument readers through which a typed buffer write converts its value.
// They belong to the conversion module; this header names just the ones the buffer uses.
#pragma once

#include <cstdint>

#include "runtime/value.h"

bool JXGB(RValue* args, int index);
float JXGF(RValue* args, int index);
int32_t JXGI32(RValue* args, int index);
double JXGR(RValue* args, int index);
const char* JXGS(RValue* args, int index);
uint32_t JXGU32(RValue* args, int index);
int64_t Value_ToInt64(const RValue* v);
