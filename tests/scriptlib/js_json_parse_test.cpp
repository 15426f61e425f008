// js_json_parse_test.cpp - JSON.parse's own reader set beside the json-c path it stands in for:
// on every text of the table both give the same values (structure, bits, attributes, member maps)
// or the same error, the reader takes the usual documents itself and leaves the rest to json-c
// without a trace, and member names are created in the json-c path's order.
#include <string>

#include "runtime/script/property_iterator.h"
#include "scriptlib/json/js_json.h"
#include "script_library_fixture.h"
#include "support/script_value_compare.h"

namespace scriptlib_test {
namespace {

class JsonParseTest : public ScriptLibraryTest {
protected:
    // "Name: message" of the pending exception (cleared), or "".
    std::string Thrown() {
        if (!JS_ExceptionPending()) return "";
        RValue n, m;
        Value_InitUnset(&n);
        Value_InitUnset(&m);
        JS_GetProperty(JS_Exception().current.obj, &n, "name");
        JS_GetProperty(JS_Exception().current.obj, &m, "message");
        std::string t = std::string(Value_StringTextOrNull(&n) ? Value_StringTextOrNull(&n) : "?") + ": " +
                        (Value_StringTextOrNull(&m) ? Value_StringTextOrNull(&m) : "?");
        JS_ResetExceptionState();
        return t;
    }

