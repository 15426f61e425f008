// vm_exec_test.cpp - the interpreter on assembled programs loaded by the real loader: variable
// scopes of push and pop, dup and the swap forms, branches, calls of built-ins, scripts and function
// objects, returns, exits, the guards, and the runner-bytecode executable.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>

#include "runtime/code/script_frame.h"
#include "runtime/code/variables.h"
#include "runtime/object/script_ref.h"
#include "runtime/script/script_property.h"
#include "runtime/vm/vm_debug.h"
#include "runtime/vm/vm_fixture.h"
#include "runtime/vm/vm_internal.h"
#include "runtime/vm/vm_world.h"
#include "support/bytecode_game_run.h"

namespace {

class VMExec : public VMFixture {
protected:
    void SetUp() override {
        VMFixture::SetUp();
        VMTestWorld::Install();
    }
    void TearDown() override {
        VMTestWorld::Uninstall();
        VMFixture::TearDown();
    }
    // Runs main and answers its result as a real (NaN when it is not a number).
    double RunReal(CInstance* self = nullptr, std::vector<RValue> args = {}) {
        RValue r = Run("main", self, std::move(args));
        const double d = r.Kind() == KIND_NUMBER ? r.val : std::nan("");
        Value_Free(&r);
        return d;
    }
    static RValue Num(double d) {
        RValue v;
        Value_InitUndefined(&v);
        Value_SetReal(&v, d);
        return v;
    }
    // A program written with {SEP} where its fast shapes may be broken apart: `plain` puts an
    // instruction pair that does nothing there, so the program runs through its parts.
    static std::string WithSeparators(std::string body, bool plain) {
        for (size_t at; (at = body.find("{SEP}")) != std::string::npos;) body.replace(at, 5, plain ? " push.i 0\n popz.i" : "");
        return body;
    }
    using Outcome = std::pair<std::vector<std::string>, std::string>;
    // What the loaded main gives: what it printed and the error that ended it (empty when none
    // did). The fixture is made afresh afterwards, so the next program starts clean.
    Outcome RunOutcome(CInstance* self = nullptr) {
        Out().clear();
        std::string error;
        try {
            RValue r = Run("main", self);
            Value_Free(&r);
        } catch (const VMExited&) {
            error = LastMessage();
        }
        Outcome got{Out(), error};
        TearDown();
        SetUp();
        return got;
    }
    // A program run as written and through its parts (`outcome(body, plain)`): both give the
    // same, and what it printed is `out` (an empty `out`: the run ends in an error).
    template <class RunProgram>
    static void ExpectBothWays(RunProgram outcome, const std::string& body, const std::vector<std::string>& out) {
        const Outcome decoded = outcome(body, false);
        EXPECT_EQ(decoded, outcome(body, true));
        if (out.empty())
            EXPECT_FALSE(decoded.second.empty());
        else
            EXPECT_EQ(decoded, std::make_pair(out, std::string()));
    }
};

// Every scope that stores and reads back: the value written through one reference is the value
// read through the other.
TEST_F(VMExec, StoresAndReadsThroughEveryScope) {
    struct Row {
        const char* store;
        const char* read;
    };
    const Row rows[] = {
        {"self.hp", "self.hp"},        {"other.hp", "self.hp"},        {"global.score", "global.score"},
        {"builtin.hp", "self.hp"},     {"local.t", "local.t"},         {"local.t", "localself.t"},
        {"globalchain.score", "global.score"}, {"global.score", "globalchain.score"},
        {"(100001).hp", "self.hp"},    {"(0).hp", "self.hp"},
        {"arg.0", "arg.0"},            {"self.hp", "(100001).hp"},     {"self.hp", "(0).hp"},
        {"self.hp", "all.hp"},         {"self.hp", "builtin.hp"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.store) + " -> " + row.read);
        TearDown();
        SetUp();
        Load(std::string(".code main\n push.d 42\n conv.d.v\n pop.v.v ") + row.store + "\n push.v " + row.read + "\n ret.v\n");
        CInstance* self = VMTestWorld::Add(100001, 0);
        EXPECT_EQ(RunReal(self, {Num(7)}), 42);
    }
}

// The direct reads and writes of self variables remember where they found a member last time:
// instances whose member maps hold the same names at other entries (one grew its map first), or
// lack the name, still get their own members.
TEST_F(VMExec, DirectVariableAccessFollowsEachInstancesOwnMembers) {
    std::string source = R"(
.code give_ab
    push.d 1
    conv.d.v
    pop.v.v self.a
    push.d 2
    conv.d.v
    pop.v.v self.b
.code give_many
)";
    for (int i = 0; i < 12; ++i) source += " push.d 0\n conv.d.v\n pop.v.v self.v" + std::to_string(i) + "\n";
    source += R"(
    push.d 20
    conv.d.v
    pop.v.v self.b
    push.d 10
    conv.d.v
    pop.v.v self.a
.code main
    push.v self.a
    push.v self.b
    sub.v.v
    push.d 100
    conv.d.v
    pop.v.v self.a
    push.v self.a
    add.v.v
    ret.v
)";
    Load(source);
    CInstance* first = VMTestWorld::Add(100001, 0);
    CInstance* second = VMTestWorld::Add(100002, 0);
    CInstance* bare = VMTestWorld::Add(100003, 0);
    for (auto [name, self] : {std::pair{"give_ab", first}, std::pair{"give_many", second}}) {
        RValue done = Run(name, self);
        Value_Free(&done);
    }
    ASSERT_NE(first->variableMap, nullptr);
    ASSERT_NE(second->variableMap, nullptr);
    EXPECT_NE(first->variableMap->Capacity(), second->variableMap->Capacity());
    // (a - b) + a after a = 100, alternating between the two layouts.
    EXPECT_EQ(RunReal(first), 99);
    EXPECT_EQ(RunReal(second), 90);
    EXPECT_EQ(RunReal(first), 198);
    EXPECT_EQ(RunReal(second), 180);
    EXPECT_NE(RunExpectingError("main", bare).find("not set before reading it"), std::string::npos);
}

// Stores that give self and other variables they do not have yet make the same members, with the
// same entries, flags and walk order, as the general variable store given the same values in the
// same order: numbers (made in place by the direct store), a string (left to the general store),
// enough of them to grow the member map.
TEST_F(VMExec, DirectStoresMakeNewMembersAsTheGeneralStoreDoes) {
    struct Store {
        const char* target;
        std::string name;
        const char* text;  // null: the number `number`
        double number;
    };
    std::vector<Store> stores = {{"self", "c", nullptr, 3}, {"other", "b", nullptr, -0.0}, {"self", "s", "text", 0},
                                 {"self", "a", nullptr, 1.5}, {"other", "s", "t", 0}};
    for (int i = 0; i < 12; ++i) stores.push_back({i % 3 ? "self" : "other", "v" + std::to_string(i), nullptr, double(i)});
    std::string source = ".code give\n";
    for (const Store& st : stores)
        source += st.text ? std::string(" push.s \"") + st.text + "\"\n conv.s.v\n"
                          : " push.d " + std::to_string(st.number) + "\n conv.d.v\n";
    for (size_t i = stores.size(); i-- > 0;) source += std::string(" pop.v.v ") + stores[i].target + "." + stores[i].name + "\n";
    Load(source);
    CInstance* self = VMTestWorld::Add(100001, 0);
    CInstance* other = VMTestWorld::Add(100002, 0);
    CInstance* selfTwin = VMTestWorld::Add(100003, 0);
    CInstance* otherTwin = VMTestWorld::Add(100004, 0);
    CCode code(EntryIndex("give"), 0);
    VM_ExecuteCode(&code, self, other, nullptr, nullptr, 0, nullptr, 0, nullptr);
    for (size_t i = stores.size(); i-- > 0;) {
        const Store& st = stores[i];
        CInstance* twin = std::string(st.target) == "self" ? selfTwin : otherTwin;
        RValue value = Num(st.number);
        if (st.text) Value_SetString(&value, st.text);
        const int32_t slot = Code_Variable_SlotFor(twin, st.name.c_str());
        ASSERT_GE(slot, 0) << st.name;
        EXPECT_TRUE(Variable_SetValue(twin, slot + VARIABLE_SLOT_BASE, ARRAY_INDEX_NONE, &value));
        Value_Free(&value);
    }
    for (auto [made, twin] : {std::pair{self, selfTwin}, std::pair{other, otherTwin}}) {
        ASSERT_NE(made->variableMap, nullptr);
        ASSERT_NE(twin->variableMap, nullptr);
        CVariableMap::CountedCursor a, b;
        int32_t keyA = -1, keyB = -1;
        int32_t members = 0;
        for (;;) {
            const RValue* va = made->variableMap->NextCounted(&a, &keyA);
            const RValue* vb = twin->variableMap->NextCounted(&b, &keyB);
            ASSERT_EQ(va == nullptr, vb == nullptr);
            if (!va) break;
            ++members;
            EXPECT_EQ(keyA, keyB);
            EXPECT_EQ(va->kind, vb->kind);
            EXPECT_EQ(va->flags, vb->flags);
            if (va->Kind() == KIND_STRING)
                EXPECT_STREQ(Value_StringTextOrNull(va), Value_StringTextOrNull(vb));
            else
                EXPECT_EQ(va->v64, vb->v64);  // bit for bit: -0 stays -0
        }
        EXPECT_GT(members, 0);
    }
}

// The fused runs over self variables and arguments (a sum stored back, a variable tested against a
// constant, a variable with a constant pushed, an argument tested) give what their parts give on
// instances whose members sit at different entries, and leave the rest to their parts: a missing
// store target, one holding a string, an instance without the variables.
TEST_F(VMExec, FusedRunsOverVariablesComputeWhatTheirPartsDo) {
    std::string source = R"(
.code give_ab
    push.d 1
    conv.d.v
    pop.v.v self.a
    push.d 2
    conv.d.v
    pop.v.v self.b
.code give_text
    push.d 1
    conv.d.v
    pop.v.v self.a
    push.d 40
    conv.d.v
    pop.v.v self.b
    push.s "text"
    conv.s.v
    pop.v.v self.c
.code give_many
)";
    for (int i = 0; i < 12; ++i) source += " push.d 0\n conv.d.v\n pop.v.v self.v" + std::to_string(i) + "\n";
    source += R"(
    push.d 20
    conv.d.v
    pop.v.v self.b
    push.d 10
    conv.d.v
    pop.v.v self.a
    push.d 0
    conv.d.v
    pop.v.v self.c
.code clamp args=1
.script clamp
    push.v arg.0
    push.d 0
    set.d.v lt
    bf positive
    push.d 0
    conv.d.v
    ret.v
positive:
    push.v arg.0
    ret.v
.code grow
    push.v self.a
    push.v self.b
    add.v.v
    pop.v.v self.a
    push.d 5
    conv.d.v
    pop.v.v global.a
    push.v global.a
    push.v self.b
    mul.v.v
    pop.v.v self.a
    push.v self.a
    push.v global.a
    add.v.v
    ret.v
.code main
    push.v self.a
    push.v self.b
    add.v.v
    pop.v.v self.c
    push.v self.c
    push.d 15
    set.d.v gt
    bf keep
    push.d 15
    conv.d.v
    pop.v.v self.c
keep:
    push.v self.b
    push.d 30
    sub.d.v
    call.i clamp 1
    push.v self.c
    add.v.v
    ret.v
)";
    Load(source);
    CInstance* few = VMTestWorld::Add(100001, 0);
    CInstance* many = VMTestWorld::Add(100002, 0);
    CInstance* text = VMTestWorld::Add(100003, 0);
    CInstance* bare = VMTestWorld::Add(100004, 0);
    for (auto [name, self] : {std::pair{"give_ab", few}, std::pair{"give_many", many}, std::pair{"give_text", text}}) {
        RValue done = Run(name, self);
        Value_Free(&done);
    }
    // c = a + b, at most 15, plus max(b - 30, 0); twice each, the layouts alternating.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(RunReal(few), 3);
        EXPECT_EQ(RunReal(many), 15);
        EXPECT_EQ(RunReal(text), 25);
    }
    EXPECT_NE(RunExpectingError("main", bare).find("not set before reading it"), std::string::npos);
    // a = a + b stores where it read; a = global.a * b (the same name, another holder) does not:
    // a = 5 * b, plus global.a.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        for (auto [self, expected] : {std::pair{few, 15.0}, std::pair{many, 105.0}}) {
            RValue r = Run("grow", self);
            EXPECT_EQ(r.Kind(), KIND_NUMBER);
            EXPECT_EQ(r.val, expected);
            Value_Free(&r);
        }
    }
}

