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
        // The exponent is converted before the base.
        {"Math.pow", CallMethod(kMath, "pow", LoggedArgs({2, 10})), "10"},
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
    for (const Row& r : rows) ExpectLabelledLine(run.output, r.label, r.want);
    ExpectLabelledLine(run.output, "done", "1");
}

// Script 1, the objects' toString: logs as valueOf does and answers the answer's text.
const char* const kToString = R"(
.code scr_to_string
.script scr_to_string
    push.v global.log
    push.v self.digit
    call.i string 1
    add.v.v
    pop.v.v global.log
    push.v self.answer
    call.i string 1
    ret.v
)";

// Script 2, a valueOf that logs, then throws "boom<digit>".
const char* const kThrowingValueOf = R"(
.code scr_throwing_value_of
.script scr_throwing_value_of
    push.v global.log
    push.v self.digit
    call.i string 1
    add.v.v
    pop.v.v global.log
    push.s "boom"
    conv.s.v
    push.v self.digit
    call.i string 1
    add.v.v
    call.i @@throw@@ 1
    popz.v
    push.v self.answer
    ret.v
)";

// Logs `digit` when converted to a number or to a text.
Code LoggedEither(int digit, double answer) {
    return Call("@@NewObject@@", {Str("digit"), Num(digit), Str("answer"), Num(answer), Str("valueOf"), ScriptRef(0),
                                  Str("toString"), ScriptRef(1)});
}
std::vector<Code> EitherArgs(const std::vector<double>& answers) {
    std::vector<Code> args;
    for (size_t i = 0; i < answers.size(); ++i) args.push_back(LoggedEither(int(i), answers[i]));
    return args;
}
// Logs `digit`, then throws "boom<digit>", when converted to a number.
Code Throwing(int digit) {
    return Call("@@NewObject@@", {Str("digit"), Num(digit), Str("answer"), Num(0), Str("valueOf"), ScriptRef(2)});
}

// Script `name` making `call` inside try/catch: it answers the value caught, else "returned". The
// catch block stands at byte 4, right after the branch past it.
std::string CatchingScript(const std::string& name, const Code& call) {
    return ".code " + name + "\n.script " + name + "\n" + Line("b start") + Line("pop.v.v local.e") +
           Line("call.i @@try_unhook@@ 0") + Line("popz.v") + Line("call.i @@finish_catch@@ 0") + Line("popz.v") +
           Return(Get("local.e")) + "start:\n" + Line("push.i -1") + Line("conv.i.v") + Line("push.i 4") +
           Line("conv.i.v") + Line("call.i @@try_hook@@ 2") + Line("popz.v") + Do(call) + Line("call.i @@try_unhook@@ 0") +
           Line("popz.v") + Return(Str("returned"));
}

// The particle wrappers, the shader uniforms, the legacy draw actions (handed on to their
// handler, which forwards them to the draw built-ins) and the many-argument math: each object
// argument converts once, in argument order.
TEST(BuiltinArgumentOrderRun, TemplatedAndForwardedCallsConvertInOrder) {
    // A relative action moves its coordinates by the instance's position before its handler reads them.
    const auto relative = [](const Code& call) {
        return With(Num(100001), Do(Call("action_set_relative", {Num(1)})) + Do(call) + Do(Call("action_set_relative", {Num(0)})));
    };
    std::vector<double> many(12, 1);
    many[7] = 5;
    const std::vector<Row> rows = {
        {"part_type_speed", Call("part_type_speed", EitherArgs({0, 1, 2, 0, 0})), "01234"},
        {"part_type_colour3", Call("part_type_colour3", EitherArgs({0, 255, 65280, 16711680})), "0123"},
        {"part_particles_create", Call("part_particles_create", EitherArgs({0, 8, 8, 0, 1})), "01234"},
        {"part_emitter_burst", Call("part_emitter_burst", EitherArgs({0, 0, 0, 1})), "0123"},
        {"shader_set_uniform_f", Call("shader_set_uniform_f", EitherArgs({-1, 1, 2, 3})), "0123"},
        {"shader_set_uniform_i", Call("shader_set_uniform_i", EitherArgs({-1, 1, 2})), "012"},
        {"action_draw_health", Call("action_draw_health", EitherArgs({0, 0, 40, 8, 1, 2})), "012345"},
        {"action_draw_gradient_hor", Call("action_draw_gradient_hor", EitherArgs({0, 0, 8, 8, 255, 65280})), "012345"},
        {"action_draw_life_images", Call("action_draw_life_images", EitherArgs({0, 0, 0})), "012"},
        {"action_draw_text", Call("action_draw_text", EitherArgs({7, 0, 0})), "012"},
        {"action_draw_text_transformed", Call("action_draw_text_transformed", EitherArgs({7, 0, 0, 1, 1, 0})), "012345"},
        {"action_draw_sprite", Call("action_draw_sprite", EitherArgs({0, 0, 0, 0})), "0123"},
        {"relative action_draw_rectangle", relative(Call("action_draw_rectangle", EitherArgs({0, 0, 8, 8, 1}))), "01234"},
        {"max", Call("max", EitherArgs(many)), "01234567891011"},
        {"median", Call("median", EitherArgs(many)), "01234567891011"},
    };
    Code room = Do(Call("part_type_create")) + Do(Call("part_system_create")) +
                Do(Call("part_emitter_create", {Num(0)}));
    for (const Row& r : rows) {
        const bool statement = std::string(r.label).rfind("relative ", 0) == 0;
        room += Put("global.log", Str("")) + (statement ? r.call : Do(r.call)) + Show(r.label, Get("global.log"));
    }
    // A headless run's end frees no particle system (nor its emitter).
    room += Do(Call("part_system_destroy", {Num(0)})) + Show("done", Num(1));
    // Sprite 0 for the sprite and life-image actions to draw.
    bytecode::GameParts parts = TwoInstancesRoomCodeGameParts("rm_order");
    parts.chunks = [chunks = parts.chunks](datafile::Writer& w) {
        chunks(w);
        WriteBoxSprites(w, 4, {[](datafile::SpriteInfo& s) { s.name = "spr_box"; }});
    };
    const BytecodeRun run = RunBytecodeGame(".code room_code\n" + room + kValueOf + kToString + kThrowingValueOf, parts,
                                            SealedHeadlessRun());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const Row& r : rows) ExpectLabelledLine(run.output, r.label, r.want);
    ExpectLabelledLine(run.output, "done", "1");
}

