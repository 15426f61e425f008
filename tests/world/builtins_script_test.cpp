// Script built-ins: script_execute's argument rules (at most fifteen passed on, argument_count
// set for the call and restored after it, the result 0 when the script sets none), a missing
// script's report, and the names and texts of scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/code_chunks.h"
#include "datafile/header_chunks.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/script.h"
#include "runtime/support/error.h"
#include "runtime/value/value.h"
#include "support/builtin_call.h"
#include "support/code_load_fixture.h"
#include "world/builtins_script.h"

using namespace datafile;

namespace {

struct SeenCall {
    int argc;
    int32_t argumentCount;  // what argument_count reads inside the script
    std::vector<double> args;
};
std::vector<SeenCall>& Seen() {
    static std::vector<SeenCall> seen;
    return seen;
}

// Records what it was given; sets a result only when it was given arguments.
RValue* ScriptRecord_(CInstance*, CInstance*, RValue* result, int argc, RValue** args) {
    SeenCall call{argc, g_ScriptArguments.count, {}};
    for (int i = 0; i < argc; ++i) call.args.push_back(args[i]->Kind() == KIND_NUMBER ? args[i]->val : -1.0);
    Seen().push_back(call);
    if (argc > 0) Value_SetReal(result, 100 + argc);
    return result;
}

class ScriptBuiltins : public CodeLoadFixture {
protected:
    void SetUp() override {
        CodeLoadFixture::SetUp();
        Seen().clear();
        Link().scripts[0].script = ScriptRecord_;
        Writer w;
        CodeChunkWriter code(w, true);
        WriteHeader(w, {});
        code.Scripts({ScriptRecord{"scr_record", 0}});
        ASSERT_TRUE(Load(w.Finish()));
        ASSERT_TRUE(Script_Prepare());
        Script_RegisterResourceBuiltins();
    }
    static RValue Call(const char* name, const std::vector<double>& in) {
        std::vector<RValue> args(in.size());
        for (size_t i = 0; i < in.size(); ++i) {
            Value_InitUndefined(&args[i]);
            Value_SetReal(&args[i], in[i]);
        }
        return Builtin_CallTaking(name, std::move(args));
    }
};

TEST_F(ScriptBuiltins, ExecutePassesAtMostFifteenArgumentsAndRestoresTheCount) {
    struct Case {
        int given;  // arguments after the script index
        int passed;
        double result;
    };
    for (const Case& c : {Case{20, 15, 115}, Case{15, 15, 115}, Case{3, 3, 103}, Case{0, 0, 0}}) {
        Seen().clear();
        std::vector<double> args{0};
        for (int i = 1; i <= c.given; ++i) args.push_back(i);
        // The caller's own argument count, which must be back after the call.
        RValue outer[2];
        Value_InitUndefined(&outer[0]);
        Value_InitUndefined(&outer[1]);
        g_ScriptArguments = {outer, 2};
        RValue r = Call("script_execute", args);
        EXPECT_EQ(g_ScriptArguments.count, 2) << c.given;
        EXPECT_EQ(g_ScriptArguments.values, outer) << c.given;
        g_ScriptArguments = {};
        ASSERT_EQ(Seen().size(), 1u) << c.given;
        EXPECT_EQ(Seen()[0].argc, c.passed) << c.given;
        EXPECT_EQ(Seen()[0].argumentCount, c.passed) << c.given;
        std::vector<double> want;
        for (int i = 1; i <= c.passed; ++i) want.push_back(i);
        EXPECT_EQ(Seen()[0].args, want) << c.given;
        // A script that sets no result leaves the real 0, not undefined.
        EXPECT_EQ(r.Kind(), uint32_t(KIND_NUMBER)) << c.given;
        EXPECT_EQ(r.val, c.result) << c.given;
        Value_Free(&r);
    }
}

TEST_F(ScriptBuiltins, MissingScriptsNamesAndTexts) {
    for (double index : {-1.0, 1.0, 7.0}) {
        Error_Init();
        RValue r = Call("script_execute", {index, 1, 2});
        EXPECT_EQ(r.Kind(), uint32_t(KIND_UNDEFINED)) << index;
        EXPECT_NE(LastError().find("Trying to execute non-existing script."), std::string::npos) << index;
        EXPECT_FALSE(g_ErrorState.fatalShown);
    }
    EXPECT_TRUE(Seen().empty());
    // No argument at all reads no script index.
    Error_Init();
    RValue none = Call("script_execute", {});
    EXPECT_EQ(none.Kind(), uint32_t(KIND_UNDEFINED));
    EXPECT_NE(LastError().find("Trying to execute non-existing script."), std::string::npos);

    struct Case {
        const char* name;
        double index;
        double number;       // for script_exists
        const char* text;    // for the two text built-ins
    };
    for (const Case& c : {Case{"script_exists", 0, 1, nullptr}, Case{"script_exists", 3, 0, nullptr},
                          Case{"script_get_name", 0, 0, "scr_record"}, Case{"script_get_name", 3, 0, "<undefined>"},
                          Case{"script_get_text", 3, 0, ""}}) {
        RValue r = Call(c.name, {c.index});
        if (c.text) EXPECT_EQ(std::string(Value_StringTextOrNull(&r) ? Value_StringTextOrNull(&r) : "<null>"), c.text) << c.name;
        else EXPECT_EQ(r.val, c.number) << c.name;
        Value_Free(&r);
    }
}

}  // namespace
