// vm_run_extents_test.cpp - operand runs that push their result or store it into a local or a
// variable go on right after their instructions, however many there are: an operand pushed by an
// immediate, by an 8-byte operand or made a value by a conversion of its own, a result passed on
// through a local or followed by a jump. Each run's outcome and everything after it, in the loop
// beside the routines; the same runs by runner-bytecode.
#include <string>
#include <vector>

#include "runtime/vm/vm_internal.h"
#include "runtime/vm/vm_loop_check_fixture.h"
#include "support/bytecode_game_run.h"

namespace {

// Locals a (6.5), b (2) and s (a text), self.x (3): twelve instructions before a case's own.
constexpr const char* kRunPrefix = R"(.code main
 push.d 6.5
 conv.d.v
 pop.v.v local.a
 push.d 2
 conv.d.v
 pop.v.v local.b
 push.s "x"
 conv.s.v
 pop.v.v local.s
 push.d 3
 conv.d.v
 pop.v.v self.x
)";
constexpr int32_t kRunPrefixInstructions = 12;

// What follows every case: the value the case left shown, then a mark and a local, which show
// where the loop went on.
constexpr const char* kRunSuffix = R"( call.i show 1
 popz.v
 push.s "after"
 conv.s.v
 call.i show 1
 popz.v
 push.l.v local.b
 ret.v
)";

struct RunCase {
    const char* name;
    const char* code;     // leaves one value on the stack
    int32_t runAt;        // the run's first instruction, counted from the case's first
    VMFastOp first, last; // the shapes the run may get
};

const RunCase kRunCases[] = {
    {"two locals", " push.l.v local.a\n push.l.v local.b\n sub.v.v\n", 0, VM_FAST_RUN_PUSH_LL, VM_FAST_RUN_PUSH_LL_LAST},
    {"two locals, mod", " push.l.v local.a\n push.l.v local.b\n mod.v.v\n", 0, VM_FAST_RUN_PUSH_LL, VM_FAST_RUN_PUSH_LL_LAST},
    {"two texts", " push.l.v local.s\n push.l.v local.s\n add.v.v\n", 0, VM_FAST_RUN_PUSH_LL, VM_FAST_RUN_PUSH_LL_LAST},
    {"local and immediate", " push.l.v local.a\n push.e 3\n mul.i.v\n", 0, VM_FAST_RUN_PUSH_LC, VM_FAST_RUN_PUSH_AC},
    {"local and int32", " push.l.v local.a\n push.i 70000\n add.i.v\n", 0, VM_FAST_RUN_PUSH_LC, VM_FAST_RUN_PUSH_AC},
    {"local and int32 made a value", " push.l.v local.a\n push.e 3\n conv.i.v\n div.v.v\n", 0, VM_FAST_RUN_PUSH_LC,
     VM_FAST_RUN_PUSH_AC},
    {"local and real made a value", " push.l.v local.a\n push.d 1.5\n conv.d.v\n mul.v.v\n", 0, VM_FAST_RUN_PUSH_LC,
     VM_FAST_RUN_PUSH_AC},
    {"stack and immediate", " push.l.v local.a\n push.l.v local.b\n add.v.v\n push.e 4\n mul.i.v\n", 3, VM_FAST_RUN_PUSH_SC,
     VM_FAST_RUN_PUSH_LAST},
    {"stack and int32", " push.l.v local.a\n push.l.v local.b\n add.v.v\n push.i 70000\n sub.i.v\n", 3, VM_FAST_RUN_PUSH_SC,
     VM_FAST_RUN_PUSH_LAST},
    {"stack and real made a value", " push.l.v local.a\n push.l.v local.b\n add.v.v\n push.d 3\n conv.d.v\n div.v.v\n", 3,
     VM_FAST_RUN_PUSH_SC, VM_FAST_RUN_PUSH_LAST},
    {"variable and local", " push.v self.x\n push.l.v local.b\n sub.v.v\n", 0, VM_FAST_RUN_PUSH_VV, VM_FAST_RUN_PUSH_VL},
    {"variable and immediate", " push.v self.x\n push.e 5\n mul.i.v\n", 0, VM_FAST_RUN_PUSH_VC, VM_FAST_RUN_VC_LAST},
    {"variable and int32", " push.v self.x\n push.i 70000\n add.i.v\n", 0, VM_FAST_RUN_PUSH_VC, VM_FAST_RUN_VC_LAST},
    {"passed on through a local", " push.l.v local.a\n push.l.v local.b\n mul.v.v\n pop.v.v local.t\n push.l.v local.t\n", 0,
     VM_FAST_RUN_PUSH_LL, VM_FAST_RUN_PUSH_LL_LAST},
    {"into a local", " push.l.v local.a\n push.l.v local.b\n div.v.v\n pop.v.v local.c\n push.l.v local.c\n popz.v\n push.l.v local.c\n",
     0, VM_FAST_RUN_ARITH_LL, static_cast<VMFastOp>(VM_FAST_RUN_ARITH_LL + 3)},
    {"into a local, immediate", " push.l.v local.a\n push.e 5\n add.i.v\n pop.v.v local.c\n push.l.v local.c\n", 0,
     VM_FAST_RUN_ARITH_LC, static_cast<VMFastOp>(VM_FAST_RUN_ARITH_LC + 3)},
    {"into a local, int32", " push.l.v local.a\n push.i 9\n sub.i.v\n pop.v.v local.c\n push.l.v local.c\n", 0,
     VM_FAST_RUN_ARITH_LC, static_cast<VMFastOp>(VM_FAST_RUN_ARITH_LC + 3)},
    {"into a local, then a jump",
     " push.l.v local.a\n push.e 1\n add.i.v\n pop.v.v local.c\n b over\n push.s \"skipped\"\n conv.s.v\n call.i show 1\n"
     " popz.v\nover:\n push.l.v local.c\n",
     0, VM_FAST_RUN_ARITH_LC, static_cast<VMFastOp>(VM_FAST_RUN_ARITH_LC + 3)},
    {"into a variable", " push.v self.x\n push.l.v local.b\n mul.v.v\n pop.v.v self.y\n push.v self.y\n", 0,
     VM_FAST_RUN_STORE_VV, VM_FAST_RUN_STORE_VL},
    {"into a variable, int32", " push.v self.x\n push.i 2\n add.i.v\n pop.v.v self.x\n push.v self.x\n", 0,
     VM_FAST_RUN_STORE_VV, VM_FAST_RUN_STORE_VL},
};

