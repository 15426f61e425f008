// The camera and view built-ins as scripts call them: defaults of camera_create_view, the getters'
// rebuild of a moved camera, the device's y flip on the projection getter, the argument checks in
// their own words, unknown ids, and the view built-ins over the current room's views.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "room/camera.h"
#include "room/room_fixture.h"
#include "runtime/code/function_registry.h"
#include "support/builtin_call.h"

namespace {

// Runs the camera and view built-ins by their script names and compares their results, the room's
// fields and the reported error text. Set-up registers the functions and makes the fixture's room
// current, which the view built-ins act on. The helpers wrap plain numbers as script values, call
// by name, copy the result out and free it. The camera tests work through the id a create call
// answers, and one also sets the active camera straight on the shared manager.
class CameraBuiltins : public RoomFixture {
protected:
    void SetUp() override {
        RoomFixture::SetUp();
        Function_Camera_Register();
        Room_SetCurrent(&room);
    }
    // The current room points at a member of this fixture, so it is cleared here, before the
    // member is destroyed.
    void TearDown() override {
        Room_SetCurrent(nullptr);
        Code_Function_Free();
        RoomFixture::TearDown();
    }

    static RValue R(double d) { return Real(d); }

    // Calls a built-in with the values (which it takes over); the result is the caller's.
    static RValue CallWith(const char* name, std::vector<RValue> args) {
        return Builtin_CallTaking(name, std::move(args));
    }
    // Answers -999 for a result that is not a number, so an undefined or array result cannot pass
    // for the -1 many of these built-ins answer.
    static double Num(const char* name, std::vector<double> args) {
        std::vector<RValue> values;
        for (double d : args) values.push_back(R(d));
        RValue r = CallWith(name, values);
        const double out = r.Kind() == KIND_NUMBER ? r.val : -999;
        Value_Free(&r);
        return out;
    }
    // The record is allocated before the kind says array, so the value never claims an array it
    // lacks. Filling runs from the last index down, so the first store already gives the row its
    // full length. A count of 15 makes the short array for the argument checks; m must hold at
    // least count floats.
    static RValue Array16(const float* m, int count = 16) {
        RValue a = Undefined();
        a.arr = Array_NewRecord(&a);
        a.flags = 0;
        a.kind = KIND_ARRAY;
        for (int i = count - 1; i >= 0; --i) {
            RValue v = Real(m[i]);
            Array_SetElement(&a, &v, i);
        }
        return a;
    }
    // Gives an empty vector when the result is no array, which is why callers assert a size of 16
    // before they index it.
    static std::vector<float> Matrix(const char* name, double camera) {
        RValue r = CallWith(name, {R(camera)});
        std::vector<float> out;
        if (r.Kind() == KIND_ARRAY && r.arr && r.arr->rowCount > 0)
            for (int i = 0; i < r.arr->rows[0].length; ++i) out.push_back(float(r.arr->rows[0].values[i].val));
        Value_Free(&r);
        return out;
    }

