// builtins_layer_tilemap.cpp - the tile-map built-ins (cells, sizes, masks, pixel look-ups and
// drawing), the tile data word built-ins, the tile and tile-map element built-ins and the tile-set
// queries the layer family carries.
#include <algorithm>
#include <cmath>
#include <string>

#include "data/builtins/builtin_table.h"
#include "data/builtins/builtins_array.h"
#include "draw/background/background.h"
#include "room/builtins_background.h"
#include "gfx/state/draw_state.h"
#include "gfx/device/view.h"
#include "room/layers/builtins_layer.h"
#include "room/layers/layers.h"
#include "room/room.h"
#include "room/layers/tilemap.h"
#include "runtime/instance/instance.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"

using namespace layer_builtins;

namespace {

// Gives scripts access to tile maps, single tile elements, tile data words and tile sets. Handlers
// store a failure result first, check the count, resolve the map or tile in the target room, and
// then read or write it. Cells are 32-bit words in one row-major block, whose index part is
// checked against the tile set when a single cell is written. A global mask shared by all maps is
// combined with each map's own mask for that check. The tile word built-ins are plain arithmetic:
// they return a new word and change no map.
CRoom* LayerTilemapRoom() { return Layer_GetTargetRoom(); }

// Returns a temporary, so its c_str() may be used only within the same full expression, as the
// calls below do.
std::string Text(const char* name, const char* rest) { return std::string(name) + rest; }

// The tile map of argument 0 through the room's element map.
CLayerTileMapElement* MapArg(RValue* args) {
    // The kind filter guarantees the type for the cast. A null answer covers no room, an unknown
    // id and an element of another kind.
    return static_cast<CLayerTileMapElement*>(ElementArg(LayerTilemapRoom(), args, 0, LAYER_ELEMENT_TILEMAP));
}
// The same, only when the map stands on a layer (which the pixel look-ups need).
CLayerTileMapElement* MapOnLayer(RValue* args, CLayer** layer) {
    *layer = nullptr;
    // The layer output is cleared first because ElementArg writes it only on success. A caller
    // therefore never sees a stale layer next to a null map.
    auto* m = static_cast<CLayerTileMapElement*>(ElementArg(LayerTilemapRoom(), args, 0, LAYER_ELEMENT_TILEMAP, layer));
    return m && *layer ? m : nullptr;
}

// Default, count check with the member's own wording, then the map.
CLayerTileMapElement* Map(RValue* result, double dflt, int argc, int want, const char* name, RValue* args) {
    // The default is in place before either check, so a wrong count and an unknown map give the
    // same result, and neither needs a further store by the caller.
    Value_SetReal(result, dflt);
    if (!CountIs(argc, want, Text(name, "() - wrong number of arguments").c_str())) return nullptr;
    return MapArg(args);
}

// A bit counts only if both masks keep it: a map mask of 0xFF00 with a global mask of 0x0FF0
// leaves 0x0F00.
uint32_t EffectiveMask(const CLayerTileMapElement* m) { return m->mask & g_TilemapGlobalMask; }

// Whether a map of width x height cells (sizes below 1 count as the call takes them) can be held;
// when not, a script error names the size asked for.
bool CellsFit(const char* name, double width, double height, double smallest) {
    // The fraction is dropped and small sizes are raised to `smallest`: with smallest 1, a request
    // of 2.9 x -5 is judged as 2 x 1. The product is formed in double, so large sizes can't wrap a
    // 32-bit integer and slip under the limit.
    const double w = std::max(std::trunc(width), smallest), h = std::max(std::trunc(height), smallest);
    if (!(w * h > double(TILEMAP_CELL_LIMIT))) return true;
    // The limit itself is still allowed; only a larger product reaches this error. Callers must
    // not resize or allocate after a false answer.
    Error_Runtime("%s() - a tile map of %.0f x %.0f cells is more than the %lld cells a tile map may hold", name, w, h,
                  static_cast<long long>(TILEMAP_CELL_LIMIT));
    return false;
}

// ---- fields ----

LAYER_BUILTIN(F_TilemapTileset) {
    (void)self, (void)other;
    // Stores the id without checking that the tile set exists. Built-ins that need the set look it
    // up at the time of use and deal with a missing one there. As with the other setters of this
    // group, the result is -1 on success too.
    if (auto* m = Map(result, -1, argc, 2, "tilemap_tileset", args)) m->tileSet = JXGI32(args, 1);
}
LAYER_BUILTIN(F_TilemapX) {
    (void)self, (void)other;
    // The position is relative to the layer: CellAtPixel adds the layer's own x to it.
    if (auto* m = Map(result, -1, argc, 2, "tilemap_x", args)) m->x = JXGF(args, 1);
}
LAYER_BUILTIN(F_TilemapY) {
    (void)self, (void)other;
    if (auto* m = Map(result, -1, argc, 2, "tilemap_y", args)) m->y = JXGF(args, 1);
}
LAYER_BUILTIN(F_TilemapGetTileset) {
    (void)self, (void)other;
    // Gives the stored id, which may name a tile set that can't be found any more.
    if (auto* m = Map(result, -1, argc, 1, "tilemap_get_tileset", args)) Value_SetReal(result, m->tileSet);
}
LAYER_BUILTIN(F_TilemapGetTileWidth) {
    (void)self, (void)other;
    auto* m = Map(result, -1, argc, 1, "tilemap_get_tile_width", args);
    if (!m) return;
    // An unknown map leaves -1 silently, while a known map whose tile set can't be found leaves -1
    // and also reports an error. The size comes from the tile set, so all maps using it share the
    // value.
    if (const CBackground* set = Background_Get(m->tileSet)) Value_SetReal(result, set->tileWidth);
    else Error_Show("tilemap_get_tile_width() - could not find tileset for this map", false);
}
LAYER_BUILTIN(F_TilemapGetTileHeight) {
    (void)self, (void)other;
    auto* m = Map(result, -1, argc, 1, "tilemap_get_tile_height", args);
    if (!m) return;
    // Same outcomes as the width query: -1 remains in both failure cases, but only a missing tile
    // set is reported.
    if (const CBackground* set = Background_Get(m->tileSet)) Value_SetReal(result, set->tileHeight);
    else Error_Show("tilemap_get_tile_height() - could not find tileset for this map", false);
}
LAYER_BUILTIN(F_TilemapGetWidth) {
    (void)self, (void)other;
    // The size is in cells; multiply by the tile width for pixels. A map 20 cells wide with
    // 16-pixel tiles covers 320 pixels.
    if (auto* m = Map(result, -1, argc, 1, "tilemap_get_width", args)) Value_SetReal(result, m->width);
}
LAYER_BUILTIN(F_TilemapGetHeight) {
    (void)self, (void)other;
    if (auto* m = Map(result, -1, argc, 1, "tilemap_get_height", args)) Value_SetReal(result, m->height);
}
LAYER_BUILTIN(F_TilemapSetWidth) {
    (void)self, (void)other;
    auto* m = Map(result, -1, argc, 2, "tilemap_set_width", args);
    // The requested size is tested as a real before it is used as an int32, and against the map's
    // present height, since the limit applies to the whole map. Only then may the cells be
    // resized. The smallest size of 1 matches how the resize is meant to count sizes below 1.
    if (m && CellsFit("tilemap_set_width", JXGR(args, 1), m->height, 1)) Layer_ResizeTileMapCells(m, JXGI32(args, 1), m->height);
}
LAYER_BUILTIN(F_TilemapSetHeight) {
    (void)self, (void)other;
    auto* m = Map(result, -1, argc, 2, "tilemap_set_height", args);
    // Mirrors the width setter: the width stays as it is and the new height is tested together
    // with it.
    if (m && CellsFit("tilemap_set_height", m->width, JXGR(args, 1), 1)) Layer_ResizeTileMapCells(m, m->width, JXGI32(args, 1));
}
LAYER_BUILTIN(F_TilemapGetX) {
    (void)self, (void)other;
    if (auto* m = Map(result, -1, argc, 1, "tilemap_get_x", args)) Value_SetReal(result, m->x);
}
LAYER_BUILTIN(F_TilemapGetY) {
    (void)self, (void)other;
    if (auto* m = Map(result, -1, argc, 1, "tilemap_get_y", args)) Value_SetReal(result, m->y);
}

// ---- cells ----

LAYER_BUILTIN(F_TilemapGet) {
    (void)self, (void)other;
    // The result -1 means no cell was read. Cell words are unsigned, so no stored word can come
    // back as -1.
    Value_SetReal(result, -1);
    if (!CountIs(argc, 3, "tilemap_get() - wrong number of arguments")) return;
    auto* m = MapArg(args);
    if (!m) {
        Console("tilemap_get() - couldn't find specified tilemap\n");
        return;
    }
    // A map created with a zero size has no cell block, so this test must come before any
    // indexing.
    if (!m->cells) {
        Error_Show("tilemap_get() - tilemap element corrupted", false);
        return;
    }
    const int32_t cx = JXGI32(args, 1), cy = JXGI32(args, 2);
    // A position outside the map is not reported; the script just gets -1.
    if (cx < 0 || cy < 0 || cx >= m->width || cy >= m->height) return;
    // Rows follow one another: in a map 10 cells wide, cell (3, 2) is at 2 * 10 + 3 = 23. The
    // 64-bit product keeps large maps from overflowing the index.
    Value_SetReal(result, m->cells[int64_t(cy) * m->width + cx]);
}

LAYER_BUILTIN(F_TilemapSet) {
    (void)self, (void)other;
    // Reports success as a boolean, unlike the field setters: true only after the cell was really
    // written.
    Value_SetBool(result, false);
    if (!CountIs(argc, 4, "tilemap_set() - wrong number of arguments\n")) return;
    auto* m = MapArg(args);
    if (!m) {
        Console("tilemap_set() - couldn't find specified tilemap\n");
        return;
    }
    // Arguments are tile map, data, cell x, cell y, so the data comes before the position. A word
    // with the top bit set may arrive as a negative int32, and the cast keeps its bits.
    const uint32_t data = uint32_t(JXGI32(args, 1));
    const int32_t cx = JXGI32(args, 2), cy = JXGI32(args, 3);
    // A map without cells has no inside: it says so rather than staying silent.
    if (!m->cells) {
        Console("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
        return;
    }
    // Writing outside the map gives false without a message.
    if (cx < 0 || cy < 0 || cx >= m->width || cy >= m->height) return;
    const CBackground* set = Background_Get(m->tileSet);
    // Only the index bits that survive both masks are compared. With a tile count of 64, index 63
    // passes and 64 is refused. If the tile set can't be found the check is skipped and the word
    // is stored anyway.
    if (set && int64_t(data & EffectiveMask(m) & TILE_INDEX_MASK) >= set->tileCount) {
        Console("tilemap_set() - tile index outside tile set size\n");
        return;
    }
    // The word is stored whole, without the masks applied, so a later change of mask can bring its
    // other bits back into effect.
    m->cells[int64_t(cy) * m->width + cx] = data;
    Value_SetBool(result, true);
}

// The cell under a pixel: false when the pixel lies outside the map.
bool CellAtPixel(const CLayer* layer, const CLayerTileMapElement* m, const CBackground* set, float px, float py,
                 int32_t* cx, int32_t* cy) {
    // Turns the room position into one relative to the map's corner, which is the layer offset
    // plus the map offset. With the layer at 100, the map at 4 and px 140, lx is 36.
    const float lx = px - (m->x + layer->x), ly = py - (m->y + layer->y);
    // A tile size of zero or less would break the division below.
    if (set->tileWidth <= 0 || set->tileHeight <= 0) return false;
    // The right and bottom edges are exclusive. Writing the test as a negated "inside" also
    // rejects NaN, and a map with zero width or height has no inside at all, so the clamp below
    // always has at least one cell to land on.
    if (!(lx >= 0 && lx < float(set->tileWidth * m->width) && ly >= 0 && ly < float(set->tileHeight * m->height)))
        return false;
    *cx = int32_t(std::floor(lx * (1.0f / float(set->tileWidth))));
    *cy = int32_t(std::floor(ly * (1.0f / float(set->tileHeight))));
    *cx = std::min(std::max(*cx, 0), m->width - 1);
    *cy = std::min(std::max(*cy, 0), m->height - 1);
    // With 16-pixel tiles, lx 36 gives 36 / 16 = 2.25, so column 2. The clamp is there because
    // multiplying by a rounded reciprocal can push a pixel at the far edge up to column `width`,
    // one past the last. The outputs are set only when true is returned.
    return true;
}

// The three readers at a pixel share their checks and messages.
enum class PixelRead { Cell, CellX, CellY };
// Takes map, x and y in room pixels. The checks run from the map through its cells to its tile
// set, each with its own message built from the caller's name; a pixel outside the map gives -1
// silently.
void ReadAtPixel(RValue* result, int argc, RValue* args, const char* name, PixelRead what) {
    Value_SetReal(result, -1);
    if (!CountIs(argc, 3, Text(name, "() - wrong number of arguments").c_str())) return;
    // The layer is needed because its offset is part of the map's position on screen.
    CLayer* layer = nullptr;
    auto* m = MapOnLayer(args, &layer);
    if (!m) {
        Console(Text(name, "() - couldn't find specified tilemap\n").c_str());
        return;
    }
    if (!m->cells) {
        Error_Show(Text(name, "() - tilemap element corrupted").c_str(), false);
        return;
    }
    const CBackground* set = Background_Get(m->tileSet);
    if (!set) {
        Error_Show(Text(name, "() - could not find tileset for this map").c_str(), false);
        return;
    }
    int32_t cx, cy;
    // The coordinates are read in separate statements because C++ does not fix the order in which
    // call arguments are evaluated; this way a conversion error always comes from the first bad
    // argument.
    const float arg1 = JXGF(args, 1);
    const float arg2 = JXGF(args, 2);
    if (!CellAtPixel(layer, m, set, arg1, arg2, &cx, &cy)) return;
    // The block is indexed only after CellAtPixel returned true, since cx and cy are uninitialised
    // before that.
    if (what == PixelRead::Cell) Value_SetReal(result, m->cells[int64_t(cy) * m->width + cx]);
    else Value_SetReal(result, what == PixelRead::CellX ? cx : cy);
}

LAYER_BUILTIN(F_TilemapGetAtPixel) {
    (void)self, (void)other;
    // Gives the raw cell word, flag bits included; the tile_get built-ins take it apart.
    ReadAtPixel(result, argc, args, "tilemap_get_at_pixel", PixelRead::Cell);
}
LAYER_BUILTIN(F_TilemapGetCellXAtPixel) {
    (void)self, (void)other;
    // Gives the column of the cell, counted from 0 at the map's left edge.
    ReadAtPixel(result, argc, args, "tilemap_get_cell_x_at_pixel", PixelRead::CellX);
}
LAYER_BUILTIN(F_TilemapGetCellYAtPixel) {
    (void)self, (void)other;
    // Gives the row of the cell, counted from 0 at the map's top edge.
    ReadAtPixel(result, argc, args, "tilemap_get_cell_y_at_pixel", PixelRead::CellY);
}

LAYER_BUILTIN(F_TilemapSetAtPixel) {
    (void)self, (void)other;
    // The result turns true only on the last line; each failure before it leaves false.
    Value_SetBool(result, false);
    if (!CountIs(argc, 4, "tilemap_set_at_pixel() - wrong number of arguments")) return;
    CLayer* layer = nullptr;
    auto* m = MapOnLayer(args, &layer);
    if (!m) {
        Console("tilemap_set_at_pixel() - couldn't find specified tilemap\n");
        return;
    }
    if (!m->cells) {
        Error_Show("tilemap_set_at_pixel() - tilemap element corrupted\n", false);
        return;
    }
    // Unlike tilemap_set, a missing tile set is an error here, because its tile size is needed to
    // find the cell.
    const CBackground* set = Background_Get(m->tileSet);
    if (!set) {
        Error_Show("tilemap_set_at_pixel() - could not find tileset for this map\n", false);
        return;
    }
    // The data is argument 1 and the pixel position arguments 2 and 3, read in that order before
    // anything is written.
    const uint32_t data = uint32_t(JXGI32(args, 1));
    int32_t cx, cy;
    const float arg2 = JXGF(args, 2);
    const float arg3 = JXGF(args, 3);
    if (!CellAtPixel(layer, m, set, arg2, arg3, &cx, &cy)) return;
    // Comes after the pixel test, so a bad index outside the map is not reported. The masks affect
    // only this comparison, while the cell receives the full word.
    if (int64_t(data & EffectiveMask(m) & TILE_INDEX_MASK) >= set->tileCount) {
        Console("tilemap_set_at_pixel() - tile index outside tile set count\n");
        return;
    }
    m->cells[int64_t(cy) * m->width + cx] = data;
    Value_SetBool(result, true);
}

LAYER_BUILTIN(F_TilemapClear) {
    (void)self, (void)other;
    // The result is -1 in every case, also after a successful clear, and a map that isn't found is
    // passed over without a message.
    Value_SetReal(result, -1);
    if (!CountIs(argc, 2, "tilemap_clear() - wrong number of arguments")) return;
    CLayer* layer = nullptr;
    auto* m = MapOnLayer(args, &layer);
    if (!m) return;
    if (!m->cells) {
        Error_Show("tilemap_clear() - tilemap element corrupted", false);
        return;
    }
    const uint32_t data = uint32_t(JXGI32(args, 1));
    // The count is 64-bit like the loop variable, so width times height can't overflow. The same
    // word goes into each cell without a test of its index against the tile set; 0 as the word
    // makes the index part of every cell 0.
    const int64_t n = int64_t(m->width) * m->height;
    for (int64_t i = 0; i < n; ++i) m->cells[i] = data;
}

// ---- drawing ----

float CallerDepth(CInstance* self) { return self ? self->depth : GR_GetDepth(); }

LAYER_BUILTIN(F_DrawTilemap) {
    (void)other;
    Value_SetReal(result, -1);
    if (!CountIs(argc, 3, "draw_tilemap() - wrong number of arguments")) return;
    // The map need not stand on a layer here, because the draw position comes from the arguments
    // and not from a layer offset.
    auto* m = MapArg(args);
    if (!m) {
        Console("draw_tilemap() - couldn't find specified tilemap\n");
        return;
    }
    if (!m->cells) {
        Error_Show("draw_tilemap() - tilemap element corrupted", false);
        return;
    }
    // The view bounds must be refreshed before GR_GetViewBounds is read in the draw call, or tiles
    // could be judged against an outdated view.
    GR_UpdateViewBounds();
    const float arg1 = JXGF(args, 1);
    const float arg2 = JXGF(args, 2);
    Tilemap_Draw(GR_GetViewBounds(), nullptr, m, arg1, arg2, CallerDepth(self));
}

LAYER_BUILTIN(F_DrawTile) {
    (void)other;
    Value_SetReal(result, -1);
    if (!CountIs(argc, 5, "draw_tile() - wrong number of arguments")) return;
    // Argument 0 is a tile set id, not a tile map, so no room or layer takes part in this call.
    CBackground* set = Background_Get(JXGI32(args, 0));
    if (!set) {
        Console("draw_tile() - couldn't find specified tilemap\n");
        return;
    }
    const uint32_t data = uint32_t(JXGI32(args, 1));
    // Neither the global mask nor a map's mask is applied to this test: the plain index bits must
    // be below the tile count.
    if (int64_t(data & TILE_INDEX_MASK) >= set->tileCount) {
        Console("draw_tile() - tile index outside tile set count\n");
        return;
    }
    GR_UpdateViewBounds();
    // Argument 2 is an integer that goes to Tile_Draw ahead of the two float arguments; it is read
    // first to keep the conversions in argument order.
    const int32_t arg2 = JXGI32(args, 2);
    const float arg3 = JXGF(args, 3);
    const float arg4 = JXGF(args, 4);
    Tile_Draw(GR_GetViewBounds(), set, data, arg2, arg3, arg4, CallerDepth(self));
}

// ---- masks and frames ----

LAYER_BUILTIN(F_TilemapSetGlobalMask) {
    (void)self, (void)other;
    Value_SetReal(result, -1);
    if (!CountIs(argc, 1, "tilemap_set_global_mask() - wrong number of arguments")) return;
    // Takes effect for every map at once through EffectiveMask. Stored cells are not changed, so
    // putting the old mask back restores the earlier behaviour.
    g_TilemapGlobalMask = JXGU32(args, 0);
}
LAYER_BUILTIN(F_TilemapGetGlobalMask) {
    (void)self, (void)other, (void)argc, (void)args;
    // The mask is unsigned and a real holds any 32-bit value exactly, so a mask with all bits set
    // reads as 4294967295 and not as -1.
    Value_SetReal(result, g_TilemapGlobalMask);
}
LAYER_BUILTIN(F_TilemapSetMask) {
    (void)self, (void)other;
    Value_SetReal(result, -1);
    if (!CountIs(argc, 2, "tilemap_set_mask() - wrong number of arguments")) return;
    // Replaces this map's mask only; the global mask still narrows it wherever the two are
    // combined.
    if (auto* m = MapArg(args)) m->mask = JXGU32(args, 1);
    else Console("tilemap_set_mask() - couldn't find specified tilemap\n");
}
LAYER_BUILTIN(F_TilemapGetMask) {
    (void)self, (void)other;
    Value_SetReal(result, -1);
    if (!CountIs(argc, 1, "tilemap_get_mask() - wrong number of arguments")) return;
    // Gives the map's own mask, not the combination with the global one.
    if (auto* m = MapArg(args)) Value_SetReal(result, m->mask);
    else Console("tilemap_get_mask() - couldn't find specified tilemap\n");
}
LAYER_BUILTIN(F_TilemapGetFrame) {
    (void)self, (void)other;
    Value_SetReal(result, -1);
    if (!CountIs(argc, 1, "tilemap_get_frame() - wrong number of arguments")) return;
    // Only reads the frame kept in the map; nothing here advances it.
    if (auto* m = MapArg(args)) Value_SetReal(result, m->animationFrame);
    else Console("tilemap_get_frame() - couldn't find specified tilemap\n");
}

// ---- the tile data word ----

uint32_t Word(RValue* args, int i) { return uint32_t(JXGI32(args, i)); }

// Stores the failure result and checks the count. A true answer means the arguments may be read.
bool TileArgs(RValue* result, int argc, int want, const char* countText) {
    Value_SetReal(result, -1);
    return CountIs(argc, want, countText);
}

// Returns the changed word; to alter a map the script has to write it back with tilemap_set. For a
// bit of 4, word 1 with a switch above 0.5 gives 5, and word 5 with a switch of 0 gives 1. A
// switch of exactly 0.5 clears the bit.
void SetBit(RValue* result, int argc, RValue* args, const char* countText, uint32_t bit) {
    if (!TileArgs(result, argc, 2, countText)) return;
    const uint32_t data = Word(args, 0);
    Value_SetReal(result, JXGR(args, 1) > 0.5 ? (data | bit) : (data & ~bit));
}
// Any non-zero outcome of the AND is turned into 1, so scripts see 0 or 1 and not the bit's own
// value.
void GetBit(RValue* result, int argc, RValue* args, const char* countText, uint32_t bit) {
    if (TileArgs(result, argc, 1, countText)) Value_SetReal(result, (Word(args, 0) & bit) ? 1 : 0);
}

LAYER_BUILTIN(F_TileSetEmpty) {
    (void)self, (void)other;
    // Clears the low 19 bits and keeps the upper 13: 0x10080005 becomes 0x10080000.
    if (TileArgs(result, argc, 1, "tile_set_empty() - wrong number of arguments"))
        Value_SetReal(result, Word(args, 0) & 0xFFF80000u);
}
LAYER_BUILTIN(F_TileSetIndex) {
    (void)self, (void)other;
    // The index is not masked: bits above 18 land in the flag bits.
    if (TileArgs(result, argc, 2, "tile_set_index() - wrong number of arguments")) {
        // Both words are read into locals first, since the operands of | have no fixed order of
        // evaluation. The old index is cleared before the new one is merged in; without that the
        // two indices would be ORed together.
        const uint32_t arg0 = Word(args, 0);
        const uint32_t arg1 = Word(args, 1);
        Value_SetReal(result, arg1 | (arg0 & ~TILE_INDEX_MASK));
    }
}
// Flip, mirror and rotate each own a separate bit, so setting one leaves the others and the index
// as they were.
LAYER_BUILTIN(F_TileSetFlip) { (void)self, (void)other, SetBit(result, argc, args, "tile_set_flip() - wrong number of arguments", TILE_FLIP); }
LAYER_BUILTIN(F_TileSetMirror) {
    (void)self, (void)other, SetBit(result, argc, args, "tile_set_mirror() - wrong number of arguments", TILE_MIRROR);
}
LAYER_BUILTIN(F_TileSetRotate) {
    (void)self, (void)other, SetBit(result, argc, args, "tile_set_rotate() - wrong number of arguments", TILE_ROTATE);
}
// A tile is empty when its index part is 0, whatever its flag bits say.
LAYER_BUILTIN(F_TileGetEmpty) {
    (void)self, (void)other;
    if (TileArgs(result, argc, 1, "tilemap_tile_get_empty() - wrong number of arguments"))
        Value_SetReal(result, (Word(args, 0) & TILE_INDEX_MASK) == 0 ? 1 : 0);
}
// Strips the flag bits, so the result can be compared with a tile set's tile count.
LAYER_BUILTIN(F_TileGetIndex) {
    (void)self, (void)other;
    if (TileArgs(result, argc, 1, "tilemap_tile_get_index() - wrong number of arguments"))
        Value_SetReal(result, Word(args, 0) & TILE_INDEX_MASK);
}
LAYER_BUILTIN(F_TileGetFlip) {
    (void)self, (void)other, GetBit(result, argc, args, "tilemap_tile_get_flip() - wrong number of arguments", TILE_FLIP);
}
LAYER_BUILTIN(F_TileGetMirror) {
    (void)self, (void)other;
    GetBit(result, argc, args, "tilemap_tile_get_mirror() - wrong number of arguments", TILE_MIRROR);
}
LAYER_BUILTIN(F_TileGetRotate) {
    (void)self, (void)other;
    GetBit(result, argc, args, "tilemap_tile_get_rotate() - wrong number of arguments", TILE_ROTATE);
}

// ---- tile elements ----

CLayerTileElement* TileArg(RValue* args) {
    // The kind filter makes the cast valid; ids of sprites, backgrounds or tile maps give null.
    return static_cast<CLayerTileElement*>(ElementArg(LayerTilemapRoom(), args, 0, LAYER_ELEMENT_TILE));
}
// The tile element messages show the built-in's name in double quotes, as in "layer_tile_x"(),
// unlike the text the tile map built-ins use.
std::string Quoted(const char* name) { return std::string("\"") + name + "\"() - wrong number of arguments"; }
// One default of -1 serves count errors and failed look-ups alike, so the getters have no default
// of their own. Setters keep -1 after a successful change.
CLayerTileElement* Tile(RValue* result, int argc, int want, const char* name, RValue* args) {
    Value_SetReal(result, -1);
    if (!CountIs(argc, want, Quoted(name).c_str())) return nullptr;
    return TileArg(args);
}

LAYER_BUILTIN(F_LayerTileCreate) {
    (void)self, (void)other;
    Value_SetReal(result, -1);
    if (!CountIs(argc, 8, "layer_tile_create() - wrong number of arguments")) return;
    CRoom* room = LayerTilemapRoom();
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        Console("layer_tile_create() - could not find specified layer in current room\n");
        return;
    }
    // The arguments are read before anything is taken: a type error may end the run here.
    const float x = JXGF(args, 1), y = JXGF(args, 2);
    const int32_t sprite = JXGI32(args, 3), left = JXGI32(args, 4), top = JXGI32(args, 5);
    const int32_t width = JXGI32(args, 6), height = JXGI32(args, 7);
    // Taken only once all eight arguments were converted, so an error among them can't strand a
    // taken element.
    auto* t = static_cast<CLayerTileElement*>(Layer_TakeElement(LAYER_ELEMENT_TILE));
    if (!t) return;
    t->x = x;
    t->y = y;
    t->sprite = sprite;
    t->left = left;
    t->top = top;
    t->width = width;
    t->height = height;
    // Made visible explicitly, as the caller has no argument for it.
    t->visible = 1;
    // Adding comes last, when the fields are filled. The flag tells Layer_AddElement whether the
    // target room is the one currently running.
    Value_SetReal(result, Layer_AddElement(room, layer, t, room == Layer_CurrentRoom()));
}

LAYER_BUILTIN(F_LayerTileDestroy) {
    (void)self, (void)other;
    Value_SetReal(result, -1);
    if (CountIs(argc, 1, "layer_tile_destroy() - wrong number of arguments")) DestroyElementById(LayerTilemapRoom(), JXGI32(args, 0));
}

LAYER_BUILTIN(F_LayerTileExists) {
    (void)self, (void)other;
    Value_SetReal(result, 0);
    // Accepts two forms: an id alone, looked up in the whole room, or a layer and an id, looked up
    // in that layer's list.
    if (argc != 1 && argc != 2) {
        Error_Show("layer_tile_exists() - takes one or two parameters", false);
        return;
    }
    CRoom* room = LayerTilemapRoom();
    if (!room) return;
    if (argc == 1) {
        if (Layer_FindElement(room, JXGI32(args, 0), nullptr)) Value_SetReal(result, 1);
        return;
    }
    CLayer* layer = LayerArg(room, args, 0);
    CLayerElement* e = layer ? Layer_FindElementInLayer(layer, JXGI32(args, 1)) : nullptr;
    if (e && e->kind == LAYER_ELEMENT_TILE) Value_SetReal(result, 1);
}

// The pasted statement must call the tile `t`. It is skipped when Tile returns null, so argument 1
// is then never converted.
#define TILE_SETTER(fn, name, stmt)                                   \
    LAYER_BUILTIN(fn) {                                               \
        (void)self, (void)other;                                      \
        if (CLayerTileElement* t = Tile(result, argc, 2, name, args)) \
            stmt;                                                     \
    }
// The value expression may use `t` freely, as it is evaluated only for a tile that was found.
#define TILE_GETTER(fn, name, value)                                  \
    LAYER_BUILTIN(fn) {                                               \
        (void)self, (void)other;                                      \
        if (CLayerTileElement* t = Tile(result, argc, 1, name, args)) \
            Value_SetReal(result, value);                             \
    }

// The blend setter goes from real to int64 and then to uint32, so 4294967295 arrives as
// 0xFFFFFFFF; a trip through int32 could not hold that number. Visibility is normalised to 0 or 1,
// with any non-zero value counting as visible.
TILE_SETTER(F_LayerTileChange, "layer_tile_change", t->sprite = JXGI32(args, 1))
TILE_SETTER(F_LayerTileXScale, "layer_tile_xscale", t->xscale = JXGF(args, 1))
TILE_SETTER(F_LayerTileYScale, "layer_tile_yscale", t->yscale = JXGF(args, 1))
TILE_SETTER(F_LayerTileBlend, "layer_tile_blend", t->blend = uint32_t(int64_t(JXGR(args, 1))))
TILE_SETTER(F_LayerTileAlpha, "layer_tile_alpha", t->alpha = JXGF(args, 1))
TILE_SETTER(F_LayerTileX, "layer_tile_x", t->x = JXGF(args, 1))
TILE_SETTER(F_LayerTileY, "layer_tile_y", t->y = JXGF(args, 1))
TILE_SETTER(F_LayerTileVisible, "layer_tile_visible", t->visible = JXGR(args, 1) != 0 ? 1 : 0)
TILE_GETTER(F_LayerTileGetSprite, "layer_tile_get_sprite", t->sprite)
TILE_GETTER(F_LayerTileGetXScale, "layer_tile_get_xscale", t->xscale)
TILE_GETTER(F_LayerTileGetYScale, "layer_tile_get_yscale", t->yscale)
TILE_GETTER(F_LayerTileGetBlend, "layer_tile_get_blend", double(t->blend))
TILE_GETTER(F_LayerTileGetAlpha, "layer_tile_get_alpha", t->alpha)
TILE_GETTER(F_LayerTileGetX, "layer_tile_get_x", t->x)
TILE_GETTER(F_LayerTileGetY, "layer_tile_get_y", t->y)
TILE_GETTER(F_LayerTileGetVisible, "layer_tile_get_visible", t->visible ? 1 : 0)

LAYER_BUILTIN(F_LayerTileRegion) {
    (void)self, (void)other;
    Value_SetReal(result, -1);
    if (!CountIs(argc, 5, "layer_tile_region() - wrong number of arguments")) return;
    // Every argument is read before the tile is looked up: a later one whose conversion throws
    // leaves the tile as it was.
    const int32_t id = JXGI32(args, 0);
    // Separate declarators are evaluated from left to right, so the conversions run in argument
    // order.
    const int32_t left = JXGI32(args, 1), top = JXGI32(args, 2), width = JXGI32(args, 3), height = JXGI32(args, 4);
    CRoom* room = LayerTilemapRoom();
    // Looks the element up directly instead of through TileArg, because the id has already been
    // read; the kind test below takes over what ElementArg would have done.
    CLayerElement* e = room ? Layer_FindElement(room, id, nullptr) : nullptr;
    if (!e || e->kind != LAYER_ELEMENT_TILE) return;
    auto* t = static_cast<CLayerTileElement*>(e);
    t->left = left;
    t->top = top;
    t->width = width;
    t->height = height;
}

LAYER_BUILTIN(F_LayerTileGetRegion) {
    (void)self, (void)other;
    Value_SetReal(result, -1);
    if (!CountIs(argc, 1, "layer_tile_get_region() - wrong number of arguments")) return;
    // Returns an array of left, top, width and height, the same order layer_tile_region takes them
    // in. An unknown tile gives the number -1 and not an array, so scripts should test for that
    // first.
    if (CLayerTileElement* t = TileArg(args)) Array_ReturnReals(result, {double(t->left), double(t->top), double(t->width), double(t->height)});
}

// ---- tile-map elements ----

LAYER_BUILTIN(F_LayerTilemapCreate) {
    (void)self, (void)other;
    Value_SetReal(result, -1);
    if (!CountIs(argc, 6, "layer_tilemap_create() - wrong number of arguments")) return;
    CRoom* room = LayerTilemapRoom();
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        Console("layer_tilemap_create() - could not find specified layer in current room\n");
        return;
    }
    // The arguments are read, in order, before anything is taken: a type error may end the run here.
    const float x = JXGF(args, 1), y = JXGF(args, 2);
    const int32_t tileSet = JXGI32(args, 3);
    const double widthAsked = JXGR(args, 4), heightAsked = JXGR(args, 5);
    // Tested on the reals before the int32 conversion and before any allocation. The smallest size
    // is 0 here, so an empty map is allowed: 0 x 20 counts as 0 cells.
    if (!CellsFit("layer_tilemap_create", widthAsked, heightAsked, 0)) return;
    const int32_t width = JXGI32(args, 4), height = JXGI32(args, 5);
    // A negative size would make a cell array of a wrapped size: it is taken as 0.
    const int64_t cells = int64_t(width > 0 ? width : 0) * int64_t(height > 0 ? height : 0);
    uint32_t* block = nullptr;
    if (cells > 0) {
        // Four bytes per cell: a 20 x 15 map has 300 cells and takes 1200 bytes. A map without
        // cells allocates nothing and keeps a null block, which the cell built-ins test for.
        block = static_cast<uint32_t*>(MM_ALLOC(size_t(cells) * 4, true));
        if (!block) return;
    }
    auto* m = static_cast<CLayerTileMapElement*>(Layer_TakeElement(LAYER_ELEMENT_TILEMAP));
    if (!m) {
        // No element owns the block yet, so it must be freed here or it would leak.
        if (block) MM_FREE(block);
        return;
    }
    m->x = x;
    m->y = y;
    m->tileSet = tileSet;
    // The stored size uses the same clamp as the cell count, so width times height always matches
    // the block.
    m->width = width > 0 ? width : 0;
    m->height = height > 0 ? height : 0;
    m->cells = block;
    // Ownership is marked only when a block exists. From here on the element, and no longer this
    // handler, is responsible for the cells.
    m->ownsCells = block ? 1 : 0;
    Value_SetReal(result, Layer_AddElement(room, layer, m, room == Layer_CurrentRoom()));
}

