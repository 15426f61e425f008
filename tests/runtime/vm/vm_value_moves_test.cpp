// vm_value_moves_test.cpp - values moved between the stack, locals, arguments and variables by the
// loop's own shapes: a value moved by a push and the pop after it (two instructions, or three where
// a constant is made a value first), pushes of a local of every kind, stores into a local over
// every kind, and popz of every kind. Each case runs in the plain loop and in the checking loop of
// an attached debugger, which runs every instruction through its routine: both give the same. A
// text pushed and dropped keeps its count, and a data file of the moves runs through runner-bytecode.
#include <string>
#include <vector>

#include "runtime/instance/instance.h"
#include "runtime/value/value.h"
#include "runtime/vm/vm_debug.h"
#include "runtime/vm/vm_internal.h"
#include "runtime/vm/vm_loop_check_fixture.h"
#include "support/bytecode_game_run.h"

namespace {

class VMValueMoves : public VMLoopCheckFixture {
protected:
    VMValueMoves() : VMLoopCheckFixture(false) {}
};

// show(v), as a statement.
std::string Show(const std::string& ref) { return " push.v " + ref + "\n call.i show 1\n popz.v\n"; }

// The values a local is set to before a store or a push: one of each kind the shapes tell apart.
struct Kind {
    const char* name;
    const char* make;  // pushes the value
};
const Kind kKinds[] = {
    {"number", " push.d 2.5\n conv.d.v\n"},
    {"text", " push.s \"tx\"\n conv.s.v\n"},
    {"int64", " push.l 5000000000\n conv.l.v\n"},
    {"int32", " push.i 70000\n conv.i.v\n"},
    {"bool", " push.b true\n conv.b.v\n"},
    {"undefined", " call.i undefined 0\n"},
    {"array", " push.d 4\n conv.d.v\n push.i 1\n pop.v.v local.arr[]\n push.l.v local.arr\n"},
    {"object", " call.i @@NewObject@@ 0\n"},
};

// A value of each kind stored into a local holding each kind (and into one never set), read back,
// pushed and dropped: the loop gives what the routines give.
TEST_F(VMValueMoves, StoresPushesAndDropsOfEveryKindRunAsTheirRoutinesRunThem) {
    for (const Kind& held : kKinds) {
        for (const Kind& stored : kKinds) {
            const std::string program = std::string(".code main\n") + held.make + " pop.v.v local.x\n" + stored.make +
                                        " pop.v.v local.x\n" + stored.make + " pop.v.v local.fresh\n" + Show("local.x") +
                                        Show("local.fresh") + " push.l.v local.x\n popz.v\n push.v local.x\n popz.v\n"
                                        " push.l.v local.x\n pop.v.v local.y\n" + Show("local.y") + " push.l.v local.x\n ret.v\n";
            const std::string loop = Outcome(program, false);
            EXPECT_EQ(loop, Outcome(program, true)) << stored.name << " over " << held.name;
            EXPECT_EQ(loop.find("error"), std::string::npos) << stored.name << " over " << held.name << ": " << loop;
        }
    }
    // A local never set, pushed and dropped: the routine's report.
    EXPECT_EQ(Outcome(".code main\n push.l.v local.never\n popz.v\n exit.i\n", false),
              Outcome(".code main\n push.l.v local.never\n popz.v\n exit.i\n", true));
}

// Moves of one value into a local or a variable, in the forms a compiler writes: two instructions
// of 8 bytes each, or a constant made a value first (three instructions, some as short as two of
// 8 bytes). Each is taken as one move and goes on at the instruction after its store.
TEST_F(VMValueMoves, MovesGoOnAfterTheirStore) {
    struct Case {
        const char* name;
        std::string body;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"a local into a local", " push.d 3\n conv.d.v\n pop.v.v local.a\n push.l.v local.a\n pop.v.v local.b\n" + Show("local.b"), "[0:3.000000] "},
        {"a local into self", " push.d 4\n conv.d.v\n pop.v.v local.a\n push.l.v local.a\n pop.v.v self.x\n" + Show("self.x"), "[0:4.000000] "},
        {"self into a local", " push.d 5\n conv.d.v\n pop.v.v self.x\n push.v self.x\n pop.v.v local.b\n" + Show("local.b"), "[0:5.000000] "},
        {"an immediate made a value, into a local", " push.e 7\n conv.i.v\n pop.v.v local.b\n" + Show("local.b"), "[0:7.000000] "},
        {"an int32 made a value, into a local", " push.i 70000\n conv.i.v\n pop.v.v local.b\n" + Show("local.b"), "[0:70000.000000] "},
        {"a real made a value, into self", " push.d 1.5\n conv.d.v\n pop.v.v self.x\n" + Show("self.x"), "[0:1.500000] "},
        {"a global into a local", " push.d 6\n conv.d.v\n pop.v.v global.g\n push.v global.g\n pop.v.v local.b\n" + Show("local.b"), "[0:6.000000] "},
        // Made by the first pass (the store goes to the pop), written in place by the second.
        {"a local into a variable of self not there yet", " push.d 8\n conv.d.v\n pop.v.v local.a\n push.l.v local.a\n pop.v.v self.fresh\n" + Show("self.fresh"), "[0:8.000000] "},
        {"a local into a local holding a text", " push.s \"t\"\n conv.s.v\n pop.v.v local.b\n push.d 9\n conv.d.v\n pop.v.v local.a\n push.l.v local.a\n pop.v.v local.b\n" + Show("local.b"), "[0:9.000000] "},
    };
    for (const Case& c : cases) {
        // The moves run twice in a loop, each followed by a count that tells where the loop went on.
        const std::string program = ".code main\n push.e 0\n pop.v.i local.n\ntop:\n" + c.body +
                                    " push.l.v local.n\n push.e 1\n add.i.v\n pop.v.v local.n\n push.l.v local.n\n"
                                    " push.e 2\n set.i.v lt\n bt top\n push.l.v local.n\n ret.v\n";
        const std::string loop = Outcome(program, false, true);
        EXPECT_EQ(loop, Outcome(program, true, true)) << c.name;
        EXPECT_EQ(loop, c.want + c.want + "kind 0 2.000000") << c.name;
    }
    // The constant forms are taken as one move each (the loop's shape for them).
    Load(".code main\n push.e 7\n conv.i.v\n pop.v.v local.b\n push.l.v local.b\n pop.v.v local.c\n exit.i\n");
    CCode code(EntryIndex("main"), 0);
    ASSERT_NE(code.bytecode, nullptr);
    code.bytecode->Prepare();
    EXPECT_EQ(code.bytecode->fastOps[0], VM_FAST_RUN_MOVE);
    EXPECT_EQ(code.bytecode->fastOps[3], VM_FAST_RUN_MOVE_LOCAL_LOCAL);
}

