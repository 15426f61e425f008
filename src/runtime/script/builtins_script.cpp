// builtins_script.cpp - the "@@" runtime built-ins that compiled script code calls for the object
// model: typeof, new, instanceof, literals, accessor pairs, for-in, try/throw, self and other.
#include "runtime/code/function_registry.h"
#include "runtime/gc/gc.h"
#include "runtime/object/object_services.h"
#include "runtime/script/property_iterator.h"
#include "runtime/script/script_convert.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_exception.h"
#include "runtime/script/script_function.h"
#include "runtime/script/script_property.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"

namespace {

// The iterator of a for-in, owned by the KIND_ITERATOR value that holds it.
class ForInState : public CValueOwned {
public:
    // The prototype chain is followed, so a for-in also lists inherited enumerable names. The
    // second constructor argument keeps non-enumerable members out of the listing.
    explicit ForInState(JXObjectBase* obj) : iterator(obj, true) { iterator.followPrototype = 1; }
    CPropertyIterator iterator;
};

// The text is passed as an argument to a fixed "%s" format, so a percent sign in script text is
// printed as it is and not read as a format directive.
void Print(RValue*, CInstance*, CInstance*, int, RValue* args) { DebugConsole->Output("%s", JXGS(args, 0)); }

void Fail(RValue*, CInstance*, CInstance*, int, RValue* args) { Error_Runtime("%s", JXGS(args, 0)); }

// An unset value answers "undefined" and raises nothing, while New and InstanceOf throw a
// ReferenceError for one. Null answers "object", as script typeof requires, and an object answers
// "function" only when its object kind says so.
void TypeOf(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    const char* text;
    switch (args[0].Kind()) {
        case KIND_NUMBER: case KIND_INT32: case KIND_INT64: text = "number"; break;
        case KIND_STRING: text = "string"; break;
        case KIND_UNDEFINED: case KIND_UNSET: text = "undefined"; break;
        case KIND_OBJECT: text = JS_IsFunctionObject(args[0].obj) ? "function" : "object"; break;
        case KIND_NULL: text = "object"; break;
        case KIND_BOOL: text = "boolean"; break;
        default: text = "[[unknown]]"; break;
    }
    Value_AssignString(result, text);
}

// args[0] is the constructor and the values after it are the constructor's own arguments. Each way
// of not being constructible throws and returns before the GC context is pushed, so the push and
// the pop stay paired.
void New(RValue* result, CInstance*, CInstance* other, int argc, RValue* args) {
    if (argc >= 1 && args[0].Kind() == KIND_OBJECT) {
        JXObjectBase* c = args[0].obj;
        if (!JS_IsFunctionObject(c)) return JS_ThrowTypeError("Trying to construct something that isn't a function");
        // The downcast relies on the function-object test above, because the construct and
        // hasInstance members are reached through CScriptRef.
        auto* fn = static_cast<CScriptRef*>(c);
        if (!fn->construct) return JS_ThrowTypeError("Trying to construct something that does not have a constructor");
        GC_PushContext(c);
        // The constructor is dropped from the argument list: with argc 3, construct receives 2
        // arguments starting at args[1]. The function object itself is passed in the self
        // position.
        fn->construct(result, c, other, argc - 1, args + 1);
        GC_PopContext();
        return;
    }
    if (argc >= 1 && args[0].Kind() == KIND_UNSET)
        return JS_ThrowReferenceError("Trying to find a constructor which does not exist");
    JS_ThrowTypeError("Trying to construct something which isn't an object");
}

void Delete(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc > 0) Value_Free(&args[0]);
    Value_Free(result);
}

