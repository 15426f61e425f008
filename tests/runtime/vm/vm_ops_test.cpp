// vm_ops_test.cpp - the computing instructions in their typed modes, one instruction at a time on
// prepared typed entries: result type, value and the error texts.
#include <cmath>
#include <limits>

#include "runtime/value/value_ops.h"
#include "runtime/vm/vm_fixture.h"
#include "runtime/vm/vm_internal.h"

namespace {

// Checks the typed modes of the computing instructions in two ways. Most tests assemble a short
// program from a table row, run it in a fresh runner and compare the returned value or the whole
// error text. The last test bypasses the assembler and the loop: it lays operand entries into a
// byte block, builds the instruction word by hand and calls the instruction's routine, so that it
// can also see where the result lands. In both, the right operand is on top of the stack and its
// type comes first in the suffix.
class VMOps : public VMFixture {
protected:
    // Runs "<setup>\n <op>\n conv.<type>.v\n ret.v" and answers the returned value.
    RValue Eval(const std::string& setup, const std::string& op, const std::string& resultType) {
        // A test loops over many rows but gets one SetUp from GoogleTest, so the runner is
        // replaced by hand for each program.
        TearDown();
        SetUp();
        std::string program = ".code main\n " + setup + "\n " + op + "\n";
        // The row's type letter must match the entry the instruction leaves. A real takes 8 bytes
        // and an int32 takes 4, so a wrong letter would make the conversion read the wrong bytes.
        // A "v" result is already what ret.v takes.
        if (resultType != "v") program += " conv." + resultType + ".v\n";
        program += " ret.v\n";
        Load(program);
        return Run("main");
    }
    std::string EvalError(const std::string& setup, const std::string& op) {
        TearDown();
        SetUp();
        // exit.i returns no value, so the program needs no conversion for whatever type the
        // instruction would leave.
        Load(".code main\n " + setup + "\n " + op + "\n exit.i\n");
        return RunExpectingError("main");
    }
};

// Shared by the arithmetic and the conversion tables. `kind` is checked apart from `value` because
// a bool and a number both keep their value in `val`.
struct NumberRow {
    const char* setup;   // pushes the left operand, then the right
    const char* op;
    const char* result;  // type letter of the result entry
    uint32_t kind;
    double value;
};

TEST_F(VMOps, TypedArithmetic) {
    const double inf = std::numeric_limits<double>::infinity();
    // Int32 results keep the low 32 bits: 65536 * 65537 is 2^32 + 65536, which leaves 65536. The
    // lowest int32 divided by -1 gives itself, a quotient that overflows in plain C++. rem is the
    // whole quotient (-7 rem 2 is -3), mod the remainder (-1). An int32 shift keeps five bits of
    // its count, so 33 acts as 1, while an int64 shifted by 64 becomes 0. For the real -8 >> 1,
    // the bits of -4 are read as unsigned, 2^64 - 4, which as a double rounds to 2^64, as does the
    // literal.
    const NumberRow rows[] = {
        {"push.i 2147483647\n push.i 1", "add.i.i", "i", KIND_NUMBER, -2147483648.0},
        {"push.i 7\n push.i 2", "div.i.i", "i", KIND_NUMBER, 3},
        {"push.d 7\n push.d 2", "div.d.d", "d", KIND_NUMBER, 3.5},
        {"push.d 1\n push.d 0", "div.d.d", "d", KIND_NUMBER, inf},
        {"push.d 7.9\n push.d 2", "rem.d.d", "d", KIND_NUMBER, 3},
        {"push.i -7\n push.i 2", "rem.i.i", "i", KIND_NUMBER, -3},
        {"push.d 5.5\n push.d 2", "mod.d.d", "d", KIND_NUMBER, 1.5},
        {"push.i -7\n push.i 2", "mod.i.i", "i", KIND_NUMBER, -1},
        {"push.i 65536\n push.i 65537", "mul.i.i", "i", KIND_NUMBER, 65536},
        {"push.d 1.5\n conv.d.v\n push.d 4", "mul.d.v", "v", KIND_NUMBER, 6},
        {"push.d 9\n push.d 1.5\n conv.d.v", "div.v.d", "v", KIND_NUMBER, 6},
        {"push.d -3\n conv.d.v\n push.d 0\n conv.d.v", "div.v.v", "v", KIND_NUMBER, -inf},
        {"push.i -2147483648\n push.i -1", "div.i.i", "i", KIND_NUMBER, -2147483648.0},
        {"push.i -2147483648\n push.i -1", "rem.i.i", "i", KIND_NUMBER, -2147483648.0},
        {"push.d 2\n push.s \"1.5\"", "add.s.d", "d", KIND_NUMBER, 3},
        {"push.l 5\n push.i 3", "sub.i.l", "l", KIND_INT64, 2},
        {"push.d 0.5\n conv.d.v\n push.i 2", "add.i.v", "v", KIND_NUMBER, 2.5},
        {"push.b true\n conv.b.v\n push.i 1", "add.i.v", "v", KIND_NUMBER, 2},
        {"push.d 6.9\n push.d 3.2", "and.d.d", "d", KIND_NUMBER, 2},
        {"push.i 4\n push.i 1", "or.i.i", "i", KIND_NUMBER, 5},
        {"push.b 1\n push.b 0", "and.b.b", "b", KIND_BOOL, 0},
        {"push.b 1\n push.b 1", "xor.b.b", "b", KIND_BOOL, 0},
        {"push.i 1\n push.i 33", "shl.i.i", "i", KIND_NUMBER, 2},
        {"push.l 1\n push.i 64", "shl.i.l", "l", KIND_INT64, 0},
        {"push.i -8\n push.i 1", "shr.i.i", "i", KIND_NUMBER, -4},
        {"push.d -8\n push.i 1", "shr.i.d", "d", KIND_NUMBER, 18446744073709551612.0},
    };
    for (const NumberRow& row : rows) {
        SCOPED_TRACE(std::string(row.setup) + " " + row.op);
        RValue r = Eval(row.setup, row.op, row.result);
        EXPECT_EQ(r.Kind(), row.kind);
        // An int64 result is held in `v64`, the other kinds in `val`; the int64s here are small
        // enough to be exact as doubles.
        EXPECT_EQ(r.Kind() == KIND_INT64 ? static_cast<double>(r.v64) : r.val, row.value);
        Value_Free(&r);
    }
}

TEST_F(VMOps, UnsignedShiftClearsTheSignBit) {
    // -8 >> 1 is -4, or 0xFFFFFFFC; with the top bit cleared that is 0x7FFFFFFC, 2147483644.
    RValue r = Eval("push.i -8\n push.i 1", "shr.i.i imm=0x8000", "i");
    EXPECT_EQ(r.val, static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(-4) & 0x7FFFFFFFu)));
}

