// vm_ops_script_test.cpp - the script modes of the computing instructions, one instruction at a
// time on prepared entries: the script conversions, the results' kinds and values, and the
// ReferenceError and TypeError texts they throw.
#include <cmath>
#include <cstring>
#include <limits>

#include "runtime/vm/vm_script_fixture.h"

namespace {

// Assembles a tiny program around one script-mode instruction, runs it, and checks the value it
// returns or the error it ends with. A table row gives the setup text that pushes the operands,
// the instruction with its mode in `imm`, and the expected outcome; Eval and EvalError turn the
// row into a program. In an instruction's suffix the first letter is the type of the right
// operand, which is on top of the stack, and the second that of the left. Rows share no runner, so
// their order does not matter.
class VMOpsScript : public VMScriptFixture {
protected:
    // Runs "<setup>\n <op>\n [conv.b.v]\n ret.v" in a fresh runner and answers the returned value.
    RValue Eval(const std::string& setup, const std::string& op, bool typedBool) {
        // GoogleTest calls SetUp once per test, but a test here runs many rows. Tearing down first
        // ends the runner that SetUp or the previous row left, and the last runner is ended by
        // GoogleTest's own TearDown.
        TearDown();
        SetUp();
        // ret.v takes a value entry. Comparisons and conversions to bool leave a typed bool, which
        // conv.b.v must widen first; the numeric and joining results are values already.
        LoadScript(".code main\n " + setup + "\n " + op + "\n" + (typedBool ? " conv.b.v\n" : "") + " ret.v\n");
        return Run("main");
    }
    // The text of the runtime error the run ends with.
    std::string EvalError(const std::string& setup, const std::string& op) {
        TearDown();
        SetUp();
        // The tail after the instruction pushes its own 0 to return, so the program is complete
        // even for an instruction that leaves a typed bool or nothing usable.
        LoadScript(".code main\n " + setup + "\n " + op + "\n push.d 0\n conv.d.v\n ret.v\n");
        return RunExpectingError("main");
    }
};

constexpr double kScriptInf = std::numeric_limits<double>::infinity();
const double kScriptNaN = std::nan("");

// Pushes an object whose only member is "x" (no valueOf, no toString).
#define PLAIN_OBJECT "push.s \"x\"\n conv.s.v\n call.i thrower_object 1"

TEST_F(VMOpsScript, NumericResultsFollowTheScriptConversions) {
    struct Row {
        const char* setup;  // the left operand, then the right
        const char* op;
        double value;
    };
    // Mode 0x100 joins or computes, 0x200 forces numbers, and 0x8000 added to a shift right makes
    // it unsigned. Bit operations work on 32 bits: 4294967297 is 2^32 + 1 and wraps to 1. Shift
    // counts keep five bits, so 1 << 32 is 1 << 0 = 1 and -8 >> 33 is -8 >> 1 = -4. The remainder
    // takes the sign of the left operand: -7.5 mod 2 is -1.5, and -0 mod 5 stays -0.
    const Row rows[] = {
        {"push.s \"1\"\n push.i 2", "add.i.s imm=0x200", 3},   // mode 2: numbers only
        {"push.d 1.5\n push.i 2", "add.i.d imm=0x100", 3.5},
        {"push.b 1\n push.i 1", "add.i.b imm=0x100", 2},       // true + 1
        {"push.s \"7\"\n push.i 2", "sub.i.s imm=0x100", 5},
        {"push.s \"3\"\n push.s \"4\"", "mul.s.s imm=0x100", 12},
        {"push.d 1\n push.d 0", "div.d.d imm=0x100", kScriptInf},
        {"push.d 5\n push.d 0", "mod.d.d imm=0x100", kScriptNaN},
        {"push.d -0\n push.d 5", "mod.d.d imm=0x100", -0.0},
        {"push.d 5\n push.d inf", "mod.d.d imm=0x100", 5},
        {"push.d inf\n push.d 5", "mod.d.d imm=0x100", kScriptNaN},
        {"push.d -7.5\n push.d 2", "mod.d.d imm=0x100", -1.5},
        {"push.d 6.9\n push.d 3.2", "and.d.d imm=0x100", 2},
        {"push.s \"5\"\n push.i 2", "or.i.s imm=0x100", 7},
        {"push.i -1\n push.i 0", "xor.i.i imm=0x100", -1},
        {"push.d 4294967297\n push.i 0", "or.i.d imm=0x100", 1},  // ToInt32 wraps
        {"push.i 1\n push.i 32", "shl.i.i imm=0x100", 1},
        {"push.i 1\n push.i 31", "shl.i.i imm=0x100", -2147483648.0},
        {"push.i -1\n push.i 0", "shr.i.i imm=0x8100", 4294967295.0},  // unsigned
        {"push.i -1\n push.i 0", "shr.i.i imm=0x100", -1},
        {"push.i -8\n push.i 33", "shr.i.i imm=0x100", -4},
        {"push.s \"3\"", "neg.s.s imm=0x100", -3},
        {"push.s \"3\"", "neg.s.s imm=0x200", 3},  // unary plus
        {"push.d nan", "neg.d.d imm=0x100", kScriptNaN},
        {"push.i 5", "not.i.i imm=0x200", -6},
        {"push.s \"0x1A\"", "conv.s.v imm=0x200", 26},
        {"push.s \" 12 \"", "conv.s.v imm=0x200", 12},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.setup) + " " + row.op);
        RValue r = Eval(row.setup, row.op, false);
        EXPECT_EQ(r.Kind(), KIND_NUMBER);
        // NaN is unequal to itself, so an equality check could not pass for the rows that expect
        // it.
        if (std::isnan(row.value)) {
            EXPECT_TRUE(std::isnan(r.val));
        } else {
            EXPECT_EQ(r.val, row.value);
            // 0 and -0 compare equal; the sign bit is what tells them apart in the row -0 mod 5.
            EXPECT_EQ(std::signbit(r.val), std::signbit(row.value));
        }
        Value_Free(&r);
    }
}

