// layers.cpp - a room's layers and their elements: depth order, the three lookup maps, element
// order inside a layer, moving, re-depthing, merging and destroying layers and elements.
#include "room/layers/layers.h"

#include <cstring>
#include <strings.h>

#include "room/room.h"
#include "runtime/instance/instance.h"
#include "runtime/memory/memory_manager.h"
#include "world/run_command.h"

namespace {

// The caller owns the copy and frees it with MM_FREE. The text must not be null; the result is
// null when the allocation fails.
char* CopyText(const char* text) {
    const size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(MM_ALLOC(n, false));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

// Letter case is ignored. A null name matches nothing, not even another null, so unnamed layers
// and elements are never found by name.
bool NamesEqual(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

// Links `layer` into the room's list right before `before` (at the end when null).
void LinkLayerBefore(CRoomLayerList& list, CLayer* layer, CLayer* before) {
    // The layer must be in no list, since its old links are overwritten here. Where a neighbour is
    // missing, the list's own end pointer moves instead; in an empty list the layer becomes both
    // first and last.
    layer->next = before;
    layer->prev = before ? before->prev : list.last;
    if (layer->prev) layer->prev->next = layer;
    else list.first = layer;
    if (before) before->prev = layer;
    else list.last = layer;
    ++list.count;
}

// A null `after` means the front of the list, which lets Layer_SetDepth pass on the null it gets
// when no layer has a smaller depth.
void LinkLayerAfter(CRoomLayerList& list, CLayer* layer, CLayer* after) {
    LinkLayerBefore(list, layer, after ? after->next : list.first);
}

}  // namespace

// Raises elementCount, so each call must be matched by a Layer_UnlinkElement before the element is
// linked again.
void Layer_LinkElementBefore(CLayer* layer, CLayerElement* e, CLayerElement* before) {
    e->next = before;
    e->prev = before ? before->prev : layer->lastElement;
    if (e->prev) e->prev->next = e;
    else layer->firstElement = e;
    if (before) before->prev = e;
    else layer->lastElement = e;
    ++layer->elementCount;
}

namespace {

// An instance element with no bound instance counts as not active, so the scan in
// Layer_LinkElement stops at it just as it does at a deactivated one.
bool IsActiveBoundInstance(const CLayerElement* e) {
    if (e->kind != LAYER_ELEMENT_INSTANCE) return false;
    const CInstance* inst = static_cast<const CLayerInstanceElement*>(e)->instance;
    return inst && !(inst->instanceFlags & INSTANCE_FLAG_DEACTIVATED);
}

// Appends every element of `from` to the end of `to` (the merge of two managed layers).
void MoveAllElements(CLayer* from, CLayer* to) {
    // Owners are rewritten before the splice, while the source list still ends at its own last
    // element. Element ids do not change, so the room's element map stays valid.
    for (CLayerElement* e = from->firstElement; e; e = e->next) {
        e->layer = to;
        if (e->kind == LAYER_ELEMENT_INSTANCE) {
            CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
            if (inst) inst->layer = to->id;
        }
    }
    // An empty source has no first element to join on, and the lines below would dereference null.
    if (!from->firstElement) return;
    from->firstElement->prev = to->lastElement;
    if (to->lastElement) to->lastElement->next = from->firstElement;
    else to->firstElement = from->firstElement;
    to->lastElement = from->lastElement;
    to->elementCount += from->elementCount;
    from->firstElement = from->lastElement = nullptr;
    from->elementCount = 0;
}

}  // namespace

// The old name is freed before the new text is copied, so `text` must not point into the layer's
// own current name. Null clears the name, and a failed copy leaves the layer unnamed and owning
// nothing.
void Layer_SetName(CLayer* layer, const char* text) {
    if (!layer) return;
    if (layer->ownsName) MM_FREE(const_cast<char*>(layer->name));
    layer->name = text ? CopyText(text) : nullptr;
    layer->ownsName = layer->name ? 1 : 0;
}

void Layer_SetElementName(CLayerElement* element, const char* text) {
    if (!element) return;
    if (element->ownsName) MM_FREE(const_cast<char*>(element->name));
    element->name = text ? CopyText(text) : nullptr;
    element->ownsName = element->name ? 1 : 0;
}

// Passing over equal depths puts a new layer behind its equals: with depths 0, 100, 100, 200, a
// layer of depth 100 lands just before 200. Id and depth must be final before the call.
void Layer_Insert(CRoom* room, CLayer* layer) {
    if (!room || !layer) return;
    CRoomLayerList& list = room->layers;
    CLayer* before = list.first;
    while (before && before->depth <= layer->depth) before = before->next;
    LinkLayerBefore(list, layer, before);
    list.layerMap.Insert(layer->id, layer);
}

// Layer_SetDepth relies on the map entry staying, as it unlinks and relinks a layer without
// registering it again. Callers that give the layer up must remove the entry themselves.
void Layer_Unlink(CRoom* room, CLayer* layer) {
    if (!room || !layer) return;
    CRoomLayerList& list = room->layers;
    if (layer->prev) layer->prev->next = layer->next;
    else list.first = layer->next;
    if (layer->next) layer->next->prev = layer->prev;
    else list.last = layer->prev;
    layer->next = layer->prev = nullptr;
    --list.count;
}

CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name) {
    if (!room) return nullptr;
    CLayer* layer = Layer_TakeLayer();
    if (!layer) return nullptr;
    layer->id = Layer_NewLayerId();
    layer->depth = depth;
    if (name) Layer_SetName(layer, name);
    Layer_Insert(room, layer);
    return layer;
}

// The managed mark is what lets Layer_FindByDepth pick this layer for managed requests,
// Layer_SetDepth merge it, and Layer_DestroyElement drop it once it is empty.
CLayer* Layer_CreateManaged(CRoom* room, int32_t depth) {
    if (!room) return nullptr;
    CLayer* layer = Layer_TakeLayer();
    if (!layer) return nullptr;
    layer->id = Layer_NewLayerId();
    layer->depth = depth;
    layer->managed = 1;
    Layer_Insert(room, layer);
    return layer;
}

CLayer* Layer_FindById(CRoom* room, int32_t id) {
    if (!room) return nullptr;
    CLayer** found = room->layers.layerMap.Find(id);
    return found ? *found : nullptr;
}

// The walk follows depth order, so among layers that share a name the one with the smallest depth
// wins.
CLayer* Layer_FindByName(CRoom* room, const char* name) {
    if (!room || !name) return nullptr;
    for (CLayer* l = room->layers.first; l; l = l->next)
        if (NamesEqual(l->name, name)) return l;
    return nullptr;
}

int32_t Layer_DepthOf(float depth) {
    // The negated test also catches NaN, which fails both comparisons and ends as 0. The range
    // check comes first because converting a float outside the int32 range is undefined: 3e9 gives
    // 2147483647, while -3.7 passes and truncates to -3.
    if (!(depth > -2147483648.0f && depth < 2147483648.0f)) return depth > 0 ? 2147483647 : (depth < 0 ? INT32_MIN : 0);
    return static_cast<int32_t>(depth);
}

CLayer* Layer_FindByDepth(CRoom* room, int32_t depth, bool managedOnly) {
    if (!room) return nullptr;
    for (CLayer* l = room->layers.first; l; l = l->next) {
        // The list ascends by depth, so no later layer can match.
        if (l->depth > depth) break;
        if (l->depth == depth && (!managedOnly || l->managed)) return l;
    }
    return nullptr;
}

void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge) {
    if (!room || !layer || layer->depth == depth) return;
    const int32_t old = layer->depth;
    // Stored before the position is searched, because both early returns below keep the layer's
    // place but still need the new depth.
    layer->depth = depth;
    CRoomLayerList& list = room->layers;
    if (depth < old) {
        // Before every layer of the new depth: after the last layer of a smaller depth.
        CLayer* p = layer->prev;
        while (p && p->depth >= depth) p = p->prev;
        // The layer already stands right behind the last smaller depth. Otherwise it moves: with
        // depths 0, 50, 100, setting the last to 50 walks past the old 50, stops at 0 and links
        // the layer between them.
        if (p && p == layer->prev) return;
        Layer_Unlink(room, layer);
        LinkLayerAfter(list, layer, p);
        return;
    }
    // After every layer of the new depth, unless it merges into a managed one of that depth.
    CLayer* n = layer->next;
    while (n && n->depth <= depth) {
        if (merge && n->depth == depth && n->managed && layer->managed) {
            // The elements move out first, so the layer is empty when it goes back to the pool,
            // and it leaves list and map before that. The caller's layer pointer is no longer
            // valid after a merge.
            MoveAllElements(layer, n);
            Layer_SortDeactivated(n);
            Layer_Unlink(room, layer);
            list.layerMap.Remove(layer->id);
            Layer_ReturnLayer(layer);
            return;
        }
        n = n->next;
    }
    // No layer was passed, so the order already holds.
    if (n == layer->next) return;
    Layer_Unlink(room, layer);
    LinkLayerBefore(list, layer, n);
}

