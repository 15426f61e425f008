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
    JXObjectBase* objectPrototype = nullptr;
    JXObjectBase* functionPrototype = nullptr;
    JXObjectBase* arrayPrototype = nullptr;
    JXObjectBase* booleanPrototype = nullptr;
    JXObjectBase* stringPrototype = nullptr;
    JXObjectBase* numberPrototype = nullptr;
    JXObjectBase* datePrototype = nullptr;
    JXObjectBase* regexpPrototype = nullptr;
    JXObjectBase* errorPrototype = nullptr;
    JXObjectBase* evalErrorPrototype = nullptr;
    JXObjectBase* rangeErrorPrototype = nullptr;
    JXObjectBase* referenceErrorPrototype = nullptr;
    JXObjectBase* syntaxErrorPrototype = nullptr;
    JXObjectBase* typeErrorPrototype = nullptr;
    JXObjectBase* uriErrorPrototype = nullptr;
    JXObjectBase* globalObject = nullptr;
    JXObjectBase* globalScope = nullptr;
};
RuntimePrototypes& JS_Prototypes();

// Native routines take game instances as self and other; script objects travel in the same
// position (CInstance derives from JXObjectBase without adjusting the pointer).
inline CInstance* JS_AsInstance(JXObjectBase* obj) { return reinterpret_cast<CInstance*>(obj); }
inline JXObjectBase* JS_AsObject(CInstance* inst) { return reinterpret_cast<JXObjectBase*>(inst); }

// Makes a raw value hold a new ordinary object: prototype Object.prototype, extensible, class
// "Object", the three ordinary hooks.
JXObjectBase* JS_NewOrdinaryObject(RValue* out);
// Gives an existing object the ordinary form with the given prototype and class name.
void JS_MakeOrdinary(JXObjectBase* obj, JXObjectBase* prototype, const char* className);
// The same with the class record given (one the caller interned once).
void JS_MakeOrdinaryOfClass(JXObjectBase* obj, JXObjectBase* prototype, const JXObjectClass* objectClass);

// Start-up: resets the prototypes and the exception state and installs the conversion hooks of
// the value layer and the lookup/call services of the object model. Shutdown removes them.
void ScriptCore_Init();
void ScriptCore_Shutdown();

// Registers the "@@" runtime built-ins of the object model.
void JS_RegisterRuntimeBuiltins();
