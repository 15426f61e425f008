// layers.h - room layers and their elements: the layer and element records, the pools they come
// from, run-wide element ids, and the operations that create, find, order, move and destroy them.
// Layers stand in ascending depth order in their room; elements keep active instances first,
// then the other elements, then deactivated instances.
#pragma once

#include <cstdint>

#include "room/room_layers.h"

class CInstance;
class ISaveBuffer;
class DataImage;

enum LayerElementKind : int32_t {
    LAYER_ELEMENT_BACKGROUND = 1,
    LAYER_ELEMENT_INSTANCE = 2,
    LAYER_ELEMENT_TILE_BATCH = 3,
    LAYER_ELEMENT_SPRITE = 4,
    LAYER_ELEMENT_TILEMAP = 5,
    LAYER_ELEMENT_PARTICLE = 6,
    LAYER_ELEMENT_TILE = 7,
};
constexpr int32_t LAYER_ELEMENT_KIND_COUNT = 8;  // kinds are 1..7

// The header every element kind begins with.
struct CLayerElement {
    int32_t kind = 0;
    int32_t id = -1;
    uint8_t setUp = 0;
    uint8_t ownsName = 0;  // the name is an owned copy (else it points into the data file or is shared)
    const char* name = nullptr;
    CLayer* layer = nullptr;
    CLayerElement* next = nullptr;
    CLayerElement* prev = nullptr;
};

// A background shown by a layer.
struct CLayerBackground {
    uint8_t visible = 1;
    uint8_t secondFlag = 0;
    int32_t spriteIndex = -1;
    uint8_t tiledHorizontally = 0;
    uint8_t tiledVertically = 0;
    float xscale = 1, yscale = 1;
    uint8_t stretch = 0;
    int32_t blend = static_cast<int32_t>(0xFFFFFFFFu);
    float alpha = 1;
    float imageIndex = 0;
    float imageSpeed = 1;
    int32_t speedType = 0;
};

struct CLayerBackgroundElement : CLayerElement {
    CLayerBackground* background = nullptr;
};

struct CLayerInstanceElement : CLayerElement {
    int32_t instanceId = -1;
    CInstance* instance = nullptr;  // bound instance, null while unbound
};

// Old-style tile batches keep their kind number; nothing in this system produces one.
struct CLayerTileBatchElement : CLayerElement {};

struct CLayerSpriteElement : CLayerElement {
    int32_t spriteIndex = -1;
    float imageIndex = 0;
    float imageSpeed = 1;
    int32_t speedType = 0;
    float xscale = 1, yscale = 1;
    float angle = 0;
    uint32_t blend = 0xFFFFFFFFu;
    float alpha = 1;
    float x = 0, y = 0;
};

struct CLayerTileMapElement : CLayerElement {
    int32_t tileSet = -1;
    float x = 0, y = 0;
    int32_t width = 0, height = 0;
    float animationFrame = 0;
    uint32_t* cells = nullptr;  // width x height words, row after row
    uint8_t ownsCells = 0;
    uint32_t mask = 0x7FFFFFFFu;
};

struct CLayerParticleElement : CLayerElement {
    int32_t systemIndex = -1;
};

struct CLayerTileElement : CLayerElement {
    uint8_t visible = 0;
    int32_t sprite = -1;
    float x = 0, y = 0;
    int32_t width = 0, height = 0;
    float xscale = 1, yscale = 1;
    float unused = 0;
    uint32_t blend = 0xFFFFFFFFu;
    float alpha = 1;
    int32_t left = 0, top = 0;
};

struct CLayer {
    int32_t id = -1;
    int32_t depth = 0;
    float x = 0, y = 0;
    float hspeed = 0, vspeed = 0;
    uint8_t visible = 1;
    uint8_t beingDestroyed = 0;
    uint8_t managed = 0;
    uint8_t ownsName = 0;
    const char* name = nullptr;
    int32_t beginScript = -1, endScript = -1;
    int32_t shader = -1;
    CLayerElement* firstElement = nullptr;
    CLayerElement* lastElement = nullptr;
    int32_t elementCount = 0;
    int32_t elementDisposalMode = 1;
    CLayer* next = nullptr;
    CLayer* prev = nullptr;
};

// How the layer code reaches rooms: the current room and a room by index (the room tables).
// Without them there is no current room and no room by index.
struct LayerRoomAccess {
    CRoom* (*current)() = nullptr;
    CRoom* (*byIndex)(int32_t index) = nullptr;
};
void Layer_SetRoomAccess(const LayerRoomAccess& access);
CRoom* Layer_CurrentRoom();

// The tile-set animation a tile map follows: microseconds per frame and frames per tile. False
// when the index names no tile set (no lookup installed: none does).
using LayerTileSetAnimationFn = bool (*)(int32_t tileSet, int64_t* frameTime, int32_t* frames);
void Layer_SetTileSetAnimation(LayerTileSetAnimationFn fn);
LayerTileSetAnimationFn Layer_TileSetAnimation();

// Global layer state.
extern int32_t g_LayerTargetRoom;        // -1: the current room
extern uint8_t g_LayerForceDrawDepth;    // layer_force_draw_depth
extern float g_LayerForcedDepth;
extern uint32_t g_TilemapGlobalMask;     // ANDed with every tile-map cell

