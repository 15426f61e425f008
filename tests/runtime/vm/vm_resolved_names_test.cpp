// vm_resolved_names_test.cpp - the reads and writes preparation resolves once per code: the
// built-in variables argument0..15 in each form that reads them, globals read by push.g and stored
// by pop.v.v, and @@This@@ / @@Other@@. Each answers what the general path answers, whatever the
// argument, global or frame holds at the time.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "runtime/code/function_registry.h"
#include "runtime/code/variables.h"
#include "runtime/object/variable_map.h"
#include "runtime/vm/vm_script_fixture.h"
#include "runtime/vm/vm_world.h"
#include "support/bytecode_game_run.h"

namespace {

class VMResolvedNames : public VMScriptFixture {
protected:
    void SetUp() override {
        VMScriptFixture::SetUp();
        VMTestWorld::Install();
    }
    void TearDown() override {
        VMTestWorld::Uninstall();
        VMScriptFixture::TearDown();
    }
    // Runs a code (on `self`) and answers what it recorded through out().
    std::vector<std::string> Outputs(CInstance* self = nullptr, const std::string& code = "main") {
        Out().clear();
        RValue r = Run(code, self);
        Value_Free(&r);
        return Out();
    }
};

// Every form of an argument read: push.v arg.n, the built-in argumentN by push.b and by push.v of
// self, other and the built-in scope.
const char* const kArgumentForms[] = {"push.v arg.1", "push.b.v builtin.@argument1", "push.v self.@argument1",
                                      "push.v other.@argument1", "push.v builtin.@argument1"};

TEST_F(VMResolvedNames, ArgumentReadsAnswerTheCallsArgumentInEveryForm) {
    struct Row {
        const char* what;
        const char* passed;  // the code pushing main's call of `read` (argument 1 pushed first)
        int args;
        const char* expected;
    };
    const Row rows[] = {
        {"a number", "push.d 7\n conv.d.v\n push.d 1\n conv.d.v", 2, "7"},
        {"a text", "push.s \"seven\"\n conv.s.v\n push.d 1\n conv.d.v", 2, "seven"},
        {"the last of many", "push.d 3\n conv.d.v\n push.d 2\n conv.d.v\n push.d 1\n conv.d.v", 3, "2"},
    };
    for (const char* form : kArgumentForms) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(form) + ", " + row.what);
            TearDown();
            SetUp();
            LoadScript(std::string(".code read args=3\n.script read\n ") + form + "\n call.i out 1\n popz.v\n" +
                       // Read again inside a with on another instance: still the call's own argument.
                       " push.d 100002\n conv.d.i\n pushenv e\nb:\n " + form + "\n call.i out 1\n popz.v\ne:\n popenv b\n exit.i\n" +
                       ".code main\n " + row.passed + "\n call.i read " + std::to_string(row.args) + "\n popz.v\n exit.i\n");
            CInstance* self = VMTestWorld::Add(100001, 0);
            VMTestWorld::Add(100002, 1);
            for (int run = 0; run < 2; ++run)
                EXPECT_EQ(Outputs(self), (std::vector<std::string>{row.expected, row.expected})) << "run " << run;
        }
    }
}

// An argument not passed: each form answers as it always has (the built-in variable reads
// undefined, arg.n reports the read).
TEST_F(VMResolvedNames, ArgumentsNotPassedReadAsBefore) {
    for (const char* form : kArgumentForms) {
        SCOPED_TRACE(form);
        TearDown();
        SetUp();
        LoadScript(std::string(".code read args=1\n.script read\n ") + form + "\n call.i @@typeof@@ 1\n call.i out 1\n popz.v\n exit.i\n" +
                   ".code main\n push.d 1\n conv.d.v\n call.i read 1\n popz.v\n exit.i\n");
        CInstance* self = VMTestWorld::Add(100001, 0);
        if (std::string(form) == "push.v arg.1") {
            const std::string message = RunExpectingError("main", self);
            EXPECT_EQ(message.rfind("Push :: Execution Error - Variable Get -13.", 0), 0u) << message;
        } else {
            EXPECT_EQ(Outputs(self), (std::vector<std::string>{"undefined"}));
        }
    }
}

