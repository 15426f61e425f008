// tilemap.h - tile maps: the tile data word (index, mirror, flip, rotate), where a tile set's
// tiles lie on its texture, and the drawing of tile maps and single tiles.
#pragma once

#include <cstdint>

#include "gfx/device/view.h"

class CBackground;
struct CLayer;
struct CLayerTileMapElement;
struct CTexture;

constexpr uint32_t TILE_INDEX_MASK = 0x7FFFF;
// The most cells one tile map holds: a larger size fails the call with a script error.
constexpr int64_t TILEMAP_CELL_LIMIT = 67108864;
constexpr uint32_t TILE_MIRROR = 0x10000000u;
constexpr uint32_t TILE_FLIP = 0x20000000u;
constexpr uint32_t TILE_ROTATE = 0x40000000u;

struct TileSetLayout {
    CTexture* texture = nullptr;
    float uOffset = 0, vOffset = 0;
    float tileU = 0, tileV = 0;
    float columnStride = 0, rowStride = 0;
    float scaleX = 1, scaleY = 1;
    bool fast = false;
};

// False when the tile set has no texture (nothing is drawn).
bool TileSet_GetTextureLayout(const CBackground* tileSet, TileSetLayout* out);

// With a layer the map stands at its position plus the layer's offset and draws at the current
// depth; without one at (x, y) and `depth`.
void Tilemap_Draw(const GfxViewBounds& bounds, const CLayer* layer, const CLayerTileMapElement* element, float x,
                  float y, float depth);
void Tile_Draw(const GfxViewBounds& bounds, CBackground* tileSet, uint32_t data, int32_t frame, float x, float y,
               float depth);

// Tile maps follow their tile set's animation (installs the layer update's lookup).
void Tilemap_InstallModule();