TEST_F(VMOps, StringsConcatenateAndRepeat) {
    struct Row {
        const char* setup;
        const char* op;
        const char* text;
    };
    // The count is the left operand and the text the right. A count of 0 or below gives an empty
    // text, not an error; the reverse order, mul.i.s, is an error row in ErrorTexts.
    const Row rows[] = {
        {"push.s \"ab\"\n push.s \"cd\"", "add.s.s", "abcd"},
        {"push.i 3\n push.s \"ab\"", "mul.s.i", "ababab"},
        {"push.i 0\n push.s \"ab\"", "mul.s.i", ""},
        {"push.i -2\n push.s \"ab\"", "mul.s.i", ""},
        {"push.d 0.1", "conv.d.s", "0.1"},
        {"push.d 1e20", "conv.d.s", "1e+20"},
        {"push.l -5", "conv.l.s", "-5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.op);
        RValue r = Eval(row.setup, row.op, "s");
        EXPECT_EQ(Text(r), row.text);
        Value_Free(&r);
    }
}

TEST_F(VMOps, ComparisonsWithTheTolerance) {
    struct Row {
        const char* setup;
        const char* op;
        int expected;
    };
    // The rows bracket the tolerance: 1 and 1.000001 count as equal (lt is 0, le is 1), 1 and
    // 1.00002 do not. Two infinities are equal though their difference is NaN, so a test of the
    // difference alone would fail. For NaN, ne gives 0 against a real but 1 against a bool, so ne
    // cannot be taken as the negation of eq for all types. Texts order by character code, "B" (66)
    // before "a" (97). A text that is no number is merely unequal under eq, while lt ends in an
    // error.
    const Row rows[] = {
        {"push.d 0.1\n push.d 0.2\n add.d.d\n push.d 0.3", "set.d.d eq", 1},
        {"push.d 1\n push.d 1.00002", "set.d.d eq", 0},
        {"push.d 1\n push.d 1.000001", "set.d.d lt", 0},
        {"push.d 1\n push.d 1.000001", "set.d.d le", 1},
        {"push.d inf\n push.d inf", "set.d.d eq", 1},
        {"push.d inf\n push.d -inf", "set.d.d gt", 1},
        {"push.d nan\n push.d 1", "set.d.d ne", 0},
        {"push.d nan\n push.i 1", "set.i.d eq", 0},
        {"push.d nan\n push.b 1", "set.b.d ne", 1},
        {"push.d 0.5\n push.b 1", "set.b.d eq", 1},
        {"push.s \"abc\"\n push.s \"abd\"", "set.s.s lt", 1},
        {"push.s \"B\"\n push.s \"a\"", "set.s.s lt", 1},
        {"push.s \"abc\"\n push.d 0", "set.d.s eq", 0},
        {"push.b 1\n push.l 1", "set.l.b eq", 0},
        {"push.b 1\n push.l 1", "set.l.b ne", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.setup) + " " + row.op);
        RValue r = Eval(row.setup, row.op, "b");
        EXPECT_EQ(r.val, row.expected);
        Value_Free(&r);
    }
}

