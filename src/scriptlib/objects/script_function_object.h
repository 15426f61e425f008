// script_function_object.h - Function.prototype (toString, apply, call, bind) and the Function
// constructor, which makes nothing: functions are not created from text.
#pragma once

#include <cstdint>

class CInstance;
struct RValue;


// The first set-up of the library: every later function object takes Function.prototype as
// its prototype.void JS_FunctionPrototype_Call(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Function_Construct(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Function_call(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Function_apply(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Function_bind(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Function_toString(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

void JS_Function_Setup();
