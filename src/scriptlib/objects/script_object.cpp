// script_object.cpp - Object.prototype and the Object constructor. Property names come from the
// property iterator over own properties; names beginning "[[" are the engine's own and are never
// listed. Definitions of several properties convert every descriptor before defining any.
#include "scriptlib/objects/script_object.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/gc/gc.h"
#include "runtime/script/property_iterator.h"
#include "runtime/script/script_convert.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_exception.h"
#include "runtime/script/script_function.h"
#include "runtime/script/script_property.h"
#include "scriptlib/array/script_array.h"
#include "scriptlib/library/script_library_util.h"

namespace {

// Implements the script's Object: the methods its prototype offers and the static functions on its
// constructor, all installed by JS_Object_Setup. Prototype methods work on self, while the static
// ones that need an object take it from the first argument through RequireObject and stop if that
// has raised an error. Listing, defining, sealing and testing share helpers: OwnNames takes a
// snapshot of names, OwnProperty reads one property, and DefineHook picks the object's own way of
// defining. A property travels as one RValue whose flags hold its attributes, so the same value
// serves as a descriptor.
constexpr uint32_t kObjectMethodFlags = PROP_CONFIGURABLE | PROP_WRITABLE;

JXObjectBase* ObjectSelf(CInstance* self) { return JS_AsObject(self); }

// JS_IsArrayObject asks for a value, so the pointer is wrapped in a temporary one by hand. No
// reference is taken, and so none has to be released.
bool IsArray(JXObjectBase* o) {
    RValue v;
    v.flags = 0;
    v.kind = KIND_OBJECT;
    v.obj = o;
    return JS_IsArrayObject(&v);
}

bool IsIndexName(const std::string& name) {
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

// The first argument as an object, or null after a TypeError "NoMessage".
JXObjectBase* RequireObject(int32_t argc, RValue* args) {
    // The null test matters because JS_Object_getPrototypeOf answers an object value with a null
    // reference at the end of a chain. Handing that answer back to one of these functions gives
    // the TypeError.
    if (argc >= 1 && args[0].Kind() == KIND_OBJECT && args[0].obj) return args[0].obj;
    JS_ThrowTypeError("NoMessage");
    return nullptr;
}

// The own property names of obj in iterator order, "[[" names left out.
std::vector<std::string> OwnNames(JXObjectBase* obj, bool enumerableOnly) {
    // The names are copied into strings, so callers can redefine properties or run script while
    // they walk the list without disturbing an iterator.
    std::vector<std::string> names;
    CPropertyIterator it(obj, enumerableOnly);
    RValue name;
    Value_InitUndefined(&name);
    while (it.Next(&name)) {
        const char* t = Value_StringTextOrNull(&name);
        if (t && std::strncmp(t, "[[", 2) != 0) names.emplace_back(t);
        Value_Free(&name);
    }
    return names;
}

void OwnProperty(JXObjectBase* obj, RValue* out, const char* name) {
    JSGetOwnPropertyHook hook = JS_ResolveGetOwnHook(obj);
    // This initialises out without freeing it, so the caller must not pass a value that still
    // holds a reference. An object without a hook leaves it unset, which reads as absent.
    Value_InitUnset(out);
    if (hook) hook(obj, out, name);
}

JSDefineOwnPropertyHook DefineHook(JXObjectBase* obj) {
    JSDefineOwnPropertyHook hook = JS_ResolveDefineHook(obj);
    // Objects without a hook of their own get the general definition routine, so the result is
    // never null and can be called directly.
    return hook ? hook : JS_DefineOwnProperty;
}

// A property's value with a reference of its own: a data property's raw value gains it here, a
// getter's answer already holds it; unset when absent.
void CountedProperty(JXObjectBase* o, const char* name, RValue* out) {
    RValue raw;
    Value_InitUnset(&raw);
    JS_LookupProperty(o, &raw, name);
    Value_Free(out);
    if (JS_IsAccessorValue(&raw)) JS_CallGetter(o, out, &raw);
    else Value_CopyConstruct(out, &raw);
}

// The text of a name argument; false after the conversion failed (TypeError thrown or pending).
bool NameText(const RValue* v, std::string* out, const char* failure) {
    JSHeldValue s;
    const int32_t rc = F_JS_ToString(&s.v, v);
    // Only code 1 still needs an exception raised. With any other failure one is already pending,
    // and a second must not replace it. *out is written only on success.
    if (rc == 1) JS_ThrowTypeError(failure);
    if (rc != 0) return false;
    const char* t = Value_StringTextOrNull(&s.v);
    *out = t ? t : "";
    return true;
}

}  // namespace

void JS_Object_Construct(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc >= 1) {
        switch (args[0].Kind()) {
            case KIND_NUMBER: case KIND_STRING: case KIND_INT32: case KIND_INT64: case KIND_BOOL:
                if (F_JS_ToObject(result, &args[0]) != 0) JS_ThrowTypeError("Could not convert argument to new Object");
                return;
            // An object argument is answered as itself, not copied, so new Object(o) is o.
            // undefined, null and other kinds not listed leave the switch and get a fresh object
            // below.
            case KIND_OBJECT: Value_Assign(result, &args[0]); return;
            default: break;
        }
    }
    Value_Free(result);
    JS_NewOrdinaryObject(result);
}

