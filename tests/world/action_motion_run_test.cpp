// The legacy motion and path actions in a whole run: each is carried out by the built-in it
// stands for (path start and end, the place tests, contact moves), or by the motion helper the
// action has of its own (wrapping, snapping, random places, heading for a point, counting),
// read back through the instance's own variables.
#include <gtest/gtest.h>

#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/path_chunk.h"
#include "datafile/room_chunk.h"
#include "datafile/sprite_chunk.h"
#include "datafile/texture_chunks.h"
#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace {

using namespace gamedata::zasm;

std::string ShowLine(const std::string& label, const std::string& value) {
    return Add(Str(label + " "), Call("string", {value})) + Line("call.i show_debug_message 1") + Line("popz.v");
}

TEST(ActionMotionRun, MotionAndPathActionsAreCarriedOutByTheirBuiltIns) {
    const std::string create =
        Do(Call("action_path", {Num(0), Num(2), Num(0), Num(0)})) + ShowLine("path", Get("self.@path_index")) +
        ShowLine("path speed", Get("self.@path_speed")) + Do(Call("action_path_end")) +
        ShowLine("path after end", Get("self.@path_index")) +
        ShowLine("empty", Call("action_if_empty", {Num(500), Num(500), Num(1)})) +
        Put("self.@x", Num(-10)) + Put("self.@hspeed", Num(-1)) + Do(Call("action_wrap", {Num(0)})) +
        ShowLine("wrapped x", Get("self.@x")) + Put("self.@hspeed", Num(0)) + Put("self.@x", Num(100)) + Do(Call("action_move_contact", {Num(0), Num(30), Num(1)})) +
        ShowLine("contact x", Get("self.@x"));
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0};
        h.lastInstanceId = 100001;
    };
    parts.chunks = [](datafile::Writer& w) {
        datafile::ObjectRecord o;
        o.name = "obj_mover";
        o.events = {{EVENT_CREATE, 0, 0}};
        datafile::WriteObjects(w, {o}, 17);
        datafile::PathRecord p;
        p.name = "pth_line";
        p.points = {{0, 0, 100}, {50, 0, 100}};
        datafile::WritePaths(w, {p});
        datafile::RoomRecord r;
        r.name = "rm_actions";
        r.width = r.height = 200;
        r.creationCode = 1;
        datafile::RoomInstanceRecordInfo placed;
        placed.object = 0;
        placed.id = 100001;
        r.instances = {placed};
        datafile::WriteRooms(w, {r});
    };
    const BytecodeRun run = RunBytecodeGame(".code mover_create\n" + create + ".code room_create\n", parts);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("not available"), std::string::npos) << run.output;
    for (const char* line : {"path 0\n", "path speed 2\n", "path after end -1\n", "empty 1\n", "wrapped x 190\n",
                             "contact x 130\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
}

// A 16-pixel mover (100001) at (80, 100) and a solid wall (100002) whose box covers every place, in
// a room 200 wide. The room's code runs each action on the mover and shows what it left.
BytecodeRun OwnHelperRun(const std::string& moverCode) {
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0};
        h.lastInstanceId = 100002;
    };
    parts.chunks = [](datafile::Writer& w) {
        WriteBoxSprites(w, 16, {[](datafile::SpriteInfo& s) { s.name = "spr_mover"; },
                                [](datafile::SpriteInfo& s) {
                                    s.name = "spr_wall";
                                    s.bboxLeft = s.bboxTop = -100000;
                                    s.bboxRight = s.bboxBottom = 100000;
                                }});
        datafile::ObjectRecord m, b;
        m.name = "obj_mover";
        m.spriteField = 0;
        b.name = "obj_wall";
        b.spriteField = 1;
        b.solid = true;
        datafile::WriteObjects(w, {m, b}, 17);
        datafile::RoomRecord r;
        r.name = "rm_actions";
        r.width = r.height = 200;
        r.creationCode = 0;
        for (auto [object, id] : {std::pair{0, 100001}, {1, 100002}}) {
            datafile::RoomInstanceRecordInfo placed;
            placed.object = object;
            placed.id = id;
            placed.x = 80;
            placed.y = 100;
            r.instances.push_back(placed);
        }
        datafile::WriteRooms(w, {r});
    };
    return RunBytecodeGame(".code room_create\n" + With(Num(100001), moverCode) + Do(Call("game_end")), parts);
}

TEST(ActionMotionRun, ActionsWithHelpersOfTheirOwnDifferFromTheBuiltInsOfTheirName) {
    // random(1) draws one generator word, as each coordinate of a random place does.
    const std::string words198 = Put("global.k", Num(0)) +
                                 While(Cmp(Get("global.k"), "lt", Num(198)),
                                       Do(Call("random", {Num(1)})) + Put("global.k", Add(Get("global.k"), Num(1))));
    struct Case {
        const char* what;
        std::string code;  // run on the mover
        const char* shown;
    };
    const Case cases[] = {
        // Wrapping looks at the speed and adds the sprite's width, unlike move_wrap.
        {"still", Put("self.@x", Num(-10)) + Do(Call("action_wrap", {Num(0)})) + ShowLine("", Get("self.@x")), " -10"},
        {"moving left", Put("self.@x", Num(-10)) + Put("self.@hspeed", Num(-1)) + Do(Call("action_wrap", {Num(2)})) +
                            ShowLine("", Get("self.@x")),
         " 206"},
        // Snapping rounds halves to even: 80 / 32 = 2.5 goes to 2.
        {"snap", Do(Call("action_snap", {Num(32), Num(0)})) + ShowLine("", Get("self.@x")), " 64"},
        // Counting is instance_number's, for all and for an id as for an object.
        {"count all", ShowLine("", Call("action_if_number", {Num(-3), Num(2), Num(0)})), " 1"},
        {"count id", ShowLine("", Call("action_if_number", {Num(100002), Num(1), Num(0)})), " 1"},
        // Heading for the point it stands on keeps the direction it had.
        {"toward itself", Put("self.@direction", Num(45)) + Do(Call("action_move_point", {Num(80), Num(100), Num(3)})) +
                              ShowLine("", Get("self.@direction")),
         " 45"},
        // With no free place, 99 candidates of two words each, one fewer than move_random.
        {"random places", Do(Call("random_set_seed", {Num(7)})) + Do(Call("action_move_random", {Num(0), Num(0)})) +
                              Put("global.a", Call("random", {Num(1)})) + Do(Call("random_set_seed", {Num(7)})) + words198 +
                              ShowLine("", Cmp(Get("global.a"), "eq", Call("random", {Num(1)})) + Line("conv.b.v")) +
                              ShowLine("", Get("self.@x")),
         " 1\n 80"},
    };
    std::string code;
    for (const Case& c : cases)
        code += Put("self.@x", Num(80)) + Put("self.@speed", Num(0)) + ShowLine(std::string("case ") + c.what, Str("")) + c.code;
    const BytecodeRun run = OwnHelperRun(code);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const Case& c : cases)
        EXPECT_NE(run.output.find(std::string("case ") + c.what + " \n" + c.shown + "\n"), std::string::npos)
            << c.what << "\n" << run.output;
}

}  // namespace