// A local of each kind moved into a local holding each kind, and values moved into arguments
// holding each kind (from a local, another argument, a variable of self, a constant made a value,
// and into an argument not passed): the loop gives what the routines give.
TEST_F(VMValueMoves, MovesIntoLocalsAndArgumentsOverEveryKindRunAsTheirRoutinesRunThem) {
    // f(held, moved): the moves into its arguments, each shown; then one into an argument it was
    // not passed.
    const std::string f = ".code f args=2\n.script f\n push.v arg.1\n pop.v.v local.m\n push.l.v local.m\n pop.v.v arg.0\n" +
                          Show("arg.0") + " push.v arg.1\n pop.v.v arg.0\n" + Show("arg.0") + " push.v self.sx\n pop.v.v arg.1\n" +
                          Show("arg.1") + " push.d 2.5\n conv.d.v\n pop.v.v arg.0\n" + Show("arg.0") +
                          " push.l.v local.m\n pop.v.v arg.4\n push.v arg.0\n ret.v\n";
    for (const Kind& held : kKinds) {
        for (const Kind& moved : kKinds) {
            const std::string program = std::string(".code main\n") + held.make + " pop.v.v local.y\n" + moved.make +
                                        " pop.v.v local.x\n push.l.v local.x\n pop.v.v local.y\n" + Show("local.y") +
                                        Show("local.x") + " push.d 4\n conv.d.v\n pop.v.v self.sx\n" + moved.make + held.make +
                                        " call.i f 2\n" + " pop.v.v local.r\n" + Show("local.r") +
                                        " push.l.v local.y\n ret.v\n" + f;
            const std::string loop = Checked(program, std::string(moved.name) + " over " + held.name, true);
            EXPECT_NE(loop.find("[0:2.500000] "), std::string::npos) << moved.name << " over " << held.name << ": " << loop;
        }
    }
    // A local never set, moved into a local and into an argument: the routine's report.
    EXPECT_NE(Checked(".code main\n push.l.v local.never\n pop.v.v local.y\n exit.i\n", "unset into a local", true).find("error"),
              std::string::npos);
    EXPECT_NE(Checked(".code main\n push.d 1\n conv.d.v\n call.i g 1\n ret.v\n.code g args=1\n.script g\n push.l.v local.never\n"
                      " pop.v.v arg.0\n push.v arg.0\n ret.v\n",
                      "unset into an argument", true)
                  .find("error"),
              std::string::npos);
    // Each move of f is taken as one, by what it moves and where.
    Load(".code main\n exit.i\n" + f);
    CCode code(EntryIndex("f"), 0);
    ASSERT_NE(code.bytecode, nullptr);
    code.bytecode->Prepare();
    const std::vector<std::pair<int32_t, VMShape>> shapes = {
        {0, VM_FAST_RUN_MOVE_ARG_LOCAL}, {2, VM_FAST_RUN_MOVE_LOCAL_ARGUMENT}, {7, VM_FAST_RUN_MOVE_ARGUMENT},
        {12, VM_FAST_RUN_MOVE_ARGUMENT}, {17, VM_FAST_RUN_MOVE_ARGUMENT}};
    for (const auto& [at, shape] : shapes) EXPECT_EQ(code.bytecode->fastOps[at], shape) << "instruction " << at;
}