void JS_Object_toString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    JXObjectBase* o = ObjectSelf(self);
    // An object of class "Error" gives "[object Error]"; a missing object or class name leaves
    // that part empty.
    Value_AssignString(result, (std::string("[object ") + (o && o->ClassName() ? o->ClassName() : "") + "]").c_str());
}

void JS_Object_toLocaleString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    RValue f;
    Value_InitUnset(&f);
    // The method is looked up by name instead of calling JS_Object_toString, so an object with its
    // own toString has that one used here too.
    JS_LookupProperty(ObjectSelf(self), &f, "toString");
    if (!JS_IsCallable(&f) || f.Kind() != KIND_OBJECT) return JS_ThrowTypeError("NoMessage");
    JS_CallScriptFunction(ObjectSelf(self), result, f.obj, 0, nullptr);
}

void JS_Object_valueOf(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) { Value_SetObject(result, ObjectSelf(self)); }

namespace {

// The own property a name argument names (unset when none or after a failed conversion).
bool OwnByArgument(CInstance* self, int32_t argc, RValue* args, RValue* out) {
    Value_InitUnset(out);
    RValue undefinedValue;
    Value_InitUndefined(&undefinedValue);
    std::string name;
    // A missing argument is converted like undefined, so hasOwnProperty() asks for a property
    // called "undefined". On false the error has been raised, and callers return without writing
    // their result.
    if (!NameText(argc >= 1 ? &args[0] : &undefinedValue, &name, "NoMessage")) return false;
    OwnProperty(ObjectSelf(self), out, name.c_str());
    return true;
}

}  // namespace

void JS_Object_hasOwnProperty(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    RValue own;
    if (!OwnByArgument(self, argc, args, &own)) return;
    // Only unset means absent: a property that exists and holds undefined still answers true.
    Value_SetBool(result, own.Kind() != KIND_UNSET);
}

void JS_Object_propertyIsEnumerable(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    RValue own;
    if (!OwnByArgument(self, argc, args, &own)) return;
    const bool present = own.Kind() != KIND_UNSET && own.Kind() != KIND_UNDEFINED;
    Value_SetReal(result, present && (own.flags & PROP_ENUMERABLE) ? 1 : 0);
}

void JS_Object_isPrototypeOf(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    Value_SetBool(result, false);
    if (argc < 1 || args[0].Kind() != KIND_OBJECT || !args[0].obj) return;
    // The walk starts at the argument's prototype, not at the argument, so an object is not its
    // own prototype. A chain that ends in null leaves the false written above.
    for (JXObjectBase* p = args[0].obj->Prototype(); p; p = p->Prototype())
        if (p == ObjectSelf(self)) return Value_SetBool(result, true);
}

void JS_Object_getPrototypeOf(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    JXObjectBase* o = RequireObject(argc, args);
    if (!o) return;
    // A missing link is an object value with a null reference, not a null value.
    Value_Free(result);
    // The value is written field by field, after the old content was freed; flags of 0 mean the
    // answer carries no property attributes.
    result->flags = 0;
    result->kind = KIND_OBJECT;
    result->obj = o->Prototype();
}

void JS_Object_getOwnPropertyDescriptor(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    JXObjectBase* o = RequireObject(argc, args);
    if (!o) return;
    RValue undefinedValue;
    Value_InitUndefined(&undefinedValue);
    std::string name;
    // The name is converted before the property is read, since converting an object can run script
    // that changes o.
    if (!NameText(argc >= 2 ? &args[1] : &undefinedValue, &name, "Could not convert property name to a string")) return;
    RValue own;
    JS_GetOwnProperty(o, &own, name.c_str());
    JS_FromPropertyDescriptor(result, &own);
}

