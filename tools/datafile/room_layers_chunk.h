// room_layers_chunk.h - the writer of a layer room's layer list (the list a ROOM record points to
// at offset 88): layer records of the four layer types with their elements.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/writer.h"

namespace datafile {

enum RoomLayerType : int32_t {
    ROOM_LAYER_BACKGROUND = 1,
    ROOM_LAYER_INSTANCES = 2,
    ROOM_LAYER_ASSETS = 3,
    ROOM_LAYER_TILES = 4,
};

struct RoomLayerBackground {
    bool visible = true;
    bool secondFlag = false;
    int32_t sprite = -1;
    bool tiledHorizontally = false, tiledVertically = false, stretch = false;
    uint32_t colour = 0xFFFFFFFFu;  // low 24 bits blend, top byte alpha
    float imageIndex = 0, imageSpeed = 1;
    int32_t speedType = 0;
};

struct RoomLayerTile {
    int32_t x = 0, y = 0;
    int32_t background = -1;
    int32_t left = 0, top = 0, width = 0, height = 0;
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFFu;
};

struct RoomLayerSprite {
    std::string name;
    int32_t sprite = -1;
    int32_t x = 0, y = 0;
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFFu;
    float imageSpeed = 1;
    int32_t speedType = 0;
    float imageIndex = 0;
    float angle = 0;
};

struct RoomLayerRecord {
    std::optional<std::string> name;  // none: string offset 0
    int32_t id = 0;
    int32_t type = ROOM_LAYER_INSTANCES;  // any other value: a layer without elements
    int32_t depth = 0;
    float x = 0, y = 0, hspeed = 0, vspeed = 0;
    bool visible = true;
    RoomLayerBackground background;       // type 1
    std::vector<int32_t> instanceIds;     // type 2
    std::optional<std::vector<RoomLayerTile>> tiles;      // type 3; none: offset 0
    std::optional<std::vector<RoomLayerSprite>> sprites;  // type 3; none: offset 0
    int32_t tileSet = -1;                 // type 4
    int32_t width = 0, height = 0;
    std::vector<uint32_t> cells;          // width x height, row after row
};

// Writes the layer list at the current position, binding `list` there: u32 count, the offsets of
// the layer records, then the records and the lists they point to.
void DataFile_WriteRoomLayers(Writer& w, Label list, const std::vector<RoomLayerRecord>& layers);

}  // namespace datafile
