// Loading the code chunks from written data files: occurrence patching, binding of the compiled code's
// name tables, running the bound routines, fatal unknown names, and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "datafile/game_data.h"
#include "runtime/support/console.h"
#include "runtime/code/code.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/code_format.h"
#include "runtime/code/constants.h"
#include "runtime/code/code_link.h"
#include "runtime/support/error.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/script.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_state.h"
#include "runtime/object/object.h"
#include "runtime/object/script_ref.h"
#include "runtime/value/value.h"
#include "runtime/code/variable_names.h"
#include "runtime/code/variables.h"
#include "runtime/object/variable_map.h"
#include "support/code_load_fixture.h"

using namespace datafile;

namespace {

// A small game in the newer format: two code entries, chains of one function and two variables.
struct StandardGame {
    // The writer has to be declared before the chunk writer, because members are initialised in
    // declaration order and code takes w in its initialiser.
    Writer w;
    CodeChunkWriter code{w, true};
    Program body, event;
    // An occurrence is a code entry index and the byte offset of an instruction in that entry. The
    // order of a list is the order in which its chain is walked.
    std::vector<Occurrence> fnA, global0, inst1;
    std::vector<uint8_t> untouchedFnB;  // expected words where the count-0 record points
    std::vector<uint8_t> bytes;

    explicit StandardGame(uint32_t optionFlags = 2) {
        WriteHeader(w, HeaderInfo{15, 2, optionFlags, "Test"});
        // The calls of fn_a and the pushes of g0 are spread over both programs, so their chains
        // have to cross from code entry 0 into entry 1.
        fnA.push_back({0, body.Call()});
        global0.push_back({0, body.PushVar(0xA0000000u)});
        fnA.push_back({0, body.Call()});
        inst1.push_back({0, body.PushVar(0x30000000u)});
        fnA.push_back({1, event.Call()});
        global0.push_back({1, event.PushVar(0x50000000u)});
        code.Code({{"zsl_Script_scr_move", body.bytes}, {"zsl_Object_obj_player_Step_0", event.bytes}});
        // fn_b has an empty chain, and its first offset is overridden with 0xffffff00, far outside
        // the file. The load succeeds only if a count of zero keeps that offset from being
        // followed.
        code.Func({{"fn_a", fnA}, {"fn_b", {}, std::nullopt, 0xffffff00u}}, {{"scr_move", {"i", "j"}}});
        // The three numbers are the global, instance and local counts. In the records, scope -5
        // marks a global and -1 an instance variable, followed by the slot; the built-in x carries
        // -6 in both places.
        code.Vari(1, 2, 2, {{"g0", -5, 0, global0}, {"inst_a", -1, 1, inst1}, {"x", -6, -6, {}}});
        // Script slot 1 is left empty. It still counts, so scr_init has index 2 and Script_Count
        // gives 3.
        code.Scripts({ScriptRecord{"scr_move", 0}, std::nullopt, ScriptRecord{"scr_init", 2}});
        code.CodeList("GLOB", {1});
        code.CodeList("ZPEN", {2});
        bytes = w.Finish();
    }
    // Gives the file position of the instruction word; the operand that the load patches lies 4
    // bytes further on.
    size_t At(const Occurrence& o) { return w.PositionOf(code.At(o)); }
};

TEST_F(CodeLoadFixture, LoadPatchesChainsAndBindsTheLink) {
    StandardGame g;
    ASSERT_TRUE(Load(g.bytes));
    int fnA = -1;
    ASSERT_TRUE(Code_Function_Find("fn_a", &fnA));
    // All three calls must hold the same function index, which shows that the walk reached the end
    // of the chain in the second code entry.
    for (const Occurrence& o : g.fnA) EXPECT_EQ(WordAt(g.At(o) + 4), static_cast<uint32_t>(fnA));
    // Variable references keep their top 4 bits and take the id's low 28 bits.
    EXPECT_EQ(WordAt(g.At(g.global0[0]) + 4), 0xA0000000u | 100000u);
    // Worked through: id 100000 is 0x186A0, so the operand that began with nibble 5 ends as
    // 0x500186A0. This push is in the second code entry, the one before it in the first.
    EXPECT_EQ(WordAt(g.At(g.global0[1]) + 4), 0x50000000u | 100000u);
    EXPECT_EQ(WordAt(g.At(g.inst1[0]) + 4), 0x30000000u | 100001u);
    // The instruction words themselves are untouched in the newer format.
    EXPECT_EQ(WordAt(g.At(g.fnA[0])), Instr(0xD9, 2) | (1u << 30));

    // Built-in names: a built-in's index, a script's 100000 + index, -1 for an unknown name.
    CompiledCodeLink* link = CodeLink_Get();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->builtinNames[0]->id, 1);
    EXPECT_EQ(link->builtinNames[1]->id, 100000);
    EXPECT_EQ(link->builtinNames[2]->id, -1);
    // Variable names: slot names keep 100000 + slot, built-in variables their id, new names follow.
    EXPECT_EQ(link->variableNames[0]->id, 100000);
    EXPECT_EQ(link->variableNames[1]->id, 100001);
    EXPECT_EQ(link->variableNames[2]->id, 0);
    EXPECT_EQ(link->variableNames[3]->id, 100002);
    // The link's instance names are defined as instance slots, its globals listed.
    EXPECT_EQ(Code_Variable_MapFind("beta"), 1);
    // The data file calls global slot 0 g0 and instance slot 1 inst_a, yet the lookups find alpha
    // and beta: where the link lists names, they stand for those slots.
    EXPECT_EQ(Code_Variable_FindGlobal("alpha"), 0);
    EXPECT_EQ(Code_Variable_LocalTableCount(), 1);

