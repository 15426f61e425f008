// variables.cpp - variable access by id on instances, the global object and the global scope chain;
// the global byte table and the globals' part of a saved game.
#include "runtime/code/variables.h"

#include <vector>

#include "runtime/support/error.h"
#include "runtime/gc/gc.h"
#include "runtime/instance/instance.h"
#include "runtime/instance/save_buffer.h"
#include "runtime/support/seam_registry.h"
#include "runtime/value/value.h"
#include "runtime/code/variable_builtins.h"
#include "runtime/code/variable_names.h"

JXObjectBase* g_VariableGlobalObject = nullptr;

namespace {
int32_t g_globalCount = 0;
// Nothing stores accessor pairs in global-scoped slots yet: without the two members a slot is read
// and written as the value it holds.
Seam<VariableObjectAccess> g_access{"Variable_SetObjectAccess", SeamNeed::kAlways, &VariableObjectAccess::accessorGet,
                                    &VariableObjectAccess::accessorSet};
std::vector<uint8_t> g_globalBytes;

constexpr int32_t kBuiltInLimit = 9999;
constexpr int32_t kGlobalBytesAtPrepare = 10000;
constexpr uint32_t kFreshSlotFlags = PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE;

int32_t SlotCount(JXObjectBase* obj) { return (obj && g_access.slotCount && g_access.slot) ? g_access.slotCount(obj) : 0; }

RValue* Slot(JXObjectBase* obj, int32_t id) {
    const int32_t s = id - VARIABLE_SLOT_BASE;
    return s >= 0 ? g_access.slot(obj, s) : nullptr;
}

// The id in `obj` of member-name variable `id` (self's or other's numbering): itself, except in a
// global object that numbers its globals apart, where the name picks the global's slot (an id
// below the slots when there is none).
int32_t MemberId(JXObjectBase* obj, int32_t id, bool add) {
    if (!Code_Variable_NumbersApart(obj)) [[likely]]
        return id;
    const int32_t s = Code_Variable_ApartMemberSlot(obj, id - VARIABLE_SLOT_BASE, add);
    return s < 0 ? -1 : s + VARIABLE_SLOT_BASE;
}

JXObjectBase* Outer(JXObjectBase* obj) { return g_access.outerScope ? g_access.outerScope(obj) : nullptr; }

JXObjectBase* AsObject(CInstance* inst) { return (inst && g_access.instanceObject) ? g_access.instanceObject(inst) : nullptr; }

void MakeUnset(RValue* v) {
    Value_Free(v);
    Value_InitUnset(v);
}

// Assigns under the collector's context of `owner`; a slot never set before gets the default flags.
void AssignSlot(JXObjectBase* owner, RValue* slot, RValue* value, int32_t arrayIndex) {
    GC_PushContext(owner);
    const uint32_t flags = slot->flags;
    const bool wasUnset = slot->Kind() == KIND_UNSET;
    Value_AssignIndexed(slot, value, arrayIndex);
    slot->flags = wasUnset ? kFreshSlotFlags : flags;
    GC_PopContext();
}

// The first object of the global scope chain whose slot is set, and that slot.
JXObjectBase* FindInChain(int32_t id, RValue** found) {
    for (JXObjectBase* o = g_VariableGlobalObject; o; o = Outer(o)) {
        if (SlotCount(o) == 0) continue;
        RValue* s = Slot(o, id);
        if (s && s->Kind() != KIND_UNSET) {
            *found = s;
            return o;
        }
    }
    *found = nullptr;
    return nullptr;
}
}  // namespace

bool g_VariableNotFound = false;

