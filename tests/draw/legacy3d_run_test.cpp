// A headless run of runner-bytecode on a game outside the version-2 mode that turns 3D drawing on,
// records a model and saves and loads it through the save area: the runner's own registration
// reaches the legacy 3D and model built-ins.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "support/bytecode_game_run.h"
#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "world/objects/object_definition.h"

namespace legacy3d_run {

std::string Num(double v) {
    std::ostringstream s;
    s << "    push.d " << v << "\n    conv.d.v\n";
    return s.str();
}
std::string Text(const std::string& t) { return "    push.s \"" + t + "\"\n    conv.s.v\n"; }
const char* kShow = "    call.i show_debug_message 1\n    popz.v\n";
std::string Print(const std::string& label, const std::string& call) {
    return Text(label) + call + "    call.i string 1\n    add.v.v\n" + kShow;
}

// A game outside the version-2 mode (the legacy 3D family exists there) with one object whose
// create event is code 1, placed in its only room.
bytecode::GameParts LegacyGameParts() {
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0};
        h.lastInstanceId = 100001;
        h.majorVersion = 1;  // outside the version-2 mode: the legacy 3D family exists
        h.projectName = h.displayName = "legacy3d";
    };
    parts.chunks = [](datafile::Writer& w) {
        datafile::ObjectRecord o;
        o.name = "obj_probe";
        o.events = {{EVENT_CREATE, 0, 1}};
        datafile::WriteObjects(w, {o}, 17);
        datafile::RoomRecord room;
        room.name = "rm_only";
        datafile::RoomInstanceRecordInfo inst;
        inst.object = 0;
        inst.id = 100001;
        room.instances = {inst};
        datafile::WriteRooms(w, {room});
    };
    return parts;
}

TEST(Legacy3DRun, TheRunnerReachesTheModelBuiltIns) {
    std::string create = Print("start:", "    call.i d3d_start 0\n");
    create += "    call.i d3d_model_create 0\n    pop.v.v global.m\n";
    // d3d_model_block(m, 0, 0, 0, 32, 32, 16, 1, 1): arguments pushed last first.
    for (double v : {1.0, 1.0, 16.0, 32.0, 32.0, 0.0, 0.0, 0.0}) create += Num(v);
    create += "    push.v global.m\n    call.i d3d_model_block 9\n    popz.v\n";
    create += Text("block.d3d") + "    push.v global.m\n    call.i d3d_model_save 2\n    popz.v\n";
    create += Print("load:", Text("block.d3d") + "    push.v global.m\n    call.i d3d_model_load 2\n");
    create += Print("missing:", Text("none.d3d") + "    push.v global.m\n    call.i d3d_model_load 2\n");
    create += Print("end:", "    call.i d3d_end 0\n");
    create += "    push.d 0\n    conv.d.v\n    call.i game_end 1\n    popz.v\n";
    const std::string program = ".code init\n.glob\n    push.d 0\n    conv.d.v\n    pop.v.v global.m\n.code create\n" + create;

    const bytecode::GameParts parts = LegacyGameParts();
    const BytecodeRun r = RunBytecodeGame(program, parts);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::vector<std::string> lines;
    std::stringstream s(r.output);
    for (std::string line; std::getline(s, line);)
        for (const char* p : {"start:", "load:", "missing:", "end:"})
            if (line.rfind(p, 0) == 0) lines.push_back(line);
    // The model saved into the save area loads back: the file was written where the game saves.
    EXPECT_EQ(lines, (std::vector<std::string>{"start:1", "load:1", "missing:0", "end:1"})) << r.output;
    EXPECT_NE(r.output.find("d3d_model_load - unable to find file none.d3d"), std::string::npos) << r.output;
}

// Model files whose command count is 0 or below load as models without commands.
TEST(Legacy3DRun, CountsOfNoneOrBelowLoadEmptyModels) {
    const ScratchFolder files("legacy3d_counts");
    std::ofstream(files / "zero.d3d", std::ios::binary) << "100\r\n0\r\n";
    std::ofstream(files / "below.d3d", std::ios::binary) << "100\r\n-2\r\n10 0 0 0 1 1 1 1 1 0 0\r\n";
    std::string create = "    call.i d3d_model_create 0\n    pop.v.v global.m\n";
    for (const char* name : {"zero.d3d", "below.d3d"})
        create += Print(std::string(name) + ":", Text(name) + "    push.v global.m\n    call.i d3d_model_load 2\n");
    create += "    push.d 0\n    conv.d.v\n    call.i game_end 1\n    popz.v\n";
    const std::string program = ".code init\n.glob\n    push.d 0\n    conv.d.v\n    pop.v.v global.m\n.code create\n" + create;
    BytecodeRunOptions options;
    options.besideGame = {{files / "zero.d3d", "zero.d3d"}, {files / "below.d3d", "below.d3d"}};
    const BytecodeRun r = RunBytecodeGame(program, LegacyGameParts(), options);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(LinesStartingWith(r.output, "zero.d3d:"), std::vector<std::string>{"zero.d3d:1"}) << r.output;
    EXPECT_EQ(LinesStartingWith(r.output, "below.d3d:"), std::vector<std::string>{"below.d3d:1"}) << r.output;
    EXPECT_EQ(r.output.find("Error loading 3D model"), std::string::npos) << r.output;
}

}  // namespace legacy3d_run
