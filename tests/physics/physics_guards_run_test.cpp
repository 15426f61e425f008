// Whole runs of runner-bytecode on writer-made rooms whose scripts hand the physics world what it
// cannot take: joints of an instance with itself, gears of one joint, negative dampings, step
// counts no frame can run and numbers past the float step's range. Each call is refused with a
// script error and its answer, and the game goes on with a world that stays finite. The same room
// also shows what a wheel joint answers for its speed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "physics/physics_script.h"
#include "support/bytecode_game_run.h"
#include "world/objects/object_definition.h"

namespace physics_guards_run {

using physics_script::AtFrame;
using physics_script::Call;
using physics_script::CountFrame;
using physics_script::Do;
using physics_script::Figures;
using physics_script::Num;
using physics_script::Print;
using physics_script::Store;
using physics_script::Var;

enum GuardObject : int32_t { kGuardCtrl = 0, kGuardBox = 1, kGuardFloor = 2, kGuardBox2 = 3, kGuardFar = 4 };
constexpr int32_t kGuardBoxId = 100002, kGuardBox2Id = 100003, kGuardFloorId = 100004, kGuardFarId = 100005;

// A room of a controller (code entries 0 create, 1 step), two boxes side by side above a floor and
// a box far away that nothing touches; every body object collides with the floor.
bytecode::GameParts GuardRoom() {
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0};
        h.gameSpeed = 60;
        h.lastInstanceId = 100010;
    };
    parts.chunks = [](datafile::Writer& w) {
        datafile::ObjectRecord ctrl, box, floor, box2, far;
        ctrl.name = "obj_ctrl";
        ctrl.events = {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 0, 1}};
        box.name = "obj_box";
        box.events = {{EVENT_COLLISION, kGuardFloor, -1}};
        floor.name = "obj_floor";
        floor.events = {{EVENT_COLLISION, kGuardBox, -1}, {EVENT_COLLISION, kGuardBox2, -1}, {EVENT_COLLISION, kGuardFar, -1}};
        box2.name = "obj_box2";
        box2.events = {{EVENT_COLLISION, kGuardFloor, -1}};
        far.name = "obj_far";
        far.events = {{EVENT_COLLISION, kGuardFloor, -1}};
        datafile::WriteObjects(w, {ctrl, box, floor, box2, far}, 15);
        datafile::RoomRecord room;
        room.name = "rm_guards";
        room.speed = 60;
        const auto at = [](int32_t object, int32_t id, float x, float y) {
            datafile::RoomInstanceRecordInfo r;
            r.object = object;
            r.id = id;
            r.x = x;
            r.y = y;
            return r;
        };
        room.instances = {at(kGuardBox, kGuardBoxId, 100, 100), at(kGuardBox2, kGuardBox2Id, 160, 100), at(kGuardFloor, kGuardFloorId, 100, 300),
                          at(kGuardFar, kGuardFarId, 2000, -500), at(kGuardCtrl, 100006, 0, 0)};
        datafile::WriteRooms(w, {room});
    };
    return parts;
}

// The world at 10 pixels a metre, 20 x 20 pixel boxes (global.f) on the three boxes and a wide
// static floor.
std::string MakeWorld() {
    std::string c = Store(Num(0), "global.frames");
    c += Do(Call("physics_world_create", {Num(0.1)}));
    c += Do(Call("physics_world_gravity", {Num(0), Num(100)}));
    c += Store(Call("physics_fixture_create", {}), "global.f");
    c += Do(Call("physics_fixture_set_box_shape", {Var("global.f"), Num(10), Num(10)}));
    c += Do(Call("physics_fixture_set_density", {Var("global.f"), Num(1)}));
    for (int32_t id : {kGuardBoxId, kGuardBox2Id, kGuardFarId}) c += Do(Call("physics_fixture_bind", {Var("global.f"), Num(id)}));
    c += Store(Call("physics_fixture_create", {}), "global.g");
    c += Do(Call("physics_fixture_set_box_shape", {Var("global.g"), Num(300), Num(10)}));
    c += Do(Call("physics_fixture_bind", {Var("global.g"), Num(kGuardFloorId)}));
    return c;
}

