// What the ds built-ins answer when there is nothing to read, in a whole run of runner-bytecode,
// whose call of a built-in starts the result as the number 0: a pop from an empty stack and a grid
// cell off the grid (checked and release-mode reads, the set_pre and set_post forms) answer
// undefined, so that a script tells them from a stored 0; the grid's console line still comes.
// Reads of a destroyed container of every kind, the built-ins that answer nothing and a grid
// maximum or minimum over no cells answer undefined too, while the few answers fixed as numbers
// (a list's size, a grid's width, the mark and add forms, an empty priority's delete) stay numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

TEST(DsEmptyAnswersRun, DestroyedContainersAndAnswerlessBuiltinsAnswerUndefined) {
    struct Case {
        const char* label;
        Code value;
        const char* shown;  // "<typeof> <string>"
    };
    // Live containers first (each the first of its kind, index 0), then one of each kind made and
    // destroyed (index 1, an empty slot inside its table): nothing is made after, so no live
    // container takes a destroyed one's index.
    const Code l = Get("global.l"), m = Get("global.m"), s = Get("global.s"), q = Get("global.q"), p = Get("global.p"),
               g = Get("global.g");
    const Code dl = Get("global.dl"), dm = Get("global.dm"), ds = Get("global.ds"), dq = Get("global.dq"),
               dp = Get("global.dp"), dg = Get("global.dg");
    const Case cases[] = {
        {"list size", Call("ds_list_size", {dl}), "number 0"},
        {"list empty", Call("ds_list_empty", {dl}), "undefined undefined"},
        {"list find_value", Call("ds_list_find_value", {dl, Num(0)}), "undefined undefined"},
        {"list find_index", Call("ds_list_find_index", {dl, Num(1)}), "undefined undefined"},
        {"list write", Call("ds_list_write", {dl}), "undefined undefined"},
        {"list set_post", Call("ds_list_set_post", {dl, Num(0), Num(4)}), "undefined undefined"},
        {"list set_pre", Call("ds_list_set_pre", {dl, Num(0), Num(4)}), "undefined undefined"},
        {"list mark_as_list", Call("ds_list_mark_as_list", {dl, Num(0)}), "number -1"},
        {"map size", Call("ds_map_size", {dm}), "undefined undefined"},
        {"map empty", Call("ds_map_empty", {dm}), "undefined undefined"},
        {"map exists", Call("ds_map_exists", {dm, Str("k")}), "undefined undefined"},
        {"map find_value", Call("ds_map_find_value", {dm, Str("k")}), "undefined undefined"},
        {"map find_first", Call("ds_map_find_first", {dm}), "undefined undefined"},
        {"map set_pre", Call("ds_map_set_pre", {dm, Str("k"), Num(4)}), "undefined undefined"},
        {"map add", Call("ds_map_add", {dm, Str("k"), Num(4)}), "number 0"},
        {"stack size", Call("ds_stack_size", {ds}), "undefined undefined"},
        {"stack empty", Call("ds_stack_empty", {ds}), "undefined undefined"},
        {"stack top", Call("ds_stack_top", {ds}), "undefined undefined"},
        {"stack pop", Call("ds_stack_pop", {ds}), "undefined undefined"},
        {"queue size", Call("ds_queue_size", {dq}), "undefined undefined"},
        {"queue empty", Call("ds_queue_empty", {dq}), "undefined undefined"},
        {"queue head", Call("ds_queue_head", {dq}), "undefined undefined"},
        {"queue dequeue", Call("ds_queue_dequeue", {dq}), "undefined undefined"},
        {"priority size", Call("ds_priority_size", {dp}), "undefined undefined"},
        {"priority empty", Call("ds_priority_empty", {dp}), "undefined undefined"},
        {"priority find_max", Call("ds_priority_find_max", {dp}), "undefined undefined"},
        {"priority delete_min", Call("ds_priority_delete_min", {dp}), "undefined undefined"},
        {"grid width", Call("ds_grid_width", {dg}), "number 0"},
        {"grid get", Call("ds_grid_get", {dg, Num(0), Num(0)}), "undefined undefined"},
        {"grid get_sum", Call("ds_grid_get_sum", {dg, Num(0), Num(0), Num(1), Num(1)}), "undefined undefined"},
        {"grid value_x", Call("ds_grid_value_x", {dg, Num(0), Num(0), Num(1), Num(1), Num(0)}), "undefined undefined"},
        // Built-ins without an answer, on live containers; ds_list_add with a number goes the
        // per-item way, with a text the full one.
        {"list add number", Call("ds_list_add", {l, Num(5)}), "undefined undefined"},
        {"list add text", Call("ds_list_add", {l, Str("t")}), "undefined undefined"},
        {"list clear", Call("ds_list_clear", {l}), "undefined undefined"},
        {"stack push", Call("ds_stack_push", {s, Num(1)}), "undefined undefined"},
        {"queue enqueue", Call("ds_queue_enqueue", {q, Num(1)}), "undefined undefined"},
        {"priority add", Call("ds_priority_add", {p, Num(1), Num(2)}), "undefined undefined"},
        {"map set", Call("ds_map_set", {m, Str("k"), Num(1)}), "undefined undefined"},
        {"map clear", Call("ds_map_clear", {m}), "undefined undefined"},
        {"grid clear", Call("ds_grid_clear", {g, Num(3)}), "undefined undefined"},
        {"set precision", Call("ds_set_precision", {Num(1e-8)}), "undefined undefined"},
        {"list destroy", Call("ds_list_destroy", {dl}), "undefined undefined"},
        // Statistics over regions and disks with no cell in them, beside ones that have cells.
        {"grid max none", Call("ds_grid_get_max", {g, Num(5), Num(0), Num(9), Num(0)}), "undefined undefined"},
        {"grid min none", Call("ds_grid_get_min", {g, Num(5), Num(0), Num(9), Num(0)}), "undefined undefined"},
        {"grid disk max none", Call("ds_grid_get_disk_max", {g, Num(50), Num(50), Num(1)}), "undefined undefined"},
        {"grid disk min none", Call("ds_grid_get_disk_min", {g, Num(50), Num(50), Num(1)}), "undefined undefined"},
        {"grid max", Call("ds_grid_get_max", {g, Num(0), Num(0), Num(9), Num(0)}), "number 3"},
        {"grid sum none", Call("ds_grid_get_sum", {g, Num(5), Num(0), Num(9), Num(0)}), "number 0"},
        // Answers that are numbers even with nothing there.
        {"priority delete_max", Call("ds_priority_delete_max", {p}), "number 1"},
        {"priority delete_max empty", Call("ds_priority_delete_max", {p}), "number 0"},
    };
    std::string code = ".code room_code\n";
    for (const char* kind : {"list", "map", "stack", "queue", "priority"})
        code += Put(std::string("global.") + kind[0], Call(std::string("ds_") + kind + "_create"));
    code += Put("global.g", Call("ds_grid_create", {Num(2), Num(1)}));
    for (const char* kind : {"list", "map", "stack", "queue", "priority"}) {
        const std::string ref = std::string("global.d") + kind[0];
        code += Put(ref, Call(std::string("ds_") + kind + "_create")) + Do(Call(std::string("ds_") + kind + "_destroy", {Get(ref)}));
    }
    code += Put("global.dg", Call("ds_grid_create", {Num(1), Num(1)})) + Do(Call("ds_grid_destroy", {dg}));
    for (const Case& c : cases) code += ShowKindAndValue(c.label, c.value);
    code += Do(Call("game_end"));
    const BytecodeRun run = RunBytecodeGame(code, RoomCodeGameParts("rm_ds"), SealedHeadlessRun());
    // The missing-index reports are errors that do not end the run; a run that reported one ends with 1.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    for (const Case& c : cases)
        EXPECT_EQ(LinesStartingWith(run.output, std::string(c.label) + ":"),
                  std::vector<std::string>{std::string(c.label) + ":" + c.shown})
            << run.output;
    EXPECT_NE(run.output.find("Data structure with index does not exist."), std::string::npos) << run.output;
}

}  // namespace