// isnan accepts any NaN, so this test compares the bits: sign clear, all others set.
TEST_F(VMOpsScript, TheNaNOfTheScriptOperationsIsTheQuietPattern) {
    for (const char* op : {"mod.d.d imm=0x100", "neg.d.d imm=0x100"}) {
        SCOPED_TRACE(op);
        // rfind with position 0 is a starts-with test: neg takes the one NaN operand, mod takes 5
        // and 0.
        RValue r = Eval(std::string(op).rfind("neg", 0) == 0 ? "push.d nan" : "push.d 5\n push.d 0", op, false);
        uint64_t bits;
        std::memcpy(&bits, &r.val, sizeof bits);
        EXPECT_EQ(bits, 0x7FFFFFFFFFFFFFFFull);
    }
}

TEST_F(VMOpsScript, AdditionJoinsTextsWhenEitherPrimitiveIsAString) {
    struct Row {
        const char* setup;
        const char* op;
        const char* text;
    };
    // The operands "1" and 2 give "12" in mode 0x100 here, but 3 in mode 0x200 in the numeric
    // table above. A number joined to a text is written as text first, whichever side it is on.
    const Row rows[] = {
        {"push.s \"1\"\n push.i 2", "add.i.s imm=0x100", "12"},
        {"push.d 0.5\n push.s \"x\"", "add.s.d imm=0x100", "0.5x"},
        {"push.s \"a\"\n conv.s.v\n push.s \"b\"", "add.s.v imm=0x100", "ab"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.op);
        RValue r = Eval(row.setup, row.op, false);
        EXPECT_EQ(Text(r), row.text);
        Value_Free(&r);
    }
}