// Operand runs over what expressions of the game builder's idiom read and compute (variables of
// self and global, an operand computed from a value and a constant, a loop's step taken with its
// b) give what their parts give: each program runs as it is and with a neutral pair of
// instructions at each "{SEP}" that keeps the runs from being decoded. Operands that are no
// numbers (a string, a variable never set) give the parts' results and errors.
TEST_F(VMExec, ComputedAndVariableOperandsGiveWhatTheirPartsGive) {
    struct Row {
        const char* name;
        const char* body;
        std::vector<std::string> out;  // empty: the run ends in an error
    };
    const std::vector<Row> rows = {
        {"k = i * 3 + 1; k mod 7 < 3 chooses x * 1.5 + k / 4 or x - 0.25; i < n bounds the loop", R"(
    push.d 0.5
    conv.d.v
    pop.v.v local.x
    push.d 0
    conv.d.v
    pop.v.v local.i
    push.d 12
    conv.d.v
    pop.v.v local.n
top:
    push.v local.i
{SEP}
    push.v local.n
    set.v.v lt
    bf done
    push.v local.i
{SEP}
    push.d 3
    conv.d.v
    mul.v.v
{SEP}
    push.d 1
    conv.d.v
    add.v.v
    pop.v.v local.k
    push.v local.k
{SEP}
    push.d 7
    conv.d.v
    mod.v.v
{SEP}
    push.d 3
    conv.d.v
    set.v.v lt
    bf else
    push.v local.x
{SEP}
    push.d 1.5
    conv.d.v
    mul.v.v
{SEP}
    push.v local.k
{SEP}
    push.d 4
    conv.d.v
    div.v.v
    add.v.v
    pop.v.v local.x
    b next
else:
    push.v local.x
{SEP}
    push.d 0.25
    conv.d.v
    sub.v.v
    pop.v.v local.x
next:
    push.l.v local.i
{SEP}
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local.i
    b top
done:
    push.v local.x
    call.i out 1
    popz.v
    push.v local.k
    call.i out 1
    popz.v
)", {"30.83", "34"}},
        {"loops whose step tests its local against a local and against a constant, counting down", R"(
    push.d 0
    conv.d.v
    pop.v.v local.s
    push.d 10
    conv.d.v
    pop.v.v local.i
    push.d 3
    conv.d.v
    pop.v.v local.n
top:
    push.v local.i
{SEP}
    push.v local.n
    set.v.v le
    bt done
    push.v local.s
    push.v local.i
    add.v.v
    pop.v.v local.s
    push.v local.i
{SEP}
    push.d 1
    conv.d.v
    sub.v.v
    pop.v.v local.i
    b top
done:
    push.v local.s
    call.i out 1
    popz.v
again:
    push.v local.i
{SEP}
    push.d 0
    conv.d.v
    set.v.v gt
    bf over
    push.l.v local.i
{SEP}
    push.i 1
    conv.i.v
    sub.v.v
    pop.v.v local.i
    b again
over:
    push.v local.i
    call.i out 1
    popz.v
)", {"49", "0"}},
        {"a loop's bound turning into a string goes to the test's parts", R"(
    push.d 0
    conv.d.v
    pop.v.v local.i
    push.d 5
    conv.d.v
    pop.v.v local.n
top:
    push.v local.i
{SEP}
    push.v local.n
    set.v.v lt
    bf done
    push.s "five"
    conv.s.v
    pop.v.v local.n
    push.v local.i
{SEP}
    push.d 1
    conv.d.v
    add.v.v
    pop.v.v local.i
    b top
done:
    push.v local.i
    call.i out 1
    popz.v
)", {}},
        {"mod of negative, fractional and exact operands", R"(
    push.d -7
    conv.d.v
    pop.v.v local.a
    push.d 7.5
    conv.d.v
    pop.v.v local.b
    push.d -6
    conv.d.v
    pop.v.v local.c
    push.v local.a
{SEP}
    push.d 3
    conv.d.v
    mod.v.v
    call.i out 1
    popz.v
    push.v local.b
{SEP}
    push.d 2
    conv.d.v
    mod.v.v
    call.i out 1
    popz.v
    push.v local.c
{SEP}
    push.d -4
    conv.d.v
    mod.v.v
    call.i out 1
    popz.v
    push.v local.a
{SEP}
    push.d 3
    conv.d.v
    mod.v.v
{SEP}
    push.d -1
    conv.d.v
    set.v.v eq
    bf wrong
    push.s "eq"
    conv.s.v
    call.i out 1
    popz.v
wrong:
)", {"-1", "1.50", "-2", "eq"}},
        {"variables of self and global with constants and computed operands", R"(
    push.d 999
    conv.d.v
    pop.v.v self.x
    push.d 2.5
    conv.d.v
    pop.v.v self.speed
    push.d 4
    conv.d.v
    pop.v.v global.g
    push.v self.x
{SEP}
    push.v self.speed
    add.v.v
    pop.v.v self.x
    push.v self.x
{SEP}
    push.d 1000
    conv.d.v
    set.v.v gt
    bf keep
    push.v self.x
{SEP}
    push.d 1000
    conv.d.v
    sub.v.v
    pop.v.v self.x
keep:
    push.v self.x
{SEP}
    push.d 2
    conv.d.v
    mul.v.v
{SEP}
    push.v global.g
{SEP}
    push.d 1
    conv.d.v
    add.v.v
    sub.v.v
    pop.v.v local.r
    push.v local.r
    call.i out 1
    popz.v
    push.v self.x
    call.i out 1
    popz.v
)", {"-2", "1.50"}},
        {"a string in a variable goes to the parts", R"(
    push.s "ab"
    conv.s.v
    pop.v.v self.s
    push.v self.s
{SEP}
    push.s "c"
    conv.s.v
    add.v.v
    call.i out 1
    popz.v
    push.v self.s
{SEP}
    push.d 2
    conv.d.v
    mul.v.v
    call.i out 1
    popz.v
)", {}},
        {"a variable never set goes to the parts", R"(
    push.v self.missing
{SEP}
    push.d 2
    conv.d.v
    add.v.v
    call.i out 1
    popz.v
)", {}},
        {"results stored into variables of self and global: new ones, one holding a string, the first operand on "
         "the stack", R"(
    push.d 3
    conv.d.v
    pop.v.v self.a
    push.s "old"
    conv.s.v
    pop.v.v self.t
    push.v self.a
{SEP}
    push.d 4
    conv.d.v
    mul.v.v
    pop.v.v self.n
    push.v self.n
{SEP}
    push.v self.a
    sub.v.v
    pop.v.v self.t
    push.v self.t
{SEP}
    push.d 0.5
    conv.d.v
    add.v.v
    pop.v.v global.g
    push.v global.g
{SEP}
    push.v self.t
    add.v.v
    pop.v.v global.g
    push.v self.a
    push.v self.a
    mul.v.v
    push.d 1
    conv.d.v
{SEP}
    sub.v.v
    pop.v.v self.a
    push.v self.n
    call.i out 1
    popz.v
    push.v self.t
    call.i out 1
    popz.v
    push.v global.g
    call.i out 1
    popz.v
    push.v self.a
    call.i out 1
    popz.v
)", {"12", "9", "18.50", "8"}},
        {"a string operand of a result stored into a variable goes to the parts", R"(
    push.s "ab"
    conv.s.v
    pop.v.v local.s
    push.s "c"
    conv.s.v
    pop.v.v self.c
    push.v local.s
{SEP}
    push.v self.c
    add.v.v
    pop.v.v self.c
    push.v self.c
    call.i out 1
    popz.v
)", {"abc"}},
        {"constants made values, and branches landing between a constant's push and its conversion", R"(
    push.d 1
    conv.d.v
    pop.v.v local.k
again:
    push.i -3
    conv.i.v
    call.i out 1
    popz.v
    push.i 100000
    conv.i.v
    call.i out 1
    popz.v
    push.v local.k
    push.d 0
    conv.d.v
    set.v.v eq
    bt done
    push.d 0
    conv.d.v
    pop.v.v local.k
    push.d 2.5
    b mid
    push.d 9
mid:
    conv.d.v
    call.i out 1
    popz.v
    push.i 4
    b imid
    push.i 5
imid:
    conv.i.v
    call.i out 1
    popz.v
    b again
done:
)", {"-3", "100000", "2.50", "4", "-3", "100000"}},
    };
    // What a program gives, decoded or through its parts: what it printed and the error that
    // ended it (empty when none did).
    auto outcome = [&](const std::string& body, bool plain) {
        Load(".code main\n" + WithSeparators(body, plain));
        return RunOutcome(VMTestWorld::Add(100001, 0));
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectBothWays(outcome, row.body, row.out);
    }
}

TEST_F(VMExec, IndexedStoresAndReads) {
    // A value, then the index on top: one element of a local array and of an instance array.
    Load(R"(
.code main
    push.d 5
    conv.d.v
    push.i 3
    pop.v.v local.a[]
    push.d 6
    conv.d.v
    push.i 1
    pop.v.v self.list[]
    push.i 3
    push.v local.a[]
    push.i 1
    push.v self.list[]
    add.v.v
    ret.v
)");
    EXPECT_EQ(RunReal(VMTestWorld::Add(100001, 0)), 11);
}

TEST_F(VMExec, AnIndexedStoreThroughASharingVariableCopiesTheArrayFirst) {
    // b = a shares a's record; a store through b copies it, a store through a writes in place.
    // Elements in the first row and in a later one (the index packs row and column).
    for (const char* row : {"", "3200"}) {
        SCOPED_TRACE(row);
        std::string program = R"(
.code main
    push.d 7
    conv.d.v
    push.i 2
    pop.v.v local.a[]
    push.l.v local.a
    pop.v.v local.b
    push.d 9
    conv.d.v
    push.i 2
    pop.v.v local.b[]
    push.d 3
    conv.d.v
    push.i 1
    pop.v.v local.a[]
    push.i 2
    push.v local.a[]
    push.d 100
    mul.d.v
    push.i 2
    push.v local.b[]
    add.v.v
    push.i 1
    push.v local.a[]
    push.d 1000
    mul.d.v
    add.v.v
    ret.v
)";
        program = std::regex_replace(program, std::regex(R"(push\.i ([12]))"), std::string("push.i ") + row + "$1");
        Load(program);
        EXPECT_EQ(RunReal(), 3709);
    }
}

TEST_F(VMExec, ArgumentStoreReplacesTheArgument) {
    // Storing into argument 0 releases the string it held; the index is ignored.
    Load(R"(
.code main
    push.d 9
    conv.d.v
    push.i 4
    pop.v.v arg.0[]
    push.v arg.0
    ret.v
)");
    RValue text;
    Value_InitUndefined(&text);
    Value_SetString(&text, "old");
    StringRecord* rec = text.str;
    rec->IncRef();
    EXPECT_EQ(RunReal(nullptr, {text}), 9);
    EXPECT_EQ(rec->refCount.load(), 1) << "the run kept or over-released the argument's string";
    StringRecord::Release(rec);
}

