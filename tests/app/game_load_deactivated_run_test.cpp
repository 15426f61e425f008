// A whole run of runner-bytecode that saves a game while one of its instances is deactivated,
// loads it back and activates that instance: it must stand on its layer again and be drawn in
// its depth order, as it would be had the game never been saved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace {

using namespace gamedata::zasm;

constexpr int32_t kFront = 100002, kBack = 100003;  // depths -10 and 10

TEST(GameLoadDeactivatedRun, AnInstanceDeactivatedWhenSavedIsDrawnAgainOnceActivated) {
    // The controller counts steps in its begin step and prints, from step 2 on, which instances the
    // previous frame drew (each draw event adds its id). Step 2: kFront is deactivated, the game
    // saved into a buffer, kFront activated again and the buffer queued for loading; the load
    // brings back the save, with kFront deactivated. Step 3: kFront is activated. Step 5 ends.
    const Code drawn = Do(Call("show_debug_message", {Add(Str("drawn:"), Get("global.drawn"))}));
    const Code step =
        If(Cmp(Get("global.steps"), "ge", Num(2)), drawn) +
        If(Cmp(Get("global.steps"), "eq", Num(2)),
           Do(Call("instance_deactivate_object", {Num(kFront)})) +
               Put("global.buf", Call("buffer_create", {Num(1024), Num(1), Num(1)})) +
               Do(Call("game_save_buffer", {Get("global.buf")})) + Do(Call("instance_activate_object", {Num(kFront)})) +
               Do(Call("buffer_seek", {Get("global.buf"), Num(0), Num(0)})) +
               Do(Call("game_load_buffer", {Get("global.buf")}))) +
        If(Cmp(Get("global.steps"), "eq", Num(3)),
           Do(Call("show_debug_message", {Add(Str("exists:"), Call("string", {Call("instance_exists", {Num(kFront)})}))})) +
               Do(Call("instance_activate_object", {Num(kFront)}))) +
        If(Cmp(Get("global.steps"), "eq", Num(5)), Do(Call("game_end")));
    const std::string program =
        ".code ctl_create\n" + Put("global.steps", Num(0)) + Put("global.drawn", Str("")) +
        ".code ctl_begin\n" + Put("global.steps", Add(Get("global.steps"), Num(1))) +
        ".code ctl_step\n" + step +
        ".code ctl_end\n" + Put("global.drawn", Str("")) +
        ".code thing_draw\n" +
        Put("global.drawn", Add(Get("global.drawn"), Add(Call("string", {Sub(Get("self.@id"), Num(100000))}), Str(",")))) +
        ".code front_depth\n" + Put("self.@depth", Num(-10)) +
        ".code back_depth\n" + Put("self.@depth", Num(10));
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0};
        h.lastInstanceId = 100010;
        h.windowWidth = h.windowHeight = 32;
    };
    parts.chunks = [](datafile::Writer& w) {
        datafile::ObjectRecord ctl, thing;
        ctl.name = "obj_ctl";
        ctl.events = {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 1, 1}, {EVENT_STEP, 0, 2}, {EVENT_STEP, 2, 3}};
        thing.name = "obj_thing";
        thing.events = {{EVENT_DRAW, 0, 4}};
        datafile::RoomRecord room = NamedRoom("rm_saved");
        room.width = room.height = 32;
        datafile::RoomInstanceRecordInfo ctlPlaced, front, back;
        ctlPlaced.id = 100001;
        front.object = back.object = 1;
        front.id = kFront;
        front.creationCode = 5;
        back.id = kBack;
        back.creationCode = 6;
        room.instances = {ctlPlaced, front, back};
        datafile::WriteObjects(w, {ctl, thing}, 17);
        datafile::WriteRooms(w, {room});
    };
    BytecodeRunOptions options;
    options.draw = true;
    options.timeoutSeconds = 60;
    const BytecodeRun run = RunBytecodeGame(program, parts, options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Frame 1 draws both (back first); frame 2 draws both too (kFront was active again when the
    // frame was drawn); after the load kFront is deactivated until step 3 activates it, and frames
    // 3 and 4 draw both again in depth order.
    EXPECT_EQ(LinesStartingWith(run.output, "drawn:"),
              (std::vector<std::string>{"drawn:3,2,", "drawn:3,2,", "drawn:3,2,", "drawn:3,2,"}))
        << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "exists:"), (std::vector<std::string>{"exists:0"})) << run.output;
}

}  // namespace
