// vm_value_forms_test.cpp - the value operations, constants, conversions, typed stores and exit as
// the loop runs them (their own routines, the operand runs), beside the table routines alone (the
// checking loop a debugger gets, with the forms' routines off): over each operand kind a form
// takes, both give the same result kind, flags and value, and the same error text.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/value/value.h"
#include "runtime/vm/vm_debug.h"
#include "runtime/vm/vm_fixture.h"
#include "runtime/vm/vm_internal.h"
#include "support/bytecode_game_run.h"

namespace {

class VMValueForms : public VMFixture {
protected:
    void SetUp() override {
        VMFixture::SetUp();
        // int32_value(k): a value of the int32 kind; undefined_value(): the undefined value;
        // array_value(): an array of one number.
        Code_Function_Add("int32_value", [](RValue* result, CInstance*, CInstance*, int, RValue* args) {
            Value_SetInt32(result, JXGI32(args, 0));
        }, 1, 1);
        Code_Function_Add("undefined_value", [](RValue* result, CInstance*, CInstance*, int, RValue*) {
            Value_Free(result);
            Value_InitUndefined(result);
        }, 0, 1);
        Code_Function_Add("array_value", [](RValue* result, CInstance*, CInstance*, int, RValue*) {
            RValue one;
            Value_InitUndefined(&one);
            Value_SetReal(&one, 1);
            Value_AssignIndexed(result, &one, 0);
        }, 0, 1);
    }

    // The outcome of running `main` of a program: the result's kind, flags and payload, or the
    // error's text. `routinesOnly` runs it in the checking loop on the table routines.
    std::string Outcome(const std::string& program, bool routinesOnly, std::vector<RValue> args = {}) {
        TearDown();
        SetUp();
        VM_SetValueForms(!routinesOnly);
        Load(program);
        VM_SetDebuggerAttached(routinesOnly);
        std::string outcome;
        try {
            RValue r = Run("main", nullptr, std::move(args));
            outcome = Describe(r);
            Value_Free(&r);
        } catch (const VMExited&) {
            outcome = "error: " + LastMessage();
        }
        VM_SetDebuggerAttached(false);
        VM_SetValueForms(true);
        return outcome;
    }

    static std::string Describe(const RValue& r) {
        std::string text = "kind " + std::to_string(r.Kind()) + " flags " + std::to_string(r.flags) + " ";
        if (r.Kind() == KIND_STRING) return text + "text " + Text(r);
        // A record's address differs from run to run.
        if (r.Kind() == KIND_ARRAY || r.Kind() == KIND_OBJECT || r.Kind() == KIND_PTR) return text;
        uint64_t bits;
        std::memcpy(&bits, &r.v64, 8);
        return text + "bits " + std::to_string(bits);
    }