namespace {
Seam<VariableWorldAccess> g_world{"Variable_SetWorldAccess"};

struct FirstVisit {
    CInstance* found = nullptr;
};

CInstance* FirstSelected(int32_t target, VariableSelect how) {
    if (!g_world.select) return nullptr;
    FirstVisit first;
    g_world.select(target, how, [](CInstance* inst, void* ctx) {
        static_cast<FirstVisit*>(ctx)->found = inst;
        return false;
    }, &first);
    return first.found;
}

struct WriteVisit {
    int32_t id;
    int32_t arrayIndex;
    RValue* value;
    int32_t count = 0;
};

int32_t WriteSelected(int32_t target, VariableSelect how, int32_t id, int32_t arrayIndex, RValue* value) {
    if (!g_world.select) return 0;
    WriteVisit w{id, arrayIndex, value};
    g_world.select(target, how, [](CInstance* inst, void* ctx) {
        auto* w = static_cast<WriteVisit*>(ctx);
        Variable_SetValue(inst, w->id, w->arrayIndex, w->value);
        ++w->count;
        return true;
    }, &w);
    return w.count;
}
}  // namespace

bool g_VariableWorldSelects = false;

void Variable_SetWorldAccess(const VariableWorldAccess* access) {
    g_world = access ? *access : VariableWorldAccess{};
    g_VariableWorldSelects = g_world.select != nullptr;
    // The interpreter's member sites remember the instance an id found under the stamp: what
    // they found (or not) through the old access is forgotten.
    ++g_InstanceIdStamp;
}
const VariableWorldAccess& Variable_WorldAccess() { return g_world; }

bool Variable_GetFromTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* out) {
    g_VariableNotFound = false;
    if (target < 0 && target != -3) {
        g_VariableNotFound = true;  // selects no instance, as any target that finds none
        return false;
    }
    CInstance* inst = FirstSelected(target, VARIABLE_SELECT_TARGET);
    if (!inst) {
        g_VariableNotFound = true;
        return false;
    }
    return Variable_GetValue(inst, id, arrayIndex, out);
}

bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* value) {
    if (target < 0 && target != -3) return false;
    if (WriteSelected(target, VARIABLE_SELECT_TARGET, id, arrayIndex, value) > 0) return true;
    if (target == -3 || target >= 100000) {
        Error_Runtime("Unable to find any instance for object index '%d'", target);
    } else {
        const char* name = g_world.objectName ? g_world.objectName(target) : nullptr;
        Error_Runtime("Unable to find any instance for object index '%d' name '%s'", target, name ? name : "(null)");
    }
    return false;
}

bool Variable_GetFromObject(int32_t target, int32_t slot, int32_t arrayIndex, RValue* out) {
    if (target < 0 && target != -3) return false;
    CInstance* inst = FirstSelected(target, VARIABLE_SELECT_OBJECT);
    return inst && Variable_GetValue(inst, slot + VARIABLE_SLOT_BASE, arrayIndex, out);
}

bool Variable_SetOnObject(int32_t target, int32_t slot, int32_t arrayIndex, RValue* value) {
    if (target < 0 && target != -3) return false;
    return WriteSelected(target, VARIABLE_SELECT_OBJECT_CHANGED, slot + VARIABLE_SLOT_BASE, arrayIndex, value) > 0;
}

const char* Variable_ObjectNameForTarget(int32_t target) {
    static const char* const kUnknown = "<unknown_object>";
    const char* name = nullptr;
    if (target == -3) {
        CInstance* inst = FirstSelected(-3, VARIABLE_SELECT_TARGET);
        if (!inst) g_VariableNotFound = true;
        else if (g_world.instanceObjectName) name = g_world.instanceObjectName(inst);
    } else if (target >= 0 && target < 100000) {
        name = g_world.objectName ? g_world.objectName(target) : nullptr;
        if (!name) name = "<undefined>";
    } else if (target >= 100000) {
        // The instance of that id, as long as it exists and is not destroyed.
        CInstance* inst = g_world.instanceById ? g_world.instanceById(target) : FirstSelected(target, VARIABLE_SELECT_TARGET);
        if (inst && g_world.instanceObjectName) name = g_world.instanceObjectName(inst);
    }
    return name ? name : kUnknown;
}

void Variable_SetObjectAccess(const VariableObjectAccess* access) {
    const VariableInstanceObjectFn instanceObject = g_access.instanceObject;
    g_access = access ? *access : VariableObjectAccess{};
    if (access && !access->instanceObject) g_access.instanceObject = instanceObject;
}