LAYER_BUILTIN(F_LayerTilemapDestroy) {
    (void)self, (void)other;
    // Gives -1 in every case. The id is read only when the count is right.
    Value_SetReal(result, -1);
    if (CountIs(argc, 1, "layer_tilemap_destroy() - wrong number of arguments")) DestroyElementById(LayerTilemapRoom(), JXGI32(args, 0));
}

LAYER_BUILTIN(F_LayerTilemapExists) {
    (void)self, (void)other;
    Value_SetReal(result, 0);
    if (!CountIs(argc, 2, "layer_tilemap_exists() - wrong number of arguments")) return;
    CLayer* layer = LayerArg(LayerTilemapRoom(), args, 0);
    // Only a missing layer is reported on the console; a missing element simply gives 0.
    if (!layer) {
        Console("layer_tilemap_exists() - specified tilemap not found\n");
        return;
    }
    CLayerElement* e = Layer_FindElementInLayer(layer, JXGI32(args, 1));
    if (e && e->kind == LAYER_ELEMENT_TILEMAP) Value_SetReal(result, 1);
}

LAYER_BUILTIN(F_LayerTilemapGetId) {
    (void)self, (void)other;
    Value_SetReal(result, -1);
    if (!CountIs(argc, 1, "layer_tilemap_get_id() - wrong number of arguments")) return;
    CLayer* layer = LayerArg(LayerTilemapRoom(), args, 0);
    if (!layer) {
        Console("layer_tilemap_get_id() - specified tilemap not found\n");
        return;
    }
    // Looks for an element bearing the layer's own name, so a nameless layer gives -1. If the
    // element found under that name is of another kind, the result is -1 too.
    CLayerElement* e = layer->name ? Layer_FindElementByName(layer, layer->name) : nullptr;
    if (e && e->kind == LAYER_ELEMENT_TILEMAP) Value_SetReal(result, e->id);
}

