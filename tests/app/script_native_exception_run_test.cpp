// script_native_exception_run_test.cpp - a script exception raised inside a routine of the
// script-object library on runner-bytecode: by the routine itself (a delete it may not make), by a
// getter or setter it calls, or by the valueOf an argument's conversion runs. The routine changes
// nothing after the exception, and the exception reaches the script's catch block instead of
// ending the game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "support/script_value_calls.h"

// Named: the test programs build in unity batches, where anonymous namespaces of files meet.
namespace script_native_exception_run {

using namespace gamedata::zasm;
using script_value_calls::CallMethod;
using script_value_calls::ScriptRef;
using script_value_calls::Show;

Code Global(const std::string& name) { return Line("call.i @@GlobalScope@@ 0") + Line("push.v stacktop." + name); }
Code Object(const std::vector<Code>& members) { return Call("@@NewObject@@", members); }
Code Member(const Code& o, const std::string& name) { return o + Line("push.v stacktop." + name); }
Code Define(const Code& o, const std::string& name, const Code& descriptor) {
    return Do(CallMethod(Global("Object"), "defineProperty", {o, Str(name), descriptor}));
}

// Script 0 throws "boom"; script 1 answers "got"; script 2 stores "x" as global.o's element 0 and
// answers "y"; script 3 answers 2.
const char* const kScripts = R"(
.code scr_boom
.script scr_boom
    push.s "boom"
    conv.s.v
    call.i @@throw@@ 1
    popz.v
    push.d 0
    conv.d.v
    ret.v
.code scr_got
.script scr_got
    push.s "got"
    conv.s.v
    ret.v
.code scr_overwrite
.script scr_overwrite
    push.s "x"
    conv.s.v
    push.v global.o
    pop.v.v stacktop.0
    push.s "y"
    conv.s.v
    ret.v
.code scr_two
.script scr_two
    push.d 2
    conv.d.v
    ret.v
)";
const Code kBoom = ScriptRef(0);
const Code kGot = ScriptRef(1);

// global.o = {0: "a", length: 2}, its index 1 defined by `descriptor`.
Code ArrayLike(const Code& descriptor) {
    return Put("global.o", Object({Str("0"), Str("a"), Str("length"), Num(2)})) + Define(Get("global.o"), "1", descriptor);
}
// The "<0> <1> <length>" of global.o.
Code Elements() {
    const Code o = Get("global.o");
    return Add(Add(Add(Call("string", {Member(o, "0")}), Str(" ")), Add(Call("string", {Member(o, "1")}), Str(" "))),
               Call("string", {Member(o, "length")}));
}

struct Case {
    const char* label;
    Code setUp;
    Code body;   // inside the try block; its value is dropped
    Code after;  // shown after the try, whatever ended it
    const char* caught;  // the thrown value the catch block shows; null: nothing is thrown
    const char* state;   // what `after` shows
};

// Array.prototype[name].call(global.o, args...): the Array methods work on any object.
Code OnO(const char* name, std::vector<Code> args) {
    args.insert(args.begin(), Get("global.o"));
    return Do(CallMethod(Member(Member(Global("Array"), "prototype"), name), "call", args));
}
Code Boomed() { return Object({Str("valueOf"), kBoom}); }
Code Fixed() { return Object({Str("value"), Str("b")}); }  // neither writable nor configurable

Code NoConversion() { return CallMethod(Global("Object"), "create", {Call("@@Null@@")}); }
Code OnGlobal(const char* name, const std::vector<Code>& args) { return CallMethod(Line("call.i @@GlobalScope@@ 0"), name, args); }