void Variable_SetInstanceObject(VariableInstanceObjectFn fn) { g_access.instanceObject = fn; }
void Variable_SetGlobalObject(JXObjectBase* global) { g_VariableGlobalObject = global; }
void Variable_SetGlobalCount(int32_t count) { g_globalCount = count; }
int32_t Variable_GlobalCount() { return g_globalCount; }

// A built-in variable belongs to an instance or to none: another script object standing as the
// instance (the global object, a struct) reaches its accessors as no instance.
bool Variable_GetValue(CInstance* inst, int32_t id, int32_t arrayIndex, RValue* out) {
    MakeUnset(out);
    if (id >= 0 && id <= kBuiltInLimit) {
        const BuiltInVariable* v = Variable_BuiltIn_Get(id);
        return v && v->getter && v->getter(Object_InstanceOrNull(inst), arrayIndex, out);
    }
    JXObjectBase* obj = AsObject(inst);
    if (SlotCount(obj) == 0) return false;
    RValue* slot = Slot(obj, MemberId(obj, id, false));
    return slot && Array_GetElement(out, slot, arrayIndex);
}

bool Variable_SetValue(CInstance* inst, int32_t id, int32_t arrayIndex, RValue* value) {
    if (id > kBuiltInLimit) {
        JXObjectBase* obj = AsObject(inst);
        // A member made in the global object is a global as a global store makes it.
        if (SlotCount(obj) != 0 && Code_Variable_NumbersApart(obj)) {
            if (RValue* slot = Slot(obj, MemberId(obj, id, true))) AssignSlot(obj, slot, value, arrayIndex);
        } else if (SlotCount(obj) != 0)
            if (RValue* slot = Slot(obj, id)) {
                // The instance owns what it stores: the write barrier must see it as the container.
                GC_PushContext(obj);
                Value_AssignIndexed(slot, value, arrayIndex);
                GC_PopContext();
            }
        return true;
    }
    const BuiltInVariable* v = Variable_BuiltIn_Get(id);
    if (!v || !v->settable) return false;
    return v->setter(Object_InstanceOrNull(inst), arrayIndex, value);
}

bool Variable_GetGlobal(int32_t id, int32_t arrayIndex, RValue* out) {
    if (SlotCount(g_VariableGlobalObject) == 0) return false;
    RValue* slot = Slot(g_VariableGlobalObject, id);
    if (!slot) return false;
    const bool ok = Array_GetElement(out, slot, arrayIndex);
    if (out->Kind() != KIND_UNSET) return ok;
    // An unset global named like a built-in function reads as a method of that built-in.
    int fn = -1;
    const char* name = Code_Variable_GetName(nullptr, VARIABLE_SCOPE_GLOBAL, id);
    if (name && g_access.makeBuiltinMethod && Code_Function_Find(name, &fn) && fn >= 0 && fn < Code_Function_Count()) {
        TRoutine routine = nullptr;
        Code_Function_Get(fn, nullptr, &routine, nullptr);
        g_access.makeBuiltinMethod(out, routine);
        return true;
    }
    return ok;
}

void Variable_SetGlobal(int32_t id, int32_t arrayIndex, RValue* value) {
    if (SlotCount(g_VariableGlobalObject) == 0) return;
    if (RValue* slot = Slot(g_VariableGlobalObject, id)) AssignSlot(g_VariableGlobalObject, slot, value, arrayIndex);
}

bool Variable_GetGlobalScoped(int32_t id, int32_t arrayIndex, RValue* out) {
    MakeUnset(out);
    bool ok = false;
    for (JXObjectBase* o = g_VariableGlobalObject; o; o = Outer(o)) {
        if (SlotCount(o) == 0) continue;
        RValue* s = Slot(o, id);
        if (!s) continue;
        ok = Array_GetElement(out, s, arrayIndex);
        if (out->Kind() == KIND_UNSET) continue;
        // An accessor pair answers through its getter, run with the object that holds the slot.
        RValue got;
        Value_InitUnset(&got);
        if (g_access.accessorGet && g_access.accessorGet(o, out, &got)) {
            Value_Free(out);
            *out = got;
        }
        return true;
    }
    return ok;
}

