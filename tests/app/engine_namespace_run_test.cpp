// Whole headless runs of runner-bytecode: a game reaching the engine namespace through the
// global "zp". Its members are made when the game first looks into it; what the
// game reads there (a constant, a built-in function value, an engine variable, a member it wrote)
// is what the namespace built whole at start-up gave.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace {

void NamespaceProbeWorld(datafile::Writer& w) { WriteOneObjectWorld(w, "obj_probe", {{EVENT_CREATE, 0, 1}}, NamedRoom("rm_probe")); }

const char* kShowLine = "    call.i show_debug_message 1\n    popz.v\n";

// The lines the game shows after its "ns-begin" line.
std::vector<std::string> LinesAfterBegin(const std::string& output, size_t count) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    bool started = false;
    for (std::string line; std::getline(in, line) && lines.size() < count;) {
        if (started) lines.push_back(line);
        started = started || line == "ns-begin";
    }
    return lines;
}

TEST(EngineNamespaceRun, AGameReadsTheNamespaceAsBuiltWholeAtStartUp) {
    const std::string program = std::string(".code init\n.glob\n.code probe_create\n") +
        "    push.s \"ns-begin\"\n    conv.s.v\n" + kShowLine +
        "    push.v global.zp\n    pop.v.v local.ns\n"
        // a constant
        "    push.v local.ns\n    push.v stacktop.c_red\n" + kShowLine +
        // a built-in function value
        "    push.v local.ns\n    push.v stacktop.abs\n    call.i @@typeof@@ 1\n" + kShowLine +
        // an engine variable
        "    push.v local.ns\n    push.v stacktop.room_speed\n    call.i @@typeof@@ 1\n" + kShowLine +
        // a member the game writes, read back
        "    push.d 5\n    conv.d.v\n    push.v local.ns\n    pop.v.v stacktop.zz_probe\n"
        "    push.v local.ns\n    push.v stacktop.zz_probe\n" + kShowLine +
        "    push.d 3\n    conv.d.v\n    call.i game_end 1\n    popz.v\n";
    const BytecodeRun run = RunBytecodeGame(program, OneRoomGameParts(NamespaceProbeWorld), SealedHeadlessRun());
    ASSERT_EQ(run.exitCode, 3) << run.output;
    const std::vector<std::string> expected{"255", "function", "number", "5"};
    EXPECT_EQ(LinesAfterBegin(run.output, expected.size()), expected) << run.output;
}

}  // namespace
