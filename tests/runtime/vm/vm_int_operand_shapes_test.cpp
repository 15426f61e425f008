// vm_int_operand_shapes_test.cpp - add, sub, mul and div of a number value and an int32 entry
// (add.i.v...), each prepared as a shape of its own operation: the shape each gets, its answers
// beside the routines' over the operands where it must answer or leave the work to its routine,
// and the four run by runner-bytecode.
#include <string>

#include "runtime/vm/vm_internal.h"
#include "runtime/vm/vm_loop_check_fixture.h"
#include "support/bytecode_game_run.h"

namespace {

class VMIntOperandShapes : public VMLoopCheckFixture {};

struct Operation {
    const char* form;
    VMFastOp shape;
};
const Operation kOperations[] = {
    {"add.i.v", VM_FAST_ADD_IV}, {"sub.i.v", VM_FAST_SUB_IV}, {"mul.i.v", VM_FAST_MUL_IV}, {"div.i.v", VM_FAST_DIV_IV}};

TEST_F(VMIntOperandShapes, EachOperationRunsAsItsOwnShapeAndAnswersAsItsRoutine) {
    // The value (a local, so that it is left as a value) and the int32 entry on top.
    const char* const values[] = {"push.d 6.5\n conv.d.v", "push.d -0\n conv.d.v", "push.d 1e308\n conv.d.v",
                                  "push.b true\n conv.b.v", "push.s \"7\"\n conv.s.v", "call.i undefined 0"};
    const char* const int32s[] = {"push.e 3", "push.e 0", "push.i -2147483648", "push.e -1"};
    for (const Operation& operation : kOperations) {
        Load(std::string(".code main\n push.d 2\n conv.d.v\n push.e 3\n ") + operation.form + "\n ret.v\n");
        CCode code(EntryIndex("main"), 0);
        ASSERT_NE(code.bytecode, nullptr);
        code.bytecode->Prepare();
        EXPECT_EQ(code.bytecode->fastOps[3], operation.shape) << operation.form;
        for (const char* value : values)
            for (const char* int32 : int32s)
                Checked(std::string(".code main\n ") + value + "\n pop.v.v local.a\n push.l.v local.a\n " + int32 + "\n " +
                            operation.form + "\n ret.v\n",
                        std::string(operation.form) + " of " + value + " and " + int32);
    }
}

// A data file run by runner-bytecode: the four operations on a local and an immediate, in a loop.
TEST(RunnerBytecodeIntOperandShapes, OperationsWithAnInt32InTheRunner) {
    const BytecodeRun run = RunBytecodeGame(R"(
.code init
.glob
    push.d 1
    conv.d.v
    pop.v.v local.a
    push.e 0
    conv.i.v
    pop.v.v local.n
top:
    push.l.v local.a
    push.e 3
    mul.i.v
    push.e 2
    add.i.v
    push.e 1
    sub.i.v
    push.e 2
    div.i.v
    pop.v.v local.a
    push.l.v local.n
    push.e 1
    add.i.v
    pop.v.v local.n
    push.l.v local.n
    push.e 4
    set.i.v lt
    bt top
    push.l.v local.a
    call.i show_debug_message 1
    popz.v
    push.l.v local.a
    push.e 0
    div.i.v
    call.i show_debug_message 1
    popz.v
)", bytecode::GameParts{});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // a = (3a + 1) / 2 four times from 1: 2, 3.5, 5.75, 9.125 (shown to two places, 9.12); then divided by 0.
    EXPECT_NE(run.output.find("9.12\ninf\n"), std::string::npos) << run.output;
}

}  // namespace