// The reads in the shapes real code runs them in (a test against a constant, arithmetic with a
// constant, a return), in nested calls whose arguments differ: fib(15) by each form.
TEST_F(VMResolvedNames, ArgumentReadsInNestedCallsAndTheirRuns) {
    for (const char* form : kArgumentForms) {
        std::string read = form;
        read.replace(read.size() - 1, 1, "0");  // argument 0
        SCOPED_TRACE(read);
        TearDown();
        SetUp();
        LoadScript(".code fib args=1\n.script fib\n " + read + "\n push.d 2\n set.d.v lt\n bf recurse\n " + read +
                   "\n ret.v\nrecurse:\n " + read + "\n push.d 1\n sub.d.v\n call.i fib 1\n " + read +
                   "\n push.d 2\n sub.d.v\n call.i fib 1\n add.v.v\n " + read + "\n push.d 0\n add.d.v\n add.v.v\n " + read +
                   "\n sub.v.v\n ret.v\n.code main\n push.d 15\n conv.d.v\n call.i fib 1\n ret.v\n");
        CInstance* self = VMTestWorld::Add(100001, 0);
        RValue r = Run("main", self);
        EXPECT_EQ(r.Kind(), KIND_NUMBER);
        EXPECT_EQ(r.val, 610);
        Value_Free(&r);
    }
}

// A method (a function value called by call.v) reads the arguments of its own call.
TEST_F(VMResolvedNames, ArgumentReadsInMethodCalls) {
    for (const char* form : kArgumentForms) {
        SCOPED_TRACE(form);
        TearDown();
        SetUp();
        LoadScript(std::string(".code m args=2\n.script m\n ") + form + "\n ret.v\n" + R"(
.code main
    push.d 100000
    conv.d.v
    call.i @@script_ref@@ 1
    pop.v.v local.f
    push.d 5
    conv.d.v
    push.d 4
    conv.d.v
    call.i @@NewObject@@ 0
    push.l.v local.f
    call.v 2
    ret.v
)");
        for (int run = 0; run < 2; ++run) {
            RValue r = Run("main");
            EXPECT_EQ(r.Kind(), KIND_NUMBER);
            EXPECT_EQ(r.val, 5) << "run " << run;
            Value_Free(&r);
        }
    }
}

// A global read by push.g: set before the code is prepared or after, of any kind, deleted.
TEST_F(VMResolvedNames, GlobalReadsFollowTheGlobalWhateverItHolds) {
    LoadScript(R"(
.code read args=1
.script read
    push.v arg.0
    push.d 0
    set.d.v eq
    bt skip
    push.g.v global.g
    call.i @@typeof@@ 1
    call.i out 1
    popz.v
    push.g.v global.g
    pop.v.v global.copy
skip:
    exit.i
.code prepare
    push.d 0
    conv.d.v
    call.i read 1
    popz.v
    exit.i
.code show
    push.d 1
    conv.d.v
    call.i read 1
    popz.v
    exit.i
.code set_number
    push.d 7
    conv.d.v
    pop.v.v global.g
    exit.i
.code set_text
    push.s "text"
    conv.s.v
    pop.v.v global.g
    exit.i
.code set_array
    push.d 1
    conv.d.v
    push.i 2
    pop.v.v global.g[]
    exit.i
.code remove
    pop.v.~ globalchain.g
    popz.v
    exit.i
.code main
    exit.i
)");
    // Prepared while the global does not exist yet.
    EXPECT_EQ(Outputs(nullptr, "prepare"), std::vector<std::string>{});
    struct Step {
        const char* setter;
        std::string expected;
    };
    const Step steps[] = {{"set_number", "number"}, {"set_text", "string"}, {"set_number", "number"}, {"set_array", "[[unknown]]"},
                          {"set_number", "number"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.setter);
        RValue r = Run(step.setter);
        Value_Free(&r);
        EXPECT_EQ(Outputs(nullptr, "show"), std::vector<std::string>{step.expected});
        // The value read, kept in another global.
        const RValue* copy = Variable_GlobalObject()->FindVariable("copy");
        ASSERT_NE(copy, nullptr);
        if (copy->Kind() == KIND_NUMBER) { EXPECT_EQ(copy->val, 7); }
        if (copy->Kind() == KIND_STRING) { EXPECT_EQ(Text(*copy), "text"); }
        if (copy->Kind() == KIND_ARRAY) { EXPECT_EQ(copy->arr, Variable_GlobalObject()->FindVariable("g")->arr); }
    }
    RValue r = Run("remove");
    Value_Free(&r);
    EXPECT_EQ(RunExpectingError("show"), "global variable name 'g' index (100000) not set before reading it.");
}

