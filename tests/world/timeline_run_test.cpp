// Time lines in a whole run of runner-bytecode: a script added at a step that already has a moment
// takes that moment over, for a time line made at run time and for one of the data file alike;
// the other moments keep what they ran.
#include <gtest/gtest.h>

#include <string>

#include "datafile/object_chunk.h"
#include "datafile/timeline_chunk.h"
#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace {

using namespace gamedata::zasm;

enum TimeLineRunCode : int32_t { kProbeCreate = 0, kFileMoment = 1, kProbeEndStep = 2 };
enum TimeLineRunScript : int32_t { kScriptA = 0, kScriptB = 1 };

TEST(TimeLineRun, AScriptAddedAtAStepWithAMomentTakesItOver) {
    auto add = [](const Code& timeLine, int step, int script) {
        return Do(Call("timeline_moment_add_script", {timeLine, Num(step), Num(script)}));
    };
    const std::string program =
        // The probe runs a new time line: step 0 given scr_a, then scr_b; step 1 scr_a. Its
        // companion runs the data file's time line (steps 0 and 1 run the file's code), step 0
        // given scr_b.
        ".code probe_create\n" + Put("global.tl", Call("timeline_add")) + add(Get("global.tl"), 0, kScriptA) +
        add(Get("global.tl"), 0, kScriptB) + add(Get("global.tl"), 1, kScriptA) + add(Num(0), 0, kScriptB) +
        Put("self.@timeline_index", Get("global.tl")) + Put("self.@timeline_running", Num(1)) +
        With(Call("instance_create_depth", {Num(0), Num(0), Num(0), Num(1)}),
             Put("self.@timeline_index", Num(0)) + Put("self.@timeline_running", Num(1))) +
        ".code file_moment\n" + Put("global.log", Add(Get("global.log"), Str("F"))) +
        ".code probe_end_step\n" + Inc("global.frames", 1) +
        If(Cmp(Get("global.frames"), "eq", Num(2)),
           Do(Call("show_debug_message", {Add(Str("log "), Get("global.log"))})) + Do(Call("game_end"))) +
        ".code init\n.glob\n" + Put("global.log", Str("")) + Put("global.frames", Num(0)) +
        ".code scr_a\n.script scr_a\n" + Put("global.log", Add(Get("global.log"), Str("a"))) + ReturnZero() +
        ".code scr_b\n.script scr_b\n" + Put("global.log", Add(Get("global.log"), Str("b"))) + ReturnZero();
    const BytecodeRun run = RunBytecodeGame(program, OneRoomGameParts([](datafile::Writer& w) {
        datafile::ObjectRecord probe, companion;
        probe.name = "obj_probe";
        probe.events = {{EVENT_CREATE, 0, kProbeCreate}, {EVENT_STEP, 2, kProbeEndStep}};
        companion.name = "obj_companion";
        WritePlacedObjectWorld(w, {probe, companion}, NamedRoom("rm_time"));
        datafile::WriteTimeLines(w, {datafile::TimeLineRecord{"tl_file", {{0, kFileMoment}, {1, kFileMoment}}}});
    }));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Step 1: the probe's moment 0 runs scr_b alone, the companion's too; step 2: scr_a, then the
    // file's code.
    EXPECT_EQ(LinesStartingWith(run.output, "log "), std::vector<std::string>{"log bbaF"}) << run.output;
}

}  // namespace