// Two arguments whose conversions throw: the throw caught is the one of the argument converted
// first (the second for Math.pow), and no argument after it is converted.
TEST(BuiltinArgumentOrderRun, FirstConvertedThrowIsCaught) {
    const Code kMath = Line("call.i @@GlobalScope@@ 0") + Line("push.v stacktop.Math");
    std::vector<Code> maxArgs = LoggedArgs({1, 2, 3, 4, 5});
    maxArgs[2] = Throwing(2);
    maxArgs[4] = Throwing(4);
    struct ThrowRow {
        const char* label;
        Code call;
        const char* want;  // the log, then what the call's try/catch answered
    };
    const std::vector<ThrowRow> rows = {
        {"part_type_speed", Call("part_type_speed", {Num(0), Throwing(1), Throwing(2), Num(0), Num(0)}), "1 boom1"},
        {"part_particles_create", Call("part_particles_create", {Num(0), Num(8), Throwing(2), Num(0), Throwing(4)}),
         "2 boom2"},
        {"Math.pow", CallMethod(kMath, "pow", {Throwing(0), Throwing(1)}), "1 boom1"},
        {"shader_set_uniform_f", Call("shader_set_uniform_f", {Throwing(0), Throwing(1)}), "0 boom0"},
        {"action_draw_health", Call("action_draw_health", {Num(0), Throwing(1), Num(0), Num(0), Throwing(4), Num(0)}),
         "1 boom1"},
        {"action_draw_sprite", Call("action_draw_sprite", {Num(0), Throwing(1), Num(0), Throwing(3)}), "1 boom1"},
        {"max", Call("max", maxArgs), "012 boom2"},
    };
    Code room = Do(Call("part_type_create")) + Do(Call("part_system_create"));
    std::string scripts = std::string(kValueOf) + kToString + kThrowingValueOf;
    for (size_t n = 0; n < rows.size(); ++n) {
        const std::string name = "scr_row_" + std::to_string(n);
        scripts += CatchingScript(name, rows[n].call);
        room += Put("global.log", Str("")) + Put("global.end", Call(name)) +
                Show(rows[n].label, Add(Add(Get("global.log"), Str(" ")), Get("global.end")));
    }
    room += Show("done", Num(1));
    const BytecodeRun run =
        RunBytecodeGame(".code room_code\n" + room + scripts, RoomCodeGameParts("rm_throws"), SealedHeadlessRun());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const ThrowRow& r : rows) ExpectLabelledLine(run.output, r.label, r.want);
    ExpectLabelledLine(run.output, "done", "1");
}

// A call over many object arguments converts each once, in order: max over 300 objects whose
// valueOf counts its calls and checks that its own argument comes next.
TEST(BuiltinArgumentOrderRun, ManyObjectArgumentsConvertOnceEach) {
    // Script 0: counts its call, notes whether its own argument is the next one, answers its digit.
    const Code inOrder = Cmp(Get("self.digit"), "eq", Sub(Get("global.count"), Num(1))) + Line("conv.b.v");
    const std::string counting = ".code scr_counting\n.script scr_counting\n" +
                                 Put("global.count", Add(Get("global.count"), Num(1))) +
                                 Put("global.inOrder", Mul(Get("global.inOrder"), inOrder)) + Return(Get("self.digit"));
    constexpr int kCount = 300;
    std::vector<Code> args;
    for (int i = 0; i < kCount; ++i)
        args.push_back(Call("@@NewObject@@", {Str("digit"), Num(i), Str("valueOf"), ScriptRef(0)}));
    const Code room = Put("global.count", Num(0)) + Put("global.inOrder", Num(1)) + Put("global.best", Call("max", args)) +
                      Show("max", Get("global.best") + Line("push.v stacktop.digit")) + Show("count", Get("global.count")) +
                      Show("in order", Get("global.inOrder"));
    const BytecodeRun run = RunBytecodeGame(".code room_code\n" + room + counting, RoomCodeGameParts("rm_many"), SealedHeadlessRun());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "max "), std::vector<std::string>{"max 299"}) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "count "), std::vector<std::string>{"count 300"}) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "in order "), std::vector<std::string>{"in order 1"}) << run.output;
}

}  // namespace builtin_argument_order_run