TEST_F(VMExec, AReturnReleasesTheCountedArgumentsAmongNumbers) {
    // The called script returns a number; the string argument it got, wherever it stands among
    // numbers, is released with the call.
    for (const char* order : {"push.v arg.0\n push.d 1\n conv.d.v\n", "push.d 1\n conv.d.v\n push.v arg.0\n"}) {
        Load(std::string(R"(
.code pick args=3
.script pick
    push.d 5
    conv.d.v
    ret.v
.code main
    push.d 2
    conv.d.v
    )") + order + R"(
    call.i pick 3
    ret.v
)");
        RValue text;
        Value_InitUndefined(&text);
        Value_SetString(&text, "kept");
        StringRecord* rec = text.str;
        rec->IncRef();
        EXPECT_EQ(RunReal(nullptr, {text}), 5) << order;
        EXPECT_EQ(rec->refCount.load(), 1) << "the call kept or over-released its string argument: " << order;
        StringRecord::Release(rec);
        TearDown();
        SetUp();
    }
}

TEST_F(VMExec, ReadErrorsAreReportedWithTheirTexts) {
    struct Row {
        const char* code;
        const char* message;
    };
    const Row rows[] = {
        {"push.v noone.hp", "Variable <unknown_object>.<unknown variable>(100000, -2147483648) not set before reading it."},
        {"push.v self.hp", "Variable obj_a.hp(100000, -2147483648) not set before reading it."},
        {"push.l.v local.t", "local variable t(100000, -2147483648) not set before reading it."},
        {"push.g.v global.g", "global variable name 'g' index (100000) not set before reading it."},
        {"push.v (5).hp", "Unable to find any instance for object index '5' name '<undefined>'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        TearDown();
        SetUp();
        Load(std::string(".code main\n ") + row.code + "\n ret.v\n");
        EXPECT_EQ(RunExpectingError("main", VMTestWorld::Add(100001, 0)), row.message);
    }
}

TEST_F(VMExec, StoreErrorsAreReportedWithTheirTexts) {
    struct Row {
        const char* code;
        const char* message;
    };
    const Row rows[] = {
        {"push.d 1\n conv.d.v\n pop.v.v all.hp", "Pop :: Execution Error - Variable references invalid object (-3).<unknown variable>"},
        {"push.d 1\n conv.d.v\n pop.v.v noone.hp", "Pop :: Execution Error - Variable references invalid object (-4).<unknown variable>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        TearDown();
        SetUp();
        Load(std::string(".code main\n ") + row.code + "\n exit.i\n");
        EXPECT_EQ(RunExpectingError("main"), row.message);
    }
}

// The compiler's array-index check shares the break opcode: it reports an index out of range and
// leaves the index on the stack either way.
TEST_F(VMExec, TheArrayIndexCheckReportsIndexesOutOfRange) {
    struct Row {
        int32_t index;
        const char* message;  // null: no report, the index stays on top
    };
    const Row rows[] = {
        {-1, "Array index must be positive"},
        {32000, "Array index must be < 32000"},
        {0, nullptr},
        {31999, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        TearDown();
        SetUp();
        Load(".code main\n push.i " + std::to_string(row.index) + "\n break imm=0xFFFF\n conv.i.v\n ret.v\n");
        if (row.message) {
            EXPECT_EQ(RunExpectingError("main"), row.message);
        } else {
            EXPECT_EQ(RunReal(), row.index);
        }
    }
}

TEST_F(VMExec, UnsetScopeReadsWithoutReportUnderTheGenerationalOption) {
    Load(".generational\n.code main\n push.v unset.x\n ret.v\n");
    RValue r = Run("main");
    EXPECT_EQ(r.Kind(), KIND_UNSET);
}

TEST_F(VMExec, DupForms) {
    // Entries are int32; out() shows the stack from the top down after the dup.
    struct Row {
        uint32_t imm;
        std::vector<std::string> stack;
    };
    const Row rows[] = {
        {0x0000, {"3", "3", "2", "1"}},
        {0x0001, {"3", "2", "3", "2", "1"}},
        {0x8002, {"1", "3", "2", "1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.imm);
        TearDown();
        SetUp();
        std::string program = ".code main\n push.i 1\n push.i 2\n push.i 3\n dup.i imm=" + std::to_string(row.imm) + "\n";
        for (size_t i = 0; i < row.stack.size(); ++i) program += " conv.i.v\n call.i out 1\n popz.v\n";
        Load(program);
        Run("main");
        EXPECT_EQ(Out(), row.stack);
    }
}

TEST_F(VMExec, DupSwapRotatesVariablesAndPopSwapMovesAnEntry) {
    // dup.v 0x0111 exchanges the top two values; the swap form of pop moves the top int32 below the
    // 16 bytes under it.
    Load(R"(
.code main
    push.s "a"
    conv.s.v
    push.s "b"
    conv.s.v
    dup.v imm=0x0111
    call.i out 1
    popz.v
    call.i out 1
    popz.v
    push.s "c"
    conv.s.v
    push.i 7
    pop.e.i 4 0
    call.i out 1
    popz.v
    conv.i.v
    call.i out 1
    popz.v
)");
    Run("main");
    EXPECT_EQ(Out(), (std::vector<std::string>{"a", "b", "c", "7"}));
}

TEST_F(VMExec, BranchesCountFromTheBranchWordAndPopTheirValue) {
    Load(R"(
.code main
    b 1
    push.i 1
    bt yes
    push.d 100
    conv.d.v
    ret.v
yes:
    push.i 0
    bf no
    push.d 200
    conv.d.v
    ret.v
no:
    push.d 300
    conv.d.v
    ret.v
)");
    EXPECT_EQ(RunReal(), 300);
}

// The loop runs common runs of instructions (a local tested against a constant and a branch, a
// local computed from locals or an int constant, a constant applied to the value on top) as one
// step. Each row's program prints what its instructions give one by one, through the fused step
// and through the fallbacks that leave a run to its parts.
TEST_F(VMExec, FusedRunsComputeWhatTheirPartsDo) {
    struct Row {
        const char* name;
        const char* body;
        std::vector<std::string> out;
    };
    const std::vector<Row> rows = {
        {"a counting loop: lt and bf, local + local, local + int", R"(
    push.i 0
    conv.i.v
    pop.v.v local.s
    push.i 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.d 100
    set.d.v lt
    bf done
    push.l.v local.s
    push.l.v local.i
    add.v.v
    pop.v.v local.s
    push.l.v local.i
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local.i
    b top
done:
    push.l.v local.s
    call.i out 1
    popz.v
)", {"4950"}},
        {"a countdown: lt and bt, local * local, local - immediate", R"(
    push.i 1
    conv.i.v
    pop.v.v local.x
    push.i 10
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.d 1
    set.d.v lt
    bt done
    push.l.v local.x
    push.l.v local.i
    mul.v.v
    pop.v.v local.x
    push.l.v local.i
    push.e 1
    conv.i.v
    sub.v.v
    pop.v.v local.i
    b top
done:
    push.l.v local.x
    call.i out 1
    popz.v
)", {"3628800"}},
        {"local * int, local * immediate and local - int, the last over a string", R"(
    push.i 7
    conv.i.v
    pop.v.v local.x
    push.s "text"
    conv.s.v
    pop.v.v local.z
    push.l.v local.x
    push.i 3
    conv.i.v
    mul.v.v
    pop.v.v local.y
    push.l.v local.y
    push.e -1
    conv.i.v
    mul.v.v
    pop.v.v local.y
    push.l.v local.y
    push.i 2
    conv.i.v
    sub.v.v
    pop.v.v local.z
    push.l.v local.y
    call.i out 1
    popz.v
    push.l.v local.z
    call.i out 1
    popz.v
)", {"-21", "-23"}},
        {"an argument with a constant: mul, div and sub", R"(
    push.d 8
    conv.d.v
    call.i scale 1
    call.i out 1
    popz.v
.code scale args=1
.script scale
    push.v arg.0
    push.d 2
    mul.d.v
    push.v arg.0
    push.d 4
    div.d.v
    add.v.v
    push.v arg.0
    push.d 1
    sub.d.v
    add.v.v
    ret.v
)", {"25"}},
        {"a local with an element of a local array: sub into itself, mul into another", R"(
    push.d 3
    conv.d.v
    push.i 1
    pop.v.v local.a[]
    push.d 4
    conv.d.v
    push.i 0
    pop.v.v local.a[]
    push.d 10
    conv.d.v
    pop.v.v local.s
    push.i 1
    conv.i.v
    pop.v.v local.i
    push.l.v local.s
    push.l.v local.i
    conv.v.i
    push.v local.a[]
    sub.v.v
    pop.v.v local.s
    push.l.v local.s
    push.l.v local.i
    conv.v.i
    push.v local.a[]
    mul.v.v
    pop.v.v local.t
    push.l.v local.s
    call.i out 1
    popz.v
    push.l.v local.t
    call.i out 1
    popz.v
)", {"7", "21"}},
        {"a local stored into an element of a local array: growing it, in place, through a sharer", R"(
    push.i 1
    conv.i.v
    pop.v.v local.i
    push.d 7
    conv.d.v
    pop.v.v local.v
    push.l.v local.v
    push.l.v local.i
    conv.v.i
    pop.v.v local.a[]
    push.d 8
    conv.d.v
    pop.v.v local.v
    push.l.v local.v
    push.l.v local.i
    conv.v.i
    pop.v.v local.a[]
    push.l.v local.a
    pop.v.v local.b
    push.d 9
    conv.d.v
    pop.v.v local.v
    push.l.v local.v
    push.l.v local.i
    conv.v.i
    pop.v.v local.b[]
    push.i 1
    push.v local.a[]
    call.i out 1
    popz.v
    push.i 1
    push.v local.b[]
    call.i out 1
    popz.v
)", {"8", "9"}},
        {"one local on every side", R"(
    push.i 3
    conv.i.v
    pop.v.v local.s
    push.l.v local.s
    push.l.v local.s
    sub.v.v
    pop.v.v local.t
    push.l.v local.s
    push.l.v local.s
    mul.v.v
    pop.v.v local.s
    push.l.v local.s
    call.i out 1
    popz.v
    push.l.v local.t
    call.i out 1
    popz.v
)", {"9", "0"}},
        {"constants on top: add and div, then eq within the epsilon", R"(
    push.d 0.1
    conv.d.v
    push.d 0.2
    add.d.v
    pop.v.v local.a
    push.l.v local.a
    push.d 0.3
    set.d.v eq
    bf differ
    push.l.v local.a
    push.d 4
    div.d.v
    push.d 0.075
    set.d.v ne
    bt differ
    push.s "same"
    conv.s.v
    call.i out 1
    popz.v
    exit.i
differ:
    push.s "differ"
    conv.s.v
    call.i out 1
    popz.v
)", {"same"}},
        {"a branch into the middle of a test run compares the value it brings", R"(
    push.i 0
    conv.i.v
    pop.v.v local.s
    push.i 2
    conv.i.v
    pop.v.v local.i
    push.d 7
    conv.d.v
    b mid
top:
    push.l.v local.i
mid:
    push.d 3
    set.d.v gt
    bf done
    push.l.v local.s
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local.s
    push.l.v local.i
    push.i 1
    conv.i.v
    sub.v.v
    pop.v.v local.i
    b top
done:
    push.l.v local.s
    call.i out 1
    popz.v
)", {"1"}},
        {"int32 work with constants: mul, add, mod, a compare and bt, sub; a local read as an int32", R"(
    push.i 10
    conv.i.v
    pop.v.v local.i
    push.l.v local.i
    conv.v.i
    push.i 3
    mul.i.i
    push.e 1
    add.i.i
    dup.i 0
    push.i 7
    mod.i.i
    push.e 3
    set.i.i lt
    bt small
    push.i -5
    sub.i.i
    conv.i.v
    call.i out 1
    popz.v
    exit.i
small:
    push.s "small"
    conv.s.v
    call.i out 1
    popz.v
)", {"36"}},
        {"real work with constants: a local and a constant stored and pushed, a constant on a real", R"(
    push.i 10
    conv.i.v
    pop.v.v local.i
    push.l.v local.i
    push.d 0.5
    mul.d.v
    pop.v.v local.h
    push.l.v local.h
    push.d 2
    sub.d.v
    call.i out 1
    popz.v
    push.i 7
    conv.i.d
    push.d 2
    div.d.d
    conv.d.v
    call.i out 1
    popz.v
    push.l.v local.h
    call.i out 1
    popz.v
)", {"3", "3.50", "5"}},
        {"int64 locals leave the new runs to their parts", R"(
    push.l 9
    conv.l.v
    pop.v.v local.n
    push.l.v local.n
    conv.v.i
    push.i 2
    mul.i.i
    conv.i.v
    call.i out 1
    popz.v
    push.l.v local.n
    push.d 1
    add.d.v
    pop.v.v local.m
    push.l.v local.m
    call.i out 1
    popz.v
)", {"18", "10"}},
        {"elements of a local array at an index a local holds: numbers in place, a string through the parts", R"(
    push.i 2
    conv.i.v
    pop.v.v local.i
    push.d 5
    conv.d.v
    push.l.v local.i
    conv.v.i
    pop.v.v local.a[]
    push.d 7
    conv.d.v
    push.l.v local.i
    conv.v.i
    pop.v.v local.a[]
    push.l.v local.i
    conv.v.i
    push.v local.a[]
    call.i out 1
    popz.v
    push.s "s"
    conv.s.v
    push.l.v local.i
    conv.v.i
    pop.v.v local.a[]
    push.l.v local.i
    conv.v.i
    push.v local.a[]
    call.i out 1
    popz.v
)", {"7", "s"}},
        {"a store over a string and sums of other kinds leave the run to its parts", R"(
    push.s "text"
    conv.s.v
    pop.v.v local.s
    push.i 2
    conv.i.v
    pop.v.v local.a
    push.l.v local.a
    push.l.v local.a
    add.v.v
    pop.v.v local.s
    push.l.v local.s
    call.i out 1
    popz.v
    push.s "ab"
    conv.s.v
    pop.v.v local.t
    push.l.v local.t
    push.l.v local.t
    add.v.v
    pop.v.v local.t
    push.l.v local.t
    call.i out 1
    popz.v
    push.l 5
    conv.l.v
    pop.v.v local.n
    push.l.v local.n
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local.n
    push.l.v local.n
    call.i out 1
    popz.v
)", {"4", "abab", "6"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Load(std::string(".code main\n") + row.body);
        Out().clear();
        RValue r = Run("main");
        Value_Free(&r);
        EXPECT_EQ(Out(), row.out);
    }
}

// The runs fused with a loop's step (the step, its b back and the test) and the element runs at an
// index a local holds give what their parts give: each program runs as it is and with a neutral
// pair of instructions at each "{SEP}" that keeps the run from being fused. Kinds the fused runs
// leave to their parts (int64, strings, undefined) and indexes out of range (negative, past the
// int32 range, past the end) give the parts' results and errors.
TEST_F(VMExec, LoopStepsAndElementRunsGiveWhatTheirPartsGive) {
    struct Row {
        const char* name;
        const char* body;
        std::vector<std::string> out;  // empty: the run ends with an error, the same either way
    };
    const char* loop = R"(
    push.i 0
    conv.i.v
    pop.v.v local.s
    %INIT%
top:
    push.l.v local.i
    push.d %LIMIT%
    set.d.v %CMP%
    %TEST% done
    push.l.v local.s
    push.l.v local.i
    add.v.v
    pop.v.v local.s
    push.l.v local.i
    %STEP%
    conv.i.v
    %OP%.v.v
    pop.v.v local.i
{SEP}
    b top
done:
    push.l.v local.s
    call.i out 1
    popz.v
    push.l.v local.i
    call.i out 1
    popz.v
)";
    auto loopRow = [&](const char* init, const char* limit, const char* cmp, const char* test, const char* step, const char* op) {
        std::string body = loop;
        for (auto [key, value] : {std::pair<std::string, std::string>{"%INIT%", init}, {"%LIMIT%", limit}, {"%CMP%", cmp},
                                  {"%TEST%", test}, {"%STEP%", step}, {"%OP%", op}})
            body.replace(body.find(key), key.size(), value);
        return body;
    };
    const std::string up = loopRow("push.i 0\n conv.i.v\n pop.v.v local.i", "10", "lt", "bf", "push.i 1", "add");
    const std::string down = loopRow("push.i 10\n conv.i.v\n pop.v.v local.i", "3", "le", "bt", "push.e 1", "sub");
    const std::string doubling = loopRow("push.i 1\n conv.i.v\n pop.v.v local.i", "100", "gt", "bt", "push.e 2", "mul");
    const std::string untilEqual = loopRow("push.i 0\n conv.i.v\n pop.v.v local.i", "5", "eq", "bt", "push.i 1", "add");
    const std::string int64 = loopRow("push.l 0\n conv.l.v\n pop.v.v local.i", "4", "ne", "bf", "push.i 1", "add");
    const std::string text = loopRow("push.s \"a\"\n conv.s.v\n pop.v.v local.i", "4", "lt", "bf", "push.i 1", "add");
    const std::string undefinedStep = loopRow("push.i 0\n conv.i.v\n pop.v.v local.i", "4", "lt", "bf", "push.i 1", "add");
    // The loop bounded by a local n (set by %N%), its step read as a value: the step joined to
    // the test of a local, with a subtraction, and with a bound that holds no number.
    const char* localBound = R"(
    push.d 0
    conv.d.v
    pop.v.v local.s
    %N%
    pop.v.v local.n
    %INIT%
top:
    push.v local.i
    push.v local.n
    set.v.v %CMP%
    bf done
    push.v local.s
    push.v local.i
    add.v.v
    pop.v.v local.s
    push.v local.i
    push.d 1
    conv.d.v
    %OP%.v.v
    pop.v.v local.i
{SEP}
    b top
done:
    push.v local.s
    call.i out 1
    popz.v
    push.v local.i
    call.i out 1
    popz.v
)";
    auto boundRow = [&](const char* n, const char* init, const char* cmp, const char* op) {
        std::string body = localBound;
        for (auto [key, value] : {std::pair<std::string, std::string>{"%N%", n}, {"%INIT%", init}, {"%CMP%", cmp}, {"%OP%", op}})
            body.replace(body.find(key), key.size(), value);
        return body;
    };
    const std::string boundUp = boundRow("push.d 10\n conv.d.v", "push.d 0\n conv.d.v\n pop.v.v local.i", "lt", "add");
    const std::string boundDown = boundRow("push.d 3\n conv.d.v", "push.d 10\n conv.d.v\n pop.v.v local.i", "gt", "sub");
    const std::string boundFraction =
        boundRow("push.d 2.5\n conv.d.v", "push.d -0.5\n conv.d.v\n pop.v.v local.i", "le", "add");
    const std::string boundText = boundRow("push.s \"9\"\n conv.s.v", "push.d 0\n conv.d.v\n pop.v.v local.i", "lt", "add");
    const std::string boundInt64 = boundRow("push.l 4\n conv.l.v", "push.l 0\n conv.l.v\n pop.v.v local.i", "lt", "add");
    const std::vector<Row> rows = {
        {"a local bound: lt, add", boundUp.c_str(), {"45", "10"}},
        {"a local bound: gt, sub", boundDown.c_str(), {"49", "3"}},
        {"a local bound: le, from a fraction", boundFraction.c_str(), {"4", "3.50"}},
        {"a local bound holding a string of digits: the test's own shape", boundText.c_str(), {"36", "9"}},
        {"an int64 local bound and local", boundInt64.c_str(), {"6", "4"}},
        {"up by an int operand: lt and bf", up.c_str(), {"45", "10"}},
        {"down by an immediate: le and bt", down.c_str(), {"49", "3"}},
        {"doubling: gt and bt", doubling.c_str(), {"127", "128"}},
        {"until equal within the epsilon: eq and bt", untilEqual.c_str(), {"10", "5"}},
        {"an int64 local", int64.c_str(), {"6", "4"}},
        {"a string local: the parts' error", text.c_str(), {}},
        {"a string in the stored local on the first pass, another local tested", R"(
    push.s "x"
    conv.s.v
    pop.v.v local.t
    push.i 0
    conv.i.v
    pop.v.v local.i
    b step
top:
    push.l.v local.t
    push.d 3
    set.d.v lt
    bf done
    push.l.v local.t
    pop.v.v local.i
step:
    push.l.v local.i
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local.t
{SEP}
    b top
done:
    push.l.v local.t
    call.i out 1
    popz.v
)", {"3"}},
        {"the step read from an undefined local: the parts' error", R"(
    push.i 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.d 3
    set.d.v lt
    bf done
    push.l.v local.u
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local.i
{SEP}
    b top
done:
)", {}},
        {"elements at a truncated index and in the second row", R"(
    push.d 32001.7
    conv.d.v
    pop.v.v local.i
    push.d 5
    conv.d.v
    pop.v.v local.v
    push.l.v local.v
{SEP}
    push.l.v local.i
    conv.v.i
    pop.v.v local.a[]
    push.l.v local.v
{SEP}
    push.l.v local.i
    conv.v.i
    push.v local.a[]
    add.v.v
    pop.v.v local.s
    push.l.v local.i
{SEP}
    conv.v.i
    push.v local.a[]
    call.i out 1
    popz.v
    push.l.v local.s
    call.i out 1
    popz.v
    push.d 7
    conv.d.v
    push.l.v local.i
{SEP}
    conv.v.i
    pop.v.v local.a[]
    push.i 32001
    push.v local.a[]
    call.i out 1
    popz.v
)", {"5", "10", "7"}},
        {"an int64 element and an int64 index", R"(
    push.l 3
    conv.l.v
    pop.v.v local.i
    push.l 9
    conv.l.v
    pop.v.v local.v
    push.l.v local.v
{SEP}
    push.l.v local.i
    conv.v.i
    pop.v.v local.a[]
    push.l.v local.i
{SEP}
    conv.v.i
    push.v local.a[]
    call.i out 1
    popz.v
    push.l.v local.v
{SEP}
    push.l.v local.i
    conv.v.i
    push.v local.a[]
    add.v.v
    pop.v.v local.s
    push.l.v local.s
    call.i out 1
    popz.v
)", {"9", "18"}},
    };
    // Indexes out of range: negative, past the int32 range (and NaN, which truncates alike), past
    // the end, and an undefined index local, in each element run. A read reports the error; a
    // store is refused or grows the array as the parts do: what follows prints the array.
    std::vector<std::string> indexBodies;
    const char* const indexes[] = {"-1", "10000000000", "-10000000000", "5"};
    const char* const uses[] = {"push.l.v local.v\n{SEP}\n push.l.v local.i\n{SEP}\n conv.v.i\n pop.v.v local.a[]\n",
                                "push.l.v local.i\n{SEP}\n conv.v.i\n push.v local.a[]\n popz.v\n",
                                ("push.l.v local.v\n{SEP}\n push.l.v local.i\n{SEP}\n conv.v.i\n push.v local.a[]\n"
                                 " add.v.v\n pop.v.v local.s\n")};
    const char* const printArray = " push.l.v local.a\n call.i out 1\n popz.v\n";
    for (const char* index : indexes)
        for (const char* use : uses)
            indexBodies.push_back(std::string(" push.d 1\n conv.d.v\n pop.v.v local.v\n push.d 1\n conv.d.v\n push.i 2\n"
                                              " pop.v.v local.a[]\n push.d ") +
                                  index + "\n conv.d.v\n pop.v.v local.i\n " + use + printArray);
    for (const char* use : uses)
        indexBodies.push_back(std::string(" push.d 1\n conv.d.v\n pop.v.v local.v\n push.d 1\n conv.d.v\n push.i 0\n"
                                          " pop.v.v local.a[]\n push.d 0\n push.d 0\n div.d.d\n conv.d.v\n pop.v.v local.i\n ") +
                              use + printArray);
    indexBodies.push_back(" push.d 1\n conv.d.v\n push.i 0\n pop.v.v local.a[]\n push.l.v local.u\n{SEP}\n conv.v.i\n"
                          " push.v local.a[]\n popz.v\n");
    // What a program gives, fused or through its parts: what it printed and the error that ended
    // it (empty when none did).
    auto outcome = [&](const std::string& body, bool plain) {
        Load(".code main\n" + WithSeparators(body, plain));
        return RunOutcome();
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectBothWays(outcome, row.body, row.out);
    }
    for (const std::string& body : indexBodies) {
        SCOPED_TRACE(body);
        const auto fused = outcome(body, false);
        EXPECT_EQ(fused, outcome(body, true));
        // Reads out of range report.
        if (body.find("push.v local.a[]") != std::string::npos) {
            EXPECT_FALSE(fused.second.empty());
        }
    }
}

// A code run with a Locals object holding fewer slots than the locals it names (a caller's
// object) takes its locals through the general reads and writes, which keep the others in the
// object's map: the same results as with a whole Locals object, in every local shape.
TEST_F(VMExec, LocalsBeyondASmallLocalsObjectGiveWhatAWholeOneGives) {
    const char* const bodies[] = {
        // Loops over locals: a bound in a local, a constant bound, a typed step, an element sum.
        R"(
    push.d 0
    conv.d.v
    pop.v.v local.s
    push.d 6
    conv.d.v
    pop.v.v local.n
    push.d 0
    conv.d.v
    pop.v.v local.i
top:
    push.v local.i
    push.v local.n
    set.v.v lt
    bf done
    push.v local.s
    push.v local.i
    add.v.v
    pop.v.v local.s
    push.v local.i
    push.d 1
    conv.d.v
    add.v.v
    pop.v.v local.i
    b top
done:
    push.v local.s
    call.i out 1
    popz.v
)",
        R"(
    push.i 0
    conv.i.v
    pop.v.v local.s
    push.i 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.d 5
    set.d.v lt
    bf done
    push.l.v local.i
    push.l.v local.i
    conv.v.i
    pop.v.v local.a[]
    push.l.v local.s
    push.l.v local.i
    conv.v.i
    push.v local.a[]
    add.v.v
    pop.v.v local.s
    push.l.v local.i
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local.i
    b top
done:
    push.l.v local.s
    call.i out 1
    popz.v
    push.l.v local.i
    push.d 3
    mul.d.v
    push.d 1
    add.d.v
    pop.v.v local.k
    push.l.v local.k
    call.i out 1
    popz.v
)",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        Load(std::string(".code main\n") + body);
        const int32_t index = EntryIndex("main");
        ASSERT_GE(index, 0);
        CCode code(index, 0);
        std::vector<std::vector<std::string>> outs;
        // A Locals object of the run's own, then one of a single slot handed in by the caller.
        for (JXScriptObject* locals : {static_cast<JXScriptObject*>(nullptr), VM_NewLocalsObject(1)}) {
            Out().clear();
            RValue result;
            Value_InitUndefined(&result);
            VM_ExecuteCode(&code, nullptr, nullptr, &result, locals, 0, nullptr, 0, nullptr);
            Value_Free(&result);
            if (locals) VM_FreeLocalsObject(locals);
            outs.push_back(Out());
        }
        EXPECT_FALSE(outs[0].empty());
        EXPECT_EQ(outs[0], outs[1]);
        TearDown();
        SetUp();
    }
}

// The comparisons whose code is read at run time (a set word alone, a test run of two arguments)
// answer as those whose code preparation fixed (a local tested against a constant): within the
// math epsilon, false for NaN in every code, two infinities of one sign equal.
TEST_F(VMExec, ComparisonsOfACodeReadAtRunTimeAnswerAsFixedOnes) {
    const char* const comparisons[] = {"lt", "le", "eq", "ne", "ge", "gt"};
    std::string source = ".code main args=2\n push.v arg.1\n pop.v.v local.r\n";
    for (const char* c : comparisons) {
        const std::string label = std::string("_") + c;
        // The set word alone, its answer printed.
        source += std::string(" push.v arg.0\n push.v arg.1\n set.v.v ") + c + "\n conv.b.v\n call.i out 1\n popz.v\n";
        // Two arguments tested, then a local tested against the constant 2, each printing 1 when taken.
        for (const auto& [test, form] : {std::pair<const char*, const char*>{" push.v arg.0\n push.v arg.1\n set.v.v ", "_a"},
                                         {" push.v local.r\n push.d 2\n set.d.v ", "_l"}}) {
            const std::string taken = "taken" + label + form, next = "next" + label + form;
            source += std::string(test) + c + "\n bt " + taken + "\n push.d 0\n conv.d.v\n call.i out 1\n popz.v\n b " + next +
                      "\n" + taken + ":\n push.d 1\n conv.d.v\n call.i out 1\n popz.v\n" + next + ":\n";
        }
    }
    source += " push.d 0\n conv.d.v\n ret.v\n";
    Load(source);
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan(""), e = MathEpsilon;
    auto holds = [&](int c, double l, double r) {
        double d = l - r;
        if (std::isnan(d) && std::isinf(l) && std::isinf(r)) d = 0;
        if (std::isnan(d)) return false;
        const bool table[6] = {d < -e, d <= e, std::fabs(d) <= e, std::fabs(d) > e, d >= -e, d > e};
        return table[c];
    };
    const std::pair<double, double> pairs[] = {{1, 2},      {2, 1},     {2, 2},         {2, 2 + e / 2}, {2 - e / 2, 2},
                                               {nan, 2},    {2, nan},   {inf, inf},     {-inf, inf},    {inf, 2},
                                               {-inf, -inf}, {2 + 3 * e, 2}};
    for (const auto& [l, r] : pairs) {
        Out().clear();
        RunReal(nullptr, {Num(l), Num(r)});
        std::vector<std::string> want;
        for (int c = 0; c < 6; ++c) {
            const std::string answer = holds(c, l, r) ? "1" : "0";
            want.insert(want.end(), {answer, answer, holds(c, r, 2) ? "1" : "0"});
        }
        EXPECT_EQ(Out(), want) << l << " against " << r;
    }
}

// A fused test is a branch like any other: the message pump still runs every 4096 branches.
// Every comparison ending in bt and in bf, in each fused form of a test against a constant:
// the branch is taken exactly when the parts would take it.
TEST_F(VMExec, FusedComparisonsTakeTheirBranchesAsTheirPartsDo) {
    struct Family {
        const char* name;
        const char* setup;  // runs once: x (argument 0) into local.x and global.x, 0 into local.z
        const char* test;   // the run before the set word, comparing x with 5
        const char* type;   // of the set word
    };
    const char* setup = " push.v arg.0\n pop.v.v local.x\n push.v arg.0\n pop.v.v global.x\n push.d 0\n conv.d.v\n"
                        " pop.v.v local.z\n";
    const std::vector<Family> families = {
        {"local", setup, " push.l.v local.x\n push.d 5\n", "d.v"},
        {"argument", setup, " push.v arg.0\n push.d 5\n", "d.v"},
        {"global", setup, " push.v global.x\n push.d 5\n", "d.v"},
        {"value on top", setup, " push.l.v local.x\n push.l.v local.z\n add.v.v\n push.d 5\n", "d.v"},
        {"int32 on top", setup, " push.l.v local.x\n conv.v.i\n push.i 5\n", "i.i"},
    };
    const char* const comparisons[] = {"lt", "le", "eq", "ne", "ge", "gt"};
    auto holds = [](int c, double x) {
        const bool table[6] = {x < 5, x <= 5, x == 5, x != 5, x >= 5, x > 5};
        return table[c];
    };
    for (const Family& family : families) {
        std::string source = ".code main args=1\n" + std::string(family.setup);
        for (int c = 0; c < 6; ++c)
            for (const char* test : {"bt", "bf"}) {
                const std::string label = std::string(comparisons[c]) + "_" + test;
                source += std::string(family.test) + " set." + family.type + " " + comparisons[c] + "\n " + test + " taken_" +
                          label + "\n push.d 0\n conv.d.v\n call.i out 1\n popz.v\n b next_" + label + "\ntaken_" + label +
                          ":\n push.d 1\n conv.d.v\n call.i out 1\n popz.v\nnext_" + label + ":\n";
            }
        source += " push.d 0\n conv.d.v\n ret.v\n";
        Load(source);
        for (double x : {4.0, 5.0, 6.0}) {
            Out().clear();
            RunReal(nullptr, {Num(x)});
            std::vector<std::string> want;
            for (int c = 0; c < 6; ++c)
                for (bool onTrue : {true, false}) want.push_back(holds(c, x) == onTrue ? "1" : "0");
            EXPECT_EQ(Out(), want) << family.name << " with x = " << x;
        }
        TearDown();
        SetUp();
    }
}

TEST_F(VMExec, FusedTestsCountTowardTheMessagePump) {
    static int pumps = 0;
    pumps = 0;
    VM_SetMessagePump([] { ++pumps; });
    // 8192 passes of a test and a branch back: 16384 branches and the last test.
    Load(R"(
.code main
    push.i 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.d 8192
    set.d.v lt
    bf done
    push.l.v local.i
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local.i
    b top
done:
)");
    const uint32_t before = g_VMBranchCounter;
    RValue r = Run("main");
    Value_Free(&r);
    VM_SetMessagePump(nullptr);
    EXPECT_EQ(g_VMBranchCounter - before, 16385u);
    EXPECT_EQ(pumps, static_cast<int>((before + 16385u) / 4096 - before / 4096));
}

TEST_F(VMExec, CallsOfBuiltinsAndScripts) {
    Load(R"(
.code diff args=2
.script diff
    push.v arg.0
    push.v arg.1
    sub.v.v
    ret.v
.code leave
.script leave
    push.d 5
    conv.d.v
    exit.i
.code fall
.script fall
    push.d 5
    pop.v.d local.x
.code main
    push.d 3
    conv.d.v
    push.d 10
    conv.d.v
    call.i diff 2
    call.i out 1
    popz.v
    call.i leave 0
    call.i out 1
    popz.v
    call.i fall 0
    call.i out 1
    popz.v
    push.d 1
    conv.d.v
    push.d 2
    conv.d.v
    push.d 3
    conv.d.v
    call.i count_args 3
    call.i out 1
    popz.v
    push.d 3
    conv.d.v
    push.d 10
    conv.d.v
    push.d 0
    conv.d.v
    call.i #499999 3
    ret.v
)");
    EXPECT_EQ(RunReal(), 7);
    EXPECT_EQ(Out(), (std::vector<std::string>{"7", "0", "0", "3"}));
}

// A bytecode script called by its index from outside the interpreter, through the script table
// (Script_Execute, which consumes its arguments) and through the compiled code's bridge (which
// leaves the caller's arguments as they were), runs its code.
TEST_F(VMExec, ScriptsCalledByIndexRunTheirBytecode) {
    Load(".code diff args=2\n.script diff\n push.v arg.0\n push.v arg.1\n sub.v.v\n ret.v\n"
         ".code main\n push.d 0\n conv.d.v\n ret.v\n");
    const int32_t diff = Script_Find("diff");
    ASSERT_GE(diff, 0);
    RValue args[2] = {Num(10), Num(3)};
    RValue result = Num(0);
    RValue* pointers[2] = {&args[0], &args[1]};
    VM_CallScriptIndex(nullptr, nullptr, &result, 2, diff, pointers);
    EXPECT_EQ(result.val, 7);
    EXPECT_EQ(args[0].val, 10);
    EXPECT_EQ(args[1].val, 3);
    ScriptArgumentBlock block{2, args};
    result = Num(0);
    EXPECT_TRUE(Script_Execute(diff, nullptr, nullptr, 2, &result, &block));
    EXPECT_EQ(result.val, 7);
    EXPECT_EQ(args[0].Kind(), KIND_UNDEFINED);
    Value_Free(&result);
}

TEST_F(VMExec, ARetAtDepthZeroIsTheResultAndAnEmptyStackLeavesItUntouched) {
    Load(".code main\n push.i 12\n ret.i\n.code empty\n push.i 1\n popz.i\n");
    EXPECT_EQ(RunReal(), 12);
    RValue r = Num(5);
    const int32_t index = EntryIndex("empty");
    CCode code(index, 0);
    VM_ExecuteCode(&code, nullptr, nullptr, &r, nullptr, 0, nullptr, 0, nullptr);
    EXPECT_EQ(r.val, 5);
}

TEST_F(VMExec, DeepRecursionGrowsTheStackThenReportsStackOverflow) {
    // depth(n): n <= 0 ? 0 : depth(n - 1) + 1
    const char* program = R"(
.code depth args=1
.script depth
    push.v arg.0
    push.d 0
    set.d.v le
    bf deeper
    push.d 0
    conv.d.v
    ret.v
deeper:
    push.v arg.0
    push.d 1
    sub.d.v
    call.i depth 1
    push.d 1
    add.d.v
    ret.v
.code main args=1
    push.v arg.0
    call.i depth 1
    ret.v
)";
    Load(program);
    EXPECT_EQ(RunReal(nullptr, {Num(20000)}), 20000) << "the stack block did not grow";
}

// A caller's prepared code keeps the callee it resolved: scripts prepared again get new code
// records, and the caller must call those, not the freed ones.
TEST_F(VMExec, ACallerKeptAcrossScriptsPreparedAgainCallsTheNewCode) {
    Load(R"(
.code twice args=1
.script twice
    push.v arg.0
    push.d 2
    mul.d.v
    ret.v
.code main
    push.d 20
    conv.d.v
    call.i twice 1
    push.d 1
    conv.d.v
    call.i twice 1
    add.v.v
    ret.v
)");
    // The first call prepares the callee's code; the second one, finding it prepared, keeps it.
    CCode caller(EntryIndex("main"), 0);
    for (int pass = 0; pass < 3; ++pass) {
        RValue result;
        Value_InitUndefined(&result);
        VM_ExecuteCode(&caller, nullptr, nullptr, &result, nullptr, 0, nullptr, 0, nullptr);
        EXPECT_EQ(result.val, 42) << "pass " << pass;
        Value_Free(&result);
        ASSERT_TRUE(Script_Prepare());
    }
}

// The two loops a run may take: the plain one, and the checking one of a game with a debugger
// attached (instruction by instruction through the routines). Each meets the stack's end alike.
class AttachedDebugger {
public:
    explicit AttachedDebugger(bool on) { VM_SetDebuggerAttached(on); }
    ~AttachedDebugger() { VM_SetDebuggerAttached(false); }
    AttachedDebugger(const AttachedDebugger&) = delete;
    AttachedDebugger& operator=(const AttachedDebugger&) = delete;
};

TEST_F(VMExec, UnboundedRecursionEndsWithStackOverflow) {
    Load(".code forever\n.script forever\n call.i forever 0\n ret.v\n.code main\n call.i forever 0\n ret.v\n");
    EXPECT_EQ(RunExpectingError("main"), "Stack overflow detected - forever");
}

// A call entered with little room left before the stack block's end runs code whose own entries
// need more than that room: the block grows as it does at a call, and the run ends normally, in
// the plain loop and in the checking one.
// wide(n) keeps 40 values while it calls wide(n - 1) and answers their sum, 40 * (n + 1); pad(k)
// calls wide(40) at 47 depths, so that one of the descents meets the block's end at each offset.
TEST_F(VMExec, EntriesPastTheStackBlocksEndGrowTheBlock) {
    std::string ones, sums;
    for (int i = 0; i < 40; ++i) {
        ones += "    push.d 1\n    conv.d.v\n";
        sums += "    add.v.v\n";
    }
    Load(".code wide args=1\n.script wide\n" + ones + R"(
    push.v arg.0
    push.d 0
    conv.d.v
    set.v.v gt
    bf bottom
    push.v arg.0
    push.d 1
    conv.d.v
    sub.v.v
    call.i wide 1
    b sum
bottom:
    push.d 0
    conv.d.v
sum:
)" + sums + R"(    ret.v
.code pad args=1
.script pad
    push.v arg.0
    push.d 0
    conv.d.v
    set.v.v gt
    bf none
    push.d 40
    conv.d.v
    call.i wide 1
    push.v arg.0
    push.d 1
    conv.d.v
    sub.v.v
    call.i pad 1
    add.v.v
    ret.v
none:
    push.d 0
    conv.d.v
    ret.v
.code main
    push.d 47
    conv.d.v
    call.i pad 1
    ret.v
)");
    for (bool checking : {false, true}) {
        SCOPED_TRACE(checking ? "checking loop" : "plain loop");
        AttachedDebugger debugger(checking);
        EXPECT_EQ(RunReal(), 47 * 40 * 41);
    }
}

// ----- function objects -----

void MakeMethod(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    Value_Free(result);
    CScriptRef* ref = Value_SetNewScriptRef(result);
    ref->script = Script_Get(static_cast<int32_t>(args[0].val));
    if (argc > 1 && args[1].Kind() == KIND_OBJECT) Value_Assign(&ref->boundSelf, &args[1]);
}

void NativeTimesTen(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
    Value_SetReal(result, (argc > 0 ? args[0].val : 0) * 10 + (self ? 1 : 0));
}

void MakeNative(RValue* result, CInstance*, CInstance*, int, RValue*) {
    Value_Free(result);
    Value_SetNewScriptRef(result)->nativeRoutine = NativeTimesTen;
}

void NewObject(RValue* result, CInstance*, CInstance*, int, RValue*) {
    Value_Free(result);
    Value_SetNewObject(result);
}

// A local that only carries an arithmetic result to the next instruction is taken out at load:
// the program gives what it gives with the local kept (the {SEP} between the store and the read
// keeps it, run through the parts), and nowhere else is a local taken out. `elided` is how
// many instructions of f went, `none` whether f is left without any local (its calls then make
// no Locals object).
TEST_F(VMExec, LocalsThatOnlyPassAValueOnAreTakenOut) {
    struct Row {
        const char* name;
        const char* f;     // the script f (args=1), the first script
        const char* main;  // calls f
        std::vector<std::string> out;
        int elided;
        bool none;
    };
    const char* callTwice = R"(
    push.d 5
    conv.d.v
    call.i f 1
    call.i out 1
    popz.v
    push.d 0.5
    conv.d.v
    call.i f 1
    call.i out 1
    popz.v
)";
    const char* callWithText = R"(
    push.s "ab"
    conv.s.v
    call.i f 1
    call.i out 1
    popz.v
)";
    const Row rows[] = {
        {"a number returned", R"(
    push.v arg.0
    push.v self.hp
    add.v.v
    pop.v.v local.t
    {SEP}
    push.l.v local.t
    ret.v
)", callTwice, {"7", "2.50"}, 2, true},
        {"a text, read as the game builder reads", R"(
    push.v arg.0
    push.v arg.0
    add.v.v
    pop.v.v local.t
    {SEP}
    push.v local.t
    ret.v
)", callWithText, {"abab"}, 2, true},
        {"stored into self, twice through one local", R"(
    push.v arg.0
    push.v self.hp
    mul.v.v
    pop.v.v local.t
    {SEP}
    push.l.v local.t
    pop.v.v self.hp
    push.v self.hp
    push.v arg.0
    sub.v.v
    pop.v.v local.t
    {SEP}
    push.l.v local.t
    pop.v.v self.hp
    push.v self.hp
    ret.v
)", callTwice, {"5", "2"}, 4, true},
        {"one local taken out, the other kept", R"(
    push.v arg.0
    pop.v.v local.k
    push.v arg.0
    push.l.v local.k
    add.v.v
    pop.v.v local.t
    {SEP}
    push.l.v local.t
    ret.v
)", callTwice, {"10", "1"}, 2, false},
        {"read again later: kept", R"(
    push.v arg.0
    push.v arg.0
    add.v.v
    pop.v.v local.t
    {SEP}
    push.l.v local.t
    push.l.v local.t
    add.v.v
    ret.v
)", callTwice, {"20", "2"}, 0, false},
        {"read by the loop's next pass: kept", R"(
    push.v arg.0
    pop.v.v local.t
top:
    push.v local.t
    push.v arg.0
    add.v.v
    pop.v.v local.t
    {SEP}
    push.v local.t
    push.d 12
    set.d.v lt
    bt top
    push.v local.t
    ret.v
)", callTwice, {"15", "12"}, 0, false},
        {"a branch lands on the read: kept, the unset local reported", R"(
    push.v arg.0
    push.d 1
    set.d.v gt
    bf skip
    push.v arg.0
    push.v arg.0
    add.v.v
    pop.v.v local.t
    {SEP}
read:
    push.l.v local.t
    ret.v
skip:
    b read
)", callTwice, {}, 0, false},
        {"a value that is no arithmetic result: kept", R"(
    push.v arg.0
    pop.v.v local.t
    {SEP}
    push.l.v local.t
    ret.v
)", callTwice, {"5", "0.50"}, 0, false},
        {"no run steps over the pair: kept", R"(
    push.v arg.0
    dup.v 0
    add.v.v
    pop.v.v local.t
    {SEP}
    push.l.v local.t
    ret.v
)", callTwice, {"10", "1"}, 0, false},
        {"a local-or-self name in the code: kept", R"(
    push.v arg.0
    push.v arg.0
    add.v.v
    pop.v.v local.t
    {SEP}
    push.l.v local.t
    pop.v.v localself.u
    push.v localself.u
    ret.v
)", callTwice, {"10", "1"}, 0, false},
        {"the addition's error stays the addition's", R"(
    push.v arg.0
    push.v self.hp
    add.v.v
    pop.v.v local.t
    {SEP}
    push.l.v local.t
    ret.v
)", callWithText, {}, 2, true},
        {"a method on an object", R"(
    push.v arg.0
    push.v self.x
    add.v.v
    pop.v.v local.t
    {SEP}
    push.l.v local.t
    pop.v.v self.x
    push.v self.x
    push.v arg.0
    sub.v.v
    pop.v.v local.r
    {SEP}
    push.l.v local.r
    ret.v
)", R"(
    call.i new_object 0
    pop.v.v local.o
    push.d 1
    conv.d.v
    push.v local.o
    pop.v.v stacktop.x
    push.d 0
    conv.d.v
    call.i make_method 1
    pop.v.v local.m
    push.d 4
    conv.d.v
    push.v local.o
    push.l.v local.m
    call.v 1
    call.i out 1
    popz.v
    push.d 3
    conv.d.v
    push.v local.o
    push.l.v local.m
    call.v 1
    call.i out 1
    popz.v
    push.v local.o
    push.v stacktop.x
    call.i out 1
    popz.v
)", {"1", "5", "8"}, 4, true},
    };
    // (The fixture is made afresh after each run: the built-ins go with it.)
    const auto program = [](const Row& row, bool plain) {
        Code_Function_Add("make_method", MakeMethod, -1, 1);
        Code_Function_Add("new_object", NewObject, 0, 1);
        return WithSeparators(std::string(".code f args=1\n.script f\n") + row.f + ".code main\n push.d 2\n conv.d.v\n pop.v.v self.hp\n" + row.main,
                              plain);
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto outcome = [&](const std::string&, bool plain) {
            Load(program(row, plain));
            return RunOutcome(VMTestWorld::Add(100001, 0));
        };
        ExpectBothWays(outcome, "", row.out);
        Load(program(row, false));
        CCode f(EntryIndex("f"), 0);
        f.bytecode->Prepare();
        int elided = 0;
        for (int32_t i = 0; i < f.bytecode->instructionCount; ++i)
            elided += f.bytecode->routines[i] == reinterpret_cast<void*>(DoElided) ? 1 : 0;
        EXPECT_EQ(elided, row.elided);
        EXPECT_EQ(f.bytecode->localsElided, row.none);
    }
}

