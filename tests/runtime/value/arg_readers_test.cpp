// The built-in argument readers: one table per reader with results, the exact wrong-kind texts
// (naming the built-in, the argument number and the kind) and the defaults of capture mode.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "runtime/value/arg_readers.h"
#include "support/runtime_error_fixture.h"

namespace {

// Equality that also matches NaN with NaN.
template <typename T>
bool Same(const T& a, const T& b) {
    // The NaN test is compiled only for floating-point types, so bool, integer and string tables
    // use plain equality. NaN never equals itself, so without this the JXGR case that expects NaN
    // could not pass.
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(a) && std::isnan(b)) return true;
    }
    return a == b;
}

class ArgReadersTest : public RuntimeErrorFixture {
protected:
    void SetUp() override {
        RuntimeErrorFixture::SetUp();
        // The readers put this name at the front of their messages, and Wrong() builds its
        // expected texts with the same name.
        Builtin_SetCurrentName("draw_thing");
    }

    template <typename T>
    struct Case {
        std::string label;
        // The table holds the value until RunTable frees it at the end of the case, so a value
        // must not be used in two cases.
        RValue value;
        T expected;           // the result, or the default answered after the message
        std::string message;  // empty: no error expected
    };

    // Every case is read as argument 2 (index 1) of the built-in "draw_thing".
    template <typename T, typename R>
    void RunTable(R (*reader)(const RValue*, int), std::vector<Case<T>> cases) {
        // Taken by reference because Value_Free below works on the table's own value.
        for (Case<T>& c : cases) {
            SCOPED_TRACE(c.label);
            // Also ends the capture mode that a previous error case left on; otherwise the next
            // fatal read would answer a default instead of exiting.
            ClearErrors();
            // The value sits at index 1, which the messages count as argument 2. The undefined
            // value before it would give a different result or text if a reader took the wrong
            // slot.
            RValue args[2] = {Undefined(), c.value};
            if (c.message.empty()) {
                // Converts the reader's own return type to the table's type; for JXGS this makes a
                // std::string, so texts are compared by content and not by address.
                T got = T(reader(args, 1));
                EXPECT_TRUE(Same(got, c.expected)) << got;
                EXPECT_FALSE(g_ErrorState.occurred) << LastError();
            } else {
                // First pass, outside capture mode: the wrong kind must be reported and end the
                // run, which the fixture turns into a ProcessExited exception with code 1.
                try {
                    reader(args, 1);
                    // Reached only if the reader returned instead of ending the run.
                    ADD_FAILURE() << "no process exit";
                } catch (const ProcessExited& e) {
                    EXPECT_EQ(e.code, 1);
                }
                // Must be read before ClearErrors prepares the second pass.
                EXPECT_EQ(LastMessage(), c.message);
                ClearErrors();
                // Second pass over the same value: in capture mode the reader returns its default
                // and sets only the pending flag, leaving lastError null.
                g_ErrorState.capture = true;
                EXPECT_EQ(T(reader(args, 1)), c.expected);
                EXPECT_TRUE(g_ErrorState.pending);
                EXPECT_EQ(g_ErrorState.lastError, nullptr);
            }
            Value_Free(&c.value);
        }
    }

    // Wrong("ptr", "Number") gives "draw_thing argument 2 incorrect type (ptr) expecting a
    // Number". The texts are compared whole, so each reader's own wording has to be passed in.
    static std::string Wrong(const char* kind, const char* expecting) {
        return std::string("draw_thing argument 2 incorrect type (") + kind + ") expecting a " + expecting;
    }

    // An object whose script number conversion is its address read as a real (0x1 stands for NaN,
    // 0x2 for a conversion that throws a script exception).
    static void InstallObjectNumbers() {
        // Replaces the number conversion for objects only; other kinds still go to the default.
        // The address is used purely as a number and is not dereferenced, so Object(7) can stand
        // for an object worth 7.
        Value_ScriptHooks().toNumber = [](RValue* out, const RValue* v) {
            if (v->Kind() != KIND_OBJECT) return Value_DefaultToNumber(out, v);
            auto bits = reinterpret_cast<uintptr_t>(v->obj);
            // A nonzero return tells the reader that a script exception is under way, so it
            // answers its default without a report of its own.
            if (bits == 2) return 2;
            out->val = bits == 1 ? NAN : static_cast<double>(bits);
            out->flags = 0;
            out->kind = KIND_NUMBER;
            return 0;
        };
    }
};

TEST_F(ArgReadersTest, JXGB) {
    // A real must be above 0.5 to be true, but a bool kind is true for anything except 0, so 0.25
    // and NaN count as true. Text is not parsed here: even "1" is a wrong kind. Undefined is false
    // without an error, and an unset value is named "unknown".
    RunTable<bool>(JXGB, {
        {"0.6", Real(0.6), true, ""},
        {"0.5", Real(0.5), false, ""},
        {"bool NaN counts as true", Bool(NAN), true, ""},
        {"bool 0", Bool(0.0), false, ""},
        {"bool 0.25", Bool(0.25), true, ""},
        {"int32 1", I32(1), true, ""},
        {"int64 0", I64(0), false, ""},
        {"undefined quietly false", Undefined(), false, ""},
        {"string", Str("1"), false, Wrong("string", "Number (JXGB)")},
        {"object", Object(0x10), false, Wrong("object", "Number (JXGB)")},
        {"ptr", Ptr(4), false, Wrong("ptr", "Number (JXGB)")},
        {"array", Kind(KIND_ARRAY), false, Wrong("array", "Number (JXGB)")},
        {"unset", Unset(), false, Wrong("unknown", "Number (JXGB)")},
    });
}

