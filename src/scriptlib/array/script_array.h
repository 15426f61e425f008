// array/: the Array object and the methods of Array.prototype.
// script_array.h - the Array object: its element store, construction, the property hooks that
// route digit names to elements, the "length" accessor and the Array.prototype methods.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/object/object.h"

class CInstance;

// The most elements an array may hold: growth beyond this reports a RangeError instead of
// asking the memory manager for an unbounded block.
constexpr uint32_t JS_ARRAY_MAX_LENGTH = 1u << 26;

// A new empty Array (length 0) whose element store has room for `capacity` elements.
JXObjectBase* JS_NewArrayObject(RValue* result, uint32_t capacity);
// The element store of an Array (member 1), or null when obj has none.
JXScriptObject* JS_Array_Store(JXObjectBase* obj);
bool JS_IsArrayObject(const RValue* v);

void JS_Array_Construct(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Array_GetOwnProperty(JXObjectBase* obj, RValue* out, const char* name);
int32_t JS_Array_DefineOwnProperty(JXObjectBase* obj, const char* name, RValue* desc, bool throwFlag);
bool JS_Array_PutByName(JXObjectBase* obj, RValue* value, const char* name);
// Writes element i (growing the store). False when nothing was written: the store is closed to
// the write (a frozen element, or a new one in a sealed or non-extensible array), or a RangeError
// was raised for an index past the limit.
bool JS_Array_SetElement(JXScriptObject* store, uint32_t index, const RValue* value);
void JS_Array_GetLength(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Array_SetLength(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Clears the attribute bits `cleared` on every present element and closes the store to new
// elements: the element half of Object.seal, Object.freeze and Object.preventExtensions.
void JS_Array_Restrict(JXObjectBase* arr, uint32_t cleared);
// An Array whose store takes no new elements (after preventExtensions, seal or freeze).
bool JS_Array_IsClosed(JXObjectBase* arr);
// Makes a closed Array's elements those of `image` (values it owns, KIND_UNSET where absent; its
// size is the new length) when the array allows every difference: a present element changes only
// while writable and goes only while configurable, none is added, and the length changes only
// while writable. The values taken leave `image` as KIND_UNSET. False, with nothing changed, when
// any part is refused.
bool JS_Array_ReplaceClosedElements(JXObjectBase* arr, std::vector<RValue>* image);
void JS_Array_isArray(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// "@@NewArray@@": an Array of the arguments.
void JS_NewArrayBuiltin(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Installs Array.prototype, the Array constructor and the element hooks of the core.
void JS_Array_Setup();
// Registers the runtime built-ins the Array object owns ("@@NewArray@@").
void Builtins_RegisterScriptArray();
