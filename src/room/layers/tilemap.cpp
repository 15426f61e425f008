// tilemap.cpp - tile-map and single-tile drawing. The fast path culls to the visible cells and
// writes six vertices per tile straight into the batch; trimmed page entries fall back to one
// general draw per cell.
#include "room/layers/tilemap.h"

#include <algorithm>
#include <utility>

#include "draw/background/background.h"
#include "gfx/state/draw_state.h"
#include "gfx/texture/texture_table.h"
#include "gfx/batch/vertex_builder.h"
#include "room/layers/layers.h"

namespace {

// Integer division leaves 2730 whole quads, so one request to the vertex builder in Tilemap_Draw
// never passes 16380 vertices and never splits a quad.
constexpr int32_t kQuadsPerBatch = 16384 / 6;

struct Corners {
    float u[4], v[4];  // top-left, top-right, bottom-left, bottom-right
};

// Mirror swaps left and right, flip top and bottom, then rotate turns the corners one step
// clockwise (the new top-left takes the old bottom-left's coordinates, and so on round).
Corners TileCorners(float u0, float v0, float u1, float v1, uint32_t value) {
    Corners c{{u0, u1, u0, u1}, {v0, v0, v1, v1}};
    if (value & TILE_MIRROR) {
        std::swap(c.u[0], c.u[1]);
        std::swap(c.u[2], c.u[3]);
    }
    if (value & TILE_FLIP) {
        std::swap(c.v[0], c.v[2]);
        std::swap(c.v[1], c.v[3]);
    }
    if (value & TILE_ROTATE) {
        // The turn reads from a copy because c is overwritten as the loop runs: corner 1 needs the
        // old corner 0, which the first pass has already replaced.
        const Corners o = c;
        const int from[4] = {2, 0, 3, 1};  // TL <- BL, TR <- TL, BL <- BR, BR <- TR
        for (int i = 0; i < 4; ++i) {
            c.u[i] = o.u[from[i]];
            c.v[i] = o.v[from[i]];
        }
    }
    return c;
}

// Corner k picks both the position and the texture coordinates, so xs and ys must keep the corner
// order of Corners. The triangles 0-1-2 and 2-1-3 share the diagonal from top-right to
// bottom-left.
void WriteQuad(Vertex24* out, const Corners& c, float x0, float y0, float x1, float y1, float z) {
    const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    const int order[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i) {
        const int k = order[i];
        out[i] = Vertex24{c.u[k], c.v[k], 0xFFFFFFFFu, xs[k], ys[k], z};
    }
}

// The texture tile a tile index shows at an animation frame (0: nothing).
uint32_t TileFrame(const CBackground* set, uint32_t index, int32_t frame) {
    // Each tile owns framesPerTile entries in a row: with 4 frames, tile 3 at frame 2 reads entry
    // 14. The product is widened first because an index can reach 524287 and a large frame count
    // would overflow 32 bits.
    return set->FrameAt(int64_t(index) * set->framesPerTile + frame);
}

// Writes one cell's quad; false when it shows nothing.
bool CellQuad(Vertex24* out, const CBackground* set, const TileSetLayout& l, uint32_t value, int32_t frame, float x0,
              float y0, float z) {
    const uint32_t index = value & TILE_INDEX_MASK;
    // Index 0 is the empty cell. The column count is the divisor below, so zero must be turned
    // away here.
    if (index == 0 || set->columns <= 0) return false;
    const uint32_t shown = TileFrame(set, index, frame);
    if (shown == 0) return false;
    // The remainder gives the column and the quotient the row: with 8 columns, tile 19 lies in
    // column 3, row 2.
    const float u0 = float(shown % uint32_t(set->columns)) * l.columnStride + l.uOffset;
    const float v0 = float(shown / uint32_t(set->columns)) * l.rowStride + l.vOffset;
    WriteQuad(out, TileCorners(u0, v0, u0 + l.tileU, v0 + l.tileV, value), x0, y0, x0 + float(set->tileWidth),
              y0 + float(set->tileHeight), z);
    return true;
}

// One cell through the general draw (trimmed entries). The quad drawer takes the part in frame
// pixels and maps it onto the stored image itself, so the tile rectangle goes in unscaled.
void SlowCell(CBackground* set, uint32_t value, int32_t frame, float x, float y) {
    const uint32_t index = value & TILE_INDEX_MASK;
    if (index == 0 || set->columns <= 0) return;
    const uint32_t shown = TileFrame(set, index, frame);
    if (shown == 0) return;
    const float w = float(set->tileWidth), h = float(set->tileHeight);
    // Each tile has a border on both sides, so columns lie 2 * borderX + w apart: with border 2
    // and width 16, column 3 starts at 3 * 20 + 2 = 62.
    const float left = float(shown % uint32_t(set->columns)) * (2 * float(set->borderX) + w) + float(set->borderX);
    const float top = float(shown / uint32_t(set->columns)) * (2 * float(set->borderY) + h) + float(set->borderY);
    const float sx = (value & TILE_MIRROR) ? -1.0f : 1.0f, sy = (value & TILE_FLIP) ? -1.0f : 1.0f;
    const bool rotated = (value & TILE_ROTATE) != 0;
    if (!rotated) {
        // A negative scale draws the part to the other side of its origin, so the origin moves by
        // the full size to keep the tile in its cell: for w = 16 and sx = -1 the shift is 8 * 2 =
        // 16.
        x += w / 2 * (1 - sx);
        y += h / 2 * (1 - sy);
    } else {
        // After the quarter turn the tile's height runs along x and its width along y. An
        // unflipped tile then reaches left of the origin and needs x moved by h; a flipped one
        // already reaches right and needs no shift. Mirroring moves y by w.
        x += h / 2 * (1 + sy);
        y += w / 2 * (1 - sx);
    }
    set->DrawGeneral(left, top, w, h, x, y, sx, sy, rotated ? -90.0f : 0.0f, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                     0xFFFFFFFFu, 1.0f);
}

}  // namespace

