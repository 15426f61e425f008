// js_string_pattern_test.cpp - match, search, replace (texts, functions, $-expansions, every
// match of a global pattern, empty matches between whole characters) and split (texts, limits,
// RegExps with groups); positions are byte offsets.
#include "scriptlib/js_string_fixture.h"

namespace {

using namespace scriptlib_test;

class JsStringPatternTest : public JsStringTest {
protected:
    RValue R(const char* pattern, const char* flags = nullptr) { return Obj(Re(pattern, flags)); }
};

// Replacement functions: their arguments joined, a number, undefined.
void JoinArgs(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    std::string t = "<";
    for (int32_t i = 0; i < argc; ++i) {
        RValue text;
        Value_InitUndefined(&text);
        F_JS_ToString(&text, &args[i]);
        t += std::string(i ? "|" : "") + Value_StringTextOrNull(&text);
        Value_Free(&text);
    }
    Value_AssignString(result, (t + ">").c_str());
}
void AnswerNumber(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { Value_SetReal(result, 2.5); }
void AnswerUndefined(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { Value_Free(result); }

TEST_F(JsStringPatternTest, MatchAndSearch) {
    struct Case { const char* text; const char* method; std::vector<RValue> args; const char* want; };
    const std::vector<Case> cases = {
        {"aaa", "match", {R("x*", "g")}, "['','','','']"},
        {"abc", "match", {R("z", "g")}, "n"},
        {"abc", "match", {Str("b")}, "['b']"},
        {"a1b2", "match", {R("\\d", "g")}, "['1','2']"},
        {"ab", "match", {R("(?=b)", "g")}, "['']"},  // one empty match, found once
        {"\xC3\xA9\xE2\x82\xAC", "match", {R("x*", "g")}, "['','','']"},  // one per character boundary
        {"abc", "match", {}, "['']"},
        {"abc", "match", {Str("(")}, "!SyntaxError: missing closing parenthesis"},
        {"h\xC3\xA9llo", "search", {Str("l")}, "3"},  // bytes
        {"abc", "search", {Str("z")}, "-1"},
        {"abc", "search", {R("c", "g")}, "2"},
        {"xa", "search", {R("\\Ga")}, "1"},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.text, c.method, c.args), c.want) << c.text << "." << c.method;

    RValue r = Call(S("abc"), "match", {Str("b")});
    ASSERT_EQ(r.Kind(), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_EQ(Prop(r.obj, "index"), "1");
    JXObjectBase* digits = Re("\\d", "g");
    Call(S("a1b2"), "match", {Obj(digits)});
    EXPECT_EQ(Prop(digits, "lastIndex"), "0");
    RValue at = Num(1);
    JS_Put(digits, &at, "lastIndex", true);
    Call(S("a1b2"), "search", {Obj(digits)});
    EXPECT_EQ(Prop(digits, "lastIndex"), "1");  // search neither reads nor writes it
}

TEST_F(JsStringPatternTest, ReplaceWithTexts) {
    struct Case { const char* text; std::vector<RValue> args; const char* want; };
    const std::vector<Case> cases = {
        {"a-b-c", {Str("-"), Str("+")}, "'a+b-c'"},
        {"abc", {Str("b"), Str("[$`|$&|$']")}, "'a[a|b|c]c'"},
        {"abc", {Str("b"), Str("$$")}, "'a$c'"},
        {"abc", {Str("b"), Str("x$")}, "'ax$c'"},
        {"abc", {Str("b"), Str("$1$x")}, "'a$1$xc'"},  // a text pattern has no groups
        {"abc", {Str("z"), Str("x")}, "'abc'"},
        {"abc", {Str(""), Str("x")}, "'xabc'"},
        {"abc", {R("x*", "g"), Str("-")}, "'-a-b-c-'"},
        {"2024-01", {R("(\\d+)-(\\d+)"), Str("$2/$1")}, "'01/2024'"},
        {"abc", {R("z"), Str("x")}, "'abc'"},
        {"abc", {R("b"), Str("[$0]")}, "'a[b]c'"},
        {"abc", {R("b"), Str("[$`|$&|$'|$$|$")}, "'a[a|b|c|$|$c'"},
        {"abc", {R("(b)"), Str("[$2|$9|$q]")}, "'a[||$q]c'"},  // groups past the pair count give nothing
        {"abc", {R("(b)"), Str("$10")}, "'ab0c'"},  // two pairs: $1 then the digit 0
        {"abcdefghijk", {R("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)"), Str("$11-$10-$1x")}, "'k-j-ax'"},
        {"abcdefghij", {R("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)"), Str("[$12]")}, "'[]'"},  // group 12 >= rc
        {"ab", {R("(?=b)", "g"), Str("-")}, "'a-b'"},
        {"a.b.c", {R("\\.", "g"), Str("")}, "'abc'"},
        {"\xC3\xA9" "b\xC3\xA9", {R("b"), Str("[$`]")}, "'\xC3\xA9[\xC3\xA9]\xC3\xA9'"},
        // Empty matches step over whole characters (two, three and four bytes).
        {"\xC3\xA9", {R("x*", "g"), Str("-")}, "'-\xC3\xA9-'"},
        {"a\xE2\x82\xAC" "b\xF0\x9F\x98\x80", {R("x*", "g"), Str("-")}, "'-a-\xE2\x82\xAC-b-\xF0\x9F\x98\x80-'"},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.text, "replace", c.args), c.want) << c.text;

    // A global replace replaces every match and leaves lastIndex at 0; match finds them all.
    JXObjectBase* a = Re("a", "g");
    const std::string many(150, 'a');
    EXPECT_EQ(Run(many.c_str(), "replace", {Obj(a), Str("b")}), "'" + std::string(150, 'b') + "'");
    EXPECT_EQ(Prop(a, "lastIndex"), "0");
    RValue all = Call(S(many.c_str()), "match", {Obj(Re("a", "g"))});
    ASSERT_EQ(all.Kind(), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_EQ(JS_Array_Store(all.obj)->slotCount, 150);
}

TEST_F(JsStringPatternTest, ReplaceWithFunctions) {
    RValue join = Obj(Fn(JoinArgs));
    struct Case { const char* text; std::vector<RValue> args; const char* want; };
    const std::vector<Case> cases = {
        // The search text, its byte offset and the subject.
        {"\xC3\xA9-b", {Str("-"), join}, "'\xC3\xA9<-|2|\xC3\xA9-b>b'"},
        // The pairs' texts, the match's byte offset and the subject.
        {"x12y", {R("(\\d)(\\d)"), join}, "'x<12|1|2|1|x12y>y'"},
        {"a1b2", {R("\\d", "g"), join}, "'a<1|1|a1b2>b<2|3|a1b2>'"},
        {"xa", {R("(a)(b)?"), join}, "'x<a|a|1|xa>'"},  // only the pairs the match set
        // A number's display text is the runtime's, two decimals.
        {"abc", {Str("b"), Obj(Fn(AnswerNumber))}, "'a2.50c'"},
        {"abc", {R("b"), Obj(Fn(AnswerNumber))}, "'a2.50c'"},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.text, "replace", c.args), c.want) << c.text;

    // An undefined answer has no display text: the runtime error of adding undefined to a text.
    EXPECT_THROW(Call(S("abc"), "replace", {Str("b"), Obj(Fn(AnswerUndefined))}), ProcessExited);
    EXPECT_NE(LastError().find("unable to add undefined to a string"), std::string::npos);
}

TEST_F(JsStringPatternTest, Split) {
    struct Case { const char* text; std::vector<RValue> args; const char* want; };
    const std::vector<Case> cases = {
        {"a,b,,c", {Str(",")}, "['a','b','','c']"},
        {"a,b,c", {Str(","), Num(2)}, "['a','b']"},
        {"a,b,c", {Str(","), Num(0)}, "[]"},
        {"a,b,c", {Str(","), Num(4294967295.0)}, "['a','b','c']"},  // 2^31 and more: no limit
        {"a,b,c", {Str(","), Kind(KIND_UNDEFINED)}, "['a','b','c']"},
        {"abc", {}, "['abc']"},
        {"abc", {Str("")}, "['a','b','c']"},
        {"\xC3\xA9", {Str("")}, "['\xC3','\xA9']"},  // one piece per byte
        {"", {Str(",")}, "['']"},
        {"", {Str("")}, "[]"},
        {"a,,", {Str(",,")}, "['a','']"},
        {"a1b2c", {R("\\d")}, "['a','b','c']"},
        {"a1b", {R("(\\d)")}, "['a','1','b']"},
        {"ax1yb", {R("x(\\d)y")}, "['a','1','b']"},
        {"a1b2c", {R("(\\d)"), Num(2)}, "['a','1']"},
        {"abc", {R("x*")}, "['a','b','c']"},
        {"\xC3\xA9\xE2\x82\xAC", {R("x*")}, "['\xC3\xA9','\xE2\x82\xAC']"},  // whole characters
        {"a1", {R("\\d")}, "['a','']"},
        {"a1b", {R("(x)?\\d")}, "['a','b']"},         // the unset last group is no pair
        {"a1b", {R("(x)?(\\d)")}, "['a','','1','b']"},  // an unset group below the pair count is ''
        {"abc", {R("z")}, "['abc']"},
        {"", {R("x")}, "['']"},
        {"", {R("x*")}, "[]"},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.text, "split", c.args), c.want) << c.text;
}

}  // namespace
