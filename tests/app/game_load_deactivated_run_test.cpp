// A whole run of runner-bytecode that saves and loads a game while instances are deactivated, then
// activates them: each must be back on its layer (drawn in its depth order) and reachable by its
// id, as it would be had the game never been saved. Two places keep deactivated instances over a
// load: the current room, and a persistent room that is entered again after the load.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"
#include "support/script_value_calls.h"

namespace {

using namespace gamedata::zasm;

// Room 0: the controller (persistent) and two things; room 1 (persistent): two more things. In
// each room the first thing is in front (depth -10) of the second (depth 10).
constexpr int32_t kFront0 = 100002, kBack0 = 100003, kFront1 = 100010, kBack1 = 100011;

using script_value_calls::ShowJoined;
Code AtStep(int step, const Code& body) { return If(Cmp(Get("global.steps"), "eq", Num(step)), body); }

TEST(GameLoadDeactivatedRun, InstancesDeactivatedWhenSavedComeBackWhole) {
    // The step count lives in a ds_map, which a load leaves alone, so that it goes on counting
    // through the load. Each draw event adds the thing's id to `global.drawn`, which the end step
    // empties: a step reads what the frame before it drew.
    const Code steps = Call("ds_map_find_value", {Get("global.m"), Str("steps")});
    const Code step =
        AtStep(1, Do(Call("room_goto", {Num(1)}))) +
        AtStep(2, Do(Call("instance_deactivate_object", {Num(kFront1)})) + Do(Call("room_goto", {Num(0)}))) +
        // Saved with kFront0 deactivated here and kFront1 deactivated in the room left behind.
        AtStep(3, Do(Call("instance_deactivate_object", {Num(kFront0)})) +
                      Put("global.buf", Call("buffer_create", {Num(1024), Num(1), Num(1)})) +
                      Do(Call("game_save_buffer", {Get("global.buf")})) +
                      Do(Call("buffer_seek", {Get("global.buf"), Num(0), Num(0)})) +
                      Do(Call("game_load_buffer", {Get("global.buf")}))) +
        AtStep(4, ShowJoined("current room, loaded deactivated:", Call("instance_exists", {Num(kFront0)})) +
                      Do(Call("instance_activate_object", {Num(kFront0)}))) +
        AtStep(5, ShowJoined("current room, drawn:", Get("global.drawn")) + Do(Call("room_goto", {Num(1)}))) +
        AtStep(6, ShowJoined("persistent room, loaded deactivated:", Call("instance_exists", {Num(kFront1)})) +
                      Do(Call("instance_activate_object", {Num(kFront1)})) +
                      ShowJoined("persistent room, activated by id:", Call("instance_exists", {Num(kFront1)}))) +
        AtStep(8, ShowJoined("persistent room, drawn:", Get("global.drawn")) + Put("global.reached", Num(0)) +
                      With(Num(kFront1), Put("global.reached", Num(1))) +
                      ShowJoined("persistent room, with(id) reaches it:", Get("global.reached")) + Do(Call("game_end")));
    const std::string program =
        ".code ctl_create\n" + Put("global.m", Call("ds_map_create")) +
        Do(Call("ds_map_add", {Get("global.m"), Str("steps"), Num(0)})) + Put("global.drawn", Str("")) +
        ".code ctl_begin\n" + Do(Call("ds_map_replace", {Get("global.m"), Str("steps"), Add(steps, Num(1))})) +
        Put("global.steps", steps) +
        ".code ctl_step\n" + step +
        ".code ctl_end\n" + Put("global.drawn", Str("")) +
        ".code thing_draw\n" +
        Put("global.drawn", Add(Get("global.drawn"), Add(Call("string", {Sub(Get("self.@id"), Num(100000))}), Str(",")))) +
        ".code front_depth\n" + Put("self.@depth", Num(-10)) +
        ".code back_depth\n" + Put("self.@depth", Num(10));
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0, 1};
        h.lastInstanceId = 100020;
        h.windowWidth = h.windowHeight = 32;
    };
    parts.chunks = [](datafile::Writer& w) {
        datafile::ObjectRecord ctl, thing;
        ctl.name = "obj_ctl";
        ctl.persistent = true;
        ctl.events = {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 1, 1}, {EVENT_STEP, 0, 2}, {EVENT_STEP, 2, 3}};
        thing.name = "obj_thing";
        thing.events = {{EVENT_DRAW, 0, 4}};
        auto placed = [](int32_t object, int32_t id, int32_t creationCode) {
            datafile::RoomInstanceRecordInfo i;
            i.object = object;
            i.id = id;
            i.creationCode = creationCode;
            return i;
        };
        datafile::RoomRecord first = NamedRoom("rm_first"), kept = NamedRoom("rm_kept");
        first.width = first.height = kept.width = kept.height = 32;
        first.instances = {placed(0, 100001, -1), placed(1, kFront0, 5), placed(1, kBack0, 6)};
        kept.instances = {placed(1, kFront1, 5), placed(1, kBack1, 6)};
        kept.persistent = true;
        datafile::WriteObjects(w, {ctl, thing}, 17);
        datafile::WriteRooms(w, {first, kept});
    };
    BytecodeRunOptions options;
    options.draw = true;
    options.timeoutSeconds = 60;
    const BytecodeRun run = RunBytecodeGame(program, parts, options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"current room, loaded deactivated:", "0"},
        {"current room, drawn:", "3,2,"},
        {"persistent room, loaded deactivated:", "0"},
        {"persistent room, activated by id:", "1"},
        {"persistent room, drawn:", "11,10,"},
        {"persistent room, with(id) reaches it:", "1"},
    };
    for (const auto& [label, value] : expected)
        EXPECT_EQ(LinesStartingWith(run.output, label), (std::vector<std::string>{label + value})) << run.output;
}