    // Runs the program both ways and expects the same outcome; answers the loop's.
    std::string Same(const std::string& program, std::vector<RValue> args = {}) {
        std::vector<RValue> again;
        for (const RValue& a : args) {
            RValue copy;
            Value_CopyConstruct(&copy, &a);
            again.push_back(copy);
        }
        const std::string loop = Outcome(program, false, std::move(args));
        const std::string routines = Outcome(program, true, std::move(again));
        EXPECT_EQ(loop, routines) << program;
        return loop;
    }
};

// The operands a value form meets: each pushes one value.
const char* const kFormOperands[] = {
    "push.d 6.75\n conv.d.v",       // a number
    "push.d -2.5\n conv.d.v",       // a negative number
    "push.d 0\n conv.d.v",          // zero
    "push.d 1e300\n conv.d.v",      // beyond every integer
    "push.d 0\n push.d 0\n div.d.d\n conv.d.v",  // NaN
    "push.d -0\n conv.d.v",         // negative zero
    "push.d 0.5\n conv.d.v",        // the bool conversion's edge
    "push.i 9\n conv.i.v\n call.i int32_value 1",  // int32
    "push.l 5000000000\n conv.l.v",  // int64
    "push.b true\n conv.b.v",       // bool
    "push.s \"12\"\n conv.s.v",     // a text of a number
    "push.s \"ab\"\n conv.s.v",     // a text
    "call.i undefined_value 0",     // undefined
    "call.i array_value 0",         // an array
};

// The int32 entries an int32 form meets.
const char* const kInt32s[] = {"push.i 12", "push.i -7", "push.i 0", "push.i 33", "push.i -2147483648", "push.e -1", "push.e 3"};

// The binary forms of a value and an int32 on top, run over every value and int32.
TEST_F(VMValueForms, ValueWithAnInt32) {
    const char* const forms[] = {"add.i.v", "sub.i.v", "mul.i.v", "div.i.v", "set.i.v lt\n conv.b.v", "set.i.v ge\n conv.b.v",
                                 "set.i.v eq\n conv.b.v"};
    for (const char* form : forms)
        for (const char* value : kFormOperands)
            for (const char* int32 : {"push.e 3", "push.i -2", "push.e 0"})
                Same(std::string(".code main\n ") + value + "\n " + int32 + "\n " + form + "\n ret.v\n");
}

// and, or, xor, shl, shr and rem of two int32 entries, and of two values of every kind.
TEST_F(VMValueForms, IntegerOperations) {
    const char* const operations[] = {"and", "or", "xor", "shl", "shr", "rem"};
    for (const char* operation : operations) {
        for (const char* l : kInt32s)
            for (const char* r : kInt32s)
                Same(std::string(".code main\n ") + l + "\n " + r + "\n " + operation + ".i.i\n conv.i.v\n ret.v\n");
        for (const char* l : kFormOperands)
            for (const char* r : kFormOperands)
                Same(std::string(".code main\n ") + l + "\n " + r + "\n " + operation + ".v.v\n ret.v\n");
    }
    // shr with the sign bit cleared (bit 15 of its word).
    Same(".code main\n push.i -8\n push.i 1\n shr.i.i imm=0x8000\n conv.i.v\n ret.v\n");
    Same(".code main\n push.d -8\n conv.d.v\n push.d 1\n conv.d.v\n shr.v.v imm=0x8000\n ret.v\n");
    // A divisor of -1: the lowest integer wraps.
    for (const char* l : {"push.d 1e300", "push.d -9.5", "push.d 7"})
        Same(std::string(".code main\n ") + l + "\n conv.d.v\n push.d -1.5\n conv.d.v\n rem.v.v\n ret.v\n");
    EXPECT_EQ(Same(".code main\n push.i 7\n push.i 0\n rem.i.i\n conv.i.v\n ret.v\n"), "error: DoRem :: Divide by zero");
    EXPECT_EQ(Same(".code main\n push.d 7\n conv.d.v\n push.d 0.5\n conv.d.v\n rem.v.v\n ret.v\n"), "error: DoRem :: Divide by zero");
}

// The generic arithmetic of two values, which the loop runs for two numbers.
TEST_F(VMValueForms, ArithmeticOfTwoValues) {
    for (const char* operation : {"add", "sub", "mul", "div", "mod"})
        for (const char* l : kFormOperands)
            for (const char* r : kFormOperands) Same(std::string(".code main\n ") + l + "\n " + r + "\n " + operation + ".v.v\n ret.v\n");
}

// The same of two locals, the result left on the stack (not returned at once, not stored).
TEST_F(VMValueForms, ArithmeticOfTwoLocals) {
    for (const char* operation : {"add", "sub", "mul", "div", "mod"})
        for (const char* l : kFormOperands)
            for (const char* r : kFormOperands)
                Same(std::string(".code main\n ") + l + "\n pop.v.v local.a\n " + r + "\n pop.v.v local.b\n push.l.v local.a\n"
                     " push.l.v local.b\n " + operation + ".v.v\n b next\nnext:\n ret.v\n");
}

// mod of two number values by the integer division and by fmod: the dividend's sign (a zero's
// too), fractions, operands past int32, a divisor of -1 and one too near 0, which is reported.
TEST_F(VMValueForms, ModOfTwoNumbers) {
    const char* const numbers[] = {"7", "-7", "6", "-6", "7.5", "-0.25", "2147483648", "-2147483648", "-1", "1e-11", "1e300"};
    for (const char* l : numbers)
        for (const char* r : numbers)
            Same(std::string(".code main\n push.d ") + l + "\n conv.d.v\n push.d " + r + "\n conv.d.v\n mod.v.v\n ret.v\n");
    EXPECT_EQ(Same(".code main\n push.d 7\n conv.d.v\n push.d 1e-11\n conv.d.v\n mod.v.v\n ret.v\n"), "error: DoMod :: Divide by zero");
    // -6 mod 3: a zero with the dividend's sign, as fmod gives it.
    EXPECT_EQ(Same(".code main\n push.d -6\n conv.d.v\n push.d 3\n conv.d.v\n mod.v.v\n ret.v\n"),
              "kind 0 flags 0 bits 9223372036854775808");
}

// The elements of a local array as a compiler writes them, the local scope (-7) pushed as the
// instance: a fill loop from an unset local running past the first row's width (the general path
// makes the array and grows each row, the loop appends into the room made), an element
// overwritten, incremented by dup and pop.i.v, read back, a text stored past the end, a copy in
// another local written apart, and reads past the end and of a local that is no array.
TEST_F(VMValueForms, LocalArrayElementsThroughTheLocalScope) {
    const std::string fill = R"(.code main
    push.e 0
    pop.v.i local.k
fill:
    push.l.v local.k
    push.i 32010
    set.i.v lt
    bf filled
    push.l.v local.k
    push.e -7
    push.l.v local.k
    conv.v.i
    pop.v.v stacklocal.a[]
    push.l.v local.k
    push.e 1
    add.i.v
    pop.v.v local.k
    b fill
filled:
    push.e 100
    conv.i.v
    push.e -7
    push.e 5
    pop.v.v stacklocal.a[]
    push.e -7
    push.i 5
    dup.i 1
    push.v stacklocal.a[]
    push.e 1
    add.i.v
    pop.i.v stacklocal.a[]
)";
    const std::string sum = R"(
    push.e -7
    push.e 5
    push.v stacklocal.a[]
    push.e -7
    push.i 32005
    push.v stacklocal.a[]
    add.v.v
    push.e -7
    push.i 31999
    push.v stacklocal.a[]
    add.v.v
)";
    EXPECT_EQ(Same(fill + sum + " ret.v\n"), Outcome(".code main\n push.d 64105\n conv.d.v\n ret.v\n", false));
    // A text past the end, read back with the number before it.
    Same(fill + " push.s \"t\"\n conv.s.v\n push.e -7\n push.i 32010\n pop.v.v stacklocal.a[]\n push.e -7\n push.i 32010\n"
                " push.v stacklocal.a[]\n push.e -7\n push.i 32009\n push.v stacklocal.a[]\n add.v.v\n ret.v\n");
    // A copy written through the other local leaves the first as it was; the first's own writes
    // and appends go on in place.
    Same(fill + " push.l.v local.a\n pop.v.v local.b\n push.e 7\n conv.i.v\n push.e -7\n push.e 0\n pop.v.v stacklocal.b[]\n"
                " push.e 9\n conv.i.v\n push.e -7\n push.i 32010\n pop.v.v stacklocal.a[]\n push.e -7\n push.e 0\n"
                " push.v stacklocal.a[]\n push.e -7\n push.e 0\n push.v stacklocal.b[]\n add.v.v\n push.e -7\n push.i 32010\n"
                " push.v stacklocal.a[]\n add.v.v\n ret.v\n");
    const std::string pastTheEnd = Same(fill + " push.e -7\n push.i 32011\n push.v stacklocal.a[]\n ret.v\n");
    EXPECT_NE(pastTheEnd.find("out of range"), std::string::npos) << pastTheEnd;
    Same(".code main\n push.e 3\n conv.i.v\n pop.v.v local.n\n push.e -7\n push.e 0\n push.v stacklocal.n[]\n ret.v\n");
    Same(".code main\n push.e -7\n push.e 0\n push.v stacklocal.u[]\n ret.v\n");
    // A local's name with another scope on the stack (global's): the element of that holder's
    // variable, never the local's.
    Same(fill + " push.e -5\n push.e 0\n push.v stacklocal.a[]\n ret.v\n");
    Same(fill + " push.e 4\n conv.i.v\n push.e -5\n push.e 0\n pop.v.v stacklocal.a[]\n push.e -7\n push.e 0\n"
                " push.v stacklocal.a[]\n ret.v\n");
    Same(fill + " push.e -5\n push.e 0\n push.e 4\n conv.i.v\n pop.i.v stacklocal.a[]\n push.e -7\n push.e 0\n"
                " push.v stacklocal.a[]\n ret.v\n");
}

