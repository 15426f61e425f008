// action_draw_text in a whole run: the text is drawn at the point, each '#' starting a new line,
// and a number argument is drawn as its text.
#include <gtest/gtest.h>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace {

using namespace gamedata::zasm;

constexpr uint32_t kBack = 0x000000;

// Pixels that are not the room's colour inside the rectangle.
int Lit(const BytecodeRun& run, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += run.Rgb(x, y) != kBack;
    return n;
}

TEST(ActionDrawTextRun, TheTextIsDrawnAtThePointWithHashAsNewLine) {
    const std::string draw = Do(Call("draw_set_colour", {Num(0xFFFFFF)})) +
                             Do(Call("action_draw_text", {Str("H#H"), Num(8), Num(4)})) +
                             Do(Call("action_draw_text", {Num(7), Num(40), Num(4)}));
    const std::string guiEnd = Do(Call("screen_save", {Str("text.png")})) + Do(Call("game_end"));
    const bytecode::GameParts parts =
        SquareRoomGameParts("rm_text", 64, kBack, "obj_writer", {{EVENT_DRAW, 0, 0}, {EVENT_DRAW, 75, 1}});
    BytecodeRunOptions options;
    options.draw = true;
    options.screenshot = "text.png";
    const BytecodeRun run = RunBytecodeGame(".code writer_draw\n" + draw + ".code writer_gui_end\n" + guiEnd, parts, options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(run.width, 64) << run.output;
    // Two lines of "H" one above the other at x 8, nothing to their right; the number beside them.
    EXPECT_GT(Lit(run, 8, 4, 24, 16), 0);
    EXPECT_GT(Lit(run, 8, 18, 24, 34), 0);
    EXPECT_EQ(Lit(run, 24, 0, 40, 64), 0);
    EXPECT_GT(Lit(run, 40, 4, 56, 16), 0);
    EXPECT_EQ(Lit(run, 40, 20, 64, 64), 0);
}

}  // namespace