TEST_F(VMExec, CallsThroughFunctionObjects) {
    Code_Function_Add("make_method", MakeMethod, -1, 1);
    Code_Function_Add("make_native", MakeNative, 0, 1);
    Code_Function_Add("new_object", NewObject, 0, 1);
    Load(R"(
.code twice args=1
.script twice
    push.v arg.0
    push.d 2
    mul.d.v
    ret.v
.code main
    push.d 5
    conv.d.v
    call.i new_object 0
    push.d 0
    conv.d.v
    call.i make_method 1
    call.v 1
    call.i out 1
    popz.v
    push.d 4
    conv.d.v
    call.i new_object 0
    call.i make_native 0
    call.v 1
    ret.v
)");
    EXPECT_EQ(RunReal(), 41);
    EXPECT_EQ(Out(), (std::vector<std::string>{"10"}));
}

// A method of an object: called with all its arguments (entered in the interpreter's loop) and
// with fewer than its length (through the routine, the rest undefined), it runs on its object and
// the caller's self comes back after each return.
TEST_F(VMExec, MethodCallsRunOnTheirObjectAndGiveTheCallersSelfBack) {
    Code_Function_Add("make_method", MakeMethod, -1, 1);
    Code_Function_Add("new_object", NewObject, 0, 1);
    Load(R"(
.code bump args=2
.script bump
    push.v self.x
    push.v arg.0
    add.v.v
    pop.v.v self.x
    push.v self.x
    ret.v
.code main
    call.i new_object 0
    pop.v.v local.o
    push.d 10
    conv.d.v
    push.v local.o
    pop.v.v stacktop.x
    push.d 0
    conv.d.v
    call.i make_method 1
    push.v local.o
    pop.v.v stacktop.m
    push.d 7
    conv.d.v
    pop.v.v self.y
    push.d 0
    conv.d.v
    push.d 5
    conv.d.v
    push.v local.o
    push.v local.o
    push.v stacktop.m
    call.v 2
    push.d 100
    conv.d.v
    push.v local.o
    push.v local.o
    push.v stacktop.m
    call.v 1
    add.v.v
    push.v self.y
    add.v.v
    ret.v
)");
    CInstance* self = VMTestWorld::Add(100001, 0);
    // 15 (10 + 5) and 115 (15 + 100) from the two calls, 7 from the caller's own self.y.
    for (int run = 0; run < 2; ++run) EXPECT_EQ(RunReal(self), 137) << "run " << run;
}