std::vector<Case> Cases() {
    const Code o = Get("global.o");
    const Code lengthThrows = Put("global.o", Object({Str("0"), Str("keep")})) + Define(o, "length", Object({Str("get"), kBoom}));
    const char* const kFixed = "TypeError: Trying to delete a non-configurable variable in a strict mode script.";
    // A text made while the game runs (its own counted record), then a getter of element 1 that
    // stores over element 0 and answers "y".
    const Code overwritten = Put("global.o", Object({Str("0"), Add(Str("dyn"), Str("amic")), Str("length"), Num(2)})) +
                             Define(o, "1", Object({Str("get"), ScriptRef(2)}));
    // Runtime-made texts sorted by a comparison that throws.
    const Code texts = Put("global.o", Call("@@NewArray@@", {Add(Str("c"), Str("1")), Add(Str("a"), Str("1")), Add(Str("b"), Str("1"))}));
    const Code regexp = Put("global.o", OnGlobal("RegExp", {Str("b"), Str("g")})) + Str("x") + o + Line("pop.v.v stacktop.lastIndex");
    return {
        // The delete that throws comes after the moves: element 0 is moved, "length" kept.
        {"pop", ArrayLike(Fixed()), OnO("pop", {}), Elements(), kFixed, "a b 2"},
        {"shift", ArrayLike(Fixed()), OnO("shift", {}), Elements(), kFixed, "b b 2"},
        {"splice", ArrayLike(Fixed()), OnO("splice", {Num(0), Num(1)}), Elements(), kFixed, "b b 2"},
        {"reverse", ArrayLike(Object({Str("get"), kGot, Str("set"), kBoom})), OnO("reverse", {}), Elements(), "boom", "a got 2"},
        {"push setter",
         Put("global.o", Object({Str("length"), Num(0)})) + Define(o, "0", Object({Str("set"), kBoom})),
         OnO("push", {Str("x"), Str("y")}), Elements(), "boom", "undefined undefined 0"},
        {"push length getter", lengthThrows, OnO("push", {Str("x")}), Call("string", {Member(o, "0")}), "boom", "keep"},
        {"isNaN", "", Do(OnGlobal("isNaN", {Boomed()})), Str("-"), "boom", "-"},
        {"isFinite", "", Do(OnGlobal("isFinite", {Boomed()})), Str("-"), "boom", "-"},
        {"unconvertible isNaN", "", Do(OnGlobal("isNaN", {NoConversion()})), Str("-"), "TypeError: NoMessage", "-"},
        {"unconvertible parseInt radix", "", Do(OnGlobal("parseInt", {Str("5"), NoConversion()})), Str("-"), "TypeError: NoMessage", "-"},
        {"apply", lengthThrows, Do(CallMethod(kGot, "apply", {Object({}), o})), Str("-"), "boom", "-"},
        {"no length apply", "", Put("global.r", CallMethod(kGot, "apply", {Object({}), Object({})})), Get("global.r"), nullptr, "got"},
        {"valueOf length apply", Put("global.o", Object({Str("0"), Str("p"), Str("1"), Str("q"), Str("length"), Object({Str("valueOf"), ScriptRef(3)})})),
         Put("global.r", CallMethod(Member(Member(Global("String"), "prototype"), "concat"), "apply", {Str(""), o})), Get("global.r"), nullptr, "pq"},
        {"overwritten element apply", overwritten,
         Put("global.r", CallMethod(Member(Member(Global("String"), "prototype"), "concat"), "apply", {Str(""), o})), Get("global.r"), nullptr,
         "dynamicy"},
        // A later field's getter throws: no property is defined.
        {"defineProperties",
         Put("global.o", Object({})) + Put("global.p", Object({Str("a"), Object({Str("value"), Add(Str("dyn"), Str("amic"))})})) +
             Define(Get("global.p"), "b", Object({Str("get"), kBoom, Str("enumerable"), Num(1)})),
         Do(CallMethod(Global("Object"), "defineProperties", {o, Get("global.p")})),
         Call("string", {CallMethod(Global("Object"), "keys", {o}) + Line("push.v stacktop.length")}), "boom", "0"},
        {"sort compare", texts, OnO("sort", {kBoom}), CallMethod(o, "join", {Str("-")}), "boom", "c1-a1-b1"},
        {"lastIndex text", regexp, Put("global.r", CallMethod(o, "exec", {Str("abc")})), Member(Get("global.r"), "index"), nullptr, "1"},
        {"Math.floor", "", Do(CallMethod(Global("Math"), "floor", {Boomed()})), Str("-"), "boom", "-"},
        {"fromCharCode", "", Do(CallMethod(Global("String"), "fromCharCode", {Boomed()})), Str("-"), "boom", "-"},
        {"toFixed", "", Do(CallMethod(Num(1.5), "toFixed", {Boomed()})), Str("-"), "boom", "-"},
        {"charAt", "", Do(CallMethod(Str("abc"), "charAt", {Boomed()})), Str("-"), "boom", "-"},
        {"Number", "", Do(OnGlobal("Number", {Boomed()})), Str("-"), "boom", "-"},
    };
}

// A script of its own for the case: try { body } catch (e) { show e }, then `after` shown. The
// catch block stands at byte 4, past the first branch.
std::string CaseScript(int index, const Case& c) {
    const std::string name = "case_" + std::to_string(index), start = name + "_start", end = name + "_end";
    const std::string label = c.label;
    return ".code " + name + "\n.script " + name + "\n" + Line("b " + start) +
           // The catch block.
           Line("pop.v.v local.e") + Do(Call("@@try_unhook@@")) + Do(Call("@@finish_catch@@")) +
           Show(label + " caught", Get("local.e")) + Line("b " + end) +
           start + ":\n" + c.setUp + Do(Call("@@try_hook@@", {Num(4), Num(-1)})) + c.body + Do(Call("@@try_unhook@@")) +
           Show(label + " not caught", Num(1)) +
           end + ":\n" + Show(label + " after", c.after) + Return(Num(0));
}

TEST(ScriptNativeExceptionRun, ARoutineStopsAtTheExceptionAndTheCatchGetsIt) {
    const std::vector<Case> cases = Cases();
    Code room;
    std::string scripts = kScripts;
    for (size_t i = 0; i < cases.size(); ++i) {
        scripts += CaseScript(static_cast<int>(i), cases[i]);
        room += Do(Call("case_" + std::to_string(i)));
    }
    room += Show("done", Num(1));
    const BytecodeRun run = RunBytecodeGame(".code room_code\n" + room + scripts, RoomCodeGameParts("rm_thrown"), SealedHeadlessRun());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const Case& c : cases) {
        const std::string label = c.label;
        const std::string ended = c.caught ? label + " caught " + c.caught : label + " not caught 1";
        EXPECT_EQ(LinesStartingWith(run.output, label + " "), (std::vector<std::string>{ended, label + " after " + c.state}))
            << run.output;
    }
    EXPECT_EQ(LinesStartingWith(run.output, "done "), std::vector<std::string>{"done 1"}) << run.output;
}

}  // namespace script_native_exception_run