// The operands arrive in reverse: args[0] is the right-hand side, the constructor, and args[1] is
// the left-hand value being tested. Both are checked for being unset before the result is written.
void InstanceOf(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    RValue* c = &args[0];
    RValue* v = &args[1];
    if (v->Kind() == KIND_UNSET) return JS_ThrowReferenceError("lhs of instanceof does not exist");
    if (c->Kind() == KIND_UNSET) return JS_ThrowReferenceError("rhs of instanceof does not exist");
    // False is stored before the remaining checks, so the early return for an object value with a
    // null pointer already has its answer.
    Value_SetBool(result, false);
    if (c->Kind() != KIND_OBJECT) return JS_ThrowTypeError("Trying to look for instances of something which isn't an object");
    if (!c->obj) return;
    if (!JS_IsFunctionObject(c->obj))
        return JS_ThrowTypeError("Trying to find instances of something which isn't a function (2)");
    auto* fn = static_cast<CScriptRef*>(c->obj);
    if (!fn->hasInstance) return JS_ThrowTypeError("Trying to find instances of something which isn't a function (1)");
    // hasInstance gives a three-way answer: 1 means instance, 2 means the left-hand side is not an
    // object and becomes a TypeError, and anything else reads as false.
    const int32_t r = fn->hasInstance(c->obj, v);
    if (r == 2) return JS_ThrowTypeError("Left-hand side of instanceof is not an object");
    Value_SetBool(result, r == 1);
}

void Null(RValue* result, CInstance*, CInstance*, int, RValue*) {
    Value_Free(result);
    result->kind = KIND_NULL;
}
void GlobalScope(RValue* result, CInstance*, CInstance*, int, RValue*) {
    Value_SetObject(result, JS_Prototypes().globalScope);
}

// The arguments become the elements in order, so argument 0 lands at index 0, and a call without
// arguments yields an array to which no element is written.
void NewZSLArray(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    Value_Free(result);
    result->kind = KIND_ARRAY;
    result->arr = Array_NewRecord(result);
    // This context must be popped after the last element is stored, so an early exit added to the
    // loop would have to pop it as well.
    GC_PushContext(nullptr);
    for (int i = 0; i < argc; ++i) Array_SetElement(result, &args[i], i);
    GC_PopContext();
}

// Arguments come as name and value pairs: args[0] names the property whose value is args[1],
// args[2] the one whose value is args[3], and so on.
void NewObject(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    Value_Free(result);
    JXObjectBase* obj = JS_NewOrdinaryObject(result);
    auto slotFor = Object_Services().slotFor;
    GC_PushContext(obj);
    // The i + 1 bound means that a trailing name without a value is ignored: with argc 5, the
    // pairs at 0 and 2 are stored and args[4] is not read.
    for (int i = 0; i + 1 < argc; i += 2) {
        // Without a slotFor service, or when it answers a negative id, the pair is skipped
        // silently and the object is built without that property.
        const int32_t id = slotFor ? slotFor(obj, JXGS(args, i)) : -1;
        if (id < 0) continue;
        RValue* slot = obj->GetVariableSlot(id);
        Value_Assign(slot, &args[i + 1]);
        // The attributes are set after the assignment, so they hold whatever the assignment left
        // in the slot. PROP_ENUMERABLE is what lets CPropertyIterator list literal properties in a
        // for-in.
        slot->flags = PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE;
    }
    GC_PopContext();
}

// Builds the accessor object for a getter and setter pair. The setter is args[0] and the getter
// args[1], so a call with one argument fills in only the setter half.
void NewProperty(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    JXObjectBase* acc = JS_NewAccessorObject();
    // Each row holds the accessor slot to fill and the index of the argument that supplies it.
    const int32_t halves[2][2] = {{JS_ACCESSOR_GETTER, 1}, {JS_ACCESSOR_SETTER, 0}};
    for (const auto& h : halves) {
        if (h[1] >= argc) continue;
        RValue* slot = acc->GetVariableSlot(h[0]);
        // The pointer is copied raw and the slot is given its own kind, so the collector has to be
        // told of the new reference through the explicit write barrier below.
        slot->ptr = args[h[1]].ptr;
        slot->flags = 0;
        slot->kind = KIND_ACCESSOR;
        if (args[h[1]].Kind() == KIND_OBJECT) GC_WriteBarrier(acc, args[h[1]].obj);
    }
    Value_SetObject(result, acc);
}

// Starts a for-in. Undefined, null and unset subjects produce no iterator and raise no error, and
// other values are converted to an object first, so a string or number is walked through its
// wrapper.
void ForInIterator(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    const uint32_t k = args[0].Kind();
    if (k == KIND_UNDEFINED || k == KIND_NULL || k == KIND_UNSET) {
        Value_Free(result);
        return;
    }
    RValue o;
    Value_InitUndefined(&o);
    // The conversion runs before result is touched, so a failed one leaves this function without
    // having released or changed result.
    if (F_JS_ToObject(&o, &args[0]) == 1) return JS_ThrowTypeError("Cannot convert argument of for-in loop to an object");
    Value_Free(result);
    // The state is allocated here and belongs to the iterator value. ForInDelete is its
    // counterpart and must be given that same value once the loop ends.
    result->owned = new ForInState(o.obj);
    result->flags = VALUE_FLAG_OWNED;
    result->kind = KIND_ITERATOR;
}

