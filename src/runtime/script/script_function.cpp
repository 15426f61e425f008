// script_function.cpp - function objects seen from native code: calls with the script runner or
// the native routine, construction and instanceof, built-in and wrapped native function objects,
// accessor pairs, and the Arguments and Boolean objects.
#include "runtime/script/script_function.h"

#include <memory>
#include <cstdlib>
#include <vector>

#include "runtime/code/code.h"
#include "runtime/code/code_link.h"
#include "runtime/code/script.h"
#include "runtime/code/variable_names.h"
#include "runtime/value/arg_readers.h"

#include "runtime/gc/gc.h"
#include "runtime/object/variable_map.h"
#include "runtime/script/script_convert.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_exception.h"
#include "runtime/script/script_property.h"
#include "runtime/support/error.h"
#include "runtime/support/seam_registry.h"
#include "runtime/value/native_frame.h"

namespace {

Seam<ScriptRunner> g_runner{"JS_SetScriptRunner"};
Seam<LocalsCapture> g_capture{"JS_SetLocalsCapture"};

// A compiled build's script has no code record: its compiled routine is the function's body.
bool CallCompiled(CScriptRef* fn, JXObjectBase* self, RValue* result, int32_t argc, RValue* args) {
    if (fn->code || !fn->script || !fn->script->compiledEntry || !fn->script->compiledEntry->script) return false;
    std::vector<RValue*> pointers(static_cast<size_t>(argc));
    for (int32_t i = 0; i < argc; ++i) pointers[i] = &args[i];
    GC_PushContext(self);
    fn->script->compiledEntry->script(JS_AsInstance(self), JS_AsInstance(self), result, argc, pointers.data());
    GC_PopContext();
    return true;
}

bool IsDigitsOrEmpty(const char* p) {
    if (!p) return false;
    for (; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

double NumberOf(const RValue& len) {
    switch (len.Kind()) {
        case KIND_NUMBER: return len.val;
        case KIND_INT32: return len.v32;
        case KIND_INT64: return static_cast<double>(len.v64);
        default: return 0;
    }
}

// Through the property protocol (the Arguments object's store size).
double LengthOf(JXObjectBase* fn) {
    RValue len;
    JS_LookupProperty(fn, &len, "length");
    return NumberOf(len);
}

// The function's own member, read directly (a call pads its arguments to it).
double OwnLength(JXObjectBase* fn) {
    return fn->HasVariable("length") ? NumberOf(*fn->FindVariable("length")) : 0;
}

// The values a bound function puts before the arguments of each call: the elements of its
// "[[BoundArgs]]" Array (null when it has none).
const JXObjectBase* BoundArgumentStore(JXObjectBase* fn) {
    if (!(fn->flags & OBJECT_FLAG_BOUND_ARGUMENTS) || !fn->HasVariable("[[BoundArgs]]")) return nullptr;
    const RValue* bound = fn->FindVariable("[[BoundArgs]]");
    if (!bound || bound->Kind() != KIND_OBJECT || !bound->obj) return nullptr;
    JXObjectBase* arr = bound->obj;
    const RValue* slots = arr->Slots();
    const RValue* m = slots && arr->SlotCount() > JS_MEMBER_ELEMENTS ? &slots[JS_MEMBER_ELEMENTS]
                                                                     : arr->FindVariableSlot(JS_MEMBER_ELEMENTS);
    return m && m->Kind() == KIND_OBJECT && m->obj && m->obj->SlotCount() > 0 ? m->obj : nullptr;
}

}  // namespace

void JS_SetScriptRunner(ScriptRunner runner) { g_runner = runner; }
void JS_SetLocalsCapture(LocalsCapture capture) { g_capture = capture; }
ScriptRunner JS_GetScriptRunner() { return g_runner; }

int32_t JS_PrototypeMember() {
    // Asked on every new function value and array: the name is hashed once per change of the
    // name tables. A table without the name yet (no library set up) takes it now.
    static CodeVariableMemo memo;
    const int32_t slot = Code_Variable_MapFindMemo("prototype", &memo);
    return slot >= 0 ? slot : Code_Variable_SlotFor(nullptr, "prototype");
}

void JS_SetObjectMember(JXObjectBase* holder, int32_t id, JXObjectBase* value, uint32_t flags) {
    RValue* slot = holder->GetVariableSlot(id);
    if (Value_NeedsRelease(slot)) Value_Release(slot);
    slot->kind = KIND_OBJECT;
    slot->obj = value;
    slot->flags = flags;
    GC_WriteBarrier(holder, value);
}

JXObjectBase* JS_NewPrototypeHolder(JXObjectBase* owner, const char* className) {
    JXScriptObject* holder = JXObjectBase_Alloc(Object_InstanceVariableCount(), KIND_UNSET, false);
    holder->prototype = JS_Prototypes().objectPrototype;
    GC_WriteBarrier(holder, holder->prototype);
    if (className) holder->SetClassName(className);
    holder->AddObject("constructor", owner, 6);
    return holder;
}

int32_t JS_CallScriptFunction(JXObjectBase* self, RValue* result, JXObjectBase* fnObj, int32_t argc, RValue* args) {
    auto* fn = static_cast<CScriptRef*>(fnObj);
    if (fn->boundSelf.Kind() == KIND_OBJECT && fn->boundSelf.obj) self = fn->boundSelf.obj;
    // Called from native code (a callback of an Array method, call, apply, a replacement
    // function) a bound function gets its bound arguments first, as from the interpreter.
    std::vector<RValue> withBound;
    if (const JXObjectBase* store = BoundArgumentStore(fn)) {
        const int32_t bound = store->SlotCount();
        withBound.resize(static_cast<size_t>(bound + (argc > 0 ? argc : 0)));
        for (int32_t i = 0; i < bound; ++i) withBound[i] = store->Slots()[i];  // raw: the store holds them
        for (int32_t i = 0; i < argc; ++i) withBound[bound + i] = args[i];
        args = withBound.data();
        argc = static_cast<int32_t>(withBound.size());
    }
    if (fn->script) {
        if (g_runner || !fn->code) {
            // Missing arguments read as undefined up to the function's declared length.
            const double length = OwnLength(fn);
            std::unique_ptr<RValue[]> padded;
            if (length > argc) {
                const int32_t n = static_cast<int32_t>(length);
                padded.reset(new RValue[n]);
                for (int32_t i = 0; i < n; ++i) {
                    if (i < argc) padded[i] = args[i];
                    else Value_InitUndefined(&padded[i]);
                }
                args = padded.get();
                argc = n;
            }
            if (!CallCompiled(fn, self, result, argc, args) && g_runner && fn->code) g_runner(fn, self, result, argc, args);
        }
    } else if (fn->nativeRoutine) {
        // A native routine that reaches itself again through native calls alone (an Array whose
        // "join" is Array.prototype.toString) runs no script between the calls, so the
        // interpreter's limit on nested runs never sees it: such nesting has a limit of its own,
        // reported like the interpreter's, before the machine stack runs out.
        // Counted by a guard: an exit hook that throws through the routine (a test's, a fuzzer's)
        // must not leave the count raised for the next run in the process.
        static int32_t nativeNesting = 0;
        if (nativeNesting >= JS_MAX_NATIVE_NESTING) {
            Error_Runtime("Stack overflow detected - %s", "native function");
            return JS_ExceptionPending() ? 2 : 0;
        }
        struct Nested {
            Nested() { ++nativeNesting; }
            ~Nested() { --nativeNesting; }
        } nested;
        GC_PushContext(self);
        NativeFrame_Run(result, args, argc, [&] { fn->nativeRoutine(result, JS_AsInstance(self), JS_AsInstance(self), argc, args); });
        GC_PopContext();
    }
    // Native code that made this call goes no further past an exception it left pending.
    const bool pending = JS_ExceptionPending();
    NativeFrame_LeaveIfPending(pending);
    return pending ? 2 : 0;
}

int32_t JS_CallValueIfFunction(JXObjectBase* self, RValue* result, const RValue* value, int32_t argc, RValue* args) {
    if (value->Kind() != KIND_OBJECT || !JS_IsFunctionObject(value->obj)) return 1;
    return JS_CallScriptFunction(self, result, value->obj, argc, args);
}

void JS_ScriptFunction_Construct(RValue* result, JXObjectBase* fn, CInstance*, int32_t argc, RValue* args) {
    Value_Free(result);
    JXScriptObject* obj = JS_NewOrdinaryObject(result);
    if (JS_IsFunctionObject(fn)) {
        RValue* proto = CScriptRef_BirthMembers(fn) || fn->Slots() ? fn->GetVariableSlot(JS_PrototypeMember()) : nullptr;
        obj->prototype = proto && proto->Kind() == KIND_OBJECT ? proto->obj : nullptr;
        GC_WriteBarrier(obj, obj->prototype);
    }
    if (static_cast<CScriptRef*>(fn)->script) {
        RValue discard;
        Value_InitUndefined(&discard);
        JS_CallScriptFunction(obj, &discard, fn, argc, args);
        Value_Free(&discard);
    }
}

int32_t JS_DefaultHasInstance(JXObjectBase* fn, RValue* value) {
    if (value->Kind() != KIND_OBJECT || !value->obj) return 0;
    RValue* proto = fn->GetVariableSlot(JS_PrototypeMember());
    if (proto->Kind() != KIND_OBJECT) return 2;
    for (JXObjectBase* o = value->obj->Prototype(); o; o = o->Prototype())
        if (o == proto->obj) return 1;
    return 0;
}

CScriptRef* JS_NewBuiltinFunction(RValue* out, JSNativeRoutine routine, int32_t argc, JSConstructHook construct) {
    return JS_NewBuiltinFunctionWithLengthId(out, routine, argc, construct, -1);
}

namespace {

// Start-up makes thousands: the class record is looked up once.
const JXObjectClass* BuiltinFunctionClass() {
    static const JXObjectClass* const kFunctionClass =
        JXObjectClass_Intern({"Function", JS_DefaultGetOwnProperty, JS_DefaultDeleteProperty, JS_DefineOwnProperty});
    return kFunctionClass;
}

// Whether "length" can wait in the record (no map yet): its number is known and its value fits.
bool LengthCanWait(int32_t argc, int32_t lengthId) { return lengthId >= 0 && argc >= INT16_MIN && argc <= INT16_MAX; }

// What a new built-in function's record holds past its birth; "length" added or left waiting.
void SetUpBuiltin(CScriptRef* fn, const JXObjectClass* cls, JSNativeRoutine routine, int32_t argc,
                  JSConstructHook construct, int32_t lengthId) {
    JS_MakeOrdinaryOfClass(fn, JS_Prototypes().functionPrototype, cls);
    fn->nativeRoutine = routine;
    fn->hasInstance = JS_DefaultHasInstance;
    fn->construct = construct;
    if (!LengthCanWait(argc, lengthId)) {
        fn->AddInt("length", argc, 0);
        return;
    }
    // No map yet: "length" is put in one when something first looks into the function's members.
    fn->bornLength = static_cast<int16_t>(argc);
    fn->bornLengthSlot = lengthId;
}

}  // namespace

CScriptRef* JS_NewBuiltinFunctionWithLengthId(RValue* out, JSNativeRoutine routine, int32_t argc,
                                              JSConstructHook construct, int32_t lengthId) {
    const JXObjectClass* cls = BuiltinFunctionClass();
    CScriptRef* fn = Value_SetNewScriptRef(out);
    if (fn) SetUpBuiltin(fn, cls, routine, argc, construct, lengthId);
    return fn;
}

void JS_NewBuiltinFunctionRun(const JSBuiltinSpec* specs, int32_t count, int32_t lengthId, JSBuiltinSink sink,
                              void* context) {
    // A collection before each allocation (the torture switch) or a "length" added by name makes
    // the records' making part of what happens between them: then they are made one at a time.
    bool inRun = !GC_TortureEnabled();
    for (int32_t i = 0; i < count && inRun; ++i) inRun = LengthCanWait(specs[i].argc, lengthId);
    if (!inRun) {
        for (int32_t i = 0; i < count; ++i) {
            RValue fn;
            Value_InitUndefined(&fn);
            sink(context, i, JS_NewBuiltinFunctionWithLengthId(&fn, specs[i].routine, specs[i].argc, nullptr, lengthId));
        }
        return;
    }
    // What SetUpBuiltin gives each one, set as the records are made.
    const CScriptRefRun run{Object_InstanceVariableCount(), KIND_UNSET, BuiltinFunctionClass(), JS_Prototypes().functionPrototype,
                            JS_DefaultHasInstance, nullptr, lengthId};
    std::vector<JXObjectBase*> records(static_cast<size_t>(count));
    CScriptRef_NewRun(run, specs, count, records.data());
    JXObjectBase* gcContext = GC_GetContext();
    for (int32_t i = 0; i < count; ++i) {
        auto* fn = static_cast<CScriptRef*>(records[i]);
        // What Value_SetNewScriptRef does past the record's birth.
        if (fn) GC_WriteBarrier(gcContext, fn);
        sink(context, i, fn);
    }
}

void JS_CppFunction_Construct(RValue* result, JXObjectBase*, CInstance*, int32_t, RValue*) {
    Value_Free(result);
    JS_NewOrdinaryObject(result);
}

namespace {

// The member numbers are resolved by the caller: stored as AddPointer / AddInt store them.
RValue* CppFunctionMemberById(CScriptRef* fn, int32_t id) {
    RValue* slot = fn->GetVariableSlot(id);
    if (Value_NeedsRelease(slot)) Value_Release(slot);
    slot->flags = 0;
    return slot;
}

CScriptRef* NewCppFunctionObjectWithIds(RValue* out, void* routine, int32_t argc, int32_t callId, int32_t lengthId) {
    CScriptRef* fn = Value_SetNewScriptRef(out);
    if (!fn) return nullptr;
    const bool byId = callId >= 0 && lengthId >= 0 && fn->IsExtensible();
    if (!byId) {
        fn->AddPointer("[[Call_Cpp_Builtin]]", routine, 0);
    } else {
        RValue* slot = CppFunctionMemberById(fn, callId);
        slot->kind = KIND_PTR;
        slot->ptr = routine;
    }
    fn->hasInstance = JS_DefaultHasInstance;
    fn->construct = JS_CppFunction_Construct;
    if (!byId) {
        fn->AddInt("length", argc, 0);
    } else {
        RValue* slot = CppFunctionMemberById(fn, lengthId);
        slot->kind = KIND_NUMBER;
        slot->val = static_cast<double>(argc);
    }
    return fn;
}

}  // namespace

CScriptRef* JS_NewCppFunctionObject(RValue* out, void* routine, int32_t argc) {
    return NewCppFunctionObjectWithIds(out, routine, argc, -1, -1);
}

JXObjectBase* JS_NewAccessorObject() {
    JXObjectBase* acc = JXObjectBase_Alloc(2, KIND_UNSET, false);
    acc->objectKind = OBJECT_KIND_ACCESSOR;
    return acc;
}

namespace {

void SetAccessorHalf(JXObjectBase* acc, int32_t half, JXObjectBase* fn) {
    JS_SetObjectMember(acc, half, fn, 0);
    acc->GetVariableSlot(half)->kind = KIND_ACCESSOR;
}

}  // namespace

JXObjectBase* JS_NewCppAccessorPair(JSCppAccessor getter, JSCppAccessor setter) {
    return JS_NewCppAccessorPairWithIds(getter, setter, -1, -1);
}

JXObjectBase* JS_NewCppAccessorPairWithIds(JSCppAccessor getter, JSCppAccessor setter, int32_t callId, int32_t lengthId) {
    JXObjectBase* acc = JS_NewAccessorObject();
    GC_PushContext(acc);  // a root while its halves are made
    RValue tmp;
    if (getter) {
        Value_InitUndefined(&tmp);
        SetAccessorHalf(acc, JS_ACCESSOR_GETTER,
                        NewCppFunctionObjectWithIds(&tmp, reinterpret_cast<void*>(getter), 0, callId, lengthId));
    }
    if (setter) {
        Value_InitUndefined(&tmp);
        SetAccessorHalf(acc, JS_ACCESSOR_SETTER,
                        NewCppFunctionObjectWithIds(&tmp, reinterpret_cast<void*>(setter), 1, callId, lengthId));
    }
    GC_PopContext();
    return acc;
}

JXObjectBase* JS_NewBuiltinAccessorPair(JSNativeRoutine getter, JSNativeRoutine setter) {
    JXObjectBase* acc = JS_NewAccessorObject();
    // The pair is the container of its halves, and a root while they are made.
    GC_PushContext(acc);
    RValue tmp;
    if (getter) {
        Value_InitUndefined(&tmp);
        SetAccessorHalf(acc, JS_ACCESSOR_GETTER, JS_NewBuiltinFunction(&tmp, getter, 0, nullptr));
    }
    if (setter) {
        Value_InitUndefined(&tmp);
        SetAccessorHalf(acc, JS_ACCESSOR_SETTER, JS_NewBuiltinFunction(&tmp, setter, 0, nullptr));
    }
    GC_PopContext();
    return acc;
}

void JS_NewArgumentsObject(RValue* out, JXObjectBase* fn, int32_t argc, RValue* args, bool noCallee) {
    Value_Free(out);
    JXObjectBase* a = JS_NewOrdinaryObject(out);
    GC_PushContext(a);
    a->SetClass({"Arguments", JS_Arguments_GetOwnProperty, a->DeletePropertyHook(), a->DefineOwnPropertyHook()});
    a->flags |= OBJECT_FLAG_EXTENSIBLE;
    a->AddInt("length", argc, 6);
    const double len = fn ? LengthOf(fn) : 0;
    JXObjectBase* store = JXObjectBase_Alloc(len > argc ? static_cast<int32_t>(len) : argc, KIND_UNDEFINED, false);
    JS_SetObjectMember(a, JS_MEMBER_ELEMENTS, store, 0);
    GC_PushContext(store);
    for (int32_t i = argc - 1; i >= 0; --i) {
        RValue* slot = store->GetVariableSlot(i);
        Value_Assign(slot, &args[i]);
        slot->flags = PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE;
    }
    GC_PopContext();
    if (!noCallee && fn) {
        RValue callee;
        callee.kind = KIND_OBJECT;
        callee.obj = fn;
        callee.flags = 6;
        JS_DefineThroughHook(a, "callee", &callee, false);
    }
    GC_PopContext();
}

void JS_Arguments_GetOwnProperty(JXObjectBase* obj, RValue* out, const char* name) {
    if (IsDigitsOrEmpty(name)) {
        RValue* m = obj->variableMap ? obj->FindVariableSlot(JS_MEMBER_ELEMENTS) : nullptr;
        JXObjectBase* store = m && m->Kind() == KIND_OBJECT ? m->obj : nullptr;
        const unsigned long long i = std::strtoull(name, nullptr, 10);
        if (!store || i >= static_cast<unsigned long long>(store->SlotCount())) {
            JS_DefaultGetOwnProperty(obj, out, name);
            return;
        }
        *out = *store->GetVariableSlot(static_cast<int32_t>(i));
        return;
    }
    JS_DefaultGetOwnProperty(obj, out, name);
}

bool JS_Arguments_DefineOwnProperty(JXObjectBase* obj, RValue* value, const char* name) {
    if (IsDigitsOrEmpty(name)) {
        RValue* m = obj->FindVariableSlot(JS_MEMBER_ELEMENTS);
        if (m && m->Kind() == KIND_OBJECT && m->obj) {
            GC_PushContext(m->obj);
            Value_Assign(m->obj->GetVariableSlot(static_cast<int32_t>(std::strtol(name, nullptr, 10))), value);
            GC_PopContext();
        }
        return true;
    }
    return JS_DefineThroughHook(obj, name, value, false) != 0;
}

void JS_Boolean_Call(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    Value_SetBool(result, argc > 0 && JS_ToBoolean(&args[0]));
}

void JS_Boolean_Construct(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    const bool b = argc > 0 && JS_ToBoolean(&args[0]);
    RValue made;
    Value_InitUndefined(&made);
    JXScriptObject* obj = JS_NewOrdinaryObject(&made);
    GC_PushContext(obj);
    JS_MakeOrdinary(obj, JS_Prototypes().booleanPrototype, "Boolean");
    obj->AddBool("[[PrimitiveValue]]", b, 0);
    JS_SetObjectMember(obj, JS_PrototypeMember(), JS_NewPrototypeHolder(obj, nullptr), 6);
    GC_PopContext();
    Value_Free(result);
    *result = made;
}

void JS_ScriptRef(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    CScript* script = Script_Get(JXGI32(args, 0) - 100000);
    if (!script) return;
    Value_Free(result);
    CScriptRef* fn = Value_SetNewScriptRef(result);
    if (!fn) return;
    GC_PushContext(fn);
    JS_MakeOrdinary(fn, JS_Prototypes().functionPrototype, "Function");
    fn->hasInstance = JS_DefaultHasInstance;
    if (JXObjectBase* locals = g_capture ? g_capture() : nullptr) Value_SetObject(&fn->scopeValue, locals);
    fn->code = script->code;
    fn->script = script;
    fn->AddInt("length", script->code ? static_cast<int32_t>(script->code->argumentCount) : 0, 0);
    fn->construct = JS_ScriptFunction_Construct;
    JS_SetObjectMember(fn, JS_PrototypeMember(), JS_NewPrototypeHolder(fn, "FunctionPrototype"), 6);
    GC_PopContext();
}
