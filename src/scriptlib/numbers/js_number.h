// numbers/: Number, Math and Date.
// js_number.h - the script-visible Number constructor, its prototype and the number wrappers.
#pragma once

#include <cstdint>

#include "runtime/value/value.h"

class CInstance;
class JXObjectBase;

// Needs Object.prototype and Function.prototype; installs the boxing of numbers.
void JS_Number_Setup();

void JS_Number_Call(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_CreateNumberObject(RValue* result, JXObjectBase* fn, CInstance* other, int32_t argc, RValue* args);
void JS_Number_toString(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Number_toLocaleString(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Number_valueOf(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Number_toFixed(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Number_toExponential(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Number_toPrecision(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// An infinity or a NaN (every exponent bit set).
bool JS_IsNonFinite(const RValue* v);
