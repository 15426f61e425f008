// room.h - CRoom: a room definition loaded from the data file and the live room that play runs in.
#pragma once

#include <cstdint>
#include <vector>

#include "room/room_layers.h"
#include "room/room_switch.h"
#include "runtime/instance/instance.h"

class CCode;
class CObject;
class DataImage;
class CPhysicsWorld;

// A legacy background slot.
struct CRoomBackground {
    uint8_t visible = 0;
    uint8_t foreground = 0;
    int32_t index = -1;
    float x = 0, y = 0;
    uint8_t tileHorizontally = 1, tileVertically = 1;
    float hspeed = 0, vspeed = 0;
    float xscale = 1, yscale = 1;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1;
};

struct CView {
    uint8_t enabled = 0;
    float viewX = 0, viewY = 0, viewWidth = 640, viewHeight = 480;
    int32_t portX = 0, portY = 0, portWidth = 640, portHeight = 480;
    float angle = 0;
    int32_t hborder = 32, vborder = 32;
    int32_t hspeed = -1, vspeed = -1;
    int32_t followObject = -1;
    int32_t surfaceId = -1;
    int32_t cameraId = -1;
};

// One element of a room's run-time tile array.
struct RoomTile {
    float x = 0, y = 0;
    int32_t backgroundIndex = 0;
    int32_t sourceLeft = 0, sourceTop = 0, width = 0, height = 0;
    float depth = 0;
    int32_t id = 0;
    float xscale = 1, yscale = 1;
    uint32_t blend = 0xFFFFFF;
    float alpha = 1;
    uint8_t visible = 1;
};

// Byte size of an instance record and of a tile record of a room definition.
constexpr int32_t ROOM_INSTANCE_RECORD_SIZE = 48;
constexpr int32_t ROOM_TILE_RECORD_SIZE = 48;

// An instance record of a room definition, decoded (its code ids made into code records).
struct RoomInstanceRecord {
    int32_t x, y, objectIndex, id;
    CCode* creationCode;
    float xscale, yscale, imageSpeed;
    int32_t imageIndex;
    uint32_t colour;  // low 24 bits blend, top byte alpha
    float angle;
    CCode* preCreationCode;
};
// A tile record of a room definition.
struct RoomTileRecord {
    int32_t x, y, backgroundIndex, sourceLeft, sourceTop, width, height, depth, id;
    float xscale, yscale;
    uint32_t colour;
};

class CRoom {
public:
    // A new room owns its eight background and eight view records and holds what a clear gives.
    CRoom();
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    // Definitions: the ROOM record at `record` of the data-file image (false: it leaves the file).
    bool LoadFromChunk(const DataImage& image, uint32_t record);
    void Clear();
    // Before a live room or a definition is deleted: clean-up events, then everything freed.
    void Destroy();
    void CopyFrom(const CRoom* source, bool clearFirst, bool createInstances);
    void SetName(const char* text);

    // The definition's record tables, decoded.
    RoomInstanceRecord InstanceRecord(int32_t i) const;
    RoomTileRecord TileRecord(int32_t i) const;
    int32_t AddRoomInstance(float x, float y, int32_t object);
    int32_t AddTile(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, float x, float y,
                    int32_t depth, float xscale, float yscale, uint32_t colour);
    void ClearTiles();

    // Legacy run-time tiles.
    int32_t CreateTile(const RoomTile& tile);
    int32_t FindTile(int32_t id);
    void DeleteTileAt(int32_t index);
    void DeleteTilesAt(float depth, float x, float y);
    void DeleteTileLayer(float depth);
    int32_t FindTileAt(float depth, float x, float y);
    void HideTileLayer(float depth);
    void ShowTileLayer(float depth);
    void ShiftTileLayer(float depth, float dx, float dy);
    void SetTileLayerDepth(float depth, float newDepth);
    void SortTiles();

