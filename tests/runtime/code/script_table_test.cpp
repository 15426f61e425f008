// The script table and code records: names and lookup, constant codes, and records bound to bytecode
// for the interpreter when the compiled binding is off.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "datafile/game_data.h"
#include "runtime/code/code.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/code_format.h"
#include "runtime/code/code_link.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/script.h"
#include "runtime/value/value.h"
#include "runtime/code/variable_names.h"
#include "support/code_load_fixture.h"

using namespace datafile;

namespace {

std::vector<uint8_t> ScriptsFile(const std::vector<std::optional<ScriptRecord>>& scripts) {
    Writer w;
    CodeChunkWriter code(w, true);
    WriteHeader(w, {});
    code.Scripts(scripts);
    return w.Finish();
}

TEST_F(CodeLoadFixture, ScriptNamesAndLookup) {
    ASSERT_TRUE(Load(ScriptsFile({ScriptRecord{"scr_a", 0}, std::nullopt, ScriptRecord{"scr_b", 2}, ScriptRecord{"scr_a", 1}})));
    struct Case {
        int32_t index;
        const char* name;
    };
    for (const Case& c : {Case{-1, "<undefined>"}, Case{1, "<undefined>"}, Case{4, "<undefined>"}, Case{0, "scr_a"},
                          Case{2, "scr_b"}, Case{3, "scr_a"}})
        EXPECT_STREQ(Script_GetName(c.index), c.name) << c.index;
    // Of two slots with one name, the higher wins.
    EXPECT_EQ(Script_Find("scr_a"), 3);
    EXPECT_EQ(Script_Find("SCR_A"), -1);
    EXPECT_EQ(Script_Find(nullptr), -1);
    EXPECT_FALSE(Script_Exists(1));
    EXPECT_TRUE(Script_Exists(2));
    EXPECT_EQ(Script_Count(), 4);
    // A script holding a code index has no text of its own.
    std::unique_ptr<char[]> text(Script_Get(0)->GetText());
    EXPECT_STREQ(text.get(), "");
    // Scripts shadow built-ins of the same name in function lookups.
    int id = -1;
    EXPECT_TRUE(Code_Function_Find("scr_b", &id));
    EXPECT_EQ(id, 100002);
}

TEST_F(CodeLoadFixture, ScriptPrepareStopsOnAnUnboundScript) {
    ASSERT_TRUE(Load(ScriptsFile({ScriptRecord{"scr_a", 0}, ScriptRecord{"scr_far", 77}})));
    EXPECT_FALSE(Script_Prepare());
    EXPECT_EQ(LastError().rfind("COMPILATION ERROR in Script: scr_far\n", 0), 0u) << LastError();
}

TEST_F(CodeLoadFixture, ConstantCodeCopiesItsValueOnEveryRun) {
    CCode code(-1, 0);
    EXPECT_EQ(code.kind, 1);
    EXPECT_EQ(Code_ListCount(), 0);  // unlisted: a negative index
    code.kind = 3;
    Value_AssignString(&code.constant, "constant");
    RValue result;
    Value_InitUndefined(&result);
    Value_AssignString(&result, "previous");
    for (int run = 0; run < 2; ++run) {
        EXPECT_TRUE(Code_Run(nullptr, nullptr, &code, &result, 0));
        ASSERT_EQ(result.Kind(), KIND_STRING);
        EXPECT_STREQ(result.str->text, "constant");
    }
    EXPECT_EQ(code.constant.str->refCount.load(), 2);
    Value_Free(&result);
}

TEST_F(CodeLoadFixture, CodeTableAndList) {
    EXPECT_EQ(Code_Get(Code_Add(-1, 0)), nullptr);
    EXPECT_EQ(Code_Get(-1), nullptr);
    EXPECT_EQ(Code_Get(5), nullptr);
    CodeLink_Create();
    {
        CCode a(0, 0), b(1, 1), far(99, 0);
        EXPECT_EQ(Code_ListCount(), 3);
        EXPECT_EQ(Code_ListHead(), &far);
        EXPECT_EQ(b.kind, 2);
        EXPECT_EQ(b.compiledEntry, CodeLink_Entry(1));
        // An index outside the script table binds to nothing.
        EXPECT_EQ(far.compiledEntry, nullptr);
        EXPECT_TRUE(Code_Run(nullptr, nullptr, &far, nullptr, 0));
    }
    EXPECT_EQ(Code_ListCount(), 0);
    EXPECT_EQ(Code_ListHead(), nullptr);
}

// A script whose code record is bound to a compiled routine runs that routine with its arguments,
// and the arguments are consumed.
TEST_F(CodeLoadFixture, AScriptWhoseCodeIsBoundToARoutineRunsIt) {
    ASSERT_TRUE(Load(ScriptsFile({ScriptRecord{"scr_move", 0}})));
    CScript* s = Script_Get(0);
    ASSERT_NE(s, nullptr);
    delete s->code;
    s->code = new CCode(0, 0);
    ASSERT_EQ(s->code->compiledEntry, CodeLink_Entry(0));
    Calls().clear();
    RValue values[2];
    Value_InitUndefined(&values[0]);
    Value_InitUndefined(&values[1]);
    Value_SetReal(&values[0], 4);
    Value_SetReal(&values[1], 5);
    ScriptArgumentBlock block{2, values};
    RValue result;
    Value_InitUndefined(&result);
    EXPECT_TRUE(Script_Execute(0, nullptr, nullptr, 2, &result, &block));
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].routine, "scr_move");
    EXPECT_EQ(Calls()[0].args, (std::vector<double>{4, 5}));
    EXPECT_EQ(result.val, 2);
    EXPECT_EQ(values[0].Kind(), KIND_UNDEFINED);
    EXPECT_EQ(values[1].Kind(), KIND_UNDEFINED);
}

