// Whole runs of runner-bytecode on writer-made rooms where bodies and particle groups fall onto
// chains, edges and boxes: a chain holds from both sides whichever way its points run, and a rigid
// particle group lands on edge, chain and box floors and rests there without bouncing up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "physics/physics_script.h"
#include "support/bytecode_game_run.h"
#include "world/objects/object_definition.h"

namespace physics_surfaces_run {

using physics_script::AtFrame;
using physics_script::Call;
using physics_script::CountFrame;
using physics_script::Do;
using physics_script::Figures;
using physics_script::Num;
using physics_script::Print;
using physics_script::Store;
using physics_script::Var;

struct Placed {
    const char* name;
    int32_t id;
    float x, y;
    std::vector<int32_t> partners;  // objects it has collision events with
};

// A room whose objects are the placed instances in order (object i is instance i) and a
// controller last (code entries 0 create, 1 step).
bytecode::GameParts SurfaceRoom(const std::vector<Placed>& placed) {
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0};
        h.gameSpeed = 60;
        h.lastInstanceId = 100100;
    };
    parts.chunks = [placed](datafile::Writer& w) {
        std::vector<std::optional<datafile::ObjectRecord>> objects;
        datafile::RoomRecord room;
        room.name = "rm_surfaces";
        room.speed = 60;
        for (size_t i = 0; i < placed.size(); ++i) {
            datafile::ObjectRecord o;
            o.name = placed[i].name;
            for (int32_t partner : placed[i].partners) o.events.push_back({EVENT_COLLISION, partner, -1});
            objects.push_back(o);
            datafile::RoomInstanceRecordInfo r;
            r.object = int32_t(i);
            r.id = placed[i].id;
            r.x = placed[i].x;
            r.y = placed[i].y;
            room.instances.push_back(r);
        }
        datafile::ObjectRecord ctrl;
        ctrl.name = "obj_ctrl";
        ctrl.events = {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 0, 1}};
        objects.push_back(ctrl);
        datafile::RoomInstanceRecordInfo r;
        r.object = int32_t(placed.size());
        r.id = 100099;
        room.instances.push_back(r);
        datafile::WriteObjects(w, objects, 15);
        datafile::WriteRooms(w, {room});
    };
    return parts;
}

// A new fixture in global.<name>.
std::string NewFixture(const std::string& name) { return Store(Call("physics_fixture_create", {}), "global." + name); }

// A chain of the points (pixels from the instance) bound to the instance.
std::string BindChain(int32_t id, bool loop, const std::vector<std::pair<double, double>>& points) {
    std::string c = NewFixture("chain");
    c += Do(Call("physics_fixture_set_chain_shape", {Var("global.chain"), Num(loop ? 1 : 0)}));
    for (auto [x, y] : points) c += Do(Call("physics_fixture_add_point", {Var("global.chain"), Num(x), Num(y)}));
    return c + Do(Call("physics_fixture_bind", {Var("global.chain"), Num(id)}));
}

std::string StartWorld() {
    std::string c = Store(Num(0), "global.frames");
    c += Do(Call("physics_world_create", {Num(0.1)}));
    return c + Do(Call("physics_world_gravity", {Num(0), Num(100)}));
}

std::string EndAt(int frame) { return AtFrame(frame, "theend", Num(0) + "    call.i game_end 1\n    popz.v\n"); }

enum ChainObject : int32_t { kLoopCw = 0, kBoxIn = 1, kBoxOut = 2, kLoopCcw = 3, kBoxCcw = 4, kOpen = 5, kBall = 6 };

TEST(PhysicsSurfacesRun, AChainHoldsFromBothSidesWhicheverWayItsPointsRun) {
    const std::vector<Placed> placed = {
        {"obj_loop_cw", 100001, 0, 0, {kBoxIn, kBoxOut}},
        {"obj_box_in", 100002, 300, 300, {kLoopCw}},
        {"obj_box_out", 100003, 300, 0, {kLoopCw}},
        {"obj_loop_ccw", 100004, 0, 0, {kBoxCcw}},
        {"obj_box_ccw", 100005, 800, 300, {kLoopCcw}},
        {"obj_open", 100006, 0, 0, {kBall}},
        {"obj_ball", 100007, 1300, 300, {kOpen}},
    };
    std::string c = StartWorld();
    // A loop running clockwise on the screen with a box inside and one above it, a loop running
    // the other way with a box inside, and an open chain running right to left under a ball.
    c += BindChain(100001, true, {{100, 100}, {500, 100}, {500, 400}, {100, 400}});
    c += BindChain(100004, true, {{600, 100}, {600, 400}, {1000, 400}, {1000, 100}});
    c += BindChain(100006, false, {{1500, 400}, {1300, 400}, {1100, 400}});
    c += NewFixture("box");
    c += Do(Call("physics_fixture_set_box_shape", {Var("global.box"), Num(10), Num(10)}));
    c += Do(Call("physics_fixture_set_density", {Var("global.box"), Num(1)}));
    for (int32_t id : {100002, 100003, 100005}) c += Do(Call("physics_fixture_bind", {Var("global.box"), Num(id)}));
    c += NewFixture("ball");
    c += Do(Call("physics_fixture_set_circle_shape", {Var("global.ball"), Num(10)}));
    c += Do(Call("physics_fixture_set_density", {Var("global.ball"), Num(1)}));
    c += Do(Call("physics_fixture_bind", {Var("global.ball"), Num(100007)}));
    std::string report;
    for (auto [label, id] : {std::pair{"in", 100002}, {"out", 100003}, {"ccw", 100005}, {"ball", 100007}})
        report += Print(std::string(label) + ":", Var("(" + std::to_string(id) + ").@y"));
    const std::string program = ".code ctrl_create\n" + c + ".code ctrl_step\n" + CountFrame() +
                                AtFrame(100, "early", physics_script::Print("early:", Var("(100002).@y"))) +
                                AtFrame(120, "report", report) + EndAt(120);
    const BytecodeRun r = RunBytecodeGame(program, SurfaceRoom(placed));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    auto seen = Figures(r.output);
    ASSERT_TRUE(seen.count("in") && seen.count("ball")) << r.output;
    // 20 x 20 boxes and a ball of radius 10 rest on their chains' lines (the floors at 400, the
    // top of the first loop at 100).
    EXPECT_NEAR(seen["in"], 390, 0.5) << r.output;
    EXPECT_NEAR(seen["early"], seen["in"], 0.05) << r.output;
    EXPECT_NEAR(seen["out"], 90, 0.5) << r.output;
    EXPECT_NEAR(seen["ccw"], 390, 0.5) << r.output;
    EXPECT_NEAR(seen["ball"], 390, 0.5) << r.output;
}

