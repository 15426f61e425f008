// The resource counts of debug_event in a whole run of runner-bytecode: the rooms counted are the
// rooms the game holds, those room_add and room_duplicate made at run time too, not the entries of
// the play order the header lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"

namespace {

using namespace gamedata::zasm;

TEST(RoomCountRun, ResourceCountsCountTheRoomsHeldNotThePlayOrder) {
    const std::string code = ".code room_code\n" + Do(Call("room_add")) + Do(Call("room_duplicate", {Num(0)})) +
                             Do(Call("debug_event", {Str("ResourceCounts")}));
    const BytecodeRun run = RunBytecodeGame(code, RoomCodeGameParts("rm_only"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "Rooms: "), std::vector<std::string>{"Rooms: 3"}) << run.output;
}

}  // namespace