// A number stored into a global: in place over a number, the slot's flags kept; over anything
// else, or into a global not set, as the general store makes it.
TEST_F(VMResolvedNames, GlobalStoresKeepTheSlotsFlags) {
    LoadScript(R"(
.code store
    push.d 3
    conv.d.v
    push.d 4
    conv.d.v
    add.v.v
    pop.v.v global.g
    exit.i
.code set_text
    push.s "text"
    conv.s.v
    pop.v.v global.g
    exit.i
.code sum
    push.i 0
    conv.i.v
    pop.v.v global.s
    push.i 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.d 100
    set.d.v lt
    bf done
    push.g.v global.s
    push.l.v local.i
    add.v.v
    pop.v.v global.s
    push.l.v local.i
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local.i
    b top
done:
    push.v global.s
    ret.v
.code main
    exit.i
)");
    constexpr uint32_t kFresh = PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE;
    auto slot = [] { return Variable_GlobalObject()->FindVariable("g"); };
    for (const char* before : {"", "set_text", "store"}) {
        SCOPED_TRACE(before);
        if (*before) {
            RValue r = Run(before);
            Value_Free(&r);
        }
        RValue r = Run("store");
        Value_Free(&r);
        ASSERT_NE(slot(), nullptr);
        EXPECT_EQ(slot()->Kind(), KIND_NUMBER);
        EXPECT_EQ(slot()->val, 7);
        EXPECT_EQ(slot()->flags, kFresh);
    }
    for (int run = 0; run < 2; ++run) {
        RValue r = Run("sum");
        EXPECT_EQ(r.val, 4950) << "run " << run;
        Value_Free(&r);
    }
}