    // The instance lists.
    CInstance* CreateInstance(float x, float y, int32_t object);
    CInstance* CreateInstanceAtDepth(float x, float y, int32_t object, float depth);
    CInstance* CreateInstanceOnLayer(float x, float y, CLayer* layer, int32_t object);
    void AddInstance(CInstance* inst);
    // Ends a destroyed instance linked in `list` (active or deactivated).
    void RemoveInstance(CInstance* inst, CRoomInstanceList* list);
    void UnlinkInstance(CInstance* inst);
    void Purge();
    void ApplyActivation();
    // Applies the changes that wait for the end of an event pass (activation, object, depth) to
    // this room's own lists.
    void ApplyDeferredChanges();
    void DestroyActive();
    void DestroyDeactivated();
    void CleanUpPersistent();
    // The per-step updates: layers and their elements animate (the layer code's), legacy
    // backgrounds scroll.
    void UpdateLayers();
    void ScrollBackgrounds();

    int32_t lastFoundTile = -1;
    CRoom* owner = this;
    char* caption = nullptr;
    int32_t speed = 30;
    int32_t width = 640, height = 480;
    uint8_t persistent = 0;
    uint32_t backgroundColour = 0xC0C0C0;
    uint8_t drawBackgroundColour = 1;
    CRoomBackground* backgrounds[8] = {};
    uint8_t enableViews = 0, clearViewBackground = 0, clearDisplayBuffer = 0;
    CView* views[8] = {};
    char* creationCodeText = nullptr;
    CCode* creationCode = nullptr;
    uint8_t physicsWorldEnabled = 0;
    int32_t gravityX = 0, gravityY = 0;
    float pixelsToMetres = 0;
    CRoomInstanceList active;
    CRoomInstanceList deactivated;
    int32_t listDisposalMode = 1;
    int32_t* startInstanceIds = nullptr;
    int32_t startInstanceCount = 0;
    const uint8_t* definitionRecord = nullptr;  // the room's record (data file image or owned copy)
    const uint8_t* definitionBase = nullptr;    // what the record's offsets count from
    CPhysicsWorld* physicsWorld = nullptr;
    int32_t tileCount = 0, tileCapacity = 0;
    RoomTile* tiles = nullptr;
    int32_t tileRecordCount = 0;
    const uint8_t** tileRecords = nullptr;
    int32_t instanceRecordCount = 0;
    const uint8_t** instanceRecords = nullptr;
    char* name = nullptr;
    uint8_t createdAtRunTime = 0;
    CRoomLayerList layers;

    // Storage of the record tables: pointers into the data file, or into these owned copies
    // (rooms made or changed at run time). The code records of each instance record sit beside.
    std::vector<uint8_t> ownedInstanceRecords, ownedTileRecords;
    std::vector<CCode*> instanceRecordCodes;  // creation, pre-creation per instance record

private:
    int32_t AppendTile(const RoomTile& tile);
    void FreeRecordTables();
    void CopyRecordTables(const CRoom* source, bool duplicate);
    void MakeInstanceRecordsOwned(int32_t extra);
    void MakeTileRecordsOwned(int32_t extra);
    void CreatePlacedInstances();
    CInstance* FileNewInstance(CInstance* inst, CLayer* layer, bool placed, bool collisionSettled = false);
    void PutOnLayer(CInstance* inst, CLayer* layer);
    void DestroyList(CRoomInstanceList* list, bool deferredLists);
};

// Whether an object or one of its ancestors has a collision event (its instances are then
// collision targets).
bool Object_HasCollisionEvents(const CObject* object);
// Flags the object as a collision target when it has such an event (null: nothing to do).
void Object_MarkCollisionTarget(CObject* object);

// Room switching, game start and end (room_switch.cpp).
CRoom* Room_Current();
void Room_SetCurrent(CRoom* room);

// The damage a failed room record load found in its own fields (null: none); cleared by reading.
const char* Room_TakeLoadDamage();