// A method call site that entered its method in place on an object (its first call prepares the
// method, the second is remembered) meets undefined as the self of the same method next: reported
// as the call's routine reports it, never run on a value taken for an object.
TEST_F(VMExec, AMethodCalledOnUndefinedAfterAnObjectIsReported) {
    Code_Function_Add("make_method", MakeMethod, -1, 1);
    Code_Function_Add("new_object", NewObject, 0, 1);
    Code_Function_Add("nothing", [](RValue* result, CInstance*, CInstance*, int, RValue*) { Value_Free(result); }, 0, 1);
    Load(R"(
.code one
.script one
    push.d 1
    conv.d.v
    ret.v
.code main
    call.i new_object 0
    pop.v.v local.who
    push.d 0
    conv.d.v
    call.i make_method 1
    pop.v.v local.f
    push.d 0
    conv.d.v
    pop.v.v local.i
top:
    push.v local.i
    push.d 3
    conv.d.v
    set.v.v lt
    bf done
    push.v local.who
    push.v local.f
    call.v 0
    call.i out 1
    popz.v
    push.v local.i
    push.d 1
    conv.d.v
    set.v.v lt
    bt next
    call.i nothing 0
    pop.v.v local.who
next:
    push.v local.i
    push.d 1
    conv.d.v
    add.v.v
    pop.v.v local.i
    b top
done:
    push.d 0
    conv.d.v
    ret.v
)");
    const Outcome got = RunOutcome();
    EXPECT_EQ(got.first, (std::vector<std::string>{"1", "1"}));
    const std::string error = "could not convert rvalue of kind=" + std::to_string(KIND_UNDEFINED) + " to object";
    EXPECT_NE(got.second.find(error), std::string::npos) << got.second;
}

// A caller on a Locals object with fewer slots than the locals it names calls a script and a method
// (a local of its own each) from its loop: after each return it reads and writes its locals through
// the general paths again, and gives what it gives on a whole Locals object.
TEST_F(VMExec, CallsFromACodeOnASmallLocalsObjectReturnToItsOwnLocalReads) {
    Code_Function_Add("make_method", MakeMethod, -1, 1);
    Code_Function_Add("new_object", NewObject, 0, 1);
    Load(R"(
.code twice args=1
.script twice
    push.v arg.0
    push.d 2
    mul.d.v
    pop.v.v local.t
    push.l.v local.t
    ret.v
.code main
    call.i new_object 0
    pop.v.v local.p
    push.d 0
    conv.d.v
    call.i make_method 1
    push.l.v local.p
    pop.v.v stacktop.m
    push.i 100
    conv.i.v
    pop.v.v local.s
    push.i 1
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.d 5
    set.d.v lt
    bf done
    push.l.v local.i
    call.i twice 1
    push.l.v local.s
    add.v.v
    pop.v.v local.s
    push.l.v local.i
    push.l.v local.p
    push.l.v local.p
    push.v stacktop.m
    call.v 1
    push.l.v local.s
    add.v.v
    pop.v.v local.s
    push.l.v local.i
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local.i
    b top
done:
    push.l.v local.s
    ret.v
)");
    const int32_t index = EntryIndex("main");
    ASSERT_GE(index, 0);
    CCode code(index, 0);
    // A Locals object of the run's own, then one of a single slot handed in by the caller.
    for (JXScriptObject* locals : {static_cast<JXScriptObject*>(nullptr), VM_NewLocalsObject(1)}) {
        SCOPED_TRACE(locals ? "one slot" : "whole");
        RValue result;
        Value_InitUndefined(&result);
        VM_ExecuteCode(&code, nullptr, nullptr, &result, locals, 0, nullptr, 0, nullptr);
        // 100 and 2i by each call for i = 1..4.
        EXPECT_EQ(result.Kind(), KIND_NUMBER);
        EXPECT_EQ(result.val, 140);
        Value_Free(&result);
        if (locals) VM_FreeLocalsObject(locals);
    }
}

// A member removed from an object by name (its value released first): remove_member(object, name).
void RemoveMember(RValue*, CInstance*, CInstance*, int, RValue* args) {
    JXObjectBase* holder = args[0].obj;
    const int32_t key = Code_Variable_Find(holder, JXGS(args, 1));
    RValue* value = holder->variableMap ? holder->variableMap->ValueAtIfKey(holder->variableMap->Shape()->FindIndex(key), key) : nullptr;
    ASSERT_NE(value, nullptr);
    Value_Free(value);
    EXPECT_TRUE(holder->variableMap->Remove(key));
}

// Methods reading and writing their object's members and their arguments, and the member reads
// that fetch them, give what their parts give: each program runs as it is and with a neutral pair
// of instructions at each "{SEP}" that keeps the member sites' pairs and runs from being decoded.
// The calls repeat, so that the sites meet the shapes they remembered, and between them the
// object changes: a member added or removed, another object of another shape, members holding a
// text or an array, arguments that are no numbers or are not given, the method run on an instance.
TEST_F(VMExec, MemberAndArgumentAccessOfMethodsGivesWhatItsPartsGive) {
    // move(a, b): x += a, w = y * b. mix(k): z = x - k, w = y mod 3; answers x + y + z / k + (w - k).
    const std::string methods = R"(
.code move args=2
.script move
    push.v self.x
{SEP}
    push.v arg.0
    add.v.v
    pop.v.v self.x
    push.v self.y
{SEP}
    push.v arg.1
    mul.v.v
    pop.v.v self.w
.code mix args=1
.script mix
    push.v arg.0
    pop.v.v local.t
    push.v self.x
{SEP}
    push.v local.t
    sub.v.v
    pop.v.v self.z
    push.v self.y
{SEP}
    push.d 3
    conv.d.v
    mod.v.v
    pop.v.v self.w
    push.v self.x
{SEP}
    push.v self.y
    add.v.v
    push.v self.z
{SEP}
    push.v arg.0
    div.v.v
    add.v.v
    push.v self.w
{SEP}
    push.v local.t
    sub.v.v
    add.v.v
    ret.v
.code main
)";
    // An object in local `o` with members in the order given (the n-th holding n), then its
    // methods unless told not to. (Objects of more than four members keep their values in the
    // order of their index, the same for every order of addition: those of fewer keep them in the
    // order of addition.)
    auto made = [](const char* o, std::vector<const char*> members, bool methods = true) {
        std::string s = std::string("    call.i new_object 0\n    pop.v.v local.") + o + "\n";
        for (size_t n = 1; n <= members.size(); ++n)
            s += "    push.d " + std::to_string(n) + "\n    conv.d.v\n    push.v local." + o + "\n    pop.v.v stacktop." + members[n - 1] + "\n";
        for (const char* m : {"move", "mix"}) {
            if (!methods) break;
            s += std::string("    push.d ") + (m[1] == 'o' ? "0" : "1") + "\n    conv.d.v\n    call.i make_method 1\n    push.v local." +
                 o + "\n    pop.v.v stacktop." + m + "\n";
        }
        return s;
    };
    const std::string xyzw = made("o", {"x", "y", "z", "w"});
    // o.move(a, 2) and out(o.mix(2)); a is pushed as written.
    auto calls = [](const char* o, const char* a = "push.d 1\n    conv.d.v") {
        return std::string("    push.d 2\n    conv.d.v\n    ") + a + "\n    push.v local." + o + "\n    push.v local." + o +
               "\n{SEP}\n    push.v stacktop.move\n    call.v 2\n    popz.v\n    push.d 2\n    conv.d.v\n    push.v local." + o +
               "\n    push.v local." + o + "\n{SEP}\n    push.v stacktop.mix\n    call.v 1\n    call.i out 1\n    popz.v\n";
    };
    auto member = [](const char* o, const char* m) {
        return std::string("    push.v local.") + o + "\n{SEP}\n    push.v stacktop." + m + "\n    call.i out 1\n    popz.v\n";
    };
    const std::string call3 = calls("o") + calls("o") + calls("o");
    // out(p.x + p.y) four times, p in turn o and q: one pair of member sites meets both.
    const std::string inTurn = R"(
    push.d 0
    conv.d.v
    pop.v.v local.i
