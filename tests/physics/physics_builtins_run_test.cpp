// A whole run of runner-bytecode on a writer-made room whose data has no physics world: the
// controller's create code makes the world, describes fixtures and binds them to two boxes and a
// floor, joins the boxes, provokes the no-world and deleted-fixture errors, and makes particles
// and a group whose positions it reads into a buffer; the box then reads its materials, tests
// overlaps, is pushed up by an impulse and loses a fixture. Everything goes through the built-ins
// as the runner registers them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>

#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "support/bytecode_game_run.h"
#include "world/objects/object_definition.h"

namespace {

enum RunObject : int32_t { kRunCtrl = 0, kRunBox = 1, kRunFloor = 2, kRunBox2 = 3 };

std::string Num(double v) {
    std::ostringstream s;
    s << "    push.d " << v << "\n    conv.d.v\n";
    return s.str();
}
std::string Var(const std::string& name) { return "    push.v " + name + "\n"; }
std::string Text(const std::string& t) { return "    push.s \"" + t + "\"\n    conv.s.v\n"; }
// A call with its arguments (each a push) pushed last first; leaves the result on the stack.
std::string Call(const std::string& name, std::initializer_list<std::string> args) {
    std::string code;
    for (auto it = std::rbegin(args); it != std::rend(args); ++it) code += *it;
    return code + "    call.i " + name + " " + std::to_string(args.size()) + "\n";
}
std::string Do(const std::string& call) { return call + "    popz.v\n"; }
std::string Print(const std::string& label, const std::string& value) {
    return Text(label) + value + "    call.i string 1\n    add.v.v\n    call.i show_debug_message 1\n    popz.v\n";
}

std::string ControllerCreate() {
    std::string c;
    c += Do(Call("physics_world_gravity", {Num(0), Num(10)}));  // no world yet
    c += Do(Call("physics_world_create", {Num(0.1)}));
    c += Do(Call("physics_world_gravity", {Num(0), Num(100)}));
    // A 20 x 20 pixel box fixture for both boxes, a wide static floor.
    c += Call("physics_fixture_create", {}) + "    pop.v.v global.f\n";
    c += Do(Call("physics_fixture_set_box_shape", {Var("global.f"), Num(10), Num(10)}));
    c += Do(Call("physics_fixture_set_density", {Var("global.f"), Num(0.5)}));
    c += Do(Call("physics_fixture_set_friction", {Var("global.f"), Num(0.25)}));
    c += Do(Call("physics_fixture_set_restitution", {Var("global.f"), Num(0.125)}));
    c += Print("bind:", Call("physics_fixture_bind", {Var("global.f"), Num(kRunBox)}));
    c += Print("bind2:", Call("physics_fixture_bind", {Var("global.f"), Num(kRunBox2)}));
    c += Call("physics_fixture_create", {}) + "    pop.v.v global.g\n";
    c += Do(Call("physics_fixture_set_box_shape", {Var("global.g"), Num(200), Num(10)}));
    c += Print("floor:", Call("physics_fixture_bind", {Var("global.g"), Num(kRunFloor)}));
    // A second fixture on the first box, a small square polygon, bound with an offset.
    c += Call("physics_fixture_create", {}) + "    pop.v.v global.p\n";
    c += Do(Call("physics_fixture_set_polygon_shape", {Var("global.p")}));
    for (auto [x, y] : {std::pair{-5, -5}, {5, -5}, {5, 5}, {-5, 5}})
        c += Do(Call("physics_fixture_add_point", {Var("global.p"), Num(x), Num(y)}));
    c += Do(Call("physics_fixture_set_density", {Var("global.p"), Num(0.5)}));
    c += Print("ext:", Call("physics_fixture_bind_ext", {Var("global.p"), Num(100002), Num(0), Num(0)}));
    // The boxes joined at their centres, 40 pixels apart.
    c += Call("physics_joint_distance_create", {Num(100002), Num(100003), Num(100), Num(100), Num(140), Num(100), Num(0)}) +
         "    pop.v.v global.j\n";
    c += Print("joint:", Var("global.j"));
    c += Print("anchor:", Call("physics_joint_get_value", {Var("global.j"), Num(2)}));
    // A deleted fixture is gone for every built-in.
    c += Do(Call("physics_fixture_delete", {Var("global.f")}));
    c += Print("gone:", Call("physics_fixture_bind", {Var("global.f"), Num(kRunBox)}));
    // One particle, a 20 x 20 pixel block as a group, and their positions read into a buffer.
    c += Do(Call("physics_particle_set_radius", {Num(2)}));
    c += Print("radius:", Call("physics_particle_get_radius", {}));
    c += Print("particle:", Call("physics_particle_create", {Num(0), Num(300), Num(50), Num(0), Num(0), Num(0xFFFFFF), Num(1), Num(0)}));
    c += Do(Call("physics_particle_group_begin",
                 {Num(0), Num(0), Num(300), Num(100), Num(0), Num(0), Num(0), Num(0), Num(0xFF), Num(1), Num(1), Num(0)}));
    c += Do(Call("physics_particle_group_box", {Num(10), Num(10), Num(0)}));
    c += Call("physics_particle_group_end", {}) + "    pop.v.v global.s\n";
    c += Print("slot:", Var("global.s"));
    c += Print("group:", Call("physics_particle_group_count", {Var("global.s")}));
    c += Print("count:", Call("physics_particle_count", {}));
    c += Call("buffer_create", {Num(8), Num(1), Num(1)}) + "    pop.v.v global.b\n";
    c += Print("data:", Call("physics_particle_get_data", {Var("global.b"), Num(2)}));  // positions
    c += Print("px:", Call("buffer_peek", {Var("global.b"), Num(0), Num(8)}));
    c += Print("py:", Call("buffer_peek", {Var("global.b"), Num(4), Num(8)}));
    c += Do(Call("physics_particle_group_get_data", {Var("global.s"), Var("global.b"), Num(2)}));
    c += Print("gy:", Call("buffer_peek", {Var("global.b"), Num(4), Num(8)}));
    return c;
}

// The first box's step: it counts frames, reads and acts at frame 30 and reports at 36.
std::string BoxStep() {
    std::string c = Var("self.frames") + "    push.d 1\n" + "    add.d.v\n    pop.v.v self.frames\n";
    c += Var("self.frames") + "    push.d 30\n" + "    set.d.v eq\n    bf later\n";
    c += Print("rest:", Var("self.@y"));
    c += Print("density:", Call("physics_get_density", {Num(0)}));
    c += Print("friction:", Call("physics_get_friction", {Num(0)}));
    c += Print("restitution:", Call("physics_get_restitution", {Num(0)}));
    c += Print("unknown:", Call("physics_get_density", {Num(7)}));
    c += Print("overlap:", Call("physics_test_overlap", {Var("self.@x"), Var("self.@y") + Num(5) + "    add.v.v\n", Num(0), Num(kRunFloor)}));
    c += Print("clear:", Call("physics_test_overlap", {Var("self.@x"), Var("self.@y") + Num(-60) + "    add.v.v\n", Num(0), Num(kRunFloor)}));
    c += Do(Call("physics_apply_impulse", {Var("self.@x"), Var("self.@y"), Num(0), Num(-150)}));
    c += Print("removed:", Call("physics_remove_fixture", {Num(-1), Num(1)}));
    c += Print("again:", Call("physics_remove_fixture", {Num(-1), Num(1)}));
    c += "later:\n";
    c += Var("self.frames") + "    push.d 36\n" + "    set.d.v eq\n    bf done\n";
    c += Print("up:", Var("self.@y"));
    c += Num(0) + "    call.i game_end 1\n    popz.v\n";
    c += "done:\n";
    return c;
}

TEST(PhysicsBuiltinsRun, AScriptMakesTheWorldBindsFixturesJoinsAndPushes) {
    const std::string program = ".code ctrl_create\n" + ControllerCreate() + ".code box_step\n" + BoxStep() +
                                ".code box_create\n" + Num(0) + "    pop.v.v self.frames\n";
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0};
        h.gameSpeed = 60;
        h.lastInstanceId = 100010;
    };
    parts.chunks = [](datafile::Writer& w) {
        datafile::ObjectRecord ctrl, box, floor, box2;
        ctrl.name = "obj_ctrl";
        ctrl.events = {{EVENT_CREATE, 0, 0}};
        // Bodies collide only with objects they have collision events with.
        box.name = "obj_box";
        box.events = {{EVENT_CREATE, 0, 2}, {EVENT_STEP, 0, 1}, {EVENT_COLLISION, kRunFloor, -1}};
        floor.name = "obj_floor";
        floor.events = {{EVENT_COLLISION, kRunBox, -1}, {EVENT_COLLISION, kRunBox2, -1}};
        box2.name = "obj_box2";
        box2.events = {{EVENT_COLLISION, kRunFloor, -1}};
        datafile::WriteObjects(w, {ctrl, box, floor, box2}, 15);
        datafile::RoomRecord room;
        room.name = "rm_script_physics";
        room.speed = 60;
        const auto at = [](int32_t object, int32_t id, float x, float y) {
            datafile::RoomInstanceRecordInfo r;
            r.object = object;
            r.id = id;
            r.x = x;
            r.y = y;
            return r;
        };
        // The controller comes last: its create code binds the others' instances.
        room.instances = {at(kRunBox, 100002, 100, 100), at(kRunBox2, 100003, 140, 100), at(kRunFloor, 100004, 100, 200),
                          at(kRunCtrl, 100005, 0, 0)};
        datafile::WriteRooms(w, {room});
    };
    const BytecodeRun r = RunBytecodeGame(program, parts);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::map<std::string, double> seen;
    std::stringstream s(r.output);
    for (std::string line; std::getline(s, line);) {
        const size_t colon = line.find(':');
        if (colon != std::string::npos && colon + 1 < line.size() && line.find(' ') == std::string::npos)
            seen[line.substr(0, colon)] = std::atof(line.c_str() + colon + 1);
    }
    const std::map<std::string, double> expected = {
        {"bind", 0},     {"bind2", 0},        {"floor", 0},         {"ext", 1},     {"joint", 1}, {"anchor", 140},
        {"gone", -1},    {"density", 0.5},    {"friction", 0.25},   {"unknown", 0}, {"overlap", 1},
        {"clear", 0},    {"removed", 1},      {"again", 0},         {"restitution", 0.125},
        {"radius", 2}, {"particle", 0}, {"slot", 0},         {"data", -1},         {"px", 300},    {"py", 50},
    };
    for (const auto& [label, value] : expected) {
        ASSERT_TRUE(seen.count(label)) << label << "\n" << r.output;
        EXPECT_NEAR(seen[label], value, 0.01) << label << "\n" << r.output;
    }
    // The group's particles lie in its 20 x 20 block around (300, 100), after the single one.
    ASSERT_TRUE(seen.count("group") && seen.count("count") && seen.count("gy")) << r.output;
    EXPECT_GT(seen["group"], 3) << r.output;
    EXPECT_EQ(seen["count"], seen["group"] + 1) << r.output;
    EXPECT_NEAR(seen["gy"], 100, 10) << r.output;
    // The boxes fell 70 pixels onto the floor (its top at 190) within 30 frames under (0, 100) and the impulse lifted the first.
    ASSERT_TRUE(seen.count("rest") && seen.count("up")) << r.output;
    EXPECT_NEAR(seen["rest"], 180, 2) << r.output;
    EXPECT_LT(seen["up"], seen["rest"] - 10) << r.output;
    for (const char* message : {"The current room does not have a physics world representation",
                                "The physics fixture does not exist"})
        EXPECT_NE(r.output.find(message), std::string::npos) << message << "\n" << r.output;
}

}  // namespace
