// vm_nested_runs_run_test.cpp - interpreter runs nested through native code without end, on
// runner-bytecode: a valueOf that calls a built-in whose argument's valueOf nests again, and an
// event that performs itself. Every build reaches the same depth and ends the game with the same
// report, never with a crash of the machine stack (the sanitizer build's runs each take far more
// of it); a stack too short for the full depth ends at the overflow report too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "gamedata/asm_text.h"
#include "runtime/vm/vm.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "support/script_value_calls.h"
#include "world/objects/event_dispatch.h"
#include "world/objects/object_definition.h"

// Named: the test programs build in unity batches, where anonymous namespaces of files meet.
namespace vm_nested_runs_run {

using namespace gamedata::zasm;
using script_value_calls::ScriptRef;
using script_value_calls::Show;

struct Case {
    const char* label;
    std::string source;
    bytecode::GameParts parts;
    int stackLimitKiB;   // 0: the test's own
    const char* report;  // the start of the report that ends the game
    const char* frame;   // the built-in each level of the nesting is called from
    int depth;           // how many levels the report's call stack lists; -1: not counted
};

// Script 0 converts an object whose valueOf is script 0 itself.
std::string ValueOfNesting() {
    const Code converted = Call("abs", {Call("@@NewObject@@", {Str("valueOf"), ScriptRef(0)})});
    return ".code room_code\n" + Show("result", converted) + ".code scr_nest\n.script scr_nest\n" + Return(converted);
}

// The one object's User Event 0 performs itself.
std::string EventNesting() {
    const Code perform = Do(Call("event_perform", {Num(EVENT_OTHER), Num(10)}));
    return ".code obj_create\n" + perform + Show("returned", Num(1)) + ".code obj_user0\n" + perform;
}
bytecode::GameParts EventParts() {
    return OneRoomGameParts([](datafile::Writer& w) {
        WriteOneObjectWorld(w, "obj_nest", {{EVENT_CREATE, 0, 0}, {EVENT_OTHER, 10, 1}}, NamedRoom("rm_nest"));
    });
}

size_t Count(const std::string& text, const std::string& line) {
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++n;
    return n;
}

TEST(VMNestedRunsRun, RunsNestedWithoutEndStopAtTheSameReportInEveryBuildNotACrash) {
    const char* const kOverflow = "Stack overflow detected - scr_nest";
    const std::vector<Case> cases = {
        {"valueOf", ValueOfNesting(), RoomCodeGameParts("rm_nest"), 0, kOverflow, "abs", VM_MAX_NESTED_RUNS},
        {"event_perform", EventNesting(), EventParts(), 0, "PerformEvent recursion depth failure", "event_perform",
         EVENT_MAX_DEPTH},
        // A stack of 512 KB holds fewer levels in either build: the limit comes from the stack used.
        {"valueOf, short stack", ValueOfNesting(), RoomCodeGameParts("rm_nest"), 512, kOverflow, "abs", -1},
    };
    for (const Case& c : cases) {
        BytecodeRunOptions options;
        options.timeoutSeconds = 60;
        options.stackLimitKiB = c.stackLimitKiB;
        const BytecodeRun run = RunBytecodeGame(c.source, c.parts, options);
        EXPECT_EQ(run.exitCode, 1) << c.label << "\n" << run.output;
        EXPECT_NE(run.output.find(c.report), std::string::npos) << c.label << "\n" << run.output;
        const size_t levels = Count(run.output, std::string("called from - ") + c.frame + "\n");
        if (c.depth >= 0) EXPECT_EQ(levels, size_t(c.depth)) << c.label << "\n" << run.output;
        else EXPECT_LT(levels, size_t(VM_MAX_NESTED_RUNS)) << c.label << "\n" << run.output;
    }
}

}  // namespace vm_nested_runs_run