namespace {

void NamesArray(RValue* result, int32_t argc, RValue* args, bool enumerableOnly) {
    JXObjectBase* o = RequireObject(argc, args);
    if (!o) return;
    const std::vector<std::string> names = OwnNames(o, enumerableOnly);
    JSHeldValue out;
    JXScriptObject* store = JS_Array_Store(JS_NewArrayObject(&out.v, static_cast<uint32_t>(names.size())));
    // Each string made below is written straight into the store, which therefore stays in the
    // collector's context until the loop is done.
    GC_PushContext(store);
    for (size_t i = 0; i < names.size(); ++i) {
        Value_AssignString(&store->slots[i], names[i].c_str());
        // The elements get all three attributes, so script can list, change and delete the names
        // in the returned array like ordinary elements.
        store->slots[i].flags = PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE;
    }
    store->slotCount = static_cast<int32_t>(names.size());
    GC_PopContext();
    // The swap hands over the finished array and leaves the old result in out to be released.
    // Until here result is untouched, so the early return above does not disturb it.
    std::swap(*result, out.v);
}

}  // namespace

void JS_Object_getOwnPropertyNames(RValue* r, CInstance*, CInstance*, int32_t n, RValue* a) { NamesArray(r, n, a, false); }

void JS_Object_keys(RValue* r, CInstance*, CInstance*, int32_t n, RValue* a) { NamesArray(r, n, a, true); }

namespace {

// Converts every own enumerable property of `props` to a descriptor, then defines them all on o.
// Nothing is defined when one descriptor is malformed.
bool DefineAll(JXObjectBase* o, const RValue* propsArg) {
    // Holds the converted object for the whole routine; for a primitive argument this may be the
    // only reference to its box. undefined and null are refused before any conversion is tried.
    JSHeldValue props;
    if (propsArg->Kind() == KIND_UNDEFINED || propsArg->Kind() == KIND_NULL || F_JS_ToObject(&props.v, propsArg) != 0 ||
        props.v.Kind() != KIND_OBJECT || !props.v.obj) {
        JS_ThrowTypeError("NoMessage");
        return false;
    }
    const std::vector<std::string> names = OwnNames(props.v.obj, true);
    // Held and rooted: a later field's getter, or a descriptor's, runs script that may collect or
    // throw while the earlier descriptors wait.
    JSHeldValues descriptors(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        JSHeldValue field;
        // This may run a getter, which is why every field is read in this first loop, before o is
        // changed.
        CountedProperty(props.v.obj, names[i].c_str(), &field.v);
        if (JS_ToPropertyDescriptor(&descriptors.values[i], &field.v) != 0) {
            JS_ThrowTypeError("NoMessage");
            return false;
        }
    }
    for (size_t i = 0; i < names.size(); ++i) {
        // A refused definition stops the loop, but the properties defined before it stay on o: if
        // the third of five is refused, two are defined and the last two are not tried. Any answer
        // other than JS_DEFINE_THROW counts as done.
        if (DefineHook(o)(o, names[i].c_str(), &descriptors.values[i], true) == JS_DEFINE_THROW) {
            JS_ThrowTypeError("NoMessage");
            return false;
        }
    }
    return true;
}

}  // namespace

void JS_Object_create(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const bool isNull = argc >= 1 && args[0].Kind() == KIND_NULL;
    // null is the one value other than an object that is accepted, and it makes an object without
    // a prototype. A missing argument is an error, not a null.
    if (!isNull && (argc < 1 || args[0].Kind() != KIND_OBJECT)) return JS_ThrowTypeError("NoMessage");
    JSHeldValue out;
    JXScriptObject* o = JS_NewOrdinaryObject(&out.v);
    o->prototype = isNull ? nullptr : args[0].obj;
    // The prototype is stored directly into the field, so the collector has to be told of the new
    // link here.
    if (o->prototype) GC_WriteBarrier(o, o->prototype);
    // An explicit undefined counts as no properties, but null reaches DefineAll and raises a
    // TypeError. On failure result is left alone and the new object goes away with out.
    if (argc >= 2 && args[1].Kind() != KIND_UNDEFINED && !DefineAll(o, &args[1])) return;
    std::swap(*result, out.v);
}

