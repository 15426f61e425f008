// The same game on runner-bytecode: the assembled entries sit at the manifest's code indexes, so
// the loader hands over after one step and the player starts with the same variables as on the
// compiled runner.
#include <gtest/gtest.h>

#include "scenario.h"

namespace {

using namespace scenario;

TEST(GameBytecode, TheLoaderAndThePlayersStartMatchTheCompiledRunner) {
    const Reading compiled = RunCompiled({}, 0);
    const Reading bytecode = RunBytecode({}, 0);
    ASSERT_EQ(bytecode.exitCode, 0) << bytecode.output;
    ASSERT_GE(bytecode.rooms.size(), 2u) << bytecode.output;
    EXPECT_EQ(bytecode.rooms[0], game::kRoomLoad);
    EXPECT_EQ(bytecode.rooms[1], game::kRoomGame);
    EXPECT_EQ(bytecode.Var("global.max_particles"), 500) << bytecode.output;
    EXPECT_EQ(bytecode.Var("dive_timer"), 25);
    ASSERT_FALSE(compiled.vars.empty()) << compiled.output;
    EXPECT_EQ(bytecode.vars, compiled.vars) << bytecode.output;
}

}  // namespace