    EXPECT_EQ(g_CodeChunks.globalInitCodes, std::vector<int32_t>{1});
    EXPECT_EQ(g_CodeChunks.gameEndCodes, std::vector<int32_t>{2});
    EXPECT_EQ(Script_Count(), 3);
    EXPECT_EQ(Script_Find("scr_init"), 2);
}

TEST_F(CodeLoadFixture, CodeRunCallsTheBoundRoutinesAndOldExecStopsOnlyCodes) {
    StandardGame g;
    ASSERT_TRUE(Load(g.bytes));
    // Made-up addresses that tell self and other apart in the recorded calls; the test compares
    // them and does not read through them.
    auto* self = reinterpret_cast<CInstance*>(0x1000);
    auto* other = reinterpret_cast<CInstance*>(0x2000);

    // Both passes use the same loaded game, so the recorded calls are cleared at the start of each
    // one.
    for (bool execution : {true, false}) {
        SCOPED_TRACE(execution ? "code execution on" : "-oldexec");
        Calls().clear();
        Code_SetExecution(execution);
        CCode* step = Code_Get(Code_Add(1, 0));
        ASSERT_NE(step, nullptr);
        EXPECT_STREQ(step->name, "zsl_Object_obj_player_Step_0");
        RValue result;
        Value_InitUndefined(&result);
        // The call returns true in both modes, so its result does not tell whether the routine
        // ran; the recorded names below do.
        EXPECT_TRUE(Code_Execute(self, other, step, &result, 1));
        // Clearing the log here leaves the line of Script_Prepare as the single one to compare.
        LogLines().clear();
        ASSERT_TRUE(Script_Prepare());  // runs the GLOB code (entry 1)
        EXPECT_EQ(LogLines(), std::vector<std::string>{"Script_Prepare() \n"});

        // The arguments are built anew in each pass, because Script_Execute leaves them undefined.
        RValue values[2];
        Value_InitUndefined(&values[0]);
        Value_InitUndefined(&values[1]);
        Value_SetReal(&values[0], 3.5);
        Value_AssignString(&values[1], "text");
        ScriptArgumentBlock block{2, values};
        EXPECT_TRUE(Script_Execute(0, self, other, 2, &result, &block));

        // The names come in call order: the step code from Code_Execute, the same entry again as
        // GLOB code from Script_Prepare, then the script. With execution off the first two are
        // missing while the script still runs.
        std::vector<std::string> names;
        for (const auto& c : Calls()) names.push_back(c.routine);
        if (execution) {
            EXPECT_EQ(names, (std::vector<std::string>{"obj_player_Step_0", "obj_player_Step_0", "scr_move"}));
            EXPECT_EQ(Calls()[0].self, self);
            EXPECT_EQ(Calls()[0].other, other);
            // The GLOB code runs with the global object as self and other.
            auto* global = reinterpret_cast<CInstance*>(Variable_GlobalObject());
            ASSERT_NE(Variable_GlobalObject(), nullptr);
            EXPECT_EQ(Calls()[1].self, global);
            EXPECT_EQ(Calls()[1].other, global);
        } else {
            EXPECT_EQ(names, std::vector<std::string>{"scr_move"});
        }
        // Script_Execute passes its arguments and consumes them.
        const RecordedCall& script = Calls().back();
        EXPECT_EQ(script.self, self);
        // The text argument shows up as -1.0 in the recorded numbers, so the list checks the count
        // and order of the arguments, not the string itself.
        EXPECT_EQ(script.args, (std::vector<double>{3.5, -1.0}));
        EXPECT_EQ(result.Kind(), KIND_NUMBER);
        // The result equals the number of arguments that reached the routine: 2 here, and 20 in
        // the next test.
        EXPECT_EQ(result.val, 2.0);
        EXPECT_EQ(values[0].Kind(), KIND_UNDEFINED);
        EXPECT_EQ(values[1].Kind(), KIND_UNDEFINED);
    }
}

TEST_F(CodeLoadFixture, ScriptExecuteChecksItsSlotAndArguments) {
    StandardGame g;
    ASSERT_TRUE(Load(g.bytes));
    ASSERT_TRUE(Script_Prepare());
    // Script_Prepare has just run the GLOB code, so its recorded call is dropped before calls are
    // counted.
    Calls().clear();
    RValue result;
    Value_InitUndefined(&result);
    // The game has three script slots: -1 lies below them, 1 is the empty one and 3 is the first
    // past the end.
    for (int32_t index : {-1, 1, 3}) EXPECT_FALSE(Script_Execute(index, nullptr, nullptr, 0, &result, nullptr));
    // A block-less call with a count reads no values.
    EXPECT_TRUE(Script_Execute(0, nullptr, nullptr, 4, &result, nullptr));
    // A count of one also shows that the three refused indices ran nothing.
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_TRUE(Calls()[0].args.empty());
    // A count above the block's reads only the block; many arguments are all passed.
    std::vector<RValue> values(20);
    std::vector<double> expected;
    for (size_t i = 0; i < values.size(); ++i) {
        Value_InitUndefined(&values[i]);
        Value_SetReal(&values[i], static_cast<double>(i));
        expected.push_back(static_cast<double>(i));
    }
    ScriptArgumentBlock block{20, values.data()};
    // The caller asks for 25 arguments but the block holds 20. Reading on would run past the end
    // of the vector, so the smaller count has to win.
    EXPECT_TRUE(Script_Execute(0, nullptr, nullptr, 25, &result, &block));
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Calls()[1].args, expected);
    EXPECT_EQ(result.val, 20.0);
}