// A true result with fast still false means only the texture and scales are filled in; the caller
// must then draw through SlowCell, since the tile sizes, offsets and strides are zero.
bool TileSet_GetTextureLayout(const CBackground* set, TileSetLayout* out) {
    *out = TileSetLayout{};
    const CTPageEntry* e = set->Entry();
    if (!e) {
        GRTextureEntry* t = GR_Texture_GetEntry(set->TextureId());
        if (!t || !t->texture || set->GetWidth() <= 0 || set->GetHeight() <= 0) return false;
        const float W = float(set->GetWidth()), H = float(set->GetHeight());
        out->texture = t->texture;
        out->tileU = float(set->tileWidth) / W;
        out->tileV = float(set->tileHeight) / H;
        out->uOffset = float(set->borderX) / W;
        out->vOffset = float(set->borderY) / H;
        // The stride counts the border twice, once for each neighbour: width 16 and border 2 on a
        // 256 pixel image give 20 / 256 = 0.078125.
        out->columnStride = 2 * out->uOffset + out->tileU;
        out->rowStride = 2 * out->vOffset + out->tileV;
        out->fast = true;
        return true;
    }
    GRTextureEntry* page = GR_Texture_GetEntry(e->texture);
    if (!page || !page->texture || e->frameWidth <= 0 || e->frameHeight <= 0) return false;
    out->texture = page->texture;
    // Stored pixels per frame pixel: an image 256 wide kept at 128 gives 0.5. Tile and border
    // sizes are in frame pixels and need this factor before they become page coordinates.
    out->scaleX = float(e->sourceWidth) / float(e->frameWidth);
    out->scaleY = float(e->sourceHeight) / float(e->frameHeight);
    // When the stored image does not cover the whole frame, a tile may lie partly or wholly
    // outside it, so no plain grid of coordinates fits and fast stays false.
    if (e->targetX != 0 || e->targetY != 0 || e->targetWidth != e->frameWidth || e->targetHeight != e->frameHeight)
        return true;
    const float rw = page->rcpWidth, rh = page->rcpHeight;
    out->tileU = float(set->tileWidth) * rw * out->scaleX;
    out->tileV = float(set->tileHeight) * rh * out->scaleY;
    const float borderU = float(set->borderX) * rw * out->scaleX, borderV = float(set->borderY) * rh * out->scaleY;
    out->uOffset = float(e->sourceX) * rw + borderU;
    out->vOffset = float(e->sourceY) * rh + borderV;
    out->columnStride = 2 * borderU + out->tileU;
    out->rowStride = 2 * borderV + out->tileV;
    out->fast = true;
    return true;
}