// Both arrays hold the single element 1, so a comparison by contents would call them equal. The
// first result, a with itself, goes through `out`; the second, a with b, is returned.
TEST_F(VMOps, ArraysCompareByIdentity) {
    Load(R"(
.code main
    push.d 1
    conv.d.v
    push.i 0
    pop.v.v local.a[]
    push.d 1
    conv.d.v
    push.i 0
    pop.v.v local.b[]
    push.l.v local.a
    push.l.v local.a
    set.v.v eq
    conv.b.v
    call.i out 1
    popz.v
    push.l.v local.a
    push.l.v local.b
    set.v.v eq
    conv.b.v
    ret.v
)");
    RValue r = Run("main");
    EXPECT_EQ(Out(), (std::vector<std::string>{"1"}));
    EXPECT_EQ(r.val, 0);
}

TEST_F(VMOps, ConversionsAndUnaryOperations) {
    // Reals lose their fraction toward zero on the way to int32. A number is true above 0.5: 0.5
    // and -1 give false, 0.51 gives true. The float 2.5 becomes 2 as a typed real but stays 2.5 as
    // a value. Bitwise not works on the whole part, so 1.9 gives ~1 = -2. A bool inside a value
    // keeps its kind under not even though the result is -2, whereas a typed bool is negated
    // logically to 0 or 1.
    const NumberRow rows[] = {
        {"push.d 2.7", "conv.d.i", "i", KIND_NUMBER, 2},
        {"push.d -2.7", "conv.d.i", "i", KIND_NUMBER, -2},
        {"push.d -2.7\n conv.d.v", "conv.v.i", "i", KIND_NUMBER, -2},
        {"push.b true\n conv.b.v", "conv.v.i", "i", KIND_NUMBER, 1},
        {"push.i -3", "conv.i.d", "d", KIND_NUMBER, -3},
        {"push.d 0.5", "conv.d.b", "b", KIND_BOOL, 0},
        {"push.d 0.51", "conv.d.b", "b", KIND_BOOL, 1},
        {"push.i -1", "conv.i.b", "b", KIND_BOOL, 0},
        {"push.s \"TRUE\"", "conv.s.b", "b", KIND_BOOL, 1},
        {"push.s \"0.3\"", "conv.s.b", "b", KIND_BOOL, 0},
        {"push.f 2.5", "conv.f.d", "d", KIND_NUMBER, 2},
        {"push.f 2.5", "conv.f.v", "v", KIND_NUMBER, 2.5},
        {"push.l 7", "conv.l.v", "v", KIND_INT64, 7},
        {"push.d 0", "neg.d.d", "d", KIND_NUMBER, -0.0},
        {"push.b 1", "neg.b.d", "b", KIND_BOOL, 1},
        {"push.s \"2.5\"", "neg.s.d", "v", KIND_NUMBER, -2.5},
        {"push.b 0", "not.b.d", "b", KIND_BOOL, 1},
        {"push.i 0", "not.i.d", "i", KIND_NUMBER, -1},
        {"push.d 1.9", "not.d.d", "d", KIND_NUMBER, -2},
        {"push.b true\n conv.b.v", "not.v.d", "v", KIND_BOOL, -2},
    };
    for (const NumberRow& row : rows) {
        SCOPED_TRACE(std::string(row.setup) + " " + row.op);
        RValue r = Eval(row.setup, row.op, row.result);
        EXPECT_EQ(r.Kind(), row.kind);
        EXPECT_EQ(r.Kind() == KIND_INT64 ? static_cast<double>(r.v64) : r.val, row.value);
        Value_Free(&r);
    }
}

