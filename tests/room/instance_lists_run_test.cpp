// Whole headless runs of runner-bytecode on instances whose move between lists waits while the
// room's lists change under it: destroyed instances whose Destroy event moves them between the
// room's active and deactivated lists before the purge (the flag changes at once, the move waits,
// and the purge must take each instance out of the list that really holds it), and instances of a
// persistent room changed as it is left. The sanitizer build shows a miss as a use after free in
// the walk of the lists that comes next.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace instance_lists_run {

using namespace gamedata::zasm;

constexpr int kTargetSelf = -1, kTargetAll = -3;

Code Show(const Code& text) { return Do(Call("show_debug_message", {text})); }
Code Text(const Code& value) { return Call("string", {value}); }
Code Join(std::initializer_list<Code> parts) {
    Code out;
    for (const Code& part : parts) out = out.empty() ? part : Add(out, part);
    return out;
}

// "number=N exists=E all=A": obj_a's count, whether the placed instance is still found, and how
// many active instances the room holds.
Code Census() {
    return Join({Str("number="), Text(Call("instance_number", {Num(0)})), Str(" exists="),
                 Text(Call("instance_exists", {Num(kOneObjectInstanceId)})), Str(" all="),
                 Text(Call("instance_number", {Num(kTargetAll)}))});
}

struct DestroyEventCase {
    const char* name;
    Code destroyEvent;
};

// The placed instance destroys itself in its Create event, before the room's first purge; its
// Destroy event deactivates it (or more). The Game Start pass then walks the active list, and the
// room's creation code counts what is left and ends the headless run.
TEST(InstanceListsRun, AnInstanceDeactivatedInItsDestroyEventLeavesTheRoomAtTheFirstPurge) {
    const Code deactivateAll = Do(Call("instance_deactivate_all", {Num(0)}));
    const std::vector<DestroyEventCase> cases = {
        {"deactivate_all", deactivateAll},
        {"deactivate_self", Do(Call("instance_deactivate_object", {Num(kTargetSelf)}))},
        {"deactivate_by_object", Do(Call("instance_deactivate_object", {Num(0)}))},
        {"deactivate_and_change", deactivateAll + Do(Call("instance_change", {Num(1), Num(0)}))},
    };
    for (const DestroyEventCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string program = ".code a_create\n" + Do(Call("instance_destroy")) + ".code a_destroy\n" +
                                    c.destroyEvent + ".code room_code\n" + Show(Add(Str("@ "), Census()));
        bytecode::GameParts parts = OneRoomGameParts([](datafile::Writer& w) {
            datafile::ObjectRecord a, b;
            a.name = "obj_a";
            a.events = {{EVENT_CREATE, 0, 0}, {EVENT_DESTROY, 0, 1}};
            b.name = "obj_b";
            datafile::RoomRecord room = NamedRoom("rm_purge");
            room.creationCode = 2;
            WritePlacedObjectWorld(w, {a, b}, room);
        });
        const BytecodeRun run = RunBytecodeGame(program, parts, SealedHeadlessRun());
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(LinesStartingWith(run.output, "@ "), std::vector<std::string>{"@ number=0 exists=0 all=0"}) << run.output;
    }
}

// The mirror: an instance already in the deactivated list is destroyed with its layer's instances in
// the controller's Room End event, as the game ends, and activates itself in its Destroy event. The
// controller's Game End event walks the deactivated list (instance_activate_all) and counts, and
// the room then goes with its lists.
TEST(InstanceListsRun, ADeactivatedInstanceActivatedInItsDestroyEventLeavesTheDeactivatedList) {
    const Code ctlStep = Inc("global.t", 1) +
                         If(Cmp(Get("global.t"), "eq", Num(1)), Do(Call("instance_deactivate_object", {Num(0)}))) +
                         If(Cmp(Get("global.t"), "eq", Num(2)), Do(Call("game_end")));
    const std::string program = ".code ctl_create\n" + Put("global.t", Num(0)) + ".code ctl_step\n" + ctlStep +
                                ".code ctl_room_end\n" + Do(Call("layer_destroy_instances", {Str("Inst")})) +
                                ".code ctl_game_end\n" + Do(Call("instance_activate_all")) + Show(Add(Str("@ "), Census())) +
                                ".code a_destroy\n" + Do(Call("instance_activate_object", {Num(kTargetSelf)}));
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0};
        h.lastInstanceId = kOneObjectInstanceId + 1;
    };
    parts.chunks = [](datafile::Writer& w) {
        datafile::ObjectRecord a, ctl;
        a.name = "obj_a";
        a.events = {{EVENT_DESTROY, 0, 4}};
        ctl.name = "obj_ctl";
        ctl.events = {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 0, 1}, {EVENT_OTHER, 5, 2}, {EVENT_OTHER, 3, 3}};
        datafile::WriteObjects(w, {a, ctl}, 17);
        datafile::RoomRecord room = NamedRoom("rm_layers");
        datafile::RoomInstanceRecordInfo placed, controller;
        placed.object = 0;
        placed.id = kOneObjectInstanceId;
        controller.object = 1;
        controller.id = kOneObjectInstanceId + 1;
        room.instances = {placed, controller};
        room.roomFormat = 2;
        datafile::RoomLayerRecord inst, ctlLayer;
        inst.name = "Inst";
        inst.id = 5;
        inst.depth = 50;
        inst.instanceIds = {kOneObjectInstanceId};
        ctlLayer.name = "Ctl";
        ctlLayer.id = 6;
        ctlLayer.instanceIds = {kOneObjectInstanceId + 1};
        room.layers = {inst, ctlLayer};
        datafile::WriteRooms(w, {room});
    };
    BytecodeRunOptions options = SealedHeadlessRun();
    options.timeoutSeconds = 60;
    const BytecodeRun run = RunBytecodeGame(program, parts, options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The controller is left.
    EXPECT_EQ(LinesStartingWith(run.output, "@ "), std::vector<std::string>{"@ number=0 exists=0 all=1"}) << run.output;
}