top:
    push.v local.o
    pop.v.v local.p
    push.v local.i
    push.d 2
    conv.d.v
    mod.v.v
    push.d 1
    conv.d.v
    set.v.v eq
    bf look
    push.v local.q
    pop.v.v local.p
look:
    push.v local.p
{SEP}
    push.v stacktop.x
    push.v local.p
{SEP}
    push.v stacktop.y
    add.v.v
    call.i out 1
    popz.v
    push.v local.i
    push.d 1
    conv.d.v
    add.v.v
    pop.v.v local.i
    push.v local.i
    push.d 4
    conv.d.v
    set.v.v lt
    bt top
)";
    struct Row {
        std::string name, body;
        bool error;  // the run ends in an error (the same one both ways)
        std::vector<std::string> out = {};  // what it prints, where said
    };
    const std::vector<Row> rows = {
        {"three calls on one object", xyzw + call3 + member("o", "x"), false},
        {"a member added between the calls", xyzw + calls("o") + "    push.d 9\n    conv.d.v\n    push.v local.o\n    pop.v.v stacktop.v\n" +
                                                call3 + member("o", "v"), false},
        {"objects of two shapes through the same sites", xyzw + made("q", {"w", "y", "x", "z", "v"}) + calls("o") + calls("q") + call3 +
                                                            calls("q") + member("q", "x"), false},
        {"one member site meeting objects of two shapes in turn", made("o", {"x", "y"}, false) + made("q", {"w", "y", "x"}, false) + inTurn, false,
         {"3", "5", "3", "5"}},
        {"a member removed, then set again", xyzw + calls("o") +
                                                "    push.s \"x\"\n    conv.s.v\n    push.v local.o\n    call.i remove_member 2\n    popz.v\n"
                                                "    push.d 5\n    conv.d.v\n    push.v local.o\n    pop.v.v stacktop.x\n" + call3, false},
        {"a member removed and read", xyzw + calls("o") +
                                         "    push.s \"y\"\n    conv.s.v\n    push.v local.o\n    call.i remove_member 2\n    popz.v\n" + calls("o"),
         true},
        {"a member holding a text taken by a number operation", xyzw + calls("o") +
             "    push.s \"ab\"\n    conv.s.v\n    push.v local.o\n    pop.v.v stacktop.x\n" +
             calls("o", "push.s \"c\"\n    conv.s.v") + member("o", "x"), true},
        {"members holding an array and a text stored over by numbers", xyzw + calls("o") +
             "    push.d 4\n    conv.d.v\n    push.i 2\n    pop.v.v local.a[]\n    push.v local.a\n    push.v local.o\n    pop.v.v stacktop.w\n" +
             calls("o") + member("o", "w") + "    push.s \"ab\"\n    conv.s.v\n    push.v local.o\n    pop.v.v stacktop.w\n" + calls("o") +
             member("o", "w") + "    push.i 2\n    push.v local.a[]\n    call.i out 1\n    popz.v\n"
             "    push.v local.a\n    call.i array_refs 1\n    call.i out 1\n    popz.v\n",
         false},
        {"variables holding an array and a text stored over by runs", R"(
    push.d 4
    conv.d.v
    push.i 2
    pop.v.v local.a[]
    push.d 3
    conv.d.v
    pop.v.v self.y
    push.v local.a
    pop.v.v self.w
    push.v self.y
{SEP}
    push.d 2
    conv.d.v
    mul.v.v
    pop.v.v self.w
    push.v local.a
    call.i array_refs 1
    call.i out 1
    popz.v
    push.s "ab"
    conv.s.v
    pop.v.v self.w
    push.v self.y
{SEP}
    push.v self.y
    add.v.v
    pop.v.v self.w
    push.v self.w
    call.i out 1
    popz.v
)", false, {"2", "6"}},
        {"a text argument added to a text member", xyzw +
             "    push.s \"ab\"\n    conv.s.v\n    push.v local.o\n    pop.v.v stacktop.x\n    push.d 2\n    conv.d.v\n" +
             "    push.s \"c\"\n    conv.s.v\n    push.v local.o\n    push.v local.o\n{SEP}\n    push.v stacktop.move\n    call.v 2\n    popz.v\n" +
             member("o", "x") + member("o", "y"), false},
        {"an argument that is no number", xyzw + calls("o") + calls("o", "push.s \"c\"\n    conv.s.v"), true},
        {"fewer arguments than the method reads", xyzw + calls("o") +
             "    push.d 1\n    conv.d.v\n    push.v local.o\n    push.v local.o\n{SEP}\n    push.v stacktop.move\n    call.v 1\n    popz.v\n" +
             member("o", "x") + member("o", "y"), true},
        {"the method run on an instance and on an object", xyzw + "    push.d 10\n    conv.d.v\n    pop.v.v self.x\n    push.d 20\n"
             "    conv.d.v\n    pop.v.v self.y\n" + calls("o") + "    push.d 2\n    conv.d.v\n    push.d 3\n    conv.d.v\n    call.i move 2\n"
             "    popz.v\n    push.v self.x\n    call.i out 1\n    popz.v\n" + calls("o") +
             "    push.d 2\n    conv.d.v\n    push.d 3\n    conv.d.v\n    call.i move 2\n    popz.v\n    push.v self.y\n    call.i out 1\n"
             "    popz.v\n", false},
        {"a member read of a local holding a number", "    push.d 1\n    conv.d.v\n    pop.v.v local.n\n" + member("n", "x"), true},
        {"a method called on a local holding a number", "    push.d 1\n    conv.d.v\n    pop.v.v local.o\n" + calls("o"), true},
        {"a method member holding a text", xyzw + calls("o") + "    push.s \"m\"\n    conv.s.v\n    push.v local.o\n    pop.v.v stacktop.move\n" +
                                               calls("o"), true},
        {"a member that is zero as a divisor", xyzw + "    push.d 0\n    conv.d.v\n    push.v local.o\n    pop.v.v stacktop.w\n"
             "    push.v local.o\n    pop.v.v self.o\n    push.d 5\n    conv.d.v\n    pop.v.v self.x\n    push.d 0\n    conv.d.v\n"
             "    pop.v.v self.w\n    push.v self.x\n{SEP}\n    push.v self.w\n    mod.v.v\n    pop.v.v self.x\n", true},
    };
    // What a program gives, decoded or through its parts: what it printed and the error that
    // ended it (empty when none did).
    auto outcome = [&](const std::string& body, bool plain) {
        Code_Function_Add("make_method", MakeMethod, -1, 1);
        Code_Function_Add("new_object", NewObject, 0, 1);
        Code_Function_Add("remove_member", RemoveMember, 2, 1);
        // array_refs(a): the references to a's record (the argument's among them).
        Code_Function_Add("array_refs", [](RValue* result, CInstance*, CInstance*, int, RValue* args) {
            Value_SetReal(result, args[0].Kind() == KIND_ARRAY ? args[0].arr->refCount.load() : -1);
        }, 1, 1);
        Load(WithSeparators(methods + body, plain));
        return RunOutcome(VMTestWorld::Add(100001, 0));
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto decoded = outcome(row.body, false);
        EXPECT_EQ(decoded, outcome(row.body, true));
        EXPECT_EQ(decoded.second.empty(), !row.error) << decoded.second;
        if (!row.error) {
            EXPECT_FALSE(decoded.first.empty());
        }
        if (!row.out.empty()) {
            EXPECT_EQ(decoded.first, row.out);
        }
    }
}

// Every way a method can end gives its caller's self back, and the caller's stack as it was: a
// value returned (the loop's return), the end of its code, an array returned (the routine's
// return), a script it called on its own self, a with-statement it ran over another instance, and
// another method it called on another object. The method writes its object's x on the way; the
// caller answers its own self.y * 1000 + x.
TEST_F(VMExec, AMethodGivesItsCallersSelfBackOnEveryWayOut) {
    Code_Function_Add("make_method", MakeMethod, -1, 1);
    Code_Function_Add("new_object", NewObject, 0, 1);
    struct Row {
        const char* name;
        const char* body;
        double result;
    };
    const Row rows[] = {
        {"value", " push.d 1\n conv.d.v\n pop.v.v self.x\n push.v self.x\n ret.v\n", 7001},
        {"end of code", " push.d 2\n conv.d.v\n pop.v.v self.x\n", 7002},
        {"array", " push.d 3\n conv.d.v\n pop.v.v self.x\n push.d 6\n conv.d.v\n push.i 1\n pop.v.v self.list[]\n"
                  " push.v self.list\n ret.v\n", 7003},
        {"script call", " call.i helper 0\n popz.v\n push.v self.x\n ret.v\n", 7004},
        {"with", " push.d 100002\n conv.d.i\n pushenv e\nb:\n push.d 5\n conv.d.v\n pop.v.v other.x\ne:\n popenv b\n"
                 " push.v self.x\n ret.v\n", 7005},
        {"method call", " push.v self.n\n push.v self.n\n push.v stacktop.inner\n call.v 0\n push.d 6\n conv.d.v\n"
                        " pop.v.v self.x\n ret.v\n", 7006},
    };
    CInstance* self = VMTestWorld::Add(100001, 0);
    VMTestWorld::Add(100002, 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Load(std::string(".code m\n.script m\n") + row.body + R"(
.code helper
.script helper
    push.d 4
    conv.d.v
    pop.v.v self.x
.code inner
.script inner
    push.d 60
    conv.d.v
    pop.v.v self.x
    push.v self.x
    ret.v
.code main
    call.i new_object 0
    pop.v.v local.o
    push.d 0
    conv.d.v
    call.i make_method 1
    push.v local.o
    pop.v.v stacktop.m
    call.i new_object 0
    push.v local.o
    pop.v.v stacktop.n
    push.d 2
    conv.d.v
    call.i make_method 1
    push.v local.o
    push.v stacktop.n
    pop.v.v stacktop.inner
    push.d 7
    conv.d.v
    pop.v.v self.y
    push.v local.o
    push.v local.o
    push.v stacktop.m
    call.v 0
    popz.v
    push.v self.y
    push.d 1000
    conv.d.v
    mul.v.v
    push.v local.o
    push.v stacktop.x
    add.v.v
    ret.v
)");
        // The second run enters the methods in the loop (the first prepares their code).
        for (int run = 0; run < 2; ++run) EXPECT_EQ(RunReal(self), row.result) << "run " << run;
    }
}

// A run whose result is returned hands its number straight to the caller; whatever cannot go
// that way goes through the instructions one by one, with the same answer: texts joined (a
// counted result), a run inside a with-statement, a ret.v a branch also lands on, the run's own
// code returning (no caller), a method's number (its caller's self back), and a recursion deep
// enough to grow the stack. Each program runs twice: the first run prepares the callees' code.
TEST_F(VMExec, ARunWhoseResultIsReturnedAnswersAsItsInstructions) {
    Code_Function_Add("make_method", MakeMethod, -1, 1);
    Code_Function_Add("new_object", NewObject, 0, 1);
    struct Row {
        const char* name;
        const char* program;
        double number;
        const char* text;  // the text answered instead of a number
    };
    const Row rows[] = {
        {"a script's number", R"(
.code f args=2
.script f
    push.v arg.0
    push.v arg.1
    sub.v.v
    ret.v
.code main
    push.d 3
    conv.d.v
    push.d 10
    conv.d.v
    call.i f 2
    push.v self.y
    add.v.v
    ret.v
)", 7007, nullptr},
        {"texts joined", R"(
.code f args=2
.script f
    push.v arg.0
    push.v arg.1
    add.v.v
    ret.v
.code main
    push.s "cd"
    conv.s.v
    push.s "ab"
    conv.s.v
    call.i f 2
    ret.v
)", 0, "abcd"},
        {"inside a with-statement", R"(
.code f args=1
.script f
    push.d 100002
    conv.d.i
    pushenv e
b:
    push.v arg.0
    push.d 1
    conv.d.v
    add.v.v
    ret.v
e:
    popenv b
    push.d 0
    conv.d.v
    ret.v
.code main
    push.d 4
    conv.d.v
    call.i f 1
    push.v self.y
    add.v.v
    ret.v
)", 7005, nullptr},
        {"a ret.v a branch lands on", R"(
.code f args=1
.script f
    push.v arg.0
    push.v arg.0
    push.d 0
    conv.d.v
    set.v.v gt
    bf back
    popz.v
    push.v arg.0
    push.d 10
    conv.d.v
    add.v.v
back:
    ret.v
.code main
    push.d -5
    conv.d.v
    call.i f 1
    push.d 5
    conv.d.v
    call.i f 1
    add.v.v
    ret.v
)", 10, nullptr},
        {"the run's own code", R"(
.code main
    push.d 7
    conv.d.v
    pop.v.v local.a
    push.v local.a
    push.d 3
    conv.d.v
    mul.v.v
    ret.v
)", 21, nullptr},
        {"a method's number", R"(
.code m
.script m
    push.v self.x
    push.v self.x
    add.v.v
    ret.v
.code main
    call.i new_object 0
    pop.v.v local.o
    push.d 20
    conv.d.v
    push.v local.o
    pop.v.v stacktop.x
    push.d 0
    conv.d.v
    call.i make_method 1
    push.v local.o
    pop.v.v stacktop.m
    push.v local.o
    push.v local.o
    push.v stacktop.m
    call.v 0
    push.v self.y
    add.v.v
    ret.v
)", 7040, nullptr},
        {"a recursion that grows the stack", R"(
.code depth args=1
.script depth
    push.v arg.0
    push.d 0
    conv.d.v
    set.v.v gt
    bt deeper
    push.d 0
    conv.d.v
    ret.v
deeper:
    push.v arg.0
    push.d 1
    conv.d.v
    sub.v.v
    call.i depth 1
    push.d 2
    conv.d.v
    add.v.v
    ret.v
.code main
    push.d 3000
    conv.d.v
    call.i depth 1
    ret.v
)", 6000, nullptr},
    };
    CInstance* self = VMTestWorld::Add(100001, 0);
    VMTestWorld::Add(100002, 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The caller's own self.y, read after the calls, shows that its self came back.
        std::string program = row.program;
        const std::string mainAt = ".code main\n";
        program.insert(program.find(mainAt) + mainAt.size(), "    push.d 7000\n    conv.d.v\n    pop.v.v self.y\n");
        Load(program);
        for (int run = 0; run < 2; ++run) {
            RValue result = Run("main", self);
            if (row.text) {
                ASSERT_EQ(result.Kind(), KIND_STRING) << "run " << run;
                EXPECT_STREQ(result.str->text, row.text) << "run " << run;
            } else {
                EXPECT_EQ(result.Kind(), KIND_NUMBER) << "run " << run;
                EXPECT_EQ(result.val, row.number) << "run " << run;
            }
            Value_Free(&result);
        }
    }
}

