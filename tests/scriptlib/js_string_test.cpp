// js_string_test.cpp - String wrappers (UTF-16 length and position properties), the methods that
// take no pattern, String.fromCharCode and the String constructor.
#include "runtime/script/property_iterator.h"
#include "scriptlib/js_string_fixture.h"

namespace {

using namespace scriptlib_test;

const double kInf = INFINITY;

TEST_F(JsStringTest, WrapperCountsUTF16PositionsAndAnswersThem) {
    JXObjectBase* s = S("h\xC3\xA9llo");
    EXPECT_EQ(Own(s, "length"), "5");
    EXPECT_EQ(Prop(s, "1"), "'\xC3\xA9'");
    EXPECT_EQ(Prop(s, "4"), "'o'");
    for (const char* absent : {"5", "01", "-1", "1.0"}) EXPECT_NE(Prop(s, absent).front(), '\'') << absent;
    EXPECT_EQ(Own(s, "01"), "_");
    EXPECT_EQ(Own(s, "5"), "_");  // past the text: no own property
    EXPECT_EQ(Shown(Call(s, "hasOwnProperty", {Str("4")})), "true");
    EXPECT_EQ(Shown(Call(s, "hasOwnProperty", {Str("5")})), "false");
    RValue own;
    JS_GetOwnProperty(s, &own, "1");
    EXPECT_EQ(own.flags, static_cast<uint32_t>(PROP_ENUMERABLE));  // read-only position

    CPropertyIterator it(s);
    std::string names;
    for (RValue n; it.Next(&n); Value_Free(&n)) names += std::string(Value_StringTextOrNull(&n)) + ",";
    EXPECT_EQ(names, "0,1,2,3,4,");

    // Positions are answered from the text, not held as members: the listings still show them.
    EXPECT_EQ(Shown(Call(s, "propertyIsEnumerable", {Str("2")})), "1");
    // Long runs of ASCII beside two-, three- and four-byte characters count exactly.
    EXPECT_EQ(Own(S("abcdefgh\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" "abcdefghijklmnop"), "length"), "28");

    JXObjectBase* astral = S("a\xF0\x9F\x98\x80" "b");  // a, U+1F600, b
    EXPECT_EQ(Own(astral, "length"), "4");
    EXPECT_EQ(Shown(Call(astral, "charCodeAt", {Num(1)})), "55357");  // 0xD83D
    EXPECT_EQ(Shown(Call(astral, "charCodeAt", {Num(2)})), "56832");  // 0xDE00
    EXPECT_EQ(Shown(Call(astral, "charAt", {Num(1)})), "'\xED\xA0\xBD'");  // the lone high surrogate
    EXPECT_EQ(Shown(Call(astral, "slice", {Num(1), Num(3)})), "'\xF0\x9F\x98\x80'");

    JXObjectBase* cyrillic = S("\xD0\xBF\xD1\x80\xD0\xB8");  // три letters: п р и
    EXPECT_EQ(Own(cyrillic, "length"), "3");
    EXPECT_EQ(Shown(Call(cyrillic, "charAt", {Num(2)})), "'\xD0\xB8'");
    EXPECT_EQ(Own(S(""), "length"), "0");
}

TEST_F(JsStringTest, MethodsWithoutPatterns) {
    struct Case { const char* text; const char* method; std::vector<RValue> args; const char* want; };
    const std::vector<Case> cases = {
        {"abc", "charAt", {Num(-1)}, "''"},
        {"abc", "charAt", {Num(99)}, "''"},
        {"abc", "charAt", {}, "'a'"},
        {"abc", "charCodeAt", {Num(99)}, "0"},
        {"abc", "charCodeAt", {Num(kInf)}, "0"},
        {"ab", "concat", {Str("c"), Num(1), Kind(KIND_NULL)}, "'abc1null'"},
        {"abcabc", "indexOf", {Str("c"), Num(3)}, "5"},
        {"abcabc", "indexOf", {Str(""), Num(99)}, "6"},
        {"abcabc", "indexOf", {Str("c"), Num(-5)}, "2"},
        {"abcabc", "indexOf", {Str("x")}, "-1"},
        {"h\xC3\xA9llo", "indexOf", {Str("l")}, "2"},  // positions count UTF-16 units
        {"abcabc", "lastIndexOf", {Str("abd")}, "-1"},
        {"abcabc", "lastIndexOf", {Str("b"), Num(3)}, "1"},
        {"abcabc", "lastIndexOf", {Str("a"), Num(-1)}, "-1"},
        {"abcabc", "lastIndexOf", {Str("bc")}, "4"},
        {"abcabc", "lastIndexOf", {Str("")}, "6"},
        {"a", "localeCompare", {Str("b")}, "-1"},
        {"\xC3\xA9", "localeCompare", {Str("z")}, "1"},
        {"x", "localeCompare", {Str("x")}, "0"},
        {"abc", "slice", {Num(-2)}, "'bc'"},
        {"abc", "slice", {Num(2), Num(1)}, "''"},
        {"abc", "slice", {Num(-99), Num(-1)}, "'ab'"},
        {"abc", "slice", {Num(1), Kind(KIND_UNDEFINED)}, "'bc'"},
        {"abc", "substring", {Num(2), Num(0)}, "'ab'"},
        {"abc", "substring", {Num(kInf)}, "'abc'"},  // Infinity becomes -2^31 and clamps to 0
        {"abc", "substring", {Num(1), Num(kInf)}, "'a'"},
        {"abc", "substring", {Num(-3), Num(99)}, "'abc'"},
        {"AbC\xC3\x89", "toLowerCase", {}, "'abc\xC3\xA9'"},
        {"abc\xC3\xA9", "toUpperCase", {}, "'ABC\xC3\x89'"},
        {"\xC7\x85", "toUpperCase", {}, "'\xC7\x84'"},  // U+01C5 takes the simple one-code-point mapping
        {"\xC4\xB0", "toLowerCase", {}, "'i'"},         // U+0130: one code point, no combining dot
        {" \tx \xE2\x80\xA9", "trim", {}, "'x'"},        // U+2029 is trimmed
        {"\x0Bx", "trim", {}, "'\x0Bx'"},                // U+000B is not
        {"x\xEF\xBB\xBF", "trim", {}, "'x\xEF\xBB\xBF'"},  // nor U+FEFF
        {"   ", "trim", {}, "''"},
        {"", "trim", {}, "''"},
        {"x", "toLocaleUpperCase", {}, "!ReferenceError: unimplemented function"},
        {"x", "toLocaleLowerCase", {}, "!ReferenceError: unimplemented function"},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.text, c.method, c.args), c.want) << c.text << "." << c.method;
}