// conv.v.b, not and neg of every value kind, and their typed forms.
TEST_F(VMValueForms, UnaryOperationsAndTheBoolConversion) {
    for (const char* value : kFormOperands) {
        Same(std::string(".code main\n ") + value + "\n conv.v.b\n conv.b.v\n ret.v\n");
        Same(std::string(".code main\n ") + value + "\n not.v.v\n ret.v\n");
        Same(std::string(".code main\n ") + value + "\n neg.v.v\n ret.v\n");
        // A test of the value: 1 taken, 2 not.
        Same(std::string(".code main\n ") + value + "\n conv.v.b\n bt yes\n push.e 2\n conv.i.v\n ret.v\nyes:\n push.e 1\n conv.i.v\n ret.v\n");
        Same(std::string(".code main\n ") + value + "\n dup.v 0\n add.v.v\n ret.v\n");
    }
    for (const char* b : {"push.b true", "push.b false", "push.b 7"}) Same(std::string(".code main\n ") + b + "\n not.b.b\n conv.b.v\n ret.v\n");
    for (const char* d : {"push.d 2.5", "push.d 0", "push.d -0"}) Same(std::string(".code main\n ") + d + "\n neg.d.d\n conv.d.v\n ret.v\n");
}

// set.v.v and set.i.v by each comparison code, over every value kind, the infinities (two of one
// sign are equal), NaN and numbers apart by less than the epsilon. (Not arrays: two compare by
// their records' addresses, which differ from run to run.)
TEST_F(VMValueForms, ComparisonsByEachCode) {
    std::vector<std::string> values;
    for (const char* operand : kFormOperands)
        if (!std::strstr(operand, "array_value")) values.push_back(operand);
    values.push_back("push.d 1e300\n conv.d.v\n push.d 1e300\n conv.d.v\n mul.v.v");   // infinity
    values.push_back("push.d -1e300\n conv.d.v\n push.d 1e300\n conv.d.v\n mul.v.v");  // minus infinity
    values.push_back("push.d 6.750001\n conv.d.v");                                    // 6.75 within the epsilon
    for (const char* code : {"lt", "le", "eq", "ne", "ge", "gt"}) {
        for (const std::string& l : values) {
            for (const std::string& r : values)
                Same(".code main\n " + l + "\n " + r + "\n set.v.v " + code + "\n conv.b.v\n ret.v\n");
            for (const char* int32 : {"push.e 3", "push.i -2", "push.e 0", "push.i 7", "push.i 2147483647"})
                Same(".code main\n " + l + "\n " + int32 + "\n set.i.v " + code + "\n conv.b.v\n ret.v\n");
        }
    }
}