void Tilemap_Draw(const GfxViewBounds& bounds, const CLayer* layer, const CLayerTileMapElement* map, float x, float y,
                  float depth) {
    CBackground* set = Background_Get(map->tileSet);
    if (!set || !map->cells || set->tileWidth <= 0 || set->tileHeight <= 0) return;
    if (layer) {
        x = map->x + layer->x;
        y = map->y + layer->y;
        depth = GR_GetDepth();
    }
    TileSetLayout l;
    if (!TileSet_GetTextureLayout(set, &l)) return;
    // The mask is applied to each cell word before anything is read from it, so clearing a flag
    // bit such as TILE_MIRROR turns that effect off for the whole map.
    const uint32_t mask = map->mask & g_TilemapGlobalMask;
    const int32_t frames = set->framesPerTile > 0 ? set->framesPerTile : 1;
    const int32_t frame = int32_t(map->animationFrame) % frames;
    const int32_t tw = set->tileWidth, th = set->tileHeight;
    if (!l.fast) {
        for (int32_t row = 0; row < map->height; ++row)
            for (int32_t col = 0; col < map->width; ++col)
                SlowCell(set, map->cells[int64_t(row) * map->width + col] & mask, frame, x + float(col * tw),
                         y + float(row * th));
        return;
    }
    const int32_t ix = int32_t(x), iy = int32_t(y);
    // Both ends are clamped to the map, and the end is one past the last visible cell. With 16
    // pixel tiles, the map at 0 and bounds 40 to 200, firstCol is 2 and endCol is 216 / 16 = 13,
    // so columns 2 to 12 are drawn.
    const int32_t firstCol = std::max(0, (bounds.left - ix) / tw);
    const int32_t endCol = std::min(map->width, (bounds.right - ix + tw) / tw);
    const int32_t firstRow = std::max(0, (bounds.top - iy) / th);
    const int32_t endRow = std::min(map->height, (bounds.bottom - iy + th) / th);
    if (firstRow >= endRow || firstCol >= endCol) return;
    const int64_t cellsInRange = int64_t(endRow - firstRow) * (endCol - firstCol);
    int64_t visited = 0;
    Vertex24* batch = nullptr;
    int32_t room = 0, written = 0;
    for (int32_t row = firstRow; row < endRow; ++row) {
        const uint32_t* cells = map->cells + int64_t(row) * map->width;
        const float y0 = y + float(row * th);
        for (int32_t col = firstCol; col < endCol; ++col, ++visited) {
            // Both counts start at 0, so the first cell makes the first request. Each request
            // covers the cells still to come, up to the batch limit: 5000 filled cells take 2730
            // quads, then 2270.
            if (written == room) {
                const int32_t quads = int32_t(std::min<int64_t>(cellsInRange - visited, kQuadsPerBatch));
                batch = static_cast<Vertex24*>(VertexBuilder_AllocVerts(PRIM_TRIANGLELIST, l.texture, 24, quads * 6));
                if (!batch) return;
                room = quads;
                written = 0;
            }
            // A cell that shows nothing leaves written alone, so the next cell reuses its place
            // and the quads stay packed.
            if (CellQuad(batch + written * 6, set, l, cells[col] & mask, frame, x + float(col * tw), y0, depth))
                ++written;
        }
    }
    // A new batch is taken only when the last is full, so just the final one can have room left.
    // With 100 cells of which 30 are empty, 180 vertices go back; otherwise they would stay in the
    // batch unwritten.
    if (batch && room > written) VertexBuilder_ReleaseVerts((room - written) * 6);
}

void Tile_Draw(const GfxViewBounds&, CBackground* set, uint32_t data, int32_t frame, float x, float y, float depth) {
    if (!set || set->tileWidth <= 0 || set->tileHeight <= 0) return;
    TileSetLayout l;
    if (!TileSet_GetTextureLayout(set, &l)) return;
    const uint32_t value = data & g_TilemapGlobalMask;
    const int32_t frames = set->framesPerTile > 0 ? set->framesPerTile : 1;
    frame %= frames;
    // The remainder keeps the sign of the frame, so -1 with 4 frames stays -1 and is moved up to
    // 3.
    if (frame < 0) frame += frames;
    if (!l.fast) {
        SlowCell(set, value, frame, x, y);
        return;
    }
    // The quad is built locally first, so an empty tile returns before any vertices are reserved.
    Vertex24 quad[6];
    if (!CellQuad(quad, set, l, value, frame, x, y, depth)) return;
    auto* out = static_cast<Vertex24*>(VertexBuilder_AllocVerts(PRIM_TRIANGLELIST, l.texture, 24, 6));
    if (out) std::copy(quad, quad + 6, out);
}

void Tilemap_InstallModule() {
    Layer_SetTileSetAnimation([](int32_t tileSet, int64_t* frameTime, int32_t* frames) {
        const CBackground* set = Background_Get(tileSet);
        // For an unknown tile set both outputs are left untouched, so the caller must check the
        // result before using them.
        if (!set) return false;
        *frameTime = set->frameTime;
        *frames = set->framesPerTile;
        return true;
    });
}
