// script_array_closed_run_test.cpp - writes into an Array's element store on runner-bytecode.
// Arrays closed by Object.preventExtensions, Object.seal and Object.freeze, changed by every Array
// method that grows, shrinks or moves elements and by a "length" store: a change the closed array
// allows happens whole, one it does not allow changes nothing and is not answered as done (push
// and unshift answer the length the array still has, pop and shift undefined, splice no removed
// elements), and the Arrays made next to the closed one keep their own elements (nothing is
// written past its element store).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "support/script_value_calls.h"

// Named: the test programs build in unity batches, where anonymous namespaces of files meet.
namespace script_array_closed_run {

using namespace gamedata::zasm;
using script_value_calls::CallMethod;
using script_value_calls::Show;

Code Global(const std::string& name) { return Line("call.i @@GlobalScope@@ 0") + Line("push.v stacktop." + name); }

Code Joined(const Code& array) { return CallMethod(array, "join", {Str("-")}); }

// Forty arguments "s0" .. "s39": far more than the victim's store has room for.
std::vector<Code> ManyTexts() {
    std::vector<Code> args;
    for (int i = 0; i < 40; ++i) args.push_back(Str("s" + std::to_string(i)));
    return args;
}

struct Change {
    const char* label;
    Code change;              // leaves its answer in local.r
    bool arrayAnswer;         // the answer is an array: shown joined
    std::vector<Code> victim;  // the closed array's elements
    // Per closed kind (preventExtensions, seal, freeze): "<answer> <elements joined> <length>".
    const char* want[3];
};

Code MethodCall(const char* name, std::vector<Code> args) { return Put("local.r", CallMethod(Get("local.v"), name, args)); }

Code StoreLength(double length) { return Num(length) + Get("local.v") + Line("pop.v.v stacktop.length"); }

Code Length(const Code& array) { return array + Line("push.v stacktop.length"); }

TEST(ScriptArrayClosedRun, AClosedArrayChangesWholeOrNotAtAllAndNeverPastItsStore) {
    const std::vector<Code> qp = {Str("q"), Str("p")};
    const std::vector<Change> changes = {
        {"unshift forty", MethodCall("unshift", ManyTexts()), false, qp, {"2 q-p 2", "2 q-p 2", "2 q-p 2"}},
        {"unshift one", MethodCall("unshift", {Num(7)}), false, {Num(1), Num(2)}, {"2 1-2 2", "2 1-2 2", "2 1-2 2"}},
        {"push one", MethodCall("push", {Str("a")}), false, qp, {"2 q-p 2", "2 q-p 2", "2 q-p 2"}},
        {"push two", MethodCall("push", {Str("a"), Str("b")}), false, qp, {"2 q-p 2", "2 q-p 2", "2 q-p 2"}},
        {"splice grow", MethodCall("splice", {Num(0), Num(1), Str("x"), Str("y")}), true, qp, {" q-p 2", " q-p 2", " q-p 2"}},
        {"splice replace", MethodCall("splice", {Num(0), Num(1), Str("x")}), true, qp, {"q x-p 2", "q x-p 2", " q-p 2"}},
        {"splice remove", MethodCall("splice", {Num(0), Num(1)}), true, qp, {"q p 1", " q-p 2", " q-p 2"}},
        {"shift", MethodCall("shift", {}), false, qp, {"q p 1", "undefined q-p 2", "undefined q-p 2"}},
        {"pop", MethodCall("pop", {}), false, qp, {"p q 1", "undefined q-p 2", "undefined q-p 2"}},
        {"reverse", MethodCall("reverse", {}), true, qp, {"p-q p-q 2", "p-q p-q 2", "q-p q-p 2"}},
        {"sort", MethodCall("sort", {}), true, qp, {"p-q p-q 2", "p-q p-q 2", "q-p q-p 2"}},
        {"length shrink", StoreLength(1) + Put("local.r", Length(Get("local.v"))), false, qp, {"1 q 1", "2 q-p 2", "2 q-p 2"}},
        // The length reached, then the old length again (the grown slots are absent).
        {"length grow", StoreLength(12) + Put("local.r", Length(Get("local.v"))) + StoreLength(2), false, qp,
         {"12 q-p 2", "12 q-p 2", "2 q-p 2"}},
    };
    const char* const kinds[3] = {"preventExtensions", "seal", "freeze"};
    Code room;
    for (int k = 0; k < 3; ++k) {
        for (const Change& c : changes) {
            const std::string label = std::string(kinds[k]) + " " + c.label;
            // Arrays made just before and after the victim, holding strings (a write past the
            // victim's store lands in theirs).
            room += Put("local.n0", Call("@@NewArray@@", {Str("a0"), Str("b0")}));
            room += Put("local.v", Call("@@NewArray@@", c.victim));
            for (int n = 1; n <= 3; ++n)
                room += Put("local.n" + std::to_string(n), Call("@@NewArray@@", {Str("a" + std::to_string(n)), Str("b" + std::to_string(n))}));
            room += Do(CallMethod(Global("Object"), kinds[k], {Get("local.v")}));
            room += c.change;
            const Code answer = c.arrayAnswer ? Joined(Get("local.r")) : Get("local.r");
            room += Show(label, Add(Add(Add(Call("string", {answer}), Str(" ")), Add(Joined(Get("local.v")), Str(" "))),
                                    Call("string", {Length(Get("local.v"))})));
            room += Show(label + " neighbours", Add(Add(Add(Joined(Get("local.n0")), Str(" ")), Add(Joined(Get("local.n1")), Str(" "))),
                                                   Add(Add(Joined(Get("local.n2")), Str(" ")), Joined(Get("local.n3")))));
        }
    }
    // An element written into a sealed array stays undeletable: pop takes nothing off.
    room += Put("local.v", Call("@@NewArray@@", qp)) + Do(CallMethod(Global("Object"), "seal", {Get("local.v")}));
    room += Do(CallMethod(Global("Object"), "defineProperty", {Get("local.v"), Str("1"), Call("@@NewObject@@", {Str("value"), Str("w")})}));
    room += Show("sealed written pop", Add(Add(Call("string", {CallMethod(Get("local.v"), "pop", {})}), Str(" ")), Joined(Get("local.v"))));
    room += Show("done", Num(1));
    const BytecodeRun run = RunBytecodeGame(".code room_code\n" + room, RoomCodeGameParts("rm_closed"), SealedHeadlessRun());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (int k = 0; k < 3; ++k) {
        for (const Change& c : changes) {
            const std::string label = std::string(kinds[k]) + " " + c.label;
            EXPECT_EQ(LinesStartingWith(run.output, label + " "),
                      (std::vector<std::string>{label + " " + c.want[k], label + " neighbours a0-b0 a1-b1 a2-b2 a3-b3"}))
                << run.output;
        }
    }
    EXPECT_EQ(LinesStartingWith(run.output, "sealed written pop "), std::vector<std::string>{"sealed written pop undefined q-w"}) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "done "), std::vector<std::string>{"done 1"}) << run.output;
}

}  // namespace script_array_closed_run
