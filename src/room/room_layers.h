// room_layers.h - the layer fields every room carries (its layers in ascending depth and the three
// lookup maps) and the layer operations the room code calls. The layer code owns their meaning;
// the room only holds the fields and calls these operations when it is loaded, copied, entered,
// left and cleared, and when its instances come and go.
#pragma once

#include <cstdint>

#include "runtime/object/hash_map.h"

class CInstance;
class CRoom;
struct CLayer;
struct CLayerElement;

struct CRoomLayerList {
    CLayer* first = nullptr;
    CLayer* last = nullptr;
    int32_t count = 0;
    int32_t disposalMode = 1;
    CHashMap<int32_t, CLayer*, HashMapIntKey> layerMap{128};
    CHashMap<int32_t, CLayerElement*, HashMapIntKey> elementMap{128};
    CLayerElement* lastFoundElement = nullptr;                         // cache of Layer_FindElement
    CHashMap<int32_t, CLayerElement*, HashMapIntKey> instanceElementMap{128};  // instance id -> element
};

// Loading, copying and clearing a room's layers. `layerList` points at the layer list of a ROOM
// record inside the loaded data file image (its u32 count); offsets in it count from the image start.
void Layer_LoadRoomLayers(CRoom* room, const uint8_t* layerList);
void Layer_CopyRoomLayers(CRoom* dest, const CRoom* source);
void Layer_ClearRoom(CRoom* room);

// Entering and leaving: the room's layer set-up (instances placed on their layers) and its undoing.
void Layer_InitRoom(CRoom* room);
void Layer_ResetRoom(CRoom* room);

// Instances on layers.
void Layer_AddInstance(CRoom* room, CInstance* inst);
void Layer_AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* inst);
// A room's placed instance: on the layer its record's element stands on, else as Layer_AddInstance
// puts it (one look-up of the element for both).
void Layer_AddPlacedInstance(CRoom* room, CInstance* inst);
// Before a room places `count` instances: room in the element maps and the element pool for those
// that bring new elements, so that neither grows step by step while they are placed.
void Layer_ReserveForInstances(CRoom* room, int32_t count);
void Layer_RemoveInstance(CRoom* room, CInstance* inst);
void Layer_InstanceDepthChanged(CRoom* room, CInstance* inst);
int32_t Layer_GetInstanceLayerId(CRoom* room, int32_t instanceId);
// After an activation change: an instance made active again moves to the front of its layer's
// elements, a deactivated one to the end.
void Layer_RepositionInstanceElement(CRoom* room, CInstance* inst);

// Finding and creating layers.
CLayer* Layer_FindById(CRoom* room, int32_t id);
CLayer* Layer_FindByName(CRoom* room, const char* name);
CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name);

// The element pools (process-wide); run once before the first room is loaded, again after a restart.
void Layer_InitPools();
void Layer_ShutdownPools();