// The centre y and velocity y of a particle group slot each frame, printed as "rg<slot> y vy".
std::string TraceGroup(int slot) {
    const std::string s = Num(slot);
    std::string c = physics_script::Text("rg" + std::to_string(slot) + " ");
    c += Call("physics_particle_group_get_centre_y", {s}) + "    call.i string 1\n    add.v.v\n";
    c += physics_script::Text(" ") + "    add.v.v\n";
    c += Call("physics_particle_group_get_vel_y", {s}) + "    call.i string 1\n    add.v.v\n";
    return c + "    call.i show_debug_message 1\n    popz.v\n";
}

struct Trace {
    std::vector<double> y, vy;
};
Trace ReadTrace(const std::string& output, int slot) {
    Trace t;
    for (const std::string& line : LinesStartingWith(output, "rg" + std::to_string(slot) + " ")) {
        double y = 0, vy = 0;
        if (std::sscanf(line.c_str() + 4, "%lf %lf", &y, &vy) == 2) {
            t.y.push_back(y);
            t.vy.push_back(vy);
        }
    }
    return t;
}

TEST(PhysicsSurfacesRun, ARigidParticleGroupRestsOnEdgeChainAndBoxFloors) {
    const std::vector<Placed> placed = {
        {"obj_edge", 100001, 0, 0, {}},
        {"obj_chain", 100002, 0, 0, {}},
        {"obj_floor", 100003, 1300, 410, {}},
    };
    std::string c = StartWorld();
    c += Do(Call("physics_particle_set_radius", {Num(4)}));
    c += NewFixture("edge");
    c += Do(Call("physics_fixture_set_edge_shape", {Var("global.edge"), Num(100), Num(400), Num(500), Num(400)}));
    c += Do(Call("physics_fixture_bind", {Var("global.edge"), Num(100001)}));
    c += BindChain(100002, false, {{600, 400}, {800, 400}, {1000, 400}});
    c += NewFixture("floor");
    c += Do(Call("physics_fixture_set_box_shape", {Var("global.floor"), Num(200), Num(10)}));
    c += Do(Call("physics_fixture_bind", {Var("global.floor"), Num(100003)}));
    // A 40 x 40 pixel rigid block above each floor.
    for (double x : {300.0, 800.0, 1300.0}) {
        c += Do(Call("physics_particle_group_begin", {Num(0), Num(2), Num(x), Num(300), Num(0), Num(0), Num(0), Num(0),
                                                      Num(0xFFFFFF), Num(1), Num(1), Num(0)}));
        c += Do(Call("physics_particle_group_box", {Num(20), Num(20), Num(0)}));
        c += Do(Call("physics_particle_group_end", {}));
    }
    const std::string program = ".code ctrl_create\n" + c + ".code ctrl_step\n" + CountFrame() + TraceGroup(0) + TraceGroup(1) +
                                TraceGroup(2) + EndAt(240);
    const BytecodeRun r = RunBytecodeGame(program, SurfaceRoom(placed));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (int slot = 0; slot < 3; ++slot) {
        SCOPED_TRACE("group " + std::to_string(slot));
        const Trace t = ReadTrace(r.output, slot);
        ASSERT_GE(t.y.size(), 200u) << r.output;
        // It landed: the block's centre rests about half its height above the floor's line at 400.
        const double rest = t.y.back();
        EXPECT_GT(rest, 370);
        EXPECT_LT(rest, 385);
        // Once it first came within a pixel of its rest it never rose again nor left its rest.
        // (The velocity read-out is the members' mean, which carries the floor's push into the
        // next step; the place is what shows a bounce.)
        const size_t landed = size_t(std::find_if(t.y.begin(), t.y.end(), [&](double y) { return y > rest - 1; }) - t.y.begin());
        ASSERT_LT(landed, size_t(120)) << "landed at frame " << landed;
        for (size_t i = landed + 1; i < t.y.size(); ++i) {
            EXPECT_GT(t.y[i] - t.y[i - 1], -0.1) << "frame " << i;
            EXPECT_NEAR(t.y[i], rest, 1) << "frame " << i;
        }
        EXPECT_GT(t.vy[landed - 1], 100) << "it came down";
    }
}

}  // namespace physics_surfaces_run