    CRoom room;
};

TEST_F(CameraBuiltins, CreateViewFillsTheDefaultsAndBuildsTheCameraAtOnce) {
    const double id = Num("camera_create_view", {0, 0, 320, 240});
    ASSERT_GE(id, 0);
    EXPECT_EQ(Num("camera_get_view_angle", {id}), 0);
    EXPECT_EQ(Num("camera_get_view_speed_x", {id}), -1);
    EXPECT_EQ(Num("camera_get_view_speed_y", {id}), -1);
    EXPECT_EQ(Num("camera_get_view_border_x", {id}), 0);
    EXPECT_EQ(Num("camera_get_view_target", {id}), -1);
    EXPECT_EQ(Num("camera_get_update_script", {id}), -1);
    EXPECT_EQ(Num("camera_get_view_width", {id}), 320);
    // Built: the view matrix moves the rectangle's centre to the origin.
    const std::vector<float> view = Matrix("camera_get_view_mat", id);
    ASSERT_EQ(view.size(), 16u);
    // Entries 12 and 13 hold the translation, the negated centre: -(0 + 320 / 2) = -160 and -(0 +
    // 240 / 2) = -120.
    EXPECT_FLOAT_EQ(view[12], -160);
    EXPECT_FLOAT_EQ(view[13], -120);

    // The six optional values follow the rectangle in the order angle, target, speeds, borders:
    // 30, 4, then 2 and 3, then 5 and 6.
    const double full = Num("camera_create_view", {10, 20, 100, 50, 30, 4, 2, 3, 5, 6});
    EXPECT_EQ(Num("camera_get_view_angle", {full}), 30);
    EXPECT_EQ(Num("camera_get_view_target", {full}), 4);
    EXPECT_EQ(Num("camera_get_view_speed_y", {full}), 3);
    EXPECT_EQ(Num("camera_get_view_border_y", {full}), 6);
}

TEST_F(CameraBuiltins, TheMatrixGettersSeeAPendingMoveAndTheDevicesFlip) {
    const double id = Num("camera_create_view", {0, 0, 320, 240});
    Num("camera_set_view_pos", {id, 100, 50});
    const std::vector<float> view = Matrix("camera_get_view_mat", id);
    ASSERT_EQ(view.size(), 16u);
    // The centre after the move is 100 + 160 = 260 and 50 + 120 = 170; a stale matrix would still
    // show -160 and -120.
    EXPECT_FLOAT_EQ(view[12], -260);
    EXPECT_FLOAT_EQ(view[13], -170);

    float m[16];
    // The values 1 to 16 are distinct and non-zero, so a swapped entry or a lost sign shows up.
    for (int i = 0; i < 16; ++i) m[i] = float(i + 1);
    RValue r = CallWith("camera_set_proj_mat", {R(id), Array16(m)});
    EXPECT_EQ(r.val, -1);
    const std::vector<float> proj = Matrix("camera_get_proj_mat", id);
    ASSERT_EQ(proj.size(), 16u);
    // The sign changes at entries 1, 5, 9 and 13, so 2, 6, 10 and 14 come back negative. The
    // matrix read is therefore not the matrix set.
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(proj[i], i % 4 == 1 ? -m[i] : m[i]) << i;
}

TEST_F(CameraBuiltins, ArgumentFaultsAreReportedInTheBuiltinsOwnWords) {
    const double id = Num("camera_create_view", {0, 0, 320, 240});
    float m[16] = {};
    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* message;
    };
    // Filled by push_back so that the arguments stay movable: the call takes them over, and each
    // case can run once.
    std::vector<Case> cases;
    cases.push_back({"camera_apply", {}, "camera_apply() - wrong number of arguments"});
    cases.push_back({"camera_get_view_x", {R(id), R(1)}, "camera_get_view_x() - wrong number of arguments"});
    cases.push_back({"camera_create", {R(1)}, "camera_create() - doesn't take any arguments"});
    cases.push_back({"camera_create_view", {R(0), R(0), R(1)}, "camera_create_view() - must have at least 4 arguments"});
    cases.push_back({"camera_set_view_mat", {R(id), R(3)}, "camera_set_view_mat() - array invalid (has it been created properly?)"});
    cases.push_back({"camera_set_view_mat", {R(id), Array16(m, 15)}, "camera_set_view_mat() - must be 16 entries in array"});
    for (Case& c : cases) {
        // Cleared per case, so the text found below belongs to this call and not to the one
        // before.
        ClearErrors();
        RValue r = CallWith(c.name, std::move(c.args));
        EXPECT_EQ(r.Kind(), KIND_NUMBER) << c.name;
        EXPECT_EQ(r.val, -1) << c.name;
        Value_Free(&r);
        EXPECT_NE(LastError().find(c.message), std::string::npos) << c.message << "\n" << LastError();
    }
}

TEST_F(CameraBuiltins, UnknownIdsChangeNothingAndDestroyingTheActiveCameraLeavesNone) {
    const double id = Num("camera_create", {});
    ASSERT_GE(id, 0);
    EXPECT_EQ(Num("camera_apply", {999}), -1);
    EXPECT_EQ(Num("camera_get_view_x", {999}), -1);
    EXPECT_EQ(Num("camera_get_active", {}), -1);

    Num("camera_set_default", {id});
    EXPECT_EQ(Num("camera_get_default", {}), id);
    Num("camera_set_default", {999});
    // Naming an unknown camera leaves the earlier default in place instead of resetting it to -1.
    EXPECT_EQ(Num("camera_get_default", {}), id);

    g_CameraManager.SetActiveCamera(int32_t(id));
    EXPECT_EQ(Num("camera_get_active", {}), id);
    // This camera is both active and default, so destroying it has to reset both to -1.
    Num("camera_destroy", {id});
    EXPECT_EQ(Num("camera_get_active", {}), -1);
    EXPECT_EQ(Num("camera_get_default", {}), -1);
}

TEST_F(CameraBuiltins, TheViewBuiltinsReadAndWriteTheCurrentRoomsViews) {
    room.views[0]->portX = 17;
    EXPECT_EQ(Num("view_get_xport", {9}), 17);  // outside 0..7: view 0
    Num("view_set_wport", {3, 200.5});         // halves round to even
    EXPECT_EQ(room.views[3]->portWidth, 200);
    Num("view_set_camera", {2, 5});
    EXPECT_EQ(Num("view_get_camera", {2}), 5);
    // The limit lies just above one half: 0.5 still hides the view, 0.51 shows it, and a negative
    // value hides it.
    const struct {
        double value;
        bool visible;
    } visibility[] = {{0.5, false}, {0.51, true}, {1, true}, {-3, false}};
    for (const auto& v : visibility) {
        Num("view_set_visible", {1, v.value});
        EXPECT_EQ(Num("view_get_visible", {1}), v.visible ? 1 : 0) << v.value;
    }
    Num("view_set_surface_id", {4, 12});
    EXPECT_EQ(room.views[4]->surfaceId, 12);
}

}  // namespace
