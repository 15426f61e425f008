// builtins_object.cpp - the object resource built-ins. They change definitions only: instances
// that exist already keep what they copied at creation.
#include "world/objects/builtins_object.h"

#include <vector>

#include "runtime/code/function_registry.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"
#include "world/objects/object_definition.h"
#include "world/objects/object_lists.h"

namespace {

#define BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int, RValue* args)

constexpr uint32_t kSolid = 0x1, kVisible = 0x2, kPersistent = 0x4, kCollisions = OBJECT_FLAG_COLLISION_CHECKING;

CObject* Arg(RValue* args) { return Object_Get(JXGI32(args, 0)); }

// An index field of the definition, -1 without one.
template <int32_t CObject::*Field>
BUILTIN(F_GetIndexField) {
    const CObject* o = Arg(args);
    Value_SetReal(result, o ? o->*Field : -1);
}

template <int32_t CObject::*Field>
BUILTIN(F_SetIndexField) {
    (void)result;
    if (CObject* o = Arg(args)) o->*Field = JXGI32(args, 1);
}

template <uint32_t Flag>
BUILTIN(F_GetFlag) {
    const CObject* o = Arg(args);
    Value_SetReal(result, o && (o->flags & Flag) ? 1 : 0);
}

template <uint32_t Flag>
BUILTIN(F_SetFlag) {
    (void)result;
    CObject* o = Arg(args);
    if (!o) return;
    if (JXGB(args, 1)) o->flags |= Flag;
    else o->flags &= ~Flag;
}

BUILTIN(F_ObjectExists) { Value_SetReal(result, Object_Exists(JXGI32(args, 0)) ? 1 : 0); }
BUILTIN(F_ObjectGetName) { Value_AssignString(result, Object_GetName(JXGI32(args, 0))); }

BUILTIN(F_ObjectGetPhysics) {
    const CObject* o = Arg(args);
    Value_SetReal(result, o && o->usesPhysics ? 1 : 0);
}

BUILTIN(F_ObjectAdd) {
    (void)args;
    Value_SetReal(result, Object_Add());
}

BUILTIN(F_ObjectDelete) {
    const int32_t index = JXGI32(args, 0);
    if (!Object_Exists(index)) {
        Error_Report("Trying to delete non-existing object.", false);
        Value_SetReal(result, 0);
        return;
    }
    Object_Delete(index);
    Value_SetReal(result, 1);
}

// The object itself is not its own ancestor, and "no parent" (-1) is no ancestor either. Chains are acyclic (object_set_parent refuses
// cycles), but a damaged data file may hold one: the walk stops after as many steps as objects.
BUILTIN(F_ObjectIsAncestor) {
    const CObject* o = Arg(args);
    const int32_t ancestor = JXGI32(args, 1);
    bool found = false;
    int32_t steps = Object_Count() + 1;
    for (int32_t i = o ? o->parentIndex : -1; i >= 0 && steps-- > 0;) {
        if (i == ancestor) {
            found = true;
            break;
        }
        const CObject* p = Object_Get(i);
        if (!p) break;
        i = p->parentIndex;
    }
    Value_SetReal(result, found ? 1 : 0);
}

// The object and every definition below it: what they inherit follows the object's parent.
std::vector<CObject*> WithDescendants(CObject* o) {
    std::vector<CObject*> out{o};
    for (int32_t i = 0; i < Object_Count(); ++i) {
        CObject* d = Object_Get(i);
        if (d && d != o && d->IsDescendantOf(o->index)) out.push_back(d);
    }
    return out;
}

// A refused change (a missing parent, a cycle) leaves the object with its old parent and, once
// its inherited events are gathered again, its old events. Events are inherited again before the
// per-event lists are built, so the lists hold what was inherited; and the object's descendants
// inherit again too, so none keeps an event of an ancestor it no longer has.
BUILTIN(F_ObjectSetParent) {
    (void)result;
    const int32_t index = JXGI32(args, 0);
    const int32_t parent = JXGI32(args, 1);
    if (index == parent) return;
    CObject* o = Object_Get(index);
    if (!o) return;
    const std::vector<CObject*> family = WithDescendants(o);
    for (CObject* f : family) f->RemoveInheritedEvents();
    bool changed = false;
    if (parent < 0) {
        o->SetParent(-1);
        changed = true;
    } else if (!Object_Exists(parent)) {
        Error_Report("Setting a non-existing parent.", false);
    } else if (Object_Get(parent)->IsDescendantOf(index)) {
        Error_Report("Creating a cycle in the parent relation.", false);
    } else {
        o->SetParent(parent);
        changed = true;
    }
    for (CObject* f : family) f->InheritEvents();
    if (changed) ObjectLists_Build();
}

// An event's code stays: clearing only gathers the per-event object lists again.
BUILTIN(F_ObjectEventClear) {
    (void)result;
    const CObject* o = Arg(args);
    if (!o) return;
    const int32_t type = JXGI32(args, 1);
    if (o->GetOwnEvent(type, JXGI32(args, 2))) ObjectLists_Build();
}

BUILTIN(F_ObjectEventAdd) {
    (void)result, (void)args;
    MainConsole->Output("object_event_add :: deprecated function\n");
}

}  // namespace

void Builtins_RegisterObjects(bool version2) {
    Code_Function_Add("object_name", F_ObjectGetName, 1, 0);
    Code_Function_Add("object_exists", F_ObjectExists, 1, 0);
    Code_Function_Add("object_get_name", F_ObjectGetName, 1, 0);
    Code_Function_Add("object_get_sprite", F_GetIndexField<&CObject::spriteIndex>, 1, 0);
    Code_Function_Add("object_get_solid", F_GetFlag<kSolid>, 1, 0);
    Code_Function_Add("object_get_visible", F_GetFlag<kVisible>, 1, 0);
    if (!version2) Code_Function_Add("object_get_depth", F_GetIndexField<&CObject::depth>, 1, 0);
    Code_Function_Add("object_get_persistent", F_GetFlag<kPersistent>, 1, 0);
    Code_Function_Add("object_get_mask", F_GetIndexField<&CObject::maskIndex>, 1, 0);
    Code_Function_Add("object_get_parent", F_GetIndexField<&CObject::parentIndex>, 1, 0);
    Code_Function_Add("object_get_physics", F_ObjectGetPhysics, 1, 0);
    Code_Function_Add("object_is_ancestor", F_ObjectIsAncestor, 2, 0);
    Code_Function_Add("object_add", F_ObjectAdd, 0, 0);
    Code_Function_Add("object_delete", F_ObjectDelete, 1, 0);
    Code_Function_Add("object_event_clear", F_ObjectEventClear, 3, 0);
    Code_Function_Add("object_event_add", F_ObjectEventAdd, 4, 0);
    Code_Function_Add("object_set_sprite", F_SetIndexField<&CObject::spriteIndex>, 2, 0);
    Code_Function_Add("object_set_solid", F_SetFlag<kSolid>, 2, 0);
    Code_Function_Add("object_set_visible", F_SetFlag<kVisible>, 2, 0);
    if (!version2) Code_Function_Add("object_set_depth", F_SetIndexField<&CObject::depth>, 2, 0);
    Code_Function_Add("object_set_persistent", F_SetFlag<kPersistent>, 2, 0);
    Code_Function_Add("object_set_collisions", F_SetFlag<kCollisions>, 2, 0);
    Code_Function_Add("object_set_mask", F_SetIndexField<&CObject::maskIndex>, 2, 0);
    Code_Function_Add("object_set_parent", F_ObjectSetParent, 2, 0);
}

#undef BUILTIN
