// room_instances.cpp - a live room's two instance lists (active in ascending depth, deactivated):
// creation and filing of instances, removal and destruction, the purge of destroyed instances
// with its collision-tree rebuild, re-filing after activation changes, and background scroll.
#include "room/room.h"

#include <cstdlib>
#include <vector>

#include "room/layers/layers.h"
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

void Object_MarkCollisionTarget(CObject* object) {
    if (object && !(object->flags & OBJECT_FLAG_COLLISION_TARGET) && Object_HasCollisionEvents(object))
        object->flags |= OBJECT_FLAG_COLLISION_TARGET;
}

// Files a new instance: the active list by depth, the id table, its layer, the collision flag of
// its object and the collision tree. A room's placed instance goes on its layer first: the layer
// gives it the depth it is sorted by. A caller that settled the object's collision flag already
// (once per object for a whole room) says so.
CInstance* CRoom::FileNewInstance(CInstance* inst, CLayer* layer, bool placed, bool collisionSettled) {
    if (IPhysicsWorld* world = Instance_Services().physics) inst->CreatePhysicsBody(world);
    if (placed) Layer_AddPlacedInstance(this, inst);
    active.InsertByDepth(inst);
    CInstance_Register(inst);
    if (!placed) PutOnLayer(inst, layer);
    if (!collisionSettled) Object_MarkCollisionTarget(inst->object);
    if (ICollisionTree* tree = Tree()) tree->AddInstance(inst);
    return inst;
}

// The instances of the room's records, in record order, each filed on the layer its record names.
// What does not change from one instance to the next is settled once for the room: room in the
// layer maps and pool, and each object's collision flag (no script runs until they all exist).
void CRoom::CreatePlacedInstances() {
    startInstanceIds = static_cast<int32_t*>(std::realloc(startInstanceIds, sizeof(int32_t) * size_t(instanceRecordCount)));
    startInstanceCount = 0;
    Layer_ReserveForInstances(this, instanceRecordCount);
    CInstance_ReserveIds(instanceRecordCount);
    std::vector<bool> collisionSettled(size_t(Object_Count()), false);
    for (int32_t i = 0; i < instanceRecordCount; ++i) {
        const RoomInstanceRecord rec = InstanceRecord(i);
        if (rec.objectIndex < 0) continue;
        auto* inst = new CInstance(float(rec.x), float(rec.y), rec.id, rec.objectIndex, true);
        inst->SetCreationCodes(rec.creationCode, rec.preCreationCode);
        inst->image_speed = rec.imageSpeed;
        inst->image_index = float(rec.imageIndex);
        inst->SetImageBlend(rec.colour & 0xFFFFFF);
        inst->StoreImageTransform(rec.xscale, rec.yscale, rec.angle, float(rec.colour >> 24) / 255.0f);
        const bool plain = rec.xscale == 1 && rec.yscale == 1 && rec.angle == 0 && inst->ImageBlend() == 0xFFFFFF &&
                           inst->ImageAlpha() == 1;
        if (plain) inst->instanceFlags |= INSTANCE_FLAG_UNTRANSFORMED;
        else inst->instanceFlags &= ~INSTANCE_FLAG_UNTRANSFORMED;
        const size_t object = size_t(rec.objectIndex);
        if (object < collisionSettled.size() && !collisionSettled[object]) {
            Object_MarkCollisionTarget(inst->object);
            collisionSettled[object] = true;
        }
        FileNewInstance(inst, nullptr, true, object < collisionSettled.size());
        startInstanceIds[startInstanceCount++] = rec.id;
    }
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
    Object_MarkCollisionTarget(inst->object);
    if (ICollisionTree* tree = Tree()) tree->AddInstance(inst);
}

void CRoom::RemoveInstance(CInstance* inst, CRoomInstanceList* list) {
    Layer_RemoveInstance(this, inst);
    // The list that holds the instance, which its deactivated flag does not tell: a Destroy event
    // that deactivates or activates its own instance changes the flag at once, while the move to
    // the other list waits for the next application of the deferred changes. Leaving the id
    // table, the object lists, the deferred arrays and the collision tree is part of the
    // instance's own end (CInstance_Destroy).
    list->Remove(inst);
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
            RemoveInstance(inst, list);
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

// Activation goes first: the object and depth changes move an instance within the list its
// deactivated flag names.
void CRoom::ApplyDeferredChanges() {
    if (g_InstancesActivated.count > 0 || g_InstanceActivationChanged[0]) {
        ApplyActivation();
        g_InstancesActivated.count = 0;
        g_InstanceActivationChanged[0] = false;
    }
    for (int32_t i = 0; i < g_InstancesObjectChanged.count; ++i) g_InstancesObjectChanged.items[i]->RelinkLists(&active);
    g_InstancesObjectChanged.count = 0;
    if (g_InstancesDepthChanged.count == 0) return;
    if (Instance_Options().version2) {
        // Depth is the layer's: each instance moves to the layer of its new depth.
        DepthChangeList_Apply(this);
    } else {
        // All are unlinked first so that each is placed among the others' final depths; only
        // those linked here go back (one that runs a layer's script is in no list).
        std::vector<CInstance*> unlinked;
        const InstanceArray& depths = g_InstancesDepthChanged;
        for (int32_t i = 0; i < depths.count; ++i)
            if (!(depths.items[i]->instanceFlags & INSTANCE_FLAG_DEACTIVATED) && active.Remove(depths.items[i]))
                unlinked.push_back(depths.items[i]);
        for (CInstance* inst : unlinked) active.InsertByDepth(inst);
    }
    g_InstancesDepthChanged.count = 0;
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