// A copy made in the Destroy event of an instance that has just deactivated itself is a new live
// instance of the active list: it takes neither the source's destroy nor its deactivation along, so
// it is counted, activation leaves it where it is, and a script can destroy it (without events:
// the copy's own Destroy event would make the next copy).
TEST(InstanceListsRun, ACopyMadeByADeactivatedDestroyedInstanceIsLive) {
    const Code copyCensus = Join({Str("number="), Text(Call("instance_number", {Num(0)})), Str(" copy="),
                                  Text(Call("instance_exists", {Get("global.c")})), Str(" all="),
                                  Text(Call("instance_number", {Num(kTargetAll)}))});
    const std::string program =
        ".code a_create\n" + Do(Call("instance_destroy")) + ".code a_destroy\n" +
        Do(Call("instance_deactivate_object", {Num(kTargetSelf)})) + Put("global.c", Call("instance_copy", {Num(0)})) +
        ".code room_code\n" + Show(Add(Str("@ "), copyCensus)) + Do(Call("instance_activate_all")) +
        Show(Add(Str("@ "), copyCensus)) + Do(Call("instance_destroy", {Get("global.c"), Num(0)})) + Show(Add(Str("@ "), copyCensus));
    bytecode::GameParts parts = OneRoomGameParts([](datafile::Writer& w) {
        datafile::ObjectRecord a;
        a.name = "obj_a";
        a.events = {{EVENT_CREATE, 0, 0}, {EVENT_DESTROY, 0, 1}};
        datafile::RoomRecord room = NamedRoom("rm_copy");
        room.creationCode = 2;
        WritePlacedObjectWorld(w, {a}, room);
    });
    const BytecodeRun run = RunBytecodeGame(program, parts, SealedHeadlessRun());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "@ "),
              (std::vector<std::string>{"@ number=1 copy=1 all=1", "@ number=1 copy=1 all=1", "@ number=0 copy=0 all=0"}))
        << run.output;
}

struct RoomEndCase {
    const char* name;
    uint32_t majorVersion;  // 1: a game of the older form, whose depth orders the active list
    const char* census;
};

// Room 0 (persistent) holds the persistent controller and an obj_b, whose Room End event changes
// it; the controller goes to room 1 and back and then counts. A change that waited for the next
// pass was applied to room 1's lists, which took the instance along and freed it with them while
// room 0 still held it.
TEST(InstanceListsRun, AnInstanceChangedAsItsPersistentRoomEndsStaysInThatRoom) {
    const std::vector<RoomEndCase> cases = {
        {"layered_form", 2, "@ a=1 b=0 depth=0 all=2"},
        // There the change of object also takes the new object's depth, and queues the move.
        {"older_form", 1, "@ a=1 b=0 depth=-10 all=2"},
    };
    const Code census =
        With(Num(kOneObjectInstanceId + 1), Put("global.d", Get("self.@depth"))) +
        Show(Join({Str("@ a="), Text(Call("instance_number", {Num(2)})), Str(" b="), Text(Call("instance_number", {Num(1)})),
                   Str(" depth="), Text(Get("global.d")), Str(" all="), Text(Call("instance_number", {Num(kTargetAll)}))}));
    const Code ctlStep = Inc("global.t", 1) + If(Cmp(Get("global.t"), "eq", Num(1)), Do(Call("room_goto", {Num(1)}))) +
                         If(Cmp(Get("global.t"), "eq", Num(2)), Do(Call("room_goto", {Num(0)}))) +
                         If(Cmp(Get("global.t"), "eq", Num(3)), census + Do(Call("game_end")));
    for (const RoomEndCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string program = ".code ctl_create\n" + Put("global.t", Num(0)) + ".code ctl_step\n" + ctlStep +
                                    ".code b_room_end\n" + Do(Call("instance_change", {Num(2), Num(0)}));
        bytecode::GameParts parts;
        parts.header = [&c](datafile::Gen8Info& h) {
            h.roomOrder = {0, 1};
            h.lastInstanceId = kOneObjectInstanceId + 1;
            h.majorVersion = c.majorVersion;
        };
        parts.chunks = [](datafile::Writer& w) {
            datafile::ObjectRecord ctl, b, a;
            ctl.name = "obj_ctl";
            ctl.persistent = true;
            ctl.events = {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 0, 1}};
            b.name = "obj_b";
            b.events = {{EVENT_OTHER, 5, 2}};
            a.name = "obj_a";
            a.depth = -10;
            datafile::WriteObjects(w, {ctl, b, a}, 17);
            datafile::RoomRecord kept = NamedRoom("rm_kept");
            kept.persistent = true;
            datafile::RoomInstanceRecordInfo controller, placed;
            controller.object = 0;
            controller.id = kOneObjectInstanceId;
            placed.object = 1;
            placed.id = kOneObjectInstanceId + 1;
            kept.instances = {controller, placed};
            datafile::WriteRooms(w, {kept, NamedRoom("rm_other")});
        };
        BytecodeRunOptions options = SealedHeadlessRun();
        options.timeoutSeconds = 60;
        const BytecodeRun run = RunBytecodeGame(program, parts, options);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(LinesStartingWith(run.output, "@ "), std::vector<std::string>{c.census}) << run.output;
    }
}

}  // namespace instance_lists_run
