// script_function.h - function objects: calling them from native code, construction, instanceof,
// built-in and wrapped native function objects, accessor pairs, Arguments and Boolean objects.
#pragma once

#include <cstdint>

#include "runtime/object/script_ref.h"

// Runs a function object that has a script (the interpreter installs it): makes the Locals
// object, runs the code with self as self and other, the result into `result`.
using ScriptRunner = void (*)(CScriptRef* fn, JXObjectBase* self, RValue* result, int32_t argc, RValue* args);
void JS_SetScriptRunner(ScriptRunner runner);
ScriptRunner JS_GetScriptRunner();

// The running interpreter context's Locals object, its locals-given count raised so that the run
// keeps it (a function object captures it as its scope); null without a running context.
using LocalsCapture = JXObjectBase* (*)();
void JS_SetLocalsCapture(LocalsCapture capture);
// "@@script_ref@@": a function object for script index id - 100000; the result is left as it was
// when no script has that index.
void JS_ScriptRef(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);

// Native routines called through JS_CallScriptFunction may nest this deep (a deeper call is the
// runtime error "Stack overflow detected - native function" and does not run).
constexpr int32_t JS_MAX_NATIVE_NESTING = 1000;
// 0, or 2 when a script exception is pending after the call.
int32_t JS_CallScriptFunction(JXObjectBase* self, RValue* result, JXObjectBase* fn, int32_t argc, RValue* args);
// 1 (nothing runs) when the value is not a function object.
int32_t JS_CallValueIfFunction(JXObjectBase* self, RValue* result, const RValue* value, int32_t argc, RValue* args);

void JS_ScriptFunction_Construct(RValue* result, JXObjectBase* fn, CInstance* other, int32_t argc, RValue* args);
int32_t JS_DefaultHasInstance(JXObjectBase* fn, RValue* value);

// A built-in function object: prototype Function.prototype, class "Function", "length" = argc.
CScriptRef* JS_NewBuiltinFunction(RValue* out, JSNativeRoutine routine, int32_t argc, JSConstructHook construct);
// The same with the member number of "length" already resolved (-1: look it up), for a set-up
// that makes thousands of them in a row.
CScriptRef* JS_NewBuiltinFunctionWithLengthId(RValue* out, JSNativeRoutine routine, int32_t argc,
                                              JSConstructHook construct, int32_t lengthId);
// Takes the i-th function of a run (null where memory ran out) and keeps it reachable.
using JSBuiltinSink = void (*)(void* context, int32_t i, CScriptRef* fn);
// JS_NewBuiltinFunctionWithLengthId(value, specs[i].routine, specs[i].argc, nullptr, lengthId) for
// each spec in turn, each result handed to `sink` in order: the same objects with the same
// registry slots, stamps and collector entries, their records made and registered in one pass.
// (Under the collector's torture switch, which collects before every allocation, each is made
// and handed over before the next.)
void JS_NewBuiltinFunctionRun(const JSBuiltinSpec* specs, int32_t count, int32_t lengthId, JSBuiltinSink sink,
                              void* context);
CScriptRef* JS_NewCppFunctionObject(RValue* out, void* routine, int32_t argc);
void JS_CppFunction_Construct(RValue* result, JXObjectBase* fn, CInstance* other, int32_t argc, RValue* args);
// Engine-variable accessor reached through "[[Call_Cpp_Builtin]]": (instance, array index, value).
using JSCppAccessor = bool (*)(CInstance* self, int32_t index, RValue* value);
JXObjectBase* JS_NewCppAccessorPair(JSCppAccessor getter, JSCppAccessor setter);
// The same with the member numbers of "[[Call_Cpp_Builtin]]" and "length" already resolved (a
// set-up making a pair for each engine variable in a row); -1 for either: look it up.
JXObjectBase* JS_NewCppAccessorPairWithIds(JSCppAccessor getter, JSCppAccessor setter, int32_t callId, int32_t lengthId);
JXObjectBase* JS_NewBuiltinAccessorPair(JSNativeRoutine getter, JSNativeRoutine setter);
// A new accessor object with both halves unset.
JXObjectBase* JS_NewAccessorObject();

void JS_NewArgumentsObject(RValue* out, JXObjectBase* fn, int32_t argc, RValue* args, bool noCallee);
void JS_Arguments_GetOwnProperty(JXObjectBase* obj, RValue* out, const char* name);
bool JS_Arguments_DefineOwnProperty(JXObjectBase* obj, RValue* value, const char* name);

void JS_Boolean_Call(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Boolean_Construct(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);

// A prototype holder: a plain object whose "constructor" is `owner`, prototype Object.prototype.
JXObjectBase* JS_NewPrototypeHolder(JXObjectBase* owner, const char* className);
// Stores an object into member `id` of `holder` with a flags word, through the write barrier.
void JS_SetObjectMember(JXObjectBase* holder, int32_t id, JXObjectBase* value, uint32_t flags);
