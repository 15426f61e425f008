// vm_builtin_entry_test.cpp - call.i of a built-in with a number entry: all-number calls go to the
// entry, every other call (and every call it declines) to the routine with the usual state; the
// result takes the arguments' place whether or not the stack is aligned for them; the per-item
// ds_list and buffer built-ins answer through the interpreter as they answer when called directly.
#include <string>
#include <vector>

#include "data/buffer/buffer_table.h"
#include "data/ds/builtins_ds.h"
#include "data/ds/ds_tables.h"
#include "runtime/gc/gc.h"
#include "runtime/vm/vm_fixture.h"

namespace {

bool& RoutineSawContext() {
    static bool seen = false;
    return seen;
}

class VMBuiltinEntry : public VMFixture {
protected:
    // entry_probe(...): the routine records "routine" and answers 100 + argc; the number entry records
    // "entry" and answers the sum of the arguments, and declines when the first one is negative.
    void SetUp() override {
        VMFixture::SetUp();
        RoutineSawContext() = false;
        Code_Function_Add("entry_probe", [](RValue* result, CInstance*, CInstance*, int argc, RValue*) {
            Out().push_back("routine");
            if (GC_GetContext()) RoutineSawContext() = true;
            Value_SetReal(result, 100 + argc);
        }, -1, 1);
        Code_Function_SetNumberEntry("entry_probe", [](RValue* result, const RValue* args, int argc) {
            if (argc > 0 && args[0].val < 0) return false;
            Out().push_back("entry");
            double sum = 0;
            for (int i = 0; i < argc; ++i) sum += args[i].val;
            NumberEntry_SetReal(result, sum);
            return true;
        });
    }
};

// Pushes the values (numbers, strings when quoted, locals as "local.x"), the last first as the
// compiler does, and calls `name` with them; out(result), or the result dropped.
std::string CallLine(const std::string& name, const std::vector<std::string>& values, bool out = true) {
    std::string text;
    for (auto it = values.rbegin(); it != values.rend(); ++it) {
        const std::string& v = *it;
        if (v.rfind("local.", 0) == 0) text += " push.l.v " + v + "\n";
        else if (!v.empty() && v[0] == '"') text += " push.s " + v + "\n conv.s.v\n";
        else text += " push.d " + v + "\n conv.d.v\n";
    }
    text += " call.i " + name + " " + std::to_string(values.size()) + "\n";
    return text + (out ? " call.i out 1\n popz.v\n" : " popz.v\n");
}

TEST_F(VMBuiltinEntry, AllNumberCallsTakeTheEntryAndTheRestTheRoutine) {
    struct Row {
        std::vector<std::string> args;
        std::vector<std::string> out;
    };
    const std::vector<Row> rows = {
        {{"1", "2"}, {"entry", "3"}},                  // numbers: the entry
        {{}, {"entry", "0"}},                          // no arguments at all
        {{"-1", "2"}, {"routine", "102"}},             // declined: the routine
        {{"\"a\"", "2"}, {"routine", "102"}},          // a string: the routine
        {{"1", "2", "3", "4"}, {"entry", "10"}},       // as many as the entries take
        {{"1", "2", "3", "4", "5"}, {"routine", "105"}}, // more: the routine
    };
    std::string program = ".code main\n";
    std::vector<std::string> expected;
    for (const Row& row : rows) {
        program += CallLine("entry_probe", row.args);
        expected.insert(expected.end(), row.out.begin(), row.out.end());
    }
    Load(program);
    Run("main");
    EXPECT_EQ(Out(), expected);
    EXPECT_FALSE(RoutineSawContext());
}

// A 4-byte entry below the arguments leaves them off their natural alignment: the entry reads a
// copy, and the entry below survives the call.
TEST_F(VMBuiltinEntry, ArgumentsOffTheirAlignmentReadTheSame) {
    Load(R"(
.code main
    push.i 7
    push.d 20
    conv.d.v
    push.d 22
    conv.d.v
    call.i entry_probe 2
    call.i out 1
    popz.v
    conv.i.v
    call.i out 1
    popz.v
)");
    Run("main");
    EXPECT_EQ(Out(), (std::vector<std::string>{"entry", "42", "7"}));
}

// The call finds the built-in as it stands at each call, in code prepared and run before: a
// replaced routine (which drops the entry), an entry given again, and the table grown (its
// records moved) in between.
TEST_F(VMBuiltinEntry, EachCallSeesTheBuiltinAsItStandsNow) {
    RFunction* record = nullptr;
    int id = -1;
    ASSERT_TRUE(Code_Function_Find("entry_probe", &id));
    Code_Function_Get(id, &record, nullptr, nullptr);
    const TRoutine routine = record->routine;
    const TNumberEntry entry = record->numberEntry;
    Load(".code main\n" + CallLine("entry_probe", {"1", "2"}));
    Run("main");
    Code_Function_Replace("entry_probe", routine);
    Run("main");
    Code_Function_SetNumberEntry("entry_probe", entry);
    for (int i = Code_Function_Count(), capacity = Code_Function_Capacity(); i <= capacity; ++i)
        Code_Function_Add(("entry_filler_" + std::to_string(i)).c_str(), routine, 0, 1);
    Run("main");
    Code_Function_Replace("entry_probe", routine);
    Run("main");
    EXPECT_EQ(Out(), (std::vector<std::string>{"entry", "3", "routine", "102", "entry", "3", "routine", "102"}));
}

// The ds and buffer families registered beside the runner's own built-ins.
class VMBuiltinEntryData : public VMFixture {
protected:
    void SetUp() override {
        VMFixture::SetUp();
        Ds_Init();
        InitDsFunctions();
        Buffer_Init();
        InitBufferFunctions();
    }
    void TearDown() override {
        Buffer_Shutdown();
        Ds_Shutdown();
        VMFixture::TearDown();
    }
};

// The per-item built-ins through the interpreter: items and bytes as they were written, the
// routine's forms for what the entries decline (growth, strings, a missing list) with its report.
TEST_F(VMBuiltinEntryData, ListAndBufferItemsThroughTheInterpreter) {
    std::string program = ".code main\n call.i ds_list_create 0\n pop.v.v local.l\n push.d 1\n conv.d.v\n"
                          " push.d 0\n conv.d.v\n push.d 2\n conv.d.v\n call.i buffer_create 3\n pop.v.v local.b\n";
    // 40 numbers (past the list's first storage) and a string, then read back.
    for (int i = 0; i < 40; ++i) program += CallLine("ds_list_add", {"local.l", std::to_string(i * 1.5)}, false);
    program += CallLine("ds_list_add", {"local.l", "\"s\""}, false);
    for (int i : {0, 39, 40}) program += CallLine("ds_list_find_value", {"local.l", std::to_string(i)});
    // Three bytes into two (the last refused by the routine), then read back.
    for (int v : {7, 300, 9}) program += CallLine("buffer_write", {"local.b", "1", std::to_string(v)});
    program += CallLine("buffer_seek", {"local.b", "0", "0"}, false);
    for (int i = 0; i < 2; ++i) program += CallLine("buffer_read", {"local.b", "1"});
    program += CallLine("ds_list_add", {"99", "1"}, false);
    Load(program);
    Run("main");
    EXPECT_EQ(Out(), (std::vector<std::string>{"0", "58.50", "s", "0", "0", "-2", "7", "44"}));
    EXPECT_NE(LastMessage().find("Data structure with index does not exist."), std::string::npos) << LastMessage();
}

}  // namespace
