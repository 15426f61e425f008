// object_registry.cpp - registry growth by half, first-free search from the hint with wrap.
#include "runtime/object/object_registry.h"

#include "runtime/memory/mapped_block.h"
#include "runtime/object/object.h"

ObjectRegistryState ObjectRegistry;

void ObjectRegistry_Init() {
    ObjectRegistry_Shutdown();
    ObjectRegistry_Reserve(OBJECT_REGISTRY_INITIAL_CAPACITY);
}

void ObjectRegistry_Shutdown() {
    MappedBlock_Free(ObjectRegistry.objects, sizeof(JXObjectBase*) * static_cast<size_t>(ObjectRegistry.capacity));
    ObjectRegistry = ObjectRegistryState{};
}

// The table lives in pages of its own: a growth moves them rather than copying the entries, and
// leaves no outgrown block resident (at a hundred thousand objects those would add half again
// what the table itself costs). The new entries read empty.
void ObjectRegistry_Reserve(int32_t capacity) {
    ObjectRegistryState& r = ObjectRegistry;
    if (capacity <= r.capacity) return;
    const size_t oldBytes = sizeof(JXObjectBase*) * static_cast<size_t>(r.capacity);
    const size_t newBytes = sizeof(JXObjectBase*) * static_cast<size_t>(capacity);
    JXObjectBase** grown = MappedBlock_Grow(r.objects, static_cast<size_t>(r.capacity), static_cast<size_t>(capacity));
    if (!grown) return;  // the out-of-memory handler has heard of it
    // Slots are taken from the first free one up: a start-up registers thousands of objects.
    MappedBlock_BringIn(grown, oldBytes, newBytes);
    r.objects = grown;
    r.capacity = capacity;
}

// The first free slot from the hint on (the table has one: count < capacity).
static int32_t ObjectRegistry_PlaceInFreeSlot(ObjectRegistryState& r, JXObjectBase* obj) {
    int32_t slot = r.freeHint < r.capacity ? r.freeHint : 0;
    while (r.objects[slot]) slot = slot + 1 < r.capacity ? slot + 1 : 0;
    r.objects[slot] = obj;
    ++r.count;
    r.freeHint = slot;
    obj->registrySlot = slot;
    return slot;
}

int32_t ObjectRegistry_Add(JXObjectBase* obj) {
    ObjectRegistryState& r = ObjectRegistry;
    if (r.count >= r.capacity)
        ObjectRegistry_Reserve(r.capacity < 2 ? OBJECT_REGISTRY_INITIAL_CAPACITY : r.capacity * 3 / 2);
    if (r.count >= r.capacity) {  // could not grow: the object stays unregistered
        obj->registrySlot = -1;
        return -1;
    }
    return ObjectRegistry_PlaceInFreeSlot(r, obj);
}

void ObjectRegistry_AddRun(JXObjectBase* const* objects, int32_t count) {
    ObjectRegistryState& r = ObjectRegistry;
    for (int32_t i = 0; i < count; ++i) {
        JXObjectBase* obj = objects[i];
        if (!obj) continue;
        // A full table grows (or fails) exactly where ObjectRegistry_Add would.
        if (r.count >= r.capacity) {
            ObjectRegistry_Add(obj);
            continue;
        }
        ObjectRegistry_PlaceInFreeSlot(r, obj);
    }
}

void ObjectRegistry_Remove(JXObjectBase* obj) {
    int32_t slot = obj->registrySlot;
    if (slot < 0) return;
    ObjectRegistryState& r = ObjectRegistry;
    if (slot < r.capacity && r.objects[slot] == obj) {
        r.objects[slot] = nullptr;
        --r.count;
        if (slot < r.freeHint) r.freeHint = slot;
    }
    obj->registrySlot = -1;
}