// A text and an array moved between locals and into an argument, over each other and over numbers,
// again and again: each record keeps its count (one for the local that holds it once the run
// is done, none lost or dropped twice).
TEST_F(VMValueMoves, MovedTextsAndArraysKeepTheirCounts) {
    Load(".code main\n push.s \"ab\"\n conv.s.v\n pop.v.v local.s\n push.d 4\n conv.d.v\n push.i 1\n pop.v.v local.arr[]\n"
         " push.e 0\n pop.v.i local.n\ntop:\n"
         " push.l.v local.s\n pop.v.v local.y\n push.l.v local.arr\n pop.v.v local.y\n push.l.v local.n\n pop.v.v local.y\n"
         " push.l.v local.s\n pop.v.v local.y\n push.l.v local.n\n push.l.v local.s\n call.i f 2\n popz.v\n"
         " push.l.v local.n\n push.e 1\n add.i.v\n pop.v.v local.n\n push.l.v local.n\n push.e 100\n set.i.v lt\n bt top\n"
         " push.l.v local.s\n ret.v\n"
         ".code f args=2\n.script f\n push.v arg.1\n pop.v.v local.m\n push.l.v local.m\n pop.v.v arg.0\n"
         " push.l.v local.m\n pop.v.v arg.1\n push.v arg.0\n ret.v\n");
    RValue r = Run("main");
    ASSERT_EQ(r.Kind(), KIND_STRING);
    EXPECT_STREQ(r.str->text, "ab");
    EXPECT_EQ(r.str->refCount.load(), 1);
    Value_Free(&r);
}

