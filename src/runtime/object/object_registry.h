// object_registry.h - the global table giving every live script object a slot number; the
// collector's bit sets are indexed by it.
#pragma once

#include <cstdint>

class JXObjectBase;

struct ObjectRegistryState {
    JXObjectBase** objects = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
    int32_t freeHint = 0;
};
extern ObjectRegistryState ObjectRegistry;

constexpr int32_t OBJECT_REGISTRY_INITIAL_CAPACITY = 128;

void ObjectRegistry_Init();
// Frees the table only; the objects are the caller's.
void ObjectRegistry_Shutdown();
// Places the object in the first empty entry from the hint on (growing by half when full) and
// returns the slot; the object's registry slot is set (-1 when the table could not grow).
int32_t ObjectRegistry_Add(JXObjectBase* obj);
// ObjectRegistry_Add of each object in turn (null entries skipped): the same slots, the same
// growth steps, without a call per object (a set-up registering thousands in a row).
void ObjectRegistry_AddRun(JXObjectBase* const* objects, int32_t count);
// Empties the object's entry (no-op when unregistered); the hint drops to the freed slot.
void ObjectRegistry_Remove(JXObjectBase* obj);
// Grows the table to at least `capacity` entries (the new ones empty); never shrinks it.
void ObjectRegistry_Reserve(int32_t capacity);
