// Runtime conversions of values and the text parsers: results, exact error texts, and the
// defaults answered in capture mode.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "runtime/value/value_convert.h"
#include "runtime/value/value_parse.h"
#include "support/runtime_error_fixture.h"

namespace {

class ValueConvertTest : public RuntimeErrorFixture {
protected:
    template <typename T>
    struct Case {
        std::string label;
        // Freed by RunTable at the end of its case, so each case needs a value of its own.
        RValue value;
        T expected;           // the result, or the default answered after the message
        std::string message;  // empty: no error expected
    };

    // Runs each case fatally (the message must be the exact text and the run must end with
    // code 1) and then again in capture mode (the default answer and the pending flag).
    template <typename T>
    void RunTable(T (*convert)(const RValue*), std::vector<Case<T>> cases) {
        for (Case<T>& c : cases) {
            SCOPED_TRACE(c.label);
            // Besides old errors this ends the capture mode left by the case before, without which
            // the first pass would not end the run.
            ClearErrors();
            if (c.message.empty()) {
                EXPECT_EQ(convert(&c.value), c.expected);
                EXPECT_FALSE(g_ErrorState.occurred);
            } else {
                try {
                    convert(&c.value);
                    // Reached only if the conversion returned instead of ending the run.
                    ADD_FAILURE() << "no process exit";
                } catch (const ProcessExited& e) {
                    EXPECT_EQ(e.code, 1);
                }
                EXPECT_EQ(LastMessage(), c.message);
                ClearErrors();
                // The same value is converted again, now expecting the default. Capture sets the
                // pending flag but neither the occurred flag nor lastError.
                g_ErrorState.capture = true;
                EXPECT_EQ(convert(&c.value), c.expected);
                EXPECT_TRUE(g_ErrorState.pending);
                EXPECT_FALSE(g_ErrorState.occurred);
                EXPECT_EQ(g_ErrorState.lastError, nullptr);
            }
            Value_Free(&c.value);
        }
    }
};

TEST_F(ValueConvertTest, ToBool) {
    // Builds a string value that has no record. Str creates a record, Release gives it back, and
    // the pointer is then nulled so that Value_Free in RunTable does not meet the released record.
    RValue noText = Str("x");
    StringRecord::Release(noText.str);
    noText.str = nullptr;
    // Numbers are true only above 0.5, so int32 -1 is false while 2 is true. Text is matched
    // against true and false in any case, then read as a number from its start: "0.4 apples"
    // counts as 0.4 and is false. Undefined is false without an error, but an unset value is an
    // error.
    RunTable<bool>(Value_ToBool, {
        {"0.6", Real(0.6), true, ""},
        {"0.5", Real(0.5), false, ""},
        {"bool 1", Bool(1.0), true, ""},
        {"TRUE", Str("TRUE"), true, ""},
        {"False", Str("False"), false, ""},
        {"text 0.6", Str("0.6"), true, ""},
        {"text 0.4 then words", Str("0.4 apples"), false, ""},
        {"no record", noText, false, ""},
        {"yes", Str("yes"), false, "unable to convert string \"yes\" to bool"},
        {"empty text", Str(""), false, "unable to convert string \"\" to bool"},
        {"array", Kind(KIND_ARRAY), false, "bool argument is array"},
        {"ptr", Ptr(8), false, "bool argument is ptr"},
        {"undefined", Undefined(), false, ""},
        {"int32 -1", I32(-1), false, ""},
        {"int32 2", I32(2), true, ""},
        {"int64 5", I64(5), true, ""},
        {"unset", Unset(), false, "bool argument is unset"},
        {"object", Object(0), false, "bool argument incorrect type 6"},
        {"null kind", Kind(KIND_NULL), false, "bool argument incorrect type 12"},
    });
}

TEST_F(ValueConvertTest, ToInt32) {
    // Out-of-range reals and NaN give INT32_MIN, whatever their sign, but text is held to the
    // nearer limit, so "99999999999" gives INT32_MAX. Pointers and int64 values are cut to the low
    // word: 0x1234567890 becomes 0x34567890. This differs from JXGI32, which turns NaN into 0 and
    // keeps the low word of 3e9.
    RunTable<int32_t>(Value_ToInt32, {
        {"3.9", Real(3.9), 3, ""},
        {"-3.9", Real(-3.9), -3, ""},
        {"3e9 outside int32", Real(3e9), INT32_MIN, ""},
        {"NaN", Real(NAN), INT32_MIN, ""},
        {"bool", Bool(1.0), 1, ""},
        {"text 12", Str("12"), 12, ""},
        {"text saturates high", Str("99999999999"), INT32_MAX, ""},
        {"text saturates low", Str("-99999999999"), INT32_MIN, ""},
        {"text 7.9 reads the integer part", Str(" 7.9"), 7, ""},
        {"text x", Str("x"), 0, "unable to convert string \"x\" to integer"},
        {"array", Kind(KIND_ARRAY), 0, "I32 argument is array"},
        {"ptr low word", Ptr(0x1234567890), 0x34567890, ""},
        {"undefined", Undefined(), 0, "I32 argument is undefined"},
        {"int32", I32(-7), -7, ""},
        {"int64 low word", I64(0x100000005), 5, ""},
        {"unset", Unset(), 0, "I32 argument is unset"},
        {"vec3", Kind(KIND_VEC3), 0, "I32 argument incorrect type 4"},
    });
}

TEST_F(ValueConvertTest, ToInt64) {
    // The array message starts with "INT64" and the others with "I64"; the comparison is exact, so
    // the two prefixes must stay apart. A negative int32 keeps its sign when widened.
    RunTable<int64_t>(Value_ToInt64, {
        {"-2.5", Real(-2.5), -2, ""},
        {"1e19 outside int64", Real(1e19), INT64_MIN, ""},
        {"text", Str("123456789012"), 123456789012, ""},
        {"text abc", Str("abc"), 0, "unable to convert string \"abc\" to int64"},
        {"array", Kind(KIND_ARRAY), 0, "INT64 argument is array"},
        {"ptr keeps all bits", Ptr(0x7f0012345678), 0x7f0012345678, ""},
        {"undefined", Undefined(), 0, "I64 argument is undefined"},
        {"int32 sign-extended", I32(-5), -5, ""},
        {"int64", I64(INT64_MAX), INT64_MAX, ""},
        {"unset", Unset(), 0, "I64 argument is unset"},
        {"bool kind", Bool(1.0), 1, ""},
        {"iterator", Kind(KIND_ITERATOR), 0, "I64 argument incorrect type 14"},
    });
}

TEST_F(ValueConvertTest, ToPtr) {
    // Text is read as hexadecimal without a prefix: "ff" is 255, and sixteen F digits set all the
    // bits, which is -1 as a signed value. Text that is not hex gives 0 with no error, unlike in
    // the other conversions. An object answers its address.
    RunTable<intptr_t>(Value_ToPtr, {
        {"3.7", Real(3.7), 3, ""},
        {"text ff", Str("ff"), 255, ""},
        {"text all bits", Str("FFFFFFFFFFFFFFFF"), -1, ""},
        {"text not hex", Str("zz"), 0, ""},
        {"array", Kind(KIND_ARRAY), 0, "PTR argument is array"},
        {"ptr", Ptr(0x7f0012345678), 0x7f0012345678, ""},
        {"undefined", Undefined(), 0, "PTR argument is undefined"},
        {"int32", I32(-1), -1, ""},
        {"int64", I64(0x123456789), 0x123456789, ""},
        {"object", Object(0x5000), 0x5000, ""},
        {"unset", Unset(), 0, "PTR argument is unset"},
        {"accessor", Kind(KIND_ACCESSOR), 0, "PTR argument incorrect type 11"},
    });
}

TEST_F(ValueConvertTest, ToReal) {
    // Blanks before the number are skipped and anything after it is ignored, so "  2.5xyz" gives
    // 2.5; only text with no number at its start is an error. A pointer gives its address as a
    // real, 0x10000 being 65536.
    RunTable<double>(Value_ToReal, {
        {"2.5", Real(2.5), 2.5, ""},
        {"bool", Bool(1.0), 1.0, ""},
        {"text 1e3", Str("1e3"), 1000.0, ""},
        {"text with tail", Str("  2.5xyz"), 2.5, ""},
        {"text abc", Str("abc"), 0.0, "unable to convert string \"abc\" to number"},
        {"array", Kind(KIND_ARRAY), 0.0, "REAL argument is array"},
        {"ptr", Ptr(0x10000), 65536.0, ""},
        {"undefined", Undefined(), 0.0, "REAL argument is undefined"},
        {"int32", I32(-3), -3.0, ""},
        {"int64", I64(1LL << 40), 1099511627776.0, ""},
        {"unset", Unset(), 0.0, "REAL argument is unset"},
        {"vec4", Kind(KIND_VEC4), 0.0, "REAL argument incorrect type 8"},
    });
}

TEST_F(ValueConvertTest, TextParsers) {
    double d;
    int32_t i32;
    int64_t i64;
    bool b;
    // The parsers return whether a number was found and write it through the pointer; unlike the
    // Value_ conversions they report no error.
    EXPECT_TRUE(String_ToReal(" -1.5e2", &d));
    EXPECT_EQ(d, -150.0);
    // Empty and null texts are plain failures, so only the return value is checked.
    EXPECT_FALSE(String_ToReal("", &d));
    EXPECT_FALSE(String_ToReal(nullptr, &d));
    // One above INT32_MAX still counts as parsed: an overflow is held to the limit and is not a
    // failure. The int64 text below, one under INT64_MIN, is treated the same way.
    EXPECT_TRUE(String_ToInt32("2147483648", &i32));
    EXPECT_EQ(i32, INT32_MAX);
    EXPECT_TRUE(String_ToInt64("-9223372036854775809", &i64));
    EXPECT_EQ(i64, INT64_MIN);
    EXPECT_TRUE(String_ToBool("tRuE", &b));
    EXPECT_TRUE(b);
    // The word must match as a whole; with one letter too many, and no number to read either, the
    // parse fails.
    EXPECT_FALSE(String_ToBool("truey", &b));
    EXPECT_TRUE(String_ToBool("0.6", &b));
    EXPECT_TRUE(b);
}

TEST_F(ValueConvertTest, CheckedParsersSetTheFailureFlagAndReportOnRequest) {
    // The same flag passes through three good parses and must still be false after them.
    bool failed = false;
    EXPECT_EQ(String_ToRealChecked("4.25", true, &failed), 4.25);
    EXPECT_EQ(String_ToInt64Checked("-12", true, &failed), -12);
    EXPECT_TRUE(String_ToBoolChecked("TRUE", true, &failed));
    EXPECT_FALSE(failed);
    // Without the report flag a failure is silent.
    EXPECT_EQ(String_ToRealChecked("nope", false, &failed), 0.0);
    EXPECT_TRUE(failed);
    EXPECT_FALSE(g_ErrorState.occurred);

    struct Case {
        const char* what;
        const char* message;
    };
    const Case cases[] = {
        {"bool", "unable to convert string \"nope\" to bool"},
        {"float", "unable to convert string \"nope\" to float"},
        {"int64", "unable to convert string \"nope\" to int64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearErrors();
        // Cleared by hand for each case, so that a true value afterwards comes from this case's
        // parser.
        failed = false;
        try {
            // The first letter picks the parser, so one call runs per case. With the report flag
            // set it leaves by exception, and the lines after it are not reached.
            if (c.what[0] == 'b') String_ToBoolChecked("nope", true, &failed);
            if (c.what[0] == 'f') String_ToRealChecked("nope", true, &failed);
            if (c.what[0] == 'i') String_ToInt64Checked("nope", true, &failed);
            ADD_FAILURE() << "no process exit";
        } catch (const ProcessExited&) {
        }
        // Checked after the exception has passed, so the parser must set the flag before it
        // reports.
        EXPECT_TRUE(failed);
        EXPECT_EQ(LastMessage(), c.message);
    }
}

TEST_F(ValueConvertTest, StringOperandBecomesARealOrStopsTheRun) {
    double target = 0.0;
    const void* slot = nullptr;
    // Both kinds start at a value other than 0, so the change to 0 on success can be seen.
    uint8_t a = 6, b = 6;
    // On success the number goes into target, slot is pointed at it and both kinds become 0. The
    // context may be null here because the run does not have to be stopped.
    EXPECT_TRUE(VM_StringOperandToReal(&slot, &target, &a, &b, 0, "12.5", "DoSub :: Execution Engine", nullptr));
    EXPECT_EQ(target, 12.5);
    EXPECT_EQ(slot, &target);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);

    // In capture mode both errors are muted: the operand keeps its type and the run is stopped.
    static VMExecContext* stopped = nullptr;
    // The hook is a lambda without captures, so it can record the context only in a variable with
    // static lifetime.
    g_ErrorHooks.stopRun = [](VMExecContext* c) { stopped = c; };
    // A made-up address that the hook only stores for comparison and does not dereference.
    auto* context = reinterpret_cast<VMExecContext*>(0x1000);
    g_ErrorState.capture = true;
    // The successful call above set both to 0, so they are put back before the failure is tried.
    a = b = 6;
    EXPECT_FALSE(VM_StringOperandToReal(&slot, &target, &a, &b, 0, "abc", "DoSub :: Execution Engine", context));
    EXPECT_EQ(a, 6);
    EXPECT_EQ(stopped, context);
    EXPECT_TRUE(g_ErrorState.pending);

    // Otherwise the conversion text is the report and the run ends.
    ClearErrors();
    // Capture mode is off again after ClearErrors, so the same bad text now ends the run through
    // the exception.
    try {
        VM_StringOperandToReal(&slot, &target, &a, &b, 0, "abc", "DoSub :: Execution Engine", context);
        ADD_FAILURE() << "no process exit";
    } catch (const ProcessExited& e) {
        EXPECT_EQ(e.code, 1);
    }
    // The text says "float" where Value_ToReal says "number" for the same input.
    EXPECT_EQ(LastMessage(), "unable to convert string \"abc\" to float");
}

// Odd numbers a script passes are held to the target's range at the exact edges; NaN is 0.
TEST(NumberSaturate, HoldsOddNumbersToTheRange) {
    struct Case {
        double in;
        int32_t out32;
        int64_t out64;
    };
    const double nan = std::nan("");
    // The fraction is dropped toward zero, so 2147483646.9 gives 2147483646 and stays just inside
    // the limit. 9223372036854775808.0 is 2^63, one above INT64_MAX, and is held to that limit,
    // while -2^63 is exactly INT64_MIN.
    const Case cases[] = {
        {nan, 0, 0},
        {-1.9, -1, -1},
        {2147483646.9, 2147483646, 2147483646},
        {2147483647.5, INT32_MAX, 2147483647},
        {-2147483648.5, INT32_MIN, -2147483648},
        {1e10, INT32_MAX, 10000000000},
        {-1e10, INT32_MIN, -10000000000},
        {9223372036854775808.0, INT32_MAX, INT64_MAX},
        {-9223372036854775808.0, INT32_MIN, INT64_MIN},
        {INFINITY, INT32_MAX, INT64_MAX},
        {-INFINITY, INT32_MIN, INT64_MIN},
    };
    for (const Case& c : cases) {
        // Each input goes through both functions, so 1e10 shows the 32-bit limit taking hold while
        // the 64-bit result stays exact.
        EXPECT_EQ(Number_SaturateInt32(c.in), c.out32) << c.in;
        EXPECT_EQ(Number_SaturateInt64(c.in), c.out64) << c.in;
    }
}

}  // namespace
