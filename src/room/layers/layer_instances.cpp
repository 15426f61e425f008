// layer_instances.cpp - instances on layers: every live instance of a layer room stands on exactly
// one layer through an instance element; instances given only a depth share one managed layer per
// depth; depth changes move them between managed layers; deactivated instances stay at the end of
// their layer's element list.
#include "room/layers/layers.h"
#include "room/room.h"
#include "runtime/instance/instance.h"
#include "runtime/support/console.h"

namespace {

bool LayerInstancesVersion2() { return Instance_Options().version2; }

bool OnLayer(const CInstance* inst) { return (inst->instanceFlags & INSTANCE_FLAG_ON_LAYER) != 0; }
bool Deactivated(const CInstance* inst) { return (inst->instanceFlags & INSTANCE_FLAG_DEACTIVATED) != 0; }

CLayerInstanceElement* MappedElement(CRoom* room, int32_t instanceId) {
    CLayerElement** found = room->layers.instanceElementMap.Find(instanceId);
    return found ? static_cast<CLayerInstanceElement*>(*found) : nullptr;
}

void PutOnLayer(CInstance* inst, const CLayer* layer) {
    inst->instanceFlags |= INSTANCE_FLAG_ON_LAYER;
    inst->layer = layer->id;
}

void TakeOffLayer(CInstance* inst) {
    inst->instanceFlags &= ~INSTANCE_FLAG_ON_LAYER;
    inst->layer = -1;
}

// Drops an instance element from both maps and its layer and returns it to the pool; a managed
// layer left empty goes too.
void DropInstanceElement(CRoom* room, CLayer* layer, CLayerInstanceElement* element) {
    CRoomLayerList& list = room->layers;
    list.elementMap.Remove(element->id);
    list.instanceElementMap.Remove(element->instanceId);
    if (list.lastFoundElement == element) list.lastFoundElement = nullptr;
    Layer_UnlinkElement(layer, element);
    Layer_ReturnElement(element);
    if (layer->managed && layer->elementCount == 0) Layer_Destroy(room, layer->id);
}

// Puts the instance on the layer through `element`, the instance's mapped element (looked up once
// by the caller), or through a new element when there is none.
void AddWithElement(CRoom* room, CLayer* layer, CInstance* inst, CLayerInstanceElement* element) {
    if (!room || !layer || !inst || OnLayer(inst)) return;
    const bool found = element != nullptr;
    if (element && element->instance) {
        DebugConsole->Output("Attempting to add instance %d multiple times to a layer\n", inst->id);
        return;
    }
    if (!element) {
        element = static_cast<CLayerInstanceElement*>(Layer_TakeElement(LAYER_ELEMENT_INSTANCE));
        if (!element) return;
        element->id = Layer_NextElementId();
        element->instanceId = inst->id;
    }
    // An unbound element is used where it stands, so the instance belongs to that element's layer.
    if (found && element->layer) layer = element->layer;
    element->instance = inst;
    element->setUp = 1;
    PutOnLayer(inst, layer);
    inst->depth = static_cast<float>(layer->depth);
    if (!found) Layer_LinkElement(room, layer, element, Deactivated(inst));
    else if (Deactivated(inst)) Layer_RepositionInstanceElement(room, inst);
}

// An instance without a layer of its own: where an element that names it stands (a room's placed
// instance), else on the managed layer of its depth.
void AddByListingOrDepth(CRoom* room, CInstance* inst, CLayerInstanceElement* listed) {
    if (listed && !listed->instance && listed->layer) {
        AddWithElement(room, listed->layer, inst, listed);
        return;
    }
    const int32_t depth = Layer_DepthOf(inst->depth);
    CLayer* layer = Layer_FindByDepth(room, depth, true);
    if (!layer) layer = Layer_CreateManaged(room, depth);
    AddWithElement(room, layer, inst, listed);
}

// An instance that names a layer goes on it when the room has it.
bool AddToOwnLayer(CRoom* room, CInstance* inst) {
    if (inst->layer == -1) return false;
    CLayer* layer = Layer_FindById(room, inst->layer);
    if (!layer) return false;
    Layer_AddInstanceToLayer(room, layer, inst);
    return true;
}

}  // namespace