TEST_F(JsStringTest, FromCharCode) {
    JXObjectBase* string = GlobalObject("String");
    ASSERT_NE(string, nullptr);
    struct Case { std::vector<RValue> codes; const char* want; };
    const std::vector<Case> cases = {
        {{Num(72), Num(105)}, "'Hi'"},
        {{Num(0xD83D), Num(0xDE00)}, "'\xF0\x9F\x98\x80'"},
        {{Num(0xD83D), Num(65)}, "'A'"},  // a high surrogate without its partner is dropped
        {{Num(0xD83D)}, "'\xED\xA0\xBD'"},  // ... unless it is the last
        {{Num(0xDE00)}, "'\xED\xB8\x80'"},  // a lone low surrogate stands
        {{Num(65), Num(0), Num(66)}, "'A'"},
        {{Num(0xE000)}, "'\xEE\x80\x80'"},
        {{Num(0xE000), Num(65)}, "'\xEE\x80\x80" "A'"},
        {{Num(0x7F)}, "'\x7F'"},
        {{Num(65 + 65536), Num(-65471)}, "'AA'"},  // low 16 bits
        {{Num(kInf), Num(66)}, "''"},
        {{Str("66")}, "'B'"},
        {{}, "''"},
    };
    for (const Case& c : cases) EXPECT_EQ(Shown(Call(string, "fromCharCode", c.codes)), c.want);
}

TEST_F(JsStringTest, ConstructorAndValueOf) {
    JXObjectBase* string = GlobalObject("String");
    ASSERT_NE(string, nullptr);
    auto* ref = static_cast<CScriptRef*>(string);
    RValue r;
    Value_InitUndefined(&r);
    ref->nativeRoutine(&r, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(Shown(r), "''");
    RValue u = Kind(KIND_UNDEFINED);
    Value_InitUndefined(&r);
    ref->nativeRoutine(&r, nullptr, nullptr, 1, &u);
    EXPECT_EQ(Shown(r), "'undefined'");

    RValue made;
    Value_InitUndefined(&made);
    RValue n = Num(12);
    ref->construct(&made, string, nullptr, 1, &n);
    ASSERT_EQ(made.Kind(), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_STREQ(made.obj->ClassName(), "String");
    EXPECT_EQ(Shown(Call(made.obj, "valueOf")), "'12'");
    EXPECT_EQ(Own(made.obj, "length"), "2");
    ref->construct(&made, string, nullptr, 0, nullptr);
    EXPECT_EQ(Own(made.obj, "length"), "0");

    JXObjectBase* proto = JS_Prototypes().stringPrototype;
    EXPECT_EQ(Shown(Call(proto, "toString")), "!TypeError: NoMessage");
    EXPECT_EQ(Own(proto, "length"), "0");
    // valueOf called on a String object other than the one it was read from.
    RValue fn;
    Value_InitUnset(&fn);
    JS_GetProperty(proto, &fn, "valueOf");
    RValue result;
    Value_InitUndefined(&result);
    JS_CallScriptFunction(S("x"), &result, fn.obj, 0, nullptr);
    EXPECT_EQ(Shown(result), "'x'");
    // Methods read a self that is no String object through its own text.
    JS_GetProperty(proto, &fn, "charAt");
    RValue one = Num(1);
    JS_CallScriptFunction(Plain(), &result, fn.obj, 1, &one);
    EXPECT_EQ(Shown(result), "'o'");  // of "[object Object]"
}

}  // namespace
