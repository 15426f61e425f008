// The physics built-ins as the registry holds them: their order and argument counts, and what
// each answers to bad input (wrong argument kinds, deleted fixtures and joints, unknown
// instances, instances without bodies, no world, no room): the script error's text, the result,
// and nothing changed in the world.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "data/buffer/buffer_table.h"
#include "physics/builtins/physics_builtins.h"
#include "physics/physics_test_world.h"
#include "runtime/code/function_registry.h"
#include "runtime/value/builtin_current.h"

namespace {

// Adds the built-in registry and a room list to the shared physics fixture, so a test can call a
// built-in by name just as a script would. Registration comes after the base set-up, and the
// tear-down undoes the steps in reverse order.
class PhysicsBuiltins : public PhysicsFixture {
protected:
    void SetUp() override {
        PhysicsFixture::SetUp();
        Function_Physics_Register();
    }
    void TearDown() override {
        // g_World is global but roomList is a member of this fixture, which is destroyed after
        // TearDown. The pointer must be cleared here, or the next test would start with a current
        // room that no longer exists.
        g_World.activeList = nullptr;
        // SetUp registers the built-ins again for each test, so the table is released each time.
        // The order test also depends on this, as it expects the table to end right after the
        // physics names.
        Code_Function_Free();
        PhysicsFixture::TearDown();
    }

    // Calls a built-in by its registered name as `self`; the result is a number (NaN when the
    // built-in left it undefined). A fatal report (a wrong argument kind) ends the call.
    static double CallAs(CInstance* self, const char* name, std::vector<RValue> args) {
        int id = -1;
        // EXPECT rather than ASSERT, because a fatal googletest assertion can only be used in a
        // function that returns void, and this one returns a double. The null check on the routine
        // below covers the case where nothing callable was found.
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        TRoutine routine = nullptr;
        Code_Function_Get(id, nullptr, &routine, nullptr);
        // Starting from undefined is what lets a caller tell "the built-in wrote nothing" from a
        // written -1 or 0. The cases below use both kinds of expectation.
        RValue result = Undefined();
        // Sets the name of the running built-in for the length of the call and keeps the one
        // before it. It is put back after the catch, so a call ended by a fatal report does not
        // leave its name behind for the next one.
        const char* previous = Builtin_SetCurrentName(name);
        try {
            // The caller is passed as both self and other. The argument count is the real length
            // of the list, not the registered count, so a case must supply as many arguments as
            // the built-in reads. If the call throws, the result keeps what was written before:
            // the joint case with a text for an instance expects -1, so that default has to be set
            // before the arguments are read.
            if (routine) routine(&result, self, self, int(args.size()), args.data());
        } catch (const ProcessExited&) {
        }
        Builtin_SetCurrentName(previous);
        // The list was taken by value and its values are freed here on both paths, normal return
        // and fatal report. A caller must therefore not use the same values again after the call.
        for (RValue& a : args) Value_Free(&a);
        // The number is read out before the result is freed. Any kind other than a number also
        // becomes NaN, so a built-in that returned a string would look the same as one that
        // returned nothing.
        const double d = result.Kind() == KIND_NUMBER ? result.val : std::nan("");
        Value_Free(&result);
        return d;
    }
    static std::vector<RValue> Nums(std::initializer_list<double> values) {
        // Numbers only. A case that needs a text argument writes its list out by hand with Str and
        // Real.
        std::vector<RValue> out;
        for (double v : values) out.push_back(Real(v));
        return out;
    }
    // A room is current (the built-ins that make a world need one).
    void EnterRoom() { g_World.activeList = &roomList; }

