// script_object.h - Object.prototype, the root of every prototype chain, and the Object
// constructor with its static methods.
#pragma once

#include <cstdint>

class CInstance;
struct RValue;

void JS_Object_Call(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Makes Object.prototype (no prototype link, class "[[Object]]"), the Object constructor and
// their methods; installs "Object" on the global object when it exists.
void JS_Object_Setup();
