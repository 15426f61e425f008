// builtins_instance.cpp - the built-ins that create, change and destroy instances, and those that
// deactivate and reactivate them (one instance, an object with its descendants, everything, or
// a region of the room).
#include "world/collision/builtins_instance.h"

#include <vector>

#include "datafile/game_header.h"
#include "data/builtins/builtin_table.h"
#include "runtime/code/function_registry.h"
#include "runtime/instance/instance.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"
#include "world/objects/event_dispatch.h"
#include "world/collision/instance_iteration.h"
#include "world/objects/object_definition.h"
#include "world/run_command.h"
#include "world/compiled_entries.h"
#include "world/world_state.h"

namespace {

#define BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)

// The creators answer the instance's id even in games that hold instances as object values: every
// built-in reads an instance target as a number, and an instance object has no number form (no
// valueOf), so an object answer would turn instance_destroy(instance_create(...)) into a run-ending
// wrong-kind report. The id works everywhere an instance object would (with, dot access, built-ins).
void SetCreated(RValue* result, const CInstance* inst, double missing) { Value_SetReal(result, inst ? inst->id : missing); }

BUILTIN(F_InstanceCreate) {
    (void)self, (void)other, (void)argc;
    const float arg0 = JXGF(args, 0);
    const float arg1 = JXGF(args, 1);
    const int32_t arg2 = JXGI32(args, 2);
    SetCreated(result, Instance_Create(arg2, arg0, arg1), -1);
}
BUILTIN(F_InstanceCreateDepth) {
    (void)self, (void)other, (void)argc;
    const float arg0 = JXGF(args, 0);
    const float arg1 = JXGF(args, 1);
    const int32_t arg2 = JXGI32(args, 2);
    const int32_t arg3 = JXGI32(args, 3);
    SetCreated(result, Instance_CreateDepth(arg3, arg0, arg1, float(arg2)), -1);
}
BUILTIN(F_InstanceCreateLayer) {
    (void)self, (void)other, (void)argc;
    const float x = JXGF(args, 0), y = JXGF(args, 1);
    // A layer's name is the string's own text: no conversion runs for it.
    const char* layerName = args[2].Kind() == KIND_STRING ? JXGS(args, 2) : nullptr;
    const int32_t layer = layerName ? -1 : JXGI32(args, 2);
    const int32_t object = JXGI32(args, 3);
    CInstance* inst = layerName ? Instance_CreateLayerByName(object, x, y, layerName)
                                : Instance_CreateLayer(object, x, y, layer);
    SetCreated(result, inst, TARGET_NOONE);
}
BUILTIN(F_InstanceCopy) {
    (void)other, (void)argc;
    SetCreated(result, Instance_Copy(self, JXGB(args, 0)), TARGET_NOONE);
}
BUILTIN(F_InstanceChange) {
    (void)result, (void)other, (void)argc;
    const int32_t arg0 = JXGI32(args, 0);
    const bool arg1 = JXGB(args, 1);
    Instance_Change(self, arg0, arg1);
}

BUILTIN(F_InstanceDestroy) {
    (void)result;
    const int32_t target = argc > 0 ? JXGI32(args, 0) : TARGET_SELF;
    const bool events = argc > 1 ? JXGB(args, 1) : true;
    std::vector<CInstance*> chosen;
    CInstanceIterator it;
    it.Init(target, self, other, false);
    for (CInstance* inst; (inst = it.Current()) != nullptr; it.Next())
        if (inst->IsLive()) chosen.push_back(inst);
    for (CInstance* inst : chosen) {
        if (events) {
            Instance_Destroy(inst);
        } else if (!(inst->instanceFlags & (INSTANCE_FLAG_DESTROYING | INSTANCE_FLAG_DESTROYED))) {
            // Only the clean-up event runs; the destroy bookkeeping is the same.
            inst->instanceFlags |= INSTANCE_FLAG_DESTROYING;
            Instance_PerformEvent(inst, inst, EVENT_CLEANUP, 0);
            inst->instanceFlags &= ~INSTANCE_FLAG_DESTROYING;
            if (!Event_ExceptionPending()) World_MarkForPurge(inst);
        }
        // An event that threw ends the call: the instances after it stay as they are.
        if (Event_ExceptionPending()) return;
    }
}

// ---- activation ----

void Deactivate(CInstance* inst) {
    InstanceArray_Append(&g_InstancesActivated, inst);
    inst->SetDeactivated(true);
}

void Reactivate(CInstance* inst) {
    InstanceArray_Append(&g_InstancesActivated, inst);
    inst->SetDeactivated(false);
}

bool Destroyed(const CInstance* inst) { return (inst->instanceFlags & INSTANCE_FLAG_DESTROYED) != 0; }
bool Deactivated(const CInstance* inst) { return (inst->instanceFlags & INSTANCE_FLAG_DEACTIVATED) != 0; }

template <typename Fn>
void ForEachInRoom(Fn&& fn) {
    for (CRoomInstanceList* list : {g_World.activeList, g_World.deactivatedList}) {
        if (!list) continue;
        CInstance* next;
        for (CInstance* inst = list->first; inst; inst = next) {
            next = inst->roomNext;
            fn(inst);
        }
    }
}

void KeepCallerActive(CInstance* self) {
    if (self && !Destroyed(self) && Deactivated(self)) Reactivate(self);
}

struct Region {
    float left, top, right, bottom;
    bool inside;
    bool Outside(float x1, float y1, float x2, float y2) const {
        return y2 < top || y1 > bottom || x2 < left || x1 > right;
    }
};

Region ReadRegion(const RValue* args) {
    const float left = JXGF(args, 0), top = JXGF(args, 1);
    return {left, top, left + JXGF(args, 2), top + JXGF(args, 3), JXGB(args, 4)};
}

bool OutsideByBox(CInstance* inst, const Region& region) {
    if (inst->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) inst->ComputeBoundingBox(true);
    return region.Outside(float(inst->bbox_left), float(inst->bbox_top), float(inst->bbox_right), float(inst->bbox_bottom));
}

BUILTIN(F_InstanceDeactivateAll) {
    (void)result, (void)other, (void)argc;
    if (!g_World.activeList) return;
    ForEachInRoom([](CInstance* inst) {
        if (inst->IsLive()) Deactivate(inst);
    });
    if (JXGB(args, 0)) KeepCallerActive(self);
}

BUILTIN(F_InstanceDeactivateObject) {
    (void)result, (void)argc;
    std::vector<CInstance*> chosen;
    CInstanceIterator it;
    it.Init(JXGI32(args, 0), self, other, false);
    for (CInstance* inst; (inst = it.Current()) != nullptr; it.Next())
        if (inst->IsLive()) {
            inst->SetDeactivated(true);
            chosen.push_back(inst);
        }
    for (CInstance* inst : chosen) InstanceArray_Append(&g_InstancesActivated, inst);
}

BUILTIN(F_InstanceDeactivateRegion) {
    (void)result, (void)other, (void)argc;
    const Region region = ReadRegion(args);
    ForEachInRoom([&](CInstance* inst) {
        if (inst->IsLive() && OutsideByBox(inst, region) != region.inside) Deactivate(inst);
    });
    if (JXGB(args, 5)) KeepCallerActive(self);
}

BUILTIN(F_InstanceActivateAll) {
    (void)result, (void)self, (void)other, (void)argc, (void)args;
    ForEachInRoom([](CInstance* inst) {
        if (Deactivated(inst) && !Destroyed(inst)) Reactivate(inst);
    });
}

BUILTIN(F_InstanceActivateObject) {
    (void)result, (void)argc;
    const int32_t target = JXGI32(args, 0);
    if (target == TARGET_SELF || target == TARGET_OTHER) {
        CInstance* inst = target == TARGET_SELF ? self : other;
        if (inst && !Destroyed(inst) && Deactivated(inst)) Reactivate(inst);
        return;
    }
    ForEachInRoom([&](CInstance* inst) {
        if (!Deactivated(inst) || Destroyed(inst)) return;
        bool match = target == TARGET_ALL;
        if (target >= INSTANCE_ID_FIRST) match = inst->id == target;
        else if (target >= 0) match = inst->object_index == target || (inst->object && inst->object->IsDescendantOf(target));
        if (match) Reactivate(inst);
    });
}

BUILTIN(F_InstanceActivateRegion) {
    (void)result, (void)self, (void)other, (void)argc;
    const Region region = ReadRegion(args);
    ForEachInRoom([&](CInstance* inst) {
        if (!Deactivated(inst) || Destroyed(inst)) return;
        const bool shaped = inst->sprite_index >= 0 || inst->MaskIndex() >= 0;
        const bool outside = shaped ? OutsideByBox(inst, region) : region.Outside(inst->x, inst->y, inst->x, inst->y);
        if (outside != region.inside) Reactivate(inst);
    });
}

// Whether an element of row 0 of an array argument names the instance: its object index, its
// id, or an existing object it descends from. Anything but an array matches nothing.
bool ListedIn(const RValue& array, const CInstance* inst) {
    if (array.Kind() != KIND_ARRAY || !array.arr || Array_RowCount(array.arr) < 1) return false;
    const ArrayRow& row = array.arr->rows[0];
    for (int32_t i = 0; i < row.length; ++i) {
        const RValue& e = row.values[i];
        if (e.Kind() != KIND_NUMBER && e.Kind() != KIND_INT32 && e.Kind() != KIND_INT64 && e.Kind() != KIND_BOOL) continue;
        RValue copy = e;
        const int32_t n = JXGI32(&copy, 0);
        if (n == inst->object_index || n == inst->id) return true;
        if (Object_Exists(n) && inst->object && inst->object->IsDescendantOf(n)) return true;
    }
    return false;
}

// The region rule of instance_deactivate_region, with an instance listed in `remove` deactivated
// whatever its place and one listed in `keep` left active. Fewer than eight arguments leave the
// missing lists empty.
BUILTIN(F_InstanceDeactivateRegionSpecial) {
    (void)result, (void)other;
    if (argc < 5) return;
    const Region region = ReadRegion(args);
    const bool notme = argc > 5 && JXGB(args, 5);
    RValue none;
    Value_InitUndefined(&none);
    const RValue& keep = argc > 6 ? args[6] : none;
    const RValue& remove = argc > 7 ? args[7] : none;
    ForEachInRoom([&](CInstance* inst) {
        if (!inst->IsLive()) return;
        if (ListedIn(remove, inst)) Deactivate(inst);
        else if (!ListedIn(keep, inst) && OutsideByBox(inst, region) != region.inside) Deactivate(inst);
    });
    if (notme) KeepCallerActive(self);
}

#undef BUILTIN

}  // namespace