TEST_F(VMOps, ErrorTexts) {
    struct Row {
        const char* setup;
        const char* op;
        const char* message;
    };
    // A real divisor need not be 0 to fail: rem rejects 0.5 and mod rejects 1e-11, while div of
    // reals by 0 gives an infinity. The digit in the array errors counts operands from the top of
    // the stack, 1 for the right and 2 for the left. Operand order matters for texts too: add.d.s
    // fails, although add.s.d works in the arithmetic table.
    const Row rows[] = {
        {"push.i 1\n push.i 0", "div.i.i", "DoDiv :: Divide by zero"},
        {"push.d 1\n push.d 0.5", "rem.d.d", "DoRem :: Divide by zero"},
        {"push.d 1\n push.d 1e-11", "mod.d.d", "DoMod :: Divide by zero"},
        {"push.i 1\n push.i 0", "rem.i.i", "DoRem :: Divide by zero"},
        {"push.i 1\n push.i 0", "mod.i.i", "DoMod :: Divide by zero"},
        {"push.s \"1.5\"\n push.d 2", "add.d.s", "DoAdd :: Execution Error"},
        {"push.s \"ab\"\n push.i 3", "mul.i.s", "DoMul :: Execution Error"},
        {"push.b 1\n push.d 2", "xor.d.b", "DoXor :: Execution Error"},
        {"push.d 1\n conv.d.v\n push.i 0\n pop.v.v local.a[]\n push.d 1\n push.l.v local.a", "sub.v.d", "DoSub :1: illegal array use"},
        {"push.d 1\n conv.d.v\n push.i 0\n pop.v.v local.a[]\n push.l.v local.a\n push.d 1", "sub.d.v", "DoSub :2: illegal array use"},
        {"push.s \"yes\"", "conv.s.b", "unable to convert string \"yes\" to bool"},
        {"push.s \"abc\"\n push.d 0", "set.d.s lt", "unable to convert string \"abc\" to float"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.setup) + " " + row.op);
        EXPECT_EQ(EvalError(row.setup, row.op), row.message);
    }
}

// One instruction routine on hand-laid entries: where the result lands (the stack delta from the
// old top), its stack type and its value. Operands: the right entry at the top, the left after it.
struct PlacedEntry {
    // The same codes go into the type fields of the instruction word; -1 means no entry.
    int32_t type;  // stack type code; 5: a number variable holding `d`
    double d = 0;
    const char* text = nullptr;  // for type 6
};

struct PlacementRow {
    const char* what;
    uint32_t opcode;
    int32_t mode;
    PlacedEntry left, right;  // left unused (type -1) for unary routines
    // The stack grows downward, so a positive delta means bytes were given up. Two int32s (8
    // bytes) replaced by one (4) give 4; script add replaces them by a 16-byte value and gives -8.
    int32_t delta;            // new top - old top, in bytes
    int32_t resultType;       // 0 real, 2 int32, 3 int64, 4 bool, 5 variable, 6 string
    double value;
    const char* resultText = nullptr;
};

// Returns the address just past the entry, where the next one starts without padding. Type -1
// writes nothing and returns `at` unchanged.
uint8_t* PutEntry(uint8_t* at, const PlacedEntry& e) {
    switch (e.type) {
    case 0: VM_Store<double>(at, e.d); return at + 8;
    case 1: VM_Store<float>(at, static_cast<float>(e.d)); return at + 4;
    case 2: case 4: VM_Store<int32_t>(at, static_cast<int32_t>(e.d)); return at + 4;
    case 3: VM_Store<int64_t>(at, static_cast<int64_t>(e.d)); return at + 8;
    case 5: {
        RValue v;
        Value_InitUndefined(&v);
        Value_SetReal(&v, e.d);
        VM_StoreValue(at, v);
        return at + 16;
    }
    // The entry holds the 32-bit number that VMString_Put answers, not a pointer to the record.
    case 6: VM_Store<uint32_t>(at, VMString_Put(StringRecord::New(e.text))); return at + 4;
    default: return at;
    }
}