    struct Outcome {
        RValue value;
        std::string error;
    };
    // JSON.parse as it runs (the direct reader first), or json-c's path alone.
    Outcome Run(const std::string& text, bool jsonCOnly) {
        Outcome o;
        Value_InitUndefined(&o.value);
        if (jsonCOnly) JS_JsonParseThroughJsonC(text.c_str(), text.size(), &o.value);
        else JS_JsonParse(text.c_str(), text.size(), &o.value);
        o.error = Thrown();
        return o;
    }
    bool Direct(const std::string& text) {
        RValue v;
        Value_InitUndefined(&v);
        const bool taken = JS_JsonParseDirect(text.c_str(), text.size(), &v);
        Value_Free(&v);
        return taken;
    }
    // The names an object lists, in order.
    std::string Keys(const RValue& v) {
        std::string out;
        CPropertyIterator it(v.obj, true);
        RValue name;
        Value_InitUndefined(&name);
        while (it.Next(&name)) {
            out += out.empty() ? "" : ",";
            out += Value_StringTextOrNull(&name);
            Value_Free(&name);
        }
        return out;
    }
};

std::string Nested(int depth, bool objects) {
    std::string t;
    for (int i = 0; i < depth; ++i) t += objects ? "{\"k\":" : "[";
    t += "1";
    for (int i = 0; i < depth; ++i) t += objects ? "}" : "]";
    return t;
}

std::string ManyKeys(int n, bool repeatLast) {
    std::string t = "{";
    for (int i = 0; i < n; ++i) t += "\"key" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    t += repeatLast ? "\"key0\":-1}" : "\"last\":true}";
    return t;
}

// Each text through both paths: the same values or the same error; `direct` says whether the
// reader takes the text itself.
TEST_F(JsonParseTest, EveryTextReadsAsJsonCReadsIt) {
    struct Case {
        std::string text;
        bool direct;
    };
    const Case cases[] = {
        // Scalars at the top, with the spaces JSON allows around them.
        {"1", true}, {" \t\r\n-2.5e-3 \n", true}, {"true", true}, {"false", true}, {"null", true},
        {"\"text\"", true}, {"\"\"", true},
        // json-c's integers: 64-bit, clamped past the range, read back as reals; "-0" is 0.
        {"-0", true}, {"-0.0", true}, {"0", true}, {"123456789012345678", true},
        {"9007199254740993", true}, {"9223372036854775807", true}, {"9223372036854775808", true},
        {"9999999999999999999", true}, {"-9223372036854775808", true}, {"-9223372036854775809", true},
        {"-9999999999999999999", true}, {"18446744073709551616", false}, {"123456789012345678901234567890", false},
        // Reals as strtod reads them, out-of-range ones included.
        {"0.1", true}, {"1e5", true}, {"1E+2", true}, {"-1.5E-5", true}, {"1.7976931348623157e308", true},
        {"1.7976931348623159e308", true}, {"1e400", true}, {"-1e400", true}, {"1e-320", true},
        {"4.9e-324", true}, {"2e-324", true}, {"-1e-400", true}, {"2.2250738585072014e-308", true},
        {"0.30000000000000004441", true},
        // Texts: escapes, code units, pairs, bytes passed through as they are.
        {"\"a\\\"b\\\\c\\/d\\be\\ff\\ng\\rh\\ti\"", true}, {"\"\\u00e9\\u20ac\\u0041\\uffff\"", true},
        {"\"\\ud83d\\ude00 \\uD83D\\uDE00\"", true}, {"\"caf\xC3\xA9 \xF0\x9F\x98\x80\"", true},
        {"\"\xff\xfe raw\"", true},
        // Containers, nesting, the member order, names that mean something to the object model.
        {"[]", true}, {"{}", true}, {"[ ]", true}, {"{ }", true}, {"[1,[2,[3,[]]],{}]", true},
        {"{\"b\":1,\"a\":{\"d\":[true,false,null],\"c\":\"x\"},\"e\":[{\"f\":{}}]}", true},
        {"[{\"id\":1,\"name\":\"n1\"},{\"name\":\"n2\",\"id\":2},{\"id\":3,\"other\":null}]", true},
        {"{\"length\":3,\"0\":\"zero\",\"prototype\":{},\"constructor\":1,\"__proto__\":[],\"\":\"empty\"}", true},
        {"{\"[[Elements]]\":[1],\"[[FunctionPrototype]]\":2}", true},
        {"[ 1 , 2 ,\n3\t]", true}, {"{ \"a\" : 1 , \"b\" :\n2 }", true},
        {ManyKeys(40, false), true},
        {Nested(JS_JSON_MAX_PARSE_DEPTH - 2, false), true}, {Nested(JS_JSON_MAX_PARSE_DEPTH - 3, true), true},
        {Nested(JS_JSON_MAX_PARSE_DEPTH - 1, false), false}, {Nested(JS_JSON_MAX_PARSE_DEPTH, false), false},
        {Nested(JS_JSON_MAX_PARSE_DEPTH + 1, false), false}, {Nested(JS_JSON_MAX_PARSE_DEPTH - 1, true), false},
        {Nested(JS_JSON_MAX_PARSE_DEPTH, true), false}, {std::string(JS_JSON_MAX_PARSE_DEPTH, '[') + std::string(JS_JSON_MAX_PARSE_DEPTH, ']'), false},
        // json-c's own forms, left to it.
        {"[1,]", false}, {"{\"a\":1,}", false}, {"'single'", false}, {"TRUE", false}, {"True", false},
        {"NaN", false}, {"-Infinity", false}, {"01", false}, {"1.", false}, {"[.5]", false}, {"+1", false},
        {"\"a\\u0000b\"", false}, {"\"\\ud800\"", false}, {"\"\\ud800x\"", false}, {"\"\\udc00\"", false},
        {"\"tab\there\"", false}, {"{\"k\\u0065y\":1}", false}, {"{\"a\":1,\"a\":2}", false},
        {"{\"a\":1,\"b\":{\"c\":1},\"a\":3}", false}, {ManyKeys(40, true), false},
        {"\v[1]", false}, {"[1]\v", false}, {"\f1", false},
        // Errors, with json-c's texts and positions.
        {"", false}, {" ", false}, {"[1,2", false}, {"[1] x", false}, {"1 2", false}, {"{} {}", false},
        {"[1,}", false}, {"{\"a\" 1}", false}, {"{1:2}", false}, {"\"open", false}, {"\"\\x\"", false},
        {"[tru]", false}, {"nul", false}, {"-", false}, {"1e", false}, {"1e+", false}, {"[1 2]", false},
        {"{\"a\":}", false}, {"]", false},
    };
    for (const Case& c : cases) {
        Outcome viaJsonC = Run(c.text, true);
        Outcome viaParse = Run(c.text, false);
        EXPECT_EQ(viaParse.error, viaJsonC.error) << c.text;
        EXPECT_EQ(script_compare::Compare(viaParse.value, viaJsonC.value), "") << c.text;
        EXPECT_EQ(Direct(c.text), c.direct) << c.text;
        Value_Free(&viaJsonC.value);
        Value_Free(&viaParse.value);
    }
}

// Member names are numbered as they are first created, and objects list their members in that
// order: the reader creates each key's name after its value's names, as the json-c path does.
TEST_F(JsonParseTest, MemberNamesAreCreatedInTheJsonCPathsOrder) {
    const std::string text = "[{\"zq_outer\":{\"zq_inner\":1,\"zq_second\":[{\"zq_deep\":0}]},\"zq_after\":2},"
                             "{\"zq_after\":1,\"zq_deep\":2,\"zq_outer\":3,\"zq_inner\":4,\"zq_fresh\":5}]";
    ASSERT_TRUE(Direct(text));
    const char* order[] = {"zq_inner", "zq_deep", "zq_second", "zq_outer", "zq_after", "zq_fresh"};
    for (size_t i = 1; i < std::size(order); ++i)
        EXPECT_LT(Code_Variable_Find(nullptr, order[i - 1]), Code_Variable_Find(nullptr, order[i])) << order[i];
    Outcome o = Run(text, false);
    ASSERT_EQ(o.error, "");
    RValue second = JS_Array_Store(o.value.obj)->slots[1];
    EXPECT_EQ(Keys(second), "zq_inner,zq_deep,zq_outer,zq_after,zq_fresh");
    Value_Free(&o.value);
}

// A text left to json-c leaves no name behind that json-c would not create: not on an error
// after valid members, and not for the members of a value a repeated key drops.
TEST_F(JsonParseTest, TextsLeftToJsonCCreateNoNamesOfTheirOwn) {
    Outcome failed = Run("[{\"zq_before_error\":{\"zq_nested\":1}}, x]", false);
    EXPECT_EQ(failed.error.rfind("SyntaxError: JSON.parse - ", 0), 0u) << failed.error;
    EXPECT_EQ(Code_Variable_Find(nullptr, "zq_before_error"), -1);
    EXPECT_EQ(Code_Variable_Find(nullptr, "zq_nested"), -1);
    Outcome repeated = Run("{\"a\":{\"zq_dropped\":1},\"a\":2,\"zq_kept\":3}", false);
    EXPECT_EQ(repeated.error, "");
    EXPECT_EQ(Code_Variable_Find(nullptr, "zq_dropped"), -1);
    EXPECT_GE(Code_Variable_Find(nullptr, "zq_kept"), 0);
    EXPECT_EQ(Keys(repeated.value), "a,zq_kept");
    EXPECT_EQ(Prop(repeated.value.obj, "a"), "2");
    Value_Free(&repeated.value);
}

}  // namespace
}  // namespace scriptlib_test
