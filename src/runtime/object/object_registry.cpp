// object_registry.cpp - registry growth by half, first-free search from the hint with wrap.
#include "runtime/object/object_registry.h"

#include "runtime/memory/memory_manager.h"
#include "runtime/object/object.h"

ObjectRegistryState ObjectRegistry;

void ObjectRegistry_Init() {
    ObjectRegistry_Shutdown();
    ObjectRegistry.capacity = OBJECT_REGISTRY_INITIAL_CAPACITY;
    ObjectRegistry.objects = static_cast<JXObjectBase**>(
        MM_ALLOC(sizeof(JXObjectBase*) * OBJECT_REGISTRY_INITIAL_CAPACITY, true));
}

void ObjectRegistry_Shutdown() {
    MM_FREE(ObjectRegistry.objects);
    ObjectRegistry = ObjectRegistryState{};
}

void ObjectRegistry_Reserve(int32_t capacity) {
    ObjectRegistryState& r = ObjectRegistry;
    if (capacity <= r.capacity) return;
    // The manager's growth zero-fills the new tail.
    MemoryManager::ReAllocRef(&r.objects, sizeof(JXObjectBase*) * static_cast<size_t>(capacity), __FILE__, __LINE__);
    r.capacity = capacity;
}

int32_t ObjectRegistry_Add(JXObjectBase* obj) {
    ObjectRegistryState& r = ObjectRegistry;
    if (r.count >= r.capacity)
        ObjectRegistry_Reserve(r.capacity < 2 ? OBJECT_REGISTRY_INITIAL_CAPACITY : r.capacity * 3 / 2);
    int32_t slot = r.freeHint < r.capacity ? r.freeHint : 0;
    while (r.objects[slot]) slot = slot + 1 < r.capacity ? slot + 1 : 0;
    r.objects[slot] = obj;
    ++r.count;
    r.freeHint = slot;
    obj->registrySlot = slot;
    return slot;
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