// A local of every kind read by push.l.v, then tested, complemented, negated or dropped (popz.v
// releases what it counts: the local still answers after).
TEST_F(VMValueForms, LocalsOfEveryKindReadAndDropped) {
    for (const char* value : kFormOperands) {
        const std::string local = std::string(".code main\n ") + value + "\n pop.v.v local.a\n push.l.v local.a\n";
        Same(local + " conv.v.b\n bf no\n push.e 1\n conv.i.v\n ret.v\nno:\n push.e 2\n conv.i.v\n ret.v\n");
        Same(local + " not.v.v\n ret.v\n");
        Same(local + " neg.v.v\n ret.v\n");
        Same(local + " popz.v\n push.l.v local.a\n ret.v\n");
    }
}

// dup.v 0 of a number at every call level of a recursion deep enough to grow the stack block
// (the copy meets the block's end at several distances): the sum 0 + 1 + ... + n comes out whole.
TEST_F(VMValueForms, DupOfAValueAtTheStackEnd) {
    for (const char* pad : {"", " push.e 0\n popz.i\n", " push.d 0\n conv.d.v\n pop.v.v local.t\n push.l.v local.t\n popz.v\n"}) {
        const std::string program = std::string(".code f args=1\n.script f\n") + pad +
                                    " push.v arg.0\n push.e 0\n set.i.v le\n bt base\n push.v arg.0\n dup.v 0\n push.e 1\n"
                                    " sub.i.v\n call.i f 1\n add.v.v\n ret.v\nbase:\n push.e 0\n conv.i.v\n ret.v\n"
                                    ".code main\n push.e 700\n conv.i.v\n call.i f 1\n ret.v\n";
        EXPECT_EQ(Same(program), Same(".code main\n push.d 245350\n conv.d.v\n ret.v\n"));
    }
}

