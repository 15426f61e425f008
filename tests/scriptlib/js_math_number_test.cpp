// js_math_number_test.cpp - the Math object (constants, NaN and -0 rules, rounding, the pow table)
// and the Number object (boxing, radix/fixed/exponential/precision texts and their range errors).
#include <cstring>

#include "runtime/value/value_convert.h"
#include "scriptlib/numbers/js_math.h"
#include "scriptlib/numbers/js_number.h"
#include "support/scriptlib_fixture.h"

namespace {

// Copying the bytes into an integer lets a test compare doubles exactly, so an error in the last
// place shows, and so does the difference between 0.0 and -0.0, which == treats as equal.
uint64_t Bits(double d) { uint64_t b; std::memcpy(&b, &d, sizeof b); return b; }

class MathNumberTest : public ScriptLibFixture {
protected:
    // The base fixture comes first, then the two setups, and only then the lookups of the globals
    // they make. A failed ASSERT leaves SetUp at once, and the test body is then skipped.
    void SetUp() override {
        ScriptLibFixture::SetUp();
        JS_Math_Setup();
        JS_Number_Setup();
        math = Global("Math");
        number = Global("Number");
        ASSERT_NE(math, nullptr);
        ASSERT_NE(number, nullptr);
        // The errors thrown here have no handler and (without Error.prototype) no text: their
        // reports are recorded, not ended on, and TakeError reads the thrown value.
        g_ErrorState.capture = true;
        ScriptCore_SetUpDoneForTests();
    }
    // The error state is global, so the capture mode and a still pending error are cleared here,
    // or they would carry over into the next test.
    void TearDown() override {
        g_ErrorState.capture = false;
        g_ErrorState.pending = false;
        ScriptLibFixture::TearDown();
    }
    // Boxes d through the constructor itself. The tests use the result both as the value to format
    // and, when CallText or Call gets another object as its last argument, merely as the place to
    // find the method.
    JXObjectBase* NewNumber(double d) {
        RValue arg = Lib_Num(d), out = Lib_Kind(KIND_UNDEFINED);
        JS_CreateNumberObject(&out, number, nullptr, 1, &arg);
        return out.obj;
    }
    JXObjectBase* math = nullptr;
    JXObjectBase* number = nullptr;
};

TEST_F(MathNumberTest, MathConstantsHaveExactBits) {
    const struct { const char* name; uint64_t bits; } constants[] = {
        {"E", 0x4005BF0A8B145769ull}, {"PI", 0x400921FB54442D18ull}, {"SQRT1_2", 0x3FE6A09E667F3BCDull},
        {"LOG10E", 0x3FDBCB7B1526E50Eull},
    };
    for (const auto& c : constants) {
        RValue v;
        JS_GetOwnProperty(math, &v, c.name);
        EXPECT_EQ(Bits(v.val), c.bits) << c.name;
        // No attribute bit may be set on a constant, so it is not enumerable either.
        EXPECT_EQ(v.flags, 0u);
    }
    EXPECT_STREQ(math->ClassName(), "Math");
}

TEST_F(MathNumberTest, MathFunctionEdges) {
    // A missing argument counts as NaN, not as 0.
    EXPECT_TRUE(std::isnan(CallNumber(math, "abs", {})));
    EXPECT_TRUE(std::isnan(CallNumber(math, "sqrt", {})));
    // With no arguments the result is the start value of the search: any number is above -Infinity
    // for max and below Infinity for min.
    EXPECT_EQ(CallNumber(math, "max", {}), -INFINITY);
    EXPECT_EQ(CallNumber(math, "min", {}), INFINITY);
    // NaN must win from any position. A plain greater-than loop would lose it, since comparisons
    // with NaN are false.
    EXPECT_TRUE(std::isnan(CallNumber(math, "max", {Lib_Num(1), Lib_Num(NAN), Lib_Num(3)})));
    EXPECT_TRUE(std::isnan(CallNumber(math, "min", {Lib_Num(NAN), Lib_Num(1)})));
    EXPECT_TRUE(std::signbit(CallNumber(math, "max", {Lib_Num(-0.0), Lib_Num(0.0)})));
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
    EXPECT_EQ(CallNumber(math, "round", {Lib_Num(2.5)}), 3);
    EXPECT_EQ(CallNumber(math, "round", {Lib_Num(-2.5)}), -3);
    // This is the largest double below 0.5. Adding 0.5 to it rounds up to 1.0, so rounding by
    // floor(x + 0.5) would answer 1 here.
    EXPECT_EQ(CallNumber(math, "round", {Lib_Num(0.49999999999999994)}), 0);
    EXPECT_EQ(CallNumber(math, "round", {Lib_Num(1e15 + 0.0)}), 1e15);
    EXPECT_TRUE(std::isnan(CallNumber(math, "atan2", {Lib_Num(1)})));
    EXPECT_DOUBLE_EQ(CallNumber(math, "atan2", {Lib_Num(1), Lib_Num(1)}), M_PI / 4);
    // Arguments are converted to numbers first: the text "-4" becomes -4, then 4. The test frees
    // the text after the call.
    RValue text = Lib_Str("-4");
    EXPECT_EQ(CallNumber(math, "abs", {text}), 4);
    Value_Free(&text);
    for (int i = 0; i < 100; ++i) {
        const double r = CallNumber(math, "random", {});
        EXPECT_GE(r, 0);
        EXPECT_LT(r, 1);
    }
}

TEST_F(MathNumberTest, PowSpecialValueTable) {
    const double inf = INFINITY;
    // The rows with base 1 or -1 and an infinite exponent want NaN, where C's pow returns 1, so a
    // bare call of pow would fail them. For a base of -0 or -Infinity an odd exponent keeps the
    // sign: -0 ^ -3 is -Infinity, while -0 ^ -2 is Infinity.
    const struct { double x, y, want; } cases[] = {
        {NAN, 0, 1}, {NAN, -0.0, 1}, {2, NAN, NAN}, {NAN, 1, NAN},
        {1, inf, NAN}, {-1, -inf, NAN}, {2, inf, inf}, {2, -inf, 0}, {0.5, inf, 0}, {-0.5, -inf, inf},
        {inf, 2, inf}, {inf, -2, 0}, {-inf, 3, -inf}, {-inf, 2, inf}, {-inf, -3, -0.0}, {-inf, -2, 0},
        {0.0, 2, 0}, {0.0, -2, inf}, {-0.0, 3, -0.0}, {-0.0, 2, 0}, {-0.0, -3, -inf}, {-0.0, -2, inf},
        {-8, 1.0 / 3, NAN}, {-2, 3, -8}, {2, 10, 1024}, {-2, 1099511627776.0, NAN}, {-inf, 1099511627776.0, inf},
    };
    for (const auto& c : cases) {
        const double got = CallNumber(math, "pow", {Lib_Num(c.x), Lib_Num(c.y)});
        // NaN is not equal to itself, so these rows need isnan instead of EXPECT_EQ.
        if (std::isnan(c.want)) {
            EXPECT_TRUE(std::isnan(got)) << c.x << " ^ " << c.y;
        } else {
            EXPECT_EQ(got, c.want) << c.x << " ^ " << c.y;
            // EXPECT_EQ accepts 0.0 for -0.0; only the sign bit tells -Infinity ^ -3 (-0) from
            // -Infinity ^ -2 (0).
            EXPECT_EQ(std::signbit(got), std::signbit(c.want)) << c.x << " ^ " << c.y;
        }
    }
    EXPECT_TRUE(std::isnan(CallNumber(math, "pow", {Lib_Num(2)})));
}

TEST_F(MathNumberTest, NumberRadixTexts) {
    // The radix counts only as the sole argument: 255 with {16} is "ff", but with {16, 1} it is
    // "255". Fractions are converted too: -2.5 is -(2 + 0.5), in binary "-10.1".
    const struct { double value; std::vector<double> args; const char* want; } cases[] = {
        {255, {16}, "ff"}, {-255, {2}, "-11111111"}, {0.5, {2}, "0.1"}, {-2.5, {2}, "-10.1"}, {-0.5, {2}, "-0.1"},
        {10, {10}, "10"}, {10, {10, 2}, "10"}, {255, {16, 1}, "255"}, {INFINITY, {2}, "Infinity"}, {NAN, {2}, "NaN"},
        {1.5, {}, "1.5"}, {35, {36}, "z"},
    };
    for (const auto& c : cases) {
        std::vector<RValue> args;
        for (double a : c.args) args.push_back(Lib_Num(a));
        EXPECT_EQ(CallText(NewNumber(c.value), "toString", args), c.want) << c.value;
    }
    // 1 and 37 lie just outside the accepted 2 to 36; NaN must be refused as well.
    for (double radix : {1.0, 37.0, double(NAN)}) {
        CallText(NewNumber(5), "toString", {Lib_Num(radix)});
        EXPECT_EQ(TakeError(), "RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive.");
    }
    RValue plain;
    JXObjectBase* obj = JS_NewOrdinaryObject(&plain);
    // The method is found on the Number but runs on the ordinary object, which fails the class
    // test.
    CallText(NewNumber(1), "toString", {}, obj);
    EXPECT_EQ(TakeError(), "TypeError: Cannot use Number.prototype.toString on an object which is not of type Number.");
    Call(NewNumber(1), "valueOf", {}, obj);
    EXPECT_EQ(TakeError(), "TypeError: NoMessage");
}

TEST_F(MathNumberTest, NumberDigitFormats) {
    // The double nearest 1.005 lies slightly below it, hence "1.00". toPrecision counts all
    // significant digits: 123 with 5 leaves two decimals, and 123456 with 2 needs the exponent
    // form.
    const struct { double value; const char* method; std::vector<RValue> args; const char* want; } cases[] = {
        {0, "toExponential", {}, "0.00000e+00"}, {123.456, "toExponential", {Lib_Num(2)}, "1.23e+02"},
        {1, "toExponential", {Lib_Num(0)}, "1e+00"}, {NAN, "toExponential", {}, "NaN"},
        {1.005, "toFixed", {Lib_Num(2)}, "1.00"}, {1e21, "toFixed", {Lib_Num(2)}, "1e+21"},
        {-1.5, "toFixed", {Lib_Num(0)}, "-2"}, {INFINITY, "toFixed", {}, "Infinity"}, {-INFINITY, "toFixed", {}, "-inf"},
        {-1e25, "toFixed", {Lib_Num(1)}, "-10000000000000000905969664.0"},
        {123, "toPrecision", {Lib_Num(5)}, "123.00"}, {5, "toPrecision", {Lib_Num(3)}, "5.00"},
        {-5, "toPrecision", {Lib_Num(3)}, "-5.0"}, {123456, "toPrecision", {Lib_Num(2)}, "1.2e+05"},
        {1, "toPrecision", {}, "1"},
    };
    for (const auto& c : cases) EXPECT_EQ(CallText(NewNumber(c.value), c.method, c.args), c.want) << c.method << " " << c.value;
    // Each count lies just outside its method's range, and the messages are compared whole, so a
    // change of wording fails here.
    const struct { const char* method; double digits; const char* message; } errors[] = {
        {"toExponential", 21, "RangeError: Number.prototype.toExponential fraction digits should be >= 1 and <= 20"},
        {"toFixed", -1, "RangeError: Number.prototype.toFixed fraction digits should be >= 1 and <= 20"},
        {"toPrecision", 0, "RangeError: Number.prototype.toPrecision fraction digits should be > 1 and <= 20"},
    };
    for (const auto& e : errors) {
        CallText(NewNumber(1), e.method, {Lib_Num(e.digits)});
        EXPECT_EQ(TakeError(), e.message);
    }
}

TEST_F(MathNumberTest, NumberConstructorAndBoxing) {
    RValue out = Lib_Kind(KIND_UNDEFINED);
    JS_Number_Call(&out, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(out.val, 0);
    RValue twelve = Lib_Str("12");
    JS_Number_Call(&out, nullptr, nullptr, 1, &twelve);
    EXPECT_EQ(out.val, 12);
    Value_Free(&twelve);
    EXPECT_EQ(number->Prototype(), JS_Prototypes().objectPrototype);
    RValue length;
    JS_GetOwnProperty(number, &length, "length");
    EXPECT_EQ(Value_ToReal(&length), 0);
    // Number.prototype is itself a Number holding 0, so valueOf accepts it.
    EXPECT_EQ(CallNumber(JS_Prototypes().numberPrototype, "valueOf", {}), 0);
    RValue boxed = Lib_Kind(KIND_UNDEFINED), five = Lib_Num(5);
    // An ASSERT, because the next line uses boxed.obj; 0 is the success code.
    ASSERT_EQ(F_JS_ToObject(&boxed, &five), 0);
    EXPECT_EQ(CallNumber(boxed.obj, "valueOf", {}), 5);
    // The digit formats read any object's primitive member.
    RValue plain;
    JXObjectBase* obj = JS_NewOrdinaryObject(&plain);
    // NewNumber(0) below supplies only the method; the 2.5 comes from this member. toString and
    // valueOf, by contrast, refuse an ordinary object.
    obj->AddReal("[[PrimitiveValue]]", 2.5, 0);
    EXPECT_EQ(CallText(NewNumber(0), "toFixed", {Lib_Num(1)}, obj), "2.5");
    // A primitive of another kind is converted to a number, not read as 0.
    auto boolean = [](bool b) {
        RValue v = Lib_Kind(KIND_BOOL);
        v.val = b ? 1 : 0;
        return v;
    };
    struct Case { RValue primitive; const char* method; const char* want; };
    // 2.25 is exact in binary, a true tie at one decimal, and goes to the even digit: "2.2". 12.5
    // has two integer digits but a precision of 1, so it takes the exponent form. A text that is
    // no number gives NaN.
    std::vector<Case> cases = {
        {boolean(true), "toFixed", "1.0"},
        {boolean(false), "toExponential", "0.0e+00"},
        {Lib_Str("2.25"), "toFixed", "2.2"},
        {Lib_Str("12.5"), "toPrecision", "1e+01"},
        {Lib_Str("x"), "toFixed", "NaN"},
    };
    for (Case& c : cases) {
        RValue holder;
        JXObjectBase* wrapper = JS_NewOrdinaryObject(&holder);
        wrapper->AddValue("[[PrimitiveValue]]", &c.primitive, 0);
        EXPECT_EQ(CallText(NewNumber(0), c.method, {Lib_Num(1)}, wrapper), c.want) << c.method;
        // Freed only after the call that reads it through the wrapper; the loop takes c by
        // reference so that the table's own value is released.
        Value_Free(&c.primitive);
    }
}

}  // namespace

#include "scriptlib/library/js_char_helpers.h"

TEST(ScriptLibCharHelpers, DigitsWhiteSpaceAndSign) {
    // A digit must be below the radix, else the answer is -1: F is 15, which fits 16 but not 10.
    // Letters run on from 10, so z is 35.
    EXPECT_EQ(JS_DigitValue('F', 16), 15);
    EXPECT_EQ(JS_DigitValue('F', 10), -1);
    EXPECT_EQ(JS_DigitValue('z', 36), 35);
    EXPECT_TRUE(JS_IsDigit('7', 8));
    EXPECT_FALSE(JS_IsDigit('8', 8));
    // The script language's set differs from Unicode's White_Space property: 0x85 is left out and
    // 0xFEFF is in. 0x110000 is one past the last code point and must simply answer false.
    const struct { uint32_t cp; bool white; } cases[] = {
        {0x20, true}, {0x0B, true}, {0xA0, true}, {0x2028, true}, {0x85, false}, {0x41, false},
        {0x1680, true}, {0x3000, true}, {0x0903, true}, {0xFEFF, true}, {0x2029, true}, {0x4E00, false}, {0x110000, false},
    };
    for (const auto& c : cases) EXPECT_EQ(JS_IsWhiteSpace(c.cp), c.white) << std::hex << c.cp;
    // -0.0 < 0 is false, so the helper has to look at the sign bit and not compare with zero.
    EXPECT_FALSE(JS_IsSignClear(-0.0));
    EXPECT_TRUE(JS_IsSignClear(0.0));
}
