// room.h - CRoom: a room definition loaded from the data file and the live room that play runs in.
#pragma once

#include <cstdint>

#include "app/room_layers.h"
#include "runtime/instance/instance.h"

class CCode;
struct CPhysicsWorld;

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

class CRoom {
public:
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

    void UpdateLayers();  // per step in version-2 mode: layer scrolling and element animation
};
