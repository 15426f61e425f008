// The legacy motion and path actions in a whole run: each is carried out by the built-in it
// stands for (path start and end, the place tests, wrapping, contact moves), read back through
// the instance's own variables.
#include <gtest/gtest.h>

#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/path_chunk.h"
#include "datafile/room_chunk.h"
#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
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
        Put("self.@x", Num(-10)) + Do(Call("action_wrap", {Num(0)})) + ShowLine("wrapped x", Get("self.@x")) +
        Put("self.@x", Num(100)) + Do(Call("action_move_contact", {Num(0), Num(30), Num(1)})) +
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

}  // namespace