void Builtins_RegisterInstance() {
    // Games of the layered form create at a depth or on a layer; the plain form is the older games'.
    if (!g_GameHeader.version2) Code_Function_Add("instance_create", F_InstanceCreate, 3, 1);
    Code_Function_Add("instance_create_depth", F_InstanceCreateDepth, 4, 1);
    Code_Function_Add("instance_create_layer", F_InstanceCreateLayer, 4, 1);
    Code_Function_Add("instance_copy", Builtin_OnInstance<F_InstanceCopy>, 1, 1);
    Code_Function_Add("instance_change", Builtin_OnInstance<F_InstanceChange>, 2, 1);
    Code_Function_Add("instance_destroy", Builtin_OnInstance<F_InstanceDestroy>, -1, 1);
    Code_Function_Add("instance_deactivate_all", Builtin_OnInstance<F_InstanceDeactivateAll>, 1, 1);
    Code_Function_Add("instance_deactivate_object", Builtin_OnInstance<F_InstanceDeactivateObject>, 1, 1);
    Code_Function_Add("instance_deactivate_region", Builtin_OnInstance<F_InstanceDeactivateRegion>, 6, 1);
    Code_Function_Add("instance_activate_all", Builtin_OnInstance<F_InstanceActivateAll>, 0, 1);
    Code_Function_Add("instance_activate_object", Builtin_OnInstance<F_InstanceActivateObject>, 1, 1);
    Code_Function_Add("instance_activate_region", Builtin_OnInstance<F_InstanceActivateRegion>, 5, 1);
    Code_Function_Add("instance_deactivate_region_special", Builtin_OnInstance<F_InstanceDeactivateRegionSpecial>, -1, 1);
}

void Inline_InstanceDestroy(CInstance* self, CInstance* other, int argc, RValue* args) {
    RValue result;
    Value_InitUndefined(&result);
    Builtin_OnInstance<F_InstanceDestroy>(&result, self, other, argc > 0 && args ? argc : 0, args);
}

void Inline_InstanceChange(CInstance* self, int32_t object, bool performEvents) {
    Instance_Change(self, object, performEvents);
}

void Inline_InstanceActivateObject(CInstance* self, CInstance* other, int32_t target) {
    RValue result, arg;
    Value_InitUndefined(&result);
    Value_InitUndefined(&arg);
    Value_SetReal(&arg, target);
    F_InstanceActivateObject(&result, self, other, 1, &arg);
}
