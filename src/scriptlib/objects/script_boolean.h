// script_boolean.h - Boolean.prototype with toString and valueOf, and the Boolean constructor
// (its call and construct routines are the core's wrapper makers).
#pragma once

#include <cstdint>

class CInstance;
struct RValue;

void JS_Boolean_toString(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Boolean_valueOf(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

void JS_Boolean_Setup();
