// script_object_fuzz.cpp - script Arrays and plain objects changed by a list of operations: made
// afresh, closed by Object.preventExtensions, Object.seal or Object.freeze, changed by the Array
// methods (called on Arrays and, generically, on plain objects, each in a native frame as script
// calls them), by element and "length" stores and by Object.defineProperty, and collected. The
// standard objects start once with the collector on.
//
// One held object is hostile: its valueOf and toString, and the getter and setter a definition
// may give, shrink, grow, close or drop a chosen held value, or throw. It goes in as a method's
// argument, as an element and as an accessor, so a method that keeps a length or an element store
// across a conversion or a callback meets that value changed under it.
//
// Each input is operations of three bytes (kind, slot, argument) on four held values. After every
// operation each Array's store must keep its length within its room with every slot past the length
// absent, and an Array frozen by an operation must hold exactly what it held when it was frozen;
// anything else aborts. The sanitizers catch a write past a store.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_harness.h"
#include "runtime/gc/gc.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_exception.h"
#include "runtime/script/script_function.h"
#include "runtime/script/script_property.h"
#include "scriptlib/array/script_array.h"
#include "scriptlib/library/script_library_util.h"

namespace {

enum OpKind : uint8_t { kNewArray, kNewObject, kClose, kMethod, kPutElement, kPutLength, kDefine, kCollect, kArmHostile, kOpKindCount };

// What the hostile object's conversions and accessors do to their target.
enum HostileAction : uint8_t { kHostileIdle, kHostileShrink, kHostileGrow, kHostileClose, kHostileDrop, kHostileThrow, kHostileActionCount };

constexpr size_t kOpBytes = 3;
constexpr size_t kMostOps = 64;
constexpr int kSlots = 4;

const char* const kMethods[] = {"push", "pop", "shift", "unshift", "splice", "reverse", "sort",
                                "slice", "concat", "join", "indexOf", "lastIndexOf", "toString",
                                "map", "filter", "every", "reduce", "forEach"};
// The methods whose first argument is a function they call back.
bool TakesCallback(const char* method) {
    for (const char* m : {"sort", "map", "filter", "every", "reduce", "forEach"})
        if (std::string(m) == method) return true;
    return false;
}
constexpr int kMethodCount = sizeof(kMethods) / sizeof(kMethods[0]);
const char* const kClosings[] = {"preventExtensions", "seal", "freeze"};

RValue Number(double d) {
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = KIND_NUMBER;
    v.val = d;
    return v;
}

// The held values and, for each Array an operation froze, what it held then (kind and payload of
// each element), which no later operation may change.
struct Pool {
    GCRootedValue values[kSlots];
    bool frozen[kSlots] = {};
    std::vector<RValue> frozenImage[kSlots];
    GCRootedValue texts[4];
    GCRootedValue hostile;
    GCRootedValue hostileFn;  // its valueOf: the callback, getter and setter it stands as
    HostileAction action = kHostileIdle;
    int target = 0;
    uint8_t detail = 0;  // the length a shrink leaves, the closing a close makes
};

Pool* g_pool = nullptr;  // the input's pool, for the hostile routine

JXObjectBase* ObjectIn(const RValue& v) { return v.Kind() == KIND_OBJECT ? v.obj : nullptr; }

// Calls member `name` of `holder` (a built-in) with `self`; the result is released.
void CallMember(JXObjectBase* holder, const char* name, JXObjectBase* self, std::vector<RValue> args) {
    RValue fn;
    Value_InitUnset(&fn);
    JS_GetProperty(holder, &fn, name);
    if (fn.Kind() != KIND_OBJECT || !fn.obj) return;
    auto* ref = static_cast<CScriptRef*>(fn.obj);
    if (!ref->nativeRoutine) return;
    // As script calls it: in a native frame, run again after a conversion and left at an
    // exception, over counted and rooted arguments as the interpreter's stack holds them.
    JSHeldValues held(args.size());
    for (size_t i = 0; i < args.size(); ++i) Value_CopyConstruct(&held.values[i], &args[i]);
    GCRootedValue result;
    JS_CallScriptFunction(self, &result.v, fn.obj, static_cast<int32_t>(args.size()), args.empty() ? nullptr : held.values.data());
}

JXObjectBase* ObjectConstructor() {
    RValue c;
    Value_InitUnset(&c);
    JS_GetProperty(JS_Prototypes().globalObject, &c, "Object");
    return ObjectIn(c);
}

// A value for an argument or an element: a number, one of the texts, one of the held values or
// the hostile object.
RValue Pick(Pool& pool, uint32_t n) {
    switch (n % 4) {
        case 0: return Number(static_cast<double>(n % 7) - 2);
        case 1: return pool.texts[n / 4 % 4].v;
        case 2: return pool.values[n / 4 % kSlots].v;
        default: return pool.hostile.v;
    }
}

void Replace(Pool& pool, int slot, RValue* made) {
    std::swap(pool.values[slot].v, *made);
    Value_Free(made);
    pool.frozen[slot] = false;
}

void Hostile(RValue* result, CInstance*, CInstance*, int32_t, RValue*);

// An object whose valueOf and toString are the hostile routine.
void MakeHostile(Pool& pool) {
    JXObjectBase* o = JS_NewOrdinaryObject(&pool.hostile.v);
    GC_PushContext(o);
    JS_NewBuiltinFunction(&pool.hostileFn.v, Hostile, 0, nullptr);
    for (const char* name : {"valueOf", "toString"}) JS_Put(o, &pool.hostileFn.v, name, false);
    GC_PopContext();
}

std::vector<RValue> Image(JXObjectBase* arr) {
    std::vector<RValue> image;
    const JXScriptObject* store = JS_Array_Store(arr);
    if (!store) return image;
    for (int32_t i = 0; i < store->slotCount; ++i) image.push_back(store->slots[i]);
    return image;
}

[[noreturn]] void Fail(int slot, const char* what) {
    std::fprintf(stderr, "script object fuzz: slot %d: %s\n", slot, what);
    std::abort();
}

void Check(Pool& pool) {
    for (int s = 0; s < kSlots; ++s) {
        JXObjectBase* o = ObjectIn(pool.values[s].v);
        if (!JS_IsArrayObject(&pool.values[s].v)) continue;
        const JXScriptObject* store = JS_Array_Store(o);
        if (!store) continue;
        if (store->slotCount < 0 || store->slotCount > store->slotCapacity) Fail(s, "length past the store's room");
        for (int32_t i = store->slotCount; i < store->slotCapacity; ++i)
            if (store->slots[i].Kind() != KIND_UNSET) Fail(s, "an element past the length");
        if (!pool.frozen[s]) continue;
        const std::vector<RValue> now = Image(o);
        const std::vector<RValue>& then = pool.frozenImage[s];
        bool same = now.size() == then.size();
        for (size_t i = 0; same && i < now.size(); ++i) same = now[i].Kind() == then[i].Kind() && now[i].v64 == then[i].v64;
        if (!same) Fail(s, "a frozen array changed");
    }
}

// The hostile object's conversions and accessors: the armed action on the target, then 1.
void Hostile(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    Pool& pool = *g_pool;
    Value_Free(result);
    *result = Number(1);
    JXObjectBase* target = ObjectIn(pool.values[pool.target].v);
    switch (pool.action) {
        case kHostileShrink:
            if (target) {
                RValue length = Number(pool.detail % 3);
                JS_Put(target, &length, "length", false);
            }
            return;
        case kHostileGrow:
            // Past the store's room, up to a bound: a method that meets it at every element or
            // comparison must not make the input's work grow without end.
            if (target && (!JS_IsArrayObject(&pool.values[pool.target].v) || !JS_Array_Store(target) || JS_Array_Store(target)->slotCount < 64))
                CallMember(JS_Prototypes().arrayPrototype, "push", target, {Number(1), Number(2), Number(3), Number(4), Number(5), Number(6), Number(7), Number(8), Number(9)});
            return;
        case kHostileClose:
            if (target) CallMember(ObjectConstructor(), kClosings[pool.detail % 3], nullptr, {pool.values[pool.target].v});
            return;
        case kHostileDrop: {
            // Nothing but the method that meets this holds the value now (once: a collection
            // for every element of a walk would take the input's time).
            if (!target) return;
            RValue gone;
            Value_InitUndefined(&gone);
            Replace(pool, pool.target, &gone);
            GC_CollectFull();
            return;
        }
        case kHostileThrow: JS_ThrowTypeError("hostile"); return;
        default: return;
    }
}

void Run(Pool& pool, uint8_t kind, int slot, uint8_t arg) {
    JXObjectBase* self = ObjectIn(pool.values[slot].v);
    switch (kind) {
        case kNewArray: {
            std::vector<RValue> elements;
            for (uint32_t j = 0; j < arg % 8u; ++j) elements.push_back(Pick(pool, arg / 8u + j));
            RValue made;
            Value_InitUndefined(&made);
            JS_NewArrayBuiltin(&made, nullptr, nullptr, static_cast<int32_t>(elements.size()), elements.data());
            return Replace(pool, slot, &made);
        }
        case kNewObject: {
            // An array-like object: a "length" and the elements below it.
            RValue made;
            Value_InitUndefined(&made);
            JXObjectBase* o = JS_NewOrdinaryObject(&made);
            Replace(pool, slot, &made);
            RValue length = Number(arg % 4);
            JS_Put(o, &length, "length", false);
            for (uint32_t j = 0; j < arg % 4u; ++j) {
                RValue e = Pick(pool, arg / 4u + j);
                JS_Put(o, &e, std::to_string(j).c_str(), false);
            }
            return;
        }
        case kClose: {
            if (!self) return;
            const int closing = arg % 3;
            CallMember(ObjectConstructor(), kClosings[closing], nullptr, {pool.values[slot].v});
            // Only a freeze that went through whole fixes what the array holds.
            if (closing == 2 && !JS_ExceptionPending() && JS_IsArrayObject(&pool.values[slot].v) && !pool.frozen[slot]) {
                pool.frozen[slot] = true;
                pool.frozenImage[slot] = Image(self);
            }
            return;
        }
        case kMethod: {
            if (!self) return;
            std::vector<RValue> args;
            const uint32_t count = static_cast<uint32_t>(arg / kMethodCount % 6);
            // The index and count arguments are numbers; once armed, the hostile object stands
            // for the first (and the second after an odd detail).
            const char* method = kMethods[arg % kMethodCount];
            for (uint32_t j = 0; j < count; ++j) {
                const bool hostile = pool.action != kHostileIdle && (j == 0 || (j == 1 && (pool.detail & 1)));
                if (j == 0 && TakesCallback(method)) args.push_back(hostile ? pool.hostileFn.v : Pick(pool, arg + j));
                else args.push_back(hostile ? pool.hostile.v : j < 2 ? Number(static_cast<double>((arg + j) % 5) - 1) : Pick(pool, arg + j));
            }
            CallMember(JS_Prototypes().arrayPrototype, method, self, args);
            return;
        }
        case kPutElement: {
            if (!self) return;
            RValue value = Pick(pool, arg / 16u);
            if (arg & 8) {
                RValue key = Number(arg % 8);
                JS_PutPropertyByKey(&pool.values[slot].v, &key, &value);
            } else {
                JS_Put(self, &value, std::to_string(arg % 8).c_str(), false);
            }
            return;
        }
        case kPutLength: {
            if (!self) return;
            RValue length = Number(arg % 12);
            JS_Put(self, &length, "length", false);
            return;
        }
        case kDefine: {
            if (!self) return;
            GCRootedValue descriptor;
            JXObjectBase* d = JS_NewOrdinaryObject(&descriptor.v);
            if (arg & 0x80) {
                // An accessor whose getter and setter are the hostile routine.
                for (const char* half : {"get", "set"}) JS_Put(d, &pool.hostileFn.v, half, false);
            } else {
                RValue value = Pick(pool, arg / 8u);
                JS_Put(d, &value, "value", false);
            }
            GCRootedValue name;
            Value_AssignString(&name.v, std::to_string(arg % 8).c_str());
            CallMember(ObjectConstructor(), "defineProperty", nullptr, {pool.values[slot].v, name.v, descriptor.v});
            return;
        }
        case kCollect: GC_CollectFull(); return;
        case kArmHostile:
            pool.action = static_cast<HostileAction>(arg % kHostileActionCount);
            pool.target = slot;
            pool.detail = static_cast<uint8_t>(arg / kHostileActionCount);
            return;
        default: return;
    }
}

void RunAll(const uint8_t* data, size_t size) {
    Pool pool;
    g_pool = &pool;
    for (int i = 0; i < 4; ++i) Value_AssignString(&pool.texts[i].v, ("t" + std::to_string(i)).c_str());
    MakeHostile(pool);
    for (size_t i = 0, n = 0; i + kOpBytes <= size && n < kMostOps; i += kOpBytes, ++n) {
        Run(pool, data[i] % kOpKindCount, data[i + 1] % kSlots, data[i + 2]);
        JS_ResetExceptionState();
        Check(pool);
    }
}

void Encode(std::string& out, OpKind kind, int slot, uint8_t arg) {
    out.push_back(char(kind));
    out.push_back(char(slot));
    out.push_back(char(arg));
}

// The argument of a method operation: the method and the number of arguments.
uint8_t MethodArg(const char* name, int count) {
    for (int m = 0; m < kMethodCount; ++m)
        if (std::string(kMethods[m]) == name) return static_cast<uint8_t>(m + kMethodCount * count);
    return 0;
}

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) {
    // Every closing of a two-element array, then every method that grows, shrinks or moves.
    for (uint8_t closing = 0; closing < 3; ++closing) {
        std::string s;
        Encode(s, kNewArray, 0, 2);
        Encode(s, kNewArray, 1, 3 + 8);
        Encode(s, kClose, 0, closing);
        for (const char* method : {"unshift", "push", "splice", "shift", "pop", "reverse", "sort"})
            Encode(s, kMethod, 0, MethodArg(method, 3));
        Encode(s, kPutLength, 0, 1);
        Encode(s, kPutElement, 0, 8 | 5);
        Encode(s, kDefine, 0, 3);
        out.push_back(s);
    }
    // Plain objects taken as arrays, closed, and the generic methods over them; a collection.
    std::string s;
    Encode(s, kNewObject, 2, 3);
    Encode(s, kMethod, 2, MethodArg("push", 2));
    Encode(s, kClose, 2, 2);
    Encode(s, kMethod, 2, MethodArg("splice", 4));
    Encode(s, kNewArray, 3, 7);
    Encode(s, kMethod, 3, MethodArg("concat", 3));
    Encode(s, kCollect, 0, 0);
    Encode(s, kClose, 3, 1);
    Encode(s, kMethod, 3, MethodArg("reverse", 0));
    out.push_back(s);
    // A closed array of forty and a splice whose start argument shrinks it (to 0, 1 and 2), then
    // every hostile action through a method's argument, an element's text and an accessor.
    for (uint8_t detail = 0; detail < 3; ++detail) {
        std::string shrink;
        Encode(shrink, kNewArray, 0, 7);
        for (int i = 0; i < 5; ++i) Encode(shrink, kMethod, 0, MethodArg("push", 5));
        Encode(shrink, kClose, 0, 0);
        Encode(shrink, kArmHostile, 0, static_cast<uint8_t>(kHostileShrink + kHostileActionCount * detail));
        Encode(shrink, kMethod, 0, MethodArg("splice", 2));
        out.push_back(shrink);
    }
    for (uint8_t action = kHostileShrink; action < kHostileActionCount; ++action) {
        std::string h;
        Encode(h, kNewArray, 1, 7);
        Encode(h, kMethod, 1, MethodArg("push", 5));
        Encode(h, kArmHostile, 1, action);
        for (const char* method : {"splice", "slice", "indexOf", "lastIndexOf", "join", "sort", "concat", "map", "filter", "every", "reduce"})
            Encode(h, kMethod, 1, MethodArg(method, 2));
        Encode(h, kPutElement, 1, 3 << 4 | 2);  // the hostile object as element 2
        for (const char* method : {"join", "sort", "toString"}) Encode(h, kMethod, 1, MethodArg(method, 0));
        Encode(h, kDefine, 1, 0x80 | 1);  // element 1 an accessor
        for (const char* method : {"reverse", "shift", "pop", "splice"}) Encode(h, kMethod, 1, MethodArg(method, 3));
        out.push_back(h);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_StartScriptLibrary();
    Fuzz_Guarded([&] { RunAll(data, size); });
    GC_ForgetPendingRoots();
    static unsigned inputs = 0;
    if (++inputs % 16 == 0) GC_CollectFull();
    return 0;
}
