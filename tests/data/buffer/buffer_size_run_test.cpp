// buffer_create in a whole run of runner-bytecode with sizes whose block (the size and the
// alignment's slack) cannot be held: each creation is refused with an error line and -1, its slot
// is given back, and the game goes on. (An alignment of 300 rounds up to 512.) The size is read as
// a 32-bit integer, as every integer argument is: 4294967396 is 100, and 2147483648 is negative,
// the "Illegal size" error that ends the run.
#include <gtest/gtest.h>

#include <string>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "support/script_value_calls.h"

namespace {

using namespace gamedata::zasm;

using script_value_calls::ShowJoined;

TEST(BufferSizeRun, ABufferTooLargeToAllocateIsRefusedAndTheRunGoesOn) {
    struct Case {
        const char* label;
        double size, type, alignment;
    };
    const Case cases[] = {
        {"fixed:", 2147483647, 0, 1},
        {"fast:", 2147483647, 3, 1},
        {"aligned:", 2147483400, 1, 300},
    };
    std::string code = ".code room_code\n";
    for (const Case& c : cases) code += ShowJoined(c.label, Call("buffer_create", {Num(c.size), Num(c.type), Num(c.alignment)}));
    code += ShowJoined("small:", Call("buffer_create", {Num(16), Num(0), Num(1)}));
    code += ShowJoined("size:", Call("buffer_get_size", {Num(0)}));
    code += ShowJoined("wrapped:", Call("buffer_create", {Num(4294967396.0), Num(0), Num(1)}));
    code += ShowJoined("wrapped size:", Call("buffer_get_size", {Num(1)}));
    const BytecodeRun run = RunBytecodeGame(code, RoomCodeGameParts("rm_buffers"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const Case& c : cases) EXPECT_NE(run.output.find(std::string(c.label) + "-1"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Cannot allocate a buffer of 2147483647 bytes"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Cannot allocate a buffer of 2147483400 bytes"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Out of Memory"), std::string::npos) << run.output;
    // The refused creations gave their slot back: the next buffer takes slot 0.
    EXPECT_NE(run.output.find("small:0"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("size:16"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("wrapped size:100"), std::string::npos) << run.output;
}

TEST(BufferSizeRun, ASizeThatReadsAsNegativeIsAnErrorThatEndsTheRun) {
    const std::string code = ".code room_code\n" + ShowJoined("created:", Call("buffer_create", {Num(2147483648.0), Num(0), Num(1)})) +
                             ShowJoined("after:", Num(1));
    const BytecodeRun run = RunBytecodeGame(code, RoomCodeGameParts("rm_buffers"));
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("buffer_create: Illegal size -2147483648"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("after:"), std::string::npos) << run.output;
}

}  // namespace