    // Owned by the fixture and empty unless a test fills it. It is current only while
    // g_World.activeList points at it, which EnterRoom and the bad-input loop arrange.
    CRoomInstanceList roomList;
};

// Every name in registry order, with its argument count: scripts compiled against the runner
// call built-ins by these indexes.
TEST_F(PhysicsBuiltins, RegisteredInOrderWithTheirArgumentCounts) {
    // The position in this list is the expected index, counted from the first name:
    // physics_world_gravity is at position 1, so its index must be first + 1. Inserting or
    // removing a name in the middle shifts the index of each one after it, while a name added at
    // the end leaves the others as they are.
    const std::vector<std::pair<const char*, int>> expected = {
        {"physics_world_create", 1}, {"physics_world_gravity", 2}, {"physics_world_update_speed", 1},
        {"physics_world_update_iterations", 1}, {"physics_world_draw_debug", 1}, {"physics_pause_enable", 1},
        {"physics_fixture_create", 0}, {"physics_fixture_set_kinematic", 1}, {"physics_fixture_set_awake", 2},
        {"physics_fixture_set_density", 2}, {"physics_fixture_set_restitution", 2}, {"physics_fixture_set_friction", 2},
        {"physics_fixture_set_collision_group", 2}, {"physics_fixture_set_sensor", 2},
        {"physics_fixture_set_linear_damping", 2}, {"physics_fixture_set_angular_damping", 2},
        {"physics_fixture_set_circle_shape", 2}, {"physics_fixture_set_box_shape", 3}, {"physics_fixture_set_edge_shape", 5},
        {"physics_fixture_set_polygon_shape", 1}, {"physics_fixture_set_chain_shape", 2}, {"physics_fixture_add_point", 3},
        {"physics_fixture_bind", 2}, {"physics_fixture_bind_ext", 4}, {"physics_fixture_delete", 1},
        {"physics_apply_force", 4}, {"physics_apply_impulse", 4}, {"physics_apply_angular_impulse", 1},
        {"physics_apply_local_force", 4}, {"physics_apply_local_impulse", 4}, {"physics_apply_torque", 1},
        {"physics_mass_properties", 4}, {"physics_draw_debug", 0}, {"physics_test_overlap", 4},
        {"physics_remove_fixture", 2}, {"physics_get_friction", 1}, {"physics_get_density", 1},
        {"physics_get_restitution", 1}, {"physics_set_friction", 2}, {"physics_set_density", 2},
        {"physics_set_restitution", 2}, {"physics_joint_distance_create", 7}, {"physics_joint_rope_create", 8},
        {"physics_joint_revolute_create", 11}, {"physics_joint_prismatic_create", 13}, {"physics_joint_pulley_create", 12},
        {"physics_joint_wheel_create", 12}, {"physics_joint_gear_create", 5}, {"physics_joint_weld_create", 8},
        {"physics_joint_friction_create", 7}, {"physics_joint_enable_motor", 2}, {"physics_joint_get_value", 2},
        {"physics_joint_set_value", 3}, {"physics_joint_delete", 1}, {"physics_particle_create", 8},
        {"physics_particle_delete", 1}, {"physics_particle_delete_region_circle", 3},
        {"physics_particle_delete_region_box", 4}, {"physics_particle_delete_region_poly", 1},
        {"physics_particle_set_flags", 2}, {"physics_particle_set_category_flags", 2}, {"physics_particle_draw", 4},
        {"physics_particle_draw_ext", 9}, {"physics_particle_count", 0}, {"physics_particle_get_data", 2},
        {"physics_particle_get_data_particle", 3}, {"physics_particle_group_begin", 12},
        {"physics_particle_group_circle", 2}, {"physics_particle_group_box", 3}, {"physics_particle_group_polygon", 1},
        {"physics_particle_group_add_point", 3}, {"physics_particle_group_end", 0}, {"physics_particle_group_join", 2},
        {"physics_particle_group_delete", 1}, {"physics_particle_group_count", 1}, {"physics_particle_group_get_data", 3},
        {"physics_particle_group_get_mass", 1}, {"physics_particle_group_get_inertia", 1},
        {"physics_particle_group_get_centre_x", 1}, {"physics_particle_group_get_centre_y", 1},
        {"physics_particle_group_get_vel_x", 1}, {"physics_particle_group_get_vel_y", 1},
        {"physics_particle_group_get_ang_vel", 1}, {"physics_particle_group_get_x", 1}, {"physics_particle_group_get_y", 1},
        {"physics_particle_group_get_angle", 1}, {"physics_particle_set_group_flags", 2},
        {"physics_particle_get_group_flags", 1}, {"physics_particle_get_max_count", 0}, {"physics_particle_get_radius", 0},
        {"physics_particle_get_density", 0}, {"physics_particle_get_damping", 0}, {"physics_particle_get_gravity_scale", 0},
        {"physics_particle_set_max_count", 1}, {"physics_particle_set_radius", 1}, {"physics_particle_set_density", 1},
        {"physics_particle_set_damping", 1}, {"physics_particle_set_gravity_scale", 1},
    };
    int first = -1;
    // An ASSERT, since each index below is worked out from this one; without it the loop would
    // only repeat the same failure for each name. The physics names need not start at index 0,
    // only follow each other without gaps.
    ASSERT_TRUE(Code_Function_Find(expected.front().first, &first));
    for (size_t i = 0; i < expected.size(); ++i) {
        // -99 is not a count in the list, so an argument count that was never filled in fails the
        // comparison instead of matching by chance.
        int id = -1, argc = -99;
        EXPECT_TRUE(Code_Function_Find(expected[i].first, &id)) << expected[i].first;
        EXPECT_EQ(id, first + int(i)) << expected[i].first;
        Code_Function_Get(id, nullptr, nullptr, &argc);
        EXPECT_EQ(argc, expected[i].second) << expected[i].first;
    }
    // The loop only sees names that are in the list. Comparing the table's size with the end of
    // the list also catches a built-in that was registered after them but not added here.
    EXPECT_EQ(g_FunctionTable.count, first + int(expected.size())) << "a physics name past the list";
}

// Shared by the built-ins that report the missing world without a prefix. Those that put a name in
// front, such as physics_pause_enable, have their text written out in the table.
constexpr const char* kNoWorld = "The current room does not have a physics world representation";

TEST_F(PhysicsBuiltins, BadInputGetsTheScriptErrorAndTheDefaultResult) {
    // The last argument is the density: 0 for the floor and 1 for the box. The box reaches down to
    // 210 and the floor's top is at 290, so the two do not touch.
    CInstance* floor = Box(kFloor, 200, 300, 200, 10, 0);
    CInstance* box = Box(kBox, 200, 200, 10, 10, 1);
    CInstance* plain = NewInstance(kGhost, 50, 50);  // no body
    // One live and one deleted fixture. Cases about a missing world use the live one, so that the
    // fixture itself cannot be the cause of the error.
    const int32_t fixture = CPhysicsFixture_Create()->id;
    const int32_t deletedFixture = CPhysicsFixture_Create()->id;
    CPhysicsFixture_Delete(deletedFixture);
    // The same pairing for joints. The gear case with a deleted joint passes this live one as its
    // first joint, so the error can only come from the second. The next gear case passes the live
    // one twice, and fails because of the kind of joint.
    const int32_t joint = PhysicsJoint_CreateDistance(world, {floor, box}, 200, 300, 200, 200, false);
    const int32_t deletedJoint = PhysicsJoint_CreateDistance(world, {floor, box}, 200, 300, 200, 200, false);
    CPhysicsJoint_Delete(world, deletedJoint);
    const double kUnset = std::nan("");
    // One call with its expected outcome. The two flags come last and default to false, so most
    // rows leave them out. A row that ends in true has no world, and one that ends in true, true
    // has no room either.
    struct Case {
        const char* what;
        CInstance* self;
        const char* name;
        std::vector<RValue> args;
        const char* message;  // "" for none
        double result;        // NaN: left undefined
        bool noWorld = false, noRoom = false;
    };
    // Texts are compared whole, and the name inside a message can differ from the one called:
    // physics_joint_rope_create reports as physics_rope_distance_create. Some rows fix the order
    // of the checks. With neither bodies nor a world the missing world is reported, and with
    // neither a room nor a world the missing room is. The rows share one box, fixture and joint,
    // so none of them may use these up.
    std::vector<Case> cases = {
        // wrong argument kinds: the typed readers' report
        {"a text for a number", box, "physics_fixture_set_density", {Real(fixture), Str("dense")},
         "physics_fixture_set_density argument 2 incorrect type (string) expecting a Number (JXGF)", kUnset},
        {"a text for an instance", box, "physics_joint_distance_create", {Str("box"), Real(box->id), Real(0), Real(0), Real(0), Real(0), Real(0)},
         "physics_joint_distance_create argument 1 incorrect type (string) expecting a Number (JXGI32)", -1},
        // fixtures
        {"an unknown fixture", box, "physics_fixture_set_friction", Nums({12345, 1}), "The physics fixture does not exist", kUnset},
        {"a deleted fixture bound", box, "physics_fixture_bind", Nums({double(deletedFixture), kBox}),
         "The physics fixture does not exist", -1},
        {"a deleted fixture's shape", box, "physics_fixture_set_circle_shape", Nums({double(deletedFixture), 4}),
         "The physics fixture does not exist", kUnset},
        {"a bind without a world", box, "physics_fixture_bind", Nums({double(fixture), kBox}),
         "Cannot bind a fixture if no physics world exists for the current room", -1, true},
        {"a shape without a world", box, "physics_fixture_set_box_shape", Nums({double(fixture), 4, 4}), kNoWorld, kUnset, true},
        {"a bind to an object with no instances", box, "physics_fixture_bind", Nums({double(fixture), kGhost + 10}), "", -1},
        // the calling instance's body
        {"friction of an instance without a body", plain, "physics_get_friction", Nums({0}),
         "The instance does not have an associated physics representation", -1},
        {"a force on an instance without a body", plain, "physics_apply_force", Nums({0, 0, 1, 1}),
         "The instance does not have an associated physics representation", kUnset},
        {"an overlap test without a body", plain, "physics_test_overlap", Nums({0, 0, 0, kFloor}),
         "The instance does not have an associated physics representation", 0},
        {"a force that is not a number", box, "physics_apply_force", Nums({200, 200, std::nan(""), 0}),
         "physics_apply_force: the value must be a finite number", kUnset},
        {"a debug drawing without a body", plain, "physics_draw_debug", {}, "", kUnset},
        {"a fixture removed without a world", box, "physics_remove_fixture", Nums({-1, 0}),
         "Cannot bind a fixture if no physics world exists for the current room", -1, true},
        {"an unknown fixture index", box, "physics_get_density", Nums({7}), "", 0},
        // joints
        {"an unknown instance", box, "physics_joint_distance_create", Nums({-1, 12345, 0, 0, 0, 0, 0}),
         "Unable to find instance: 12345", -1},
        {"an unknown first instance", box, "physics_joint_weld_create", Nums({100999, -1, 0, 0, 0, 0, 0, 0}),
         "Unable to find instance: 100999", -1},
        {"an instance without a body", box, "physics_joint_distance_create", Nums({-1, kGhost, 0, 0, 0, 0, 0}),
         "physics_joint_distance_create: An instance does not have an associated physics representation", -1},
        {"a rope to an instance without a body", box, "physics_joint_rope_create", Nums({kGhost, -1, 0, 0, 0, 0, 9, 0}),
         "physics_rope_distance_create: An instance does not have an associated physics representation", -1},
        {"instances without bodies and no world", plain, "physics_joint_revolute_create",
         Nums({-1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0}), kNoWorld, -1, true},
        {"a gear on a deleted joint", box, "physics_joint_gear_create", Nums({-1, kFloor, double(joint), double(deletedJoint), 1}),
         "A joint does not exist", -1},
        {"a gear on unsuitable joints", box, "physics_joint_gear_create", Nums({-1, kFloor, double(joint), double(joint), 1}),
         "", -1},
        {"a deleted joint's value", box, "physics_joint_get_value", Nums({double(deletedJoint), 0}), "A joint does not exist", kUnset},
        {"a deleted joint's motor", box, "physics_joint_enable_motor", Nums({double(deletedJoint), 1}), "A joint does not exist", kUnset},
        {"a joint deleted without a world", box, "physics_joint_delete", Nums({double(joint)}), kNoWorld, kUnset, true},
        // the world
        {"gravity without a room", box, "physics_world_gravity", Nums({0, 10}), "No room is available to create a physics world for",
         kUnset, true, true},
        {"gravity without a world", box, "physics_world_gravity", Nums({0, 10}), kNoWorld, kUnset, true},
        {"a world without a room", box, "physics_world_create", Nums({0.1}), "No room is available to create a physics world for",
         kUnset, true, true},
        {"a world of scale zero", box, "physics_world_create", Nums({0}),
         "physics_world_create: the scale must be a positive finite number", kUnset},
        {"debug drawing without a world", box, "physics_world_draw_debug", Nums({1}), kNoWorld, kUnset, true},
        {"a pause without a world", box, "physics_pause_enable", Nums({1}),
         "physics_pause_enable() The current room does not have a physics world representation", kUnset, true},
        // particles: each names itself (or its read-out's name) without a world
        {"a particle without a world", box, "physics_particle_create", Nums({0, 1, 1, 0, 0, 0, 1, 0}),
         "physics_particle_create() The current room does not have a physics world representation", -1, true},
        {"a read-out without a world", box, "physics_particle_get_data", Nums({0, 2}),
         "physics_particle_data() The current room does not have a physics world representation", -1, true},
        {"drawing without a world", box, "physics_particle_draw_ext", Nums({0, 0, 0, 0, 1, 1, 0, 0, 1}),
         "physics_particles_draw() The current room does not have a physics world representation", kUnset, true},
        {"a group count without a world", box, "physics_particle_group_count", Nums({0}),
         "physics_particle_group_count() The current room does not have a physics world representation", -1, true},
        {"the radius without a world", box, "physics_particle_get_radius", {},
         "physics_particle_radius() The current room does not have a physics world representation", -1, true},
        {"the maximum without a world", box, "physics_particle_get_max_count", {},
         "physics_particle_max_count() The current room does not have a physics world representation", -1, true},
        {"a read-out into no buffer", box, "physics_particle_get_data", Nums({4321, 2}), "Illegal Buffer Index", -1},
        {"a group read-out into no buffer", box, "physics_particle_group_get_data", Nums({0, 4321, 2}), "Illegal Buffer Index", -1},
        {"a region of no list", box, "physics_particle_delete_region_poly", Nums({-1}), "Data structure with index does not exist.",
         kUnset},
        {"a particle at no place", box, "physics_particle_create", Nums({0, std::nan(""), 1, 0, 0, 0, 1, 0}),
         "physics_particle_create: the value must be a finite number", -1},
        {"a bad group slot", box, "physics_particle_group_get_mass", Nums({99}), "", 0},
    };
    // Taken before the first case, to be compared once all of them have run.
    const b2Vec2 boxAt = box->PhysicsBody()->body->GetPosition();
    // Not const, because each row's arguments are moved into its call and freed there. A row can
    // run only once.
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearErrors();
        // Room and world are set afresh for each case, so one without a room does not affect the
        // next. Entering a null world only makes none current; the fixture's world lives on and is
        // entered again right after the call, before anything is checked.
        g_World.activeList = c.noRoom ? nullptr : &roomList;
        Physics_EnterWorld(c.noWorld ? nullptr : world);
        const double result = CallAs(c.self, c.name, std::move(c.args));
        Physics_EnterWorld(world);
        // A report can arrive in either of two places. The message is used if there is one, and
        // the error text otherwise, so a row that expects "" passes only when both are empty.
        EXPECT_EQ(LastMessage().empty() ? LastError() : LastMessage(), c.message);
        // NaN is not equal to itself, so a result expected to stay undefined needs its own test;
        // EXPECT_EQ would fail even when the call behaved correctly.
        if (std::isnan(c.result)) EXPECT_TRUE(std::isnan(result)) << result;
        else EXPECT_EQ(result, c.result);
    }
    // Nothing of it reached the world: the joint and the fixture stand, the box has not moved.
    EXPECT_NE(CPhysicsJoint_Find(joint), nullptr);
    EXPECT_NE(CPhysicsFixture_Find(fixture), nullptr);
    // Exact equality is right here, because no frame is stepped in this test and the position
    // should be the very same floats.
    EXPECT_EQ(box->PhysicsBody()->body->GetPosition(), boxAt);
    // The row that asks for a world of scale zero runs while this world is current, so a scale
    // stored before it was checked would show here.
    EXPECT_EQ(world->Scale(), kScale);
    // The live fixture was never bound or deleted by a case, so the test removes it itself.
    CPhysicsFixture_Delete(fixture);
}