constexpr const char* kStackInbalance =
    "For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point";

// Fetches the next name into result. CPropertyIterator::Next returns true only with a string, so
// the loop can tell the end by result no longer holding one.
void ForInGetNext(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    if (args[0].Kind() != KIND_ITERATOR) {
        Error_Runtime("%s", kStackInbalance);
        Value_Free(result);
        return;
    }
    // The previous name is released first, because the iterator initialises its output on each
    // step as if it held nothing.
    Value_Free(result);
    auto* state = static_cast<ForInState*>(args[0].owned);
    if (!state->iterator.Next(result)) Value_Free(result);
}

// Ends a for-in by destroying its state. An undefined argument is accepted quietly, which makes a
// repeated call on the same value harmless, as the first call leaves it undefined.
void ForInDelete(RValue*, CInstance*, CInstance*, int, RValue* args) {
    if (args[0].Kind() == KIND_UNDEFINED) return;
    if (args[0].Kind() != KIND_ITERATOR) return Error_Runtime("%s", kStackInbalance);
    delete static_cast<ForInState*>(args[0].owned);
    // The pointer is cleared before the value is reset, so no copy of the deleted address remains
    // in the slot.
    args[0].owned = nullptr;
    Value_InitUndefined(&args[0]);
}

}  // namespace

void JS_BuiltinThis(RValue* result, CInstance* self, CInstance*, int, RValue*) { Value_SetObject(result, JS_AsObject(self)); }
void JS_BuiltinOther(RValue* result, CInstance*, CInstance* other, int, RValue*) { Value_SetObject(result, JS_AsObject(other)); }

// Binds the built-ins to the names under which script code looks them up. The strings are the link
// between the two sides, so renaming one here breaks scripts that call the old name.
void JS_RegisterRuntimeBuiltins() {
    Code_Function_Add("$PRINT", Print, 1, 1);
    // Four names share one handler, so each of them raises a runtime error with the script's text.
    for (const char* name : {"$FAIL", "$ERROR", "ERROR", "testFailed"}) Code_Function_Add(name, Fail, 1, 1);
    Code_Function_Add("@@typeof@@", TypeOf, 1, 1);
    Code_Function_Add("@@new@@", New, 1, 1);
    Code_Function_Add("@@delete@@", Delete, 1, 1);
    Code_Function_Add("@@try_hook@@", JS_TryHook, 2, 1);
    Code_Function_Add("@@try_unhook@@", JS_TryUnhook, 0, 1);
    Code_Function_Add("@@throw@@", JS_ThrowBuiltin, 1, 1);
    Code_Function_Add("@@finish_catch@@", JS_FinishCatch, 0, 1);
    Code_Function_Add("@@finish_finally@@", JS_FinishFinally, 0, 1);
    Code_Function_Add("@@script_ref@@", JS_ScriptRef, 0, 1);
    Code_Function_Add("@@instanceof@@", InstanceOf, 2, 1);
    Code_Function_Add("@@This@@", JS_BuiltinThis, 0, 1);
    Code_Function_Add("@@Null@@", Null, 0, 1);
    Code_Function_Add("@@Other@@", JS_BuiltinOther, 0, 1);
    Code_Function_Add("@@GlobalScope@@", GlobalScope, 0, 1);
    Code_Function_Add("@@NewZSLArray@@", NewZSLArray, 0, 1);
    Code_Function_Add("@@NewObject@@", NewObject, 0, 1);
    Code_Function_Add("@@NewProperty@@", NewProperty, 0, 1);
    Code_Function_Add("@@ForInIterator@@", ForInIterator, 0, 1);
    Code_Function_Add("@@ForInIteratorGetNext@@", ForInGetNext, 0, 1);
    Code_Function_Add("@@ForInIteratorDelete@@", ForInDelete, 0, 1);
}
