// A whole run of runner-bytecode through room changes: which events, creation codes and states a
// persistent room and a persistent instance keep when they are left and entered again (room_goto,
// room_restart, game_restart), and which view cameras a room's Room End event still finds.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "world/objects/object_definition.h"

namespace {

using namespace gamedata::zasm;

Code Show(const Code& text) { return Do(Call("show_debug_message", {text})); }
Code Text(const Code& value) { return Call("string", {value}); }
Code Join(std::initializer_list<Code> parts) {
    Code out;
    bool first = true;
    for (const Code& p : parts) {
        out += p;
        if (!first) out += Line("add.v.v");
        first = false;
    }
    return out;
}

// Code entries, in the order of their ".code" lines below.
enum PersistenceCode : int32_t { kInit, kCtlCreate, kCtlStep, kCtlRoomStart, kCtlRoomEnd, kACreate, kAStep, kBCreate, kRoom0Code, kRoom1Code };

// Objects: the persistent controller, A (steps x on) and B. Rooms as the test below describes.
bytecode::GameParts TwoRoomParts() {
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0, 1};
        h.gameSpeed = 1000;
        h.lastInstanceId = 100003;
    };
    parts.chunks = [](datafile::Writer& w) {
        datafile::ObjectRecord ctl, a, b;
        ctl.name = "obj_ctl";
        ctl.persistent = true;
        ctl.events = {{EVENT_CREATE, 0, kCtlCreate}, {EVENT_STEP, 0, kCtlStep}, {EVENT_OTHER, 4, kCtlRoomStart}, {EVENT_OTHER, 5, kCtlRoomEnd}};
        a.name = "obj_a";
        a.events = {{EVENT_CREATE, 0, kACreate}, {EVENT_STEP, 0, kAStep}};
        b.name = "obj_b";
        b.events = {{EVENT_CREATE, 0, kBCreate}};
        datafile::WriteObjects(w, {ctl, a, b}, 17);
        datafile::RoomRecord r0, r1;
        r0.name = "rm_0";
        r0.persistent = true;
        r0.creationCode = kRoom0Code;
        datafile::RoomInstanceRecordInfo ic, ia, ib;
        ic.object = 0;
        ic.id = 100001;
        ia.object = 1;
        ia.id = 100002;
        r0.instances = {ic, ia};
        r0.roomFormat = 2;
        datafile::RoomLayerRecord inst, bg;
        inst.name = "Inst";
        inst.id = 5;
        inst.depth = 50;
        inst.instanceIds = {100001, 100002};
        bg.name = "Bg";
        bg.id = 6;
        bg.depth = 100;
        r0.layers = {inst, bg};
        r1.name = "rm_1";
        r1.enableViews = true;
        r1.views[0].enabled = true;
        r1.creationCode = kRoom1Code;
        ib.object = 2;
        ib.id = 100003;
        r1.instances = {ib};
        datafile::WriteRooms(w, {r0, r1});
    };
    return parts;
}

// Room 0 (persistent, layer "Inst" holding the persistent controller and instance A) and room 1
// (views on, not persistent): the controller walks 0 -> 1 -> 0, restarts room 0, restarts the game
// and ends. Its Room Start prints the room, A's count, the step, its layer and depth and the id of
// the layer named "Inst"; its Room End prints the width of view 0's camera.
TEST(RoomPersistenceRun, PersistentRoomsAndInstancesKeepTheirStateAndViewCamerasGoAtRoomEnd) {
    const Code ctlStep =
        ".code ctl_step\n" + Inc("global.t", 1) +
        If(Cmp(Get("global.t"), "eq", Num(3)), Do(Call("room_goto", {Num(1)}))) +
        If(Cmp(Get("global.t"), "eq", Num(5)), Do(Call("room_goto", {Num(0)}))) +
        If(Cmp(Get("global.t"), "eq", Num(7)), Do(Call("room_restart"))) +
        If(Cmp(Get("global.t"), "eq", Num(9)), Do(Call("game_restart"))) +
        If(Cmp(Get("global.t"), "eq", Num(12)), Do(Call("game_end", {Num(0)})));
    const std::string program =
        ".code init\n.glob\n" + Put("global.t", Num(0)) +
        ".code ctl_create\n" + Show(Str("ctl create")) + ctlStep +
        ".code ctl_rs\n" + Show(Join({Str("rs "), Text(Get("self.@room")), Str(" n="), Text(Call("instance_number", {Num(1)})),
                                     Str(" t="), Text(Get("global.t")), Str(" layer="), Call("layer_get_name", {Get("self.@layer")}), Str(" d="), Text(Get("self.@depth")), Str(" inst="), Text(Call("layer_get_id", {Str("Inst")}))})) +
        If(Cmp(Call("instance_number", {Num(1)}), "gt", Num(0)), Show(Join({Str("ax "), Text(Get("(1).@x"))}))) +
        ".code ctl_re\n" + Show(Join({Str("re "), Text(Get("self.@room")), Str(" camw="), Text(Call("camera_get_view_width", {Call("view_get_camera", {Num(0)})}))})) +
        ".code a_create\n" + Show(Str("a create")) +
        ".code a_step\n" + Inc("self.@x", 1) +
        ".code b_create\n" + Show(Str("b create")) +
        ".code rc0\n" + Show(Str("rc0")) +
        ".code rc1\n" + Show(Str("rc1"));
    const bytecode::GameParts parts = TwoRoomParts();
    BytecodeRunOptions options;
    options.draw = true;  // a headless run ends after the first room's creation code
    options.timeoutSeconds = 30;
    const BytecodeRun run = RunBytecodeGame(program, parts, options);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> lines;
    std::istringstream in(run.output);
    for (std::string line; std::getline(in, line);)
        for (const char* prefix : {"ctl ", "a ", "b ", "rc", "rs ", "ax ", "re "})
            if (line.rfind(prefix, 0) == 0) {
                lines.push_back(line);
                break;
            }
    const std::vector<std::string> expected{
        // Game start: the records' creates, the creation code, Room Start.
        "ctl create", "a create", "rc0", "rs 0 n=1 t=0 layer=Inst d=50 inst=5", "ax 0",
        // A persistent room keeps its view cameras past its Room End.
        "re 0 camw=640",
        // The carried controller gets a layer named like its own in a room without one.
        "b create", "rc1", "rs 1 n=0 t=3 layer=Inst d=50 inst=8",
        // A room that is not persistent has released its view cameras before its Room End runs.
        "re 1 camw=-1",
        // Room 0 again: no Create, no creation code; A where it was left (its step at t=3 was
        // passed over once the room change was asked for).
        "rs 0 n=1 t=5 layer=Inst d=50 inst=5", "ax 2", "re 0 camw=640",
        // room_restart of a persistent room keeps it as it is.
        "rs 0 n=1 t=7 layer=Inst d=50 inst=5", "ax 3", "re 0 camw=640",
        // game_restart starts everything afresh.
        "ctl create", "a create", "rc0", "rs 0 n=1 t=9 layer=Inst d=50 inst=5", "ax 0", "re 0 camw=640"};
    EXPECT_EQ(lines, expected) << run.output;
}

}  // namespace