void Layer_Destroy(CRoom* room, int32_t layerId) {
    CLayer* layer = Layer_FindById(room, layerId);
    if (!layer || layer->beingDestroyed) return;
    // Removing elements can run destroy events, and these may ask to destroy this same layer; the
    // flag makes such a nested call return at once. The loop reads firstElement afresh each time
    // because an event may change the list.
    layer->beingDestroyed = 1;
    while (layer->firstElement) Layer_RemoveElement(room, layer, layer->firstElement, true);
    Layer_Unlink(room, layer);
    room->layers.layerMap.Remove(layer->id);
    layer->beingDestroyed = 0;
    Layer_ReturnLayer(layer);
}

// With active instances A, B and then sprite S in the layer, a new sprite T gives A, B, T, S, and
// a new instance C gives C, A, B, S. The element needs its id beforehand, as the maps are keyed by
// it.
void Layer_LinkElement(CRoom* room, CLayer* layer, CLayerElement* element, bool atEnd) {
    if (!room || !layer || !element) return;
    CLayerElement* before;
    if (atEnd) {
        before = nullptr;
    } else if (element->kind == LAYER_ELEMENT_INSTANCE) {
        before = layer->firstElement;
    } else {
        before = layer->firstElement;
        while (before && IsActiveBoundInstance(before)) before = before->next;
    }
    Layer_LinkElementBefore(layer, element, before);
    element->layer = layer;
    room->layers.elementMap.Insert(element->id, element);
    if (element->kind == LAYER_ELEMENT_INSTANCE)
        room->layers.instanceElementMap.Insert(static_cast<CLayerInstanceElement*>(element)->instanceId, element);
}