TEST_F(ArgReadersTest, JXGI32) {
    InstallObjectNumbers();
    // 3e9 is converted to 64 bits and then cut to the low word: 3000000000 - 4294967296 =
    // -1294967296. Text is tried as a number only if it starts with a digit, so "-5", " 5" and
    // ".5" are wrong kinds, while "12px" gets as far as the parse and receives the message about a
    // nan result.
    RunTable<int32_t>(JXGI32, {
        {"3e9 keeps the low word of 64 bits", Real(3000000000.0), -1294967296, ""},
        {"-2.7", Real(-2.7), -2, ""},
        {"NaN", Real(NAN), 0, ""},
        {"bool", Bool(1.0), 1, ""},
        {"text 12", Str("12"), 12, ""},
        {"text 12 with blanks after", Str("12  "), 12, ""},
        {"text hex", Str("0x10"), 16, ""},
        {"text x12", Str("x12"), 0, Wrong("string", "Number (JXGI32)")},
        {"text -5", Str("-5"), 0, Wrong("string", "Number (JXGI32)")},
        {"text blank 5", Str(" 5"), 0, Wrong("string", "Number (JXGI32)")},
        {"text .5", Str(".5"), 0, Wrong("string", "Number (JXGI32)")},
        {"text 12px", Str("12px"), 0,
         "draw_thing argument 2 unable to convert to integer from provided string (12px), result is nan"},
        {"object 7", Object(7), 7, ""},
        {"object NaN", Object(1), 0, "draw_thing argument 2 unable to convert to integer, result is nan"},
        {"object that throws: default, no report", Object(2), 0, ""},
        {"int32", I32(-9), -9, ""},
        {"int64 low word", I64(0x100000005), 5, ""},
        {"ptr", Ptr(4), 0, Wrong("ptr", "Number (JXGI32)")},
        {"undefined", Undefined(), 0, Wrong("undefined", "Number (JXGI32)")},
    });
}

// Until the object model converts objects to numbers, an object argument is a wrong kind named
// by its own kind, not by the undefined result of a conversion that did not happen.
TEST_F(ArgReadersTest, NumberReadersNameAnObjectWithoutObjectModel) {
    // These cases hold only while no object conversion is installed, so InstallObjectNumbers must
    // not be called in this test.
    RunTable<int32_t>(JXGI32, {{"object", Object(0x10), 0, Wrong("object", "Number (JXGI32)")}});
    // JXGI64 is the one reader here whose message says plain "Number" without its own name.
    RunTable<int64_t>(JXGI64, {{"object", Object(0x10), 0, Wrong("object", "Number")}});
    RunTable<double>(JXGR, {{"object", Object(0x10), 0, Wrong("object", "Number (JXGR)")}});
    RunTable<float>(JXGF, {{"object", Object(0x10), 0, Wrong("object", "Number (JXGF)")}});
    RunTable<uint32_t>(JXGU32, {{"object", Object(0x10), 0, Wrong("object", "Number (JXGU32)")}});
}

TEST_F(ArgReadersTest, JXGI64) {
    InstallObjectNumbers();
    // Reals are truncated toward zero. 1e19 lies above the int64 range and gives INT64_MIN, not
    // the nearest limit.
    RunTable<int64_t>(JXGI64, {
        {"-2.5", Real(-2.5), -2, ""},
        {"1e19", Real(1e19), INT64_MIN, ""},
        {"bool", Bool(1.0), 1, ""},
        {"text 9", Str("9"), 9, ""},
        {"object", Object(64), 64, ""},
        {"object that throws: default, no report", Object(2), 0, ""},
        {"int32 sign-extended", I32(-5), -5, ""},
        {"int64", I64(INT64_MAX), INT64_MAX, ""},
        {"ptr", Ptr(4), 0, Wrong("ptr", "Number")},
        {"vec3", Kind(KIND_VEC3), 0, Wrong("vec3", "Number")},
    });
}

TEST_F(ArgReadersTest, JXGPtr) {
    // Reals pass through int32, so 3e9 gives INT32_MIN, while int64 and ptr values keep all their
    // bits. The default after an error is -1, not 0 as in the other number readers, and bools and
    // texts are refused.
    RunTable<intptr_t>(JXGPtr, {
        {"3.9", Real(3.9), 3, ""},
        {"3e9 outside int32", Real(3e9), INT32_MIN, ""},
        {"int32", I32(-1), -1, ""},
        {"int64 keeps all bits", I64(0x7f0012345678), 0x7f0012345678, ""},
        {"ptr keeps all bits", Ptr(0x7f0012345678), 0x7f0012345678, ""},
        {"bool", Bool(1.0), -1, Wrong("bool", "Number or Pointer")},
        {"string", Str("12"), -1, Wrong("string", "Number or Pointer")},
        {"undefined", Undefined(), -1, Wrong("undefined", "Number or Pointer")},
    });
}