// A value moved into a local or a variable, or returned, as it stands gives what its push and its
// pop or ret.v give one by one: from every source into every target, values that are no numbers,
// variables not set, stores over counted values and into new members, branches landing on the
// pop or the ret.v, with-statements and methods. Each script is called twice: the first call
// prepares its code, the second runs in the loop.
TEST_F(VMExec, ValuesMovedOrReturnedAsTheyStandGiveWhatTheirPartsGive) {
    struct Row {
        const char* name;
        std::string body;
        std::vector<std::string> out;  // empty: the run ends in an error
    };
    const auto show = [](const std::string& ref) { return "    push.v " + ref + "\n    call.i out 1\n    popz.v\n"; };
    const auto twice = [&](const std::string& call) { return call + "    call.i out 1\n    popz.v\n" + call + "    call.i out 1\n    popz.v\n"; };
    const std::vector<Row> rows = {
        {"numbers from every source into locals and variables, and returned", R"(
.code f args=2
.script f
    push.v arg.1
{SEP}
    pop.v.v local.b
    push.v arg.0
{SEP}
    pop.v.v self.z
    push.v local.b
{SEP}
    ret.v
.code g
.script g
    push.v self.z
{SEP}
    ret.v
.code h
.script h
    push.i 4
    conv.i.v
{SEP}
    ret.v
.code main
    push.d 2.5
    conv.d.v
{SEP}
    pop.v.v local.a
    push.i 3
    conv.i.v
{SEP}
    pop.v.v self.x
    push.v local.a
{SEP}
    pop.v.v self.x
    push.v self.x
{SEP}
    pop.v.v local.c
    push.d 6
    conv.d.v
    pop.v.v global.g
    push.v global.g
{SEP}
    pop.v.v other.w
    push.l.v local.c
{SEP}
    pop.v.v local.d
)" + twice("    push.d 7\n    conv.d.v\n    push.d 8\n    conv.d.v\n    call.i f 2\n") + twice("    call.i g 0\n") +
             twice("    call.i h 0\n") + show("self.x") + show("local.c") + show("local.d") + show("other.w") + show("self.z"),
         {"7", "7", "8", "8", "4", "4", "2.50", "2.50", "2.50", "6", "8"}},
        {"texts and arrays moved and returned", R"(
.code r
.script r
    push.s "cd"
    conv.s.v
    pop.v.v local.q
    push.v local.q
{SEP}
    ret.v
.code main
    push.s "ab"
    conv.s.v
    pop.v.v local.t
    push.v local.t
{SEP}
    pop.v.v self.x
    push.v self.x
{SEP}
    pop.v.v local.u
    push.d 4
    conv.d.v
    push.i 2
    pop.v.v local.a[]
    push.v local.a
{SEP}
    pop.v.v self.w
    push.i 2
    push.v self.w[]
    call.i out 1
    popz.v
)" + twice("    call.i r 0\n") + show("self.x") + show("local.u"),
         {"4", "cd", "cd", "ab", "ab"}},
        {"numbers stored over a text, an array and a new member", R"(
.code main
    push.s "ab"
    conv.s.v
    pop.v.v local.t
    push.s "ab"
    conv.s.v
    pop.v.v self.x
    push.d 4
    conv.d.v
    push.i 2
    pop.v.v self.y[]
    push.d 1
    conv.d.v
{SEP}
    pop.v.v local.t
    push.l.v local.t
{SEP}
    pop.v.v self.x
    push.v self.x
{SEP}
    pop.v.v self.y
    push.v local.t
{SEP}
    pop.v.v self.fresh
)" + show("local.t") + show("self.x") + show("self.y") + show("self.fresh"),
         {"1", "1", "1", "1"}},
        {"a local not set moved", "    push.v local.nope\n{SEP}\n    pop.v.v self.x\n", {}},
        {"a variable not set moved", "    push.v self.nope\n{SEP}\n    pop.v.v local.a\n", {}},
        {"a local not set returned", ".code r\n.script r\n    push.l.v local.nope\n{SEP}\n    ret.v\n.code main\n" + twice("    call.i r 0\n"), {}},
        {"branches landing on the pop and on the ret.v", R"(
.code pick args=1
.script pick
    push.d 9
    conv.d.v
    pop.v.v local.a
    push.v arg.0
    push.d 0
    conv.d.v
    set.v.v gt
    bt other
    push.d 5
    conv.d.v
    b into
other:
    push.v local.a
into:
    pop.v.v self.x
    push.v arg.0
    push.d 0
    conv.d.v
    set.v.v gt
    bt second
    push.d 6
    conv.d.v
    b back
second:
    push.v self.x
back:
    ret.v
.code main
)" + twice("    push.d 1\n    conv.d.v\n    call.i pick 1\n") + twice("    push.d -1\n    conv.d.v\n    call.i pick 1\n") + show("self.x"),
         {"9", "9", "6", "6", "5"}},
        {"inside a with-statement", R"(
.code wr
.script wr
    push.d 100002
    conv.d.i
    pushenv e
b:
    push.v self.x
{SEP}
    ret.v
e:
    popenv b
    push.d 0
    conv.d.v
    ret.v
.code main
    push.d 1
    conv.d.v
    pop.v.v self.x
    push.d 3
    conv.d.v
    pop.v.v local.v
    push.d 100002
    conv.d.i
    pushenv e
b:
    push.v local.v
{SEP}
    pop.v.v self.x
    push.v local.v
{SEP}
    pop.v.v self.x
e:
    popenv b
)" + twice("    call.i wr 0\n") + show("self.x") + show("(100002).x"),
         {"3", "3", "1", "3"}},
        {"a method's local returned", R"(
.code m
.script m
    push.v self.x
    push.d 2
    conv.d.v
    mul.v.v
    pop.v.v local.r
    push.v local.r
{SEP}
    ret.v
.code main
    push.d 7
    conv.d.v
    pop.v.v self.x
    call.i new_object 0
    pop.v.v local.o
    push.d 20
    conv.d.v
    push.v local.o
    pop.v.v stacktop.x
    push.d 0
    conv.d.v
    call.i make_method 1
    push.v local.o
    pop.v.v stacktop.m
)" + twice("    push.v local.o\n    push.v local.o\n    push.v stacktop.m\n    call.v 0\n") + show("self.x"),
         {"40", "40", "7"}},
    };
    auto outcome = [&](const std::string& body, bool plain) {
        Code_Function_Add("make_method", MakeMethod, -1, 1);
        Code_Function_Add("new_object", NewObject, 0, 1);
        std::string program = body.find(".code main") == std::string::npos ? ".code main\n" + body : body;
        // Locals objects holding every local the program names: the codes run on their shapes.
        for (size_t at = program.find(".code "); at != std::string::npos; at = program.find(".code ", at + 1))
            program.insert(program.find('\n', at), " locals=16");
        Load(WithSeparators(program, plain));
        VMTestWorld::Add(100002, 0);
        return RunOutcome(VMTestWorld::Add(100001, 0));
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectBothWays(outcome, row.body, row.out);
    }
}

// A number stored into a local and moved straight on (`var t = ...; x = t;`) by every shape that
// stores into a local, into every target a move takes, read back typed and generic: the local
// keeps the number, and everything that cannot be done in place (values that are no numbers, a
// store over a counted value, a variable not made yet, a branch landing on the read, a
// with-statement) gives what the instructions give one by one.
TEST_F(VMExec, ANumberStoredIntoALocalAndMovedOnGivesWhatItsPartsGive) {
    struct Row {
        const char* name;
        std::string body;
        std::vector<std::string> out;  // empty: the run ends in an error
    };
    const auto show = [](const std::string& ref) { return "    push.v " + ref + "\n    call.i out 1\n    popz.v\n"; };
    // Sets a = 5, b = 3, self.x = 7, self.y = 2; then `store` into local.t, moved into `target`
    // by `read` (push.l.v or push.v); then the target and t shown.
    const auto moved = [&](const std::string& store, const std::string& read, const std::string& target) {
        return "    push.d 5\n    conv.d.v\n    pop.v.v local.a\n    push.d 3\n    conv.d.v\n    pop.v.v local.b\n"
               "    push.d 7\n    conv.d.v\n    pop.v.v self.x\n    push.d 2\n    conv.d.v\n    pop.v.v self.y\n" +
               store + "{SEP}\n    pop.v.v local.t\n    " + read + " local.t\n{SEP}\n    pop.v.v " + target + "\n" +
               show(target) + show("local.t");
    };
    struct Store {
        const char* name;
        const char* code;
        const char* value;
    };
    const Store stores[] = {
        {"two locals", "    push.l.v local.a\n    push.l.v local.b\n    sub.v.v\n", "2"},
        {"a local and a constant", "    push.l.v local.a\n    push.d 4\n    conv.d.v\n    mul.v.v\n", "20"},
        {"a local and a typed constant", "    push.l.v local.a\n    push.d 4\n    add.d.v\n", "9"},
        {"a local and an int32 constant", "    push.l.v local.a\n    push.i 4\n    conv.i.v\n    add.v.v\n", "9"},
        {"an argument and a local (mod)", "    push.v arg.0\n    push.v local.b\n    mod.v.v\n", "2"},
        {"two variables", "    push.v self.x\n    push.v self.y\n    sub.v.v\n", "5"},
        {"a variable and an argument", "    push.v self.x\n    push.v arg.0\n    add.v.v\n", "15"},
        {"a variable and a constant", "    push.v self.x\n    push.d 3\n    conv.d.v\n    mul.v.v\n", "21"},
        {"a variable and a local", "    push.v self.x\n    push.v local.a\n    add.v.v\n", "12"},
        {"a computed operand and a constant",
         "    push.v local.a\n    push.d 1\n    conv.d.v\n    add.v.v\n    push.d 2\n    conv.d.v\n    mul.v.v\n", "12"},
        {"two computed operands",
         "    push.v local.a\n    push.d 1\n    conv.d.v\n    add.v.v\n    push.v local.b\n    push.d 1\n    conv.d.v\n"
         "    sub.v.v\n    mul.v.v\n",
         "12"},
        {"a variable moved", "    push.v self.x\n", "7"},
        {"a constant moved", "    push.d 6\n    conv.d.v\n", "6"},
    };
    std::vector<Row> rows;
    for (const Store& store : stores)
        for (const char* read : {"push.l.v", "push.v"})
            for (const char* target : {"local.u", "self.z", "other.w"})
                rows.push_back({store.name, moved(store.code, read, target), {store.value, store.value}});
    const std::vector<Row> others = {
        {"moved on twice", moved("    push.v self.x\n    push.v arg.0\n    add.v.v\n", "push.v", "local.u") +
                               "    push.v local.u\n    pop.v.v self.z\n" + show("self.z"),
         {"15", "15", "15"}},
        {"texts stored and moved", R"(
    push.s "ab"
    conv.s.v
    pop.v.v self.s
    push.v self.s
    push.v self.s
    add.v.v
{SEP}
    pop.v.v local.t
    push.v local.t
{SEP}
    pop.v.v self.z
)" + show("self.z") + show("local.t"),
         {"abab", "abab"}},
        {"a number stored over a text and an array", R"(
    push.s "old"
    conv.s.v
    pop.v.v local.t
    push.d 1
    conv.d.v
    push.i 0
    pop.v.v local.u[]
    push.v arg.0
    push.d 1
    conv.d.v
    add.v.v
{SEP}
    pop.v.v local.t
    push.l.v local.t
{SEP}
    pop.v.v local.u
)" + show("local.u") + show("local.t"),
         {"9", "9"}},
        {"stored and returned", R"(
    push.v arg.0
    call.i r 1
    call.i out 1
    popz.v
    push.v arg.0
    call.i r 1
    call.i out 1
    popz.v
.code r args=1 locals=4
.script r
    push.v arg.0
    push.d 1
    conv.d.v
    add.v.v
{SEP}
    pop.v.v local.t
    push.v local.t
{SEP}
    ret.v
)",
         {"9", "9"}},
        {"a variable not made yet", "    push.v arg.0\n    push.d 2\n    conv.d.v\n    mul.v.v\n{SEP}\n    pop.v.v local.t\n"
                                    "    push.v local.t\n{SEP}\n    pop.v.v self.fresh\n" + show("self.fresh"),
         {"16"}},
        {"an operand not set", "    push.l.v local.nope\n    push.d 1\n    conv.d.v\n    add.v.v\n{SEP}\n    pop.v.v local.t\n"
                               "    push.v local.t\n{SEP}\n    pop.v.v self.z\n",
         {}},
        {"a branch landing on the read", R"(
    push.v arg.0
    push.d 0
    conv.d.v
    set.v.v gt
    bt read
    push.d 4
    conv.d.v
    pop.v.v local.t
    push.v arg.0
    push.d 1
    conv.d.v
    add.v.v
{SEP}
    pop.v.v local.t
read:
    push.v local.t
{SEP}
    pop.v.v self.z
)" + show("self.z"),
         {}},  // the branch is taken (arg.0 is 8) and t was never set
        {"a branch landing on the read, not taken", R"(
    push.v arg.0
    push.d 100
    conv.d.v
    set.v.v gt
    bt read
    push.v arg.0
    push.d 1
    conv.d.v
    add.v.v
{SEP}
    pop.v.v local.t
read:
    push.v local.t
{SEP}
    pop.v.v self.z
)" + show("self.z"),
         {"9"}},
        {"inside a with-statement", R"(
    push.d 3
    conv.d.v
    pop.v.v (100002).x
    push.d 7
    conv.d.v
    pop.v.v self.x
    push.d 100002
    conv.d.i
    pushenv e
b:
    push.v self.x
    push.v arg.0
    add.v.v
{SEP}
    pop.v.v local.t
    push.v local.t
{SEP}
    pop.v.v self.x
e:
    popenv b
)" + show("self.x") + show("(100002).x") + show("local.t"),
         {"7", "11", "11"}},
    };
    rows.insert(rows.end(), others.begin(), others.end());
    auto outcome = [&](const std::string& body, bool plain) {
        // Locals objects holding every local the program names: the code runs on its shapes.
        Load(".code main args=1 locals=16\n" + WithSeparators(body, plain));
        VMTestWorld::Add(100002, 0);
        Out().clear();
        std::string error;
        try {
            RValue r = Run("main", VMTestWorld::Add(100001, 0), {Num(8)});
            Value_Free(&r);
        } catch (const VMExited&) {
            error = LastMessage();
        }
        Outcome got{Out(), error};
        TearDown();
        SetUp();
        return got;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name + std::string("\n") + row.body);
        ExpectBothWays(outcome, row.body, row.out);
    }
}

