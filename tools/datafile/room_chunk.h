// room_chunk.h - the writer of ROOM: room records with their background, view, instance and tile
// lists, in the legacy form and in the layer form (room format above 1: a layer list offset
// after the physics fields, the layers written by the layer writer).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/room_layers_chunk.h"
#include "datafile/writer.h"

namespace datafile {

struct RoomBackgroundRecord {
    bool visible = false, foreground = false;
    int32_t index = -1;
    int32_t x = 0, y = 0;
    bool tileHorizontally = true, tileVertically = true;
    int32_t hspeed = 0, vspeed = 0;
    bool stretch = false;
};

struct RoomViewRecord {
    bool enabled = false;
    int32_t viewX = 0, viewY = 0, viewWidth = 640, viewHeight = 480;
    int32_t portX = 0, portY = 0, portWidth = 640, portHeight = 480;
    int32_t hborder = 32, vborder = 32, hspeed = -1, vspeed = -1;
    int32_t followObject = -1;
};

struct RoomInstanceRecordInfo {
    int32_t x = 0, y = 0;
    int32_t object = 0;
    int32_t id = 0;
    int32_t creationCode = -1;  // code index, -1 none
    float xscale = 1, yscale = 1, imageSpeed = 1;
    int32_t imageIndex = 0;
    uint32_t colour = 0xFFFFFFFFu;
    float angle = 0;
    int32_t preCreationCode = -1;
};

struct RoomTileRecordInfo {
    int32_t x = 0, y = 0, background = 0;
    int32_t sourceLeft = 0, sourceTop = 0, width = 16, height = 16;
    int32_t depth = 0, id = 0;
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFFu;
};

struct RoomRecord {
    std::string name;
    std::string caption;  // empty: none
    uint32_t width = 640, height = 480, speed = 30;
    bool persistent = false;
    uint32_t backgroundColour = 0xC0C0C0;
    bool drawBackgroundColour = true;
    int32_t creationCode = -1;
    bool enableViews = false, clearViewBackground = false, clearDisplayBuffer = true;
    uint16_t roomFormat = 0;  // above 1: layers follow
    std::vector<RoomBackgroundRecord> backgrounds = std::vector<RoomBackgroundRecord>(8);
    std::vector<RoomViewRecord> views = std::vector<RoomViewRecord>(8);
    std::vector<RoomInstanceRecordInfo> instances;
    std::vector<RoomTileRecordInfo> tiles;
    bool physicsWorld = false;
    int32_t gravityX = 0, gravityY = 10;
    float pixelsToMetres = 0.1f;
    std::vector<RoomLayerRecord> layers;  // written when the room format is above 1
};

// ROOM; empty slots are written as offset 0.
void WriteRooms(Writer& w, const std::vector<std::optional<RoomRecord>>& rooms);

}  // namespace datafile
