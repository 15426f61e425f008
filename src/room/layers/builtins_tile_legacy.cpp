// builtins_tile_legacy.cpp - the legacy tile built-ins: tiles of the current room addressed by
// their run-wide id, and the operations on all tiles of one depth.
#include "data/builtins/builtin_table.h"
#include "draw/background/background.h"
#include "room/builtins_background.h"
#include "room/room.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"

namespace {

// Script calls that create, delete, query and change single tiles of the current room, plus calls
// that act on the tiles of one depth. The table near the end binds each script name to its
// function, and the registration function hands that table to the runtime. Calls on one tile turn
// the id into an index of the room's tile array on every call and keep no pointer between calls. A
// missing tile is reported and the call goes on without it. The depth calls do no lookup here and
// pass their arguments on to the room.
#define BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)
// One comma expression, so a function that also ignores its arguments can extend it with another
// void cast.
#define UNUSED_ARGS (void)result, (void)self, (void)other, (void)argc

// The tile of that id in the current room; null after the report when there is none.
RoomTile* LegacyTileOf(int32_t id) {
    CRoom* room = Room_Current();
    // Having no room gives -1 as well, so both cases end in the same report.
    const int32_t index = room ? room->FindTile(id) : -1;
    if (index < 0) {
        Error_Report("Tile does not exist.", false);
        return nullptr;
    }
    // Points into the room's own array, so a setter's write through it changes the stored tile.
    return &room->tiles[index];
}
// Used by the getters and by deletion. The setters read the id themselves and call LegacyTileOf
// after their other arguments.
RoomTile* LegacyTileArg(RValue* args) { return LegacyTileOf(JXGI32(args, 0)); }

BUILTIN(F_TileAdd) {
    UNUSED_ARGS;
    // Set before the checks, so every early return hands -1 to the script.
    Value_SetReal(result, -1);
    CRoom* room = Room_Current();
    // Checked ahead of the room, so a bad background is reported even when there is no current
    // room, while a missing room alone returns silently.
    if (!Background_Exists(JXGI32(args, 0))) {
        Error_Report("Background does not exist.", false);
        return;
    }
    if (!room) return;
    RoomTile t;
    t.backgroundIndex = JXGI32(args, 0);
    t.sourceLeft = JXGI32(args, 1);
    t.sourceTop = JXGI32(args, 2);
    t.width = JXGI32(args, 3);
    t.height = JXGI32(args, 4);
    t.x = JXGF(args, 5);
    t.y = JXGF(args, 6);
    t.depth = JXGF(args, 7);
    // The script passes no scale, blend, alpha or visibility, so a new tile starts unscaled, with
    // a white blend, opaque and visible. The setters below change these later.
    t.xscale = t.yscale = 1;
    t.blend = 0xFFFFFF;
    t.alpha = 1;
    t.visible = 1;
    const int32_t at = room->CreateTile(t);
    // CreateTile answers an array index, while scripts address tiles by id, so the id is read back
    // from the stored tile.
    Value_SetReal(result, room->tiles[at].id);
}

BUILTIN(F_TileDelete) {
    UNUSED_ARGS;
    // The lookup comes first because the deletion takes its index from lastFoundTile. Another tile
    // search between the two could change which tile goes.
    if (LegacyTileArg(args)) Room_Current()->DeleteTileAt(Room_Current()->lastFoundTile);
}

BUILTIN(F_TileExists) {
    UNUSED_ARGS;
    CRoom* room = Room_Current();
    // Asks the room directly instead of through LegacyTileOf, so a missing tile gives false
    // without an error report.
    Value_SetBool(result, room && room->FindTile(JXGI32(args, 0)) >= 0);
}

BUILTIN(F_TileGetCount) {
    UNUSED_ARGS, (void)args;
    Value_SetReal(result, Room_Current() ? Room_Current()->tileCount : 0);
}

BUILTIN(F_TileGetId) {
    UNUSED_ARGS;
    CRoom* room = Room_Current();
    const int32_t index = JXGI32(args, 0);
    // The argument is a position in the array, not an id. With 3 tiles, 0 to 2 give an id, while
    // 3, a negative index or a missing room gives -1.
    Value_SetReal(result, room && index >= 0 && index < room->tileCount ? room->tiles[index].id : -1);
}

// Fills the result with an array of tile ids in the room's array order, either of all tiles or of
// those at one depth. The caller must have checked that the room is not null.
void ReturnIds(RValue* result, CRoom* room, bool all, float depth) {
    // The old value is released before its fields are overwritten with the new array.
    Value_Free(result);
    result->arr = Array_NewRecord(result);
    result->flags = 0;
    result->kind = KIND_ARRAY;
    RValue zero;
    Value_InitUndefined(&zero);
    Value_SetReal(&zero, 0);
    // Element 0 starts as 0 and the first match overwrites it. For tiles 10, 11 and 12 at depths
    // 5, 7 and 5, asking for depth 5 gives [10, 12], while asking for depth 6 leaves [0].
    Array_SetElement(result, &zero, 0);
    int32_t k = 0;
    for (int32_t i = 0; i < room->tileCount; ++i) {
        // Depths are compared as exact floats, so 5.5 does not match 5.
        if (!all && room->tiles[i].depth != depth) continue;
        RValue v;
        Value_InitUndefined(&v);
        Value_SetReal(&v, room->tiles[i].id);
        Array_SetElement(result, &v, k++);
    }
}

BUILTIN(F_TileGetIds) {
    UNUSED_ARGS;
    CRoom* room = Room_Current();
    // Without a room or tiles the result stays as the caller prepared it, and the argument count
    // is not looked at.
    if (!room || room->tileCount == 0) return;
    if (argc != 0) {
        Error_Report("Incorrect argument count", false);
        return;
    }
    (void)args;
    ReturnIds(result, room, true, 0);
}

BUILTIN(F_TileGetIdsAtDepth) {
    UNUSED_ARGS;
    CRoom* room = Room_Current();
    // A room without tiles leaves the result untouched, whereas a room with tiles but none at this
    // depth returns the array [0].
    if (!room || room->tileCount == 0) return;
    ReturnIds(result, room, false, JXGF(args, 0));
}

// The value is an expression in terms of t, the local the macro declares. It is evaluated only
// when the tile was found; otherwise the script gets 0 after the report.
#define TILE_GETTER(fn, value)                      \
    BUILTIN(fn) {                                   \
        UNUSED_ARGS;                                \
        const RoomTile* t = LegacyTileArg(args);          \
        Value_SetReal(result, t ? double(value) : 0); \
    }
TILE_GETTER(F_TileGetX, t->x)
TILE_GETTER(F_TileGetY, t->y)
TILE_GETTER(F_TileGetLeft, t->sourceLeft)
TILE_GETTER(F_TileGetTop, t->sourceTop)
TILE_GETTER(F_TileGetWidth, t->width)
TILE_GETTER(F_TileGetHeight, t->height)
TILE_GETTER(F_TileGetDepth, t->depth)
TILE_GETTER(F_TileGetXScale, t->xscale)
TILE_GETTER(F_TileGetYScale, t->yscale)
TILE_GETTER(F_TileGetBlend, t->blend)
TILE_GETTER(F_TileGetAlpha, t->alpha)
TILE_GETTER(F_TileGetBackground, t->backgroundIndex)

BUILTIN(F_TileGetVisible) {
    // Written out because it answers a boolean for a found tile, which the getter macro cannot do.
    // A missing tile still gives the real number 0.
    UNUSED_ARGS;
    const RoomTile* t = LegacyTileArg(args);
    if (t) Value_SetBool(result, t->visible != 0);
    else Value_SetReal(result, 0);
}

// A setter reads every argument (the tile's id first) before it looks the tile up: a later
// argument whose conversion throws leaves the tile as it was.
#define TILE_SETTER(fn, reads, body)                     \
    BUILTIN(fn) {                                        \
        UNUSED_ARGS;                                     \
        const int32_t id = JXGI32(args, 0);              \
        reads;                                           \
        if (RoomTile* t = LegacyTileOf(id)) { body; }    \
    }
// Several statements fit in one macro argument when split by semicolons. A comma outside
// parentheses would start the next macro argument, so each local has its own declaration.
TILE_SETTER(F_TileSetPosition, const float x = JXGF(args, 1); const float y = JXGF(args, 2), t->x = x; t->y = y)
TILE_SETTER(F_TileSetRegion,
            const int32_t left = JXGI32(args, 1); const int32_t top = JXGI32(args, 2);
            const int32_t width = JXGI32(args, 3); const int32_t height = JXGI32(args, 4),
            t->sourceLeft = left; t->sourceTop = top; t->width = width; t->height = height)
TILE_SETTER(F_TileSetDepth, const float depth = JXGF(args, 1), t->depth = depth)
TILE_SETTER(F_TileSetScale, const float xscale = JXGF(args, 1); const float yscale = JXGF(args, 2),
            t->xscale = xscale; t->yscale = yscale)
TILE_SETTER(F_TileSetBlend, const uint32_t blend = uint32_t(JXGI32(args, 1)), t->blend = blend)
TILE_SETTER(F_TileSetAlpha, const float alpha = JXGF(args, 1), t->alpha = alpha)
TILE_SETTER(F_TileSetBackground, const int32_t background = JXGI32(args, 1), t->backgroundIndex = background)
TILE_SETTER(F_TileSetVisible, const bool visible = JXGB(args, 1), t->visible = visible ? 1 : 0)

#define LAYER_OP(fn, body)                            \
    BUILTIN(fn) {                                     \
        UNUSED_ARGS;                                  \
        if (CRoom* room = Room_Current()) { body; }   \
    }
LAYER_OP(F_TileLayerHide, room->HideTileLayer(JXGF(args, 0)))
LAYER_OP(F_TileLayerShow, room->ShowTileLayer(JXGF(args, 0)))
LAYER_OP(F_TileLayerDelete, room->DeleteTileLayer(JXGF(args, 0)))
// The arguments are read into locals in order first: a call's own arguments run in any order.
LAYER_OP(F_TileLayerDeleteAt, const float depth = JXGF(args, 0); const float x = JXGF(args, 1);
         const float y = JXGF(args, 2); room->DeleteTilesAt(depth, x, y))
LAYER_OP(F_TileLayerDepth, const float depth = JXGF(args, 0); room->SetTileLayerDepth(depth, JXGF(args, 1)))
LAYER_OP(F_TileLayerShift, const float depth = JXGF(args, 0); const float x = JXGF(args, 1);
         const float y = JXGF(args, 2); room->ShiftTileLayer(depth, x, y))

BUILTIN(F_TileLayerFind) {
    UNUSED_ARGS;
    // Stands as the answer when there is no room or no tile is found.
    Value_SetReal(result, -1);
    CRoom* room = Room_Current();
    if (!room) return;
    const float arg0 = JXGF(args, 0);
    const float arg1 = JXGF(args, 1);
    const float arg2 = JXGF(args, 2);
    const int32_t at = room->FindTileAt(arg0, arg1, arg2);
    // The search gives an array index, which is turned into the id that the other calls expect.
    if (at >= 0) Value_SetReal(result, room->tiles[at].id);
}

// Each row holds the script name, the function and its argument count. The count has to cover the
// highest index the function reads: tile_add reads 0 to 7, so it has 8, and a setter counts the id
// as well as its values. The array has static storage, which its use as a template argument below
// requires.
constexpr BuiltinEntry kLegacyTileBuiltins[] = {
    {"tile_add", F_TileAdd, 8},
    {"tile_delete", F_TileDelete, 1},
    {"tile_exists", F_TileExists, 1},
    {"tile_get_x", F_TileGetX, 1},
    {"tile_get_y", F_TileGetY, 1},
    {"tile_get_left", F_TileGetLeft, 1},
    {"tile_get_top", F_TileGetTop, 1},
    {"tile_get_width", F_TileGetWidth, 1},
    {"tile_get_height", F_TileGetHeight, 1},
    {"tile_get_depth", F_TileGetDepth, 1},
    {"tile_get_visible", F_TileGetVisible, 1},
    {"tile_get_xscale", F_TileGetXScale, 1},
    {"tile_get_yscale", F_TileGetYScale, 1},
    {"tile_get_blend", F_TileGetBlend, 1},
    {"tile_get_alpha", F_TileGetAlpha, 1},
    {"tile_get_background", F_TileGetBackground, 1},
    {"tile_set_visible", F_TileSetVisible, 2},
    {"tile_set_background", F_TileSetBackground, 2},
    {"tile_set_region", F_TileSetRegion, 5},
    {"tile_set_position", F_TileSetPosition, 3},
    {"tile_set_depth", F_TileSetDepth, 2},
    {"tile_set_scale", F_TileSetScale, 3},
    {"tile_set_blend", F_TileSetBlend, 2},
    {"tile_set_alpha", F_TileSetAlpha, 2},
    {"tile_get_count", F_TileGetCount, 0},
    {"tile_get_id", F_TileGetId, 1},
    {"tile_get_ids", F_TileGetIds, 0},
    {"tile_get_ids_at_depth", F_TileGetIdsAtDepth, 1},
    {"tile_layer_hide", F_TileLayerHide, 1},
    {"tile_layer_show", F_TileLayerShow, 1},
    {"tile_layer_delete", F_TileLayerDelete, 1},
    {"tile_layer_shift", F_TileLayerShift, 3},
    {"tile_layer_find", F_TileLayerFind, 3},
    {"tile_layer_delete_at", F_TileLayerDeleteAt, 3},
    {"tile_layer_depth", F_TileLayerDepth, 2},
};

}  // namespace

// Stands outside the unnamed namespace so that other source files can call it, while the functions
// and the table stay private to this one.
void Background_RegisterLegacyTileBuiltins() { Builtins_AddTable<kLegacyTileBuiltins>(); }

#undef BUILTIN
#undef UNUSED_ARGS
#undef TILE_GETTER
#undef TILE_SETTER
#undef LAYER_OP
