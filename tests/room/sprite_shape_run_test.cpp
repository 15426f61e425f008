// A headless run of runner-bytecode whose room code asks the shape built-ins about a sprite that
// does not exist: each reports it as the other sprite draws do, and the run goes on.
#include <gtest/gtest.h>

#include <string>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "support/script_value_calls.h"

namespace {

using namespace gamedata::zasm;
using script_value_calls::Show;

TEST(SpriteShapeRun, TheShapeBuiltInsReportAMissingSprite) {
    Code room = Show("@hit", Call("collision_shape", {Num(77), Num(0), Num(0), Num(0), Num(0), Num(1), Num(1), Num(0), Num(0)}));
    room += Do(Call("draw_shape", {Num(77), Num(0), Num(0), Num(0), Num(0), Num(0), Num(1), Num(1), Num(0), Num(0xFFFFFF), Num(1)}));
    room += Do(Call("draw_shape_string", {Num(77), Num(0), Str("a"), Num(0), Num(0), Num(1), Num(1), Num(0), Num(0xFFFFFF), Num(1)}));
    room += Show("@done", Num(1));
    const BytecodeRun run = RunBytecodeGame(".code room_code\n" + room, RoomCodeGameParts("rm_shapes"), SealedHeadlessRun());
    // The three reports are errors that do not end the run; a run that reported one ends with 1.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "@hit "), std::vector<std::string>{"@hit 0"}) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "@done "), std::vector<std::string>{"@done 1"}) << run.output;
    size_t reports = 0;
    for (size_t at = run.output.find("Trying to draw non-existing sprite."); at != std::string::npos;
         at = run.output.find("Trying to draw non-existing sprite.", at + 1))
        ++reports;
    EXPECT_EQ(reports, 3u) << run.output;
}

}  // namespace
