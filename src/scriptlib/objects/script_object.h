// objects/: Object, Function, Boolean and the error objects, and script equality.
// script_object.h - Object.prototype, the root of every prototype chain, and the Object
// constructor with its static methods.
#pragma once

#include <cstdint>

class CInstance;
struct RValue;

void JS_Object_Call(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Makes Object.prototype (no prototype link, class "[[Object]]"), the Object constructor and
// their methods; installs "Object" on the global object when it exists.void JS_Object_Construct(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Object_toString(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Object_toLocaleString(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Object_valueOf(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Object_hasOwnProperty(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Object_propertyIsEnumerable(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Object_isPrototypeOf(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Object_getPrototypeOf(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Object_getOwnPropertyDescriptor(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Object_getOwnPropertyNames(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Object_keys(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Object_create(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Object_defineProperty(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Object_defineProperties(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Object_preventExtensions(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Object_seal(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Object_freeze(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Object_isSealed(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Object_isFrozen(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Object_isExtensible(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

void JS_Object_Setup();
