// script_error.cpp - error prototypes ("[[Error]]" class, so toString refuses them) and
// constructors; error objects themselves are made by the core's error routines.
#include "scriptlib/objects/script_error.h"

#include <cstring>
#include <iterator>
#include <string>

#include "runtime/gc/gc.h"
#include "runtime/script/script_convert.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_exception.h"
#include "runtime/script/script_function.h"
#include "runtime/script/script_property.h"
#include "scriptlib/library/script_library_util.h"

namespace {

// Builds the script error classes and gives their objects a text form. JS_Error_Setup walks a
// table of constructors; for each row JS_Error_BuildConstructor makes the prototype, stores it in
// the shared RuntimePrototypes and returns the constructor, which is then put on the global
// object. The Object prototype is read as the parent of Error, so it has to be set up earlier.
// JS_Error_toString reads name and message through PropertyText, which can run script getters.
constexpr uint32_t kErrorMethodFlags = PROP_CONFIGURABLE | PROP_WRITABLE;

std::string PropertyText(JXObjectBase* o, const char* name) {
    // A data property's raw value gains a reference here; a getter's answer already holds one.
    RValue raw;
    Value_InitUnset(&raw);
    JS_LookupProperty(o, &raw, name);
    JSHeldValue counted;
    if (JS_IsAccessorValue(&raw)) JS_CallGetter(o, &counted.v, &raw);
    else Value_CopyConstruct(&counted.v, &raw);
    // A property that does not exist comes back unset; it becomes undefined so that the string
    // conversion is given an ordinary script value.
    if (counted.v.Kind() == KIND_UNSET) Value_InitUndefined(&counted.v);
    JSHeldValue text;
    F_JS_ToString(&text.v, &counted.v);
    // t points into text, and the returned std::string copies the characters before text is
    // released.
    const char* t = Value_StringTextOrNull(&text.v);
    return t ? t : "";
}

}  // namespace

void JS_Error_toString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    JXObjectBase* o = JS_AsObject(self);
    if (!o || !o->ClassName() || std::strcmp(o->ClassName(), "Error") != 0) return JS_ThrowTypeError("NoMessage");
    const std::string name = PropertyText(o, "name");
    const std::string msg = PropertyText(o, "message");
    // The separator appears only between two non-empty parts: "TypeError" and "bad index" give
    // "TypeError: bad index", an empty message gives "TypeError" alone, and an empty name gives
    // the message alone.
    const std::string text = name.empty() ? msg : msg.empty() ? name : name + ": " + msg;
    Value_AssignString(result, text.c_str());
}

JXObjectBase* JS_Error_BuildConstructor(const char* name, JSNativeRoutine routine, JSConstructHook construct,
                                        JXScriptObject** prototypeOut, JXObjectBase* parent) {
    JSHeldValue holder;
    JXScriptObject* proto = JS_NewOrdinaryObject(&holder.v);
    JS_MakeOrdinary(proto, parent, "[[Error]]");
    *prototypeOut = proto;
    // Paired with the GC_PopContext at the end; an early return added in between would leave the
    // context pushed.
    GC_PushContext(proto);
    proto->AddString("name", name, kErrorMethodFlags);
    proto->AddString("message", "", kErrorMethodFlags);
    JS_Lib_AddFunction(proto, "toString", JS_Error_toString, 0, kErrorMethodFlags);
    JSHeldValue ctorValue;
    CScriptRef* ctor = JS_NewBuiltinFunction(&ctorValue.v, routine, 0, construct);
    // Prototype and constructor point at each other. Flags of 0 make this link neither writable,
    // configurable nor enumerable, while the constructor's own prototype member gets
    // kErrorMethodFlags.
    proto->AddValue("constructor", &ctorValue.v, 0);
    JS_SetObjectMember(ctor, JS_PrototypeMember(), proto, kErrorMethodFlags);
    GC_PopContext();
    return ctor;
}

void JS_Error_Setup() {
    RuntimePrototypes& p = JS_Prototypes();
    const struct {
        const char* name;
        JSNativeRoutine routine;
        JSConstructHook construct;
        JXScriptObject** prototype;
    } errors[] = {
        {"Error", JS_Error_Construct, JS_ConstructThrough<JS_Error_Construct>, &p.errorPrototype},
        {"EvalError", JS_EvalError_Construct, JS_ConstructThrough<JS_EvalError_Construct>, &p.evalErrorPrototype},
        {"RangeError", JS_RangeError_Construct, JS_ConstructThrough<JS_RangeError_Construct>, &p.rangeErrorPrototype},
        {"ReferenceError", JS_ReferenceError_Construct, JS_ConstructThrough<JS_ReferenceError_Construct>,
         &p.referenceErrorPrototype},
        {"SyntaxError", JS_SyntaxError_Construct, JS_ConstructThrough<JS_SyntaxError_Construct>, &p.syntaxErrorPrototype},
        {"TypeError", JS_TypeError_Construct, JS_ConstructThrough<JS_TypeError_Construct>, &p.typeErrorPrototype},
        {"URIError", JS_URIError_Construct, JS_ConstructThrough<JS_URIError_Construct>, &p.uriErrorPrototype},
    };
    // Each constructor goes to the global object as soon as it is made: held only here, it could
    // be collected while the next one is made.
    for (size_t i = 0; i < std::size(errors); ++i) {
        // Error has to stay the first row: its pass fills p.errorPrototype, which the later passes
        // read as their parent.
        JXObjectBase* ctor = JS_Error_BuildConstructor(errors[i].name, errors[i].routine, errors[i].construct,
                                                       errors[i].prototype, i == 0 ? p.objectPrototype : p.errorPrototype);
        // Without a global object the prototypes are still built and stored, but no constructor
        // gets a global name.
        if (p.globalObject) p.globalObject->AddObject(errors[i].name, ctor, 0);
    }
}