void JS_Object_defineProperty(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    JXObjectBase* o = RequireObject(argc, args);
    if (!o) return;
    RValue undefinedValue;
    Value_InitUndefined(&undefinedValue);
    std::string name;
    if (!NameText(argc >= 2 ? &args[1] : &undefinedValue, &name, "NoMessage")) return;
    JSHeldValue desc;
    // The name has been converted by now, so when both arguments are bad the error for the name is
    // the one script sees.
    if (JS_ToPropertyDescriptor(&desc.v, argc >= 3 ? &args[2] : &undefinedValue) != 0) return JS_ThrowTypeError("NoMessage");
    if (DefineHook(o)(o, name.c_str(), &desc.v, true) == JS_DEFINE_THROW) return JS_ThrowTypeError("NoMessage");
    // Answers the object that was passed in, not a copy, so calls can be chained.
    Value_SetObject(result, o);
}

void JS_Object_defineProperties(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    JXObjectBase* o = RequireObject(argc, args);
    if (!o) return;
    RValue undefinedValue;
    Value_InitUndefined(&undefinedValue);
    // A missing second argument becomes undefined, which DefineAll refuses with a TypeError.
    if (!DefineAll(o, argc >= 2 ? &args[1] : &undefinedValue)) return;
    Value_SetObject(result, o);
}

void JS_Object_preventExtensions(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    JXObjectBase* o = RequireObject(argc, args);
    if (!o) return;
    o->flags &= ~OBJECT_FLAG_EXTENSIBLE;
    // A mask of 0 takes no attribute from the elements. The call is still made because an array
    // keeps its elements in a store apart from the object's members.
    if (IsArray(o)) JS_Array_Restrict(o, 0);
    Value_SetObject(result, o);
}

namespace {

void Restrict(RValue* result, int32_t argc, RValue* args, uint32_t cleared) {
    JXObjectBase* o = RequireObject(argc, args);
    if (!o) return;
    const bool array = IsArray(o);
    if (array) JS_Array_Restrict(o, cleared);  // the elements live in the store, not as members
    for (const std::string& name : OwnNames(o, false)) {
        // Element names were dealt with by JS_Array_Restrict above; "length" and other named
        // members of an array still go through the loop.
        if (array && IsIndexName(name)) continue;
        RValue own;
        OwnProperty(o, &own, name.c_str());
        if (own.Kind() == KIND_UNSET) continue;
        RValue desc = own;
        // Only the bits in cleared go; value and other attributes are defined again as they were.
        // Freezing a property that is enumerable, configurable and writable leaves it enumerable
        // only.
        desc.flags &= ~cleared;
        if (JS_DefineOwnProperty(o, name.c_str(), &desc, true) == JS_DEFINE_THROW) return JS_ThrowTypeError("NoMessage");
    }
    // Cleared last, so a definition refused in the loop returns with this flag untouched, although
    // properties handled earlier are already restricted.
    o->flags &= ~OBJECT_FLAG_EXTENSIBLE;
    Value_SetObject(result, o);
}

}  // namespace

// Writable is not cleared, so a sealed property can still be given a new value; freezing clears
// both attributes.
void JS_Object_seal(RValue* r, CInstance*, CInstance*, int32_t n, RValue* a) { Restrict(r, n, a, PROP_CONFIGURABLE); }

void JS_Object_freeze(RValue* r, CInstance*, CInstance*, int32_t n, RValue* a) { Restrict(r, n, a, PROP_CONFIGURABLE | PROP_WRITABLE); }

namespace {

void TestRestricted(RValue* result, int32_t argc, RValue* args, bool frozen) {
    JXObjectBase* o = RequireObject(argc, args);
    if (!o) return;
    Value_SetBool(result, false);
    for (const std::string& name : OwnNames(o, true)) {
        RValue own;
        OwnProperty(o, &own, name.c_str());
        if (own.flags & PROP_CONFIGURABLE) return;
        // Writable says nothing about a getter and setter pair, so an accessor does not stop an
        // object from counting as frozen.
        if (frozen && (own.flags & PROP_WRITABLE) && !JS_IsAccessorValue(&own)) return;
    }
    // Restricted properties alone are not enough. A fresh empty object passes the loop but is
    // extensible, so it answers false; after preventExtensions it counts as both sealed and
    // frozen.
    Value_SetBool(result, !o->IsExtensible());
}

}  // namespace

void JS_Object_isSealed(RValue* r, CInstance*, CInstance*, int32_t n, RValue* a) { TestRestricted(r, n, a, false); }

