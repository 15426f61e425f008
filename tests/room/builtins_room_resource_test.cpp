// The room resource built-ins as scripts call them: views and viewports by index (out of range
// and missing rooms answering as a script can use), background slots, tiles added to a
// definition with their colour word and their message, duplicates keeping shared cameras, and
// the instance records of a definition.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "room/builtins_room_resource.h"
#include "room/camera.h"
#include "room/room_fixture.h"
#include "runtime/code/function_registry.h"

namespace {

// Checks the built-ins that edit room definitions by calling them through the function table and
// reading the stored rooms back. Each test first registers one of the two variants, then adds a
// room and uses the returned index both in script calls and with Room_Get. The call helpers take
// plain numbers, free the arguments after the call and free the result once it is read. Tile tests
// depend on a size lookup that knows a single background, and the duplicate test shares the global
// camera manager, which is emptied after each test.
class RoomResources : public RoomFixture {
protected:
    void SetUp() override {
        RoomFixture::SetUp();
        // Stands in for loaded backgrounds: index 3 exists and measures 16 by 16, and other
        // indexes answer false, which the tile built-ins report as missing.
        Room_SetBackgroundSizeLookup([](int32_t index, int32_t* w, int32_t* h) {
            if (index != kBackground) return false;
            *w = *h = 16;
            return true;
        });
    }
    void TearDown() override {
        g_CameraManager.Clear();
        Code_Function_Free();
        RoomFixture::TearDown();
    }
    // Empties the table first, so a test starts from one variant alone. Set-up does not call this
    // because the flag differs between tests; a test must call it before its first built-in.
    static void Register(bool version2) {
        Code_Function_Free();
        Builtins_RegisterRoomResources(version2);
    }

    // Finds the routine by name and calls it directly with null for both instance arguments, so it
    // suits built-ins that need no calling instance. The arguments are freed here, while the
    // result passes to the caller.
    static RValue CallWith(const char* name, const std::vector<double>& args) {
        int id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        TRoutine routine = nullptr;
        Code_Function_Get(id, nullptr, &routine, nullptr);
        std::vector<RValue> values;
        for (double d : args) values.push_back(Real(d));
        RValue result = Undefined();
        routine(&result, nullptr, nullptr, int(values.size()), values.data());
        for (RValue& v : values) Value_Free(&v);
        return result;
    }
    static void Call(const char* name, const std::vector<double>& args) {
        RValue r = CallWith(name, args);
        Value_Free(&r);
    }
    // The -999 for a result of another kind keeps it apart from the -1 that stands for a missing
    // room or a failed add.
    static double Num(const char* name, const std::vector<double>& args) {
        RValue r = CallWith(name, args);
        const double out = r.Kind() == KIND_NUMBER ? r.val : -999;
        Value_Free(&r);
        return out;
    }
    // An array result's numbers; empty for another kind.
    static std::vector<double> Reals(const char* name, const std::vector<double>& args) {
        RValue r = CallWith(name, args);
        std::vector<double> out;
        if (r.Kind() == KIND_ARRAY && r.arr && r.arr->rowCount > 0)
            for (int i = 0; i < r.arr->rows[0].length; ++i) out.push_back(r.arr->rows[0].values[i].val);
        Value_Free(&r);
        return out;
    }
    // Clears the messages before running fn, so an empty answer means that fn itself reported
    // nothing.
    template <typename Fn>
    static std::string Reported(Fn fn) {
        ClearErrors();
        fn();
        return LastMessage();
    }

