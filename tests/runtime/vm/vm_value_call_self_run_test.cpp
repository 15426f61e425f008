// vm_value_call_self_run_test.cpp - calls through a value (call.v) on runner-bytecode: a method of a
// string, number or bool called on the plain value (self made a String, Number or Boolean object);
// the global scope object, which is the global object, also as the this of call/apply with
// undefined or null; functions made by bind, whose bound arguments come before the explicit ones
// with the header's bit 15 clear or set and with "length" named in the variable table or not; and
// globals of a game with bit 15 set beside the library's members of the global object; with bit 15
// set, the arguments object of a function called through a value, and the arguments of an
// enclosing call read and written from a function made inside it; and the trace line of every
// interpreted call.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "support/script_value_calls.h"

namespace {

using namespace gamedata::zasm;
using script_value_calls::CallMethod;
using script_value_calls::CallValue;
using script_value_calls::ScriptRef;
using script_value_calls::Show;

const Code kGlobalScope = Line("call.i @@GlobalScope@@ 0");

// Script 0 answers "argument0/argument1/argument_count"; script 1 answers its self's "probe". Both
// answer "" without arguments (their top-level bodies also run once at the start of a game with
// bit 15 set).
const char* const kScripts = R"(
.code scr_args args=2
.script scr_args
    push.v self.@argument_count
    push.d 0
    conv.d.v
    set.v.v eq
    bf args_given
    push.s ""
    conv.s.v
    ret.v
args_given:
    push.v arg.0
    call.i string 1
    push.s "/"
    conv.s.v
    add.v.v
    push.v arg.1
    call.i string 1
    add.v.v
    push.s "/"
    conv.s.v
    add.v.v
    push.v self.@argument_count
    call.i string 1
    add.v.v
    ret.v
.code scr_probe
.script scr_probe
    push.v self.@argument_count
    push.d 0
    conv.d.v
    set.v.v eq
    bf probe_given
    push.s ""
    conv.s.v
    ret.v
probe_given:
    push.v self.probe
    ret.v
.code scr_outer args=2 flags=1
.script scr_outer
    push.v self.@argument_count
    push.d 0
    conv.d.v
    set.v.v eq
    bf outer_given
    push.s ""
    conv.s.v
    ret.v
outer_given:
    push.v local.arguments
    push.v stacktop.length
    call.i string 1
    push.s "/"
    conv.s.v
    add.v.v
    push.d 1
    conv.d.v
    push.v local.arguments
    push.v indexed.x
    call.i string 1
    add.v.v
    push.s "/"
    conv.s.v
    add.v.v
    push.d 1
    conv.d.v
    push.d 100003
    conv.d.v
    call.i @@script_ref@@ 1
    pop.v.v local.inner
    call.i @@NewObject@@ 0
    push.v local.inner
    call.v 1
    add.v.v
    push.s "/"
    conv.s.v
    add.v.v
    push.d 0
    conv.d.v
    push.v local.arguments
    push.v indexed.x
    call.i string 1
    add.v.v
    ret.v
.code scr_inner args=1
.script scr_inner
    push.v self.@argument_count
    push.d 0
    conv.d.v
    set.v.v eq
    bf inner_given
    push.s ""
    conv.s.v
    ret.v
inner_given:
    push.v arg.0:1
    call.i string 1
    push.s "/"
    conv.s.v
    add.v.v
    push.v arg.1:1
    call.i string 1
    add.v.v
    push.d 9
    conv.d.v
    pop.v.v arg.0:1
    push.s "/"
    conv.s.v
    add.v.v
    push.v arg.0:1
    call.i string 1
    add.v.v
    ret.v
)";

// A function that reads its arguments object, called through call.v with as many arguments as it
// declares, fewer and more; it calls a function made inside it that reads and writes its arguments
// as arguments of the enclosing call. Shown: the arguments' length, its second, what the inner
// function answers (the first two, then the first after it stored 9 there), and the first again.
Code EnclosingArguments() {
    return Show("outer two", CallValue(ScriptRef(2), {Num(7), Str("b")})) +
           Show("outer one", CallValue(ScriptRef(2), {Num(7)})) +
           Show("outer three", CallValue(ScriptRef(2), {Num(7), Str("b"), Num(3)}));
}

// Functions made by bind, called through call.v with explicit arguments.
Code BoundCalls() {
    const Code one = CallMethod(ScriptRef(0), "bind", {Call("@@NewObject@@"), Num(10)});
    const Code two = CallMethod(ScriptRef(0), "bind", {Call("@@NewObject@@"), Num(10), Num(20)});
    return Put("local.b1", one) + Put("local.b2", two) + Show("bound one then 5", CallValue(Get("local.b1"), {Num(5)})) +
           Show("bound two then none", CallValue(Get("local.b2"), {})) +
           Show("bound two then 30", CallValue(Get("local.b2"), {Num(30)})) +
           Show("bound one then none", CallValue(Get("local.b1"), {})) +
           Show("bound none then 7", CallValue(CallMethod(ScriptRef(0), "bind", {Call("@@NewObject@@")}), {Num(7)}));
}

