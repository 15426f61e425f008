// script_array_text_run_test.cpp - the text of script arrays that reach themselves, on
// runner-bytecode: join, toString and toLocaleString of an array that is its own element, directly
// or through another array, give the text of the other elements (the inner walk adds nothing)
// instead of recursing until the machine stack runs out, and the array's text is whole again once
// the outer walk is over; an array whose "join" is Array.prototype.toString, which recurses through
// native calls alone, ends the run with the stack-overflow error instead of a crash, while arrays
// nested a hundred deep still give their text. A join over a generic object whose length no
// array can have is a RangeError instead of a text that takes the machine's memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "support/script_value_calls.h"

namespace {

using namespace gamedata::zasm;
using script_value_calls::CallMethod;
using script_value_calls::Show;

const Code kGlobalScope = Line("call.i @@GlobalScope@@ 0");

// The text of a value through the library's String(), which calls the array's toString.
Code Text(const Code& v) { return CallMethod(kGlobalScope, "String", {v}); }

TEST(ScriptArrayTextRun, AnArrayHoldingItselfJoinsWithoutRecursingForEver) {
    // a = [1, 2] with a pushed onto it; b = ["x", c] and c = [b, "y"] hold each other.
    Code room = Put("local.a", Call("@@NewArray@@", {Num(1), Num(2)})) + Do(CallMethod(Get("local.a"), "push", {Get("local.a")}));
    room += Put("local.b", Call("@@NewArray@@", {Str("x")})) + Put("local.c", Call("@@NewArray@@", {Get("local.b"), Str("y")})) +
            Do(CallMethod(Get("local.b"), "push", {Get("local.c")}));
    room += Show("join", CallMethod(Get("local.a"), "join", {Str("-")}));
    room += Show("toString", Text(Get("local.a")));
    room += Show("toLocaleString", CallMethod(Get("local.a"), "toLocaleString", {}));
    room += Show("through another", CallMethod(Get("local.b"), "join", {Str("+")}));
    // After those walks the arrays are no longer being joined: a fresh array holding a gives a's
    // text in full.
    room += Show("nested after", Text(Call("@@NewArray@@", {Get("local.a"), Num(3)})));
    room += Show("done", Num(1));
    const BytecodeRun run = RunBytecodeGame(".code room_code\n" + room, RoomCodeGameParts("rm_join"), SealedHeadlessRun());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::pair<std::string, std::string>> want = {
        {"join", "1-2-"},
        {"toString", "1,2,"},
        {"toLocaleString", "1,2,"},
        {"through another", "x+,y"},
        {"nested after", "1,2,,3"},
        {"done", "1"},
    };
    for (const auto& [label, value] : want)
        EXPECT_EQ(LinesStartingWith(run.output, label + " "), std::vector<std::string>{label + " " + value}) << run.output;
}

TEST(ScriptArrayTextRun, NativeCallsReachingThemselvesEndWithTheStackOverflowError) {
    // Nested a hundred deep: each level's text goes through toString and join, native calls within
    // native calls, well inside the limit.
    Code deep = Put("local.n", Call("@@NewArray@@", {Num(7)})) + Put("local.i", Num(0)) +
                While(Cmp(Get("local.i"), "lt", Num(100)), Put("local.n", Call("@@NewArray@@", {Get("local.n")})) + Inc("local.i", 1));
    deep += Show("deep", Text(Get("local.n")));
    // a.join = Array.prototype.toString: toString calls join, which is toString, with no script
    // run in between.
    const Code arrayToString = kGlobalScope + Line("push.v stacktop.Array") + Line("push.v stacktop.prototype") + Line("push.v stacktop.toString");
    const Code loop = Put("local.a", Call("@@NewArray@@", {Num(1)})) + arrayToString + Get("local.a") + Line("pop.v.v stacktop.join") +
                      Show("looped", Text(Get("local.a")));
    const BytecodeRun run = RunBytecodeGame(".code room_code\n" + deep + loop + Show("done", Num(1)), RoomCodeGameParts("rm_join"), SealedHeadlessRun());
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "deep "), std::vector<std::string>{"deep 7"}) << run.output;
    EXPECT_NE(run.output.find("Stack overflow detected - native function"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Exception happened"), std::string::npos) << run.output;
    EXPECT_TRUE(LinesStartingWith(run.output, "done ").empty()) << run.output;
}

TEST(ScriptArrayTextRun, AJoinOverALengthNoArrayCanHaveIsARangeError) {
    // Array.prototype.join.call(o) with o.length = -1 (read as 4294967295): the walk is refused
    // before its text takes the machine's memory; the same join of an array still joins.
    const Code join = kGlobalScope + Line("push.v stacktop.Array") + Line("push.v stacktop.prototype") + Line("push.v stacktop.join");
    Code room = Show("three", CallMethod(join, "call", {Call("@@NewArray@@", {Num(1), Num(2), Num(3)}), Str("+")}));
    room += Line("call.i @@NewObject@@ 0") + Line("pop.v.v local.o");
    room += Num(-1) + Get("local.o") + Line("pop.v.v stacktop.length");
    room += Show("endless", CallMethod(join, "call", {Get("local.o")})) + Show("done", Num(1));
    const BytecodeRun run = RunBytecodeGame(".code room_code\n" + room, RoomCodeGameParts("rm_join"), SealedHeadlessRun());
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "three "), std::vector<std::string>{"three 1+2+3"}) << run.output;
    EXPECT_NE(run.output.find("RangeError"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Invalid array length"), std::string::npos) << run.output;
    EXPECT_TRUE(LinesStartingWith(run.output, "done ").empty()) << run.output;
}

}  // namespace
