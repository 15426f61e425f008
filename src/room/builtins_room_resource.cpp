// builtins_room_resource.cpp - the room resource built-ins. They write room definitions (the
// room table's), so a change shows the next time the game goes to the room.
#include "room/builtins_room_resource.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include "data/builtins/builtins_array.h"
#include "room/camera.h"
#include "room/room.h"
#include "room/room_table.h"
#include "runtime/code/function_registry.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

namespace {

// Scripts change room definitions here: a built-in turns its first argument into a room through
// Room_Get, finds the field, background slot or view it is after, and writes there or hands the
// work to the room. Slots and views go through one bounds check that answers null, and a null
// room, slot or view usually makes the call do nothing. Text fields own heap copies that are
// swapped by one helper. The plain and extended tile adds share one body, and the registration
// function at the end ties script names to functions, with a few chosen by mode.
#define BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int, RValue* args)

// Null when the id names no room, so callers test the result. The setters with one value use it in
// their condition, which means argument 1 is converted only once the room is found.
CRoom* RoomArg(RValue* args) { return Room_Get(JXGI32(args, 0)); }

// Slot and view indexes are read as unsigned: negative ones are out of range too.
template <typename T>
T* Slot(CRoom* room, T* const (&slots)[8], int32_t index) {
    // The cast turns -1 into 4294967295, so one comparison refuses both ends and 7 is the last
    // index that passes. The answer can also be null for a valid index whose slot is empty.
    return room && uint32_t(index) < 8 ? slots[index] : nullptr;
}
// Takes values already read, for setters that must convert all their arguments before looking
// anything up. ViewArg is the short form for built-ins that can look up first.
CView* ViewOf(int32_t roomId, int32_t index) {
    CRoom* room = Room_Get(roomId);
    return room ? Slot(room, room->views, index) : nullptr;
}
CView* ViewArg(RValue* args) {
    CRoom* room = RoomArg(args);
    return room ? Slot(room, room->views, JXGI32(args, 1)) : nullptr;
}

// The holder must be null or come from malloc, because the old text is released with free. The
// copy is finished before that release, so the new text may even point into the old one.
void ReplaceText(char** holder, const char* text) {
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    std::memcpy(copy, text, n);
    std::free(*holder);
    *holder = copy;
}

BUILTIN(F_RoomExists) { Value_SetReal(result, RoomArg(args) ? 1 : 0); }
BUILTIN(F_RoomGetName) { Value_AssignString(result, Room_GetName(JXGI32(args, 0))); }

BUILTIN(F_RoomAdd) {
    (void)args;
    Value_SetReal(result, Room_Add());
}

// The copy's views share their cameras with the original: those cameras must outlive the end of
// whichever room made them.
BUILTIN(F_RoomDuplicate) {
    const int32_t copy = Room_Duplicate(JXGI32(args, 0));
    // Only a copy that can be looked up has its cameras touched; the id from Room_Duplicate is
    // returned to the script in either case.
    if (CRoom* room = Room_Get(copy)) {
        for (CView* view : room->views) {
            // A view slot may be empty, and a camera id of -1 means the view has no camera.
            if (!view || view->cameraId == -1) continue;
            if (CCamera* camera = g_CameraManager.GetCamera(view->cameraId)) camera->roomCopy = 0;
        }
    }
    Value_SetReal(result, copy);
}

BUILTIN(F_RoomAssign) {
    (void)result;
    // The braces of the tuple fix the order: argument 0 is converted before argument 1. A plain
    // call would leave that order to the compiler.
    if (!std::apply(Room_Assign, std::tuple{JXGI32(args, 0), JXGI32(args, 1)})) Error_Report("Error assigning a room.", false);
}

BUILTIN(F_RoomSetWidth) {
    (void)result;
    if (CRoom* room = RoomArg(args)) room->width = JXGI32(args, 1);
}

BUILTIN(F_RoomSetHeight) {
    (void)result;
    if (CRoom* room = RoomArg(args)) room->height = JXGI32(args, 1);
}

BUILTIN(F_RoomSetCaption) {
    (void)result;
    // The room gets its own copy of the text, so it does not depend on how long the script's
    // string lives.
    if (CRoom* room = RoomArg(args)) ReplaceText(&room->caption, JXGS(args, 1));
}

BUILTIN(F_RoomSetPersistent) {
    (void)result;
    // Stored as exactly 0 or 1.
    if (CRoom* room = RoomArg(args)) room->persistent = JXGB(args, 1) ? 1 : 0;
}

BUILTIN(F_RoomSetCode) {
    (void)result;
    if (CRoom* room = RoomArg(args)) ReplaceText(&room->creationCodeText, JXGS(args, 1));
}

// Every setter below reads all its arguments before it changes anything: a later argument whose
// conversion throws leaves the room as it was.
BUILTIN(F_RoomSetBackgroundColour) {
    (void)result;
    const int32_t roomId = JXGI32(args, 0);
    // Going from signed to unsigned keeps the bits, so a colour with its top bit set survives as
    // the same 32-bit pattern.
    const uint32_t colour = uint32_t(JXGI32(args, 1));
    const bool show = JXGB(args, 2);
    CRoom* room = Room_Get(roomId);
    if (!room) return;
    room->backgroundColour = colour;
    room->drawBackgroundColour = show ? 1 : 0;
}

// The blend colour stays; the scales go back to 1.
BUILTIN(F_RoomSetBackground) {
    (void)result;
    const int32_t roomId = JXGI32(args, 0), slot = JXGI32(args, 1);
    // Filled aside and assigned whole at the end, so a conversion that throws half way leaves the
    // slot untouched. The assignment replaces every field: one added to the type must be set here
    // or carried over from the old slot.
    CRoomBackground set;
    set.visible = JXGB(args, 2) ? 1 : 0;
    set.foreground = JXGB(args, 3) ? 1 : 0;
    set.index = JXGI32(args, 4);
    set.x = JXGF(args, 5);
    set.y = JXGF(args, 6);
    set.tileHorizontally = JXGB(args, 7) ? 1 : 0;
    set.tileVertically = JXGB(args, 8) ? 1 : 0;
    set.hspeed = JXGF(args, 9);
    set.vspeed = JXGF(args, 10);
    set.alpha = JXGF(args, 11);
    CRoom* room = Room_Get(roomId);
    CRoomBackground* b = room ? Slot(room, room->backgrounds, slot) : nullptr;
    if (!b) return;
    // Has to be taken from the old slot before the assignment below overwrites it.
    set.blend = b->blend;
    set.xscale = set.yscale = 1;
    *b = set;
}

BUILTIN(F_RoomSetViewEnabled) {
    (void)result;
    if (CRoom* room = RoomArg(args)) room->enableViews = JXGB(args, 1) ? 1 : 0;
}

// The angle and the camera stay.
BUILTIN(F_RoomSetView) {
    (void)result;
    const int32_t roomId = JXGI32(args, 0), index = JXGI32(args, 1);
    const bool enabled = JXGB(args, 2);
    // Declarators separated by commas are initialised left to right, so the arguments are still
    // converted in script order.
    const float viewX = JXGF(args, 3), viewY = JXGF(args, 4), viewWidth = JXGF(args, 5), viewHeight = JXGF(args, 6);
    const int32_t portX = JXGI32(args, 7), portY = JXGI32(args, 8), portWidth = JXGI32(args, 9), portHeight = JXGI32(args, 10);
    const int32_t hborder = JXGI32(args, 11), vborder = JXGI32(args, 12);
    const int32_t hspeed = JXGI32(args, 13), vspeed = JXGI32(args, 14);
    const int32_t followObject = JXGI32(args, 15);
    CView* v = ViewOf(roomId, index);
    if (!v) return;
    v->enabled = enabled ? 1 : 0;
    v->viewX = viewX;
    v->viewY = viewY;
    v->viewWidth = viewWidth;
    v->viewHeight = viewHeight;
    v->portX = portX;
    v->portY = portY;
    v->portWidth = portWidth;
    v->portHeight = portHeight;
    v->hborder = hborder;
    v->vborder = vborder;
    v->hspeed = hspeed;
    v->vspeed = vspeed;
    v->followObject = followObject;
}

BUILTIN(F_RoomSetViewport) {
    (void)result;
    // Only the enabled flag and the port rectangle change; the view's position, size, borders,
    // speeds and followed object are left alone.
    const int32_t roomId = JXGI32(args, 0), index = JXGI32(args, 1);
    const bool enabled = JXGB(args, 2);
    const int32_t portX = JXGI32(args, 3), portY = JXGI32(args, 4), portWidth = JXGI32(args, 5), portHeight = JXGI32(args, 6);
    CView* v = ViewOf(roomId, index);
    if (!v) return;
    v->enabled = enabled ? 1 : 0;
    v->portX = portX;
    v->portY = portY;
    v->portWidth = portWidth;
    v->portHeight = portHeight;
}

// Always an array, zeros for a missing room or view, so scripts can index it either way.
BUILTIN(F_RoomGetViewport) {
    // The order is enabled, x, y, width, height: an enabled view with a 640 by 480 port at the
    // origin gives 1, 0, 0, 640, 480.
    double port[5] = {};
    if (const CView* v = ViewArg(args)) {
        port[0] = v->enabled ? 1 : 0;
        port[1] = v->portX;
        port[2] = v->portY;
        port[3] = v->portWidth;
        port[4] = v->portHeight;
    }
    Array_ReturnReals(result, port, 5);
}

BUILTIN(F_RoomGetCamera) {
    const CView* v = ViewArg(args);
    // A missing room or view answers -1, the same value as a view without a camera.
    Value_SetReal(result, v ? v->cameraId : -1);
}

BUILTIN(F_RoomSetCamera) {
    (void)result;
    if (CView* v = ViewArg(args)) v->cameraId = JXGI32(args, 2);
}

BUILTIN(F_RoomInstanceAdd) {
    CRoom* room = RoomArg(args);
    // Answers -1 before the position and object are converted.
    if (!room) {
        Value_SetReal(result, -1);
        return;
    }
    const float x = JXGF(args, 1), y = JXGF(args, 2);
    Value_SetReal(result, room->AddRoomInstance(x, y, JXGI32(args, 3)));
}

// Records stay: a room definition's instance list is only ever added to.
BUILTIN(F_RoomInstanceClear) { (void)result, (void)args; }

BUILTIN(F_RoomTileClear) {
    (void)result;
    if (CRoom* room = RoomArg(args)) room->ClearTiles();
}

// Every argument is read first, in order; then the background is checked before the room, so a
// missing one is reported either way.
void AddTile(RValue* result, RValue* args, bool extended) {
    const int32_t roomId = JXGI32(args, 0), background = JXGI32(args, 1);
    const int32_t left = JXGI32(args, 2), top = JXGI32(args, 3), width = JXGI32(args, 4), height = JXGI32(args, 5);
    const int32_t x = JXGI32(args, 6), y = JXGI32(args, 7), depth = JXGI32(args, 8);
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFFu;
    if (extended) {
        xscale = JXGF(args, 9);
        yscale = JXGF(args, 10);
        // NaN (which clamps to itself) counts as fully transparent, as its cast did on this machine.
        const float given = JXGF(args, 11);
        // The comparison with itself fails only for NaN. The test is needed because converting NaN
        // to an integer below would be undefined.
        const float alpha = given == given ? std::clamp(given, 0.0f, 1.0f) : 0.0f;
        // Alpha goes in the top byte over white: 0.5 gives 127.5, cut to 127, so the colour is
        // 0x7FFFFFFF. An alpha of 1 gives 0xFFFFFFFF, the value the plain form uses.
        colour = (uint32_t(alpha * 255.0f) << 24) | 0xFFFFFFu;
    }
    int32_t w, h;
    // Called only to learn whether the background exists; the size it fills in is not used.
    if (!Room_BackgroundSize(background, &w, &h)) {
        Error_Report("Background does not exist.", false);
        Value_SetReal(result, -1);
        return;
    }
    CRoom* room = Room_Get(roomId);
    if (!room) {
        Value_SetReal(result, -1);
        return;
    }
    const int32_t id = room->AddTile(background, left, top, width, height, float(x), float(y), depth, xscale, yscale, colour);
    Value_SetReal(result, id);
}

BUILTIN(F_RoomTileAdd) { AddTile(result, args, false); }
BUILTIN(F_RoomTileAddExt) { AddTile(result, args, true); }

}  // namespace