TEST_F(CodeLoadFixture, FuncCountZeroLeavesTheBytecodeUntouched) {
    Writer w;
    CodeChunkWriter code(w, true);
    Program p;
    // The operand starts with a recognisable value, so a patch made in spite of the zero count
    // would show.
    const int32_t at = p.Call(0x12345678u);
    WriteHeader(w, {});
    code.Code({{"zsl_Script_a", p.bytes}});
    // The first offset names a real occurrence, but the count says there is none.
    code.Func({{"fn_b", {{0, at}}, 0u}});
    ASSERT_TRUE(Load(w.Finish()));
    EXPECT_EQ(WordAt(w.PositionOf(code.At({0, at})) + 4), 0x12345678u);
}

TEST_F(CodeLoadFixture, VariChainsFollowNegativeDistances) {
    Writer w;
    CodeChunkWriter code(w, true);
    Program p;
    std::vector<Occurrence> chain;
    // Each push is an instruction word and an operand, 8 bytes together, so the three lie at
    // offsets 0, 8 and 16 and the reversed chain steps back 8 bytes at a time. The distance shares
    // the operand with the top 4 bits, so its sign cannot be read from bit 31: the second push has
    // top nibble 1 and still leads backwards.
    const int32_t first = p.PushVar(0xF0000000u);
    const int32_t second = p.PushVar(0x10000000u);
    const int32_t third = p.PushVar(0x80000000u);
    // Walk last to first: both distances are negative.
    chain = {{0, third}, {0, second}, {0, first}};
    WriteHeader(w, {});
    code.Code({{"zsl_Script_a", p.bytes}});
    // Slot 2 is the last one that a global count of 3 allows, and it gives the id 100002 expected
    // in every operand.
    code.Vari(3, 2, 0, {{"g2", -5, 2, chain}});
    code.Func({});
    std::vector<uint8_t> bytes = w.Finish();
    ASSERT_TRUE(Load(bytes));
    EXPECT_EQ(WordAt(w.PositionOf(code.At({0, first})) + 4), 0xF0000000u | 100002u);
    EXPECT_EQ(WordAt(w.PositionOf(code.At({0, second})) + 4), 0x10000000u | 100002u);
    EXPECT_EQ(WordAt(w.PositionOf(code.At({0, third})) + 4), 0x80000000u | 100002u);
}

TEST_F(CodeLoadFixture, GenerationalHeaderDefinesArgumentsAsAnInstanceSlot) {
    Writer w;
    CodeChunkWriter code(w, true);
    Program p;
    const int32_t at = p.PushVar(0);
    // Bit 15 of the option flags selects the generational collector, which is what turns the
    // arguments record into an instance slot here.
    WriteHeader(w, HeaderInfo{15, 2, 2 | (1u << 15), "Test"});
    code.Code({{"zsl_Script_a", p.bytes}});
    code.Vari(1, 2, 0, {{"arguments", -1, -6, {{0, at}}}});
    GameData_SetImage(w.Finish());
    ASSERT_TRUE(LoadGameHeader());
    // The record itself gives slot -6, but the name is defined at instance slot 10000000.
    EXPECT_EQ(Code_Variable_MapFind("arguments"), 10000000);
    // The id is 100000 plus slot 10000000. It is below 2^28, so the mask takes nothing away, and
    // the operand's top 4 bits were 0 from the start.
    EXPECT_EQ(WordAt(w.PositionOf(code.At({0, at})) + 4), static_cast<uint32_t>(10100000) & 0x0fffffffu);
}

TEST_F(CodeLoadFixture, ShortVariChunkIsIgnored) {
    Writer w;
    WriteHeader(w, {});
    // The chunk is 31 bytes of 0x41. Read as counts, these bytes would give large numbers, so the
    // zero counts below show that nothing was taken from them.
    w.RawChunk("VARI", std::vector<uint8_t>(31, 0x41));
    GameData_SetImage(w.Finish());
    ASSERT_TRUE(LoadGameHeader());
    for (const std::string& line : LogLines()) EXPECT_EQ(line.find("got "), std::string::npos) << line;
    EXPECT_EQ(g_CodeChunks.variGlobals, 0);
    EXPECT_EQ(Code_Variable_GlobalCount(), 0);
}

TEST_F(CodeLoadFixture, OldFormatRemapsOpcodesAndPatchesChains) {
    Writer w;
    // Passing false makes the writer lay the chunks out in the old format, to match the version 14
    // header written below.
    CodeChunkWriter code(w, false);
    Program p;
    const int32_t call = p.WithOperand(Instr(0x5A, 2), 0);      // old "call" (0x1A | 0x40)
    const int32_t cmp = p.Plain(Instr(0x13, 0, 0, 0x0000));     // old comparison 0x13 -> 21, kind 3
    const int32_t push = p.WithOperand(Instr(0x40, 5), 0xE0000000u);  // old "push" of a variable
    const int32_t dbl = p.WithOperand(Instr(0x41, 0), 0);         // a double operand: 8 bytes
    // The walk has to step over both operand words of the double. The push after it checks that
    // the walk is still in step, since its operand must be patched as well.
    p.Plain(0);                                                   // the double's second word
    const int32_t push2 = p.WithOperand(Instr(0x40, 5), 0x20000000u);
    WriteHeader(w, HeaderInfo{14, 1, 2, "Old"});
    code.Code({{"zsl_Script_old", p.bytes}});
    code.Func({{"fn_c", {{0, call}}}});
    code.VariOld({{"speed_thing", 0, 0, {{0, push}, {0, push2}}}, {"x", 0, 0, {}}, {"y", 0, 0, {}}});
    std::vector<uint8_t> bytes = w.Finish();
    ASSERT_TRUE(Load(bytes));
    auto at = [&](int32_t off) { return w.PositionOf(code.At({0, off})); };
    // Just the low five bits of the opcode byte change: 0x5A is 0x40 plus 26, and 26 becomes 25,
    // giving 0x59. The other bits of the word stay.
    EXPECT_EQ(WordAt(at(call)), (Instr(0x5A, 2) & ~(31u << 24)) | (25u << 24));
    EXPECT_EQ(WordAt(at(call) + 4), 2u);  // fn_c
    // The comparison is a single word without an operand. Opcode 0x13 becomes 21 and the kind, 3,
    // goes into bits 8 to 15, so the word reads 0x15000300.
    EXPECT_EQ(WordAt(at(cmp)), (21u << 24) | (0x03u << 8));
    EXPECT_EQ(WordAt(at(push)), Instr(0x40, 5));  // old 0 stays 0 with the operand bit kept
    // Opcode 0x41 becomes 0x45: the low five bits go from 1 to 5 and the 0x40 bit is kept.
    EXPECT_EQ(WordAt(at(dbl)), (Instr(0x41, 0) & ~(31u << 24)) | (5u << 24));
    EXPECT_EQ(WordAt(at(push) + 4), 0xE0000000u | 100000u);
    EXPECT_EQ(WordAt(at(push2) + 4), 0x20000000u | 100000u);
}

