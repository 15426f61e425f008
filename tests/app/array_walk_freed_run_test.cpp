// array_walk_freed_run_test.cpp - walks over containers that run script for an element, on
// runner-bytecode: a struct's toString or valueOf, called while the walk is on, releases what is
// being walked (an engine array nested in the one printed, the whole array, the ds map or grid).
// The walk holds what it walks: the run goes on, the walk gives what the container held when it
// came to it, and the script's change stands afterwards.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "support/script_value_calls.h"

// Named: the test programs build in unity batches, where anonymous namespaces of files meet.
namespace array_walk_freed_run {

using namespace gamedata::zasm;
using script_value_calls::ScriptRef;

Code Array(const std::vector<Code>& elements) { return Call("@@NewZSLArray@@", elements); }
Code Say(const std::string& label, const Code& text) { return Do(Call("show_debug_message", {Add(Str(label + " "), text)})); }

// A new struct in `ref` whose methods are the scripts named (method, script index).
Code StructWithMethods(const std::string& ref, const std::vector<std::pair<std::string, int>>& methods) {
    Code s = Put(ref, Call("@@NewObject@@"));
    for (const auto& [method, script] : methods) s += ScriptRef(script) + Get(ref) + Line("pop.v.v stacktop." + method);
    return s;
}

struct Walk {
    std::string label;
    Code release;  // what the struct's method does to the walked container
    Code walk;     // the walk: shows "<label> <what it gave>"
    std::string want;
    std::string after;  // the container's text once the walk is over ("" for none)
};

TEST(ArrayWalkFreedRun, AWalkHoldsWhatItWalksWhileAnElementsScriptReleasesIt) {
    // global.a = [[o, p, 1, 2, 3], 5]: p is reached through the inner array alone, and the inner
    // array's elements after o are read after o's toString ran. Stored element by element, so that
    // global.a owns its array and a store into it happens in place.
    const Code build = StructWithMethods("global.o", {{"toString", 0}, {"valueOf", 1}}) +
                       StructWithMethods("global.p", {{"toString", 2}}) + Put("global.a", Num(0)) +
                       PutAt("global.a", Num(0), Array({Get("global.o"), Get("global.p"), Num(1), Num(2), Num(3)})) +
                       PutAt("global.a", Num(1), Num(5)) + Put("global.p", Num(0));
    const Code innerGone = PutAt("global.a", Num(0), Num(0));
    const Code allGone = Put("global.a", Num(0));
    const Code text = Call("string", {Get("global.a")});
    const std::string whole = "{ { { { o,p,1,2,3 },  },5 },  }";
    // A map keyed by an array holding o, and a grid holding o: o's script destroys them.
    const Code map = Put("global.m", Call("ds_map_create")) +
                     Do(Call("ds_map_add", {Get("global.m"), Array({Get("global.o"), Num(1)}), Num(7)}));
    const Code grid = Put("global.g", Call("ds_grid_create", {Num(3), Num(1)})) +
                      Do(Call("ds_grid_set", {Get("global.g"), Num(0), Num(0), Get("global.o")})) +
                      Do(Call("ds_grid_set", {Get("global.g"), Num(1), Num(0), Num(5)})) +
                      Do(Call("ds_grid_set", {Get("global.g"), Num(2), Num(0), Num(30)}));
    const std::vector<Walk> walks = {
        {"string", innerGone, Say("string", text), whole, "{ { 0,5 },  }"},
        {"string whole", allGone, Say("string whole", text), whole, "0"},
        {"show_debug_message", innerGone, Do(Call("show_debug_message", {Get("global.a")})), whole, "{ { 0,5 },  }"},
        {"concatenation", innerGone, Say("concatenation", Add(Str("a="), text)), "a=" + whole, "{ { 0,5 },  }"},
        {"json_encode", Do(Call("ds_map_destroy", {Get("global.m")})),
         map + Say("json_encode", Call("json_encode", {Get("global.m")})), "{ \"{ { o,1 },  }\": 7.000000 }", ""},
        {"ds_grid_get_sum", Do(Call("ds_grid_destroy", {Get("global.g")})),
         grid + Say("ds_grid_get_sum", Call("string", {Call("ds_grid_get_sum", {Get("global.g"), Num(0), Num(0), Num(2), Num(0)})})),
         "36", ""},
    };
    Code room;
    Code release;
    for (const Walk& w : walks) {
        room += build + Put("global.release", Str(w.label)) + w.walk + Put("global.release", Str(""));
        if (!w.after.empty()) room += Say(w.label + " after", text);
        release += If(Cmp(Get("global.release"), "eq", Str(w.label)), w.release);
    }
    room += Say("done", Str(""));
    const std::string program = ".code room_code\n" + room + ".code o_text\n.script o_text\n" + release + Return(Str("o")) +
                                ".code o_number\n.script o_number\n" + release + Return(Num(1)) + ".code p_text\n.script p_text\n" +
                                Return(Str("p"));
    const BytecodeRun run = RunBytecodeGame(program, RoomCodeGameParts("rm_walk"), SealedHeadlessRun());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const Walk& w : walks) {
        SCOPED_TRACE(w.label);
        const std::string line = w.label == "show_debug_message" ? w.want : w.label + " " + w.want;
        EXPECT_NE(run.output.find("\n" + line + "\n"), std::string::npos) << run.output;
        if (!w.after.empty()) {
            EXPECT_EQ(LinesStartingWith(run.output, w.label + " after "), std::vector<std::string>{w.label + " after " + w.after})
                << run.output;
        }
    }
    EXPECT_EQ(LinesStartingWith(run.output, "done"), std::vector<std::string>{"done "}) << run.output;
}

}  // namespace array_walk_freed_run