class VMRunExtents : public VMLoopCheckFixture {
protected:
    VMShape ShapeAt(const std::string& program, int32_t index) {
        Load(program);
        CCode code(EntryIndex("main"), 0);
        if (!code.bytecode) return VM_FAST_END;
        code.bytecode->Prepare();
        return code.bytecode->fastOps[index];
    }
};

TEST_F(VMRunExtents, RunsGoOnRightAfterTheirInstructions) {
    for (const RunCase& c : kRunCases) {
        const std::string program = std::string(kRunPrefix) + c.code + kRunSuffix;
        const VMShape shape = ShapeAt(program, kRunPrefixInstructions + c.runAt);
        EXPECT_TRUE(shape >= c.first && shape <= c.last) << c.name << ": shape " << shape;
        const std::string outcome = Checked(program, c.name, true);
        EXPECT_NE(outcome.find("[1:after] kind 0 2.000000"), std::string::npos) << c.name << ": " << outcome;
    }
}

// An int32 constant made a value (its push and the conv.i.v after it) runs as the shape of its
// push's form: the constant in the push's operand, or in its word.
TEST_F(VMRunExtents, Int32ConstantsMadeValuesRunAsTheShapeOfTheirPushsForm) {
    const struct {
        const char* code;
        VMShape shape;
        const char* shown;
    } cases[] = {
        {" push.i 70000\n conv.i.v\n", VM_FAST_PUSH_INT_VALUE, "70000.000000"},
        {" push.i.e 5\n conv.i.v\n", VM_FAST_PUSH_INT_VALUE_IMMEDIATE, "5.000000"},
        {" push.i.e -3\n conv.i.v\n", VM_FAST_PUSH_INT_VALUE_IMMEDIATE, "-3.000000"},
    };
    for (const auto& c : cases) {
        const std::string program = std::string(kRunPrefix) + c.code + kRunSuffix;
        EXPECT_EQ(ShapeAt(program, kRunPrefixInstructions), c.shape) << c.code;
        const std::string outcome = Checked(program, c.code, true);
        EXPECT_NE(outcome.find(c.shown), std::string::npos) << c.code << ": " << outcome;
        EXPECT_NE(outcome.find("[1:after] kind 0 2.000000"), std::string::npos) << c.code << ": " << outcome;
    }
}

// The same runs in a loop of a data file run by runner-bytecode, each result shown (the variable
// a global: the game's start has no instance).
TEST(RunnerBytecodeRunExtents, RunsInTheRunner) {
    std::string code = ".code init\n.glob\n push.d 6.5\n conv.d.v\n pop.v.v local.a\n push.d 2\n conv.d.v\n pop.v.v local.b\n"
                       " push.d 3\n conv.d.v\n pop.v.v global.x\n push.s \"x\"\n conv.s.v\n pop.v.v local.s\n push.e 0\n conv.i.v\n"
                       " pop.v.v local.n\ntop:\n";
    for (const RunCase& c : kRunCases) {
        std::string body = c.code;
        for (size_t at = body.find("self."); at != std::string::npos; at = body.find("self.", at)) body.replace(at, 5, "global.");
        for (size_t at = body.find("call.i show 1"); at != std::string::npos; at = body.find("call.i show 1", at))
            body.replace(at, 13, "call.i show_debug_message 1");
        code += body + " call.i show_debug_message 1\n popz.v\n";
    }
    code += " push.l.v local.n\n push.e 1\n add.i.v\n pop.v.v local.n\n push.l.v local.n\n push.e 2\n set.i.v lt\n bt top\n"
            " push.s \"done\"\n conv.s.v\n call.i show_debug_message 1\n popz.v\n";
    const BytecodeRun run = RunBytecodeGame(code, bytecode::GameParts{});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Per pass: 6.5 - 2, 6.5 mod 2, the texts joined, 6.5 * 3, 6.5 + 70000, 6.5 / 3, 6.5 * 1.5;
    // (6.5 + 2) * 4, 8.5 - 70000, 8.5 / 3; x - 2, x * 5, x + 70000; 6.5 * 2, 6.5 / 2, 6.5 + 5, 6.5 -
    // 9, 6.5 + 1 (the jump over the text); x * 2, and x + 2 stored: x is 3 in the first pass, 5 in
    // the second.
    const std::string common = "4.50\n0.50\nxx\n19.50\n70006.50\n2.17\n9.75\n34\n-69991.50\n2.83\n";
    const std::string first = common + "1\n15\n70003\n13\n3.25\n11.50\n-2.50\n7.50\n6\n5\n";
    const std::string second = common + "3\n25\n70005\n13\n3.25\n11.50\n-2.50\n7.50\n10\n7\ndone\n";
    EXPECT_NE(run.output.find(first + second), std::string::npos) << run.output;
}

}  // namespace