// A b, bt or bf to the instruction right after it, alone and ending a loop's body: the tests
// drop their bool either way.
TEST_F(VMValueForms, BranchToTheNextInstruction) {
    EXPECT_EQ(Same(".code main\n push.e 3\n b next\nnext:\n conv.i.v\n ret.v\n"), Same(".code main\n push.e 3\n conv.i.v\n ret.v\n"));
    for (const char* test : {"bt", "bf"})
        for (const char* truth : {"true", "false"})
            EXPECT_EQ(Same(std::string(".code main\n push.e 3\n push.b ") + truth + "\n " + test + " next\nnext:\n conv.i.v\n ret.v\n"),
                      Same(".code main\n push.e 3\n conv.i.v\n ret.v\n"));
    // A test of a comparison, where a run would take the comparison and its test together.
    Same(".code main\n push.d 2\n conv.d.v\n push.d 1\n set.d.v lt\n bt next\nnext:\n push.e 3\n conv.i.v\n ret.v\n");
    Same(".code main\n push.d 0\n conv.d.v\n pop.v.v local.i\ntop:\n push.l.v local.i\n push.e 5\n set.i.v lt\n bf done\n"
         " push.l.v local.i\n push.e 1\n add.i.v\n pop.v.v local.i\n b next\nnext:\n b top\ndone:\n push.l.v local.i\n ret.v\n");
}

// push.e pushes its immediate as an int32, alone and where a run would read a constant.
TEST_F(VMValueForms, PushOfAnImmediate) {
    EXPECT_EQ(Same(".code main\n push.e -5\n conv.i.v\n ret.v\n"), Same(".code main\n push.i -5\n conv.i.v\n ret.v\n"));
    Same(".code main\n push.e 7\n push.e 3\n add.i.i\n conv.i.v\n ret.v\n");
    Same(".code main\n push.i 7\n push.e 3\n mod.i.i\n conv.i.v\n ret.v\n");
    Same(".code main\n push.i 7\n push.e 3\n set.i.i lt\n bf no\n push.e 1\n conv.i.v\n ret.v\nno:\n push.e 2\n conv.i.v\n ret.v\n");
    Same(".code main\n push.d 1.5\n conv.d.v\n pop.v.v local.a\n push.l.v local.a\n push.e 4\n conv.i.v\n add.v.v\n"
         " pop.v.v local.b\n push.l.v local.b\n ret.v\n");
    // A local or an argument with push.e's constant, as the operand runs take them.
    for (const char* operation : {"add.i.v", "sub.i.v", "mul.i.v", "div.i.v", "mod.i.v"}) {
        Same(std::string(".code main\n push.d 7.5\n conv.d.v\n pop.v.v local.a\n push.l.v local.a\n push.e -3\n ") + operation +
             "\n ret.v\n");
        Same(std::string(".code main\n push.d 7.5\n conv.d.v\n pop.v.v local.a\n push.l.v local.a\n push.e 2\n ") + operation +
             "\n pop.v.v local.a\n push.l.v local.a\n ret.v\n");
    }
    Same(".code main\n push.d 0\n conv.d.v\n pop.v.v local.i\ntop:\n push.l.v local.i\n push.e 5\n set.i.v lt\n bf done\n"
         " push.l.v local.i\n push.e 1\n add.i.v\n pop.v.v local.i\n b top\ndone:\n push.l.v local.i\n ret.v\n");
}

// pop.v.d into a local (fresh, holding a number with flags, holding a text) and pop.v.v into an
// argument (a number over a number, over a text; a text over a number).
TEST_F(VMValueForms, TypedStores) {
    for (const char* before : {"", "push.s \"old\"\n conv.s.v\n pop.v.v local.x\n", "push.d 3\n conv.d.v\n pop.v.v local.x\n"})
        Same(std::string(".code main\n ") + before + " push.d 2.5\n pop.v.d local.x\n push.l.v local.x\n ret.v\n");
    for (const char* value : kFormOperands) {
        auto args = [] {
            RValue number, text;
            Value_InitUndefined(&number);
            Value_SetReal(&number, 1.5);
            Value_InitUndefined(&text);
            Value_SetString(&text, "t");
            return std::vector<RValue>{number, text};
        };
        for (const char* arg : {"arg.0", "arg.1"})
            Same(std::string(".code main args=2\n ") + value + "\n pop.v.v " + arg + "\n push.v " + arg + "\n ret.v\n", args());
    }
}