// A world made by a script in a room without one; asked again, it takes the new scale.
TEST_F(PhysicsBuiltins, AWorldMadeByAScriptAndItsScaleChanged) {
    // Ends the world the fixture made, so that the script call below has to create one instead of
    // finding it.
    EndWorld();
    EnterRoom();
    // Set before the call, because the new world takes its update speed from the room speed. The
    // value is checked below as 30.
    g_World.roomSpeed = 30;
    CInstance* self = NewInstance(kGhost);
    CallAs(self, "physics_world_create", Nums({0.05}));
    // The built-in hands nothing back to the test, so the new world is found as the current one.
    CPhysicsWorld* made = PhysicsWorld_Current();
    ASSERT_NE(made, nullptr);
    // The script's number is a double and the world keeps a float. The comparison needs 0.05f, as
    // the double 0.05 is a slightly different value.
    EXPECT_EQ(made->Scale(), 0.05f);
    EXPECT_EQ(made->updateSpeed, 30);
    // The gravity a new world starts with when the script sets none: 10 along y, which points down
    // the room.
    EXPECT_EQ(made->World()->GetGravity(), b2Vec2(0, 10));
    CallAs(self, "physics_world_create", Nums({0.2}));
    // The second call changes the world in place. Pointers to it stay valid, which would not hold
    // if it were replaced by a new one.
    EXPECT_EQ(PhysicsWorld_Current(), made);
    EXPECT_EQ(made->Scale(), 0.2f);
    // Without a room to own it the world is this test's.
    world = made;
}

}  // namespace
