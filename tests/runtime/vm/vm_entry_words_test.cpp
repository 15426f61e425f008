// vm_entry_words_test.cpp - the loop's shapes that read a value entry's kind as the whole flags and
// kind word, write a computed number's word whole, or store a number into a local keeping its
// flags: operands of every kind (numbers, texts, bools, int32 and int64 values, undefined, arrays)
// fall back to the routines and answer as they do, and a result stored and read back is a plain
// number. Each case runs in the plain loop and in the checking loop of an attached debugger (every
// instruction through its routine); a data file of the same mix runs through runner-bytecode.
#include <string>
#include <vector>

#include "runtime/instance/instance.h"
#include "runtime/value/value.h"
#include "runtime/vm/vm_debug.h"
#include "runtime/vm/vm_internal.h"
#include "runtime/vm/vm_loop_check_fixture.h"
#include "support/bytecode_game_run.h"

namespace {

class VMEntryWords : public VMLoopCheckFixture {
protected:
    VMEntryWords() : VMLoopCheckFixture(true) {}
};

std::string ShowLocal(const std::string& name) { return " push.l.v local." + name + "\n call.i show 1\n popz.v\n"; }

struct EntryKind {
    const char* name;
    const char* make;  // pushes the value
};
// The kinds the operations take first, then those they refuse (kTaken below counts the first).
const EntryKind kEntryKinds[] = {
    {"number", " push.d 6.5\n conv.d.v\n"},
    {"negative", " push.d -3\n conv.d.v\n"},
    {"zero", " push.d 0\n conv.d.v\n"},
    {"NaN", " push.d 0\n conv.d.v\n push.d 0\n conv.d.v\n div.v.v\n"},
    {"large", " push.d 3e18\n conv.d.v\n"},
    {"bool", " push.b true\n conv.b.v\n"},
    {"int32", " push.i 2147483647\n conv.i.v\n"},
    {"int64", " push.l 5000000000\n conv.l.v\n"},
    {"text", " push.s \"tx\"\n conv.s.v\n"},
    {"undefined", " call.i undefined 0\n"},
    {"array", " push.d 4\n conv.d.v\n push.i 1\n pop.v.v local.arr[]\n push.l.v local.arr\n"},
};

// Two values of every pair of kinds through each operation on two values: the result stored into
// a local, pushed again and shown (a computed number holds no flags), or the routine's error.
TEST_F(VMEntryWords, OperationsOnTwoValuesOfEveryKindAnswerAsTheirRoutines) {
    const char* const operations[] = {"add.v.v", "sub.v.v", "mul.v.v", "div.v.v", "rem.v.v", "and.v.v",
                                      "or.v.v",  "xor.v.v", "shl.v.v", "shr.v.v", "set.v.v lt\n conv.b.v", "set.v.v eq\n conv.b.v"};
    const auto program = [](const EntryKind& left, const EntryKind& right, const char* operation) {
        return std::string(".code main\n") + left.make + " pop.v.v local.a\n" + right.make + " pop.v.v local.b\n push.l.v local.a\n"
               " push.l.v local.b\n " + operation + "\n pop.v.v local.c\n" + ShowLocal("c") + " push.l.v local.c\n ret.v\n";
    };
    // Kinds the operations take (numbers, bools, int32s and int64s) paired every way; the kinds
    // they refuse (texts, undefined, arrays: the routine's error) beside a number, both ways, and
    // two texts (add joins them).
    const size_t kTaken = 8;
    for (const char* operation : operations) {
        for (size_t l = 0; l < kTaken; ++l)
            for (size_t r = 0; r < kTaken; ++r)
                Checked(program(kEntryKinds[l], kEntryKinds[r], operation), std::string(operation) + " " + kEntryKinds[l].name + ", " + kEntryKinds[r].name);
        for (size_t k = kTaken; k < std::size(kEntryKinds); ++k) {
            Checked(program(kEntryKinds[0], kEntryKinds[k], operation), std::string(operation) + " number, " + kEntryKinds[k].name);
            Checked(program(kEntryKinds[k], kEntryKinds[0], operation), std::string(operation) + " " + kEntryKinds[k].name + ", number");
        }
        Checked(program(kEntryKinds[kTaken], kEntryKinds[kTaken], operation), std::string(operation) + " text, text");
    }
    // The plain case answers, its result a number without flags.
    EXPECT_EQ(Checked(std::string(".code main\n") + kEntryKinds[0].make + kEntryKinds[1].make + " add.v.v\n pop.v.v local.c\n" +
                          ShowLocal("c") + " push.l.v local.c\n ret.v\n", "plain add"),
              "[0/0:3.500000] kind 0 3.500000");
}

// A value and a real or an int32, and the unary operations and conversions, over every kind.
TEST_F(VMEntryWords, OperationsOnOneValueOfEveryKindAnswerAsTheirRoutines) {
    const char* const tails[] = {
        " push.d 2\n add.d.v\n",  " push.d 2\n div.d.v\n", " push.e 3\n mul.i.v\n", " push.e 0\n add.i.v\n",
        " push.e 1\n set.i.v gt\n conv.b.v\n", " neg.v.v\n", " not.v.v\n", " conv.v.i\n conv.i.v\n", " conv.v.b\n conv.b.v\n",
        " dup.v 0\n add.v.v\n",
    };
    for (const char* tail : tails) {
        for (const EntryKind& kind : kEntryKinds) {
            const std::string program = std::string(".code main\n") + kind.make + " pop.v.v local.a\n push.l.v local.a\n" + tail +
                                        " pop.v.v local.c\n" + ShowLocal("c") + " push.l.v local.c\n ret.v\n";
            Checked(program, std::string(tail) + " on " + kind.name);
        }
    }
}

// A number computed from locals and stored into a local that held each kind (or nothing yet):
// the slot becomes a number, read back whole by the next push of it.
TEST_F(VMEntryWords, NumbersStoredIntoLocalsOfEveryKindReadBackAsNumbers) {
    const char* const stores[] = {
        " push.l.v local.a\n push.l.v local.b\n add.v.v\n pop.v.v local.c\n",
        " push.l.v local.a\n push.l.v local.b\n mul.v.v\n pop.v.v local.c\n",
        " push.l.v local.a\n push.e 2\n conv.i.v\n sub.v.v\n pop.v.v local.c\n",
        " push.l.v local.a\n push.i 70000\n conv.i.v\n add.v.v\n pop.v.v local.c\n",
        " push.l.v local.a\n push.d 0.5\n add.d.v\n pop.v.v local.c\n",
        " push.l.v local.a\n pop.v.v local.c\n",
    };
    for (const char* store : stores) {
        for (const EntryKind& held : kEntryKinds) {
            const std::string program = std::string(".code main\n push.d 1.5\n conv.d.v\n pop.v.v local.a\n push.d 4\n conv.d.v\n pop.v.v local.b\n") +
                                        held.make + " pop.v.v local.c\n" + store + ShowLocal("c") + store +
                                        " push.l.v local.c\n push.l.v local.c\n add.v.v\n ret.v\n";
            const std::string loop = Checked(program, std::string(store) + " over " + held.name);
            EXPECT_EQ(loop.find("error"), std::string::npos) << store << " over " << held.name << ": " << loop;
            EXPECT_EQ(loop.rfind("[0/", 0), 0u) << store << " over " << held.name << ": " << loop;
        }
    }
    const std::string fresh = ".code main\n push.d 1.5\n conv.d.v\n pop.v.v local.a\n push.d 4\n conv.d.v\n pop.v.v local.b\n"
                              " push.l.v local.a\n push.l.v local.b\n add.v.v\n pop.v.v local.c\n" + ShowLocal("c") + " push.l.v local.c\n ret.v\n";
    EXPECT_EQ(Checked(fresh, "into a fresh local"), "[0/0:5.500000] kind 0 5.500000");
}

// The same mix in a data file run by runner-bytecode: sums and products through locals in a loop,
// a text joined and a bool tested among them.
TEST(RunnerBytecodeEntryWords, ArithmeticThroughLocalsRunsInTheRunner) {
    const BytecodeRun run = RunBytecodeGame(R"(
.code init
.glob
    push.d 0
    conv.d.v
    pop.v.v local.sum
    push.b true
    conv.b.v
    pop.v.v local.prod
    push.d 1
    conv.d.v
    pop.v.v local.prod
    push.s "x"
    conv.s.v
    pop.v.v local.s
    push.e 0
    pop.v.i local.n
top:
    push.l.v local.n
    push.l.v local.n
    mul.v.v
    push.e 1
    conv.i.v
    add.v.v
    pop.v.v local.sq
    push.l.v local.sum
    push.l.v local.sq
    add.v.v
    pop.v.v local.sum
    push.l.v local.prod
    push.d 1.5
    conv.d.v
    mul.v.v
    pop.v.v local.prod
    push.l.v local.sum
    push.e 7
    conv.i.v
    and.v.v
    pop.v.v local.low
    push.l.v local.s
    push.l.v local.s
    add.v.v
    popz.v
    push.l.v local.n
    push.e 1
    add.i.v
    pop.v.v local.n
    push.l.v local.n
    push.i 10
    set.i.v lt
    bt top
    push.l.v local.sum
    call.i show_debug_message 1
    popz.v
    push.l.v local.low
    call.i show_debug_message 1
    popz.v
    push.l.v local.prod
    push.d 57.6
    conv.d.v
    set.v.v gt
    conv.b.v
    call.i show_debug_message 1
    popz.v
)", bytecode::GameParts{});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The sum of n * n + 1 for n below 10 is 295, its low three bits 7; 1.5 to the 10th is 57.67.
    EXPECT_NE(run.output.find("295\n7\n1\n"), std::string::npos) << run.output;
}

}  // namespace