TEST(GameLoadDeactivatedRun, APersistentRoomsDeactivatedInstanceKeepsItsLayerOverASave) {
    // Room 0 (persistent) puts the thing on its layer "Other" (id 6). Step 1 deactivates the thing
    // and leaves for room 1, step 2 saves and loads the game there, step 3 goes back to room 0:
    // the thing must stand on "Other" again, deactivated and then activated, as it does when no
    // game is saved on the way.
    constexpr int32_t kThing = 100002;
    const Code steps = Call("ds_map_find_value", {Get("global.m"), Str("steps")});
    const Code step =
        AtStep(1, Do(Call("instance_deactivate_object", {Num(kThing)})) + Do(Call("room_goto", {Num(1)}))) +
        AtStep(2, Put("global.buf", Call("buffer_create", {Num(1024), Num(1), Num(1)})) +
                      Do(Call("game_save_buffer", {Get("global.buf")})) +
                      Do(Call("buffer_seek", {Get("global.buf"), Num(0), Num(0)})) +
                      Do(Call("game_load_buffer", {Get("global.buf")}))) +
        AtStep(3, Do(Call("room_goto", {Num(0)}))) +
        AtStep(4, ShowJoined("deactivated, on its layer:", Call("layer_has_instance", {Num(6), Num(kThing)})) +
                      Do(Call("instance_activate_object", {Num(kThing)}))) +
        AtStep(5, With(Num(kThing), ShowJoined("activated, layer:", Get("self.@layer"))) + Do(Call("game_end")));
    const std::string program =
        ".code ctl_create\n" + Put("global.m", Call("ds_map_create")) +
        Do(Call("ds_map_add", {Get("global.m"), Str("steps"), Num(0)})) +
        ".code ctl_begin\n" + Do(Call("ds_map_replace", {Get("global.m"), Str("steps"), Add(steps, Num(1))})) +
        Put("global.steps", steps) +
        ".code ctl_step\n" + step;
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0, 1};
        h.lastInstanceId = 100010;
    };
    parts.chunks = [](datafile::Writer& w) {
        datafile::ObjectRecord ctl, thing;
        ctl.name = "obj_ctl";
        ctl.persistent = true;
        ctl.events = {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 1, 1}, {EVENT_STEP, 0, 2}};
        thing.name = "obj_thing";
        datafile::RoomInstanceRecordInfo c, t;
        c.object = 0;
        c.id = 100001;
        t.object = 1;
        t.id = kThing;
        datafile::RoomRecord kept = NamedRoom("rm_kept"), other = NamedRoom("rm_other");
        kept.persistent = true;
        kept.roomFormat = 2;
        kept.instances = {c, t};
        datafile::RoomLayerRecord inst, side;
        inst.name = "Inst";
        inst.id = 5;
        inst.depth = 50;
        inst.instanceIds = {100001};
        side.name = "Other";
        side.id = 6;
        side.depth = 60;
        side.instanceIds = {kThing};
        kept.layers = {inst, side};
        datafile::WriteObjects(w, {ctl, thing}, 17);
        datafile::WriteRooms(w, {kept, other});
    };
    BytecodeRunOptions options;
    options.timeoutSeconds = 60;
    const BytecodeRun run = RunBytecodeGame(program, parts, options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "deactivated, on its layer:"),
              (std::vector<std::string>{"deactivated, on its layer:1"})) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "activated, layer:"), (std::vector<std::string>{"activated, layer:6"})) << run.output;
}

}  // namespace
