// What the ds built-ins answer when there is nothing to read, in a whole run of runner-bytecode,
// whose call of a built-in starts the result as the number 0: a pop from an empty stack and a grid
// cell off the grid (checked and release-mode reads, the set_pre and set_post forms) answer
// undefined, so that a script tells them from a stored 0; the grid's console line still comes.
#include <gtest/gtest.h>

#include <string>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"

namespace {

using namespace gamedata::zasm;

// "label:<kind> <value>", the kind as typeof names it.
Code ShowKindAndValue(const std::string& label, const Code& value) {
    return Put("global.v", value) +
           Do(Call("show_debug_message", {Add(Add(Add(Str(label + ":"), Call("typeof", {Get("global.v")})), Str(" ")),
                                              Call("string", {Get("global.v")}))}));
}

TEST(DsEmptyAnswersRun, NothingToReadAnswersUndefinedNotZero) {
    struct Case {
        const char* label;
        Code value;
        const char* line;
    };
    const Code s = Get("global.s"), g = Get("global.g");
    const Case cases[] = {
        {"pop stored 0", Call("ds_stack_pop", {s}), "pop stored 0:number 0"},
        {"pop empty", Call("ds_stack_pop", {s}), "pop empty:undefined undefined"},
        {"top empty", Call("ds_stack_top", {s}), "top empty:undefined undefined"},
        {"get inside", Call("ds_grid_get", {g, Num(1), Num(0)}), "get inside:number 0"},
        {"get x past", Call("ds_grid_get", {g, Num(2), Num(0)}), "get x past:undefined undefined"},
        {"get y negative", Call("ds_grid_get", {g, Num(0), Num(-1)}), "get y negative:undefined undefined"},
        {"set_pre outside", Call("ds_grid_set_pre", {g, Num(5), Num(0), Num(7)}), "set_pre outside:undefined undefined"},
        {"set_post outside", Call("ds_grid_set_post", {g, Num(5), Num(0), Num(7)}), "set_post outside:undefined undefined"},
        {"set_post inside", Call("ds_grid_set_post", {g, Num(0), Num(0), Num(7)}), "set_post inside:number 0"},
    };
    std::string code = ".code room_code\n" + Put("global.s", Call("ds_stack_create")) +
                       Do(Call("ds_stack_push", {s, Num(0)})) + Put("global.g", Call("ds_grid_create", {Num(2), Num(1)}));
    for (const Case& c : cases) code += ShowKindAndValue(c.label, c.value);
    // Release mode swaps in the unchecked reads: still undefined off the grid, without the line.
    code += Do(Call("zsl_release_mode", {Num(1)})) +
            ShowKindAndValue("fast outside", Call("ds_grid_get", {g, Num(9), Num(9)})) +
            ShowKindAndValue("fast inside", Call("ds_grid_get", {g, Num(0), Num(0)})) + Do(Call("game_end"));
    const BytecodeRun run = RunBytecodeGame(code, RoomCodeGameParts("rm_ds"), SealedHeadlessRun());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const Case& c : cases) EXPECT_NE(run.output.find(std::string(c.line) + "\n"), std::string::npos) << c.label << "\n" << run.output;
    EXPECT_NE(run.output.find("fast outside:undefined undefined\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("fast inside:number 7\n"), std::string::npos) << run.output;
    // The checked forms still print their line for each cell off the grid.
    EXPECT_NE(run.output.find("Grid 0, index out of bounds writing [2,0] - size is [2,1]"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Grid 0, index out of bounds writing [0,-1] - size is [2,1]"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("[9,9]"), std::string::npos) << run.output;
}

}  // namespace
