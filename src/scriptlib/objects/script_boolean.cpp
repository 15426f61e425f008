// script_boolean.cpp - Boolean.prototype is itself a Boolean object holding false.
#include "scriptlib/objects/script_boolean.h"

#include <cstring>

#include "runtime/gc/gc.h"
#include "runtime/script/script_exception.h"
#include "runtime/script/script_function.h"
#include "runtime/script/script_property.h"
#include "scriptlib/library/script_library_util.h"

namespace {

// The "[[PrimitiveValue]]" of a Boolean self; null after the TypeError or when it was deleted.
RValue* PrimitiveOf(CInstance* self, const char* failure, bool* isBoolean) {
    // Null is returned both for a wrong self and for a Boolean without its primitive. isBoolean
    // tells the two apart: false means that the TypeError has already been raised.
    JXObjectBase* o = JS_AsObject(self);
    *isBoolean = o && o->ClassName() && std::strcmp(o->ClassName(), "Boolean") == 0;
    if (!*isBoolean) {
        JS_ThrowTypeError(failure);
        return nullptr;
    }
    RValue* v = o->HasVariable("[[PrimitiveValue]]") ? o->FindVariable("[[PrimitiveValue]]") : nullptr;
    // A slot that exists but is unset counts the same as a missing one.
    return v && v->Kind() != KIND_UNSET ? v : nullptr;
}

}  // namespace

void JS_Boolean_toString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    bool isBoolean = false;
    RValue* v = PrimitiveOf(self, "Boolean.toString : object is not a Boolean", &isBoolean);
    // The TypeError is already pending, so result is left alone.
    if (!isBoolean) return;
    // A Boolean object whose primitive was deleted still gets a text here instead of an error.
    Value_AssignString(result, !v ? "unknown-bool" : (v->val != 0 ? "true" : "false"));
}

void JS_Boolean_valueOf(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    bool isBoolean = false;
    RValue* v = PrimitiveOf(self, "Boolean.valueOf : object is not a Boolean", &isBoolean);
    // Testing v alone covers both null cases; without a primitive, result is not written.
    if (v) Value_SetBool(result, v->v64 != 0);
}

void JS_Boolean_Setup() {
    RuntimePrototypes& p = JS_Prototypes();
    JSHeldValue holder;
    JXScriptObject* proto = JS_NewOrdinaryObject(&holder.v);
    proto->SetClassName("Boolean");
    p.booleanPrototype = proto;
    // Keeps the prototype registered with the collector while the calls below allocate functions
    // and members. It must be matched by the GC_PopContext at the end.
    GC_PushContext(proto);
    proto->AddBool("[[PrimitiveValue]]", false, 0);
    JS_Lib_AddFunction(proto, "toString", JS_Boolean_toString, 0, 0);
    JS_Lib_AddFunction(proto, "valueOf", JS_Boolean_valueOf, 0, 0);
    JSHeldValue ctorValue;
    CScriptRef* ctor = JS_NewBuiltinFunction(&ctorValue.v, JS_Boolean_Call, 0, JS_ConstructThrough<JS_Boolean_Construct>);
    JS_SetObjectMember(ctor, JS_PrototypeMember(), proto, PROP_CONFIGURABLE | PROP_WRITABLE);
    // The same constructor value goes into the prototype and, if a global object exists already,
    // under the global name, so both refer to one function.
    proto->AddValue("constructor", &ctorValue.v, 0);
    if (p.globalObject) p.globalObject->AddValue("Boolean", &ctorValue.v, 0);
    GC_PopContext();
}
