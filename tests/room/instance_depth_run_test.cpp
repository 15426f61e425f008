// Depths past the int32 range set by a script, in a whole run of runner-bytecode: the instance
// keeps the depth it was given and goes on the layer at the end of the range, and the game runs on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace {

using namespace gamedata::zasm;

Code ShowDepth(const std::string& label) {
    return Do(Call("show_debug_message", {Add(Str(label), Call("string", {Get("self.@depth")}))}));
}

TEST(InstanceDepthRun, DepthsPastTheIntegerRangeGoOnTheLayersAtItsEnds) {
    // Create: a depth far above the range; step 2: far below it; step 4: a new instance made far
    // above it (and made deeper again by its own create event), then the game ends.
    const std::string create = Put("self.steps", Num(0)) + Put("self.@depth", Num(1e10)) + ShowDepth("created:");
    const std::string step =
        Put("self.steps", Add(Get("self.steps"), Num(1))) +
        If(Cmp(Get("self.steps"), "eq", Num(2)), Put("self.@depth", Num(-3e9)) + ShowDepth("lowered:")) +
        If(Cmp(Get("self.steps"), "eq", Num(4)),
           Do(Call("instance_create_depth", {Num(0), Num(0), Num(-1e12), Num(0)})) +
               Do(Call("show_debug_message", {Call("string", {Call("instance_number", {Num(0)})})})) +
               Do(Call("game_end", {Num(0)})));
    const std::string program = ".code thing_create\n" + create + ".code thing_step\n" + step;
    BytecodeRunOptions options;
    options.timeoutSeconds = 60;
    const BytecodeRun run = RunBytecodeGame(
        program,
        OneRoomGameParts([](datafile::Writer& w) {
            WriteOneObjectWorld(w, "obj_thing", {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 0, 1}}, NamedRoom("rm_deep"));
        }),
        options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "created:"), (std::vector<std::string>{"created:10000000000", "created:10000000000"}))
        << run.output;
    EXPECT_NE(run.output.find("lowered:-3000000000\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\n2\n"), std::string::npos) << run.output;
}

}  // namespace