TEST_F(VMOps, OneInstructionPlacesItsResultWhereTheTypeCodesSay) {
    const PlacementRow rows[] = {
        {"int32 wraps", 0x0C, 0, {2, 2147483647}, {2, 1}, 4, 2, -2147483648.0},
        {"int32 + real", 0x0C, 0, {2, 7}, {0, 0.5}, 4, 0, 7.5},
        {"int32 + number variable", 0x0C, 0, {2, 1}, {5, 2.5}, 4, 5, 3.5},
        {"7 / 2 as int32", 0x09, 0, {2, 7}, {2, 2}, 4, 2, 3},
        {"7 / 2 as reals", 0x09, 0, {0, 7}, {0, 2}, 8, 0, 3.5},
        {"int64 - int32", 0x0D, 0, {3, 5}, {2, 3}, 4, 3, 2},
        {"real rem int32", 0x0A, 0, {0, 7.9}, {2, 2}, 4, 0, 3},
        {"3 * two characters", 0x08, 0, {2, 3}, {6, 0, "ab"}, 4, 6, 0, "ababab"},
        {"-2 * two characters", 0x08, 0, {0, -2}, {6, 0, "ab"}, 8, 6, 0, ""},
        {"set on int32 entries", 0x15, 1, {2, 1}, {2, 2}, 4, 4, 1},
        {"set on reals", 0x15, 3, {0, 0.30000000000000004}, {0, 0.3}, 12, 4, 1},
        {"shl of a negative real", 0x13, 0, {0, -2.5}, {2, 1}, 4, 0, -4},
        {"script add of int32 entries", 0x0C, 1, {2, 1}, {2, 2}, -8, 5, 3},
        {"neg of a typed string", 0x11, 0, {-1}, {6, 0, "2.5"}, -12, 5, -2.5},
        {"not of a typed bool", 0x12, 0, {-1}, {4, 0}, 0, 4, 1},
        {"not of a float", 0x12, 0, {-1}, {1, 2.5}, 0, 1, -3},
        {"not of an int64", 0x12, 0, {-1}, {3, 0}, 0, 3, -1},
        {"neg of a real", 0x11, 0, {-1}, {0, 1.5}, 0, 0, -1.5},
        {"neg of a float", 0x11, 0, {-1}, {1, 1.5}, 0, 1, -1.5},
        {"neg of an int32", 0x11, 0, {-1}, {2, 7}, 0, 2, -7},
        {"neg of an int64", 0x11, 0, {-1}, {3, 5}, 0, 3, -5},
        {"neg of a number variable", 0x11, 0, {-1}, {5, 2}, 0, 5, -2},
    };
    for (const PlacementRow& row : rows) {
        SCOPED_TRACE(row.what);
        alignas(16) uint8_t block[256] = {};
        // Starting in the middle leaves room on both sides: operands lie upward from `sp`, and a
        // result larger than its operands, such as the value made from a typed string, begins 12
        // bytes below it.
        uint8_t* sp = block + 128;
        uint8_t* next = PutEntry(sp, row.right);
        PutEntry(next, row.left);
        // A unary row repeats its operand's type in both fields. Shifting the unused -1 instead
        // would set all the bits from 20 up and overwrite the opcode.
        const uint32_t type2 = row.left.type < 0 ? static_cast<uint32_t>(row.right.type) : static_cast<uint32_t>(row.left.type);
        // The opcode starts at bit 24, the left type at 20, the right at 16 and the mode at 8:
        // script add of two int32s is 0x0C220100.
        const uint32_t word = (row.opcode << 24) | (type2 << 20) | (static_cast<uint32_t>(row.right.type) << 16) |
                              (static_cast<uint32_t>(row.mode) << 8);
        VMExecContext ctx;
        uint8_t* top = VM_TableRoutine(row.opcode & 31)(word, sp, nullptr, &ctx);
        EXPECT_EQ(top - sp, row.delta);
        switch (row.resultType) {
        case 0: EXPECT_EQ(VM_Load<double>(top), row.value); break;
        case 1: EXPECT_EQ(VM_Load<float>(top), static_cast<float>(row.value)); break;
        case 2: case 4: EXPECT_EQ(VM_Load<int32_t>(top), static_cast<int32_t>(row.value)); break;
        case 3: EXPECT_EQ(VM_Load<int64_t>(top), static_cast<int64_t>(row.value)); break;
        case 5: {
            RValue v = VM_LoadValue(top);
            EXPECT_EQ(v.Kind(), KIND_NUMBER);
            EXPECT_EQ(v.val, row.value);
            break;
        }
        case 6: {
            // The record is taken back by its number and released only after its text is compared.
            // Even the empty result of -2 * "ab" must have a record; the assertion stops the test
            // before a null one is read.
            StringRecord* rec = VMString_Take(VM_Load<uint32_t>(top));
            ASSERT_NE(rec, nullptr);
            EXPECT_STREQ(rec->text, row.resultText);
            StringRecord::Release(rec);
            break;
        }
        default: break;
        }
    }
}

}  // namespace
