// vm_flag_locals_test.cpp - flags kept in locals: a bool (or whatever else a local holds) pushed by
// push.l.v or push.v local, then tested, converted, negated or dropped. The loop copies a bool
// local as it copies a number, and drops a bool entry as it drops a number; every other kind takes
// the ways it took before. Each case runs in the plain loop and in the checking loop of an attached
// debugger (every instruction through its routine): both show the same kinds, flags and values. A
// data file of the same reads runs through runner-bytecode.
#include <string>
#include <vector>

#include "runtime/vm/vm_loop_check_fixture.h"
#include "support/bytecode_game_run.h"

namespace {

class VMFlagLocals : public VMLoopCheckFixture {
protected:
    VMFlagLocals() : VMLoopCheckFixture(true) {}
};

// What a local is set to before it is read: both bools, numbers on either side of the bool
// conversion's half, NaN, and the kinds the loop leaves to the routines or copies otherwise.
struct Held {
    const char* name;
    const char* make;  // pushes the value; empty: the local is never set
    bool reads;        // every read answers (the others report an error, as the routines do)
};
const Held kHeld[] = {
    {"true", " push.b true\n conv.b.v\n", true},
    {"false", " push.b false\n conv.b.v\n", true},
    {"a bool of 7", " push.b 7\n conv.b.v\n", true},
    {"0.5", " push.d 0.5\n conv.d.v\n", true},
    {"0.75", " push.d 0.75\n conv.d.v\n", true},
    {"-3", " push.d -3\n conv.d.v\n", true},
    {"NaN", " push.d 0\n conv.d.v\n push.d 0\n conv.d.v\n div.v.v\n", true},
    {"int32", " push.i 70000\n conv.i.v\n", true},
    {"int64", " push.l 5000000000\n conv.l.v\n", true},
    {"text", " push.s \"tx\"\n conv.s.v\n", false},
    {"undefined", " call.i undefined 0\n", false},
    {"object", " call.i @@NewObject@@ 0\n", false},
    {"never set", "", false},
};

// show() of what each read makes of the local, in both read forms.
std::string Reads(const std::string& read) {
    return read + " conv.v.b\n conv.b.v\n call.i show 1\n popz.v\n" +
           read + " not.v.v\n call.i show 1\n popz.v\n" +
           read + " neg.v.v\n call.i show 1\n popz.v\n" +
           read + " call.i show 1\n popz.v\n" +
           read + " popz.v\n" +
           // A test of the value: shows 1 when taken, 2 when not.
           read + " conv.v.b\n bt yes{n}\n push.e 2\n conv.i.v\n call.i show 1\n popz.v\n b done{n}\n"
                  "yes{n}:\n push.e 1\n conv.i.v\n call.i show 1\n popz.v\ndone{n}:\n";
}

std::string Numbered(std::string text, int n) {
    for (size_t at = text.find("{n}"); at != std::string::npos; at = text.find("{n}")) text.replace(at, 3, std::to_string(n));
    return text;
}

TEST_F(VMFlagLocals, ReadsOfEachKindRunAsTheirRoutinesRunThem) {
    for (const Held& held : kHeld) {
        const std::string set = *held.make ? std::string(held.make) + " pop.v.v local.f\n" : std::string();
        const std::string program = ".code main\n" + set + Numbered(Reads(" push.l.v local.f\n"), 0) +
                                    Numbered(Reads(" push.v local.f\n"), 1) + " push.l.v local.f\n ret.v\n";
        const std::string loop = Checked(program, held.name);
        if (held.reads) {
            EXPECT_EQ(loop.find("error"), std::string::npos) << held.name << ": " << loop;
        } else {
            EXPECT_NE(loop.find("error"), std::string::npos) << held.name << ": " << loop;
        }
    }
}

// The bools' answers themselves, beside the routines': a true local tests true, a false one false,
// and each read keeps the bool kind with no flags (show() gives a bool's lowest payload bit).
TEST_F(VMFlagLocals, BoolLocalsAnswerAsBools) {
    const std::string program = ".code main\n push.b true\n conv.b.v\n pop.v.v local.t\n push.b false\n conv.b.v\n pop.v.v local.f\n" +
                                Numbered(Reads(" push.l.v local.t\n"), 0) + Numbered(Reads(" push.l.v local.f\n"), 1) +
                                " push.l.v local.t\n ret.v\n";
    const std::string loop = Checked(program, "bools");
    // conv.v.b, not.v.v, neg.v.v, the local itself, then the test: 1 taken, 2 not.
    EXPECT_EQ(loop.substr(0, loop.find("kind ")),
              "[13/0:0] [13/0:0] [13/0:0] [13/0:0] [0/0:1.000000] "
              "[13/0:0] [13/0:0] [13/0:0] [13/0:0] [0/0:2.000000] ");
}

// A data file run by runner-bytecode: flags in locals counted in a loop by their tests, negated
// and dropped on every pass; the counts shown after.
TEST(RunnerBytecodeFlagLocals, FlagsInLocalsInTheRunner) {
    const BytecodeRun run = RunBytecodeGame(R"(
.code init
.glob
    push.b true
    conv.b.v
    pop.v.v local.on
    push.b false
    conv.b.v
    pop.v.v local.off
    push.e 0
    conv.i.v
    pop.v.v local.taken
    push.e 0
    conv.i.v
    pop.v.v local.n
top:
    push.l.v local.on
    popz.v
    push.l.v local.off
    not.v.v
    conv.v.b
    bf skip1
    push.l.v local.taken
    push.e 1
    add.i.v
    pop.v.v local.taken
skip1:
    push.v local.on
    conv.v.b
    bf skip2
    push.l.v local.taken
    push.e 10
    add.i.v
    pop.v.v local.taken
skip2:
    push.l.v local.off
    conv.v.b
    bt skip3
    push.l.v local.taken
    push.e 100
    add.i.v
    pop.v.v local.taken
skip3:
    push.l.v local.n
    push.e 1
    add.i.v
    pop.v.v local.n
    push.l.v local.n
    push.e 50
    set.i.v lt
    bt top
    push.l.v local.taken
    call.i show_debug_message 1
    popz.v
    push.l.v local.on
    not.v.v
    conv.v.b
    conv.b.v
    call.i show_debug_message 1
    popz.v
)", bytecode::GameParts{});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // 50 passes of 110: not.v.v complements the value's integer (not false is -1, which tests
    // false, as not true's -2 does: shown as 0).
    EXPECT_NE(run.output.find("5500\n0\n"), std::string::npos) << run.output;
}

}  // namespace