    static constexpr int32_t kBackground = 3;
};

TEST_F(RoomResources, ViewportsByIndexAnswerZerosForAMissingRoomOrView) {
    Register(true);
    const double room = Num("room_add", {});
    EXPECT_EQ(Num("room_exists", {room}), 1);
    Call("room_set_viewport", {room, 2, 1, 10, 20, 300, 200});
    EXPECT_EQ(Reals("room_get_viewport", {room, 2}), (std::vector<double>{1, 10, 20, 300, 200}));
    const std::vector<double> zeros(5, 0.0);
    // Covers an unknown and a negative room, then the indexes on either side of the valid range 0
    // to 7. Unlike view_get_xport, which falls back to view 0, this getter answers five zeros.
    for (const std::vector<double>& args : std::vector<std::vector<double>>{{99, 0}, {-1, 0}, {room, 8}, {room, -1}})
        EXPECT_EQ(Reals("room_get_viewport", args), zeros) << args[0] << ", " << args[1];
    // No camera 7 is created in this test: the id is stored in the view and read back as given.
    Call("room_set_camera", {room, 2, 7});
    EXPECT_EQ(Num("room_get_camera", {room, 2}), 7);
    EXPECT_EQ(Num("room_get_camera", {room, 8}), -1);
    EXPECT_EQ(Num("room_get_camera", {99, 2}), -1);
}

TEST_F(RoomResources, SetViewWritesItsFieldsAndIgnoresIndexesOutOfRange) {
    Register(false);
    const int32_t room = int32_t(Num("room_add", {}));
    CView* v = Room_Get(room)->views[1];
    v->angle = 30;
    v->cameraId = 4;
    // After the room and view index come the enabled flag, the view rectangle, the port rectangle,
    // the two borders, the two speeds and the object to follow, sixteen values in all.
    Call("room_set_view", {double(room), 1, 1, 5, 6, 320, 240, 1, 2, 640, 480, 10, 11, 3, 4, 9});
    EXPECT_EQ(v->enabled, 1);
    EXPECT_EQ(v->viewX, 5);
    EXPECT_EQ(v->viewHeight, 240);
    EXPECT_EQ(v->portWidth, 640);
    EXPECT_EQ(v->vborder, 11);
    EXPECT_EQ(v->vspeed, 4);
    EXPECT_EQ(v->followObject, 9);
    EXPECT_EQ(v->angle, 30);  // the angle and the camera are not the built-in's
    EXPECT_EQ(v->cameraId, 4);
    // The value 77 occurs nowhere else, so searching all the views shows whether a bad index was
    // clamped or wrapped onto a real one.
    for (double index : {8.0, -1.0}) {
        Call("room_set_view", {double(room), index, 1, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77, 77});
        for (CView* other : Room_Get(room)->views) EXPECT_NE(other->viewX, 77) << index;
    }
}

TEST_F(RoomResources, BackgroundSlotAndRoomFields) {
    Register(false);
    const int32_t room = int32_t(Num("room_add", {}));
    CRoomBackground* b = Room_Get(room)->backgrounds[7];
    // Set to values other than the defaults beforehand, so the checks can tell a field that is
    // reset from one that is left alone.
    b->xscale = 3;
    b->blend = 0x123456;
    Call("room_set_background", {double(room), 7, 1, 1, 12, 4.5, 5.5, 0, 1, 2, 3, 0.25});
    EXPECT_EQ(b->visible, 1);
    EXPECT_EQ(b->index, 12);  // stored without checking
    // Both 4.5 and 0.25 are exact as floats, so plain equality is enough here and for alpha.
    EXPECT_EQ(b->x, 4.5f);
    EXPECT_EQ(b->tileHorizontally, 0);
    EXPECT_EQ(b->vspeed, 3);
    EXPECT_EQ(b->alpha, 0.25f);
    EXPECT_EQ(b->xscale, 1);  // scales reset, the blend colour kept
    EXPECT_EQ(b->blend, 0x123456u);
    Call("room_set_background", {double(room), 8, 1, 1, 12, 4.5, 5.5, 0, 1, 2, 3, 0.25});  // no slot 8
    Call("room_set_background_colour", {double(room), 0x0000FF, 0});
    EXPECT_EQ(Room_Get(room)->backgroundColour, 0x0000FFu);
    EXPECT_EQ(Room_Get(room)->drawBackgroundColour, 0);
    Call("room_set_width", {double(room), 1024});
    EXPECT_EQ(Room_Get(room)->width, 1024);
    // Built by hand because CallWith passes numbers only and the caption is a string.
    RValue args[2] = {Real(room), Undefined()};
    Value_AssignString(&args[1], "Level one");
    int id = -1;
    ASSERT_TRUE(Code_Function_Find("room_set_caption", &id));
    TRoutine routine = nullptr;
    Code_Function_Get(id, nullptr, &routine, nullptr);
    RValue result = Undefined();
    routine(&result, nullptr, nullptr, 2, args);
    // Freed before the caption is read, so the room's caption has to stay valid without the
    // argument.
    Value_Free(&args[1]);
    EXPECT_STREQ(Room_Get(room)->caption, "Level one");
}

TEST_F(RoomResources, TilesTakeTheirColourFromAlphaAndReportAMissingBackground) {
    Register(false);
    const int32_t room = int32_t(Num("room_add", {}));
    // Alpha is clamped to 0..1, scaled by 255 and cut to a whole number for the top byte, above a
    // white colour: 0.5 gives 127.5, so 0x7F; 2 gives 0xFF; -1 gives 0x00.
    const struct {
        double alpha;
        uint32_t colour;
    } cases[] = {{0.5, 0x7FFFFFFFu}, {2, 0xFFFFFFFFu}, {-1, 0x00FFFFFFu}, {0, 0x00FFFFFFu}};
    for (const auto& c : cases) {
        const double id = Num("room_tile_add_ext", {double(room), kBackground, 0, 0, 16, 16, 32, 48, 100, 2, 3, c.alpha});
        ASSERT_GE(id, 1);
        // New tiles go at the end, so the last record is the one just added.
        const RoomTileRecord t = Room_Get(room)->TileRecord(Room_Get(room)->tileRecordCount - 1);
        EXPECT_EQ(t.colour, c.colour) << c.alpha;
        EXPECT_EQ(t.id, int32_t(id));
        EXPECT_EQ(t.xscale, 2);
        EXPECT_EQ(t.y, 48);
    }
    const double a = Num("room_tile_add", {double(room), kBackground, 0, 0, 16, 16, 0, 0, 0});
    const double b = Num("room_tile_add", {double(room), kBackground, 0, 0, 16, 16, 0, 0, 0});
    EXPECT_EQ(b, a + 1);  // run-wide ids
    // The short form takes no alpha and stores opaque white.
    EXPECT_EQ(Room_Get(room)->TileRecord(Room_Get(room)->tileRecordCount - 1).colour, 0xFFFFFFFFu);

    // The background is checked first: a missing one is reported whether the room exists or not.
    EXPECT_EQ(Reported([&] { EXPECT_EQ(Num("room_tile_add", {99, 5, 0, 0, 16, 16, 0, 0, 0}), -1); }),
              "Background does not exist.");
    EXPECT_EQ(Reported([&] { EXPECT_EQ(Num("room_tile_add", {double(room), 5, 0, 0, 16, 16, 0, 0, 0}), -1); }),
              "Background does not exist.");
    // With a known background and an unknown room the add still answers -1, but without a message.
    EXPECT_EQ(Reported([&] { EXPECT_EQ(Num("room_tile_add", {99, kBackground, 0, 0, 16, 16, 0, 0, 0}), -1); }), "");
    Call("room_tile_clear", {double(room)});
    EXPECT_EQ(Room_Get(room)->tileRecordCount, 0);
}

TEST_F(RoomResources, DuplicatesKeepSharedCamerasAliveAndAssignReportsBadIndexes) {
    Register(true);
    const int32_t room = int32_t(Num("room_add", {}));
    CCamera* camera = g_CameraManager.CreateCamera();
    // Marks the camera as one that ReleaseRoomCameras may take. Duplicating the room has to clear
    // the mark, since two definitions then name the same id and a release would leave both with a
    // dead camera.
    camera->roomCopy = 1;
    Room_Get(room)->views[3]->cameraId = camera->GetId();
    const double copy = Num("room_duplicate", {double(room)});
    ASSERT_GE(copy, 0);
    EXPECT_NE(copy, room);
    // The copy holds the same camera id, not a camera of its own.
    EXPECT_EQ(Num("room_get_camera", {copy, 3}), camera->GetId());
    EXPECT_EQ(camera->roomCopy, 0);
    g_CameraManager.ReleaseRoomCameras();  // the end of a room: the shared camera stays
    EXPECT_EQ(g_CameraManager.GetCamera(camera->GetId()), camera);
    EXPECT_EQ(Num("room_duplicate", {99}), -1);

    // An unknown index in either position gives the same message; two existing rooms give none.
    EXPECT_EQ(Reported([&] { Call("room_assign", {double(room), 99}); }), "Error assigning a room.");
    EXPECT_EQ(Reported([&] { Call("room_assign", {99, double(room)}); }), "Error assigning a room.");
    EXPECT_EQ(Reported([&] { Call("room_assign", {copy, double(room)}); }), "");
}

TEST_F(RoomResources, InstanceRecordsAreOnlyAddedTo) {
    Register(false);
    const int32_t room = int32_t(Num("room_add", {}));
    // Positions are cut to whole numbers, not rounded: 10.9 is stored as 10 and 20.2 as 20.
    const double first = Num("room_instance_add", {double(room), 10.9, 20.2, 4});
    const double second = Num("room_instance_add", {double(room), 0, 0, 4});
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(Num("room_instance_add", {99, 0, 0, 4}), -1);
    Call("room_instance_clear", {double(room)});
    const CRoom* r = Room_Get(room);
    // Both records are still there after room_instance_clear, unlike the tiles, whose count drops
    // to 0 on room_tile_clear.
    ASSERT_EQ(r->instanceRecordCount, 2);
    // Records keep the order of adding, so index 0 is the first instance and carries the id its
    // call answered.
    const RoomInstanceRecord rec = r->InstanceRecord(0);
    EXPECT_EQ(rec.x, 10);
    EXPECT_EQ(rec.y, 20);
    EXPECT_EQ(rec.objectIndex, 4);
    EXPECT_EQ(rec.id, int32_t(first));
}

}  // namespace
