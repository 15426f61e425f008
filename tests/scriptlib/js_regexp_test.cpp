// js_regexp_test.cpp - RegExp construction (flags, copies, rejected patterns), exec with byte
// offsets and the lastIndex rules, test and toString.
#include "scriptlib/js_string_fixture.h"

namespace {

using namespace scriptlib_test;

class JsRegExpTest : public JsStringTest {
protected:
    std::string Construct(std::vector<RValue> args) {
        RValue out;
        Value_InitUndefined(&out);
        JS_RegExp_Construct(&out, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
        const std::string e = Error();
        if (!e.empty()) return "!" + e + (out.Kind() == KIND_UNDEFINED ? "" : " (and an object)");
        return Shown(Call(out.obj, "toString"));
    }
    std::string Exec(JXObjectBase* re, const char* subject) {
        RValue r = Call(re, "exec", {Str(subject)});
        std::string text = Error();
        if (!text.empty()) return "!" + text;
        if (r.Kind() == KIND_OBJECT) text = Show(r) + " index " + Prop(r.obj, "index") + " input " + Prop(r.obj, "input");
        else text = Show(r);
        return text + " last " + Prop(re, "lastIndex");
    }
};

TEST_F(JsRegExpTest, Construction) {
    struct Case { std::vector<RValue> args; const char* want; };
    const std::vector<Case> cases = {
        {{}, "'//'"},
        {{Str("a"), Str("gim")}, "'/a/gim'"},
        {{Str("a"), Str("mi")}, "'/a/im'"},
        {{Num(12)}, "'/12/'"},
        {{Str("a"), Str("gg")}, "!SyntaxError: malformed flags in RegExp"},
        {{Str("a"), Str("x")}, "!SyntaxError: malformed flags in RegExp"},
        // The engine's own text; no half-made RegExp is left for later use.
        {{Str("("), Str("")}, "!SyntaxError: missing closing parenthesis"},
        {{Str("a{2,1}")}, "!SyntaxError: numbers out of order in {} quantifier"},
    };
    for (const Case& c : cases) EXPECT_EQ(Construct(c.args), c.want);

    JXObjectBase* ab = Re("ab", "g");
    EXPECT_EQ(Construct({Obj(ab)}), "'/ab/g'");
    EXPECT_EQ(Construct({Obj(ab), Str("i")}), "!TypeError: flags is not undefined at RegExp construction");
    EXPECT_EQ(Prop(ab, "source"), "'ab'");
    EXPECT_EQ(Prop(ab, "global"), "true");
    EXPECT_EQ(Prop(ab, "ignoreCase"), "false");
    EXPECT_EQ(Prop(ab, "lastIndex"), "0");
    EXPECT_EQ(ab->Prototype(), JS_Prototypes().regexpPrototype);

    // Called as a function, the constructor makes a new RegExp too.
    JXObjectBase* ctor = GlobalObject("RegExp");
    ASSERT_NE(ctor, nullptr);
    RValue x = Str("x"), made;
    Value_InitUndefined(&made);
    static_cast<CScriptRef*>(ctor)->nativeRoutine(&made, nullptr, nullptr, 1, &x);
    ASSERT_EQ(made.Kind(), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_STREQ(made.obj->ClassName(), "RegExp");
    // RegExp.prototype passes the class test and has no properties of its own.
    EXPECT_EQ(Shown(Call(JS_Prototypes().regexpPrototype, "toString", {})), "'//'");
}

TEST_F(JsRegExpTest, ExecReportsByteOffsetsAndGroups) {
    EXPECT_EQ(Exec(Re(""), "abc"), "[''] index 0 input 'abc' last 0");
    EXPECT_EQ(Exec(Re("b"), "\xC3\xA9" "b"), "['b'] index 2 input '\xC3\xA9" "b' last 3");  // bytes, not units
    // Group 2 took no part and lies at or past the pair count: undefined.
    EXPECT_EQ(Exec(Re("(a)(b)?"), "xa"), "['a','a',u] index 1 input 'xa' last 2");
    // A group below the pair count that took no part is the empty text.
    EXPECT_EQ(Exec(Re("(x)?(a)"), "a"), "['a','','a'] index 0 input 'a' last 1");
    EXPECT_EQ(Exec(Re("z"), "abc"), "n last 0");
    EXPECT_EQ(Exec(Re("A", "i"), "xa"), "['a'] index 1 input 'xa' last 2");
    EXPECT_EQ(Exec(Re("^b", "m"), "a\nb"), "['b'] index 2 input 'a\nb' last 3");
    EXPECT_EQ(Exec(Re("^b"), "a\nb"), "n last 0");
    // The script language's escapes: \u and \x with hex digits.
    EXPECT_EQ(Exec(Re("\\u00e9"), "x\xE9"), "['\xE9'] index 1 input 'x\xE9' last 2");
    EXPECT_EQ(Exec(Re("[^]"), "q"), "['q'] index 0 input 'q' last 1");

    JXObjectBase* o = Re("o", "g");
    EXPECT_EQ(Exec(o, "foo"), "['o'] index 1 input 'foo' last 2");
    EXPECT_EQ(Exec(o, "foo"), "['o'] index 2 input 'foo' last 3");
    EXPECT_EQ(Exec(o, "foo"), "n last 0");
    EXPECT_EQ(Exec(o, "foo"), "['o'] index 1 input 'foo' last 2");

    // A lastIndex beyond the text fails a global exec and resets it; a non-global one ignores it.
    RValue far = Num(10);
    JS_Put(o, &far, "lastIndex", true);
    EXPECT_EQ(Exec(o, "foo"), "n last 0");
    JXObjectBase* plain = Re("o");
    JS_Put(plain, &far, "lastIndex", true);
    EXPECT_EQ(Exec(plain, "foo"), "['o'] index 1 input 'foo' last 2");

    // RegExp.prototype has no compiled pattern: a failed match.
    EXPECT_EQ(Shown(Call(JS_Prototypes().regexpPrototype, "exec", {Str("a")})), "n");
    EXPECT_EQ(Shown(Call(Plain(), "toString")), "'[object Object]'");
    RValue fn;
    Value_InitUnset(&fn);
    JS_GetProperty(o, &fn, "exec");
    RValue r;
    Value_InitUndefined(&r);
    JS_CallScriptFunction(Plain(), &r, fn.obj, 1, &far);
    EXPECT_EQ(Error(), "TypeError: NoMessage");
}

TEST_F(JsRegExpTest, TestNeverMovesLastIndex) {
    JXObjectBase* g = Re("o", "g");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Shown(Call(g, "test", {Str("foo")})), "true");
    EXPECT_EQ(Prop(g, "lastIndex"), "0");
    RValue at = Num(2);
    JS_Put(g, &at, "lastIndex", true);
    EXPECT_EQ(Shown(Call(g, "test", {Str("fox")})), "false");  // searches from byte 2 on
    at = Num(4);
    JS_Put(g, &at, "lastIndex", true);
    EXPECT_EQ(Shown(Call(g, "test", {Str("foo")})), "false");
    EXPECT_EQ(Prop(g, "lastIndex"), "4");
    EXPECT_EQ(Shown(Call(Re("x"), "test", {Str("abc")})), "false");
}

TEST_F(JsRegExpTest, StartAnchoredPatternsStillTryEveryStart) {
    // \G holds only at the search's start: a failed search from one start says nothing of the
    // next, so these patterns keep the start-by-start walk.
    EXPECT_EQ(Exec(Re("\\Ga"), "xa"), "['a'] index 1 input 'xa' last 2");
    EXPECT_EQ(Exec(Re("(*COMMIT)a"), "xa"), "['a'] index 1 input 'xa' last 2");
}

}  // namespace
