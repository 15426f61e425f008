// js_json_date_test.cpp - the JSON object (parse mapping, error texts and positions, depth bound,
// stringify texts, round trips, cycles) and the Date object (UTC arithmetic, two-digit years,
// month carry, the ISO-subset parse, toISOString, the unimplemented methods), over the whole
// standard library as JS_Library_Setup makes it.
#include <json-c/json.h>

#include <cstring>
#include <ctime>
#include <string>

#include "runtime/script/property_iterator.h"
#include "scriptlib/numbers/js_date.h"
#include "scriptlib/json/js_json.h"
#include "script_library_fixture.h"

namespace scriptlib_test {
namespace {

// Runs script calls against the JSON and Date globals and turns their results into plain C++
// strings and doubles that tests can compare. Most helpers look an object up by name with Global
// and go through the fixture's Call, while NewDate enters the Date constructor directly. A failed
// call leaves its exception in state shared by the whole library. Thrown reads that exception and
// clears it, so a test that provokes an error has to call Thrown before its next check for one.
class JsonDateTest : public ScriptLibraryTest {
protected:
    // Gives nullptr when the global is missing or holds something other than an object, which is
    // what the set-up test checks for.
    JXObjectBase* Global(const char* name) {
        RValue v;
        JS_GetOwnProperty(JS_Prototypes().globalObject, &v, name);
        return v.Kind() == KIND_OBJECT ? v.obj : nullptr;
    }
    // "Name: message" of the pending exception (cleared), or "<none>".
    std::string Thrown() {
        if (!JS_ExceptionPending()) return "<none>";
        RValue n, m;
        // Both start unset, so a property that yields no string text prints as "?" instead of
        // building a std::string from a null pointer.
        Value_InitUnset(&n);
        Value_InitUnset(&m);
        JS_GetProperty(JS_Exception().current.obj, &n, "name");
        JS_GetProperty(JS_Exception().current.obj, &m, "message");
        std::string t = std::string(Value_StringTextOrNull(&n) ? Value_StringTextOrNull(&n) : "?") + ": " +
                        (Value_StringTextOrNull(&m) ? Value_StringTextOrNull(&m) : "?");
        JS_ResetExceptionState();  // the property reads are raw copies: nothing to release
        return t;
    }
    RValue Parse(const char* text) { return Call(Global("JSON"), "parse", {Str(text)}); }
    // A result that is not a string comes back as "<kind N>", so a failed stringify shows up as a
    // readable mismatch. Any exception stays pending for Thrown.
    std::string Stringify(RValue v) {
        RValue r = Call(Global("JSON"), "stringify", {v});
        // The text is copied into t before Value_Free gives up the value that owns it.
        std::string t = r.Kind() == KIND_STRING ? Value_StringTextOrNull(&r) : "<kind " + std::to_string(r.Kind()) + ">";
        Value_Free(&r);
        return t;
    }
    // Serves both as the call under test and as a way to write expected times. An expectation
    // built with Utc only shows that two spellings mean the same moment; the literal millisecond
    // counts in the tables tie the results to real dates.
    double Utc(std::vector<double> parts) {
        std::vector<RValue> args;
        for (double p : parts) args.push_back(Num(p));
        RValue r = Call(Global("Date"), "UTC", args);
        EXPECT_EQ(r.Kind(), static_cast<uint32_t>(KIND_NUMBER));
        return r.val;
    }
    double ParseDate(const char* text) {
        RValue r = Call(Global("Date"), "parse", {Str(text)});
        EXPECT_EQ(r.Kind(), static_cast<uint32_t>(KIND_NUMBER));
        return r.val;
    }
    // Calls the constructor function without a script-level new, handing over the arguments as a
    // count and an array. An empty vector is the no-argument form, which takes the current time.
    JXObjectBase* NewDate(std::vector<RValue> args) {
        RValue r;
        Value_InitUndefined(&r);
        JS_Date_Construct(&r, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
        EXPECT_EQ(r.Kind(), static_cast<uint32_t>(KIND_OBJECT));
        return r.obj;
    }
    // When toISOString throws, this returns "<kind N>" and leaves the exception pending, so a
    // caller can ignore the text and ask Thrown for the reason.
    std::string Iso(double t) {
        RValue r = Call(NewDate({Num(t)}), "toISOString");
        std::string text = r.Kind() == KIND_STRING ? Value_StringTextOrNull(&r) : "<kind " + std::to_string(r.Kind()) + ">";
        Value_Free(&r);
        return text;
    }
};

TEST_F(JsonDateTest, SetUpInstallsTheObjectsInOrder) {
    for (const char* name : {"Math", "Number", "Date", "JSON"}) EXPECT_NE(Global(name), nullptr) << name;
    EXPECT_STREQ(Global("JSON")->ClassName(), "JSON");
    EXPECT_EQ(Prop(Global("Date"), "length"), "7");
    // Date instances take datePrototype as their prototype, so this link is what lets them reach
    // the members of the common object prototype.
    EXPECT_EQ(JS_Prototypes().datePrototype->prototype, JS_Prototypes().objectPrototype);
}


// Builds nested arrays: "[[[...]]]" of the given depth.
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST_F(JsonDateTest, ParseMapsJsonValuesToScriptValues) {
    RValue arr = Parse("[1,2,3]");
    EXPECT_EQ(Show(arr), "[1,2,3]");
    EXPECT_EQ(Prop(arr.obj, "length"), "3");
    RValue obj = Parse("{\"a\":true,\"b\":null,\"c\":\"x\\u00e9\",\"d\":[false,-2.5e3],\"e\":{}}");
    ASSERT_EQ(obj.Kind(), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_FALSE(JS_IsArrayObject(&obj));
    // Prop renders values as short text: true prints as 1, false as 0 and a JSON null as u. The
    // list [false,-2.5e3] therefore reads [0,-2500].
    EXPECT_EQ(Prop(obj.obj, "a"), "1");
    EXPECT_EQ(Prop(obj.obj, "b"), "u");
    EXPECT_EQ(Prop(obj.obj, "c"), "'x\xC3\xA9'");
    EXPECT_EQ(Prop(obj.obj, "d"), "[0,-2500]");
    EXPECT_EQ(obj.obj->Prototype(), JS_Prototypes().objectPrototype);
    // Members keep json-c's order and are enumerable, configurable and writable.
    CPropertyIterator it(obj.obj, true);
    std::string names;
    RValue name;
    // Each name the iterator hands out is released at the end of its pass, after its last use as a
    // lookup key.
    while (it.Next(&name)) {
        names += Value_StringTextOrNull(&name);
        RValue own;
        JS_GetOwnProperty(obj.obj, &own, Value_StringTextOrNull(&name));
        EXPECT_EQ(own.flags, 7u) << Value_StringTextOrNull(&name);
        Value_Free(&name);
    }
    EXPECT_EQ(names, "abcde");
    // Scalars at the top, a number argument read as its text, integers past 2^63.
    const struct { RValue arg; const char* want; } scalars[] = {
        {Str("42"), "42"}, {Str("  -0.5 "), "-0.5"}, {Str("\"s\""), "'s'"}, {Str("true"), "1"}, {Str("null"), "u"},
        {Num(12.5), "12.5"}, {Str("18446744073709551615"), "18446744073709552000"},
    };
    for (const auto& c : scalars) {
        // Calls parse directly because the Parse helper only takes text, and the 12.5 row has to
        // arrive as a number.
        RValue r = Call(Global("JSON"), "parse", {c.arg});
        EXPECT_EQ(Show(r), c.want) << Show(c.arg);
        EXPECT_EQ(Thrown(), "<none>");
    }
}

TEST_F(JsonDateTest, ParseErrorsNameTheirPosition) {
    // Positions count from zero: in "[1] x" the x is at index 4, and in "[1,}" the brace is at
    // index 3. Input that ends too early, such as "" or "[1,2", has no offending character, so its
    // message names no position.
    const struct { const char* text; const char* want; } cases[] = {
        {"", "SyntaxError: JSON.parse - error parsing input data"},
        {"[1,2", "SyntaxError: JSON.parse - error parsing input data"},
        {"[1] x", "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 4 of input"},
        {"1 2", "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 2 of input"},
        {"{} {}", "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 3 of input"},
        // A syntax error inside the text stops the tokener early: the position rule comes first.
        {"[1,}", "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 3 of input"},
    };
    for (const auto& c : cases) {
        RValue r = Parse(c.text);
        EXPECT_EQ(Thrown(), c.want) << c.text;
        Value_Free(&r);
    }
    // A missing argument reads as undefined, whose text is no JSON.
    Call(Global("JSON"), "parse", {});
    EXPECT_EQ(Thrown(), "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 0 of input");
}

TEST_F(JsonDateTest, ParseDepthIsBounded) {
    // The limit itself is still accepted; the loop below starts one level past it, which pins the
    // boundary from both sides.
    RValue deepest = Parse(Nested(JS_JSON_MAX_PARSE_DEPTH).c_str());
    EXPECT_EQ(Thrown(), "<none>");
    EXPECT_TRUE(JS_IsArrayObject(&deepest));
    // A hostile nesting depth is refused by the tokener, never converted recursively.
    for (int depth : {JS_JSON_MAX_PARSE_DEPTH + 1, 100000}) {
        RValue r = Parse(Nested(depth).c_str());
        // rfind with start 0 is a starts-with test: only the error type and the method name are
        // fixed here, not the rest of the message.
        EXPECT_EQ(Thrown().rfind("SyntaxError: JSON.parse", 0), 0u) << depth;
        Value_Free(&r);
    }
}

TEST_F(JsonDateTest, StringifyTextsAndRoundTrips) {
    // The slash is escaped too: json-c's default printing writes / as \/, and the writer has to
    // match it.
    EXPECT_EQ(Stringify(Str("a\"b/\n")), "\"a\\\"b\\/\\n\"");
    EXPECT_EQ(Stringify(Num(0.5)), "0.5");
    EXPECT_EQ(Stringify(Kind(KIND_UNDEFINED)), "null");
    EXPECT_EQ(Stringify(Bool(true)), "true");
    RValue none = Call(Global("JSON"), "stringify", {});
    EXPECT_EQ(Show(none), "'null'");
    Value_Free(&none);
    // Arrays write as arrays (holes as null), plain objects their enumerable own members.
    EXPECT_EQ(Stringify(Obj(WithHole())), "[ 1.0, null, 3.0 ]");
    JXObjectBase* o = Plain();
    o->AddReal("x", 1.5, 7);
    // Flags 6 lack the enumerable bit that 7 has, so this member must not appear in the text
    // below.
    o->AddReal("hidden", 2, 6);
    RValue inner = Obj(Make({Str("s"), Num(-3)}));
    o->AddValue("list", &inner, 7);
    EXPECT_EQ(Stringify(Obj(o)), "{ \"x\": 1.5, \"list\": [ \"s\", -3.0 ] }");
    // Text to values and back to the same text, and values to text and back to the same values.
    for (const char* text : {"{ \"a\": [ 1.25, \"q\", { \"b\": [ ] } ], \"c\": -0.5 }", "[ [ [ 0.10000000000000001 ] ] ]"}) {
        RValue v = Parse(text);
        EXPECT_EQ(Stringify(v), text);
    }
    RValue values = Obj(Make({Num(0.1), Num(1e300), Num(-0.0), Str("\xE2\x82\xAC \\ \t")}));
    RValue back = Parse(Stringify(values).c_str());
    ASSERT_TRUE(JS_IsArrayObject(&back));
    // Compares printed forms, since the two arrays are separate objects.
    EXPECT_EQ(Show(back), Show(values));
}

// stringify writes its text straight from the values: for every kind of value it is the text
// json-c prints for the tree the encoder builds, byte for byte.
TEST_F(JsonDateTest, StringifyTextIsJsonCsPrintOfTheTree) {
    // Prints one value both ways: as a json-c tree turned into text, and directly through
    // JS_JsonText. An ASSERT inside a lambda leaves only the lambda, so one bad value does not
    // stop the values after it.
    auto same = [](RValue v, const std::string& label) {
        bool failed = false;
        json_object* tree = JS_JsonFromValue(&v, &failed);
        ASSERT_FALSE(failed) << label;
        // The string json-c returns belongs to the tree, so it is copied before json_object_put
        // releases it.
        const std::string want = json_object_to_json_string(tree);
        json_object_put(tree);
        std::string got;
        ASSERT_TRUE(JS_JsonText(&v, &got)) << label;
        EXPECT_EQ(got, want) << label;
    };
    std::vector<RValue> scalars = {Num(0), Num(-0.0), Num(1), Num(-7), Num(0.37), Num(1e21), Num(1e-7), Num(2.5e-310),
                                   Num(1.7976931348623157e308), Num(123456789012345678.0), Num(0.1 + 0.2), Num(NAN),
                                   Num(INFINITY), Num(-INFINITY), Bool(true), Bool(false), Kind(KIND_UNDEFINED),
                                   Kind(KIND_NULL), Kind(KIND_UNSET), Obj(nullptr)};
    RValue i32 = Kind(KIND_INT32);
    i32.v32 = -123;
    RValue i64 = Kind(KIND_INT64);
    // This is -(2^53 + 1), which no double holds exactly, so a detour through a double on only one
    // of the two paths would change the last digit.
    i64.v64 = -9007199254740993LL;
    RValue ptr = Kind(KIND_PTR);
    ptr.ptr = reinterpret_cast<void*>(0xABCDEF12);
    scalars.insert(scalars.end(), {i32, i64, ptr});
    uint64_t seed = 88172645463325252ull;  // xorshift: reals of every magnitude and sign
    // The seed is fixed, so each run tests the same numbers. Every step gives two reals: its 64
    // bits taken as a double, which may be huge, subnormal or NaN, and a value from 0 to 99.999
    // with at most three decimals.
    for (int i = 0; i < 2000; ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        double d;
        std::memcpy(&d, &seed, sizeof d);
        scalars.push_back(Num(d));
        scalars.push_back(Num(static_cast<double>(seed % 100000) / 1000.0));
    }
    std::string every;  // every byte from 1 to 255
    // Zero is left out because it would end the C string. The bytes from 128 up do not form valid
    // UTF-8 in this order, so both writers must also agree on malformed text.
    for (int c = 1; c < 256; ++c) every += static_cast<char>(c);
    scalars.push_back(Str(every.c_str()));
    scalars.push_back(Str(""));
    scalars.push_back(Str("\xE2\x82\xAC/\\\"x"));
    for (size_t i = 0; i < scalars.size(); ++i) same(scalars[i], "scalar " + std::to_string(i));
    // Containers: empty ones, holes, nesting, members that are not enumerable, an engine array.
    same(Obj(Make({})), "empty array");
    same(Obj(Plain()), "empty object");
    same(Obj(WithHole()), "hole");
    JXObjectBase* o = Plain();
    // The slash in the name checks that member names are escaped the same way as string values.
    o->AddReal("a/b", 1.5, 7);
    o->AddReal("hidden", 2, 6);
    RValue nested = Obj(Make({Obj(Make({})), Obj(Plain()), Str("\n"), Num(3)}));
    o->AddValue("list", &nested, 7);
    same(Obj(o), "object");
    same(Obj(Make({Obj(o), Obj(o), Num(1e100)})), "array of objects");
    RValue engine;
    Value_InitUndefined(&engine);
    // Assigning by index turns the undefined value into an engine array holding 0, 0.5 and 1, a
    // different kind of value from the script array objects that Make builds.
    for (int32_t i = 0; i < 3; ++i) {
        RValue e = Num(i * 0.5);
        Value_AssignIndexed(&engine, &e, i);
    }
    same(engine, "engine array");
    Value_Free(&engine);
}

TEST_F(JsonDateTest, StringifyRefusesCyclesAndRunawayDepth) {
    JXObjectBase* a = Plain();
    JXObjectBase* b = Plain();
    RValue av = Obj(a), bv = Obj(b);
    // The links need the enumerable flag: stringify skips other members and would never walk into
    // the cycle.
    a->AddValue("b", &bv, 7);
    b->AddValue("a", &av, 7);
    RValue r = Call(Global("JSON"), "stringify", {av});
    EXPECT_EQ(r.Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
    EXPECT_EQ(Thrown(), "TypeError: JSON.stringify - cyclic structure");
    JXObjectBase* arr = Make({Num(1)});
    RValue self = Obj(arr);
    // The array becomes its own second element, so the cycle is one step long and runs through an
    // element instead of a member.
    JS_Array_SetElement(JS_Array_Store(arr), 1, &self);
    Call(Global("JSON"), "stringify", {self});
    EXPECT_EQ(Thrown(), "TypeError: JSON.stringify - cyclic structure");
    // The same object twice, side by side, is not a cycle.
    JXObjectBase* shared = Plain();
    shared->AddReal("k", 1, 7);
    EXPECT_EQ(Stringify(Obj(Make({Obj(shared), Obj(shared)}))), "[ { \"k\": 1.0 }, { \"k\": 1.0 } ]");
    EXPECT_EQ(Thrown(), "<none>");
    // An acyclic chain deeper than the writer goes throws instead of exhausting the stack.
    RValue chain = Obj(Plain());
    // Builds from the inside out, each new object wrapping the chain so far. That gives the limit
    // plus 6 nested objects, with no object repeated, so the depth check has to answer and not the
    // cycle check.
    for (int i = 0; i < JS_JSON_MAX_WRITE_DEPTH + 5; ++i) {
        JXObjectBase* next = Plain();
        next->AddValue("n", &chain, 7);
        chain = Obj(next);
    }
    Call(Global("JSON"), "stringify", {chain});
    EXPECT_EQ(Thrown(), "RangeError: JSON.stringify - structure too deep");
}

TEST_F(JsonDateTest, UtcArithmetic) {
    const double nan = std::nan("");
    // Months count from zero, so {2024, 2, 1} is 1 March. Parts out of range carry upward: for 29
    // February 2000 at 25:61:61 and 1001.9 ms, 25 hours reach 1 March 01:00, 61 minutes make it
    // 02:01, 61 seconds 02:02:01, and 1001 ms 02:02:02.001, with the fraction dropped. Years 0 to
    // 99 mean 1900 to 1999, and a missing year counts as 0. The largest valid time is 8.64e15; one
    // millisecond more gives NaN.
    const struct { std::vector<double> parts; double want; } cases[] = {
        {{2000, 0, 1}, 946684800000},           {{2024, 2, 1}, 1709251200000},  // leap day counted
        {{2023, 10, 1}, 1698796800000},         {{99, 0}, Utc({1999, 0, 1})},   // two-digit years
        {{100, 0}, -59011459200000},            {{}, Utc({1900, 0, 1})},
        {{2020, -1, 1}, Utc({2019, 11, 1})},    {{2020, 12, 1}, Utc({2021, 0, 1})},
        {{1970, 0, 1, 0, 0, 0, -1}, -1},        {{1969, 11, 31, 23, 59, 59, 999}, -1},
        {{2000, 1, 29, 25, 61, 61, 1001.9}, Utc({2000, 2, 1, 2, 2, 2, 1})},
        {{1600, 1, 29}, -11670998400000},      {{1900, 1, 29}, Utc({1900, 2, 1})},
        {{275760, 8, 13}, 8.64e15},             {{275760, 8, 13, 0, 0, 0, 1}, nan},
        {{nan, 0}, nan},                        {{2000, INFINITY}, nan},
    };
    for (const auto& c : cases) {
        const double got = Utc(c.parts);
        // NaN is unequal to itself, so an expected NaN needs its own test instead of EXPECT_EQ.
        if (std::isnan(c.want)) EXPECT_TRUE(std::isnan(got)) << c.parts.size();
        else EXPECT_EQ(got, c.want) << (c.parts.empty() ? 0 : c.parts[0]);
    }
    // Rounds down and not towards zero: -1.5 becomes -2, not -1.
    EXPECT_EQ(JS_Date_TimeClip(-1.5), -2);
    uint64_t bits;
    const double invalid = JS_Date_TimeClip(INFINITY);
    // Compares raw bits because isnan would accept any NaN, while this one must have exactly this
    // pattern.
    std::memcpy(&bits, &invalid, sizeof bits);
    EXPECT_EQ(bits, 0x7FFFFFFFFFFFFFFFull);
}

TEST_F(JsonDateTest, ParseTheIsoSubset) {
    // A missing month or day counts as 1, and text without a four-digit year gives 0, not NaN. An
    // offset counts only after three-digit milliseconds: 10:00:00.000+02:00 is 08:00 UTC, but
    // 10:00:00+02:00 stays 10:00. Reading stops at the first part that does not fit and keeps what
    // came before, so a space in place of T drops the time, and "2000-1-05" gives 1 January.
    const struct { const char* text; double want; } cases[] = {
        {"2023-05-07", 1683417600000},                          {"2023-05", 1682899200000},
        {"2023", 1672531200000},                                {"x2023", 0},
        {"202", 0},                                             {"", 0},
        {"2000-01-01T10:00:00.000+02:00", Utc({2000, 0, 1, 8})}, {"2000-01-01T10:00:00+02:00", Utc({2000, 0, 1, 10})},
        {"2000-01-01T10:00:00.250-01:30", Utc({2000, 0, 1, 11, 30, 0, 250})},
        {"2000-01-01T10:00:00.000+02:xx", Utc({2000, 0, 1, 8})}, {"2000-01-01T10:00:00.000Z", Utc({2000, 0, 1, 10})},
        {"2000-01-01T10:30", Utc({2000, 0, 1, 10, 30})},         {"2000-01-01T10", Utc({2000, 0, 1, 10})},
        {"2000-01-01 10:30", Utc({2000, 0, 1})},                 {"2000-1-05", Utc({2000, 0, 1})},
        {"2000-01-01T10:00:00.5", Utc({2000, 0, 1, 10})},
        // Digits of other scripts are no digits.
        {"\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA0", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseDate(c.text), c.want) << c.text;
    JXObjectBase* fromText = NewDate({Str("2023-05-07")});
    EXPECT_EQ(Iso(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(Show(Call(fromText, "toISOString")), "'2023-05-07T00:00:00.000Z'");
}

TEST_F(JsonDateTest, ToIsoStringFields) {
    // Times before 1970 round down to the earlier day, so -1 is the last millisecond of 1969. A
    // minus sign takes one of the four year places, as in -001, and years past 9999 get no plus
    // sign. The 1e18 row lies beyond the valid range but still formats, because a single number is
    // stored unclipped.
    const struct { double t; const char* want; } cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},           {-1, "1969-12-31T23:59:59.999Z"},
        {951782400000, "2000-02-29T00:00:00.000Z"}, {1709251199999, "2024-02-29T23:59:59.999Z"},
        {1698796800000, "2023-11-01T00:00:00.000Z"}, {8.64e15, "275760-09-13T00:00:00.000Z"},
        {-62198755200000, "-001-01-01T00:00:00.000Z"}, {-8.64e15, "-271821-04-20T00:00:00.000Z"},
        {1e18, "31690708-07-05T01:46:40.000Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(Iso(c.t), c.want) << c.t;
    EXPECT_EQ(Thrown(), "<none>");
    // No ISO text for an invalid date, or a year the 32-bit field cannot hold; none for an object
    // without a time value.
    for (double t : {std::nan(""), 1e300}) {
        // The returned text is ignored; only the exception matters here.
        Iso(t);
        EXPECT_EQ(Thrown(), "RangeError: NoMessage") << t;
    }
    Call(JS_Prototypes().datePrototype, "toISOString");
    EXPECT_EQ(Thrown(), "RangeError: NoMessage");
}

TEST_F(JsonDateTest, ConstructorForms) {
    // One number is kept unclipped; components are clipped; a string is parsed.
    RValue out;
    JS_GetOwnProperty(NewDate({Num(8.64e15 + 1)}), &out, "[[PrimitiveValue]]");
    // 8.64e15 + 1 is below 2^53, so a double holds it exactly and the comparison can be exact.
    EXPECT_EQ(out.val, 8.64e15 + 1);
    JS_GetOwnProperty(NewDate({Num(99), Num(11), Num(31)}), &out, "[[PrimitiveValue]]");
    EXPECT_EQ(out.val, Utc({1999, 11, 31}));
    JS_GetOwnProperty(NewDate({Num(275761), Num(0)}), &out, "[[PrimitiveValue]]");
    EXPECT_TRUE(std::isnan(out.val));
    JXObjectBase* now = NewDate({});
    JS_GetOwnProperty(now, &out, "[[PrimitiveValue]]");
    // Sampled after the object is made, so the clock may already have moved to the next second;
    // the tolerance of 2000 ms absorbs that.
    const double before = static_cast<double>(std::time(nullptr)) * 1000;
    EXPECT_NEAR(out.val, before, 2000);
    EXPECT_EQ(std::fmod(out.val, 1000), 0);  // whole seconds
    EXPECT_STREQ(now->ClassName(), "Date");
    EXPECT_EQ(now->Prototype(), JS_Prototypes().datePrototype);
    // Every other method is unimplemented, and calling Date as a function reaches toString.
    for (const char* m : {"getFullYear", "toString", "valueOf", "setUTCDate", "toJSON"}) {
        // One date object serves all the calls. Thrown clears the exception on each pass, so every
        // method has to raise its own.
        Call(now, m);
        EXPECT_EQ(Thrown(), "ReferenceError: unimplemented function") << m;
    }
    RValue r;
    Value_InitUndefined(&r);
    JS_Date_Call(&r, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(Thrown(), "ReferenceError: unimplemented function");
    Value_Free(&r);
}

}  // namespace
}  // namespace scriptlib_test
