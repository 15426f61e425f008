// Whole headless runs of runner-bytecode: functions made by bind called from the library's own
// code (an Array method's callback, call and apply of the bound function, a sort comparison, a
// replacement function) get their bound arguments before the ones of the call, as a call from
// the interpreter does; binding a bound function keeps the first binding's arguments and this.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "support/script_value_calls.h"

// Named: the test files of a target are compiled in batches that share one unit.
namespace script_bound_function_run {

using namespace gamedata::zasm;
using script_value_calls::CallMethod;
using script_value_calls::CallValue;
using script_value_calls::ScriptRef;
using script_value_calls::Show;

Code Bind(const Code& fn, const std::vector<Code>& args) { return CallMethod(fn, "bind", args); }
Code Array(const std::vector<Code>& elements) { return Call("@@NewArray@@", elements); }
Code Joined(const Code& array) { return CallMethod(array, "join", {Str("|")}); }
const Code kNull = Call("@@Null@@");

// Script 0: argument0 + argument1. Script 1: (argument1 - argument2) * argument0, a comparison
// whose sign the bound first argument sets. Script 2: self's tag, then "/" and argument0.
const char* const kScripts = R"(
.code scr_sum args=2
.script scr_sum
    push.v arg.0
    push.v arg.1
    add.v.v
    ret.v
.code scr_scaled args=3
.script scr_scaled
    push.v arg.1
    push.v arg.2
    sub.v.v
    push.v arg.0
    mul.v.v
    ret.v
.code scr_tag args=1
.script scr_tag
    push.v self.tag
    push.s "/"
    conv.s.v
    add.v.v
    push.v arg.0
    call.i string 1
    add.v.v
    ret.v
)";

// An object whose tag is `tag`, kept in `local`.
Code Tagged(const std::string& local, const std::string& tag) {
    return Put(local, Call("@@NewObject@@")) + Str(tag) + Get(local) + Line("pop.v.v stacktop.tag");
}

struct Case {
    const char* label;
    Code value;
    const char* want;
};

std::vector<Case> Cases() {
    const Code sum = ScriptRef(0), scaled = ScriptRef(1), tag = ScriptRef(2);
    const Code plusTen = Bind(sum, {kNull, Num(10)});
    return {
        // The callback gets (element, index, array) after the bound 10.
        {"map", Joined(CallMethod(Array({Num(5), Num(7)}), "map", {plusTen})), "15|17"},
        {"call", CallMethod(plusTen, "call", {kNull, Num(5)}), "15"},
        {"apply", CallMethod(plusTen, "apply", {kNull, Array({Num(5)})}), "15"},
        // The bound -1 turns the comparison round: a descending sort.
        {"sort", Joined(CallMethod(Array({Num(1), Num(3), Num(2)}), "sort", {Bind(scaled, {kNull, Num(-1)})})), "3|2|1"},
        {"replace", CallMethod(Str("abc"), "replace", {Str("b"), Bind(sum, {kNull, Str("<")})}), "a<bc"},
        {"twice", CallValue(Bind(Bind(sum, {kNull, Num(1)}), {kNull, Num(2)}), {}), "3"},
        {"bound twice through map", Joined(CallMethod(Array({Num(4)}), "map", {Bind(Bind(scaled, {kNull, Num(2)}), {kNull, Num(10)})})), "12"},
        {"this of the first binding", CallValue(Bind(Bind(tag, {Get("local.first")}), {Get("local.second"), Num(7)}), {}), "first/7"},
    };
}

TEST(ScriptBoundFunctionRun, BoundArgumentsComeFirstOnEveryCallPath) {
    const std::vector<Case> cases = Cases();
    Code room = Tagged("local.first", "first") + Tagged("local.second", "second");
    for (const Case& c : cases) room += Show(c.label, c.value);
    room += Show("done", Num(1));
    const BytecodeRun run = RunBytecodeGame(".code room_code\n" + room + kScripts, RoomCodeGameParts("rm_bound"), SealedHeadlessRun());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ExpectLabelledLine(run.output, c.label, c.want);
    }
    ExpectLabelledLine(run.output, "done", "1");
}

}  // namespace script_bound_function_run
