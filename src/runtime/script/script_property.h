// script_property.h - the property protocol of script objects: own reads through the hooks along
// the prototype chain, lookup, get with getters, put with setters, define with the attribute
// rules, delete, access by key, descriptors; and the ordinary objects' hooks.
#pragma once

#include <cstdint>

#include "runtime/object/object.h"

// Member ids with a fixed meaning: an Array's or Arguments object's element store; an accessor
// object's getter and setter. They lie past every variable id a script can name (a data file's ids
// have 28 bits, the names made at run time count up from 0), so that no variable of the game reads
// or replaces them: a struct member or instance variable in slot 0 or 1 is a member like any other.
constexpr int32_t JS_MEMBER_ELEMENTS = 0x7FFFFF01;
constexpr int32_t JS_ACCESSOR_GETTER = 0x7FFFFF00;
constexpr int32_t JS_ACCESSOR_SETTER = JS_MEMBER_ELEMENTS;

// The member that holds a function object's prototype (and the prototype holder of the other
// objects that carry one) is its "prototype" property: compiled code reads and replaces it by
// name (F.prototype, F.prototype.m = ...), and new and instanceof find it there. Its member slot
// is the name's, whether or not the game's variable table names it.
int32_t JS_PrototypeMember();

// Results of a define hook.
constexpr int32_t JS_DEFINE_REFUSED = 0;
constexpr int32_t JS_DEFINE_DONE = 1;
constexpr int32_t JS_DEFINE_THROW = 2;

// The hook of an object or, when null, of the nearest prototype that has one.
JSGetOwnPropertyHook JS_ResolveGetOwnHook(JXObjectBase* obj);
JSDeletePropertyHook JS_ResolveDeleteHook(JXObjectBase* obj);
JSDefineOwnPropertyHook JS_ResolveDefineHook(JXObjectBase* obj);

// Own property (raw copy, never released by the caller); KIND_UNSET when none.
void JS_GetOwnProperty(JXObjectBase* obj, RValue* out, const char* name);
void JS_LookupProperty(JXObjectBase* obj, RValue* out, const char* name);
// As lookup, with an accessor's getter run on obj. `out` is raw on entry; a getter's answer holds a reference.
void JS_GetProperty(JXObjectBase* obj, RValue* out, const char* name);
void JS_CallGetter(JXObjectBase* self, RValue* out, const RValue* accessor);
void JS_CallSetter(JXObjectBase* self, RValue* value, const RValue* accessor);
bool JS_Put(JXObjectBase* obj, RValue* value, const char* name, bool throwFlag);
int32_t JS_DefineOwnProperty(JXObjectBase* obj, const char* name, RValue* desc, bool throwFlag);
void JS_DefaultDeleteProperty(JXObjectBase* obj, RValue* out, const char* name, bool strict);
bool JS_GetPropertyByKey(RValue* container, RValue* key, RValue* out);
bool JS_PutPropertyByKey(RValue* container, RValue* key, RValue* value);
void JS_FromPropertyDescriptor(RValue* out, const RValue* property);
int32_t JS_ToPropertyDescriptor(RValue* out, const RValue* desc);

// Ordinary objects' get-own hook, the define routing and the assignment test.
void JS_DefaultGetOwnProperty(JXObjectBase* obj, RValue* out, const char* name);
int32_t JS_DefineThroughHook(JXObjectBase* obj, const char* name, RValue* value, bool throwFlag);
int32_t JS_DefineThroughHookByHolder(JXObjectBase* obj, const char* const* nameHolder, RValue* value, bool throwFlag);
bool JS_CanPut(JXObjectBase* obj, const char* name);
bool JS_IsDataValue(const RValue* v);
bool JS_IsAbsentValue(const RValue* v);
bool JS_IsAccessorValue(const RValue* v);

// The Array and Arguments forms plug in here (the Array object lives in the standard library);
// null: the named path is used.
struct ScriptElementHooks {
    bool (*arrayPutByName)(JXObjectBase* array, RValue* value, const char* name) = nullptr;
    bool (*arraySetElement)(JXScriptObject* store, int32_t index, RValue* value) = nullptr;
};
void JS_SetElementHooks(const ScriptElementHooks* hooks);
