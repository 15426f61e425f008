// vm_operation_shapes_test.cpp - add, sub, mul and div of a number value and an int32 entry
// (add.i.v...), of two reals (add.d.d...) and add, sub and mul of two int32s (add.i.i...), each
// prepared as a shape of its own operation: the shape each gets, its answers beside the routines'
// over the operands where it must answer or leave the work to its routine, and the operations run
// by runner-bytecode.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/vm/vm_internal.h"
#include "runtime/vm/vm_loop_check_fixture.h"
#include "support/bytecode_game_run.h"

namespace {

class VMOperationShapes : public VMLoopCheckFixture {
protected:
    // The shapes preparation gives instructions `index` - 1 and `index` of `program`.
    std::pair<VMShape, VMShape> ShapesAt(const std::string& program, int32_t index) {
        Load(program);
        CCode code(EntryIndex("main"), 0);
        if (!code.bytecode) return {VM_FAST_END, VM_FAST_END};
        code.bytecode->Prepare();
        return {code.bytecode->fastOps[index - 1], code.bytecode->fastOps[index]};
    }
};

struct Operation {
    const char* form;
    VMFastOp shape;
};

// The operation `form` of the operands `left` and `right` pushed, its result made a value by
// `toValue` and returned. A dup and a popz of the right operand (an entry of type `type`) stand
// between its push and the operation, so that no run takes the operation in with the push: the
// operation runs on its own shape.
std::string OperationProgram(const std::string& left, const std::string& right, const std::string& type, const Operation& operation,
                             const std::string& toValue) {
    return ".code main\n " + left + "\n " + right + "\n dup." + type + " 0\n popz." + type + "\n " + operation.form + "\n" + toValue +
           " ret.v\n";
}

// Each operation of `operations` over each pair of `lefts` and `rights`: its shape (in a program
// of single-instruction operands), and the loop's answer beside the routines'.
void CheckOperations(const std::vector<Operation>& operations, const std::vector<std::string>& lefts,
                     const std::vector<std::string>& rights, const std::string& type, const std::string& toValue,
                     const std::function<std::pair<VMShape, VMShape>(const std::string&)>& shapesOfOperation,
                     const std::function<std::string(const std::string&, const std::string&)>& checked) {
    for (const Operation& operation : operations) {
        const std::pair<VMShape, VMShape> shapes = shapesOfOperation(OperationProgram(lefts[0], rights[0], type, operation, toValue));
        EXPECT_EQ(shapes.first, type == "d" ? VM_FAST_POPZ_8 : VM_FAST_POPZ_4) << operation.form;
        EXPECT_EQ(shapes.second, operation.shape) << operation.form;
        for (const std::string& left : lefts)
            for (const std::string& right : rights)
                checked(OperationProgram(left, right, type, operation, toValue), std::string(operation.form) + " of " + left + ", " + right);
    }
}

TEST_F(VMOperationShapes, EachOperationRunsAsItsOwnShapeAndAnswersAsItsRoutine) {
    const auto shapes = [this](const std::string& program) {
        // The left operand of the first program takes two instructions (a real made a value).
        return ShapesAt(program, program.find("conv.d.v\n push.e") != std::string::npos ? 5 : 4);
    };
    const auto checked = [this](const std::string& program, const std::string& label) { return Checked(program, label); };
    // A number value and an int32 on top: numbers, a bool, a text, undefined; int32s with 0 and
    // the lowest.
    CheckOperations({{"add.i.v", VM_FAST_ADD_IV}, {"sub.i.v", VM_FAST_SUB_IV}, {"mul.i.v", VM_FAST_MUL_IV}, {"div.i.v", VM_FAST_DIV_IV}},
                    {"push.d 6.5\n conv.d.v", "push.d -0\n conv.d.v", "push.d 1e308\n conv.d.v", "push.b true\n conv.b.v",
                     "push.s \"7\"\n conv.s.v", "call.i undefined 0"},
                    {"push.e 3", "push.e 0", "push.i -2147483648", "push.e -1"}, "i", "", shapes, checked);
    // Two reals: infinities, NaN, zeros of both signs, a division by zero.
    CheckOperations({{"add.d.d", VM_FAST_ADD_DD}, {"sub.d.d", VM_FAST_SUB_DD}, {"mul.d.d", VM_FAST_MUL_DD}, {"div.d.d", VM_FAST_DIV_DD}},
                    {"push.d 6.5", "push.d 1e308", "push.d -0", "push.d 0\n push.d 0\n div.d.d"}, {"push.d 2", "push.d 1e308", "push.d 0"},
                    "d", " conv.d.v\n", shapes, checked);
    // Two int32s: sums, differences and products that wrap.
    CheckOperations({{"add.i.i", VM_FAST_ADD_II}, {"sub.i.i", VM_FAST_SUB_II}, {"mul.i.i", VM_FAST_MUL_II}},
                    {"push.i 70000", "push.i 2147483647", "push.i -2147483648", "push.i 65536"}, {"push.i 3", "push.e 1", "push.e -1", "push.i 65536"},
                    "i", " conv.i.v\n", shapes, checked);
}

// The shifts of two values by counts about the width (the count is the low byte of the right
// value's integer): 64 or more leaves nothing (shl) or the sign (shr), in the loop as in the routines.
TEST_F(VMOperationShapes, ShiftsOfValuesByCountsAboutTheWidth) {
    for (const char* form : {"shl.v.v", "shr.v.v"})
        for (const char* value : {"-12", "12", "-1", "1e15"})
            for (const char* count : {"0", "1", "62", "63", "64", "65", "200", "255", "256", "319"})
                Checked(std::string(".code main\n push.d ") + value + "\n conv.d.v\n push.d " + count + "\n conv.d.v\n " + form +
                            "\n ret.v\n",
                        std::string(form) + " " + value + " by " + count);
}

// A data file run by runner-bytecode: the four operations on a local and an immediate, in a loop;
// then those of reals and of int32s, and shifts right of values by counts past the width.
TEST(RunnerBytecodeOperationShapes, OperationsInTheRunner) {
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
    push.d 7.5
    push.d 2.5
    dup.d 0
    popz.d
    sub.d.d
    push.d 4
    dup.d 0
    popz.d
    mul.d.d
    push.d 3
    dup.d 0
    popz.d
    div.d.d
    push.d 0.25
    dup.d 0
    popz.d
    add.d.d
    conv.d.v
    call.i show_debug_message 1
    popz.v
    push.i 2147483647
    push.e 1
    dup.i 0
    popz.i
    add.i.i
    push.i 3
    dup.i 0
    popz.i
    mul.i.i
    push.e 5
    dup.i 0
    popz.i
    sub.i.i
    conv.i.v
    call.i show_debug_message 1
    popz.v
    push.d -12
    conv.d.v
    push.d 70
    conv.d.v
    shr.v.v
    call.i show_debug_message 1
    popz.v
    push.d 12
    conv.d.v
    push.d 66
    conv.d.v
    shr.v.v
    call.i show_debug_message 1
    popz.v
    push.d -12
    conv.d.v
    push.d 2
    conv.d.v
    shr.v.v
    push.d 1
    conv.d.v
    add.v.v
    call.i show_debug_message 1
    popz.v
)", bytecode::GameParts{});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // a = (3a + 1) / 2 four times from 1: 2, 3.5, 5.75, 9.125 (shown to two places, 9.12); then divided by 0.
    // (7.5 - 2.5) * 4 / 3 + 0.25; then 2147483647 + 1 wraps, times 3 wraps, minus 5 wraps back.
    // Then -12 >> 70 leaves the sign, whose bits read as an unsigned integer are 2^64 - 1 (2^64 as
    // a real); 12 >> 66 leaves 0; -12 >> 2 is -3, read as 2^64 - 3.
    EXPECT_NE(run.output.find("9.12\ninf\n6.92\n2147483643\n18446744073709551616.00\n0\n18446744073709551616.00\n"),
              std::string::npos)
        << run.output;
}

}  // namespace