TEST_F(CodeLoadFixture, UnknownNamesEndTheRunWithTheExactMessage) {
    struct Case {
        const char* what;
        bool function;
        const char* message;
    };
    const Case cases[] = {
        {"function", true, "Error on load\nUnable to find function fn_nowhere\n"},
        {"variable", false, "Error on load\nUnable to find variable var_nowhere\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture has already run SetUp once, so each case tears that state down and sets up
        // again. The run ended by one case then leaves nothing for the next, and the calls stay
        // paired.
        TearDown();
        SetUp();
        Writer w;
        CodeChunkWriter code(w, true);
        Program p;
        // One occurrence is enough to make the name needed: a call for the function case, a
        // variable push for the other.
        const int32_t at = c.function ? p.Call() : p.PushVar();
        WriteHeader(w, {});
        code.Code({{"zsl_Script_a", p.bytes}});
        if (c.function)
            code.Func({{"fn_nowhere", {{0, at}}}});
        else
            code.Vari(1, 2, 0, {{"var_nowhere", -1, -6, {{0, at}}}});
        const std::string text = LoadExpectingExit(w.Finish());
        // An unknown function is shown as it is; an unknown variable goes through the full report.
        if (c.function)
            EXPECT_EQ(text, c.message);
        else
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }
}

TEST_F(CodeLoadFixture, RunStartedByAnotherGameEndsTheGameInstead) {
    // The hook is a lambda without captures, so the counter has to be static; it is set to zero by
    // hand because a static keeps its value if the test runs again in the same process.
    static int s_ends;
    s_ends = 0;
    g_ErrorSettings.launchedByGame = true;
    g_ErrorHooks.endGame = [] { ++s_ends; };
    Writer w;
    CodeChunkWriter code(w, true);
    Program p;
    const int32_t at = p.Call();
    WriteHeader(w, {});
    code.Code({{"zsl_Script_a", p.bytes}});
    code.Func({{"fn_nowhere", {{0, at}}}});
    // The unknown function is still reported through the hook, once, but the load goes on to the
    // end. The call is patched with -1, which reads as 0xffffffff.
    EXPECT_TRUE(Load(w.Finish()));
    EXPECT_EQ(s_ends, 1);
    EXPECT_EQ(WordAt(w.PositionOf(code.At({0, at})) + 4), 0xffffffffu);
}

// Damaged files made by the writer: each ends the run with exit code 1 and a clear text.
TEST_F(CodeLoadFixture, DamagedFilesFailCleanly) {
    struct Case {
        const char* name;
        // The table holds functions rather than finished bytes, so each file is built inside the
        // loop, after the fixture has been set up for that case.
        std::vector<uint8_t> (*make)();
        const char* expect;  // the text after the common head; %u/%zu: the FORM length and file size
    };
    static const Case cases[] = {
        {"FORM length one short",
         [] {
             Writer w;
             WriteHeader(w, {});
             // The finish option makes the FORM length one less than the true one; the file itself
             // is complete.
             return w.Finish(FinishOptions{-1});
         },
         "FORM: the length %u does not match the file size %zu"},
        {"truncated file",
         [] {
             StandardGame g;
             std::vector<uint8_t> b = g.bytes;
             // Here the FORM length is right for the whole file, and cutting three bytes makes the
             // file shorter than it says.
             b.resize(b.size() - 3);
             return b;
         },
         "FORM: the length %u does not match the file size %zu"},
        {"chunk past the end",
         [] {
             Writer w;
             WriteHeader(w, {});
             // The chunk has four bytes of content but declares 100, which reaches past the end of
             // the file.
             w.RawChunk("SPRT", {1, 2, 3, 4}, 100);
             return w.Finish();
         },
         "SPRT: the chunk runs past the end of the file"},
        {"chain leaves the bytecode",
         [] {
             Writer w;
             CodeChunkWriter code(w, true);
             Program p;
             const int32_t at = p.Call();
             p.Call();
             WriteHeader(w, {});
             code.Code({{"zsl_Script_a", p.bytes}});
             // The program is two calls, 16 bytes in all, so the second link, 400 bytes on, leaves
             // it.
             code.Func({{"fn_a", {{0, at}, {0, at + 400}}}});
             return w.Finish();
         },
         "FUNC: occurrence chain of fn_a leaves the bytecode"},
        {"chain starts outside the file",
         [] {
             Writer w;
             CodeChunkWriter code(w, true);
             Program p;
             p.Call();
             WriteHeader(w, {});
             code.Code({{"zsl_Script_a", p.bytes}});
             // The first offset is overridden with a value near the top of the 32-bit range, so
             // adding to it before checking it could wrap round to a small number.
             code.Vari(1, 2, 0, {{"g", -5, 0, {{0, 0}}, std::nullopt, 0xfffffff0u}});
             return w.Finish();
         },
         "VARI: occurrence chain of g leaves the bytecode"},
        {"chain into a string",
         [] {
             Writer w;
             CodeChunkWriter code(w, true);
             Program p;
             p.Call();
             WriteHeader(w, {});
             code.Code({{"zsl_Script_a", p.bytes}});
             // Offset 8 lies inside the file, just after the FORM head, but not in any bytecode. A
             // check against the file size alone would let the patch overwrite other data.
             code.Func({{"fn_a", {}, 1u, 8u}});
             return w.Finish();
         },
         "FUNC: occurrence chain of fn_a leaves the bytecode"},
        {"huge occurrence count",
         [] {
             Writer w;
             CodeChunkWriter code(w, true);
             Program p;
             // With distance 0 the walk would stay on this call for the whole count of 4294967295.
             // The count is therefore measured against the 8 bytes of bytecode, which cannot hold
             // that many calls.
             const int32_t at = p.Call(0);  // distance 0: a cycle
             WriteHeader(w, {});
             code.Code({{"zsl_Script_a", p.bytes}});
             code.Func({{"fn_a", {{0, at}}, 0xffffffffu}});
             return w.Finish();
         },
         "FUNC: occurrence count 4294967295 of fn_a exceeds the bytecode"},
        {"code record outside its chunk",
         [] {
             Writer w;
             WriteHeader(w, {});
             w.BeginChunk("CODE");
             w.U32(1);
             // The count of one is believable, but the offset of the record lies far beyond the
             // chunk.
             w.U32(0x7ffffff0u);
             w.EndChunk();
             return w.Finish();
         },
         "CODE: record outside the chunk: entry 0"},
        {"bytecode address outside the chunk",
         [] {
             Writer w;
             WriteHeader(w, {});
             w.BeginChunk("CODE");
             w.U32(1);
             Label rec = w.NewLabel();
             w.Offset({rec, 0});
             w.Bind(rec);
             w.String("zsl_Script_a");
             w.U32(8);
             w.U32(0);
             // The record lies inside the chunk and its length of 8 is plausible; the negative
             // bytecode address alone makes it bad.
             w.I32(-100000);
             w.U32(0);
             w.EndChunk();
             return w.Finish();
         },
         "CODE: bytecode outside the chunk: entry 0"},
        {"operand past the bytecode",
         [] {
             Writer w;
             CodeChunkWriter code(w, true);
             WriteHeader(w, {});
             std::vector<uint8_t> b;
             // A double needs 8 operand bytes after the instruction word, 12 in all, and the entry
             // ends after 8.
             PutU32(b, Instr(0xC0, 0));  // a double operand announced, 4 bytes given
             PutU32(b, 0);
             code.Code({{"zsl_Script_a", b}});
             return w.Finish();
         },
         "CODE: an instruction runs past the bytecode of entry 0"},
        {"bad string offset",
         [] {
             Writer w;
             CodeChunkWriter code(w, true);
             WriteHeader(w, {});
             code.Code({{"zsl_Script_a", {}}});
             w.BeginChunk("FUNC");
             w.U32(1);
             // This is the name's offset, pointing past the file. The record has no occurrences,
             // yet it must be refused because its name cannot be read.
             w.U32(0x00ffff00u);
             w.U32(0);
             w.U32(0);
             w.EndChunk();
             return w.Finish();
         },
         "FUNC: bad function record 0"},
        {"function list longer than the chunk",
         [] {
             Writer w;
             WriteHeader(w, {});
             w.BeginChunk("FUNC");
             // The count promises 1000 records and the chunk ends right after it.
             w.U32(1000);
             w.EndChunk();
             return w.Finish();
         },
         "FUNC: the function list runs past the end of the chunk"},
        {"global slot beyond the count",
         [] {
             Writer w;
             CodeChunkWriter code(w, true);
             WriteHeader(w, {});
             code.Code({{"zsl_Script_a", {}}});
             code.Vari(1, 2, 0, {{"g", -5, 5000, {}}});
             return w.Finish();
         },
         "VARI: global slot out of range: record 0"},
        {"instance slot beyond the count",
         [] {
             Writer w;
             CodeChunkWriter code(w, true);
             WriteHeader(w, {});
             code.Code({{"zsl_Script_a", {}}});
             // With an instance count of 2 the slots are 0 and 1, so slot 2 is the first one out
             // of range.
             code.Vari(1, 2, 0, {{"i", -1, 2, {}}});
             return w.Finish();
         },
         "VARI: instance slot out of range: record 0"},
        {"slot whose id would overflow",
         [] {
             Writer w;
             CodeChunkWriter code(w, true);
             WriteHeader(w, {});
             code.Code({{"zsl_Script_a", {}}});
             // An id is 100000 plus the slot. Slot 2147483637 still fits in 32 signed bits, but
             // the sum does not.
             code.Vari(1, 2, 0, {{"l", -7, 0x7fffffff - 10, {}}});
             return w.Finish();
         },
         "VARI: slot out of range: record 0"},
        {"negative slot",
         [] {
             Writer w;
             CodeChunkWriter code(w, true);
             WriteHeader(w, {});
             code.Code({{"zsl_Script_a", {}}});
             // Being negative is not enough to be damage, since records with slot -6 load in the
             // other tests; -20 is refused.
             code.Vari(1, 2, 0, {{"l", -7, -20, {}}});
             return w.Finish();
         },
         "VARI: slot out of range: record 0"},
        {"counts far beyond what the chunk holds",
         [] {
             Writer w;
             CodeChunkWriter code(w, true);
             WriteHeader(w, {});
             code.Code({{"zsl_Script_a", {}}});
             // Ten million globals and instance variables are declared over a single record. The
             // counts have to be refused as such, because the record itself, slot 0, is in range.
             code.Vari(10000000, 10000000, 0, {{"g", -5, 0, {}}});
             return w.Finish();
         },
         "VARI: variable counts out of range"},
        {"local count far beyond what the chunk holds",
         [] {
             Writer w;
             CodeChunkWriter code(w, true);
             WriteHeader(w, {});
             code.Code({{"zsl_Script_a", {}}});
             // The other two counts are sound here, so the local count has to be checked on its
             // own.
             code.Vari(1, 2, 0xffffffffu, {{"g", -5, 0, {}}});
             return w.Finish();
         },
         "VARI: variable counts out of range"},
        {"script record outside its chunk",
         [] {
             Writer w;
             WriteHeader(w, {});
             w.BeginChunk("SCPT");
             w.U32(1);
             // Offset 12 is inside the file but before this chunk, so the record must be checked
             // against the chunk's own bounds.
             w.U32(12);
             w.EndChunk();
             return w.Finish();
         },
         "SCPT: bad script record 0"},
        {"not a FORM file", [] { return std::vector<uint8_t>{'J', 'U', 'N', 'K', 0, 0, 0, 0}; },
         "FORM: the file does not start with a FORM frame"},
        {"empty file", [] { return std::vector<uint8_t>{}; }, "FORM: the file does not start with a FORM frame"},
        {"chunk head cut short",
         [] {
             Writer w;
             WriteHeader(w, {});
             // Writing the string chunk at this point leaves the bare tag as the last bytes of the
             // file.
             w.StringChunk();
             w.U32(DataTag("CODE"));  // a tag and no length
             return w.Finish();
         },
         "FORM: a chunk head runs past the end of the file"},
        {"old-format FUNC of a broken length",
         [] {
             Writer w;
             WriteHeader(w, HeaderInfo{14, 1, 2, "Old"});
             // Records are made of 4-byte words, and 13 is not a multiple of 4.
             w.RawChunk("FUNC", std::vector<uint8_t>(13, 0));
             return w.Finish();
         },
         "FUNC: the length is not a whole number of records"},
        {"old-format VARI of a broken length",
         [] {
             Writer w;
             WriteHeader(w, HeaderInfo{14, 1, 2, "Old"});
             w.RawChunk("VARI", std::vector<uint8_t>(40, 0));
             return w.Finish();
         },
         "VARI: the length is not a whole number of records"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        std::vector<uint8_t> bytes = c.make();
        uint32_t formLength = 0;
        // Puts the little-endian length together from bytes 4 to 7. The bound in the loop matters
        // for the empty file, which has no such bytes and leaves the length at 0.
        for (size_t i = 0; i < 4 && 4 + i < bytes.size(); ++i) formLength |= uint32_t(bytes[4 + i]) << (8 * i);
        char what[256];
        // Both numbers are passed for every case; a text without placeholders ignores them. This
        // has to come before the load, which moves the bytes away and with them their size.
        std::snprintf(what, sizeof what, c.expect, formLength, bytes.size());
        const std::string text = LoadExpectingExit(std::move(bytes));
        // The whole text is compared, so a second message or a different ending would fail the
        // case too.
        EXPECT_EQ(text, std::string("Error on load\nData file is damaged: ") + what + "\n");
    }
}

TEST_F(CodeLoadFixture, UnknownChunkTagFailsTheWalkAfterLoggingIt) {
    Writer w;
    WriteHeader(w, {});
    w.RawChunk("ABCD", {0, 0, 0, 0});
    w.RawChunk("SPRT", {});
    EXPECT_FALSE(Load(w.Finish()));
    // The number is the tag read as a little-endian word: the bytes of ABCD give 0x44434241, which
    // is 1145258561.
    EXPECT_NE(std::find(LogLines().begin(), LogLines().end(), "unknown Chunk ABCD:1145258561\n"), LogLines().end());
    // The SPRT chunk comes after the unknown one and is still processed, so the walk finishes
    // before it reports failure.
    EXPECT_NE(std::find(LogLines().begin(), LogLines().end(), "Process Chunk: SPRT   0\n"), LogLines().end());
}

}  // namespace

namespace {

// The walk makes the global object; variables and member names then work on real objects.
TEST_F(CodeLoadFixture, GlobalObjectAndMemberNamesAfterLoad) {
    StandardGame g;
    ASSERT_TRUE(Load(g.bytes));
    JXObjectBase* global = Variable_GlobalObject();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->SlotCount(), 2);  // max of the link's counts
    EXPECT_EQ(global->generation, 3);
    EXPECT_EQ(global->OuterScope(), nullptr);

    RValue v, out;
    Value_InitUndefined(&v);
    Value_InitUndefined(&out);
    Value_SetReal(&v, 12);
    // Id 100001 stands for global slot 1: the slot is the id less 100000.
    Variable_SetGlobal(100001, ARRAY_INDEX_NONE, &v);
    EXPECT_EQ(global->GetVariableSlot(1)->val, 12.0);
    // Scripts are assets of the runtime itself: asset lookups find them by name.
    RValue asset;
    Value_InitUndefined(&asset);
    EXPECT_TRUE(Code_Constant_FindAsset("scr_init", &asset));
    EXPECT_EQ(asset.val, 2.0);
    EXPECT_FALSE(Code_Constant_FindAsset("scr_nowhere", &asset));
    // A failed lookup also writes its output, replacing the 2 of the lookup before with -1.
    EXPECT_EQ(asset.val, -1.0);
    EXPECT_EQ(global->GetVariableSlot(1)->flags, 7u);
    EXPECT_TRUE(Variable_GetGlobal(100001, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.val, 12.0);

    // Member names: the global object's are the global names, every other object's the instance map.
    EXPECT_EQ(global->GetOrAddMember("alpha"), global->GetVariableSlot(0));
    JXScriptObject* plain = JXObjectBase_Alloc(0, KIND_UNSET, false);
    EXPECT_EQ(plain->GetOrAddMember("beta"), plain->GetVariableSlot(1));
    // The name is unknown until a member is added under it: AddReal on one object defines it in
    // the map that instance names share.
    EXPECT_EQ(Code_Variable_MapFind("brand_new"), -1);
    plain->AddReal("brand_new", 1.0, 7);
    EXPECT_GE(Code_Variable_MapFind("brand_new"), 0);
    JXObjectBase_Free(plain, false);

    // An unset global named like a built-in reads as a method of it.
    Value_Free(&out);
    int fnB = -1;
    Code_Function_Find("fn_b", &fnB);
    Code_Variable_Define("fn_b", VARIABLE_SCOPE_GLOBAL, 0);  // rename slot 0 for the lookup
    // The slot has to be unset first, since the fallback to the built-in is for a global that
    // holds no value.
    Value_InitUnset(global->GetVariableSlot(0));
    EXPECT_TRUE(Variable_GetGlobal(100000, ARRAY_INDEX_NONE, &out));
    // An ASSERT rather than an EXPECT, because the lines below read through the object pointer.
    ASSERT_EQ(out.Kind(), KIND_OBJECT);
    EXPECT_EQ(out.obj->objectKind, OBJECT_KIND_FUNCTION);
    TRoutine routine = nullptr;
    Code_Function_Get(fnB, nullptr, &routine, nullptr);
    // The method must wrap the very routine that the function registry holds for fn_b.
    EXPECT_EQ(static_cast<CScriptRef*>(out.obj)->nativeRoutine, routine);
    Value_Free(&out);
}

}  // namespace

namespace {

// A link that lists no variable names leaves the names the VARI chunk defined, and its counts size
// the global object.
TEST_F(CodeLoadFixture, VariNamesStandWhenTheLinkListsNone) {
    // This link gives a global count of 9 and no names. The game's own global count must still be
    // the 2 from the data file, as checked below.
    CodeLink_SetFill([](CompiledCodeLink* link) { link->globalCount = 9; });
    Writer w;
    CodeChunkWriter code(w, true);
    WriteHeader(w, {});
    code.Code({{"zsl_Script_a", {}}});
    code.Vari(2, 3, 0, {{"g1", -5, 1, {}}, {"i2", -1, 2, {}}});
    ASSERT_TRUE(Load(w.Finish()));
    EXPECT_EQ(Code_Variable_FindGlobal("g1"), 1);
    EXPECT_EQ(Code_Variable_MapFind("i2"), 2);
    ASSERT_NE(Variable_GlobalObject(), nullptr);
    // The object gets the larger of the two counts in the file, 2 globals and 3 instance
    // variables.
    EXPECT_EQ(Variable_GlobalObject()->SlotCount(), 3);
    EXPECT_EQ(Variable_GlobalCount(), 2);
    // Instances made from now on hold a slot per instance variable.
    EXPECT_EQ(Object_InstanceVariableCount(), 3);
}

// With the generational collector (header bit 15) the global object survives collections: it
// lives in the oldest generation and is a root.
TEST_F(CodeLoadFixture, GlobalObjectSurvivesTheCollector) {
    StandardGame g(2 | (1u << 15));
    ASSERT_TRUE(Load(g.bytes));
    ASSERT_TRUE(GC_IsGenerational());
    EXPECT_TRUE(GC_ThreadRunning());
    JXObjectBase* global = Variable_GlobalObject();
    ASSERT_NE(global, nullptr);
    JXScriptObject* held = JXObjectBase_Alloc(0, KIND_UNSET, false);
    RValue v;
    Value_InitUndefined(&v);
    Value_SetObject(&v, held);
    // Global slot 0 now refers to the held object, so it should survive by being reachable from
    // the global object.
    Variable_SetGlobal(100000, ARRAY_INDEX_NONE, &v);
    GC_SetTorture(true);
    // These fifty objects are kept nowhere. They give the collector work while torture mode is on.
    for (int i = 0; i < 50; ++i) JXObjectBase_Alloc(0, KIND_UNSET, false);
    GC_CollectFull();
    GC_SetTorture(false);
    EXPECT_EQ(Variable_GlobalObject(), global);
    // A registry slot of 0 or more is taken as the sign that the collector still holds the object.
    EXPECT_GE(global->registrySlot, 0);
    ASSERT_EQ(global->GetVariableSlot(0)->Kind(), KIND_OBJECT);
    EXPECT_EQ(global->GetVariableSlot(0)->obj, held);
    EXPECT_GE(held->registrySlot, 0);
}

// The global object keeps its members in its variable map, as other objects do: a global store is
// a member found by name and met by member iteration, in both code formats.
TEST_F(CodeLoadFixture, GlobalsAreMembersOfTheGlobalObject) {
    for (uint32_t flags : {2u, 2u | (1u << 15)}) {
        SCOPED_TRACE(flags);
        TearDown();
        SetUp();
        StandardGame g(flags);
        ASSERT_TRUE(Load(g.bytes));
        JXObjectBase* global = Variable_GlobalObject();
        ASSERT_NE(global, nullptr);
        // There is no separate slot array here. The name alpha is known after the load, but it
        // does not count as a member until a value is stored.
        EXPECT_EQ(global->Slots(), nullptr);
        EXPECT_FALSE(global->HasVariable("alpha"));
        RValue v;
        Value_InitUndefined(&v);
        Value_SetReal(&v, 7);
        Variable_SetGlobal(100000, ARRAY_INDEX_NONE, &v);  // "alpha", global slot 0
        EXPECT_TRUE(global->HasVariable("alpha"));
        const RValue* found = global->FindVariable("alpha");
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->val, 7);
        // Next moves the cursor on and returns null after the last member. Each number met adds
        // one, so the total of 1 is the value stored above.
        int32_t members = 0, cursor = 0;
        while (RValue* m = global->variableMap->Next(&cursor, nullptr)) members += m->Kind() == KIND_NUMBER;
        EXPECT_EQ(members, 1);
    }
}

// An object stored into an old instance's variable is remembered by the collector: a collection of
// the young generation keeps it.
TEST_F(CodeLoadFixture, InstanceVariableWritesPassTheWriteBarrier) {
    StandardGame g(2 | (1u << 15));
    ASSERT_TRUE(Load(g.bytes));
    // The instances of this test are plain objects, so the hook merely casts the pointer back. It
    // is global state and is cleared at the end, so that later tests do not inherit it.
    Variable_SetInstanceObject([](CInstance* inst) { return reinterpret_cast<JXObjectBase*>(inst); });
    JXScriptObject* holder = JXObjectBase_Alloc(2, KIND_UNSET, true);
    holder->generation = 3;  // an instance that has lived long
    RValue v;
    Value_InitUndefined(&v);
    Value_SetObject(&v, holder);
    Variable_SetGlobal(100000, ARRAY_INDEX_NONE, &v);  // reachable from the global object
    JXScriptObject* young = JXObjectBase_Alloc(0, KIND_UNSET, false);
    Value_SetObject(&v, young);
    // The store has to go through Variable_SetValue, since writing to the slot directly would
    // bypass the barrier under test.
    EXPECT_TRUE(Variable_SetValue(reinterpret_cast<CInstance*>(holder), 100001, ARRAY_INDEX_NONE, &v));
    Value_Free(&v);
    // Just the young generation is collected, and the holder was moved to generation 3. The young
    // object is therefore found only if the store into the holder was remembered.
    GC_CollectGeneration(0, 1, true);
    // The collector has a thread of its own, so the results are read after it has finished.
    GC_WaitForThread();
    ASSERT_EQ(holder->Slots()[1].Kind(), KIND_OBJECT);
    EXPECT_EQ(holder->Slots()[1].obj, young);
    EXPECT_GE(young->registrySlot, 0);
    Variable_SetInstanceObject(nullptr);
}

}  // namespace