void Variable_SetGlobalScoped(int32_t id, int32_t arrayIndex, RValue* value) {
    RValue* slot;
    JXObjectBase* owner = FindInChain(id, &slot);
    if (!owner) {
        if (SlotCount(g_VariableGlobalObject) == 0) return;
        owner = g_VariableGlobalObject;
        slot = Slot(g_VariableGlobalObject, id);
        if (!slot) return;
    }
    if (g_access.accessorSet && g_access.accessorSet(owner, slot, value)) return;
    AssignSlot(owner, slot, value, arrayIndex);
}

bool Variable_DeleteGlobal(int32_t id, int32_t /*arrayIndex*/) {
    RValue* slot;
    JXObjectBase* owner = FindInChain(id, &slot);
    if (!owner) return true;
    if (!(slot->flags & PROP_CONFIGURABLE)) return false;
    GC_PushContext(owner);
    RValue unset;
    Value_InitUnset(&unset);
    Value_Assign(slot, &unset);
    GC_PopContext();
    return true;
}

uint8_t Variable_GetGlobalByte(int32_t id) {
    const int64_t s = static_cast<int64_t>(id) - VARIABLE_SLOT_BASE;
    return (s >= 0 && s < static_cast<int64_t>(g_globalBytes.size())) ? g_globalBytes[s] : 0;
}

void Variable_ResetGlobalBytes() { g_globalBytes.assign(kGlobalBytesAtPrepare, 0); }
int32_t Variable_GlobalByteCount() { return static_cast<int32_t>(g_globalBytes.size()); }

void Variable_SetGlobalByte(int32_t id, uint8_t value) {
    const int64_t s = static_cast<int64_t>(id) - VARIABLE_SLOT_BASE;
    if (s >= 0 && s < static_cast<int64_t>(g_globalBytes.size())) g_globalBytes[s] = value;
}

void Variable_SaveGlobals(ISaveBuffer& buffer) {
    const int32_t count = g_globalCount;
    buffer.WriteS32(count);
    for (int32_t s = 0; s < count; ++s) {
        RValue* slot = SlotCount(g_VariableGlobalObject) ? g_access.slot(g_VariableGlobalObject, s) : nullptr;
        RValue unset;
        Value_InitUnset(&unset);
        buffer.WriteValue(slot ? slot : &unset);
    }
    buffer.WriteS32(static_cast<int32_t>(g_globalBytes.size()));
    for (uint8_t b : g_globalBytes) buffer.WriteS32(b);
}

bool Variable_LoadGlobals(ISaveBuffer& buffer) {
    const int32_t count = g_globalCount;
    if (buffer.ReadS32() != count) Error_Runtime("Save game format has changed");
    for (int32_t s = 0; s < count; ++s) {
        RValue read;
        Value_InitUndefined(&read);
        buffer.ReadValue(&read);
        RValue* slot = SlotCount(g_VariableGlobalObject) ? g_access.slot(g_VariableGlobalObject, s) : nullptr;
        if (slot) {
            Value_Free(slot);
            *slot = read;  // the read value moves in whole
            // An array read into the local names the local as its owner; the slot owns it now.
            if (slot->Kind() == KIND_ARRAY && slot->arr && slot->arr->owner == &read) slot->arr->owner = slot;
        } else {
            Value_Free(&read);
        }
    }
    const int32_t length = buffer.ReadS32();
    // A length the buffer cannot hold is a damaged save, not a request for memory.
    if (length < 0 || static_cast<int64_t>(length) * 4 > buffer.Remaining()) {
        Error_Runtime("Save game format has changed");
        return false;
    }
    g_globalBytes.assign(static_cast<size_t>(length), 0);
    for (int32_t i = 0; i < length; ++i) g_globalBytes[i] = buffer.ReadS32() > 0;
    return true;
}

void Variable_Free() {
    Variable_BuiltIn_Free();
    g_globalBytes.clear();
    g_globalBytes.shrink_to_fit();
}