void Layer_AddInstance(CRoom* room, CInstance* inst) {
    if (!LayerInstancesVersion2() || !room || !inst || OnLayer(inst)) return;
    if (AddToOwnLayer(room, inst)) return;
    AddByListingOrDepth(room, inst, MappedElement(room, inst->id));
}

void Layer_AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* inst) {
    if (!room || !layer || !inst || OnLayer(inst)) return;
    AddWithElement(room, layer, inst, MappedElement(room, inst->id));
}

void Layer_AddPlacedInstance(CRoom* room, CInstance* inst) {
    if (!room || !inst) return;
    CLayerInstanceElement* element = MappedElement(room, inst->id);
    if (element && element->layer) {
        AddWithElement(room, element->layer, inst, element);
        return;
    }
    if (!LayerInstancesVersion2() || OnLayer(inst)) return;
    if (AddToOwnLayer(room, inst)) return;
    AddByListingOrDepth(room, inst, element);
}

void Layer_ReserveForInstances(CRoom* room, int32_t count) {
    if (!LayerInstancesVersion2() || !room) return;
    CRoomLayerList& list = room->layers;
    // Placed instances whose room records have no element yet each bring a new one.
    const int32_t unmapped = count - list.instanceElementMap.Count();
    if (unmapped <= 0) return;
    list.elementMap.Reserve(list.elementMap.Count() + unmapped);
    list.instanceElementMap.Reserve(count);
    Layer_ReserveElements(LAYER_ELEMENT_INSTANCE, unmapped);
}

void Layer_RemoveInstance(CRoom* room, CInstance* inst) {
    if (!room || !inst || !OnLayer(inst)) return;
    CLayer* layer = Layer_FindById(room, inst->layer);
    if (layer) Layer_RemoveInstanceFromLayer(room, layer, inst);
    else TakeOffLayer(inst);
}

void Layer_RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* inst) {
    if (!room || !layer || !inst || !OnLayer(inst)) return;
    CLayerInstanceElement* element = MappedElement(room, inst->id);
    if (!element || !element->layer) return;
    if (element->layer != layer) {
        DebugConsole->Output("Layer system integrity compromised, instance %d not on layer %d\n", inst->id, layer->id);
        return;
    }
    TakeOffLayer(inst);
    DropInstanceElement(room, layer, element);
}

void Layer_RemoveInstanceIdFromLayer(CRoom* room, CLayer* layer, int32_t instanceId) {
    if (!room || !layer || instanceId == -1) return;
    CLayerInstanceElement* element = MappedElement(room, instanceId);
    if (!element || !element->layer) return;
    if (element->layer != layer) {
        DebugConsole->Output("Layer system integrity compromised, instance %d not on layer %d\n", instanceId, layer->id);
        return;
    }
    DropInstanceElement(room, layer, element);
}

int32_t Layer_GetInstanceLayerId(CRoom* room, int32_t instanceId) {
    if (!room) return -1;
    CLayerInstanceElement* element = MappedElement(room, instanceId);
    return element && element->layer ? element->layer->id : -1;
}

void Layer_RepositionInstanceElement(CRoom* room, CInstance* inst) {
    if (!LayerInstancesVersion2() || !room || !inst || !OnLayer(inst)) return;
    CLayer* layer = Layer_FindById(room, inst->layer);
    CLayerInstanceElement* element = MappedElement(room, inst->id);
    if (!layer || !element || !element->layer) return;
    CLayer* home = element->layer;
    Layer_UnlinkElement(home, element);
    Layer_LinkElementBefore(home, element, Deactivated(inst) ? nullptr : home->firstElement);
}

void Layer_SortDeactivated(CLayer* layer) {
    if (!layer) return;
    CLayerElement* e = layer->lastElement;
    while (e) {
        CLayerElement* prev = e->prev;
        if (e->kind == LAYER_ELEMENT_INSTANCE) {
            CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
            if (inst && Deactivated(inst)) {
                Layer_UnlinkElement(layer, e);
                Layer_LinkElementBefore(layer, e, nullptr);
            }
        }
        e = prev;
    }
}