// A text in a local pushed and dropped, and joined and dropped, again and again: the local's
// record keeps its count (one for the local, none left once the run's result is all that holds it).
TEST_F(VMValueMoves, DroppedTextsKeepTheirCounts) {
    Load(".code main\n push.s \"ab\"\n conv.s.v\n pop.v.v local.s\n push.e 0\n pop.v.i local.n\ntop:\n"
         " push.l.v local.s\n popz.v\n push.l.v local.s\n push.l.v local.s\n add.v.v\n popz.v\n"
         " push.l.v local.n\n push.e 1\n add.i.v\n pop.v.v local.n\n push.l.v local.n\n push.e 100\n set.i.v lt\n bt top\n"
         " push.l.v local.s\n ret.v\n");
    RValue r = Run("main");
    ASSERT_EQ(r.Kind(), KIND_STRING);
    EXPECT_STREQ(r.str->text, "ab");
    EXPECT_EQ(r.str->refCount.load(), 1);
    Value_Free(&r);
}

// A data file run by runner-bytecode: moves of each form in a loop, and texts pushed, joined and
// dropped by popz in it, then shown.
TEST(RunnerBytecodeValueMoves, MovesAndDroppedTextsInTheRunner) {
    const BytecodeRun run = RunBytecodeGame(R"(
.code init
.glob
    push.s "ab"
    conv.s.v
    pop.v.v local.s
    push.e 0
    pop.v.i local.n
    push.d 0
    conv.d.v
    pop.v.v local.sum
top:
    push.e 3
    conv.i.v
    pop.v.v local.three
    push.l.v local.three
    pop.v.v local.copy
    push.l.v local.sum
    push.l.v local.copy
    add.v.v
    pop.v.v local.sum
    push.l.v local.s
    popz.v
    push.l.v local.s
    push.l.v local.s
    add.v.v
    popz.v
    push.l.v local.n
    push.e 1
    add.i.v
    pop.v.v local.n
    push.l.v local.n
    push.i 1000
    set.i.v lt
    bt top
    push.l.v local.sum
    call.i show_debug_message 1
    popz.v
    push.l.v local.s
    push.l.v local.s
    add.v.v
    call.i show_debug_message 1
    popz.v
)", bytecode::GameParts{});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("3000\nabab\n"), std::string::npos) << run.output;
}

// A data file run by runner-bytecode: a script storing into its arguments in a loop, from a local,
// from its other argument and from a constant, over a text it was passed; its sum and the text
// its caller kept shown.
TEST(RunnerBytecodeValueMoves, MovesIntoArgumentsInTheRunner) {
    const BytecodeRun run = RunBytecodeGame(R"(
.code init
.glob
    push.s "kept"
    conv.s.v
    pop.v.v local.s
    push.d 2
    conv.d.v
    push.l.v local.s
    call.i f 2
    call.i show_debug_message 1
    popz.v
    push.l.v local.s
    call.i show_debug_message 1
    popz.v
    exit.i
.code f args=2
.script f
    push.e 0
    pop.v.i local.n
    push.d 0
    conv.d.v
    pop.v.v local.sum
top:
    push.l.v local.n
    pop.v.v arg.0
    push.l.v local.sum
    push.v arg.0
    add.v.v
    pop.v.v local.sum
    push.v arg.1
    pop.v.v arg.0
    push.l.v local.sum
    push.v arg.0
    add.v.v
    pop.v.v local.sum
    push.d 0.5
    conv.d.v
    pop.v.v arg.1
    push.l.v local.n
    push.e 1
    add.i.v
    pop.v.v local.n
    push.l.v local.n
    push.i 10
    set.i.v lt
    bt top
    push.l.v local.sum
    ret.v
)", bytecode::GameParts{});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // 0..9 summed, the passed 2 once and 0.5 nine times: 45 + 2 + 4.5.
    EXPECT_NE(run.output.find("51.50\nkept\n"), std::string::npos) << run.output;
}

}  // namespace
