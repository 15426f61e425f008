// script/: the script object core: property protocol, conversions, property iterator, UTF-16
// strings, function objects, the "@@" runtime built-ins and script exceptions.
// script_core.h - the standard prototypes every part of the object model reads, the making of
// ordinary objects, and the start-up that installs the core's hooks into the value and object layers.
#pragma once

#include <cstdint>

#include "runtime/object/object.h"
#include "runtime/object/script_ref.h"

class CInstance;

// Set once by the set-ups of the standard objects; null until then.
struct RuntimePrototypes {
    JXScriptObject* objectPrototype = nullptr;
    JXScriptObject* functionPrototype = nullptr;
    JXScriptObject* arrayPrototype = nullptr;
    JXScriptObject* booleanPrototype = nullptr;
    JXScriptObject* stringPrototype = nullptr;
    JXScriptObject* numberPrototype = nullptr;
    JXScriptObject* datePrototype = nullptr;
    JXScriptObject* regexpPrototype = nullptr;
    JXScriptObject* errorPrototype = nullptr;
    JXScriptObject* evalErrorPrototype = nullptr;
    JXScriptObject* rangeErrorPrototype = nullptr;
    JXScriptObject* referenceErrorPrototype = nullptr;
    JXScriptObject* syntaxErrorPrototype = nullptr;
    JXScriptObject* typeErrorPrototype = nullptr;
    JXScriptObject* uriErrorPrototype = nullptr;
    JXScriptObject* globalObject = nullptr;
    JXScriptObject* globalScope = nullptr;
};
RuntimePrototypes& JS_Prototypes();

// Native routines take game instances as self and other; script objects travel in the same
// position (CInstance derives from JXObjectBase without adjusting the pointer).
inline CInstance* JS_AsInstance(JXObjectBase* obj) { return reinterpret_cast<CInstance*>(obj); }
inline JXObjectBase* JS_AsObject(CInstance* inst) { return reinterpret_cast<JXObjectBase*>(inst); }

// Makes a raw value hold a new ordinary object: prototype Object.prototype, extensible, class
// "Object", the three ordinary hooks.
JXScriptObject* JS_NewOrdinaryObject(RValue* out);
// Gives an existing object the ordinary form with the given prototype and class name.
void JS_MakeOrdinary(JXScriptObject* obj, JXObjectBase* prototype, const char* className);
// The same with the class record given (one the caller interned once).
void JS_MakeOrdinaryOfClass(JXScriptObject* obj, JXObjectBase* prototype, const JXObjectClass* objectClass);

// Start-up: resets the prototypes and the exception state and installs the conversion hooks of
// the value layer and the lookup/call services of the object model. Shutdown removes them.
void ScriptCore_Init();
void ScriptCore_Shutdown();

// Registers the "@@" runtime built-ins of the object model.
void JS_RegisterRuntimeBuiltins();
// The routines of @@This@@ and @@Other@@: the running code's self or other as an object value.
// The interpreter tells their calls by these routines and pushes the value itself.
void JS_BuiltinThis(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_BuiltinOther(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