TEST_F(VMOpsScript, ComparisonsAndLogicalResultsAreTypedBools) {
    struct Row {
        const char* setup;
        const char* op;
        double value;
    };
    // The byte of `imm` above the lowest picks the comparison. Both < and >= are 0 with a NaN
    // operand, so neither can be computed as the negation of the other. PLAIN_OBJECT is a macro so
    // that its literal can join the neighbouring ones in a row; for `in`, the key is pushed first
    // and the object on top.
    const Row rows[] = {
        {"push.s \"\"", "not.s.s imm=0x100", 1},
        {"push.s \"\"", "conv.s.b imm=0x100", 0},  // ToBoolean
        {"push.d 2", "conv.d.b imm=0x100", 1},
        {PLAIN_OBJECT, "conv.v.b imm=0x100", 1},
        {"push.d 1\n push.d 2", "set.d.d imm=0x700", 1},   // <
        {"push.d 1\n push.d 2", "set.d.d imm=0xA00", 0},   // >=
        {"push.s \"b\"\n push.s \"a\"", "set.s.s imm=0x800", 1},  // >
        {"push.s \"b\"\n push.s \"a\"", "set.s.s imm=0x900", 0},  // <=
        {"push.d nan\n push.d 1", "set.d.d imm=0x700", 0},  // undefined comparison: false both ways
        {"push.d nan\n push.d 1", "set.d.d imm=0xA00", 0},
        {"push.d 1\n push.s \"1\"", "set.s.d imm=0xC00", 1},   // ==
        {"push.d 1\n push.s \"1\"", "set.s.d imm=0xD00", 0},   // !=
        {"push.d 1\n push.s \"1\"", "set.s.d imm=0xE00", 0},   // ===
        {"push.d 1\n push.s \"1\"", "set.s.d imm=0xF00", 1},   // !==
        {"push.i 1\n push.d 1", "set.d.i imm=0xE00", 1},       // numeric kinds are one family
        {"push.s \"x\"\n " PLAIN_OBJECT, "set.v.s imm=0xB00", 1},  // in
        {"push.s \"y\"\n " PLAIN_OBJECT, "set.v.s imm=0xB00", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.setup) + " " + row.op);
        RValue r = Eval(row.setup, row.op, true);
        EXPECT_EQ(r.Kind(), KIND_BOOL);
        EXPECT_EQ(r.val, row.value);
        Value_Free(&r);
    }
}

TEST_F(VMOpsScript, MissingOperandsAndFailedConversionsThrow) {
    struct Row {
        const char* setup;
        const char* op;
        const char* error;
    };
    // Type "e" stands for an operand that is not there (nothing is read, the value is unset).
    const Row rows[] = {
        {"push.d 1", "sub.d.e imm=0x100", "ReferenceError: could not find variable before '-'"},
        {"push.d 1", "add.e.d imm=0x100", "ReferenceError: could not find variable after '+' operator"},
        {"push.d 1", "add.e.d imm=0x200", "ReferenceError: could not find variable after '+'"},
        {"push.d 1", "mul.d.e imm=0x100", "ReferenceError: could not find lhs variable on multiply"},
        {"push.d 1", "shl.d.e imm=0x100", "ReferenceError: could not find variable before '<<'"},
        {"push.d 1", "set.d.e imm=0x700", "ReferenceError: could not find lhs variable on assignment"},
        {"push.d 1", "set.e.d imm=0xE00", "ReferenceError: could not find variable after '==='/'!=='"},
        {"", "neg.e.e imm=0x100", "ReferenceError: could not find lhs variable in unary-"},
        {"", "not.e.e imm=0x100", "ReferenceError: could not find lhs variable in logical not"},
        {"", "conv.e.v imm=0x200", "ReferenceError: could not find lhs variable on conv"},
        {"push.s \"x\"\n push.d 1", "set.d.s imm=0xB00", "TypeError: right-hand side of in operator must be an object"},
        {"push.d 1\n " PLAIN_OBJECT, "sub.v.d imm=0x100", "TypeError: Could not convert right-hand-side of subtraction operator to a number"},
        {PLAIN_OBJECT "\n push.d 1", "add.d.v imm=0x100", "TypeError: Could not convert left-hand-side of add operator to a primitive"},
        {PLAIN_OBJECT "\n push.d 1", "and.d.v imm=0x100", "TypeError: DoAdd - could not convert lhs expr to a number"},
        {PLAIN_OBJECT "\n push.d 1", "shr.d.v imm=0x8100", "TypeError: DoOr - could not convert lhs expr to a number #1"},
        {PLAIN_OBJECT, "neg.v.v imm=0x100", "TypeError: Unary - could not convert expr to a number"},
        {PLAIN_OBJECT, "conv.v.v imm=0x200", "TypeError: DoConv - could not convert expr to a number"},
    };
    // A missing left operand is the second letter (sub.d.e, "before '-'"), a missing right one the
    // first (add.e.d, "after '+'").
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.setup) + " " + row.op);
        const std::string message = EvalError(row.setup, row.op);
        // The closing newline pins the end of the text. Without it, the row expecting "after '+'"
        // would also accept the longer "after '+' operator" of the other mode.
        EXPECT_NE(message.find(std::string("Unable to find a handler for exception ") + row.error + "\n"), std::string::npos)
            << message;
    }
}

}  // namespace

#undef PLAIN_OBJECT