// Methods of plain values called through call.v.
Code PlainValueCalls() {
    return Show("string indexOf", CallMethod(Str("abcabc"), "indexOf", {Str("c"), Num(3)})) +
           Show("string toUpperCase", CallMethod(Str("abc"), "toUpperCase", {})) +
           Show("number toFixed", CallMethod(Num(3.14159), "toFixed", {Num(2)})) +
           Show("bool toString", CallMethod(Line("push.b true") + Line("conv.b.v"), "toString", {}));
}

// The global scope object: the global object, readable and writable by name; call and apply with
// undefined or null for this run on it.
Code GlobalScopeUse() {
    return Show("scope typeof", Call("@@typeof@@", {kGlobalScope})) +
           Show("scope String", Call("@@typeof@@", {kGlobalScope + Line("push.v stacktop.String")})) +
           Put("global.probe", Num(41)) + Show("scope reads global", kGlobalScope + Line("push.v stacktop.probe")) +
           Num(42) + kGlobalScope + Line("pop.v.v stacktop.probe") + Show("global after scope store", Get("global.probe")) +
           Show("call undefined", CallMethod(ScriptRef(1), "call", {Call("@@delete@@", {Num(0)}), Num(1)})) +
           Show("apply null", CallMethod(ScriptRef(1), "apply", {Call("@@Null@@"), Call("@@NewArray@@", {Num(1)})}));
}

// Names of the library and of the game read and written through the global scope object, which
// must find the members push.g and pop.g reach whether or not the game numbers its globals apart
// from its member names (bit 15 clear): the stack-top names are member names.
Code ScopeNames() {
    const auto member = [](const std::string& name) { return kGlobalScope + Line("push.v stacktop." + name); };
    Code s = Show("scope Array", Call("@@typeof@@", {member("Array")})) +
             Show("scope Math", Call("@@typeof@@", {member("Math")})) +
             Show("scope undefined", Call("@@typeof@@", {member("undefined")})) +
             Show("scope NaN", Call("@@typeof@@", {member("NaN")})) +
             Show("String through scope", CallMethod(kGlobalScope, "String", {Num(12)})) +
             Show("scope isArray", CallMethod(member("Array"), "isArray", {Call("@@NewArray@@", {Num(1)})}));
    s += Put("global.seen", Num(7)) + Show("scope reads game global", member("seen"));
    s += Num(8) + kGlobalScope + Line("pop.v.v stacktop.stored") + Show("scope store then global", Get("global.stored"));
    s += Num(9) + kGlobalScope + Line("pop.v.v stacktop.seen") + Show("global after scope overwrite", Get("global.seen"));
    s += Show("variable_global_get after scope store", Call("variable_global_get", {Str("stored")}));
    // A member name the game never made a global: absent from the scope object.
    s += Show("scope absent", Call("@@typeof@@", {member("neverGlobal")}));
    return s;
}

// Enough globals to meet every slot the library's members of the global object take, written,
// then the library used and the globals read back.
constexpr int kManyGlobals = 48;
Code ManyGlobals() {
    Code s;
    for (int i = 0; i < kManyGlobals; ++i) s += Put("global.armed" + std::to_string(i), Num(1000 + i));
    const Code json = kGlobalScope + Line("push.v stacktop.JSON");
    const Code parsed = CallMethod(json, "parse", {Str("{\\\"a\\\":[1,2,3]}")});
    s += Put("local.parsed", parsed) + Show("json parse", Get("local.parsed") + Line("push.v stacktop.a") + Line("push.v stacktop.length"));
    s += Show("math max", CallMethod(kGlobalScope + Line("push.v stacktop.Math"), "max", {Num(3), Num(9)}));
    Code sum = Get("global.armed0");
    for (int i = 1; i < kManyGlobals; ++i) sum = Add(sum, Get("global.armed" + std::to_string(i)));
    s += Show("globals sum", sum);
    s += Show("global by name", Call("variable_global_get", {Str("armed7")}));
    s += Show("global through scope", kGlobalScope + Line("push.v stacktop.armed9"));
    return s;
}

struct Variant {
    const char* name;
    bool generational;
    bool lengthNamed;  // the variable table names "length"
};

std::string Program(const Variant& v) {
    Code room = PlainValueCalls() + BoundCalls() + ScopeNames();
    room += GlobalScopeUse();
    if (v.generational) room += ManyGlobals() + EnclosingArguments();
    if (v.lengthNamed) room += If(Line("push.b false"), Do(Get("self.length")));
    room += Show("done", Num(1));
    return std::string(v.generational ? ".generational\n" : "") + ".code room_code\n" + room + kScripts;
}

