// script_core.cpp - the standard prototypes, ordinary objects, and the hooks the core installs
// so that value conversions and display texts of objects go through ToPrimitive.
#include "runtime/script/script_core.h"

#include "runtime/gc/gc.h"
#include "runtime/object/object_services.h"
#include "runtime/script/script_convert.h"
#include "runtime/script/script_exception.h"
#include "runtime/script/script_function.h"
#include "runtime/script/script_property.h"
#include "runtime/value/value_script_hooks.h"

namespace {

// The one table behind JS_Prototypes(). It is read each time an object is made, so an object
// created before the set-ups fill it gets a null prototype.
RuntimePrototypes g_prototypes;

int HookToNumber(RValue* out, const RValue* v) {
    // The value layer hands a raw out; the conversions release what out holds.
    Value_InitUndefined(out);
    const int answer = F_JS_ToNumber(out, v);
    // A failed conversion may leave another kind in out; the caller then reads 0, while the answer
    // (1 or 2) still tells of the failure.
    if (out->Kind() != KIND_NUMBER) Value_SetReal(out, 0);
    return answer;
}

// False means there is no callable toString and result was left untouched. True means only that
// the call was made: if it threw, the pending flag tells.
bool HookCallToString(JXObjectBase* obj, RValue* result) {
    RValue f;
    JS_GetProperty(obj, &f, "toString");
    if (!JS_IsCallable(&f)) return false;
    Value_InitUndefined(result);
    JS_CallScriptFunction(obj, result, f.obj, 0, nullptr);
    return true;
}

}  // namespace

RuntimePrototypes& JS_Prototypes() { return g_prototypes; }

void JS_MakeOrdinaryOfClass(JXScriptObject* obj, JXObjectBase* prototype, const JXObjectClass* objectClass) {
    obj->prototype = prototype;
    // The prototype is stored directly in the field, so the collector has to be told of the new
    // reference.
    GC_WriteBarrier(obj, prototype);
    obj->flags |= OBJECT_FLAG_EXTENSIBLE;
    obj->objectClass = objectClass;
}

void JS_MakeOrdinary(JXScriptObject* obj, JXObjectBase* prototype, const char* className) {
    // The class name varies by caller, so the record is interned on each call.
    JS_MakeOrdinaryOfClass(obj, prototype,
                           JXObjectClass_Intern({className, JS_DefaultGetOwnProperty, JS_DefaultDeleteProperty, JS_DefineOwnProperty}));
}

JXScriptObject* JS_NewOrdinaryObject(RValue* out) {
    // Made for every plain object: its class record is looked up once.
    static const JXObjectClass* const kObjectClass =
        JXObjectClass_Intern({"Object", JS_DefaultGetOwnProperty, JS_DefaultDeleteProperty, JS_DefineOwnProperty});
    JXScriptObject* obj = Value_SetNewObject(out);
    // The prototype is read afresh, unlike the class record, because start-up and shutdown reset
    // the table.
    if (obj) JS_MakeOrdinaryOfClass(obj, g_prototypes.objectPrototype, kObjectClass);
    return obj;
}

void ScriptCore_Init() {
    // This empties the table, so it must run before the standard objects' set-ups fill it.
    g_prototypes = RuntimePrototypes{};
    JS_ResetExceptionState();
    ValueScriptHooks& hooks = Value_ScriptHooks();
    hooks.toNumber = HookToNumber;
    hooks.isCallable = JS_IsCallable;
    hooks.callToString = HookCallToString;
    // Changed as a copy and set back whole, which keeps the services not named here.
    ObjectServices services = Object_Services();
    services.lookupProperty = [](JXObjectBase* obj, const char* name, RValue* out) { JS_LookupProperty(obj, out, name); };
    services.isCallable = JS_IsCallable;
    services.callValue = [](JXObjectBase* self, const RValue* fn) {
        RValue discard;
        Value_InitUndefined(&discard);
        // A value that is no function is skipped without an error.
        JS_CallValueIfFunction(self, &discard, fn, 0, nullptr);
        Value_Free(&discard);
    };
    Object_SetServices(&services);
}

void ScriptCore_Shutdown() {
    ValueScriptHooks& hooks = Value_ScriptHooks();
    hooks.toNumber = nullptr;
    hooks.isCallable = nullptr;
    hooks.callToString = nullptr;
    ObjectServices services = Object_Services();
    services.lookupProperty = nullptr;
    services.isCallable = nullptr;
    services.callValue = nullptr;
    Object_SetServices(&services);
    // Installed by the standard objects rather than by ScriptCore_Init, so a restart needs their
    // set-up again.
    JS_SetComparisonHooks(nullptr);
    JS_ResetExceptionState();
    g_prototypes = RuntimePrototypes{};
}