void Layer_InstanceDepthChanged(CRoom* room, CInstance* inst) {
    if (!room || !inst || !OnLayer(inst)) return;
    CLayer* layer = Layer_FindById(room, inst->layer);
    if (!layer) return;
    const int32_t d = Layer_DepthOf(inst->depth);
    if (d == layer->depth) return;
    const float distance = inst->depth - static_cast<float>(layer->depth);
    if ((distance < 0 ? -distance : distance) < 20.0f && layer->managed && layer->elementCount == 1) {
        if (layer->firstElement == reinterpret_cast<CLayerElement*>(MappedElement(room, inst->id)))
            Layer_SetDepth(room, layer, d, true);
        return;
    }
    // The layer sets the depth on arrival; the script's depth is what the new layer is found by.
    const float depth = inst->depth;
    Layer_RemoveInstance(room, inst);
    inst->layer = -1;
    inst->depth = depth;
    Layer_AddInstance(room, inst);
}

void Layer_BindInstanceElement(CRoom* room, CLayer* layer, CLayerInstanceElement* element) {
    if (!room || !layer || !element) return;
    CInstance* inst = element->instanceId < 0 ? nullptr : CInstance_FindById(element->instanceId);
    if (!inst) return;
    if (OnLayer(inst)) {
        // A stale element of this instance elsewhere gives way to the one being bound.
        CLayer* other = Layer_FindById(room, inst->layer);
        if (other) {
            for (CLayerElement* e = other->firstElement; e; e = e->next) {
                if (e == element || e->kind != LAYER_ELEMENT_INSTANCE) continue;
                if (static_cast<CLayerInstanceElement*>(e)->instance != inst) continue;
                Layer_UnlinkElement(other, e);
                room->layers.elementMap.Remove(e->id);
                if (room->layers.lastFoundElement == e) room->layers.lastFoundElement = nullptr;
                Layer_ReturnElement(e);
                break;
            }
        }
        room->layers.instanceElementMap.Insert(element->instanceId, element);
    }
    element->instance = inst;
    element->setUp = 1;
    PutOnLayer(inst, layer);
}

void Layer_UnbindInstanceElement(CLayerInstanceElement* element) {
    if (!element) return;
    if (CInstance* inst = element->instanceId < 0 ? nullptr : CInstance_FindById(element->instanceId)) TakeOffLayer(inst);
    element->instance = nullptr;
}

void Layer_InitRoom(CRoom* room) {
    if (!LayerInstancesVersion2() || !room) return;
    for (CLayer* layer = room->layers.first; layer; layer = layer->next) {
        for (CLayerElement* e = layer->firstElement; e;) {
            CLayerElement* next = e->next;
            if (!e->setUp) Layer_InitElement(room, layer, e);
            // Binding may have dropped a stale element of the same instance, possibly the next
            // one: then the walk starts over (elements set up already are passed by).
            e = next && next->layer == layer ? next : (next ? layer->firstElement : nullptr);
        }
    }
    CRoomInstanceList* lists[2] = {&room->active, &room->deactivated};
    for (CRoomInstanceList* list : lists)
        for (CInstance* inst = list->first; inst; inst = inst->roomNext)
            if (!OnLayer(inst)) Layer_AddInstance(room, inst);  // placed instances stand on theirs already
    for (CLayer* layer = room->layers.first; layer; layer = layer->next) Layer_SortDeactivated(layer);
}

void Layer_ResetRoom(CRoom* room) {
    if (room) {
        for (CLayer* layer = room->layers.first; layer; layer = layer->next)
            for (CLayerElement* e = layer->firstElement; e; e = e->next) Layer_ResetElement(e);
    }
    Layer_DeleteScriptInstance();
}

// The depth change list is the instances' deferred depth list, which the step applies after each
// event pass.
int32_t DepthChangeList_Add(CInstance* inst) {
    InstanceArray& list = g_InstancesDepthChanged;
    for (int32_t i = 0; i < list.count; ++i)
        if (list.items[i] == inst) return i;
    InstanceArray_Append(&list, inst);
    return list.count - 1;
}

void DepthChangeList_Apply(CRoom* room) {
    if (!LayerInstancesVersion2()) return;
    const InstanceArray& list = g_InstancesDepthChanged;
    for (int32_t i = 0; i < list.count; ++i) Layer_InstanceDepthChanged(room, list.items[i]);
}
