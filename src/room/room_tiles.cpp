// room_tiles.cpp - a room's legacy run-time tiles: creation with run-wide ids, lookup by id and by
// point, deletion, and the operations on all tiles of one depth.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "room/room.h"
#include "room/room_table.h"

namespace {

// Keeps a room's tiles packed at the front of one growing array, in an order that only SortTiles
// changes. New tiles take their ids from the run-wide counter of the room table. Lookups answer
// with array indexes, which hold only until a deletion or a sort moves the entries. lastFoundTile
// remembers the latest hit, and code that moves tiles resets it to -1. The operations on a depth
// compare floats for exact equality.
constexpr int32_t kTileGrowth = 10;

// A tile's rectangle runs from x to x + width * xscale (either way round), the lower edge in and
// the upper edge out; likewise in y.
bool TileContains(const RoomTile& t, float px, float py) {
    float x1 = t.x, x2 = t.x + float(t.width) * t.xscale;
    float y1 = t.y, y2 = t.y + float(t.height) * t.yscale;
    // A negative scale turns the edges round: x 100, width 16 and xscale -2 give 100 and 68,
    // swapped to 68 and 100, so 68 is inside and 100 is not.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    return px >= x1 && px < x2 && py >= y1 && py < y2;
}

}  // namespace

// Stores the tile with the id it came with. Growing may move the array, so pointers into tiles do
// not outlive this call, and the argument must not be one of them.
int32_t CRoom::AppendTile(const RoomTile& tile) {
    if (tileCount >= tileCapacity) {
        tileCapacity += kTileGrowth;
        tiles = static_cast<RoomTile*>(std::realloc(tiles, sizeof(RoomTile) * size_t(tileCapacity)));
    }
    tiles[tileCount] = tile;
    return tileCount++;
}

int32_t CRoom::CreateTile(const RoomTile& tile) {
    const int32_t at = AppendTile(tile);
    // Replaces whatever id the caller's tile carried.
    tiles[at].id = Room_NextTileId();
    lastFoundTile = at;
    return at;
}

int32_t CRoom::FindTile(int32_t id) {
    // The remembered index is only a hint: range and id are tested again before it is used.
    if (lastFoundTile >= 0 && lastFoundTile < tileCount && tiles[lastFoundTile].id == id) return lastFoundTile;
    for (int32_t i = 0; i < tileCount; ++i)
        if (tiles[i].id == id) return lastFoundTile = i;
    return -1;
}

void CRoom::DeleteTileAt(int32_t index) {
    if (index < 0 || index >= tileCount) return;
    // Deleting index 2 of 5 moves the 2 tiles behind it down by one; deleting the last moves
    // nothing.
    std::memmove(&tiles[index], &tiles[index + 1], sizeof(RoomTile) * size_t(tileCount - index - 1));
    if (--tileCount == 0) {
        std::free(tiles);
        tiles = nullptr;
        // Capacity must drop to 0 with the block, so that the next AppendTile allocates again
        // through realloc on null.
        tileCapacity = 0;
    }
    lastFoundTile = -1;
}

namespace {
// Keeps the tiles for which `drop` is false, in order.
template <typename Drop>
void KeepTiles(CRoom* room, Drop drop) {
    // kept never passes i, so the copy within the same array overwrites no tile that is still to
    // be tested.
    int32_t kept = 0;
    for (int32_t i = 0; i < room->tileCount; ++i)
        if (!drop(room->tiles[i])) room->tiles[kept++] = room->tiles[i];
    if (kept == room->tileCount) return;
    room->tileCount = kept;
    room->lastFoundTile = -1;
}
}  // namespace

void CRoom::DeleteTilesAt(float depth, float x, float y) {
    KeepTiles(this, [&](const RoomTile& t) { return t.depth == depth && TileContains(t, x, y); });
}

void CRoom::DeleteTileLayer(float depth) {
    KeepTiles(this, [&](const RoomTile& t) { return t.depth == depth; });
}

// Among the tiles under the point, the one whose centre is nearest wins; squared distances suffice
// for comparing. On a tie the earlier tile stays, because the test is strict.
int32_t CRoom::FindTileAt(float depth, float x, float y) {
    int32_t best = -1;
    float bestDistance = 0;
    for (int32_t i = 0; i < tileCount; ++i) {
        const RoomTile& t = tiles[i];
        if (t.depth != depth || !TileContains(t, x, y)) continue;
        const float cx = t.x + float(t.width) * t.xscale / 2 - x;
        const float cy = t.y + float(t.height) * t.yscale / 2 - y;
        const float d = cx * cx + cy * cy;
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    if (best >= 0) lastFoundTile = best;
    return best;
}

void CRoom::HideTileLayer(float depth) {
    for (int32_t i = 0; i < tileCount; ++i)
        if (tiles[i].depth == depth) tiles[i].visible = 0;
}

void CRoom::ShowTileLayer(float depth) {
    for (int32_t i = 0; i < tileCount; ++i)
        if (tiles[i].depth == depth) tiles[i].visible = 1;
}

void CRoom::ShiftTileLayer(float depth, float dx, float dy) {
    for (int32_t i = 0; i < tileCount; ++i)
        if (tiles[i].depth == depth) {
            tiles[i].x += dx;
            tiles[i].y += dy;
        }
}

// Tiles already at newDepth can no longer be told apart from the moved ones by depth. The array is
// not sorted again here.
void CRoom::SetTileLayerDepth(float depth, float newDepth) {
    for (int32_t i = 0; i < tileCount; ++i)
        if (tiles[i].depth == depth) tiles[i].depth = newDepth;
}

// Greatest depth first; equal depths keep their order (insertion sort is stable).
void CRoom::SortTiles() {
    bool sorted = true;
    // One pass finds an array already in order, which then keeps its remembered index.
    for (int32_t i = 1; i < tileCount && sorted; ++i)
        if (tiles[i].depth > tiles[i - 1].depth) sorted = false;
    if (sorted) return;
    for (int32_t i = 1; i < tileCount; ++i) {
        // Taken by value, since the shifting below overwrites slot i. Depths 5, 10, 7 become 10,
        // 5, 7 and then 10, 7, 5.
        const RoomTile t = tiles[i];
        int32_t j = i - 1;
        while (j >= 0 && tiles[j].depth < t.depth) {
            tiles[j + 1] = tiles[j];
            --j;
        }
        tiles[j + 1] = t;
    }
    lastFoundTile = -1;
}