namespace {

TEST_F(CodeLoadFixture, RunnerLoadGameReadsTheFileOrTheEmbeddedImage) {
    StandardGame g;
    const std::string path = ::testing::TempDir() + "code_load_game.win";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(g.bytes.data(), 1, g.bytes.size(), f);
    // The file is closed before loading so that its buffered bytes are on disk.
    std::fclose(f);
    LogLines().clear();
    ASSERT_TRUE(RunnerLoadGame(path.c_str()));
    EXPECT_EQ(GameData_Image().Size(), g.bytes.size());
    const std::string folder = path.substr(0, path.rfind('/'));
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"RunnerLoadGame: " + path + "\n", "RunnerLoadGame() - " + path + "\n",
                                                    "JXG Game launching. Game file: " + path + "\n",
                                                    "Checking if INIFile exists at " + folder + "/options.ini\n",
                                                    "Reading File " + path + "\n",
                                                    "Loaded File " + path + "(" + std::to_string(g.bytes.size()) + ")\n"}));
    // RunnerLoadGame brings in the bytes; reading the header and then the game data are separate
    // steps, called in that order.
    ASSERT_TRUE(LoadGameHeader());
    LogLines().clear();
    EXPECT_TRUE(LoadGameData());
    ASSERT_GE(LogLines().size(), 2u);
    EXPECT_EQ(LogLines()[0], "LoadGameData()\n");
    EXPECT_EQ(LogLines()[1], "initialise everything!\n");
    std::remove(path.c_str());

    // A headless run shows the message box's text on the console and ends with exit code 1.
    static std::string s_console;
    // The text is static because the hook's lambda captures nothing, and it is cleared in case the
    // test runs more than once.
    s_console.clear();
    Console_SetDebuggerHook([](const char* text) { s_console += text; });
    int code = 0;
    try {
        // If this call returned normally, code would stay 0 and the check for exit code 1 would
        // fail.
        RunnerLoadGame((path + ".missing").c_str());
    } catch (const ProcessExitedError& e) {
        code = e.code;
    }
    Console_SetDebuggerHook(nullptr);
    EXPECT_EQ(code, 1);
    EXPECT_NE(s_console.find("Unable to find game!!: " + path + ".missing (not found)\n"), std::string::npos) << s_console;

    // A link with an embedded image loads that instead of any file.
    TearDown();
    SetUp();
    static std::vector<uint8_t> s_embedded;
    // The link is given a raw pointer to these bytes, so they are kept in a static that outlives
    // the lambda and the load.
    s_embedded = g.bytes;
    CodeLink_SetFill([](CompiledCodeLink* link) {
        link->embeddedData = s_embedded.data();
        link->embeddedSize = static_cast<uint32_t>(s_embedded.size());
    });
    // No path is given, so the load can succeed only from the embedded image.
    ASSERT_TRUE(RunnerLoadGame(nullptr));
    EXPECT_EQ(GameData_Image().Size(), s_embedded.size());
    EXPECT_TRUE(LoadGameHeader());
}

}  // namespace