// The instances' places (x and y of each box) and `extra` printed at `frame`, then the game ends.
std::string ReportAndEnd(int frame, const std::string& extra) {
    std::string report = extra;
    for (auto [name, id] : {std::pair{"box", kGuardBoxId}, {"box2", kGuardBox2Id}, {"far", kGuardFarId}}) {
        report += Print(std::string(name) + "x:", Var("(" + std::to_string(id) + ").@x"));
        report += Print(std::string(name) + "y:", Var("(" + std::to_string(id) + ").@y"));
    }
    report += Print("alive:", Num(1));
    report += Num(0) + "    call.i game_end 1\n    popz.v\n";
    return CountFrame() + AtFrame(frame, "report", report);
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

BytecodeRun RunGuards(const std::string& create, int frames, const std::string& report = "") {
    const std::string program = ".code ctrl_create\n" + MakeWorld() + create + ".code ctrl_step\n" + ReportAndEnd(frames, report);
    BytecodeRunOptions options;
    options.timeoutSeconds = 120;  // a step that no longer ends fails instead of hanging
    return RunBytecodeGame(program, GuardRoom(), options);
}

TEST(PhysicsGuardsRun, JointsOfAnInstanceWithItselfAndGearsOfOneJointAreRefused) {
    const std::string b = Num(kGuardBoxId), b2 = Num(kGuardBox2Id), fl = Num(kGuardFloorId), box = Num(kGuardBox);
    const std::string z = Num(0);
    std::string c;
    // Every kind of joint with the same instance twice (by id, and by the object whose first
    // instance both arguments pick).
    c += Print("revolute:", Call("physics_joint_revolute_create", {b, b, Num(100), Num(100), z, z, z, z, z, z, z}));
    c += Print("distance:", Call("physics_joint_distance_create", {box, box, Num(100), Num(100), Num(110), Num(100), z}));
    c += Print("rope:", Call("physics_joint_rope_create", {b, b, Num(100), Num(100), Num(110), Num(100), Num(20), z}));
    c += Print("prismatic:", Call("physics_joint_prismatic_create", {b, b, Num(100), Num(100), Num(1), z, z, z, z, z, z, z, z}));
    c += Print("pulley:", Call("physics_joint_pulley_create",
                               {b, b, Num(100), Num(50), Num(160), Num(50), z, z, z, z, Num(1), z}));
    c += Print("wheel:", Call("physics_joint_wheel_create", {b, b, Num(100), Num(100), z, Num(1), z, z, z, Num(4), Num(0.7), z}));
    c += Print("weld:", Call("physics_joint_weld_create", {b, b, Num(100), Num(100), z, z, z, z}));
    c += Print("friction:", Call("physics_joint_friction_create", {b, b, Num(100), Num(100), Num(1), Num(1), z}));
    // Two revolute joints on the floor, a gear of one of them with itself and a gear of a box with itself.
    c += Store(Call("physics_joint_revolute_create", {fl, b, Num(100), Num(100), z, z, z, z, z, z, z}), "global.r1");
    c += Store(Call("physics_joint_revolute_create", {fl, b2, Num(160), Num(100), z, z, z, z, z, z, z}), "global.r2");
    c += Print("r1:", Var("global.r1"));
    c += Print("r2:", Var("global.r2"));
    c += Print("gearsame:", Call("physics_joint_gear_create", {b, b2, Var("global.r1"), Var("global.r1"), Num(1)}));
    c += Print("gearself:", Call("physics_joint_gear_create", {b, b, Var("global.r1"), Var("global.r2"), Num(1)}));
    c += Store(Call("physics_joint_gear_create", {b, b2, Var("global.r1"), Var("global.r2"), Num(2)}), "global.gear");
    c += Print("gear:", Var("global.gear"));
    // Negative dampings stop the library when a body is made with them.
    c += Do(Call("physics_fixture_set_linear_damping", {Var("global.f"), Num(-1)}));
    c += Do(Call("physics_fixture_set_angular_damping", {Var("global.f"), Num(-2)}));
    // The floor goes with the gear still on its joints: the joints and the gear go with it.
    c += Do(Call("instance_destroy", {fl}));
    const BytecodeRun r = RunGuards(c, 40);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    auto seen = Figures(r.output);
    for (const char* label : {"revolute", "distance", "rope", "prismatic", "pulley", "wheel", "weld", "friction", "gearsame", "gearself"}) {
        ASSERT_TRUE(seen.count(label)) << label << "\n" << r.output;
        EXPECT_EQ(seen[label], -1) << label << "\n" << r.output;
    }
    for (const char* who : {"physics_joint_revolute_create", "physics_joint_distance_create", "physics_rope_distance_create",
                            "physics_joint_prismatic_create", "physics_joint_pulley_create", "physics_joint_wheel_create",
                            "physics_joint_weld_create", "physics_joint_friction_create", "physics_joint_gear_create"})
        EXPECT_NE(r.output.find(std::string(who) + ": a joint needs two different instances, both arguments name one"),
                  std::string::npos)
            << who << "\n" << r.output;
    EXPECT_NE(r.output.find("physics_joint_gear_create: a gear needs two different joints, both arguments name one"),
              std::string::npos) << r.output;
    EXPECT_NE(r.output.find("physics_fixture_set_linear_damping: the value -1 must not be negative"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("physics_fixture_set_angular_damping: the value -2 must not be negative"), std::string::npos) << r.output;
    // The good joints were made, and the game went on: without the floor both boxes fell.
    EXPECT_GE(seen["r1"], 0);
    EXPECT_EQ(seen["r2"], seen["r1"] + 1);
    EXPECT_EQ(seen["gear"], seen["r2"] + 1);
    ASSERT_EQ(seen["alive"], 1) << r.output;
    EXPECT_GT(seen["boxy"], 110) << r.output;
    EXPECT_GT(seen["box2y"], 110) << r.output;
}

TEST(PhysicsGuardsRun, StepCountsNoFrameCanRunAreRefused) {
    std::string c;
    c += Do(Call("physics_world_update_speed", {Num(1e9)}));
    c += Do(Call("physics_world_update_iterations", {Num(1e9)}));
    // At the bounds the world still steps.
    c += Do(Call("physics_world_update_speed", {Num(10000)}));
    c += Do(Call("physics_world_update_iterations", {Num(100)}));
    c += Do(Call("physics_world_update_speed", {Num(10001)}));
    c += Do(Call("physics_world_update_iterations", {Num(101)}));
    const BytecodeRun r = RunGuards(c, 45);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const char* message : {"physics_world_update_speed: 1000000000 steps a second is more than a frame can run (at most 10000)",
                                "physics_world_update_iterations: 1000000000 iterations is more than a frame can run (at most 100)",
                                "physics_world_update_speed: 10001 steps a second is more than a frame can run (at most 10000)",
                                "physics_world_update_iterations: 101 iterations is more than a frame can run (at most 100)"})
        EXPECT_NE(r.output.find(message), std::string::npos) << message << "\n" << r.output;
    auto seen = Figures(r.output);
    ASSERT_EQ(seen["alive"], 1) << r.output;
    // Three quarters of a second at 10000 steps a second: the boxes fell onto the floor (its top at 290).
    EXPECT_NEAR(seen["boxy"], 280, 1) << r.output;
}

TEST(PhysicsGuardsRun, NumbersPastTheWorldsRangeAreRefusedAndNoBodyTurnsNaN) {
    const std::string b = Num(kGuardBoxId), b2 = Num(kGuardBox2Id), z = Num(0);
    struct Refused {
        std::string call, message;
    };
    const std::vector<Refused> refused = {
        {Call("physics_world_gravity", {Num(3e38), Num(3e38)}), "physics_world_gravity: the value 3e+38"},
        {Call("physics_particle_set_radius", {Num(1e30)}), "physics_particle_set_radius: the value 1e+30"},
        {Call("physics_particle_set_density", {Num(1e30)}), "physics_particle_set_density: the value 1e+30"},
        {Call("physics_particle_set_gravity_scale", {Num(1e30)}), "physics_particle_set_gravity_scale: the value 1e+30"},
        {Call("physics_particle_create", {z, Num(100), Num(50), Num(1e30), z, z, Num(1), z}), "physics_particle_create: the value 1e+30"},
        {Call("physics_fixture_set_density", {Var("global.f"), Num(1e30)}), "physics_fixture_set_density: the value 1e+30"},
        {Call("physics_fixture_set_restitution", {Var("global.f"), Num(1e30)}), "physics_fixture_set_restitution: the value 1e+30"},
        {Call("physics_joint_revolute_create", {Num(kGuardFloorId), b2, Num(160), Num(100), z, z, z, Num(1e30), Num(1), Num(1), z}),
         "physics_joint_revolute_create: the value 1e+30"},
        {Call("physics_joint_distance_create", {b, b2, Num(3e37), z, z, z, z}), "physics_joint_distance_create: the value 3e+37"},
    };
    // The box's own calls, made in its place by `with`.
    const std::vector<Refused> boxRefused = {
        {Call("physics_apply_force", {Num(100), Num(100), Num(3e38), Num(3e38)}), "physics_apply_force: the value 3e+38"},
        {Call("physics_apply_impulse", {Num(100), Num(100), z, Num(1e30)}), "physics_apply_impulse: the value 1e+30"},
        {Call("physics_apply_torque", {Num(1e30)}), "physics_apply_torque: the value 1e+30"},
        {Call("physics_set_density", {z, Num(1e30)}), "physics_set_density: the value 1e+30"},
    };
    std::string c;
    for (const Refused& x : refused) c += Print("answer:", x.call);
    c += "    push.d " + std::to_string(kGuardBoxId) + "\n    conv.d.i\n    pushenv withend\nwithbody:\n";
    for (const Refused& x : boxRefused) c += Do(x.call);
    c += Store(Num(1e30), "self.@phy_linear_velocity_x");
    c += Store(Num(1e30), "self.@phy_position_x");
    c += "withend:\n    popenv withbody\n";
    const BytecodeRun r = RunGuards(c, 45);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const std::vector<Refused>* list : {&refused, &boxRefused})
        for (const Refused& x : *list)
            EXPECT_NE(r.output.find(x.message + " is out of the physics world's range"), std::string::npos) << x.message << "\n" << r.output;
    for (const char* variable : {"phy_linear_velocity_x", "phy_position_x"})
        EXPECT_NE(r.output.find(std::string(variable) + ": the value 1e+30 is out of the physics world's range"), std::string::npos)
            << variable << "\n" << r.output;
    // The joint and the particle were not made.
    EXPECT_EQ(Occurrences(r.output, "answer:-1"), 3u) << r.output;
    auto seen = Figures(r.output);
    ASSERT_EQ(seen["alive"], 1) << r.output;
    EXPECT_EQ(r.output.find("nan"), std::string::npos) << r.output;
    // The boxes fell onto the floor under the gravity they had; the far box fell freely.
    EXPECT_NEAR(seen["boxy"], 280, 1) << r.output;
    EXPECT_NEAR(seen["box2y"], 280, 1) << r.output;
    EXPECT_NEAR(seen["boxx"], 100, 1) << r.output;
    EXPECT_TRUE(std::isfinite(seen["fary"]) && seen["fary"] > -500) << r.output;
}

