// The operators of compiled code by left and right kind, their error texts, the binary forms,
// and Value_Compare.
#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <limits>
#include <string>

#include "runtime/memory/memory_manager.h"
#include "runtime/support/text_buffer.h"
#include "runtime/value/value_ops.h"
#include "support/value_fixture.h"

namespace {

// Runs the value operators over tables of operands and checks both the resulting kind and number
// and the exact error text. A table row describes its operands; RunTable builds the left one,
// Apply builds the right one and picks the operator by its key, and the outcome is compared with
// the row's Want. A refused operation surfaces as a ProcessExited exception, unless capture is
// switched on in g_ErrorState, when the call returns and only marks an error as pending. The later
// tests call the binary, increment, text and compare functions directly, because they also check
// reference counts, raw bits and operands that must stay unchanged.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Either a resulting value or the exact text of the error that ends the run.
struct Want {
    ValueDesc value;
    // Decides how the row is judged: null means value is compared with the left operand, anything
    // else is the full message expected and value is ignored.
    const char* error = nullptr;
};
Want V(ValueDesc v) { return {v, nullptr}; }
// U() only fills the value slot here, since RunTable tests error first and never reads value when
// it is set.
Want E(const char* error) { return {U(), error}; }

struct OpCase {
    const char* op;
    ValueDesc left;
    // Kept as a description rather than a built value, because the native operand forms take their
    // plain int, double or text straight from its fields.
    ValueDesc right;
    Want want;
};

// Must return void, since FAIL() returns from the enclosing function without a value. The left
// operand is changed in place and stays owned by the caller, while the right one is built and
// released here.
void Apply(const char* op, RValue* left, const ValueDesc& rightDesc) {
    std::string o = op;
    RValue right = Make(rightDesc);
    // A refused operator leaves by exception, so the right operand is released in a destructor; a
    // plain call after the chain would be skipped and a string or array operand would leak.
    struct Release {
        RValue* v;
        ~Release() { Value_Free(v); }
    } release{&right};
    // Plain keys pass the built right value. Keys with a suffix such as "+=int" pass a raw field
    // of the description instead, and the int forms cut it to 32 bits first. An unknown key fails
    // the test rather than passing silently.
    if (o == "+=") Value_AddAssign(left, &right);
    else if (o == "-=") Value_SubAssign(left, &right);
    else if (o == "*=") Value_MulAssign(left, &right);
    else if (o == "/=") Value_DivAssign(left, &right);
    else if (o == "%=") Value_ModAssign(left, &right);
    else if (o == "+=int") Value_AddAssignInt(left, static_cast<int32_t>(rightDesc.i));
    else if (o == "+=real") Value_AddAssignReal(left, rightDesc.d);
    else if (o == "+=text") Value_AddAssignString(left, rightDesc.s);
    else if (o == "|=int") Value_OrAssignInt(left, static_cast<int32_t>(rightDesc.i));
    else if (o == "|=int64") Value_OrAssignInt64(left, rightDesc.i);
    else FAIL() << "unknown operator " << op;
}

class ValueOpsTest : public RuntimeErrorFixture {
protected:
    // Each row gets a freshly built left operand, so one row's result can't feed the next. The
    // checks are EXPECTs, which carry on after a failure, so the left operand is still freed and
    // the remaining rows still run.
    void RunTable(const std::vector<OpCase>& cases) {
        for (const OpCase& c : cases) {
            RValue left = Make(c.left);
            // The trace text is built before the operator runs, so a failure names the original
            // left operand and not the changed one.
            SCOPED_TRACE(std::string(c.op) + " with left " + Describe(left));
            bool exited = false;
            // Without this, a row could match the message left behind by the row before it.
            ClearErrors();
            try {
                Apply(c.op, &left, c.right);
            } catch (const ProcessExited& e) {
                exited = true;
                EXPECT_EQ(e.code, 1);
            }
            if (c.want.error) {
                EXPECT_TRUE(exited);
                EXPECT_EQ(LastMessage(), c.want.error);
                // A refused pairing leaves the left operand as it was.
                EXPECT_EQ(Mismatch(left, c.left), "");
            } else {
                EXPECT_FALSE(exited) << LastMessage();
                // An empty answer from Mismatch means the value agrees with the description;
                // otherwise the text itself shows up in the failure.
                EXPECT_EQ(Mismatch(left, c.want.value), "");
            }
            Value_Free(&left);
        }
    }
};

// The left kind mostly sets the result: I(7) + L(1) stays I(8), and B(1) + N(1) becomes B(2), not
// cut back to 1. A real on the right turns both integer kinds into a number, so I(7) + N(0.5) is
// N(7.5). Text on the right is parsed for a numeric left, but text on the left accepts only text.
// Integer sums wrap: 0x7fffffff + 1 gives INT32_MIN.
TEST_F(ValueOpsTest, AddAssignByKindPair) {
    RunTable({
        {"+=", N(1.5), N(2), V(N(3.5))},
        {"+=", N(1), I(2), V(N(3))},
        {"+=", N(1), L(2), V(N(3))},
        {"+=", N(1), S("2.5"), V(N(3.5))},
        {"+=", B(1), N(1), V(B(2))},
        {"+=", N(1), U(), E("REAL argument is undefined")},
        {"+=", S("ab"), S("cd"), V(S("abcd"))},
        {"+=", S("ab"), N(1), E("unable to add a number to string")},
        {"+=", S("ab"), I(1), E("unable to add a number to string")},
        {"+=", I(7), N(0.5), V(N(7.5))},
        {"+=", I(7), I(1), V(I(8))},
        {"+=", I(0x7fffffff), I(1), V(I(INT32_MIN))},
        {"+=", I(7), L(1), V(I(8))},
        {"+=", I(7), S("3"), V(I(10))},
        {"+=", I(7), B(1), V(I(8))},
        {"+=", L(5), N(0.5), V(N(5.5))},
        {"+=", L(5), I(-7), V(L(-2))},
        {"+=", L(INT64_MAX), L(1), V(L(INT64_MIN))},
        {"+=", U(), N(1), E("unable to add undefined to a string")},
        {"+=", P(0x1234), N(1), E("invalid type for += lhs=0000000000001234 (type=3), rhs=1 (type=0)")},
        {"+=", A(), S("x"), E("invalid type for += lhs={ { 1,2 },  } (type=2), rhs=x (type=1)")},
    });
}

// Unlike +=, a text on the left is parsed and the result is a number: "10" - "4" gives N(6). Text
// that does not parse ends the run. A 64-bit right operand does not widen a 32-bit left, so I(7) -
// L(2) is I(5).
TEST_F(ValueOpsTest, SubAssignByKindPair) {
    RunTable({
        {"-=", N(5), N(0.5), V(N(4.5))},
        {"-=", B(1), N(1), V(B(0))},
        {"-=", S("2"), N(0.5), V(N(1.5))},
        {"-=", S("10"), S("4"), V(N(6))},
        {"-=", S("x"), N(1), E("unable to convert string \"x\" to number")},
        {"-=", I(7), N(0.5), V(N(6.5))},
        {"-=", I(INT32_MIN), I(1), V(I(INT32_MAX))},
        {"-=", I(7), L(2), V(I(5))},
        {"-=", L(7), N(0.5), V(N(6.5))},
        {"-=", L(7), I(10), V(L(-3))},
        {"-=", U(), N(1), E("unable to add undefined to a string")},
        {"-=", P(0x10), I(1), E("invalid type for -= lhs=0000000000000010 (type=3), rhs=1 (type=7)")},
    });
}

// A numeric left with a text right repeats the text, and a count of zero or less gives an empty
// text; the reverse order is refused. I * L widens to L here, which += does not do. 0x10000 *
// 0x10000 is 2^32, whose low 32 bits are 0. In the last row, 2147483647 copies of 2 bytes plus a
// terminator make the 4294967295 bytes named in the message.
TEST_F(ValueOpsTest, MulAssignByKindPairAndStringRepetition) {
    RunTable({
        {"*=", N(1.5), N(2), V(N(3))},
        {"*=", B(1), I(3), V(B(3))},
        {"*=", N(3), S("ab"), V(S("ababab"))},
        {"*=", I(3), S("ab"), V(S("ababab"))},
        {"*=", L(2), S("xy"), V(S("xyxy"))},
        {"*=", B(1), S("ab"), V(S("ab"))},
        {"*=", N(0), S("ab"), V(S(""))},
        {"*=", I(-2), S("ab"), V(S(""))},
        {"*=", S("ab"), N(3), E("invalid type for *= lhs=ab (type=1), rhs=3 (type=0)")},
        {"*=", I(3), L(4), V(L(12))},
        {"*=", I(-3), L(4), V(L(-12))},
        {"*=", I(3), I(4), V(I(12))},
        {"*=", I(0x10000), I(0x10000), V(I(0))},
        {"*=", I(3), N(0.5), V(N(1.5))},
        {"*=", L(-3), L(4), V(L(-12))},
        {"*=", L(5), I(-2), V(L(-10))},
        {"*=", L(3), N(0.5), V(N(1.5))},
        {"*=", U(), N(2), E("unable to add undefined to a string")},
        // A result longer than a string can hold is refused before anything is allocated.
        {"*=", I(INT32_MAX), S("ab"), E("Memory allocation failed: Attempting to allocate 4294967295 bytes\n")},
    });
}

// Integer division cuts towards zero, so -7 / 2 is -3, and a zero integer divisor is refused while
// a real one gives infinity. The smallest integer divided by -1 has no result in its own width, so
// it is refused too. With an L divisor the sum is done in 64 bits, where I(INT32_MIN) / L(-1) fits
// as 2147483648.
TEST_F(ValueOpsTest, DivAssignByKindPairGuardsIntegerTraps) {
    RunTable({
        {"/=", N(1), N(4), V(N(0.25))},
        {"/=", N(1), N(0), V(N(kInf))},
        {"/=", N(1), P(0x20), E("invalid type for /= lhs=1 (type=0), rhs=0000000000000020 (type=3)")},
        {"/=", S("3"), N(2), V(N(1.5))},
        {"/=", I(7), I(2), V(I(3))},
        {"/=", I(-7), I(2), V(I(-3))},
        {"/=", I(7), L(2), V(L(3))},
        {"/=", I(7), N(2), V(N(3.5))},
        {"/=", I(7), I(0), E("unable to divide by 0")},
        {"/=", I(7), L(0), E("unable to divide by 0")},
        {"/=", I(INT32_MIN), I(-1), E("unable to divide -2147483648 by -1: the result does not fit")},
        {"/=", I(INT32_MIN), L(-1), V(L(2147483648LL))},
        {"/=", L(7), L(2), V(L(3))},
        {"/=", L(7), I(-2), V(L(-3))},
        {"/=", L(7), N(2), V(N(3.5))},
        {"/=", L(7), I(0), E("unable to divide by 0")},
        {"/=", L(INT64_MIN), L(-1), E("unable to divide -9223372036854775808 by -1: the result does not fit")},
        {"/=", L(INT64_MIN), I(-1), E("unable to divide -9223372036854775808 by -1: the result does not fit")},
        {"/=", L(7), P(0x20), E("invalid type for /= lhs=7 (type=10), rhs=0000000000000020 (type=3)")},
        {"/=", U(), N(1), E("unable to add undefined to a string")},
    });
}

// A zero divisor is refused for reals as well, unlike /=. The remainder takes the sign of the left
// operand: -7 % 3 is -1. The smallest integer % -1 has to answer 0 without running the machine
// division, which can trap on that pair. A real divisor gives a real remainder: 7 - 2 * 2.5 = 2.
TEST_F(ValueOpsTest, ModAssignByKindPairGuardsIntegerTraps) {
    RunTable({
        {"%=", N(7.5), N(2), V(N(1.5))},
        {"%=", N(7), N(0), E("unable to mod by 0")},
        {"%=", N(7), P(0x20), E("invalid type for %= lhs=7 (type=0), rhs=0000000000000020 (type=3)")},
        {"%=", S("7"), N(4), V(N(3))},
        {"%=", S("7"), N(0), E("unable to mod by 0")},
        {"%=", I(7), I(3), V(I(1))},
        {"%=", I(-7), I(3), V(I(-1))},
        {"%=", I(7), L(3), V(L(1))},
        {"%=", I(7), N(2.5), V(N(2))},
        {"%=", I(7), N(0), E("unable to mod by 0")},
        {"%=", I(7), I(0), E("unable to mod by 0")},
        {"%=", I(INT32_MIN), I(-1), V(I(0))},
        {"%=", I(7), P(0x20), E("invalid type for %= lhs=7 (type=7), rhs=0000000000000020 (type=3)")},
        {"%=", L(7), L(4), V(L(3))},
        {"%=", L(7), I(0), E("unable to mod by 0")},
        {"%=", L(INT64_MIN), L(-1), V(L(0))},
        {"%=", L(7), N(0), E("unable to mod by 0")},
        {"%=", U(), N(1), E("unable to add undefined to a string")},
    });
}

// The |= forms cut a real left to an integer and store the result as a number again: 4.7 becomes
// 4, and 4 | 1 is N(5). A 32-bit left keeps only the low half of a 64-bit mask, so I(4) |
// 0x100000001 is I(5). In the refusal texts a native int appears as type 0 and a native int64 as
// type 10.
TEST_F(ValueOpsTest, NativeOperandAndBitwiseMembers) {
    RunTable({
        {"+=int", N(1.5), I(2), V(N(3.5))},
        {"+=int", I(INT32_MAX), I(1), V(I(INT32_MIN))},
        {"+=int", L(5), I(-6), V(L(-1))},
        {"+=int", S("a"), I(1), E("unable to add a number to string")},
        {"+=int", U(), I(1), E("unable to add undefined to a string")},
        {"+=real", I(7), N(0.5), V(N(7.5))},
        {"+=real", L(7), N(0.5), V(N(7.5))},
        {"+=real", B(0), N(0.5), V(B(0.5))},
        {"+=real", S("a"), N(1), E("unable to add a number to string")},
        {"+=text", N(1), S("2"), V(N(3))},
        {"+=text", I(1), S("2"), V(I(3))},
        {"+=text", S("a"), S("b"), V(S("ab"))},
        {"+=text", P(0x40), S("x"), E("invalid type for += lhs=0000000000000040 (type=3), rhs=x (type=1)")},
        {"|=int", I(4), I(1), V(I(5))},
        {"|=int", L(0x100000000), I(1), V(L(0x100000001))},
        {"|=int", N(4.7), I(1), V(N(5))},
        {"|=int", S("a"), I(1), E("invalid type for |= lhs=a (type=1), rhs=1 (type=0)")},
        {"|=int64", I(4), L(0x100000001), V(I(5))},
        {"|=int64", N(2), L(1), V(N(3))},
        {"|=int64", S("a"), L(1), E("invalid type for |= lhs=a (type=1), rhs=1 (type=10)")},
    });
}

TEST_F(ValueOpsTest, WholeWordMembersRefuseFlaggedKinds) {
    // A container entry carrying a nesting flag is no plain number for the whole-word members...
    RValue flagged = Make(N(1));
    // The flag sits in the same word as the kind, so comparing the whole word with the number kind
    // fails, while masking the flag off still finds a number. The message below prints the masked
    // kind, hence type=0.
    flagged.kind |= KIND_FLAG_DS_LIST;
    EXPECT_THROW(Value_AddAssignInt(&flagged, 2), ProcessExited);
    EXPECT_EQ(LastMessage(), "invalid type for += lhs=1 (type=0), rhs=2 (type=0)");
    // ...while the masked members treat it as its kind.
    RValue two = Make(N(2));
    Value_AddAssign(&flagged, &two);
    // Also proves that the refused call added nothing: 1 + 2 is 3, while a leftover effect of the
    // first call would have made it 5.
    EXPECT_EQ(flagged.val, 3.0);
}

// The old value keeps its original kind even when the increment changes it: "4" comes back as text
// while the variable becomes N(5). INT32_MAX wraps to INT32_MIN.
TEST_F(ValueOpsTest, PostIncrementReturnsTheOldValue) {
    struct Case {
        ValueDesc before, after;
    };
    for (const Case& c : {Case{N(1.5), N(2.5)}, Case{S("4"), N(5)}, Case{I(INT32_MAX), I(INT32_MIN)},
                          Case{L(-1), L(0)}, Case{B(0), B(1)}}) {
        RValue v = Make(c.before), old;
        Value_PostIncrement(&v, &old);
        EXPECT_EQ(Mismatch(old, c.before), "");
        EXPECT_EQ(Mismatch(v, c.after), "");
        Value_Free(&v);
        Value_Free(&old);
    }
    RValue u = Make(U()), old;
    EXPECT_THROW(Value_PostIncrement(&u, &old), ProcessExited);
    EXPECT_EQ(LastMessage(), "unable to add undefined to a string");
}

TEST_F(ValueOpsTest, BinaryFormsLeaveOperandsAlone) {
    // r is used again for each result below, so it is freed before the next call builds a new
    // value in it.
    RValue a = Make(S("ab")), b = Make(S("cd")), seven = Make(I(7)), two = Make(I(2)), r;
    Value_Add(&r, &a, &b);
    EXPECT_EQ(Mismatch(r, S("abcd")), "");
    EXPECT_EQ(Mismatch(a, S("ab")), "");
    EXPECT_EQ(a.str->refCount.load(), 1);  // the temporary copy was given back
    Value_Free(&r);

    struct Case {
        const char* name;
        // One signature lets all the forms share a table. The left argument is seven and the right
        // is two; forms with a native operand ignore the value it replaces and use a constant.
        RValue* (*run)(RValue*, RValue*, RValue*);
        ValueDesc want;
    };
    // A native int does not promise an integer result: AddInt gives I(9), but SubInt gives N(5)
    // and MulInt N(14). DivReal gives 3.5 where Div on two integers gives 3. Int64Sub answers in
    // L.
    const Case cases[] = {
        {"Sub", [](RValue* r, RValue* l, RValue* x) { return Value_Sub(r, l, x); }, I(5)},
        {"Mul", [](RValue* r, RValue* l, RValue* x) { return Value_Mul(r, l, x); }, I(14)},
        {"Div", [](RValue* r, RValue* l, RValue* x) { return Value_Div(r, l, x); }, I(3)},
        {"AddInt", [](RValue* r, RValue* l, RValue*) { return Value_AddInt(r, l, 2); }, I(9)},
        {"SubInt", [](RValue* r, RValue* l, RValue*) { return Value_SubInt(r, l, 2); }, N(5)},
        {"MulInt", [](RValue* r, RValue* l, RValue*) { return Value_MulInt(r, l, 2); }, N(14)},
        {"MulReal", [](RValue* r, RValue* l, RValue*) { return Value_MulReal(r, l, 1.5); }, N(10.5)},
        {"DivReal", [](RValue* r, RValue* l, RValue*) { return Value_DivReal(r, l, 2); }, N(3.5)},
        {"IntAdd", [](RValue* r, RValue*, RValue* x) { return Value_IntAdd(r, 3, x); }, N(5)},
        {"RealMul", [](RValue* r, RValue*, RValue* x) { return Value_RealMul(r, 1.5, x); }, N(3)},
        {"RealSub", [](RValue* r, RValue*, RValue* x) { return Value_RealSub(r, 10, x); }, N(8)},
        {"Int64Sub", [](RValue* r, RValue*, RValue* x) { return Value_Int64Sub(r, 10, x); }, L(8)},
    };
    for (const Case& c : cases) {
        c.run(&r, &seven, &two);
        EXPECT_EQ(Mismatch(r, c.want), "") << c.name;
        EXPECT_EQ(Mismatch(seven, I(7)), "") << c.name;
        EXPECT_EQ(Mismatch(two, I(2)), "") << c.name;
        Value_Free(&r);
    }
    // Text repetition also works through a form with a native left operand, with the real 3 as the
    // count.
    Value_RealMul(&r, 3, &a);
    EXPECT_EQ(Mismatch(r, S("ababab")), "");
    Value_Free(&r);
    for (RValue* v : {&a, &b, &seven, &two}) Value_Free(v);
}

// The binary forms take a shortcut for two plain numbers; it must give exactly what the compound
// form gives on a copy of the left operand, flags and special values included.
TEST_F(ValueOpsTest, NumberShortcutOfBinaryFormsMatchesTheCompoundForm) {
    using Binary = RValue* (*)(RValue*, const RValue*, const RValue*);
    using Compound = RValue* (*)(RValue*, const RValue*);
    // Pairs each binary form with the compound form that serves as its reference, so no expected
    // numbers need to be written down.
    const struct {
        const char* name;
        Binary binary;
        Compound compound;
    } ops[] = {{"+", Value_Add, Value_AddAssign}, {"-", Value_Sub, Value_SubAssign},
               {"*", Value_Mul, Value_MulAssign}, {"/", Value_Div, Value_DivAssign}};
    // Chosen for results where a shortcut could differ: signed zeros, overflow (1e308 + 1e308 is
    // infinity), 0 / 0, and NaN on either side.
    const double numbers[] = {0.0, -0.0, 1.5, -7.0, 1e308, std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};
    for (const auto& op : ops) {
        for (double l : numbers) {
            for (double x : numbers) {
                for (uint32_t flags : {0u, 8u}) {
                    RValue left = Make(N(l)), right = Make(N(x)), expected, got;
                    left.flags = flags;
                    // The compound form overwrites its left operand, so it works on a copy and
                    // left stays intact for the binary call.
                    Value_CopyConstruct(&expected, &left);
                    op.compound(&expected, &right);
                    op.binary(&got, &left, &right);
                    SCOPED_TRACE(std::string(op.name) + " " + std::to_string(l) + " " + std::to_string(x));
                    EXPECT_EQ(got.kind, expected.kind);
                    EXPECT_EQ(got.flags, expected.flags);
                    // Compares bits because == is wrong in both directions here: NaN never equals
                    // itself, and -0.0 equals 0.0 although the sign differs.
                    EXPECT_EQ(std::memcmp(&got.val, &expected.val, sizeof(double)), 0);
                }
            }
        }
    }
}

// Concatenation builds one record holding its text; texts stop at their first NUL, a missing
// text joins as nothing and two missing texts stay missing.
TEST_F(ValueOpsTest, ConcatenationOfMissingEmbeddedNulAndSelf) {
    RValue a = Make(S("ab")), none = Undefined(), r;
    none.kind = KIND_STRING;
    // A record that exists but holds no text, which is a different case from a null record
    // pointer.
    none.str = StringRecord::New(nullptr);
    RValue cut = Undefined();
    cut.kind = KIND_STRING;
    // The explicit length keeps the bytes after the NUL in the record; without it only "x" would
    // be stored and the cut-off would go untested.
    cut.str = StringRecord::New("x\0yz", 4);

    Value_Add(&r, &a, &none);
    EXPECT_EQ(Mismatch(r, S("ab")), "");
    Value_Free(&r);
    Value_Add(&r, &none, &none);
    ASSERT_EQ(r.Kind(), KIND_STRING);
    EXPECT_EQ(r.str->text, nullptr);
    Value_Free(&r);
    Value_Add(&r, &cut, &a);
    EXPECT_EQ(Mismatch(r, S("xab")), "");
    // The length counts what was joined, 1 + 2 = 3, and not the 4 stored bytes plus 2.
    EXPECT_EQ(r.str->length, 3);
    Value_Free(&r);
    // Both operands are the same value, so the text has to be read for both sides before the old
    // record is let go.
    Value_AddAssign(&a, &a);
    EXPECT_EQ(Mismatch(a, S("abab")), "");
    for (RValue* v : {&a, &none, &cut}) Value_Free(v);
}

TEST_F(ValueOpsTest, CapturedErrorsLeaveTheLeftOrStoreTheRemainder) {
    // From here on a refused operation returns to its caller with pending set instead of throwing,
    // so what it leaves in its result can be checked.
    g_ErrorState.capture = true;
    RValue arr = Make(A()), one = Make(N(1)), r;
    Value_Add(&r, &arr, &one);  // refused: the result is the left operand, sharing its record
    EXPECT_TRUE(g_ErrorState.pending);
    ASSERT_EQ(r.Kind(), KIND_ARRAY);
    EXPECT_EQ(r.arr, arr.arr);
    EXPECT_EQ(arr.arr->refCount.load(), 2);
    Value_Free(&r);
    EXPECT_EQ(arr.arr->refCount.load(), 1);

    RValue x = Make(N(7)), zero = Make(N(0));
    Value_ModAssign(&x, &zero);  // the zero check only reports: fmod's NaN is stored
    EXPECT_TRUE(std::isnan(x.val));
    RValue seven = Make(I(7)), izero = Make(I(0));
    // Unlike the real remainder above, the integer division must not be carried out after the
    // report, since dividing by zero could trap; the left operand therefore keeps its 7.
    Value_DivAssign(&seven, &izero);
    EXPECT_EQ(Mismatch(seven, I(7)), "");
    Value_Free(&arr);
}

TEST_F(ValueOpsTest, StringConcatAndTextBufferHelpers) {
    // Each non-null result is a new block that the caller releases with MM_FREE. One missing side
    // counts as empty, while two missing sides give null and nothing to free.
    char* ab = String_Concat("a", "b");
    char* a = String_Concat("a", nullptr);
    char* b = String_Concat(nullptr, "b");
    EXPECT_STREQ(ab, "ab");
    EXPECT_STREQ(a, "a");
    EXPECT_STREQ(b, "b");
    EXPECT_EQ(String_Concat(nullptr, nullptr), nullptr);
    for (char* p : {ab, a, b}) MM_FREE(p);

    // Display texts append one after another, growing the buffer past its first capacity.
    TextBuffer buf;
    std::string want;
    for (int i = 0; i < 40; ++i) {
        RValue parts[] = {Make(S("abc")), Make(N(1.5)), Make(I(7))};
        for (RValue& v : parts) {
            TextBuffer_AppendValue(&buf, &v);
            Value_Free(&v);
        }
        // A real that is not whole shows two decimals, so the three parts read "abc", "1.50" and
        // "7". That is 8 characters a round and 320 after 40 rounds.
        want += "abc1.507";
    }
    EXPECT_EQ(std::string(buf.data), want);
    EXPECT_EQ(buf.length, static_cast<int32_t>(want.size()));
    RValue u = Make(U());
    // An undefined value is refused before anything is written, so the length stays at 320.
    EXPECT_THROW(TextBuffer_AppendValue(&buf, &u), ProcessExited);
    EXPECT_EQ(LastMessage(), "unable to add undefined to a string");
    EXPECT_EQ(buf.length, static_cast<int32_t>(want.size()));
    TextBuffer_Free(&buf);
}

struct CompareCase {
    ValueDesc left, right;
    // -1, 0 or 1 for the order; 1 is also the answer for pairs that have no order, such as a
    // number against text that does not parse.
    int want;
};

TEST_F(ValueOpsTest, CompareByKindPair) {
    // Two numbers count as equal within the tolerance: 1.0 and 1.000001 differ by 0.000001, below
    // 0.00001. The kinds decide how a pair is compared: a 32-bit integer meets a real in single
    // precision, where 16777217 rounds to 16777216, while a 64-bit integer meets a real cut to an
    // integer, so 3 equals 3.9. NaN on the left answers 1.
    const CompareCase cases[] = {
        {N(1.0), N(1.000001), 0},
        {N(1), N(2), -1},
        {N(2), N(1), 1},
        {N(kNaN), N(1), 1},
        {N(kInf), N(kInf), 0},
        {N(-kInf), N(kInf), -1},
        {B(1), N(1), 0},
        {N(1.0), S("1.0"), 0},
        {S("1.0"), N(1.000001), -1},  // no tolerance against a parsed text
        {S("abc"), N(1), 1},          // not a number: not comparable
        {I(2), S("1"), 1},
        {S("1"), I(2), -1},
        {L(5), S("5"), 0},
        {B(1), S("true"), 0},
        {B(0), S("true"), -1},
        {S("abc"), S("abd"), -1},
        {S("abd"), S("abc"), 1},
        {S("\xc3\xa9"), S("e"), 1},  // bytes compare unsigned
        {S(""), S(""), 0},
        {I(2), N(2.000001), 0},
        {I(16777217), N(16777216), 0},  // single precision: both round to the same float
        {N(3), I(2), 1},
        {L(3), N(3.9), 0},  // the real is truncated
        {N(-3.9), L(-3), 0},
        {L(3), B(1), 1},
        {I(1), B(1), 0},
        {I(2), L(2), 0},
        {L(-1), I(0), -1},
        {I(INT32_MIN), I(1), -1},  // order, never the sign of a wrapped difference
        {L(INT64_MIN), L(1), -1},
        {L(INT64_MAX), I(-1), 1},
        {U(), U(), 0},
        {N(1), U(), -1},
        {U(), N(1), 1},
        {S("a"), U(), 1},
        {P(0x10), P(0x20), 1},  // pointers order the other way round
        {P(0x20), P(0x10), -1},
        {P(0x20), P(0x20), 0},
    };
    for (const CompareCase& c : cases) {
        RValue l = Make(c.left), r = Make(c.right);
        EXPECT_EQ(Value_Compare(&l, &r, MathEpsilon, false), c.want) << Describe(l) << " vs " << Describe(r);
        Value_Free(&l);
        Value_Free(&r);
    }
}

TEST_F(ValueOpsTest, CompareArraysByRecordAndMissingTexts) {
    RValue a = Make(A()), b = Make(A()), shared;
    // Value_Assign releases whatever its target held, so the target must be a valid value before
    // the call.
    Value_InitUndefined(&shared);
    Value_Assign(&shared, &a);
    EXPECT_EQ(Value_Compare(&a, &b, MathEpsilon, false), 1);  // equal contents, different records
    EXPECT_EQ(Value_Compare(&a, &shared, MathEpsilon, false), 0);

    RValue none, empty = Make(S("")), text = Make(S("x"));
    none.kind = KIND_STRING;
    none.flags = 0;
    // A string kind with no record at all. It compares equal to itself and to an empty text, and
    // below any text with content.
    none.str = nullptr;
    EXPECT_EQ(Value_Compare(&none, &none, MathEpsilon, false), 0);
    EXPECT_EQ(Value_Compare(&none, &empty, MathEpsilon, false), 0);
    EXPECT_EQ(Value_Compare(&text, &none, MathEpsilon, false), 1);
    // none is left out because it holds no record to release.
    for (RValue* v : {&a, &b, &shared, &empty, &text}) Value_Free(v);
}

TEST_F(ValueOpsTest, CompareReportsUnparsableTextOnlyWhenAsked) {
    RValue s = Make(S("abc")), n = Make(N(1));
    EXPECT_EQ(Value_Compare(&n, &s, MathEpsilon, false), 1);
    EXPECT_TRUE(LastMessage().empty());
    // The last argument only decides whether text that does not parse is reported; with false the
    // same pair quietly answers 1.
    EXPECT_THROW(Value_Compare(&n, &s, MathEpsilon, true), ProcessExited);
    EXPECT_EQ(LastMessage(), "unable to convert string \"abc\" to float");
    Value_Free(&s);
}

TEST_F(ValueOpsTest, EpsilonIsProcessWideAndResetAtStart) {
    RValue a = Make(N(1)), b = Make(N(1.001));
    // The values differ by 0.001, so they are equal under 0.01 and ordered under the default
    // 0.00001.
    MathEpsilon = 0.01;
    EXPECT_EQ(Value_Compare(&a, &b, MathEpsilon, false), 0);
    // Restores the default, which also keeps the wider tolerance from reaching tests that run
    // later in the same process.
    ValueOps_Init();
    EXPECT_EQ(MathEpsilon, 1e-05);
    EXPECT_EQ(Value_Compare(&a, &b, MathEpsilon, false), -1);
}

}  // namespace
