// script_global.h - the global object's values and functions, and the engine namespace object
// through which script objects reach the engine's built-in functions, constants and variables.
#pragma once

#include <cstdint>

class CInstance;
class JXObjectBase;
struct RValue;

void JS_Global_parseInt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Global_parseFloat(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Global_isNaN(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Global_isFinite(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The routine of every standard method installed without an implementation.
void JS_Unimplemented(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
bool JS_IsGlobalBuiltinVariableName(const char* name);
// The namespace object of the last set-up (null before).
JXObjectBase* JS_EngineNamespace();

// Fills the global object (made when none exists yet) and builds the namespace object.
void JS_Global_Setup();
