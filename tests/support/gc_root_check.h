// gc_root_check.h - the check that an instance is a collector root: an object held only by one
// of its variables survives a full generational collection while an unheld one goes.
#pragma once

#include <gtest/gtest.h>

#include "runtime/gc/gc.h"
#include "runtime/instance/instance.h"
#include "runtime/object/object_registry.h"

// The collector must be set up (GC_Init, generational) and the root source registered.
inline void ExpectInstanceKeepsWhatItHolds(CInstance* holder) {
    JXScriptObject* held = JXObjectBase_Alloc(0, KIND_UNSET, false);
    JXScriptObject* loose = JXObjectBase_Alloc(0, KIND_UNSET, false);
    RValue* slot = holder->GetVariableSlot(0);
    slot->kind = KIND_OBJECT;
    slot->obj = held;
    GC_WriteBarrier(holder, held);
    const int32_t heldSlot = held->registrySlot;
    const int32_t looseSlot = loose->registrySlot;
    GC_CollectFull();
    GC_WaitForThread();
    EXPECT_EQ(ObjectRegistry.objects[heldSlot], held);
    EXPECT_NE(ObjectRegistry.objects[looseSlot], loose);
    slot->kind = KIND_UNDEFINED;
    slot->obj = nullptr;
}
