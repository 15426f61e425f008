// script_function_object.cpp - Function.prototype and its methods. call, apply and bind share one
// rule for their this argument: an object is used as it is, a primitive is boxed, and what cannot
// be boxed (undefined, null) stands for the global scope.
#include "scriptlib/objects/script_function_object.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/code/code.h"
#include "runtime/gc/gc.h"
#include "runtime/script/script_convert.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_exception.h"
#include "runtime/script/script_function.h"
#include "runtime/script/script_property.h"
#include "runtime/value/value_convert.h"
#include "scriptlib/array/script_array.h"
#include "scriptlib/library/script_library_util.h"

namespace {

constexpr uint32_t kFunctionMethodFlags = PROP_CONFIGURABLE | PROP_WRITABLE;

JXObjectBase* FunctionSelf(CInstance* self) {
    JXObjectBase* o = JS_AsObject(self);
    return o && JS_IsFunctionObject(o) ? o : nullptr;
}

// A property's value as a counted copy (a data property's raw value gains its reference here, a
// getter's answer already holds it); absent (unset) when there is none.
void ReadElementNamed(JXObjectBase* o, const char* name, RValue* out) {
    Value_Free(out);
    RValue raw;
    Value_InitUnset(&raw);
    JS_LookupProperty(o, &raw, name);
    if (JS_IsAccessorValue(&raw)) JS_CallGetter(o, out, &raw);
    else Value_CopyConstruct(out, &raw);
}

void ReadElement(JXObjectBase* o, uint32_t i, RValue* out) { ReadElementNamed(o, std::to_string(i).c_str(), out); }

// The this object of call, apply and bind for their first argument (missing: undefined).
JXObjectBase* ThisFor(int32_t argc, RValue* args, JSHeldValue* boxed) {
    if (argc < 1) return JS_Prototypes().globalScope;
    if (args[0].Kind() == KIND_OBJECT) return args[0].obj;
    if (JS_IsPrimitive(&args[0]) && F_JS_ToObject(&boxed->v, &args[0]) == 0 && boxed->v.Kind() == KIND_OBJECT)
        return boxed->v.obj;
    return JS_Prototypes().globalScope;
}

// An array-like's "length" as the script language reads it (ToUint32): a getter or a valueOf
// may run; one that throws leaves the routine.
uint32_t ListLength(JXObjectBase* list) {
    JSHeldValue raw, n;
    ReadElementNamed(list, "length", &raw.v);
    if (F_JS_ToUint32(&n.v, &raw.v) != 0 || n.v.Kind() != KIND_NUMBER) return 0;
    return static_cast<uint32_t>(n.v.val);
}

}  // namespace

