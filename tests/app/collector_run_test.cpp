// A whole headless run of runner-bytecode with the generational collector's option set: a closure
// nested two levels deep keeps the locals of the outermost function it reads through its scope
// chain after the function value in between is dropped and the frames' young collections have run.
// CTest plays it once more with RUNNER_GC_TORTURE=1 (a young collection before every object
// allocation, from the runner's start-up and the script library's set-up on), so that an object the
// runner holds only in native code while making it, or a reference the barrier missed, is freed at
// once.
#include <gtest/gtest.h>

#include <string>

#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace {

// One object whose create event is code 1 and whose step event is code 2, in the only room.
void CollectedWorld(datafile::Writer& w) {
    WriteOneObjectWorld(w, "obj_collected", {{EVENT_CREATE, 0, 1}, {EVENT_STEP, 0, 2}}, NamedRoom("rm_collected"));
}

// Under the collector's option a call's local slot 0 may hold its arguments object: each code
// writes a local of its own there first, so that `a` has slot 1 in every code and the innermost
// closure's read looks through the unset slot of the function in between to the outermost one's.
const char* kCollectedSlot0 = "    push.d 0\n    conv.d.v\n    pop.v.v local.slot0\n";
const char* kCollectedShow = "    call.i show_debug_message 1\n    popz.v\n";

// outer() sets a = 7 and gives a function value of middle, middle one of inner, whose scope's
// outer link is outer's locals; inner() reads a through the chain. Scripts 100000 to 100002.
std::string NestedClosureScripts() {
    return std::string(".code outer\n.script outer\n") + kCollectedSlot0 +
        "    push.d 7\n    conv.d.v\n    pop.v.v local.a\n"
        "    push.d 100001\n    conv.d.v\n    call.i @@script_ref@@ 1\n    ret.v\n" +
        ".code middle\n.script middle\n" + kCollectedSlot0 +
        "    push.d 100002\n    conv.d.v\n    call.i @@script_ref@@ 1\n    ret.v\n" +
        ".code inner\n.script inner\n" + kCollectedSlot0 + "    push.v localchain.a\n    ret.v\n";
}

// The create event keeps only inner; steps 1 to 4 each collect generation 0 first (and make
// garbage to reuse freed records); step 5 calls inner.
std::string NestedClosureProgram() {
    return std::string(".generational\n.code init\n.glob\n") +
        ".code closure_create\n" + kCollectedSlot0 +
        "    call.i outer 0\n    pop.v.v local.m\n"
        "    call.i @@NewObject@@ 0\n    push.v local.m\n    call.v 0\n    pop.v.v self.keep\n"
        "    push.d 0\n    conv.d.v\n    pop.v.v local.m\n"
        "    push.d 0\n    conv.d.v\n    pop.v.v self.steps\n" +
        ".code closure_step\n" + kCollectedSlot0 +
        "    push.v self.steps\n    push.d 1\n    add.d.v\n    pop.v.v self.steps\n"
        "    call.i @@NewObject@@ 0\n    pop.v.v self.junk\n"
        "    push.v self.steps\n    push.d 5\n    set.d.v lt\n    bt done\n"
        "    call.i @@NewObject@@ 0\n    push.v self.keep\n    call.v 0\n" + kCollectedShow +
        "    push.d 3\n    conv.d.v\n    call.i game_end 1\n    popz.v\n"
        "done:\n    exit.i\n" + NestedClosureScripts();
}

TEST(ClosureScopeRun, AClosureTwoLevelsDeepKeepsTheOutermostLocalsAfterYoungCollections) {
    const BytecodeRun run = RunBytecodeGame(NestedClosureProgram(), OneRoomGameParts(CollectedWorld), SealedHeadlessRun());
    ASSERT_EQ(run.exitCode, 3) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "7"), std::vector<std::string>{"7"}) << run.output;
}

}  // namespace
