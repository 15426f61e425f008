// builtin_argument_order_run_test.cpp - built-ins of several families on runner-bytecode, called
// with objects whose valueOf appends the object's own digit to a global log: the log reads the
// digits in argument order, in every build (a call's own arguments, in C++, run in an order each
// compiler picks).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "support/script_value_calls.h"

// Named: the test programs build in unity batches, where anonymous namespaces of files meet.
namespace builtin_argument_order_run {

using namespace gamedata::zasm;
using script_value_calls::CallMethod;
using script_value_calls::ScriptRef;
using script_value_calls::Show;

// Script 0, the objects' valueOf: global.log += string(self.digit); answers self.answer.
const char* const kValueOf = R"(
.code scr_value_of
.script scr_value_of
    push.v global.log
    push.v self.digit
    call.i string 1
    add.v.v
    pop.v.v global.log
    push.v self.answer
    ret.v
)";

// An object converting to `answer`, logging `digit` as it does.
Code Logged(int digit, double answer) {
    return Call("@@NewObject@@", {Str("digit"), Num(digit), Str("answer"), Num(answer), Str("valueOf"), ScriptRef(0)});
}

// Arguments logging 0, 1, ... and answering the values given.
std::vector<Code> LoggedArgs(const std::vector<double>& answers, int firstDigit = 0) {
    std::vector<Code> args;
    for (size_t i = 0; i < answers.size(); ++i) args.push_back(Logged(firstDigit + int(i), answers[i]));
    return args;
}

struct Row {
    const char* label;
    Code call;         // its answer is dropped
    const char* want;  // the log after the call
};

TEST(BuiltinArgumentOrderRun, ObjectArgumentsConvertLeftToRight) {
    const Code kMath = Line("call.i @@GlobalScope@@ 0") + Line("push.v stacktop.Math");
    std::vector<Code> gridRegion = LoggedArgs({0, 0, 0, 1, 1});  // the grid made first is 0
    gridRegion.push_back(Num(5));                                // stored as it is, never converted
    std::vector<Code> poke = LoggedArgs({0, 0, 1, 7});           // buffer 0, offset 0, buffer_u8, 7
    std::vector<Code> copy = LoggedArgs({2, 3}, 1);
    copy.insert(copy.begin(), Str("abcdef"));
    // The flags take no objects: plain numbers stand there.
    std::vector<Code> rectangleList = LoggedArgs({0, 0, 8, 8, -3});
    for (Code c : {Num(0), Num(0), Logged(7, 0), Num(0)}) rectangleList.push_back(c);
    std::vector<Code> placeList = LoggedArgs({0, 0, -3, 0});
    placeList.push_back(Num(0));
    const std::vector<Row> rows = {
        {"ds_grid_set_region", Call("ds_grid_set_region", gridRegion), "01234"},
        {"ds_grid_get_sum", Call("ds_grid_get_sum", LoggedArgs({0, 0, 0, 1, 1})), "01234"},
        {"buffer_poke", Call("buffer_poke", poke), "0123"},
        {"point_distance", Call("point_distance", LoggedArgs({0, 0, 3, 4})), "0123"},
        {"draw_line_colour", Call("draw_line_colour", LoggedArgs({0, 0, 8, 8, 255, 65280})), "012345"},
        {"string_copy", Call("string_copy", copy), "12"},
        {"lengthdir_x", Call("lengthdir_x", LoggedArgs({4, 90})), "01"},
        {"date_create_datetime", Call("date_create_datetime", LoggedArgs({2020, 1, 2, 3, 4, 5})), "012345"},
        {"Math.pow", CallMethod(kMath, "pow", LoggedArgs({2, 10})), "01"},
        // Read one statement at a time, once from the last argument back.
        {"make_colour_rgb", Call("make_colour_rgb", LoggedArgs({1, 2, 3})), "012"},
        {"make_colour_hsv", Call("make_colour_hsv", LoggedArgs({1, 2, 3})), "012"},
        {"collision_rectangle_list", Call("collision_rectangle_list", rectangleList), "012347"},
        {"instance_place_list", Call("instance_place_list", placeList), "0123"},
        {"buffer_fill", Call("buffer_fill", LoggedArgs({0, 0, 1, 7, 4})), "01234"},
        {"physics_joint_set_value", Call("physics_joint_set_value", LoggedArgs({0, 0, 0})), "012"},
        {"path_get_point_x", Call("path_get_point_x", LoggedArgs({0, 0})), "01"},
    };
    Code room = Do(Call("ds_grid_create", {Num(2), Num(2)})) + Do(Call("buffer_create", {Num(8), Num(0), Num(1)})) +
                Do(Call("ds_list_create"));
    for (const Row& r : rows) room += Put("global.log", Str("")) + Do(r.call) + Show(r.label, Get("global.log"));
    room += Show("done", Num(1));
    const BytecodeRun run =
        RunBytecodeGame(".code room_code\n" + room + kValueOf, RoomCodeGameParts("rm_order"), SealedHeadlessRun());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const Row& r : rows)
        EXPECT_EQ(LinesStartingWith(run.output, std::string(r.label) + " "),
                  std::vector<std::string>{std::string(r.label) + " " + r.want})
            << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "done "), std::vector<std::string>{"done 1"}) << run.output;
}

}  // namespace builtin_argument_order_run
