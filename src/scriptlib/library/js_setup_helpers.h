// js_setup_helpers.h - small pieces shared by the standard objects' set-ups and routines:
// installing built-in functions and constants, reading numeric arguments, making result texts.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/object/object.h"
#include "runtime/object/script_ref.h"

class CInstance;

// Installs a built-in function object as member `name` of `holder`; answers the function.
JXScriptObject* JS_Lib_AddFunction(JXObjectBase* holder, const char* name, JSNativeRoutine routine, int32_t length,
                                 uint32_t attributes, JSConstructHook construct = nullptr);
// Stores the object as a member of the global object, when one exists yet.
void JS_Lib_AddGlobal(const char* name, JXObjectBase* value, uint32_t attributes);
// A double with the given bit pattern (constants whose exact bits matter).
double JS_Lib_DoubleFromBits(uint64_t bits);
// Converts argument i to a number. A value that cannot be converted throws TypeError "NoMessage";
// false then, and also when a script exception is already pending.
bool JS_Lib_ArgNumber(const RValue* args, int32_t i, double* out);
void JS_Lib_SetNumber(RValue* result, double d);
void JS_Lib_SetText(RValue* result, const std::string& text);
// The boxing makers of the wrapper objects; each set-up installs its own half.
void JS_Lib_SetNumberWrapper(void (*make)(RValue* out, const RValue* v));
void JS_Lib_SetStringWrapper(void (*make)(RValue* out, const RValue* v));
// Self's "[[PrimitiveValue]]" member, or null.
const RValue* JS_Lib_PrimitiveValue(CInstance* self);