// Leaves the room's maps and the element's layer pointer alone, so a move can relink the element
// under the same id.
void Layer_UnlinkElement(CLayer* layer, CLayerElement* e) {
    if (!layer || !e) return;
    if (e->prev) e->prev->next = e->next;
    else layer->firstElement = e->next;
    if (e->next) e->next->prev = e->prev;
    else layer->lastElement = e->prev;
    e->next = e->prev = nullptr;
    --layer->elementCount;
}

// Gives the element a fresh id and returns it. On -1 nothing was linked, and the element is still
// the caller's.
int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElement* element, bool setUpNow) {
    if (!room || !layer || !element) return -1;
    element->id = Layer_NextElementId();
    Layer_LinkElement(room, layer, element, false);
    if (setUpNow) Layer_InitElement(room, layer, element);
    return element->id;
}

int32_t Layer_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool setUpNow, bool managed) {
    if (!room || !element) return -1;
    CLayer* layer = Layer_FindByDepth(room, depth, managed);
    if (!layer) {
        if (!managed) return -1;
        // If no layer can be made, the null is passed on and Layer_AddElement answers -1.
        layer = Layer_CreateManaged(room, depth);
    }
    return Layer_AddElement(room, layer, element, setUpNow);
}

// The setUp flag makes a second call harmless. Instance elements go to the binding code and return
// before the flag is set here.
void Layer_InitElement(CRoom* room, CLayer* layer, CLayerElement* element) {
    if (!element || element->setUp) return;
    if (element->kind == LAYER_ELEMENT_INSTANCE) {
        Layer_BindInstanceElement(room, layer, static_cast<CLayerInstanceElement*>(element));
        return;
    }
    element->setUp = 1;
}

void Layer_ResetElement(CLayerElement* element) {
    if (!element) return;
    if (element->kind == LAYER_ELEMENT_INSTANCE) Layer_UnbindInstanceElement(static_cast<CLayerInstanceElement*>(element));
    element->setUp = 0;
}

CLayerElement* Layer_FindElement(CRoom* room, int32_t id, CLayer** outLayer) {
    if (outLayer) *outLayer = nullptr;
    if (!room) return nullptr;
    CRoomLayerList& list = room->layers;
    // The last hit is kept, so repeated lookups of one id skip the map. Code that removes elements
    // must clear this pointer, as Layer_RemoveElement and Layer_ClearRoom do.
    CLayerElement* e = list.lastFoundElement;
    if (!e || e->id != id) {
        CLayerElement** found = list.elementMap.Find(id);
        if (!found) return nullptr;
        e = *found;
        list.lastFoundElement = e;
    }
    if (outLayer) *outLayer = e->layer;
    return e;
}

CLayerElement* Layer_FindElementInLayer(CLayer* layer, int32_t id) {
    if (!layer) return nullptr;
    for (CLayerElement* e = layer->firstElement; e; e = e->next)
        if (e->id == id) return e;
    return nullptr;
}

CLayerElement* Layer_FindElementByName(CLayer* layer, const char* name) {
    if (!layer || !name) return nullptr;
    for (CLayerElement* e = layer->firstElement; e; e = e->next)
        if (NamesEqual(e->name, name)) return e;
    return nullptr;
}

