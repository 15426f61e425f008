// script_property.cpp - the property protocol and the ordinary objects' hooks. Own reads hand out
// raw copies (no references), so reads cost no counting; writes copy with references.
#include "runtime/script/script_property.h"

#include <cstdlib>
#include <cstring>

#include "runtime/gc/gc.h"
#include "runtime/object/object_services.h"
#include "runtime/object/script_ref.h"
#include "runtime/object/variable_map.h"
#include "runtime/script/script_convert.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_exception.h"
#include "runtime/script/script_function.h"
#include "runtime/support/error.h"
#include "runtime/support/seam_registry.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/native_frame.h"

namespace {

// Optional array routines installed through JS_SetElementHooks. Callers test each pointer before
// use, so with none installed array writes fall back to the ordinary define or to a write by name.
Seam<ScriptElementHooks> g_elementHooks{"JS_SetElementHooks"};

// Gives -1 for a null name or while the find service is not installed. Callers treat a negative id
// as "no such member", so both cases read as absence.
int32_t NameFind(JXObjectBase* obj, const char* name) {
    auto find = Object_Services().find;
    return find && name ? find(obj, name) : -1;
}

int32_t NameSlotFor(JXObjectBase* obj, const char* name) {
    auto slotFor = Object_Services().slotFor;
    return slotFor && name ? slotFor(obj, name) : -1;
}

// The member of an id without creating it; null when absent.
RValue* MemberOrNull(JXObjectBase* obj, int32_t id) {
    // The id check comes first because NameFind reports a missing name as -1. Direct slots are
    // tried before the map, and an id at or past SlotCount() falls through to the map lookup.
    if (id < 0) return nullptr;
    if (RValue* slots = obj->Slots(); slots && id < obj->SlotCount()) return &slots[id];
    const CVariableMap* map = CScriptRef_BirthMembers(obj);
    return map ? map->FindEntry(id) : nullptr;
}

// An empty string passes as digits, so a caller that needs an index must also test for a non-empty
// name, as JS_DefaultDeleteProperty does.
bool IsDigits(const char* p) {
    if (!p) return false;
    for (; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// An object without a class name matches nothing; the null test keeps strcmp from reading a null
// pointer.
bool ClassIs(const JXObjectBase* obj, const char* name) {
    return obj->ClassName() && std::strcmp(obj->ClassName(), name) == 0;
}

JXScriptObject* ElementStore(JXObjectBase* obj) {
    RValue* m = MemberOrNull(obj, JS_MEMBER_ELEMENTS);
    // The store is a plain record the array made; an instance is never one.
    return m && m->Kind() == KIND_OBJECT && m->obj ? m->obj->AsScriptObject() : nullptr;
}

// Copies a whole value (kind, flags, payload) into a member slot with references; the slot's
// container is the pushed collector context.
void StoreWhole(RValue* slot, const RValue* value) { Value_Assign(slot, value); }

}  // namespace

// Passing null resets every hook to empty; otherwise the struct is copied, so the caller's copy
// need not outlive this call.
void JS_SetElementHooks(const ScriptElementHooks* hooks) { g_elementHooks = hooks ? *hooks : ScriptElementHooks{}; }

// The nearest hook on the prototype chain wins, starting with the object itself, so an object
// without its own hook behaves like its prototype. Null means no object on the chain has one, and
// JS_GetOwnProperty then reports the property as absent.
JSGetOwnPropertyHook JS_ResolveGetOwnHook(JXObjectBase* obj) {
    for (JXObjectBase* o = obj; o; o = o->Prototype())
        if (o->GetOwnPropertyHook()) return o->GetOwnPropertyHook();
    return nullptr;
}

JSDeletePropertyHook JS_ResolveDeleteHook(JXObjectBase* obj) {
    for (JXObjectBase* o = obj; o; o = o->Prototype())
        if (o->DeletePropertyHook()) return o->DeletePropertyHook();
    return nullptr;
}

// Unlike the other two resolvers this one does not return null: the ordinary define is the
// fallback, which lets JS_DefineThroughHook call the result unchecked.
JSDefineOwnPropertyHook JS_ResolveDefineHook(JXObjectBase* obj) {
    for (JXObjectBase* o = obj; o; o = o->Prototype())
        if (o->DefineOwnPropertyHook()) return o->DefineOwnPropertyHook();
    return JS_DefineOwnProperty;
}

bool JS_IsAccessorValue(const RValue* v) {
    return v->Kind() == KIND_OBJECT && v->obj && v->obj->objectKind == OBJECT_KIND_ACCESSOR;
}

// Unset means the property does not exist, while undefined is a real value. A property holding
// undefined therefore counts as data here.
bool JS_IsDataValue(const RValue* v) { return v->Kind() != KIND_UNSET && !JS_IsAccessorValue(v); }

bool JS_IsAbsentValue(const RValue* v) { return v->Kind() == KIND_UNSET; }

// `out` is overwritten without being freed and receives a raw copy. It must not hold a reference
// on entry, and the caller must not release it afterwards.
void JS_DefaultGetOwnProperty(JXObjectBase* obj, RValue* out, const char* name) {
    Value_InitUnset(out);
    // An object with no members at all is answered before the name is turned into a member number.
    if (!obj->variableMap && !CScriptRef_BirthMembers(obj)) return;
    int32_t id = NameSlotFor(obj, name);
    if (id < 0) return;
    if (const RValue* found = obj->variableMap->FindEntry(id)) *out = *found;
}

void JS_GetOwnProperty(JXObjectBase* obj, RValue* out, const char* name) {
    JSGetOwnPropertyHook hook = JS_ResolveGetOwnHook(obj);
    if (hook) hook(obj, out, name);
    else Value_InitUnset(out);
}

// Each object on the chain is asked through its own resolved hook, and the first answer that is
// not unset ends the walk. A property holding undefined on the object thus hides a prototype's
// property of the same name.
void JS_LookupProperty(JXObjectBase* obj, RValue* out, const char* name) {
    for (JXObjectBase* o = obj; o; o = o->Prototype()) {
        JS_GetOwnProperty(o, out, name);
        if (out->Kind() != KIND_UNSET) return;
    }
    Value_InitUnset(out);
}

// Data values come back as raw copies, while an accessor is replaced by its getter's result. The
// getter runs with `obj` as self even when the accessor was found on a prototype.
void JS_GetProperty(JXObjectBase* obj, RValue* out, const char* name) {
    JS_LookupProperty(obj, out, name);
    if (!JS_IsAccessorValue(out)) return;
    // `out` is both the lookup result and the getter's target, so the pair is copied aside before
    // `out` is reset. A pair without a getter leaves the undefined set here.
    RValue accessor = *out;
    const RValue* getter = MemberOrNull(accessor.obj, JS_ACCESSOR_GETTER);
    Value_InitUndefined(out);
    if (getter && getter->Kind() != KIND_UNDEFINED && getter->Kind() != KIND_UNSET)
        JS_CallGetter(obj, out, &accessor);
}

namespace {

// The three routes of a getter or setter call; `arg` null for a getter.
void CallAccessorHalf(JXObjectBase* self, RValue* out, RValue* arg, const RValue* accessor, int32_t half) {
    if (!JS_IsAccessorValue(accessor)) return;
    const RValue* member = MemberOrNull(accessor->obj, half);
    // A missing half is not an error: a read clears `out`, and a write is silently dropped.
    if (!member || member->Kind() == KIND_UNSET) {
        if (!arg) Value_Free(out);
        return;
    }
    if (!member->ptr) return;
    auto* fn = static_cast<JXObjectBase*>(member->ptr);
    auto* ref = fn->objectKind == OBJECT_KIND_FUNCTION ? static_cast<CScriptRef*>(fn) : nullptr;
    RValue discard;
    Value_InitUndefined(&discard);
    // A setter's return value goes to a local that is freed below, so the caller sees no result
    // from it; a getter writes straight into `out`.
    RValue* target = arg ? &discard : out;
    const int32_t argc = arg ? 1 : 0;
    // The routes are tried in order: script function, native routine, then engine-variable
    // accessor. A function with a script but no installed runner does nothing, since the later
    // routes belong to the else branches.
    if (ref && ref->script) {
        if (ScriptRunner run = JS_GetScriptRunner()) {
            GC_PushContext(self);
            run(ref, self, target, argc, arg);
            GC_PopContext();
        }
    } else if (ref && ref->nativeRoutine) {
        GC_PushContext(self);
        NativeFrame_Run(target, arg, argc, [&] { ref->nativeRoutine(target, JS_AsInstance(self), JS_AsInstance(self), argc, arg); });
        GC_PopContext();
    } else {
        // An engine-variable accessor gets one value pointer for both directions: the value to
        // write for a setter, the place for the result for a getter. The array index is always 0.
        RValue* cpp = fn->FindVariable("[[Call_Cpp_Builtin]]");
        if (cpp && cpp->Kind() == KIND_PTR && cpp->ptr) {
            auto accessorFn = reinterpret_cast<JSCppAccessor>(cpp->ptr);
            GC_PushContext(self);
            accessorFn(JS_AsInstance(self), 0, arg ? arg : out);
            GC_PopContext();
        }
    }
    // Released before the pending-exception check below, which may leave this function.
    Value_Free(&discard);
    // Native code that read or wrote through the accessor goes no further past its exception.
    NativeFrame_LeaveIfPending(JS_ExceptionPending());
}

}  // namespace

void JS_CallGetter(JXObjectBase* self, RValue* out, const RValue* accessor) {
    CallAccessorHalf(self, out, nullptr, accessor, JS_ACCESSOR_GETTER);
}

void JS_CallSetter(JXObjectBase* self, RValue* value, const RValue* accessor) {
    CallAccessorHalf(self, nullptr, value, accessor, JS_ACCESSOR_SETTER);
}

// An own accessor accepts a write when it has a setter, and own data when it is writable. With
// neither, inherited data decides by its own writable flag: a read-only "x" on a prototype blocks
// creating "x" on the object. Otherwise the object must be extensible.
bool JS_CanPut(JXObjectBase* obj, const char* name) {
    RValue own;
    JS_GetOwnProperty(obj, &own, name);
    if (own.Kind() != KIND_UNDEFINED && own.Kind() != KIND_UNSET) {
        if (JS_IsAccessorValue(&own)) {
            const RValue* setter = MemberOrNull(own.obj, JS_ACCESSOR_SETTER);
            return setter && setter->Kind() != KIND_UNDEFINED && setter->Kind() != KIND_UNSET;
        }
        return (own.flags & PROP_WRITABLE) != 0;
    }
    if (obj->Prototype()) {
        RValue inherited;
        JS_LookupProperty(obj, &inherited, name);
        if (inherited.Kind() != KIND_UNDEFINED && inherited.Kind() != KIND_UNSET && !JS_IsAccessorValue(&inherited))
            return (inherited.flags & PROP_WRITABLE) != 0;
    }
    return obj->IsExtensible();
}

int32_t JS_DefineThroughHook(JXObjectBase* obj, const char* name, RValue* value, bool throwFlag) {
    return JS_ResolveDefineHook(obj)(obj, name, value, throwFlag);
}

int32_t JS_DefineThroughHookByHolder(JXObjectBase* obj, const char* const* nameHolder, RValue* value, bool throwFlag) {
    return JS_DefineThroughHook(obj, *nameHolder, value, throwFlag);
}

// The order is permission, then setter, then define. An inherited data property is not modified;
// the write makes an own property that hides it. The result is false when the write is refused,
// and with `throwFlag` a refusal by JS_CanPut also raises a type error.
bool JS_Put(JXObjectBase* obj, RValue* value, const char* name, bool throwFlag) {
    if (!JS_CanPut(obj, name)) {
        if (throwFlag) JS_ThrowTypeError("NoMessage");
        return false;
    }
    RValue own;
    JS_GetOwnProperty(obj, &own, name);
    RValue def = *value;  // raw: the define copies it with references
    if (own.Kind() == KIND_UNSET || JS_IsAccessorValue(&own)) {
        // The lookup starts at the object itself, so an own accessor is found again here and an
        // inherited one takes the same path. The setter runs with `obj` as self.
        RValue found;
        JS_LookupProperty(obj, &found, name);
        if (JS_IsAccessorValue(&found)) {
            JS_CallSetter(obj, value, &found);
            return true;
        }
        // A property created by plain assignment gets all three attributes.
        def.flags = PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE;
    } else {
        // Overwriting keeps the existing attributes: a writable but non-enumerable property stays
        // non-enumerable after the assignment.
        def.flags = own.flags;
        if (ClassIs(obj, "Array") && g_elementHooks.arrayPutByName)
            return g_elementHooks.arrayPutByName(obj, &def, name);
        if (ClassIs(obj, "Arguments")) return JS_Arguments_DefineOwnProperty(obj, &def, name);
    }
    return JS_DefineThroughHook(obj, name, &def, throwFlag) != 0;
}

// Checks run from general to specific, and nothing is stored until all have passed, so a refused
// define leaves the property as it was. `desc` carries the new value and, in its flags, the new
// attributes.
int32_t JS_DefineOwnProperty(JXObjectBase* obj, const char* name, RValue* desc, bool throwFlag) {
    // The collector context must be the object whose slot is written. The destructor pops it on
    // each of the many return paths, keeping pushes and pops balanced.
    struct ContextScope {
        explicit ContextScope(JXObjectBase* o) { GC_PushContext(o); }
        ~ContextScope() { GC_PopContext(); }
    } scope(obj);
    const int32_t reject = throwFlag ? JS_DEFINE_THROW : JS_DEFINE_REFUSED;
    RValue current;
    JS_GetOwnProperty(obj, &current, name);
    const uint32_t cur = current.flags;
    // Creation path: there are no old attributes to respect, so the object only has to be
    // extensible, and the descriptor is stored with its flags as given.
    if (current.Kind() == KIND_UNDEFINED || current.Kind() == KIND_UNSET) {
        if (!obj->IsExtensible()) return reject;
        int32_t id = NameSlotFor(obj, name);
        if (id < 0) return reject;
        StoreWhole(obj->GetVariableSlot(id), desc);
        return JS_DEFINE_DONE;
    }
    if (desc->Kind() == KIND_UNSET) return JS_DEFINE_DONE;
    // Redefining with the same value and attributes succeeds even on a fixed property, because
    // nothing would change.
    if (JS_SameValue(&current, desc) && cur == desc->flags) return JS_DEFINE_DONE;
    // A non-configurable property cannot become configurable again, nor gain enumerability.
    if (!(cur & PROP_CONFIGURABLE)) {
        if (desc->flags & PROP_CONFIGURABLE) return reject;
        if ((desc->flags & PROP_ENUMERABLE) && !(cur & PROP_ENUMERABLE)) return reject;
    }
    uint32_t attributes = desc->flags;
    const bool curData = JS_IsDataValue(&current), descData = JS_IsDataValue(desc);
    // Switching between data and accessor needs a configurable property. Enumerable and
    // configurable survive only where both old and new have them: if the old property is just
    // configurable and the descriptor asks for all three attributes, the result is configurable
    // and writable, not enumerable.
    if (curData != descData) {
        if (!(cur & PROP_CONFIGURABLE)) return reject;
        const uint32_t kept = PROP_ENUMERABLE | PROP_CONFIGURABLE;
        attributes = (attributes & ~kept) | (attributes & cur & kept);
    } else if (curData) {
        // A fixed, read-only data property refuses a new value and refuses becoming writable. One
        // that is fixed but still writable may change its value or give up writability.
        if (!(cur & PROP_CONFIGURABLE) && !(cur & PROP_WRITABLE) &&
            ((desc->flags & PROP_WRITABLE) || !JS_SameValue(&current, desc)))
            return reject;
    } else if (!(cur & PROP_CONFIGURABLE) && !JS_SameValue(&current, desc)) {
        // An accessor defined again as an accessor is an ordinary redefinition, not a fatal error:
        // a fixed accessor keeps its pair; only its attributes may narrow.
        return reject;
    }
    int32_t id = NameFind(obj, name);
    // The current value came from the own-property hook, so the name lookup can still come back
    // negative. The value is then added by name.
    if (id < 0) {
        obj->AddValue(name, desc, attributes);
        return JS_DEFINE_DONE;
    }
    RValue* slot = obj->GetVariableSlot(id);
    StoreWhole(slot, desc);
    // StoreWhole also copies the descriptor's flags, so the merged attributes must be written
    // after it.
    slot->flags = attributes;
    return JS_DEFINE_DONE;
}

// `out` receives a boolean that starts false and turns true only once the deletion is allowed. A
// refusal on a non-configurable property leaves it false, and in strict mode also raises a type
// error.
void JS_DefaultDeleteProperty(JXObjectBase* obj, RValue* out, const char* name, bool strict) {
    Value_Free(out);
    out->kind = KIND_BOOL;
    out->val = 0;
    // Index names on arrays and Arguments objects refer to the element store, not to named
    // members. Testing `*name` keeps the empty name out, since IsDigits accepts it.
    if (name && *name && IsDigits(name) && (ClassIs(obj, "Array") || ClassIs(obj, "Arguments"))) {
        JXScriptObject* store = ElementStore(obj);
        // Leading zeros are accepted, so "007" addresses element 7. A digit string too large for
        // the type saturates at its maximum and fails the bounds test below.
        const unsigned long long i = std::strtoull(name, nullptr, 10);
        if (store && i < static_cast<unsigned long long>(store->slotCount)) {
            RValue* element = store->GetVariableSlot(static_cast<int32_t>(i));
            // An unset element skips the attribute test, so deleting a hole in the array succeeds.
            if (element->Kind() != KIND_UNSET && !(element->flags & PROP_CONFIGURABLE)) {
                if (strict) JS_ThrowTypeError("Trying to delete a non-configurable variable in a strict mode script.");
                return;
            }
            Value_Free(element);
            out->val = 1;
        }
        return;
    }
    const int32_t id = NameFind(obj, name);
    Object_MakeVariableAccessors(obj, id);
    RValue* slot = MemberOrNull(obj, id);
    if (slot && slot->Kind() != KIND_UNSET) {
        if (!(slot->flags & PROP_CONFIGURABLE)) {
            if (strict) JS_ThrowTypeError("Trying to delete a non-configurable variable in a strict mode script.");
            return;
        }
        if (Value_NeedsRelease(slot)) Value_Release(slot);
        // The slot stays in place and is marked unset, which the lookups read as absent. Its
        // reference is released first because this overwrites the payload without freeing it.
        Value_InitUnset(slot);
    }
    // Deleting a name the object does not have also yields true.
    out->val = 1;
}

namespace {

// The name a key value stands for: its text, or its conversion to a string.
bool KeyText(const RValue* key, RValue* holder, const char** text) {
    // The holder is initialised on every path, so callers can free it whatever the result. The
    // returned text belongs to either the key or the holder, and must not be used once that one is
    // freed or changed.
    Value_InitUndefined(holder);
    if (key->Kind() == KIND_STRING) {
        *text = Value_StringTextOrNull(key);
        return *text != nullptr;
    }
    if (F_JS_ToString(holder, key) != 0) return false;
    *text = Value_StringTextOrNull(holder);
    return *text != nullptr;
}

}  // namespace

// Returns whether the container answered the key. An array always answers, with a cleared `out`
// for an undefined key or an index out of range. For other objects, a missing member or a key that
// cannot become text returns false and leaves `out` untouched.
bool JS_GetPropertyByKey(RValue* container, RValue* key, RValue* out) {
    if (container->Kind() != KIND_OBJECT || !container->obj) return false;
    JXObjectBase* obj = container->obj;
    if (ClassIs(obj, "Array")) {
        if (key->Kind() == KIND_UNDEFINED) {
            Value_Free(out);
            return true;
        }
        const int32_t i = key->Kind() == KIND_NUMBER ? static_cast<int32_t>(key->val) : JXGI32(key, 0);
        JXScriptObject* store = ElementStore(obj);
        // The unsigned comparison covers negative indexes too: -1 becomes 4294967295, which is
        // beyond any 32-bit slot count.
        if (!store || static_cast<uint32_t>(i) >= static_cast<uint32_t>(store->slotCount)) Value_Free(out);
        else Value_Assign(out, store->GetVariableSlot(i));
        return true;
    }
    RValue holder;
    const char* text = nullptr;
    bool found = false;
    if (KeyText(key, &holder, &text)) {
        RValue* member = obj->HasVariable(text) ? obj->FindVariable(text) : nullptr;
        if (member) {
            Value_Assign(out, member);
            found = true;
        }
    }
    Value_Free(&holder);
    return found;
}

// True means that the array element hook took the value. A write by name returns false, as does a
// container that is not an object.
bool JS_PutPropertyByKey(RValue* container, RValue* key, RValue* value) {
    if (container->Kind() != KIND_OBJECT || !container->obj) return false;
    JXObjectBase* obj = container->obj;
    if (ClassIs(obj, "Array")) {
        JXScriptObject* store = ElementStore(obj);
        // The range tests precede the cast because converting an out-of-range double to int32_t is
        // undefined; NaN fails them as well. Key 3.0 goes to the hook as element 3, while 3.5 does
        // not equal its truncated value and is written by name.
        if (store && key->Kind() == KIND_NUMBER && key->val >= 0 && key->val <= 2147483647.0 &&
            key->val == static_cast<double>(static_cast<int32_t>(key->val)) && g_elementHooks.arraySetElement &&
            g_elementHooks.arraySetElement(store, static_cast<int32_t>(key->val), value))
            return true;
        // Named writes on an array land in its element store, so the store also becomes the
        // collector context pushed below.
        if (store) obj = store;
    }
    RValue holder;
    const char* text = nullptr;
    if (KeyText(key, &holder, &text)) {
        GC_PushContext(obj);
        obj->AddValue(text, value, 0);
        GC_PopContext();
    }
    Value_Free(&holder);
    return false;
}

// Turns a raw property, whose attributes sit in its flags, into a descriptor object for scripts.
// An absent or undefined property gives a cleared `out` instead of an object.
void JS_FromPropertyDescriptor(RValue* out, const RValue* property) {
    if (property->Kind() == KIND_UNDEFINED || property->Kind() == KIND_UNSET) {
        Value_Free(out);
        return;
    }
    Value_Free(out);
    JXObjectBase* d = JS_NewOrdinaryObject(out);
    // The parameter is a copy, so replacing its flags leaves the source property alone. The
    // descriptor's own fields are ordinary assignable properties, whatever attributes they
    // describe.
    auto define = [d](const char* name, RValue v) {
        v.flags = PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE;
        JS_DefineThroughHook(d, name, &v, false);
    };
    auto boolean = [](bool b) {
        RValue v;
        v.flags = 0;
        v.kind = KIND_BOOL;
        v.val = b ? 1 : 0;
        return v;
    };
    if (JS_IsAccessorValue(property)) {
        for (int32_t half : {JS_ACCESSOR_GETTER, JS_ACCESSOR_SETTER}) {
            RValue v;
            // An unset half appears in the descriptor as an explicit undefined, so both "get" and
            // "set" are present for an accessor.
            Value_InitUndefined(&v);
            const RValue* m = MemberOrNull(property->obj, half);
            if (m && m->Kind() != KIND_UNSET) {
                // Stored halves may carry KIND_ACCESSOR, as JS_ToPropertyDescriptor writes them;
                // retagging as an object lets scripts see a normal function value.
                v.kind = KIND_OBJECT;
                v.ptr = m->ptr;
            }
            define(half == JS_ACCESSOR_GETTER ? "get" : "set", v);
        }
    } else {
        define("value", *property);
        define("writable", boolean(property->flags & PROP_WRITABLE));
    }
    define("enumerable", boolean(property->flags & PROP_ENUMERABLE));
    define("configurable", boolean(property->flags & PROP_CONFIGURABLE));
}

// The reverse conversion: 0 on success, 1 when `desc` is not an object or its fields conflict.
// Fields are looked up along the prototype chain, so inherited ones count. A missing attribute
// field leaves its bit clear.
int32_t JS_ToPropertyDescriptor(RValue* out, const RValue* desc) {
    if (desc->Kind() != KIND_OBJECT || !desc->obj) return 1;
    JXObjectBase* d = desc->obj;
    Value_Free(out);
    bool isData = false;
    RValue field;
    JS_LookupProperty(d, &field, "value");
    if (field.Kind() != KIND_UNSET) {
        Value_Assign(out, &field);
        out->flags = 0;
        isData = true;
    }
    const struct { const char* name; uint32_t bit; } bits[] = {
        {"enumerable", PROP_ENUMERABLE}, {"configurable", PROP_CONFIGURABLE}, {"writable", PROP_WRITABLE}};
    uint32_t flags = 0;
    for (const auto& b : bits) {
        JS_LookupProperty(d, &field, b.name);
        if (field.Kind() == KIND_UNSET) continue;
        // The mere presence of "writable" marks a data descriptor, even when its value is false.
        if (b.bit == PROP_WRITABLE) isData = true;
        if (JS_ToBoolean(&field)) flags |= b.bit;
    }
    JXObjectBase* accessor = nullptr;
    for (int32_t half : {JS_ACCESSOR_GETTER, JS_ACCESSOR_SETTER}) {
        JS_LookupProperty(d, &field, half == JS_ACCESSOR_GETTER ? "get" : "set");
        if (field.Kind() == KIND_UNSET) continue;
        // Each half must be callable or undefined, and cannot be combined with data fields: { get:
        // f, value: 1 } fails because "value" has already set `isData`.
        if ((!JS_IsCallable(&field) && field.Kind() != KIND_UNDEFINED) || isData) {
            out->flags = flags;
            return 1;
        }
        // The pair is made at the first half found and shared by both. Storing it in `out`
        // straight away gives it an owner before its members are filled in.
        if (!accessor) {
            Value_Free(out);
            accessor = JS_NewAccessorObject();
            Value_SetObject(out, accessor);
        }
        if (field.Kind() == KIND_OBJECT) JS_SetObjectMember(accessor, half, field.obj, 0);
        RValue* slot = accessor->GetVariableSlot(half);
        // A half given explicitly as undefined is marked unset, which CallAccessorHalf and
        // JS_CanPut treat as having no getter or setter.
        slot->kind = field.Kind() == KIND_OBJECT ? KIND_ACCESSOR : KIND_UNSET;
    }
    out->flags = flags;
    return 0;
}