// exit ends a called script with the real 0 (its caller dropping it or using it) and the run's
// own code with no result.
TEST_F(VMValueForms, ExitOfACalledScript) {
    const std::string scripts = ".code f\n.script f\n push.e 4\n exit.i\n";
    EXPECT_EQ(Same(scripts + ".code main\n call.i f 0\n ret.v\n"), Same(".code main\n push.d 0\n conv.d.v\n ret.v\n"));
    Same(scripts + ".code main\n call.i f 0\n popz.v\n push.e 2\n conv.i.v\n ret.v\n");
    Same(".code main\n push.e 1\n conv.i.v\n exit.i\n");
}

// A data file of these forms run by runner-bytecode: each line shown is the forms' result.
TEST(RunnerBytecodeValueForms, ShowsWhatTheFormsCompute) {
    const BytecodeRun run = RunBytecodeGame(R"(
.code f
.script f
    push.e 4
    exit.i
.code init
.glob
    push.d 6.5
    conv.d.v
    push.e 3
    add.i.v
    call.i show_debug_message 1
    popz.v
    push.i 12
    push.i 10
    and.i.i
    push.e 3
    shl.i.i
    conv.i.v
    call.i show_debug_message 1
    popz.v
    push.d 17
    conv.d.v
    push.d 5
    conv.d.v
    rem.v.v
    neg.v.v
    push.d 6
    conv.d.v
    xor.v.v
    call.i show_debug_message 1
    popz.v
    push.d 0.75
    conv.d.v
    conv.v.b
    not.b.b
    bt wrong
    push.d 2
    conv.d.v
    push.e 2
    set.i.v eq
    bf wrong
    push.d 1.25
    conv.d.v
    dup.v 0
    push.d 0.5
    conv.d.v
    div.v.v
    add.v.v
    not.v.v
    push.d 13
    conv.d.v
    push.d 11
    conv.d.v
    and.v.v
    or.v.v
    call.i show_debug_message 1
    popz.v
    b shown
shown:
    call.i f 0
    call.i show_debug_message 1
    popz.v
    exit.i
wrong:
    push.s "wrong"
    conv.s.v
    call.i show_debug_message 1
    popz.v
)", bytecode::GameParts{});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // 6.5 + 3; (12 & 10) << 3; -(17 rem 5) xor 6 on 64-bit integers; ~(1.25 + 1.25 / 0.5) | (13 & 11)
    // on 64-bit integers; exit's 0.
    EXPECT_NE(run.output.find("9.50\n64\n-5\n-3\n0\n"), std::string::npos) << run.output;
}

// A game whose start runs the sieve to 40,000 over a local array, each element reached with the
// local scope pushed as the instance (filled upward from an unset local, past the first row's
// width), then mod of two values: i mod 7 summed below 100, -7 mod 3 and 7.5 mod 2.
TEST(RunnerBytecodeValueForms, SievesOverALocalArrayAndTakesModOfValues) {
    const BytecodeRun run = RunBytecodeGame(R"(
.code init
.glob
    push.e 0
    pop.v.i local.j
fill:
    push.l.v local.j
    push.i 40000
    set.i.v le
    bf filled
    push.e 0
    conv.i.v
    push.e -7
    push.l.v local.j
    conv.v.i
    pop.v.v stacklocal.flags[]
    push.l.v local.j
    push.e 1
    add.i.v
    pop.v.v local.j
    b fill
filled:
    push.e 0
    pop.v.i local.count
    push.e 2
    pop.v.i local.i
outer:
    push.l.v local.i
    push.i 40000
    set.i.v le
    bf counted
    push.e -7
    push.l.v local.i
    conv.v.i
    push.v stacklocal.flags[]
    push.e 0
    set.i.v eq
    bf next
    push.l.v local.count
    push.e 1
    add.i.v
    pop.v.v local.count
    push.l.v local.i
    push.l.v local.i
    mul.v.v
    pop.v.v local.j
inner:
    push.l.v local.j
    push.i 40000
    set.i.v le
    bf next
    push.e 1
    conv.i.v
    push.e -7
    push.l.v local.j
    conv.v.i
    pop.v.v stacklocal.flags[]
    push.l.v local.j
    push.l.v local.i
    add.v.v
    pop.v.v local.j
    b inner
next:
    push.l.v local.i
    push.e 1
    add.i.v
    pop.v.v local.i
    b outer
counted:
    push.l.v local.count
    call.i show_debug_message 1
    popz.v
    push.e 0
    pop.v.i local.s
    push.e 0
    pop.v.i local.i
sum:
    push.l.v local.i
    push.e 100
    set.i.v lt
    bf summed
    push.l.v local.s
    push.l.v local.i
    push.e 7
    conv.i.v
    mod.v.v
    add.v.v
    pop.v.v local.s
    push.l.v local.i
    push.e 1
    add.i.v
    pop.v.v local.i
    b sum
summed:
    push.l.v local.s
    call.i show_debug_message 1
    popz.v
    push.d -7
    conv.d.v
    push.d 3
    conv.d.v
    mod.v.v
    call.i show_debug_message 1
    popz.v
    push.d 7.5
    conv.d.v
    push.d 2
    conv.d.v
    mod.v.v
    call.i show_debug_message 1
    popz.v
    exit.i
)", bytecode::GameParts{});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("4203\n295\n-1\n1.50\n"), std::string::npos) << run.output;
}