// The element keeps its id and setUp state. A bound instance gets the new layer's id before the
// relink, and its place is worked out last, because Layer_LinkElement puts instances at the front
// even when they are deactivated.
void Layer_MoveElement(CRoom* room, CLayerElement* element, CLayer* target) {
    if (!room || !element || !target || element->layer == target) return;
    Layer_UnlinkElement(element->layer, element);
    CInstance* inst = nullptr;
    if (element->kind == LAYER_ELEMENT_INSTANCE) {
        inst = static_cast<CLayerInstanceElement*>(element)->instance;
        if (inst) {
            inst->layer = target->id;
            inst->instanceFlags |= INSTANCE_FLAG_ON_LAYER;
        }
    }
    Layer_LinkElement(room, target, element, false);
    if (inst) Layer_RepositionInstanceElement(room, inst);
}

void Layer_RemoveElement(CRoom* room, CLayer* layer, CLayerElement* element, bool destroyInstances) {
    if (!room || !layer || !element) return;
    CRoomLayerList& list = room->layers;
    list.elementMap.Remove(element->id);
    // Otherwise Layer_FindElement could hand out a record that is already back in the pool.
    if (list.lastFoundElement == element) list.lastFoundElement = nullptr;
    Layer_ResetElement(element);
    if (element->kind == LAYER_ELEMENT_INSTANCE) {
        // Copied out now, because the element returns to its pool before the instance is destroyed
        // by this id.
        const int32_t instanceId = static_cast<CLayerInstanceElement*>(element)->instanceId;
        CLayerElement** mapped = list.instanceElementMap.Find(instanceId);
        // The entry goes only if it points at this element; another element may be registered
        // under the same instance id.
        if (mapped && *mapped == element) list.instanceElementMap.Remove(instanceId);
        // The element leaves its layer before the destroy event runs, so that the event sees a
        // consistent layer (it may destroy the layer or other elements).
        Layer_UnlinkElement(layer, element);
        Layer_ReturnElement(element);
        if (destroyInstances && instanceId != -14) Instance_Destroy(CInstance_FindById(instanceId));
        return;
    }
    Layer_UnlinkElement(layer, element);
    Layer_ReturnElement(element);
}

void Layer_DestroyElement(CRoom* room, int32_t elementId, bool destroyEmptyManagedLayer, bool destroyInstances) {
    CLayer* layer = nullptr;
    CLayerElement* element = Layer_FindElement(room, elementId, &layer);
    if (!element || !layer) return;
    Layer_RemoveElement(room, layer, element, destroyInstances);
    if (destroyEmptyManagedLayer && layer->managed && layer->elementCount == 0) Layer_Destroy(room, layer->id);
}

void Layer_ResizeTileMapCells(CLayerTileMapElement* element, int32_t width, int32_t height) {
    if (!element || (width == element->width && height == element->height)) return;
    // A map keeps at least one cell: asking for 0 x 5 gives 1 x 5.
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    auto* cells = static_cast<uint32_t*>(MM_ALLOC(sizeof(uint32_t) * size_t(width) * size_t(height), true));
    if (!cells) return;
    // The part common to both sizes is kept: going from 4 x 3 to 6 x 2 copies two rows of four
    // cells. Rows are copied one at a time because the row length differs between the arrays.
    const int32_t rows = height < element->height ? height : element->height;
    const int32_t cols = width < element->width ? width : element->width;
    if (element->cells)
        for (int32_t r = 0; r < rows; ++r)
            std::memcpy(cells + size_t(r) * size_t(width), element->cells + size_t(r) * size_t(element->width),
                        sizeof(uint32_t) * size_t(cols > 0 ? cols : 0));
    // The old array is released only after the copy, and only if the element owns it. A failed
    // allocation returned earlier, leaving the map unchanged.
    if (element->ownsCells) MM_FREE(element->cells);
    element->cells = cells;
    element->ownsCells = 1;
    element->width = width;
    element->height = height;
}

// Elements are removed without destroying their instances. Layer map entries outlive their layers
// inside the loop and are dropped together afterwards.
void Layer_ClearRoom(CRoom* room) {
    if (!room) return;
    CRoomLayerList& list = room->layers;
    while (CLayer* layer = list.first) {
        while (layer->firstElement) Layer_RemoveElement(room, layer, layer->firstElement, false);
        Layer_Unlink(room, layer);
        Layer_ReturnLayer(layer);
    }
    list.layerMap.Clear();
    list.elementMap.Clear();
    list.instanceElementMap.Clear();
    list.lastFoundElement = nullptr;
}