// An update speed of 0 stops the world's steps, not the rest of its pass: bodies a script moves
// or turns still take their instances along, and nothing falls.
TEST(PhysicsGuardsRun, AWorldWithUpdateSpeedZeroStepsNothingYetWritesItsBodiesBack) {
    std::string c = Do(Call("physics_world_update_speed", {Num(0)}));
    c += "    push.d " + std::to_string(kGuardBoxId) + "\n    conv.d.i\n    pushenv withend\nwithbody:\n";
    c += Store(Num(300), "self.@phy_position_x");
    c += Store(Num(30), "self.@phy_rotation");
    c += "withend:\n    popenv withbody\n";
    const BytecodeRun r = RunGuards(c, 20, Print("boxangle:", Var("(" + std::to_string(kGuardBoxId) + ").@image_angle")));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    auto seen = Figures(r.output);
    ASSERT_EQ(seen["alive"], 1) << r.output;
    EXPECT_NEAR(seen["boxx"], 300, 1e-3) << r.output;
    EXPECT_NEAR(seen["boxangle"], -30, 1e-3) << r.output;
    EXPECT_NEAR(seen["boxy"], 100, 1e-3) << r.output;
    EXPECT_NEAR(seen["box2y"], 100, 1e-3) << r.output;
}

// A region box of a negative half size looks inwards: it holds no particle to delete, where the
// box of the same size the right way round deletes them all.
TEST(PhysicsGuardsRun, RegionBoxesOfNegativeHalfSizesDeleteNoParticle) {
    std::string create;
    for (double x : {600, 610, 620}) create += Do(Call("physics_particle_create", {Num(0), Num(x), Num(50), Num(0), Num(0), Num(0), Num(1), Num(0)}));
    // Each region is asked for where the particles are (they fall): a particle's y read back first.
    const std::string fallen = Store(Call("buffer_create", {Num(16), Num(1), Num(1)}), "global.b") +
                               Do(Call("physics_particle_get_data_particle", {Num(0), Var("global.b"), Num(2)})) +
                               Store(Call("buffer_peek", {Var("global.b"), Num(4), Num(8)}), "global.py");
    std::string act = fallen;
    for (auto [w, h] : {std::pair{-20.0, -20.0}, {20.0, -20.0}, {-20.0, 20.0}})
        act += Do(Call("physics_particle_delete_region_box", {Num(610), Var("global.py"), Num(w), Num(h)}));
    const std::string look = Print("kept:", Call("physics_particle_count", {})) + fallen +
                             Do(Call("physics_particle_delete_region_box", {Num(610), Var("global.py"), Num(20), Num(20)}));
    const std::string report = Print("left:", Call("physics_particle_count", {})) + Print("alive:", Num(1)) + Num(0) +
                               "    call.i game_end 1\n    popz.v\n";
    const std::string program = ".code ctrl_create\n" + MakeWorld() + create + ".code ctrl_step\n" + CountFrame() +
                                AtFrame(2, "act", act) + AtFrame(4, "look", look) + AtFrame(6, "report", report);
    BytecodeRunOptions options;
    options.timeoutSeconds = 120;
    const BytecodeRun r = RunBytecodeGame(program, GuardRoom(), options);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    auto seen = Figures(r.output);
    ASSERT_EQ(seen["alive"], 1) << r.output;
    EXPECT_EQ(seen["kept"], 3) << r.output;
    EXPECT_EQ(seen["left"], 0) << r.output;
}