// ---- tile sets ----

LAYER_BUILTIN(F_TilesetGetTexture) {
    (void)self, (void)other, (void)argc;
    CBackground* b = Background_Get(JXGI32(args, 0));
    if (!b) {
        Error_Show("Trying to get texture from non-existing background.", false);
        return;
    }
    // Prefers the texture page entry. Without one, the texture id itself is stored in the pointer
    // value, so that pointer is a number in disguise and must not be dereferenced.
    if (CTPageEntry* e = b->Entry()) Value_SetPointer(result, e);
    else Value_SetPointer(result, reinterpret_cast<void*>(intptr_t(b->TextureId())));
}

LAYER_BUILTIN(F_TilesetGetName) {
    (void)self, (void)other, (void)argc;
    Value_SetString(result, Background_GetName(JXGI32(args, 0)));
}

// Each handler's own count check must agree with the count in its entry. The handler for
// tileset_get_uvs is not defined here but comes in through an included header.
constexpr BuiltinEntry kTilemapBuiltins[] = {
    {"layer_tile_alpha", F_LayerTileAlpha, 2},
    {"layer_tile_blend", F_LayerTileBlend, 2},
    {"layer_tile_change", F_LayerTileChange, 2},
    {"layer_tile_create", F_LayerTileCreate, 8},
    {"layer_tile_destroy", F_LayerTileDestroy, 1},
    {"layer_tile_exists", F_LayerTileExists, 2},
    {"layer_tile_get_alpha", F_LayerTileGetAlpha, 1},
    {"layer_tile_get_blend", F_LayerTileGetBlend, 1},
    {"layer_tile_get_region", F_LayerTileGetRegion, 1},
    {"layer_tile_get_sprite", F_LayerTileGetSprite, 1},
    {"layer_tile_get_visible", F_LayerTileGetVisible, 1},
    {"layer_tile_get_x", F_LayerTileGetX, 1},
    {"layer_tile_get_xscale", F_LayerTileGetXScale, 1},
    {"layer_tile_get_y", F_LayerTileGetY, 1},
    {"layer_tile_get_yscale", F_LayerTileGetYScale, 1},
    {"layer_tile_region", F_LayerTileRegion, 5},
    {"layer_tile_visible", F_LayerTileVisible, 2},
    {"layer_tile_x", F_LayerTileX, 2},
    {"layer_tile_xscale", F_LayerTileXScale, 2},
    {"layer_tile_y", F_LayerTileY, 2},
    {"layer_tile_yscale", F_LayerTileYScale, 2},
    {"layer_tilemap_create", F_LayerTilemapCreate, 6},
    {"layer_tilemap_destroy", F_LayerTilemapDestroy, 1},
    {"layer_tilemap_exists", F_LayerTilemapExists, 2},
    {"layer_tilemap_get_id", F_LayerTilemapGetId, 1},
    {"tilemap_tileset", F_TilemapTileset, 2},
    {"tilemap_x", F_TilemapX, 2},
    {"tilemap_y", F_TilemapY, 2},
    {"tilemap_set", F_TilemapSet, 4},
    {"tilemap_set_at_pixel", F_TilemapSetAtPixel, 4},
    {"tilemap_get_tileset", F_TilemapGetTileset, 1},
    {"tilemap_get_tile_width", F_TilemapGetTileWidth, 1},
    {"tilemap_get_tile_height", F_TilemapGetTileHeight, 1},
    {"tilemap_get_width", F_TilemapGetWidth, 1},
    {"tilemap_get_height", F_TilemapGetHeight, 1},
    {"tilemap_set_width", F_TilemapSetWidth, 2},
    {"tilemap_set_height", F_TilemapSetHeight, 2},
    {"tilemap_get_x", F_TilemapGetX, 1},
    {"tilemap_get_y", F_TilemapGetY, 1},
    {"tilemap_get", F_TilemapGet, 3},
    {"tilemap_get_at_pixel", F_TilemapGetAtPixel, 3},
    {"tilemap_get_cell_x_at_pixel", F_TilemapGetCellXAtPixel, 3},
    {"tilemap_get_cell_y_at_pixel", F_TilemapGetCellYAtPixel, 3},
    {"tilemap_clear", F_TilemapClear, 2},
    {"draw_tilemap", F_DrawTilemap, 3},
    {"draw_tile", F_DrawTile, 5},
    {"tilemap_set_global_mask", F_TilemapSetGlobalMask, 1},
    {"tilemap_get_global_mask", F_TilemapGetGlobalMask, 0},
    {"tilemap_set_mask", F_TilemapSetMask, 2},
    {"tilemap_get_mask", F_TilemapGetMask, 1},
    {"tilemap_get_frame", F_TilemapGetFrame, 1},
    {"tile_set_empty", F_TileSetEmpty, 1},
    {"tile_set_index", F_TileSetIndex, 2},
    {"tile_set_flip", F_TileSetFlip, 2},
    {"tile_set_mirror", F_TileSetMirror, 2},
    {"tile_set_rotate", F_TileSetRotate, 2},
    {"tile_get_empty", F_TileGetEmpty, 1},
    {"tile_get_index", F_TileGetIndex, 1},
    {"tile_get_flip", F_TileGetFlip, 1},
    {"tile_get_mirror", F_TileGetMirror, 1},
    {"tile_get_rotate", F_TileGetRotate, 1},
    {"tileset_get_texture", F_TilesetGetTexture, 1},
    {"tileset_get_name", F_TilesetGetName, 1},
    {"tileset_get_uvs", F_BackgroundGetUvs, 1},
};

}  // namespace

// The instance-and-other setting applies to the whole table. Of these handlers, draw_tilemap and
// draw_tile use `self`, to take their depth from the calling instance.
void Layer_RegisterTilemapBuiltins() { Builtins_AddTable<kTilemapBuiltins, BuiltinSelf::kInstanceAndOther>(); }

#undef TILE_SETTER
#undef TILE_GETTER