void JS_FunctionPrototype_Call(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { Value_Free(result); }

void JS_Function_Construct(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

void JS_Function_call(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    JXObjectBase* fn = FunctionSelf(self);
    if (!fn) return JS_ThrowTypeError("Using Function.prototype.call on a non-callable object");
    JSHeldValue boxed;
    JXObjectBase* thisObj = ThisFor(argc, args, &boxed);
    JS_CallScriptFunction(thisObj, result, fn, argc > 1 ? argc - 1 : 0, argc > 1 ? args + 1 : nullptr);
}

void JS_Function_apply(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    JXObjectBase* fn = FunctionSelf(self);
    if (!fn) return JS_ThrowTypeError("Using Function.prototype.apply on a non-callable object");
    JSHeldValue boxed;
    JXObjectBase* thisObj = ThisFor(argc, args, &boxed);
    const uint32_t kind = argc >= 2 ? args[1].Kind() : KIND_UNDEFINED;
    if (kind == KIND_UNDEFINED || kind == KIND_NULL) {
        JS_CallScriptFunction(thisObj, result, fn, 0, nullptr);
        return;
    }
    if (kind != KIND_OBJECT || !args[1].obj)
        return JS_ThrowTypeError("Second argument to Function.prototype.apply is not an object");
    JXObjectBase* list = args[1].obj;
    const uint32_t n = ListLength(list);
    // A length beyond what an array may hold is refused rather than allocated.
    if (n > JS_ARRAY_MAX_LENGTH) return JS_ThrowRangeError("Invalid array length");
    // Counted copies: a getter of a later element that changes or drops an earlier one cannot
    // free what the call is handed.
    JSHeldValues values(n);
    for (uint32_t i = 0; i < n; ++i) ReadElement(list, i, &values.values[i]);
    JS_CallScriptFunction(thisObj, result, fn, static_cast<int32_t>(n), n ? values.values.data() : nullptr);
}

namespace {

void ThrowNoMessage(RValue*, CInstance*, CInstance*, int32_t, RValue*) { JS_ThrowTypeError("NoMessage"); }

RValue ThrowingPair() {
    RValue v;
    Value_InitUndefined(&v);
    Value_SetObject(&v, JS_NewBuiltinAccessorPair(ThrowNoMessage, ThrowNoMessage));
    return v;
}

}  // namespace

void JS_Function_bind(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    JXObjectBase* target = FunctionSelf(self);
    if (!target) return JS_ThrowTypeError("Using Function.prototype.bind on a non-callable object");
    auto* source = static_cast<CScriptRef*>(target);
    JSHeldValue out;
    CScriptRef* f = JS_NewBuiltinFunction(&out.v, source->nativeRoutine, 0, source->construct);
    GC_PushContext(f);
    f->script = source->script;
    f->code = source->code;
    Value_Assign(&f->scopeValue, &source->scopeValue);
    // Copies the target's own members over the fresh ones, "length" included.
    JXObjectBase_FreeContents(f, false, nullptr);
    JS_MakeOrdinary(f, JS_Prototypes().functionPrototype, "Function");
    f->CopyVariables(target);
    RValue pair = ThrowingPair();
    f->AddValue("caller", &pair, 0);
    pair = ThrowingPair();
    f->AddValue("arguments", &pair, 0);
    const int32_t bound = argc > 1 ? argc - 1 : 0;
    if (RValue* length = f->HasVariable("length") ? f->FindVariable("length") : nullptr) {
        const int32_t remaining = Value_ToInt32(length) - bound;
        const uint32_t flags = length->flags;
        Value_SetReal(length, remaining > 0 ? remaining : 0);
        length->flags = flags;
    }
    // Binding a bound function keeps what the first binding fixed: its this, and its arguments
    // before the new ones.
    JSHeldValue boxed;
    JXObjectBase* thisObj = source->boundSelf.Kind() == KIND_OBJECT && source->boundSelf.obj ? source->boundSelf.obj
                                                                                             : ThisFor(argc, args, &boxed);
    Value_SetObject(&f->boundSelf, thisObj);
    if (thisObj) GC_WriteBarrier(f, thisObj);
    const JXScriptObject* earlier = nullptr;
    if ((source->flags & OBJECT_FLAG_BOUND_ARGUMENTS) && source->HasVariable("[[BoundArgs]]")) {
        const RValue* held = source->FindVariable("[[BoundArgs]]");
        if (held && held->Kind() == KIND_OBJECT) earlier = JS_Array_Store(held->obj);
    }
    const uint32_t first = earlier ? static_cast<uint32_t>(earlier->slotCount) : 0;
    JSHeldValue boundArgs;
    JXScriptObject* store = JS_Array_Store(JS_NewArrayObject(&boundArgs.v, first + static_cast<uint32_t>(bound)));
    for (uint32_t i = 0; i < first; ++i) JS_Array_SetElement(store, i, &earlier->slots[i]);
    for (int32_t i = 0; i < bound; ++i) JS_Array_SetElement(store, first + static_cast<uint32_t>(i), &args[1 + i]);
    f->AddValue("[[BoundArgs]]", &boundArgs.v, 0);
    f->flags |= OBJECT_FLAG_BOUND_ARGUMENTS;
    GC_PopContext();
    std::swap(*result, out.v);
}

void JS_Function_toString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    JXObjectBase* o = JS_AsObject(self);
    if (!o || !o->ClassName() || std::strcmp(o->ClassName(), "Function") != 0 || !JS_IsFunctionObject(o))
        return JS_ThrowTypeError("NoMessage");
    auto* fn = static_cast<CScriptRef*>(o);
    char text[1024];
    if (fn->code && fn->code->name) std::snprintf(text, sizeof text, "function %s() {}", fn->code->name);
    else std::snprintf(text, sizeof text, "function %p() {}", reinterpret_cast<void*>(fn->nativeRoutine));
    Value_AssignString(result, text);
}

void JS_Function_Setup() {
    RuntimePrototypes& p = JS_Prototypes();
    JSHeldValue holder;
    CScriptRef* proto = JS_NewBuiltinFunction(&holder.v, JS_FunctionPrototype_Call, 0, nullptr);
    proto->SetClassName("[[Function]]");
    p.functionPrototype = proto;
    GC_PushContext(proto);
    const struct {
        const char* name;
        JSNativeRoutine routine;
        int32_t length;
    } methods[] = {{"toString", JS_Function_toString, 0}, {"apply", JS_Function_apply, 1}, {"call", JS_Function_call, 1}, {"bind", JS_Function_bind, 1}};
    for (const auto& m : methods) JS_Lib_AddFunction(proto, m.name, m.routine, m.length, kFunctionMethodFlags);
    JSHeldValue heldCtor;
    RValue& ctorValue = heldCtor.v;
    CScriptRef* ctor = JS_NewBuiltinFunction(&ctorValue, JS_Function_Construct, 0, JS_ConstructThrough<JS_Function_Construct>);
    JS_SetObjectMember(ctor, JS_PrototypeMember(), proto, kFunctionMethodFlags);
    proto->AddValue("constructor", &ctorValue, 0);
    if (p.globalObject) p.globalObject->AddValue("Function", &ctorValue, 0);
    GC_PopContext();
}