// A motor with a negative maximum torque or force would drive its body round ever faster instead
// of holding it: every joint kind, made so or set so, takes 0 and says so.
TEST(PhysicsGuardsRun, NegativeMotorLimitsAreReportedAndTakenAsZeroByEveryJointKind) {
    const std::string b = Num(kGuardBoxId), b2 = Num(kGuardBox2Id), fl = Num(kGuardFloorId), far = Num(kGuardFarId);
    const std::string z = Num(0), on = Num(1);
    std::string c;
    // The boxes pinned at their centres to the floor by motors of speed 0: nothing turns them.
    c += Store(Call("physics_joint_revolute_create", {fl, b, Num(100), Num(100), z, z, z, Num(-10), z, on, z}), "global.r");
    c += Do(Call("physics_joint_wheel_create", {fl, b2, Num(160), Num(100), z, on, on, Num(-10), z, Num(4), Num(0.7), z}));
    c += Do(Call("physics_joint_prismatic_create", {fl, far, Num(2000), Num(-500), on, z, z, z, z, Num(-3), z, on, z}));
    c += Do(Call("physics_joint_friction_create", {fl, far, Num(2000), Num(-500), Num(-4), Num(-5), z}));
    c += Do(Call("physics_joint_set_value", {Var("global.r"), Num(10), Num(-6)}));
    c += Print("maxtorque:", Call("physics_joint_get_value", {Var("global.r"), Num(10)}));
    const std::string spin = Print("boxrot:", Var("(" + std::to_string(kGuardBoxId) + ").@phy_rotation")) +
                             Print("box2rot:", Var("(" + std::to_string(kGuardBox2Id) + ").@phy_rotation"));
    const BytecodeRun r = RunGuards(c, 60, spin);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const char* message : {"physics_joint_revolute_create: the maximum force or torque -10 must not be negative, 0 is used",
                                "physics_joint_wheel_create: the maximum force or torque -10 must not be negative, 0 is used",
                                "physics_joint_prismatic_create: the maximum force or torque -3 must not be negative, 0 is used",
                                "physics_joint_friction_create: the maximum force or torque -4 must not be negative, 0 is used",
                                "physics_joint_friction_create: the maximum force or torque -5 must not be negative, 0 is used",
                                "physics_joint_set_value: the maximum force or torque -6 must not be negative, 0 is used"})
        EXPECT_NE(r.output.find(message), std::string::npos) << message << "\n" << r.output;
    auto seen = Figures(r.output);
    ASSERT_EQ(seen["alive"], 1) << r.output;
    EXPECT_EQ(seen["maxtorque"], 0) << r.output;
    EXPECT_NEAR(seen["boxrot"], 0, 1) << r.output;
    EXPECT_NEAR(seen["box2rot"], 0, 1) << r.output;
}