// Locals of each kind read by push.l.v and dropped or tested, run by runner-bytecode: an object
// (its copy counted and dropped), a bool, a text and a number each come back whole after.
TEST(RunnerBytecodeValueForms, ReadsLocalsOfEachKind) {
    const BytecodeRun run = RunBytecodeGame(R"(
.code init
.glob
    call.i @@NewObject@@ 0
    pop.v.v local.o
    push.d 2.5
    conv.d.v
    push.l.v local.o
    pop.v.v stacktop.x
    push.b true
    conv.b.v
    pop.v.v local.flag
    push.s "ab"
    conv.s.v
    pop.v.v local.t
    push.d 7
    conv.d.v
    pop.v.v local.n
    push.l.v local.o
    popz.v
    push.l.v local.t
    popz.v
    push.l.v local.flag
    conv.v.b
    bf wrong
    push.l.v local.n
    neg.v.v
    call.i show_debug_message 1
    popz.v
    push.l.v local.t
    call.i show_debug_message 1
    popz.v
    push.l.v local.o
    push.v stacktop.x
    call.i show_debug_message 1
    popz.v
    exit.i
wrong:
    push.s "wrong"
    conv.s.v
    call.i show_debug_message 1
    popz.v
)", bytecode::GameParts{});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("-7\nab\n2.50\n"), std::string::npos) << run.output;
}

// The comparisons by each code run by runner-bytecode: per pair of operands (two values, or a
// value and an int32) a line whose bits 1, 2, 4, 8, 16, 32 are lt, le, eq, ne, ge, gt.
TEST(RunnerBytecodeValueForms, ComparesByEachCode) {
    struct Pair {
        const char* left;
        const char* right;
        const char* form;
    };
    const Pair pairs[] = {
        {"push.d 2\n conv.d.v", "push.d 3\n conv.d.v", "set.v.v"},
        {"push.d 3\n conv.d.v", "push.d 3.000001\n conv.d.v", "set.v.v"},
        {"push.d 3\n conv.d.v", "push.d 2\n conv.d.v", "set.v.v"},
        {"push.d 0\n push.d 0\n div.d.d\n conv.d.v", "push.d 1\n conv.d.v", "set.v.v"},
        {"push.d 1e300\n conv.d.v\n push.d 1e300\n conv.d.v\n mul.v.v", "push.d 1e300\n conv.d.v\n push.d 1e300\n conv.d.v\n mul.v.v",
         "set.v.v"},
        {"push.d 2.5\n conv.d.v", "push.e 3", "set.i.v"},
        {"push.d 3\n conv.d.v", "push.e 3", "set.i.v"},
        {"push.d -2147483648\n conv.d.v", "push.i -2147483648", "set.i.v"},
        {"push.d 0\n push.d 0\n div.d.d\n conv.d.v", "push.e 0", "set.i.v"},
    };
    std::string program = ".code init\n.glob\n";
    for (const Pair& pair : pairs) {
        program += "    push.i 0\n";
        int32_t bit = 1;
        for (const char* code : {"lt", "le", "eq", "ne", "ge", "gt"}) {
            program += std::string("    ") + pair.left + "\n    " + pair.right + "\n    " + pair.form + " " + code +
                       "\n    conv.b.i\n    push.i " + std::to_string(bit) + "\n    mul.i.i\n    add.i.i\n";
            bit *= 2;
        }
        program += "    conv.i.v\n    call.i show_debug_message 1\n    popz.v\n";
    }
    program += "    exit.i\n";
    const BytecodeRun run = RunBytecodeGame(program, bytecode::GameParts{});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("11\n22\n56\n0\n22\n11\n22\n22\n0\n"), std::string::npos) << run.output;
}

}  // namespace