// A called code that runs off its end answers the real 0: dropped at once by a call made as a
// statement, used by one whose value is read, under the values its caller holds on the stack.
TEST_F(VMExec, TheEndOfACalledCodeAnswersZeroToEveryKindOfCaller) {
    Code_Function_Add("make_method", MakeMethod, -1, 1);
    Code_Function_Add("new_object", NewObject, 0, 1);
    struct Row {
        const char* name;
        const char* main;
        double result;
    };
    const Row rows[] = {
        {"a script called as a statement", " push.d 7\n conv.d.v\n call.i tick 0\n popz.v\n ret.v\n", 7},
        {"its value read", " push.d 7\n conv.d.v\n call.i tick 0\n add.v.v\n ret.v\n", 7},
        {"a statement call in a statement call", " push.d 7\n conv.d.v\n call.i outer 0\n popz.v\n ret.v\n", 7},
        {"a method called as a statement", " push.d 7\n conv.d.v\n push.v local.o\n push.v local.o\n push.v stacktop.m\n"
                                           " call.v 0\n popz.v\n ret.v\n", 7},
        {"a method's value read", " push.d 7\n conv.d.v\n push.v local.o\n push.v local.o\n push.v stacktop.m\n"
                                  " call.v 0\n add.v.v\n ret.v\n", 7},
    };
    CInstance* self = VMTestWorld::Add(100001, 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Load(std::string(R"(
.code tick
.script tick
    push.d 1
    conv.d.v
    pop.v.v self.n
.code outer
.script outer
    push.d 2
    conv.d.v
    call.i tick 0
    popz.v
    popz.v
.code main
    call.i new_object 0
    pop.v.v local.o
    push.d 0
    conv.d.v
    call.i make_method 1
    push.v local.o
    pop.v.v stacktop.m
)") + row.main);
        for (int run = 0; run < 2; ++run) EXPECT_EQ(RunReal(self), row.result) << "run " << run;
    }
}

// The debugger's call stack names the self each caller ran on across a method call: the script
// the method called was called on the method's object, the method on its caller's instance.
TEST_F(VMExec, TheCallStackNamesEachCallersSelfAcrossAMethodCall) {
    static CInstance* instance;
    static std::vector<bool> onInstance;
    Code_Function_Add("make_method", MakeMethod, -1, 1);
    Code_Function_Add("new_object", NewObject, 0, 1);
    Code_Function_Add("note_calls", [](RValue*, CInstance*, CInstance*, int, RValue*) {
        for (const VMDebugCall& call : VM_DebugCalls(g_VMCurrent)) onInstance.push_back(call.self == instance);
    }, 0, 1);
    Load(R"(
.code m
.script m
    call.i helper 0
    ret.v
.code helper
.script helper
    call.i note_calls 0
    ret.v
.code main
    call.i new_object 0
    pop.v.v local.o
    push.d 0
    conv.d.v
    call.i make_method 1
    push.v local.o
    pop.v.v stacktop.m
    push.v local.o
    push.v local.o
    push.v stacktop.m
    call.v 0
    ret.v
)");
    instance = VMTestWorld::Add(100001, 0);
    // The second run makes the calls in the loop (the first prepares the callees' code).
    for (int run = 0; run < 2; ++run) {
        onInstance.clear();
        RunReal(instance);
        EXPECT_EQ(onInstance, (std::vector<bool>{false, true})) << "run " << run;
    }
}

// One call site meeting function values one after another: the site remembers the last callee
// it entered, and each call must still run the value's own script or routine, and give the
// arguments missing up to the value's "length" as undefined even after that length grew on the
// same value (the site had entered it with fewer before).
TEST_F(VMExec, ACallSiteOfFunctionValuesFollowsEachValue) {
    Code_Function_Add("make_method", MakeMethod, -1, 1);
    Code_Function_Add("make_native", MakeNative, 0, 1);
    Code_Function_Add("new_object", NewObject, 0, 1);
    Load(R"(
.code add_one args=1
.script add_one
    push.v arg.0
    push.d 1
    add.d.v
    ret.v
.code maybe_second args=2
.script maybe_second
    push.v arg.0
    push.d 0
    conv.d.v
    set.v.v eq
    bt done
    push.v arg.1
    popz.v
    push.d 99
    conv.d.v
    call.i out 1
    popz.v
done:
    push.v arg.0
    ret.v
.code site args=3
.script site
    push.v arg.2
    push.v arg.1
    push.v arg.0
    call.v 1
    ret.v
.code main
    call.i new_object 0
    pop.v.v local.o
    push.d 0
    conv.d.v
    call.i make_method 1
    pop.v.v local.g
    push.d 1
    conv.d.v
    call.i make_method 1
    pop.v.v local.f
    push.d 1
    conv.d.v
    push.v local.f
    pop.v.v stacktop.length
    push.d 7
    conv.d.v
    push.v local.o
    push.v local.g
    call.i site 3
    call.i out 1
    popz.v
    push.d 0
    conv.d.v
    push.v local.o
    push.v local.f
    call.i site 3
    call.i out 1
    popz.v
    push.d 2
    conv.d.v
    push.v local.f
    pop.v.v stacktop.length
    push.d 5
    conv.d.v
    push.v local.o
    push.v local.f
    call.i site 3
    call.i out 1
    popz.v
    push.d 4
    conv.d.v
    push.v local.o
    call.i make_native 0
    call.i site 3
    call.i out 1
    popz.v
    push.d 9
    conv.d.v
    push.v local.o
    push.v local.g
    call.i site 3
    ret.v
)");
    for (int run = 0; run < 2; ++run) {
        Out().clear();
        EXPECT_EQ(RunReal(), 10) << "run " << run;
        // add_one(7); maybe_second(0) entered with its one argument; maybe_second(5) reading its
        // second argument (given as undefined once its length is 2); the native routine on o.
        EXPECT_EQ(Out(), (std::vector<std::string>{"8", "0", "99", "5", "41"})) << "run " << run;
    }
}

// delete o.x, as the runtime deletes a member.
void DropX(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc > 0 && args[0].Kind() == KIND_OBJECT && args[0].obj) JS_DefaultDeleteProperty(args[0].obj, result, "x", false);
}

// The member reads and writes of self.x and stacktop.x remember the member shape they met last
// and where x was in it. Each row runs one site on an object; the sites meet objects on other
// shapes (x at another position), objects on the same shape, an object that gained a member after
// the site remembered it, one whose x was deleted, and one a write gives x to: each read and
// write must reach the object's own x.
TEST_F(VMExec, MemberSitesFollowTheShapeOfEachObject) {
    Code_Function_Add("make_method", MakeMethod, -1, 1);
    Code_Function_Add("new_object", NewObject, 0, 1);
    Code_Function_Add("drop_x", DropX, 1, 1);
    struct Row {
        const char* step;  // what main does (the objects: a {x}, b {y, x}, c {x}, d {y})
        std::string out;   // what it prints
    };
    const std::vector<Row> rows = {
        {"bump a 1 (the sites remember a's shape)", "2"},
        {"bump b 1 (another shape, x second)", "11"},
        {"bump a 1 (back to the first shape)", "3"},
        {"bump c 1 (a's shape, another object)", "101"},
        {"peek a, peek b, peek c (the read of stacktop.x)", "3"},
        {"", "11"},
        {"", "101"},
        {"a.z = 5, bump a 1 (a gained a member since)", "4"},
        {"peek a", "4"},
        {"set d 60 (a write that gives d its x)", "60"},
        {"bump d 1, peek d, d.y", "61"},
        {"", "61"},
        {"", "7"},
        {"drop b.x, set b 70 (x written again after its deletion)", "70"},
        {"peek b, b.y", "70"},
        {"", "0"},
        {"set a 50, peek a, peek c (the write of one object alone)", "50"},
        {"", "50"},
        {"", "101"},
    };
    Load(R"(
.code bump args=1
.script bump
    push.v self.x
    push.v arg.0
    add.v.v
    pop.v.v self.x
    push.v self.x
    ret.v
.code set args=1
.script set
    push.v arg.0
    pop.v.v self.x
    push.v self.x
    ret.v
.code peek args=1
.script peek
    push.v arg.0
    push.v stacktop.x
    ret.v
.code main
    call.i new_object 0
    pop.v.v local.a
    push.d 1
    conv.d.v
    push.v local.a
    pop.v.v stacktop.x
    call.i new_object 0
    pop.v.v local.b
    push.d 0
    conv.d.v
    push.v local.b
    pop.v.v stacktop.y
    push.d 10
    conv.d.v
    push.v local.b
    pop.v.v stacktop.x
    call.i new_object 0
    pop.v.v local.c
    push.d 100
    conv.d.v
    push.v local.c
    pop.v.v stacktop.x
    call.i new_object 0
    pop.v.v local.d
    push.d 7
    conv.d.v
    push.v local.d
    pop.v.v stacktop.y
    push.d 0
    conv.d.v
    call.i make_method 1
    pop.v.v local.bump
    push.d 1
    conv.d.v
    call.i make_method 1
    pop.v.v local.set
    push.d 1
    conv.d.v
    push.v local.a
    push.v local.bump
    call.v 1
    call.i out 1
    popz.v
    push.d 1
    conv.d.v
    push.v local.b
    push.v local.bump
    call.v 1
    call.i out 1
    popz.v
    push.d 1
    conv.d.v
    push.v local.a
    push.v local.bump
    call.v 1
    call.i out 1
    popz.v
    push.d 1
    conv.d.v
    push.v local.c
    push.v local.bump
    call.v 1
    call.i out 1
    popz.v
    push.v local.a
    call.i peek 1
    call.i out 1
    popz.v
    push.v local.b
    call.i peek 1
    call.i out 1
    popz.v
    push.v local.c
    call.i peek 1
    call.i out 1
    popz.v
    push.d 5
    conv.d.v
    push.v local.a
    pop.v.v stacktop.z
    push.d 1
    conv.d.v
    push.v local.a
    push.v local.bump
    call.v 1
    call.i out 1
    popz.v
    push.v local.a
    call.i peek 1
    call.i out 1
    popz.v
    push.d 60
    conv.d.v
    push.v local.d
    push.v local.set
    call.v 1
    call.i out 1
    popz.v
    push.d 1
    conv.d.v
    push.v local.d
    push.v local.bump
    call.v 1
    call.i out 1
    popz.v
    push.v local.d
    call.i peek 1
    call.i out 1
    popz.v
    push.v local.d
    push.v stacktop.y
    call.i out 1
    popz.v
    push.v local.b
    call.i drop_x 1
    popz.v
    push.d 70
    conv.d.v
    push.v local.b
    push.v local.set
    call.v 1
    call.i out 1
    popz.v
    push.v local.b
    call.i peek 1
    call.i out 1
    popz.v
    push.v local.b
    push.v stacktop.y
    call.i out 1
    popz.v
    push.d 50
    conv.d.v
    push.v local.a
    push.v local.set
    call.v 1
    call.i out 1
    popz.v
    push.v local.a
    call.i peek 1
    call.i out 1
    popz.v
    push.v local.c
    call.i peek 1
    call.i out 1
    popz.v
    push.d 0
    conv.d.v
    ret.v
)");
    // Twice: the second run meets sites that remember the first run's objects' shapes.
    for (int run = 0; run < 2; ++run) {
        Out().clear();
        EXPECT_EQ(RunReal(), 0) << "run " << run;
        ASSERT_EQ(Out().size(), rows.size()) << "run " << run;
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(Out()[i], rows[i].out) << "run " << run << ", row " << i << ": " << rows[i].step;
    }
}

TEST_F(VMExec, CallingAValueThatIsNoFunctionIsAnError) {
    Load(".code main\n push.d 1\n conv.d.v\n push.d 2\n conv.d.v\n call.v 0\n exit.i\n");
    EXPECT_EQ(RunExpectingError("main"), "Invalid callv target #2");
}

TEST_F(VMExec, DebugGetCallstackNamesFramesWithTheirLines) {
    Code_Function_Add("call_stack", [](RValue* result, CInstance* s, CInstance* o, int n, RValue* a) {
        ScriptStackFrame outer("outer", 4);
        ScriptStackFrame inner("inner", 9);
        ScriptStackFrame plain("plain", -1);
        int id = -1;
        Code_Function_Find("debug_get_callstack", &id);
        TRoutine routine = nullptr;
        Code_Function_Get(id, nullptr, &routine, nullptr);
        routine(result, s, o, n, a);
    }, 0, 1);
    Load(".code main\n call.i call_stack 0\n ret.v\n");
    RValue r = Run("main");
    ASSERT_EQ(r.Kind(), KIND_ARRAY);
    const ArrayRow& row = r.arr->rows[0];
    ASSERT_GE(row.length, 5);
    EXPECT_EQ(Text(row.values[0]), "plain");
    EXPECT_EQ(Text(row.values[1]), "inner:10");
    EXPECT_EQ(Text(row.values[2]), "outer:5");
    EXPECT_EQ(Text(row.values[3]), "call_stack");  // the built-in's own frame
    EXPECT_EQ(row.values[row.length - 1].Kind(), KIND_NUMBER);
    Value_Free(&r);
}

// ----- the runner-bytecode executable -----

TEST(RunnerBytecode, RunsTheGlobalInitialisationCodesOfAnAssembledFile) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(bytecode::Assemble(R"(
.code init
.glob
    push.s "hello from bytecode"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    push.d 6
    conv.d.v
    push.d 7
    conv.d.v
    mul.v.v
    call.i show_debug_message 1
    popz.v
)", &bytes, &error)) << error;
    const std::string dir = ::testing::TempDir();
    const std::string game = dir + "prog_" + std::to_string(getpid()) + ".win";
    const std::string out = dir + "prog_" + std::to_string(getpid()) + ".out";
    std::ofstream(game, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::string exe = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "runner-bytecode").string();
    ASSERT_TRUE(std::filesystem::exists(exe)) << exe;
    const std::string command = exe + " -game " + game + " -headless > " + out + " 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("hello from bytecode\n42\n"), std::string::npos) << text;
    std::remove(game.c_str());
    std::remove(out.c_str());
}

// A text grown by joins in a loop and read by position on every pass, run by runner-bytecode: the
// positions of 1- to 4-byte characters, searches and copies near the end of the grown text.
TEST(RunnerBytecode, TextsGrownInALoopAreReadByPositionAsTheyStand) {
    const std::string piece = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";  // a, e acute, euro, a 4-byte face
    std::string source = R"(
.code init
.glob
    push.s ""
    conv.s.v
    pop.v.v local.s
    push.i 0
    conv.i.v
    pop.v.v local.sum
    push.i 0
    conv.i.v
    pop.v.v local.i
top:
    push.l.v local.i
    push.d 100
    set.d.v lt
    bf done
    push.l.v local.s
    push.s "PIECE"
    add.s.v
    pop.v.v local.s
    push.l.v local.s
    call.i string_length 1
    push.i 1
    conv.i.v
    sub.v.v
    push.l.v local.s
    call.i string_ord_at 2
    push.l.v local.sum
    add.v.v
    pop.v.v local.sum
    push.l.v local.i
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local.i
    b top
done:
    push.l.v local.sum
    call.i show_debug_message 1
    popz.v
    push.l.v local.s
    call.i string_length 1
    call.i show_debug_message 1
    popz.v
    push.i 4
    conv.i.v
    push.i 397
    conv.i.v
    push.l.v local.s
    call.i string_copy 3
    call.i show_debug_message 1
    popz.v
    push.l.v local.s
    push.s "FACE_A"
    conv.s.v
    call.i string_pos 2
    call.i show_debug_message 1
    popz.v
    push.i 399
    conv.i.v
    push.l.v local.s
    call.i string_char_at 2
    call.i show_debug_message 1
    popz.v
    push.i 401
    conv.i.v
    push.l.v local.s
    call.i string_char_at 2
    call.i show_debug_message 1
    popz.v
)";
    auto put = [&source](const std::string& mark, const std::string& text) { source.replace(source.find(mark), mark.size(), text); };
    put("FACE_A", "\xf0\x9f\x98\x80" "a");
    put("PIECE", piece);
    const BytecodeRun run = RunBytecodeGame(source, bytecode::GameParts{});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // 100 passes of the euro sign's code point; 400 characters; the last piece again; the first
    // face before an "a"; the euro sign; nothing past the end.
    const std::string want = std::to_string(100 * 0x20AC) + "\n400\n" + piece + "\n4\n\xe2\x82\xac\n\n";
    EXPECT_NE(run.output.find(want), std::string::npos) << run.output;
}

// A read through noone, its scope in the word or on the stack, run by runner-bytecode: the read
// that found nothing is what ends the run.
TEST(RunnerBytecode, AReadThroughNooneReportsAVariableNotSet) {
    for (const char* read : {"push.v noone.hp", "push.i -4\n    push.v stack.hp"}) {
        SCOPED_TRACE(read);
        const BytecodeRun run = RunBytecodeGame(std::string(".code init\n.glob\n    ") + read +
                                                    "\n    call.i show_debug_message 1\n    popz.v\n",
                                                bytecode::GameParts{});
        EXPECT_NE(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("Variable <unknown_object>.<unknown variable>(100000, -2147483648) not set before reading it.\n"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("Unable to find any instance"), std::string::npos) << run.output;
    }
}

}  // namespace