// A wheel's joint speed is how fast the wheel turns against its axle body: its motor, strong
// enough, holds it at the motor's speed while the wheel hangs still on its spring.
TEST(PhysicsGuardsRun, AWheelJointsSpeedIsTheWheelsTurningSpeed) {
    const std::string z = Num(0), on = Num(1);
    const std::string c = Store(Call("physics_joint_wheel_create", {Num(kGuardFloorId), Num(kGuardBox2Id), Num(160), Num(100), z, on, on,
                                                                    Num(1000), Num(3), Num(4), Num(0.7), z}),
                                "global.w");
    const BytecodeRun r = RunGuards(c, 30, Print("wheelspeed:", Call("physics_joint_get_value", {Var("global.w"), Num(12)})));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    auto seen = Figures(r.output);
    ASSERT_EQ(seen["alive"], 1) << r.output;
    EXPECT_NEAR(seen["wheelspeed"], 3, 0.01) << r.output;
}

// Densities and sizes the world cannot use are refused with a line each and change nothing; the
// lines show their numbers in full and name what is wrong with them.
TEST(PhysicsGuardsRun, RefusedSizesDensitiesAndCountsSayWhatIsWrong) {
    const std::string box = std::to_string(kGuardBoxId);
    std::string c;
    c += Print("massbefore:", Var("(" + box + ").@phy_mass"));
    c += Do(Call("physics_fixture_set_density", {Var("global.f"), Num(-1)}));
    c += "    push.d " + box + "\n    conv.d.i\n    pushenv withend\nwithbody:\n";
    c += Do(Call("physics_set_density", {Num(0), Num(-2)}));
    c += "withend:\n    popenv withbody\n";
    c += Print("massafter:", Var("(" + box + ").@phy_mass"));
    c += Print("radiusbefore:", Call("physics_particle_get_radius", {}));
    for (double v : {0.0, -1.0}) {
        c += Do(Call("physics_particle_set_radius", {Num(v)}));
        c += Do(Call("physics_particle_set_density", {Num(v)}));
    }
    c += Print("radiusafter:", Call("physics_particle_get_radius", {}));
    c += Do(Call("physics_world_update_iterations", {Num(-1e308) + Num(10) + "    mul.v.v\n"}));
    c += Do(Call("physics_world_gravity", {Num(1000001), Num(100)}));
    // A polygon with a point far past the world's reach.
    c += Store(Call("physics_fixture_create", {}), "global.p");
    c += Do(Call("physics_fixture_set_polygon_shape", {Var("global.p")}));
    for (auto [x, y] : {std::pair{0.0, 0.0}, {20.0, 0.0}, {20.0, 1e30}}) c += Do(Call("physics_fixture_add_point", {Var("global.p"), Num(x), Num(y)}));
    c += Print("bound:", Call("physics_fixture_bind", {Var("global.p"), Num(kGuardFarId)}));
    const BytecodeRun r = RunGuards(c, 45);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const char* message : {"physics_fixture_set_density: the value -1 must not be negative",
                                "physics_set_density: the value -2 must not be negative",
                                "physics_particle_set_radius: the value 0 must be greater than 0",
                                "physics_particle_set_radius: the value -1 must be greater than 0",
                                "physics_particle_set_density: the value 0 must be greater than 0",
                                "physics_particle_set_density: the value -1 must be greater than 0",
                                "physics_world_update_iterations: the value must be a finite number",
                                "physics_world_gravity: the value 1000001 is out of the physics world's range (at most 1000000 in magnitude)",
                                "physics_fixture_bind: the shape reaches too far from its body"})
        EXPECT_NE(r.output.find(message), std::string::npos) << message << "\n" << r.output;
    for (const char* wrong : {"more than a frame can run", "Too few vertices"}) EXPECT_EQ(r.output.find(wrong), std::string::npos) << r.output;
    auto seen = Figures(r.output);
    ASSERT_EQ(seen["alive"], 1) << r.output;
    EXPECT_EQ(seen["massbefore"], 4) << r.output;
    EXPECT_EQ(seen["massafter"], 4) << r.output;
    EXPECT_EQ(seen["radiusafter"], seen["radiusbefore"]) << r.output;
    EXPECT_GT(seen["radiusafter"], 0) << r.output;
    EXPECT_EQ(seen["bound"], -1) << r.output;
    // The gravity stayed as it was: the boxes fell onto the floor.
    EXPECT_NEAR(seen["boxy"], 280, 1) << r.output;
}

}  // namespace physics_guards_run