// @@This@@ and @@Other@@ push the running frame's self and other: in global code, inside a with,
// in a method, without a self.
TEST_F(VMResolvedNames, FrameValuesAreTheRunningFramesInstances) {
    LoadScript(R"(
.code method
.script method
    call.i @@This@@ 0
    push.v stacktop.tag
    ret.v
.code this
    call.i @@This@@ 0
    ret.v
.code other
    call.i @@Other@@ 0
    ret.v
.code this_in_with
    push.d 100002
    conv.d.i
    pushenv e
b:
    call.i @@This@@ 0
    ret.v
e:
    popenv b
    exit.i
.code other_in_with
    push.d 100002
    conv.d.i
    pushenv e
b:
    call.i @@Other@@ 0
    ret.v
e:
    popenv b
    exit.i
.code in_method
    push.d 100000
    conv.d.v
    call.i @@script_ref@@ 1
    pop.v.v local.f
    call.i @@NewObject@@ 0
    pop.v.v local.p
    push.d 42
    conv.d.v
    push.l.v local.p
    pop.v.v stacktop.tag
    push.l.v local.p
    push.l.v local.f
    call.v 0
    ret.v
.code main
    exit.i
)");
    CInstance* self = VMTestWorld::Add(100001, 0);
    CInstance* second = VMTestWorld::Add(100002, 1);
    struct Row {
        const char* code;
        CInstance* self;
        const JXObjectBase* expected;
    };
    const Row rows[] = {
        {"this", self, self},          {"other", self, self}, {"this_in_with", self, second},
        {"other_in_with", self, self}, {"this", nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        for (int run = 0; run < 2; ++run) {
            RValue r = Run(row.code, row.self);
            EXPECT_EQ(r.Kind(), KIND_OBJECT);
            EXPECT_EQ(r.obj, row.expected) << "run " << run;
            Value_Free(&r);
        }
    }
    // In a method: the object it was called on (its member read through @@This@@).
    for (int run = 0; run < 2; ++run) {
        RValue r = Run("in_method", self);
        EXPECT_EQ(r.Kind(), KIND_NUMBER);
        EXPECT_EQ(r.val, 42) << "run " << run;
        Value_Free(&r);
    }
}

// @@This@@'s routine replaced while its code runs (prepared before): the call answers what the
// routine it finds answers, the new one's 7 or, the built-in back, the frame's instance.
TRoutine g_thisBuiltin = nullptr;
void AnswerSeven(RValue* result, CInstance*, CInstance*, int, RValue*) {
    result->kind = KIND_NUMBER;
    result->flags = 0;
    result->val = 7;
}

TEST_F(VMResolvedNames, FrameValueFollowsItsRoutineReplacedWhileItsCodeRuns) {
    int id = -1;
    ASSERT_TRUE(Code_Function_Find("@@This@@", &id));
    Code_Function_Get(id, nullptr, &g_thisBuiltin, nullptr);
    // replace_this(which): 1 gives @@This@@ the routine answering 7, 0 its built-in again.
    Code_Function_Add("replace_this", [](RValue*, CInstance*, CInstance*, int, RValue* args) {
        Code_Function_Replace("@@This@@", args[0].val != 0 ? AnswerSeven : g_thisBuiltin);
    }, 1, 1);
    LoadScript(R"(
.code to_seven
    push.d 1
    conv.d.v
    call.i replace_this 1
    popz.v
    call.i @@This@@ 0
    ret.v
.code to_builtin
    push.d 0
    conv.d.v
    call.i replace_this 1
    popz.v
    call.i @@This@@ 0
    ret.v
.code main
    exit.i
)");
    CInstance* self = VMTestWorld::Add(100001, 0);
    for (const char* code : {"to_seven", "to_seven", "to_builtin", "to_builtin"}) {
        SCOPED_TRACE(code);
        RValue r = Run(code, self);
        if (std::string(code) == "to_seven") {
            EXPECT_EQ(r.Kind(), KIND_NUMBER);
            EXPECT_EQ(r.val, 7);
        } else {
            EXPECT_EQ(r.Kind(), KIND_OBJECT);
            EXPECT_EQ(r.obj, self);
        }
        Value_Free(&r);
    }
    Code_Function_Replace("@@This@@", g_thisBuiltin);
}

// A data file using these forms, run by runner-bytecode.
TEST(ResolvedNamesRunner, RunnerBytecodeRunsTheResolvedForms) {
    const BytecodeRun run = RunBytecodeGame(R"(
.code add args=2
.script add
    push.b.v builtin.@argument0
    push.v self.@argument1
    add.v.v
    ret.v
.code init
.glob
    push.d 0
    conv.d.v
    pop.v.v global.total
    push.i 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.d 10
    set.d.v lt
    bf done
    push.l.v local.i
    push.g.v global.total
    call.i add 2
    pop.v.v global.total
    push.l.v local.i
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local.i
    b top
done:
    push.g.v global.total
    call.i show_debug_message 1
    popz.v
    call.i @@This@@ 0
    call.i typeof 1
    call.i show_debug_message 1
    popz.v
)", bytecode::GameParts{});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("45\nobject\n"), std::string::npos) << run.output;
}

}  // namespace