TEST(VmValueCallSelfRun, PlainValuesBoundFunctionsTheGlobalScopeAndGlobalsBesideTheLibrary) {
    const std::vector<std::pair<std::string, std::string>> always = {
        {"string indexOf", "5"},           {"string toUpperCase", "ABC"},      {"number toFixed", "3.14"},
        {"bool toString", "true"},         {"bound one then 5", "10/5/2"},     {"bound two then none", "10/20/2"},
        {"bound two then 30", "10/20/3"},  {"bound none then 7", "7/undefined/2"},
        {"bound one then none", "10/undefined/2"},
    };
    const std::vector<std::pair<std::string, std::string>> scopeUse = {
        {"scope typeof", "object"},       {"scope String", "function"},  {"scope reads global", "41"},
        {"global after scope store", "42"}, {"call undefined", "42"},     {"apply null", "42"},
    };
    const std::vector<std::pair<std::string, std::string>> generational = {
        {"json parse", "3"},              {"math max", "9"},             {"globals sum", std::to_string(kManyGlobals * 1000 + kManyGlobals * (kManyGlobals - 1) / 2)},
        {"global by name", "1007"},       {"global through scope", "1009"},
        {"outer two", "2/b/7/b/9/9"},     {"outer one", "2/undefined/7/undefined/9/9"},
        {"outer three", "3/b/7/b/9/9"},
    };
    const std::vector<std::pair<std::string, std::string>> scopeNames = {
        {"scope Array", "function"},
        {"scope Math", "object"},
        {"scope undefined", "undefined"},
        {"scope NaN", "number"},
        {"String through scope", "12"},
        {"scope isArray", "1"},
        {"scope reads game global", "7"},
        {"scope store then global", "8"},
        {"global after scope overwrite", "9"},
        {"variable_global_get after scope store", "8"},
        {"scope absent", "undefined"},
    };
    for (const Variant& v : {Variant{"bit 15 clear", false, false}, Variant{"bit 15 clear, length named", false, true},
                             Variant{"bit 15 set", true, false}, Variant{"bit 15 set, length named", true, true}}) {
        SCOPED_TRACE(v.name);
        const BytecodeRun run = RunBytecodeGame(Program(v), RoomCodeGameParts("rm_calls"), SealedHeadlessRun());
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::vector<std::pair<std::string, std::string>> want = always;
        want.insert(want.end(), scopeNames.begin(), scopeNames.end());
        want.insert(want.end(), scopeUse.begin(), scopeUse.end());
        if (v.generational) want.insert(want.end(), generational.begin(), generational.end());
        want.emplace_back("done", "1");
        for (const auto& [label, value] : want) {
            const std::vector<std::string> lines = LinesStartingWith(run.output, label + " ");
            EXPECT_EQ(lines, std::vector<std::string>{label + " " + value}) << run.output;
        }
    }
}

// A function value called with an engine array for self: the object conversion reports the kind
// it does not know, and the run ends there.
TEST(VmValueCallSelfRun, SelfOfAKindWithoutObjectFormEndsTheRun) {
    const Code call = Num(1) + Call("@@NewZSLArray@@", {Num(1)}) + ScriptRef(1) + Line("call.v 1");
    const BytecodeRun run =
        RunBytecodeGame(".code room_code\n" + Show("called", call) + Show("done", Num(1)) + kScripts, RoomCodeGameParts("rm_calls"), SealedHeadlessRun());
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("unhandled type (2) for F_JS_ToObject"), std::string::npos) << run.output;
    EXPECT_TRUE(LinesStartingWith(run.output, "done ").empty()) << run.output;
}

// With -trace each interpreted call prints its script's name on the debug console, by id and
// through a value, also where the loop would enter the call in place (a call site run again).
TEST(VmValueCallSelfRun, TraceNamesEveryInterpretedCall) {
    const ScratchFolder dir("call_trace");
    const std::string log = dir / "debug.txt";
    const Code loop = Put("local.i", Num(0)) +
                      While(Cmp(Get("local.i"), "lt", Num(3)),
                            Do(Call("scr_args", {Num(1), Num(2)})) + Do(CallValue(ScriptRef(0), {Num(1), Num(2)})) + Inc("local.i", 1));
    BytecodeRunOptions options = SealedHeadlessRun();
    options.args = {"-trace", "-debugoutput", log};
    const BytecodeRun run = RunBytecodeGame(".code room_code\n" + loop + Show("done", Num(1)) + kScripts, RoomCodeGameParts("rm_calls"), options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::ifstream in(log);
    const std::string traced((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(LinesStartingWith(traced, "script call = "), std::vector<std::string>(6, "script call = scr_args")) << traced;
    EXPECT_EQ(LinesStartingWith(traced, "script = room_code").size(), 1u) << traced;
}

}  // namespace