TEST_F(ArgReadersTest, JXGRAndJXGF) {
    InstallObjectNumbers();
    // "1.5.2" starts like a number but does not parse as a whole, and gives NaN with no error;
    // "abc" does not start like one and is a wrong kind. Hex text is accepted, so "0x1A" reads as
    // 26.
    RunTable<double>(JXGR, {
        {"2.5", Real(2.5), 2.5, ""},
        {"bool", Bool(1.0), 1.0, ""},
        {"text 1e3", Str("1e3"), 1000.0, ""},
        {"text 0x1A", Str("0x1A"), 26.0, ""},
        {"text 1.5.2 reads as NaN", Str("1.5.2"), NAN, ""},
        {"object", Object(12), 12.0, ""},
        {"object that throws: default, no report", Object(2), 0.0, ""},
        {"int32", I32(-3), -3.0, ""},
        {"int64", I64(1LL << 40), 1099511627776.0, ""},
        {"ptr", Ptr(4), 0.0, Wrong("ptr", "Number (JXGR)")},
        {"undefined", Undefined(), 0.0, Wrong("undefined", "Number (JXGR)")},
        {"text abc", Str("abc"), 0.0, Wrong("string", "Number (JXGR)")},
    });
    // 0.1 must equal the float literal, as the double is rounded to float. 1 << 40 is a power of
    // two and survives the narrowing exactly.
    RunTable<float>(JXGF, {
        {"0.1 narrowed", Real(0.1), 0.1f, ""},
        {"text 2.5", Str("2.5"), 2.5f, ""},
        {"int32", I32(7), 7.0f, ""},
        {"object that throws: default, no report", Object(2), 0.0f, ""},
        {"int64", I64(1LL << 40), 1099511627776.0f, ""},
        {"ptr", Ptr(4), 0.0f, Wrong("ptr", "Number (JXGF)")},
    });
}

TEST_F(ArgReadersTest, JXGU32) {
    InstallObjectNumbers();
    // Negative reals go by the int32 range: -1.0 gives all bits set, and -3e9 gives 0x80000000,
    // the bits of INT32_MIN. Large positive ones keep the low word, so 4294967297.0, which is 2^32
    // + 1, gives 1.
    RunTable<uint32_t>(JXGU32, {
        {"-1.0", Real(-1.0), 0xFFFFFFFFu, ""},
        {"-3e9 outside int32", Real(-3e9), 0x80000000u, ""},
        {"4294967297.0 keeps the low word", Real(4294967297.0), 1u, ""},
        {"3.9", Real(3.9), 3u, ""},
        {"text 7", Str("7"), 7u, ""},
        {"int32 -2", I32(-2), 0xFFFFFFFEu, ""},
        {"int64 low word", I64(0x1FFFFFFFF), 0xFFFFFFFFu, ""},
        {"object", Object(9), 9u, ""},
        {"object that throws: default, no report", Object(2), 0u, ""},
        {"array", Kind(KIND_ARRAY), 0u, Wrong("array", "Number (JXGU32)")},
    });
}

TEST_F(ArgReadersTest, JXGS) {
    // Whole reals print without decimals and 1.5 prints with two. The default must be an empty
    // text and not null, because RunTable builds a std::string from it.
    RunTable<std::string>(JXGS, {
        {"string", Str("hello"), "hello", ""},
        {"real", Real(1.5), "1.50", ""},
        {"whole real", Real(-4.0), "-4", ""},
        {"bool", Bool(1.0), "1", ""},
        {"int32", I32(42), "42", ""},
        {"int64", I64(-5000000000LL), "-5000000000", ""},
        {"null object", Object(0), "null", ""},
        {"ptr", Ptr(4), "", Wrong("ptr", "String (JXGS)")},
        {"undefined", Undefined(), "", Wrong("undefined", "String (JXGS)")},
        {"array", Kind(KIND_ARRAY), "", Wrong("array", "String (JXGS)")},
    });
}

TEST_F(ArgReadersTest, OutsideAnyBuiltinTheNameIsUnknown) {
    // Drops the name that SetUp installed, leaving the readers with none to report.
    Builtin_ResetCurrent();
    RValue v = Ptr(4);
    // Index 0 is reported as argument 1.
    EXPECT_THROW(JXGR(&v, 0), ProcessExited);
    EXPECT_EQ(LastMessage(), "<unknown> argument 1 incorrect type (ptr) expecting a Number (JXGR)");
    // The call returns the name it replaces: null right after the reset, then "a". Passing null
    // clears the name again.
    EXPECT_STREQ(Builtin_SetCurrentName("a"), nullptr);
    EXPECT_STREQ(Builtin_SetCurrentName(nullptr), "a");
}

}  // namespace
