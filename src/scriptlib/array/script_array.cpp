// script_array.cpp - the Array object: an ordinary object whose member 1 is an element store (a
// plain record whose slot array holds the elements and whose slot count is the length), the
// hooks that route digit names to elements, the "length" accessor, construction and set-up.
#include "scriptlib/array/script_array.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/code/function_registry.h"
#include "runtime/gc/gc.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_exception.h"
#include "runtime/script/script_function.h"
#include "runtime/script/script_property.h"
#include "runtime/value/arg_readers.h"
#include "scriptlib/array/script_array_methods.h"
#include "scriptlib/library/script_library_util.h"

namespace {

constexpr uint32_t kElementFlags = PROP_CONFIGURABLE | PROP_WRITABLE;

bool IsDigitName(const char* p) {
    if (!p) return false;
    for (; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// The decimal value of a digit name as a 32-bit integer (the empty name is 0).
int32_t DigitKey(const char* name) { return static_cast<int32_t>(std::strtoull(name, nullptr, 10)); }

bool IsClass(const JXObjectBase* obj, const char* name) {
    return obj && obj->ClassName() && std::strcmp(obj->ClassName(), name) == 0;
}

// Grows the slot array to `capacity` slots, the new ones absent. False (nothing changed) past
// the limit or when the memory manager refuses.
bool GrowSlots(JXScriptObject* store, uint32_t capacity) {
    if (capacity <= static_cast<uint32_t>(store->slotCapacity)) return true;
    if (capacity > JS_ARRAY_MAX_LENGTH) return false;
    void* grown = MM_REALLOC(store->slots, sizeof(RValue) * capacity);
    if (!grown) return false;
    store->slots = static_cast<RValue*>(grown);
    for (uint32_t i = static_cast<uint32_t>(store->slotCapacity); i < capacity; ++i) Value_InitUnset(&store->slots[i]);
    store->slotCapacity = static_cast<int32_t>(capacity);
    return true;
}

void ThrowTooLong() { JS_ThrowRangeError("Invalid array length"); }

// The property protocol reads an undefined element as absent, like a hole.
bool Present(const RValue& e) { return e.Kind() != KIND_UNSET && e.Kind() != KIND_UNDEFINED; }

// A sealed, frozen or non-extensible array closes its store too: a present element keeps its own
// writable bit, and an absent one may be added only while the store is extensible.
bool ElementWritable(const JXScriptObject* store, uint32_t i) {
    if (store->IsExtensible()) return true;
    if (i < static_cast<uint32_t>(store->slotCount) && Present(store->slots[i]))
        return (store->slots[i].flags & PROP_WRITABLE) != 0;
    return store->IsExtensible();
}

// The array's own "length" property accepts writes (freeze clears its writable bit).
bool LengthWritable(JXObjectBase* arr) {
    RValue own;
    Value_InitUnset(&own);
    JS_DefaultGetOwnProperty(arr, &own, "length");
    return own.Kind() == KIND_UNSET || (own.flags & PROP_WRITABLE) != 0;
}

// Answers true whether the element was written or refused: an index write a closed array refuses
// is dropped, as a store to a read-only member is, and never becomes a named member of the store.
bool SetElementHook(JXScriptObject* store, int32_t index, RValue* value) {
    JS_Array_SetElement(store, static_cast<uint32_t>(index), value);
    return true;
}

// The same value in a slot (the same kind and payload): putting it there writes nothing.
bool SameSlot(const RValue& a, const RValue& b) {
    if (a.Kind() != b.Kind()) return false;
    return a.Kind() == KIND_UNSET || a.Kind() == KIND_UNDEFINED || a.Kind() == KIND_NULL || a.v64 == b.v64;
}

// Whether a closed store lets slot i go from what it holds to `next`: a present element may change
// only while writable and go only while configurable, and an absent one must stay absent.
bool ClosedSlotMayBecome(const JXScriptObject* store, uint32_t i, const RValue& next) {
    RValue absent;
    Value_InitUnset(&absent);
    const RValue& now = i < static_cast<uint32_t>(store->slotCount) ? store->slots[i] : absent;
    if (SameSlot(now, next)) return true;
    if (!Present(now)) return next.Kind() == KIND_UNSET;
    return (now.flags & (next.Kind() == KIND_UNSET ? PROP_CONFIGURABLE : PROP_WRITABLE)) != 0;
}

// Every array's own "length" holds the same accessor pair: its getter and setter read the
// array they are called on, so one pair serves all, and an array costs no objects for it. Each
// array keeps the attribute bits of its own "length" slot (freeze clears them there). The pair
// lives on Array.prototype under an internal name, which keeps it alive and out of listings.
constexpr const char* kLengthAccessorName = "[[ArrayLength]]";

JXObjectBase* SharedLengthAccessor() {
    JXObjectBase* proto = JS_Prototypes().arrayPrototype;
    const RValue* held = proto && proto->HasVariable(kLengthAccessorName) ? proto->FindVariable(kLengthAccessorName) : nullptr;
    if (held && held->Kind() == KIND_OBJECT && held->obj) return held->obj;
    JXObjectBase* pair = JS_NewBuiltinAccessorPair(JS_Array_GetLength, JS_Array_SetLength);
    if (proto) {
        GC_PushContext(proto);
        proto->AddObject(kLengthAccessorName, pair, 0);
        GC_PopContext();
    }
    return pair;
}

const ScriptElementHooks kHooks = [] {
    ScriptElementHooks h;
    h.arrayPutByName = JS_Array_PutByName;
    h.arraySetElement = SetElementHook;
    return h;
}();

}  // namespace

JXScriptObject* JS_Array_Store(JXObjectBase* obj) {
    if (!obj) return nullptr;
    RValue* slots = obj->Slots();
    RValue* m = slots && obj->SlotCount() > JS_MEMBER_ELEMENTS ? &slots[JS_MEMBER_ELEMENTS]
                                                               : obj->FindVariableSlot(JS_MEMBER_ELEMENTS);
    // The store is a plain record the array made; an instance is never one.
    return m && m->kind == KIND_OBJECT && m->obj ? m->obj->AsScriptObject() : nullptr;
}

bool JS_IsArrayObject(const RValue* v) { return v->kind == KIND_OBJECT && IsClass(v->obj, "Array"); }

JXObjectBase* JS_NewArrayObject(RValue* result, uint32_t capacity) {
    Value_Free(result);
    JXScriptObject* arr = JS_NewOrdinaryObject(result);
    static const JXObjectClass* const kArrayClass =
        JXObjectClass_Intern({"Array", JS_Array_GetOwnProperty, JS_DefaultDeleteProperty, JS_Array_DefineOwnProperty});
    JS_MakeOrdinaryOfClass(arr, JS_Prototypes().arrayPrototype, kArrayClass);
    JSContextScope scope(arr);
    RValue lv;
    Value_InitUndefined(&lv);
    Value_SetObject(&lv, SharedLengthAccessor());
    arr->AddValue("length", &lv, kElementFlags);
    Value_Free(&lv);
    JS_SetObjectMember(arr, JS_PrototypeMember(), JS_NewPrototypeHolder(arr, "Object"), 0);
    if (capacity > JS_ARRAY_MAX_LENGTH) capacity = JS_ARRAY_MAX_LENGTH;
    JXScriptObject* store = JXObjectBase_Alloc(static_cast<int32_t>(capacity), KIND_UNSET, true);
    store->slotCount = 0;
    JS_SetObjectMember(arr, JS_MEMBER_ELEMENTS, store, 0);
    return arr;
}

void JS_Array_Construct(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc == 1) {
        const RValue* a = &args[0];
        uint32_t length = 1;
        bool fill = true;
        if (a->Kind() == KIND_NUMBER) {
            const double x = a->val;
            if (!(x >= 0) || x > 4294967295.0 || x != std::floor(x)) return JS_ThrowRangeError("NoMessage");
            length = static_cast<uint32_t>(x);
            fill = false;
        } else if (a->Kind() == KIND_INT32 || a->Kind() == KIND_INT64) {
            const int64_t x = JXGI64(args, 0);
            if (x < 0 || x > 4294967295LL) return JS_ThrowRangeError("NoMessage");
            length = static_cast<uint32_t>(x);
            fill = false;
        }
        if (length > JS_ARRAY_MAX_LENGTH) return ThrowTooLong();
        JXScriptObject* store = JS_Array_Store(JS_NewArrayObject(result, length));
        store->slotCount = static_cast<int32_t>(length);
        if (fill) {
            JSContextScope scope(store);
            Value_Assign(&store->slots[0], a);
            store->slots[0].flags = a->flags;
        }
        return;
    }
    const uint32_t n = argc > 0 ? static_cast<uint32_t>(argc) : 0;
    JXScriptObject* store = JS_Array_Store(JS_NewArrayObject(result, n));
    JSContextScope scope(store);
    store->slotCount = static_cast<int32_t>(n);
    for (uint32_t i = 0; i < n; ++i) {
        Value_Assign(&store->slots[i], &args[i]);
        store->slots[i].flags = kElementFlags;
    }
}

void JS_Array_GetOwnProperty(JXObjectBase* obj, RValue* out, const char* name) {
    if (IsDigitName(name)) {
        // A raw copy, as every own read hands out; the element keeps its reference.
        JXScriptObject* store = JS_Array_Store(obj);
        const uint32_t i = static_cast<uint32_t>(DigitKey(name));
        if (store && i < static_cast<uint32_t>(store->slotCount)) *out = store->slots[i];
        else Value_InitUndefined(out);
        return;
    }
    JS_DefaultGetOwnProperty(obj, out, name);
}

int32_t JS_Array_DefineOwnProperty(JXObjectBase* obj, const char* name, RValue* desc, bool throwFlag) {
    if (IsDigitName(name)) {
        JXScriptObject* store = JS_Array_Store(obj);
        const uint32_t i = static_cast<uint32_t>(DigitKey(name));
        // A closed array's refusal is answered as one, as an ordinary object's is.
        if (store && !ElementWritable(store, i)) return throwFlag ? JS_DEFINE_THROW : JS_DEFINE_REFUSED;
        if (store) JS_Array_SetElement(store, i, desc);
        return JS_DEFINE_DONE;
    }
    return JS_DefineOwnProperty(obj, name, desc, throwFlag);
}

bool JS_Array_PutByName(JXObjectBase* obj, RValue* value, const char* name) {
    if (IsDigitName(name)) {
        JXScriptObject* store = JS_Array_Store(obj);
        return !store || JS_Array_SetElement(store, static_cast<uint32_t>(DigitKey(name)), value);
    }
    JSDefineOwnPropertyHook hook = JS_ResolveDefineHook(obj);
    if (!hook) hook = JS_DefineOwnProperty;
    return hook(obj, name, value, false) != 0;
}

bool JS_Array_SetElement(JXScriptObject* store, uint32_t i, const RValue* value) {
    if (!ElementWritable(store, i)) return false;  // a frozen element or a closed array: refused
    JSContextScope scope(store);
    const uint32_t capacity = static_cast<uint32_t>(store->slotCapacity);
    if (i >= capacity) {
        const uint64_t grown = static_cast<uint64_t>(capacity) * 3 / 2;
        const uint64_t want = grown > i ? grown : static_cast<uint64_t>(i) + 1;
        if (i >= JS_ARRAY_MAX_LENGTH || !GrowSlots(store, static_cast<uint32_t>(want < JS_ARRAY_MAX_LENGTH ? want : JS_ARRAY_MAX_LENGTH))) {
            ThrowTooLong();
            return false;
        }
    }
    const uint32_t length = static_cast<uint32_t>(store->slotCount);
    if (i >= length) {
        for (uint32_t k = length; k < i; ++k)
            if (store->slots[k].Kind() == KIND_UNSET) Value_InitUndefined(&store->slots[k]);
        store->slotCount = static_cast<int32_t>(i + 1);
    }
    RValue copy;
    Value_CopyConstruct(&copy, value);  // counted before the old value goes: value may be that slot
    // A closed array's element keeps its attributes: a sealed one stays undeletable once written.
    const uint32_t flags = store->IsExtensible() ? kElementFlags : store->slots[i].flags;
    Value_Free(&store->slots[i]);
    store->slots[i] = copy;
    store->slots[i].flags = flags;
    if (copy.Kind() == KIND_OBJECT && copy.obj) GC_WriteBarrier(store, copy.obj);
    return true;
}

void JS_Array_GetLength(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    Value_SetReal(result, 0);
    JXObjectBase* obj = JS_AsObject(self);
    if (!IsClass(obj, "Array")) return;
    JXScriptObject* store = JS_Array_Store(obj);
    if (store) Value_SetReal(result, static_cast<double>(static_cast<uint32_t>(store->slotCount)));
}

// Shrinking releases every slot from the new length up; growing past the capacity makes the new
// slots undefined, while growth within the capacity leaves them absent.
void JS_Array_SetLength(RValue*, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    JXObjectBase* obj = JS_AsObject(self);
    if (!IsClass(obj, "Array") || argc < 1) return;
    JXScriptObject* store = JS_Array_Store(obj);
    if (!store) return;
    if (!LengthWritable(obj)) return;
    const uint32_t length = JXGU32(args, 0);
    // A shrink past an element that may not be deleted (a sealed array) changes nothing at all.
    for (uint32_t k = static_cast<uint32_t>(store->slotCount); !store->IsExtensible() && k > length; --k) {
        const RValue& e = store->slots[k - 1];
        if (Present(e) && !(e.flags & PROP_CONFIGURABLE)) return;
    }
    const uint32_t capacity = static_cast<uint32_t>(store->slotCapacity);
    if (length < capacity) {
        for (uint32_t k = length; k < capacity; ++k) {
            Value_Free(&store->slots[k]);
            Value_InitUnset(&store->slots[k]);
        }
    } else if (length > capacity) {
        if (!GrowSlots(store, length)) return ThrowTooLong();
        for (uint32_t k = capacity; k < length; ++k) Value_InitUndefined(&store->slots[k]);
    }
    store->slotCount = static_cast<int32_t>(length);
}

bool JS_Array_IsClosed(JXObjectBase* arr) {
    if (!IsClass(arr, "Array")) return false;
    const JXScriptObject* store = JS_Array_Store(arr);
    return store && !store->IsExtensible();
}

bool JS_Array_ReplaceClosedElements(JXObjectBase* arr, std::vector<RValue>* image) {
    JXScriptObject* store = JS_Array_Store(arr);
    if (!store || image->size() > JS_ARRAY_MAX_LENGTH) return false;
    const uint32_t oldLength = static_cast<uint32_t>(store->slotCount);
    const uint32_t newLength = static_cast<uint32_t>(image->size());
    // Every slot is checked before any moves: the change happens whole or not at all.
    if (newLength != oldLength && !LengthWritable(arr)) return false;
    RValue absent;
    Value_InitUnset(&absent);
    for (uint32_t i = 0; i < std::max(oldLength, newLength); ++i)
        if (!ClosedSlotMayBecome(store, i, i < newLength ? (*image)[i] : absent)) return false;
    if (!GrowSlots(store, newLength)) return false;
    JSContextScope scope(store);
    for (uint32_t i = 0; i < newLength; ++i) {
        RValue& slot = store->slots[i];
        RValue& next = (*image)[i];
        if (SameSlot(slot, next)) continue;
        const uint32_t flags = slot.flags;  // a changed slot held a present element: its attributes stay
        Value_Free(&slot);
        slot = next;
        slot.flags = next.Kind() == KIND_UNSET ? 0 : flags;
        Value_InitUnset(&next);
        if (slot.Kind() == KIND_OBJECT && slot.obj) GC_WriteBarrier(store, slot.obj);
    }
    for (uint32_t i = newLength; i < oldLength; ++i) {
        Value_Free(&store->slots[i]);
        Value_InitUnset(&store->slots[i]);
    }
    store->slotCount = static_cast<int32_t>(newLength);
    return true;
}

void JS_Array_Restrict(JXObjectBase* arr, uint32_t cleared) {
    JXScriptObject* store = JS_Array_Store(arr);
    if (!store) return;
    // While the store is open every present element counts as writable and configurable, the
    // undefined ones that fill gaps included; their bits become exact once it closes.
    const uint32_t open = store->IsExtensible() ? kElementFlags : 0;
    for (int32_t i = 0; i < store->slotCount; ++i)
        if (store->slots[i].Kind() != KIND_UNSET) store->slots[i].flags = (store->slots[i].flags | open) & ~cleared;
    store->flags &= ~OBJECT_FLAG_EXTENSIBLE;
}

void JS_Array_isArray(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    Value_SetBool(result, argc >= 1 && args[0].kind == KIND_OBJECT && IsClass(args[0].obj, "Array"));
}

void JS_NewArrayBuiltin(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const uint32_t n = argc > 0 ? static_cast<uint32_t>(argc) : 0;
    JXScriptObject* store = JS_Array_Store(JS_NewArrayObject(result, n > 8 ? n : 8));
    JSContextScope scope(store);
    store->slotCount = static_cast<int32_t>(n);
    for (uint32_t i = 0; i < n; ++i) {
        Value_Assign(&store->slots[i], &args[i]);
        store->slots[i].flags = PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE;
    }
}

void Builtins_RegisterScriptArray() { Code_Function_Add("@@NewArray@@", JS_NewArrayBuiltin, 0, 1); }

void JS_Array_Setup() {
    RuntimePrototypes& p = JS_Prototypes();
    JSHeldValue holder;
    JXScriptObject* proto = JS_NewOrdinaryObject(&holder.v);
    proto->SetClassName("[[Array]]");
    p.arrayPrototype = proto;
    GC_PushContext(proto);
    SharedLengthAccessor();
    JSHeldValue heldCtor;
    RValue& ctorValue = heldCtor.v;
    CScriptRef* ctor = JS_NewBuiltinFunction(&ctorValue, JS_Array_Construct, 0, JS_ConstructThrough<JS_Array_Construct>);
    JS_SetObjectMember(ctor, JS_PrototypeMember(), proto, 0);
    JS_ArrayMethods_Install(proto);
    JS_Lib_AddFunction(ctor, "isArray", JS_Array_isArray, 0, 0);
    proto->AddValue("constructor", &ctorValue, 0);
    if (p.globalObject) p.globalObject->AddValue("Array", &ctorValue, 0);
    GC_PopContext();
    JS_SetElementHooks(&kHooks);
}