// With the compiled binding off, records carry the CODE entry's bytecode and run on the interpreter.
TEST_F(CodeLoadFixture, BytecodeBindingForTheInterpreter) {
    static int s_runs;
    static CCode* s_ran;
    s_runs = 0;
    Code_SetCompiledBuild(false);
    Code_SetInterpreter([](CInstance*, CInstance*, CCode* code, RValue*, int) {
        ++s_runs;
        s_ran = code;
    });
    Writer w;
    CodeChunkWriter code(w, true);
    Program p;
    // Two exits: the outer body and the nested one at offset 4 each end at once.
    p.Plain(Instr(0x9D, 2, 0, 0));
    p.Plain(Instr(0x9D, 2, 0, 0));
    WriteHeader(w, {});
    code.Code({{"zsl_Script_outer", p.bytes, 3, static_cast<uint16_t>((5u << 13) | 2u)},
               {"zsl_Script_inner", {}, 1, 1, 0, 4},
               {"zsl_Script_empty", {}}});
    code.Scripts({ScriptRecord{"outer", 0}, ScriptRecord{"inner", 1}, ScriptRecord{"empty", 2}});
    ASSERT_TRUE(Load(w.Finish()));
    CCode* outer = Code_Get(Code_Add(0, 0));
    CCode* inner = Code_Get(Code_Add(1, 0));
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(outer->bytecode, nullptr);
    EXPECT_STREQ(outer->name, "zsl_Script_outer");
    EXPECT_EQ(outer->bytecode->length, 8);
    EXPECT_TRUE(GameData_Contains(outer->bytecode->code));
    EXPECT_EQ(outer->locals, 3u);
    EXPECT_EQ(outer->argumentCount, 2u);
    EXPECT_EQ(outer->codeFlags, 5u);
    EXPECT_EQ(inner->entryOffset, 4u);
    EXPECT_EQ(inner->bytecode->code, outer->bytecode->code);
    EXPECT_TRUE(Code_Run(nullptr, nullptr, outer, nullptr, 1));
    EXPECT_EQ(s_runs, 1);
    EXPECT_EQ(s_ran, outer);

    ASSERT_TRUE(Script_Prepare());
    // The top-level script of a shared body is the one with entry offset 0.
    EXPECT_EQ(Script_FindTopLevel("inner"), Script_Get(0));
    // Under the generational header, locals of a nested function are named through the script
    // that owns its bytecode.
    const char* outerLocals[] = {"a", "b"};
    Code_Variable_AddLocals("zsl_Script_outer", 2, outerLocals);
    g_CodeFormat.generational = true;
    EXPECT_STREQ(Code_Variable_GetName("inner", VARIABLE_SCOPE_LOCAL, 100001), "b");
    EXPECT_STREQ(Code_Variable_GetName("inner", VARIABLE_SCOPE_LOCAL, 100002), "<unknown variable>");
    EXPECT_STREQ(Code_Variable_GetName("nowhere", VARIABLE_SCOPE_LOCAL, 100000), "<unknown variable>");
    g_CodeFormat.generational = false;
    // A script whose bytecode is empty answers true without running.
    RValue result;
    Value_InitUndefined(&result);
    s_runs = 0;
    EXPECT_TRUE(Script_Execute(2, nullptr, nullptr, 0, &result, nullptr));
    EXPECT_EQ(s_runs, 0);
    EXPECT_TRUE(Script_Execute(0, nullptr, nullptr, 0, &result, nullptr));
    EXPECT_EQ(s_runs, 1);

    // Under the generational header the prepare step waits for the debugger, then runs the
    // top-level body of every script that has one (the nested and the empty one run nothing).
    static int s_runsAtWait;
    s_runsAtWait = -1;
    Script_SetStartWait([] { s_runsAtWait = s_runs; });
    g_CodeFormat.generational = true;
    s_runs = 0;
    ASSERT_TRUE(Script_Prepare());
    EXPECT_EQ(s_runsAtWait, 0);
    EXPECT_EQ(s_runs, 1);
    EXPECT_EQ(std::string(s_ran->name), "zsl_Script_outer");
    g_CodeFormat.generational = false;
    Script_SetStartWait(nullptr);
    Code_SetInterpreter(nullptr);
}

TEST_F(CodeLoadFixture, ScriptsHoldTheirSourceWithoutCode) {
    Code_SetCompiledBuild(false);
    Writer w;
    WriteHeader(w, {});
    w.BeginChunk("SCPT");
    w.U32(1);
    Label rec = w.NewLabel();
    w.Offset({rec, 0});
    w.Bind(rec);
    w.String("scr_text");
    w.String("return 1;");
    w.EndChunk();
    ASSERT_TRUE(Load(w.Finish()));
    std::unique_ptr<char[]> text(Script_Get(0)->GetText());
    EXPECT_STREQ(text.get(), "return 1;");
    // Nothing to bind a script to: the start stops.
    EXPECT_FALSE(Script_Prepare());
}

}  // namespace
