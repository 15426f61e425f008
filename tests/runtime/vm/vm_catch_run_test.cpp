// vm_catch_run_test.cpp - try/catch in a data file run by runner-bytecode: the catch block gets
// the thrown value (a number, a text, the runtime's own TypeError) from a throw in the same code,
// in a script it called, from inside a with-statement, and rethrown by a finally block; the catch
// and the code after it run with the code's own self.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"

namespace {

// The catch block, at byte 4 (the code starts by branching past it): the thrown value into a local
// as compiled code takes it, the try ended, then the value, its type and self's tag shown.
const char* const kCatchBlock = R"(
    pop.v.v local.e
    call.i @@try_unhook@@ 0
    popz.v
    call.i @@finish_catch@@ 0
    popz.v
    push.v local.e
    call.i show_debug_message 1
    popz.v
    push.v local.e
    call.i @@typeof@@ 1
    call.i show_debug_message 1
    popz.v
    push.v self.tag
    call.i show_debug_message 1
    popz.v
    b end
)";
constexpr int32_t kFinallyAt = 108;  // the first byte after the catch block

// A finally block at kFinallyAt: the exception on the stack dropped, "finally" shown, and the
// exception thrown on by @@finish_finally@@.
const char* const kFinallyBlock = R"(
    popz.v
    call.i @@try_unhook@@ 0
    popz.v
    push.s "finally"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    call.i @@finish_finally@@ 0
    popz.v
    b end
)";

// The room's code: self's tag and the other instance's set, then try { BODY } catch (e) {...};
// "after" and self's tag shown last. The scripts the bodies call follow it.
std::string CatchingRoomCode(const std::string& body, const std::string& handlers) {
    return std::string(".code room_code\n    b start\n") + kCatchBlock + handlers + R"(
start:
    push.s "room"
    pop.v.s self.tag
    push.s "target"
    pop.v.s (100002).tag
    push.i -1
    conv.i.v
    push.i 4
    conv.i.v
    call.i @@try_hook@@ 2
    popz.v
)" + body + R"(
    call.i @@try_unhook@@ 0
    popz.v
end:
    push.s "after"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    push.v self.tag
    call.i show_debug_message 1
    popz.v
.code thrower
.script thrower
    push.d 42
    conv.d.v
    call.i @@throw@@ 1
    popz.v
    push.d 7
    conv.d.v
    ret.v
.code thrower_of
.script thrower_of
    push.v arg.0
    call.i @@throw@@ 1
    popz.v
    push.d 7
    conv.d.v
    ret.v
)";
}

TEST(RunnerBytecodeCatch, TheCatchBlockGetsTheThrownValueUnderItsOwnSelf) {
    struct Row {
        const char* name;
        std::string body;
        std::string handlers;  // after the catch block, from kFinallyAt
        const char* shown;     // what the catch block and the code after it show
    };
    const std::string finallyAt = std::to_string(kFinallyAt);
    const Row rows[] = {
        {"a throw in the same code", "    push.d 42\n    conv.d.v\n    call.i @@throw@@ 1\n    popz.v\n", "",
         "42\nnumber\nroom\nafter\nroom\n"},
        {"a throw in a called script", "    call.i thrower 0\n    popz.v\n", "", "42\nnumber\nroom\nafter\nroom\n"},
        {"a called script throwing its argument", "    push.d 42\n    conv.d.v\n    call.i thrower_of 1\n    popz.v\n", "",
         "42\nnumber\nroom\nafter\nroom\n"},
        {"a thrown text", "    push.s \"boom\"\n    conv.s.v\n    call.i thrower_of 1\n    popz.v\n", "",
         "boom\nstring\nroom\nafter\nroom\n"},
        {"the runtime's TypeError", "    push.d 5\n    conv.d.v\n    call.i @@new@@ 1\n    popz.v\n", "",
         "TypeError: Trying to construct something which isn't an object\nobject\nroom\nafter\nroom\n"},
        {"a throw inside a with of another instance",
         "    push.i 100002\n    pushenv wend\nwbody:\n    push.d 42\n    conv.d.v\n    call.i @@throw@@ 1\n    popz.v\n"
         "wend:\n    popenv wbody\n",
         "", "42\nnumber\nroom\nafter\nroom\n"},
        // An inner try with only a finally block, whose @@finish_finally@@ throws on to the catch.
        {"a throw passed on by a finally block",
         "    push.i " + finallyAt + "\n    conv.i.v\n    push.i -1\n    conv.i.v\n    call.i @@try_hook@@ 2\n    popz.v\n"
         "    call.i thrower 0\n    popz.v\n    call.i @@try_unhook@@ 0\n    popz.v\n",
         kFinallyBlock, "finally\n42\nnumber\nroom\nafter\nroom\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const BytecodeRun run = RunBytecodeGame(CatchingRoomCode(row.body, row.handlers), TwoInstancesRoomCodeGameParts("rm_catch"));
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find(row.shown), std::string::npos) << run.output;
    }
}

}  // namespace
