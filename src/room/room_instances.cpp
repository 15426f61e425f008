// room_instances.cpp - a live room's two instance lists (active in ascending depth, deactivated):
// creation and filing of instances, removal and destruction, the purge of destroyed instances
// with its collision-tree rebuild, re-filing after activation changes, and background scroll.
#include "room/room.h"

#include "room/layers.h"
#include "runtime/instance/instance.h"
#include "world/objects/event_dispatch.h"
#include "world/objects/object_definition.h"
#include "world/run_command.h"
#include "world/world_state.h"

namespace {

// Above this many instances in one purge the tree is dropped and rebuilt once rather than
// updated per instance.
constexpr int32_t kPurgeRebuildThreshold = 250;

ICollisionTree* Tree() { return Instance_Services().collision; }

}  // namespace

bool Object_HasCollisionEvents(const CObject* object) {
    int32_t guard = Object_Count() + 1;
    for (const CObject* o = object; o && guard-- > 0; o = o->parent) {
        int32_t cursor = 0;
        while (const auto* e = o->events.Next(&cursor))
            if (int32_t(uint64_t(e->key) >> 32) == EVENT_COLLISION) return true;
    }
    return false;
}

// Files a new instance: the active list by depth, the id table, its layer, the collision flag of
// its object and the collision tree. An instance made from a room's record goes on its layer
// first: the layer gives it the depth it is sorted by.
CInstance* CRoom::FileNewInstance(CInstance* inst, CLayer* layer, bool layerFirst) {
    if (IPhysicsWorld* world = Instance_Services().physics) inst->CreatePhysicsBody(world);
    if (layerFirst) PutOnLayer(inst, layer);
    active.InsertByDepth(inst);
    CInstance_Register(inst);
    if (!layerFirst) PutOnLayer(inst, layer);
    if (inst->object && Object_HasCollisionEvents(inst->object)) inst->object->flags |= OBJECT_FLAG_COLLISION_TARGET;
    if (ICollisionTree* tree = Tree()) tree->AddInstance(inst);
    return inst;
}

void CRoom::PutOnLayer(CInstance* inst, CLayer* layer) {
    if (layer) Layer_AddInstanceToLayer(this, layer, inst);
    else Layer_AddInstance(this, inst);
}

CInstance* CRoom::CreateInstance(float x, float y, int32_t object) {
    return FileNewInstance(new CInstance(x, y, World_NextInstanceId(), object, true), nullptr, false);
}

CInstance* CRoom::CreateInstanceAtDepth(float x, float y, int32_t object, float depth) {
    auto* inst = new CInstance(x, y, World_NextInstanceId(), object, true);
    inst->depth = depth;
    return FileNewInstance(inst, nullptr, false);
}

CInstance* CRoom::CreateInstanceOnLayer(float x, float y, CLayer* layer, int32_t object) {
    if (!layer) return nullptr;
    auto* inst = new CInstance(x, y, World_NextInstanceId(), object, true);
    inst->depth = float(layer->depth);
    return FileNewInstance(inst, layer, false);
}

void CRoom::AddInstance(CInstance* inst) {
    active.InsertByDepth(inst);
    CInstance_Register(inst);
    Layer_AddInstance(this, inst);
    if (inst->object && Object_HasCollisionEvents(inst->object)) inst->object->flags |= OBJECT_FLAG_COLLISION_TARGET;
    if (ICollisionTree* tree = Tree()) tree->AddInstance(inst);
}

void CRoom::RemoveInstance(CInstance* inst) {
    Layer_RemoveInstance(this, inst);
    // Leaving the id table is part of the instance's own end (CInstance_Destroy).
    if (inst->instanceFlags & INSTANCE_FLAG_DEACTIVATED) deactivated.Remove(inst);
    else active.Remove(inst);
    CInstance_Destroy(inst);
}

void CRoom::UnlinkInstance(CInstance* inst) {
    deactivated.Remove(inst);
    active.Remove(inst);
}

void CRoom::Purge() {
    const int32_t destroyed = World_DestroyedCount();
    if (destroyed <= 0) return;
    ICollisionTree* tree = g_World.rtreeCollisions ? Tree() : nullptr;
    const bool rebuild = tree && destroyed > kPurgeRebuildThreshold;
    if (rebuild) tree->Clear();
    for (CRoomInstanceList* list : {&active, &deactivated}) {
        CInstance* next;
        for (CInstance* inst = list->first; inst; inst = next) {
            next = inst->roomNext;
            if (!(inst->instanceFlags & INSTANCE_FLAG_DESTROYED)) continue;
            InstanceArray_Remove(&g_InstancesDepthChanged, inst);
            RemoveInstance(inst);
        }
    }
    if (rebuild)
        for (CInstance* inst = active.first; inst; inst = inst->roomNext) tree->AddInstance(inst);
    World_PurgeDone();
}

void CRoom::ApplyActivation() {
    CInstance* next;
    for (CInstance* inst = deactivated.first; inst; inst = next) {
        next = inst->roomNext;
        if (inst->instanceFlags & INSTANCE_FLAG_DEACTIVATED) continue;
        deactivated.Remove(inst);
        active.InsertByDepth(inst);
        if (inst->object) inst->object->AddInstance(inst);
        Layer_RepositionInstanceElement(this, inst);
    }
    for (CInstance* inst = active.first; inst; inst = next) {
        next = inst->roomNext;
        if (!(inst->instanceFlags & INSTANCE_FLAG_DEACTIVATED)) continue;
        active.Remove(inst);
        deactivated.Append(inst);
        if (inst->object) inst->object->RemoveInstance(inst);
        Layer_RepositionInstanceElement(this, inst);
    }
}

void CRoom::DestroyList(CRoomInstanceList* list, bool deferredLists) {
    while (CInstance* inst = list->first) {
        Layer_RemoveInstance(this, inst);
        list->Remove(inst);
        if (deferredLists) {
            InstanceArray_Remove(&g_InstancesDepthChanged, inst);
            InstanceArray_Remove(&g_InstancesObjectChanged, inst);
            InstanceArray_Remove(&g_InstancesActivated, inst);
        }
        CInstance_Destroy(inst);
    }
}

void CRoom::DestroyActive() { DestroyList(&active, true); }
void CRoom::DestroyDeactivated() { DestroyList(&deactivated, false); }

void CRoom::CleanUpPersistent() {
    CInstance* next;
    for (CInstance* inst = active.first; inst; inst = next) {
        next = inst->roomNext;
        if (inst->instanceFlags & INSTANCE_FLAG_PERSISTENT) Instance_PerformEvent(inst, inst, EVENT_CLEANUP, 0);
    }
}

void CRoom::ScrollBackgrounds() {
    for (CRoomBackground* b : backgrounds) {
        b->x += b->hspeed;
        b->y += b->vspeed;
    }
}
