// Whole headless runs of runner-bytecode with the generational collector on: a closure nested two
// levels deep keeps the locals of the outermost function it reads through its scope chain, after
// the function value in between is dropped and the frames' young collections have run.
#include <gtest/gtest.h>

#include <string>

#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace {

// One object whose create event is code 1 and whose step event is code 2, in the only room.
void ClosureWorld(datafile::Writer& w) {
    WriteOneObjectWorld(w, "obj_closure", {{EVENT_CREATE, 0, 1}, {EVENT_STEP, 0, 2}}, NamedRoom("rm_closure"));
}

// Under the collector's option a call's local slot 0 may hold its arguments object: each code
// writes a local of its own there first, so that `a` has slot 1 in every code and the innermost
// read looks through the unset slot of the function in between to the outermost one's value.
const char* kArgumentsFirst = "    push.d 0\n    conv.d.v\n    pop.v.v local.slot0\n";

// outer() sets a = 7 and returns a function value of middle; middle() returns one of inner, whose
// scope's outer link is outer's locals; inner() reads a through the chain. The create event keeps
// only inner; steps 1 to 4 each collect generation 0 first (and make garbage to reuse freed
// records); step 5 calls inner.
std::string NestedClosureProgram() {
    const std::string show = "    call.i show_debug_message 1\n    popz.v\n";
    return std::string(".generational\n.code init\n.glob\n") +
        ".code closure_create\n"
        "    call.i outer 0\n    pop.v.v local.m\n"
        "    call.i @@NewObject@@ 0\n    push.v local.m\n    call.v 0\n    pop.v.v self.keep\n"
        "    push.d 0\n    conv.d.v\n    pop.v.v local.m\n"
        "    push.d 0\n    conv.d.v\n    pop.v.v self.steps\n" +
        ".code closure_step\n"
        "    push.v self.steps\n    push.d 1\n    add.d.v\n    pop.v.v self.steps\n"
        "    call.i @@NewObject@@ 0\n    pop.v.v self.junk\n"
        "    push.v self.steps\n    push.d 5\n    set.d.v lt\n    bt done\n"
        "    call.i @@NewObject@@ 0\n    push.v self.keep\n    call.v 0\n" + show +
        "    push.d 3\n    conv.d.v\n    call.i game_end 1\n    popz.v\n"
        "done:\n" +
        ".code outer\n.script outer\n" + kArgumentsFirst +
        "    push.d 7\n    conv.d.v\n    pop.v.v local.a\n"
        "    push.d 100001\n    conv.d.v\n    call.i @@script_ref@@ 1\n    ret.v\n" +
        ".code middle\n.script middle\n" + kArgumentsFirst +
        "    push.d 100002\n    conv.d.v\n    call.i @@script_ref@@ 1\n    ret.v\n" +
        ".code inner\n.script inner\n" + kArgumentsFirst +
        "    push.v localchain.a\n    ret.v\n";
}

TEST(ClosureScopeRun, AClosureTwoLevelsDeepKeepsTheOutermostLocalsAfterYoungCollections) {
    const BytecodeRun run = RunBytecodeGame(NestedClosureProgram(), OneRoomGameParts(ClosureWorld), SealedHeadlessRun());
    ASSERT_EQ(run.exitCode, 3) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "7"), std::vector<std::string>{"7"}) << run.output;
}

}  // namespace