// The instance layer begin and end scripts run with; made on demand, a collector root.
CInstance* Layer_ScriptInstance();
CInstance* Layer_EnsureScriptInstance();
void Layer_DeleteScriptInstance();

// Pools: records taken and returned; each grows by its growth count (which doubles) when empty.
struct LayerPoolStats {
    int32_t allocated = 0;  // records made so far
    int32_t free = 0;       // records waiting in the pool
    int32_t growths = 0;    // times the pool grew after its first fill
    int32_t nextGrowth = 0;
};
// kind 0 is the layer pool; 1..7 the element kinds. A returned element's name, background record
// and owned cells are freed.
LayerPoolStats Layer_GetPoolStats(int32_t kind);
CLayer* Layer_TakeLayer();
void Layer_ReturnLayer(CLayer* layer);
CLayerElement* Layer_TakeElement(int32_t kind);
void Layer_ReturnElement(CLayerElement* element);
// Makes sure `count` records of the kind wait in its pool, growing it once by what is missing (a
// room about to place its instances takes them without growing the pool step by step).
void Layer_ReserveElements(int32_t kind, int32_t count);

// Ids.
int32_t Layer_NextElementId();          // takes the next run-wide element id
int32_t Layer_PeekElementId();          // the id the next element will take
void Layer_NoteLoadedLayerId(int32_t id);
int32_t Layer_NewLayerId();

// Layers.
CLayer* Layer_CreateManaged(CRoom* room, int32_t depth);
void Layer_Insert(CRoom* room, CLayer* layer);
CLayer* Layer_FindByDepth(CRoom* room, int32_t depth, bool managedOnly);
// Layer depths are whole numbers: a depth of an instance or particle system is truncated towards
// zero for them, and one past the int32 range (a script may set any) stops at its end.
int32_t Layer_DepthOf(float depth);
void Layer_SetName(CLayer* layer, const char* text);
void Layer_SetDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge);
void Layer_Destroy(CRoom* room, int32_t layerId);
CRoom* Layer_GetTargetRoom();
// Unlinks a layer from its room's list (its map entry stays).
void Layer_Unlink(CRoom* room, CLayer* layer);

// Elements.
int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElement* element, bool setUpNow);
int32_t Layer_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool setUpNow, bool managed);
void Layer_LinkElement(CRoom* room, CLayer* layer, CLayerElement* element, bool atEnd);
void Layer_UnlinkElement(CLayer* layer, CLayerElement* element);
// Links an element into a layer's list right before `before` (at the end when null); the maps
// and the element's layer are left as they are.
void Layer_LinkElementBefore(CLayer* layer, CLayerElement* element, CLayerElement* before);
void Layer_InitElement(CRoom* room, CLayer* layer, CLayerElement* element);
void Layer_ResetElement(CLayerElement* element);
CLayerElement* Layer_FindElement(CRoom* room, int32_t id, CLayer** outLayer);
CLayerElement* Layer_FindElementInLayer(CLayer* layer, int32_t id);
CLayerElement* Layer_FindElementByName(CLayer* layer, const char* name);
void Layer_MoveElement(CRoom* room, CLayerElement* element, CLayer* target);
void Layer_RemoveElement(CRoom* room, CLayer* layer, CLayerElement* element, bool destroyInstances);
void Layer_DestroyElement(CRoom* room, int32_t elementId, bool destroyEmptyManagedLayer, bool destroyInstances);
CLayerElement* Layer_NewParticleSystemElement();
void Layer_ResizeTileMapCells(CLayerTileMapElement* element, int32_t width, int32_t height);
void Layer_SetElementName(CLayerElement* element, const char* text);

// Instances on layers.
void Layer_RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* inst);
void Layer_RemoveInstanceIdFromLayer(CRoom* room, CLayer* layer, int32_t instanceId);
void Layer_RepositionInstanceElement(CRoom* room, CInstance* inst);
void Layer_SortDeactivated(CLayer* layer);
void Layer_BindInstanceElement(CRoom* room, CLayer* layer, CLayerInstanceElement* element);
void Layer_UnbindInstanceElement(CLayerInstanceElement* element);
// The depth change list: instances whose depth a script changed during an event pass.
int32_t DepthChangeList_Add(CInstance* inst);
// Version-2 mode: moves each listed instance to the layer of its new depth (the step empties the list).
void DepthChangeList_Apply(CRoom* room);


// Loading from the data file: the layer list at `listOffset` of `image` (offsets count from the
// image start). False when a record or offset lies outside the image; the layers read so far stay.
bool Layer_LoadRoomLayersFromImage(CRoom* room, const DataImage& image, uint32_t listOffset);
// Why the last failed layer load failed (damaged tile-map data), then forgotten; null for none.
const char* Layer_TakeLoadDamage();

// Saved games: one layer record and its background, tile-map, sprite and tile elements. Restore
// adds the layer to the room; false when the record is cut short (what was read so far stays).
void Layer_Serialise(const CLayer* layer, ISaveBuffer* buffer);
bool Layer_Deserialise(CRoom* room, ISaveBuffer* buffer);
void Layer_ReadBackgroundRecord(CLayerBackground* record, ISaveBuffer* buffer);