// The third value of an entry must cover the highest argument index its function reads:
// room_set_background reads up to index 11 and is entered with 12. Two names may share one
// function, as both spellings of the background colour setter do.
void Builtins_RegisterRoomResources(bool version2) {
    Code_Function_Add("room_exists", F_RoomExists, 1, 0);
    Code_Function_Add("room_name", F_RoomGetName, 1, 0);
    Code_Function_Add("room_get_name", F_RoomGetName, 1, 0);
    Code_Function_Add("room_add", F_RoomAdd, 0, 0);
    Code_Function_Add("room_duplicate", F_RoomDuplicate, 1, 0);
    Code_Function_Add("room_assign", F_RoomAssign, 2, 0);
    Code_Function_Add("room_set_width", F_RoomSetWidth, 2, 0);
    Code_Function_Add("room_set_height", F_RoomSetHeight, 2, 0);
    Code_Function_Add("room_set_caption", F_RoomSetCaption, 2, 0);
    Code_Function_Add("room_set_persistent", F_RoomSetPersistent, 2, 0);
    Code_Function_Add("room_set_code", F_RoomSetCode, 2, 0);
    Code_Function_Add("room_set_background_color", F_RoomSetBackgroundColour, 3, 0);
    Code_Function_Add("room_set_background_colour", F_RoomSetBackgroundColour, 3, 0);
    Code_Function_Add("room_set_background", F_RoomSetBackground, 12, 0);
    Code_Function_Add("room_set_view_enabled", F_RoomSetViewEnabled, 2, 0);
    if (!version2) Code_Function_Add("room_set_view", F_RoomSetView, 16, 0);
    if (version2) {
        Code_Function_Add("room_set_viewport", F_RoomSetViewport, 7, 0);
        Code_Function_Add("room_get_viewport", F_RoomGetViewport, 2, 0);
        Code_Function_Add("room_get_camera", F_RoomGetCamera, 2, 0);
        Code_Function_Add("room_set_camera", F_RoomSetCamera, 3, 0);
    }
    Code_Function_Add("room_instance_add", F_RoomInstanceAdd, 4, 0);
    Code_Function_Add("room_instance_clear", F_RoomInstanceClear, 1, 0);
    Code_Function_Add("room_tile_add", F_RoomTileAdd, 9, 0);
    Code_Function_Add("room_tile_add_ext", F_RoomTileAddExt, 12, 0);
    Code_Function_Add("room_tile_clear", F_RoomTileClear, 1, 0);
}

#undef BUILTIN