void JS_Object_isFrozen(RValue* r, CInstance*, CInstance*, int32_t n, RValue* a) { TestRestricted(r, n, a, true); }

void JS_Object_isExtensible(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    JXObjectBase* o = RequireObject(argc, args);
    if (o) Value_SetBool(result, o->IsExtensible());
}

namespace {

struct Method {
    const char* name;
    JSNativeRoutine routine;
    int32_t length;
};

// The flags leave out PROP_ENUMERABLE, so the installed methods do not turn up in Object.keys,
// while script may still replace or delete them.
void InstallMethods(JXObjectBase* target, const Method* methods, size_t count) {
    for (size_t i = 0; i < count; ++i)
        JS_Lib_AddFunction(target, methods[i].name, methods[i].routine, methods[i].length, kObjectMethodFlags);
}

}  // namespace

void JS_Object_Call(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    if (argc >= 1 && args[0].Kind() != KIND_UNDEFINED && args[0].Kind() != KIND_NULL && args[0].Kind() != KIND_UNSET) {
        // Only code 1 is turned into a TypeError here, following the rule in NameText.
        if (JS_Object_ToObject(result, self, other, argc, args) == 1) JS_ThrowTypeError("NoMessage");
        return;
    }
    Value_Free(result);
    JS_NewOrdinaryObject(result);
}

void JS_Object_Setup() {
    RuntimePrototypes& p = JS_Prototypes();
    JSHeldValue holder;
    JXScriptObject* proto = JS_NewOrdinaryObject(&holder.v);
    // The null parent makes this object the end of the prototype chain, where walks such as the
    // one in JS_Object_isPrototypeOf stop.
    JS_MakeOrdinary(proto, nullptr, "[[Object]]");
    p.objectPrototype = proto;
    if (p.functionPrototype) {
        // Function.prototype is made before this object exists, so its parent link is filled in
        // now. It is a direct store and needs the write barrier after it.
        p.functionPrototype->prototype = proto;
        GC_WriteBarrier(p.functionPrototype, proto);
    }
    GC_PushContext(proto);
    JSHeldValue heldCtor;
    RValue& ctorValue = heldCtor.v;
    CScriptRef* ctor = JS_NewBuiltinFunction(&ctorValue, JS_Object_Call, 1, JS_ConstructThrough<JS_Object_Construct>);
    JS_SetObjectMember(ctor, JS_PrototypeMember(), proto, kObjectMethodFlags);
    // Unlike the link on the error prototypes, this one can be overwritten or deleted by script,
    // since it takes the method flags.
    proto->AddValue("constructor", &ctorValue, kObjectMethodFlags);
    static const Method protoMethods[] = {
        {"toString", JS_Object_toString, 0},           {"toLocaleString", JS_Object_toLocaleString, 0},
        {"valueOf", JS_Object_valueOf, 0},             {"hasOwnProperty", JS_Object_hasOwnProperty, 0},
        {"isPrototypeOf", JS_Object_isPrototypeOf, 0}, {"propertyIsEnumerable", JS_Object_propertyIsEnumerable, 0},
    };
    InstallMethods(proto, protoMethods, std::size(protoMethods));
    static const Method staticMethods[] = {
        {"getPrototypeOf", JS_Object_getPrototypeOf, 1},
        {"getOwnPropertyDescriptor", JS_Object_getOwnPropertyDescriptor, 2},
        {"getOwnPropertyNames", JS_Object_getOwnPropertyNames, 1},
        {"create", JS_Object_create, 2},
        {"defineProperty", JS_Object_defineProperty, 3},
        {"defineProperties", JS_Object_defineProperties, 2},
        {"seal", JS_Object_seal, 1},
        {"freeze", JS_Object_freeze, 1},
        {"preventExtensions", JS_Object_preventExtensions, 1},
        {"isSealed", JS_Object_isSealed, 1},
        {"isFrozen", JS_Object_isFrozen, 1},
        {"isExtensible", JS_Object_isExtensible, 1},
        {"keys", JS_Object_keys, 1},
    };
    // These go on the constructor itself, so script calls Object.keys(o), whereas the first table
    // goes on the prototype and is reached as o.toString().
    InstallMethods(ctor, staticMethods, std::size(staticMethods));
    if (p.globalObject) p.globalObject->AddValue("Object", &ctorValue, 0);
    GC_PopContext();
}
