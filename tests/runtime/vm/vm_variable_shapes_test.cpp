// vm_variable_shapes_test.cpp - the loop's variable reads and stores whose target is resolved at
// load: reals stored into locals and variables, values stored into arguments, built-in variables
// through their getters and setters, elements of the arrays of self, other and global, members of
// the object on the stack. Each case runs in the plain loop and in the checking loop of an
// attached debugger, which runs every instruction through its routine: both give the same. A data
// file of the same stores runs through runner-bytecode.
#include <string>
#include <vector>

#include "runtime/code/variable_builtins.h"
#include "runtime/instance/instance.h"
#include "runtime/instance/instance_fields.h"
#include "runtime/object/script_ref.h"
#include "runtime/vm/vm_debug.h"
#include "runtime/vm/vm_internal.h"
#include "runtime/vm/vm_script_fixture.h"
#include "runtime/vm/vm_world.h"
#include "support/bytecode_game_run.h"

namespace vm_variable_shapes {

constexpr int32_t kSelf = 100001, kOther = 100002;

// The probe built-in variables: "probe" answers what was last stored into it plus the holder's
// id (without a holder -1), "probe_text" a text, "probe_fail" fails both ways, "probe_ro" has no
// setter.
double g_probe = 0;
bool ProbeGet(CInstance* self, int32_t, RValue* out) {
    Value_SetReal(out, g_probe + (self ? self->id : -1));
    return true;
}
bool ProbeSet(CInstance*, int32_t, RValue* value) {
    g_probe = value->Kind() == KIND_NUMBER ? value->val : -1000;
    return true;
}
bool ProbeText(CInstance*, int32_t, RValue* out) {
    Value_SetString(out, "pt");
    return true;
}
bool ProbeFailGet(CInstance*, int32_t, RValue*) { return false; }
bool ProbeFailSet(CInstance*, int32_t, RValue*) { return false; }

void NewObject(RValue* result, CInstance*, CInstance*, int, RValue*) {
    Value_Free(result);
    Value_SetNewObject(result);
}

// The members the cases start from: self with a number n, a text t and an array a of
// [10, 20, "e"], other with n and a of [30], globals g, gt and an array ga of [7].
const char* const kPrelude = R"(
    push.d 1
    conv.d.v
    pop.v.v self.n
    push.s "tx"
    conv.s.v
    pop.v.v self.t
    push.d 10
    conv.d.v
    push.i 0
    pop.v.v self.a[]
    push.d 20
    conv.d.v
    push.i 1
    pop.v.v self.a[]
    push.s "e"
    conv.s.v
    push.i 2
    pop.v.v self.a[]
    push.d 2
    conv.d.v
    pop.v.v other.n
    push.d 30
    conv.d.v
    push.i 0
    pop.v.v other.a[]
    push.d 5
    conv.d.v
    pop.v.v global.g
    push.s "gt"
    conv.s.v
    pop.v.v global.gt
    push.d 7
    conv.d.v
    push.i 0
    pop.v.v global.ga[]
)";

// out(ref) and out(ref[i]).
std::string Out(const std::string& ref) { return " push.v " + ref + "\n call.i out 1\n popz.v\n"; }
std::string OutAt(const std::string& ref, int i) { return " push.i " + std::to_string(i) + "\n push.v " + ref + "[]\n call.i out 1\n popz.v\n"; }

struct Case {
    const char* name;
    std::string main;                                  // after the prelude
    std::string f = " push.d 0\n conv.d.v\n ret.v\n";  // script f(a, b)
};

// Calls f("b0", 1) and shows its answer.
const std::string kCallF = " push.d 1\n conv.d.v\n push.s \"b0\"\n conv.s.v\n call.i f 2\n call.i out 1\n popz.v\n";

std::vector<Case> Cases() {
    const std::string real = " push.d 2.5\n";
    return {
        {"a real into a local: unset, number, text, array",
         real + " pop.v.d local.l\n" + Out("local.l") + " push.d -4\n pop.v.d local.l\n" + Out("local.l") +
             " push.s \"s\"\n conv.s.v\n pop.v.v local.m\n" + real + " pop.v.d local.m\n" + Out("local.m") +
             " push.d 1\n conv.d.v\n push.i 0\n pop.v.v local.k[]\n" + real + " pop.v.d local.k\n" + Out("local.k")},
        {"a real into self: number, text, array, not there yet",
         real + " pop.v.d self.n\n" + real + " pop.v.d self.t\n" + real + " pop.v.d self.a\n" + real + " pop.v.d self.fresh\n" +
             Out("self.n") + Out("self.t") + Out("self.a") + Out("self.fresh")},
        {"a real into other", real + " pop.v.d other.n\n" + Out("other.n") + Out("self.n")},
        {"a real into globals: number, text, not there yet",
         real + " pop.v.d global.g\n" + real + " pop.v.d global.gt\n" + real + " pop.v.d global.fresh\n" + Out("global.g") +
             Out("global.gt") + Out("global.fresh")},
        {"a real into a variable read before it is set", Out("self.later") + real + " pop.v.d self.later\n"},
        {"values into arguments: number over text, text over number", kCallF,
         " push.d 3\n conv.d.v\n pop.v.v arg.0\n push.s \"s\"\n conv.s.v\n pop.v.v arg.1\n" + Out("arg.0") + Out("arg.1") +
             " push.v arg.0\n ret.v\n"},
        {"a number into an argument twice", kCallF,
         " push.d 3\n conv.d.v\n pop.v.v arg.1\n push.d 4\n conv.d.v\n pop.v.v arg.1\n push.v arg.1\n ret.v\n"},
        {"a number into an argument not passed", kCallF, " push.d 3\n conv.d.v\n pop.v.v arg.5\n push.v arg.0\n ret.v\n"},
        {"built-in reads of self, other and the built-in scope, a text",
         Out("self.@probe") + Out("other.@probe") + Out("builtin.@probe") + Out("self.@probe_text")},
        {"built-in stores of numbers and a text, read back",
         " push.d 6\n conv.d.v\n pop.v.v self.@probe\n" + Out("self.@probe") + " push.d 7\n conv.d.v\n pop.v.v other.@probe\n" +
             Out("self.@probe") + " push.s \"s\"\n conv.s.v\n pop.v.v self.@probe\n" + Out("self.@probe")},
        {"field reads of self, other and the built-in scope",
         Out("self.@px") + Out("other.@px") + Out("builtin.@py") + Out("self.@pspeed")},
        {"field stores: numbers made floats, a text, where it stands, other's",
         " push.d 16777217\n conv.d.v\n pop.v.v self.@px\n push.s \"3.25\"\n conv.s.v\n pop.v.v self.@py\n"
         " push.d 16777216\n conv.d.v\n pop.v.v self.@px\n push.d 7\n conv.d.v\n pop.v.v other.@py\n"
         " push.d 0.5\n conv.d.v\n pop.v.v self.@pspeed\n push.d 2\n conv.d.v\n pop.v.v builtin.@pspeed\n" +
             Out("self.@px") + Out("self.@py") + Out("other.@py") + Out("other.@px") + Out("self.@pspeed")},
        {"field stores of a bool and of a text that is no number",
         " push.b true\n conv.b.v\n pop.v.v self.@px\n" + Out("self.@px") + " push.s \"q\"\n conv.s.v\n pop.v.v self.@py\n"},
        {"a built-in read that fails", Out("self.@probe_fail")},
        {"a built-in store that fails", " push.d 1\n conv.d.v\n pop.v.v self.@probe_fail\n"},
        {"a store into a read-only built-in", " push.d 1\n conv.d.v\n pop.v.v self.@probe_ro\n"},
        {"element reads: numbers, a text, other's and a global's",
         OutAt("self.a", 0) + OutAt("self.a", 1) + OutAt("self.a", 2) + OutAt("other.a", 0) + OutAt("global.ga", 0)},
        {"an element read past the end", OutAt("self.a", 7)},
        {"an element read at a negative index", OutAt("self.a", -1)},
        {"an element read of a number", OutAt("self.n", 0)},
        {"an element read of a variable not there", OutAt("self.none", 0)},
        {"element stores: a number, over a text, past the end, a text, other's",
         " push.d 3\n conv.d.v\n push.i 1\n pop.v.v self.a[]\n push.d 4\n conv.d.v\n push.i 2\n pop.v.v self.a[]\n"
         " push.d 5\n conv.d.v\n push.i 4\n pop.v.v self.a[]\n push.s \"q\"\n conv.s.v\n push.i 0\n pop.v.v self.a[]\n"
         " push.d 6\n conv.d.v\n push.i 0\n pop.v.v other.a[]\n" +
             OutAt("self.a", 0) + OutAt("self.a", 1) + OutAt("self.a", 2) + OutAt("self.a", 3) + OutAt("self.a", 4) + OutAt("other.a", 0)},
        {"element stores into an array another variable shares",
         " push.v self.a\n pop.v.v self.b\n push.v self.a\n pop.v.v local.c\n push.d 9\n conv.d.v\n push.i 0\n pop.v.v self.b[]\n"
         " push.d 8\n conv.d.v\n push.i 1\n pop.v.v self.a[]\n" +  // through the owner: the local sees it
             OutAt("self.a", 0) + OutAt("self.a", 1) + OutAt("self.b", 0) + OutAt("self.b", 1) + OutAt("local.c", 0) + OutAt("local.c", 1)},
        {"an element store into a number", " push.d 3\n conv.d.v\n push.i 0\n pop.v.v self.n[]\n" + OutAt("self.n", 0)},
        {"an element store at a negative index", " push.d 3\n conv.d.v\n push.i -1\n pop.v.v self.a[]\n" + OutAt("self.a", 0)},
        {"member stores of an object: made, numbers, a text, over a text",
         " call.i new_object 0\n pop.v.v local.o\n push.d 1\n conv.d.v\n push.v local.o\n pop.v.v stacktop.x\n"
         " push.d 2\n conv.d.v\n push.v local.o\n pop.v.v stacktop.x\n" +
             std::string(" push.v local.o\n push.v stacktop.x\n call.i out 1\n popz.v\n") +
             " push.s \"s\"\n conv.s.v\n push.v local.o\n pop.v.v stacktop.x\n push.d 3\n conv.d.v\n push.v local.o\n pop.v.v stacktop.x\n"
             " push.v local.o\n push.v stacktop.x\n call.i out 1\n popz.v\n"},
        {"one member store site over objects of two layouts and an instance",
         " call.i new_object 0\n pop.v.v local.o\n call.i new_object 0\n pop.v.v local.q\n"
         " push.d 0\n conv.d.v\n push.v local.q\n pop.v.v stacktop.y\n"
         " push.d 0\n conv.d.v\n push.v local.o\n call.i setx 2\n popz.v\n push.d 0\n conv.d.v\n push.v local.q\n call.i setx 2\n popz.v\n"
         " push.d 1\n conv.d.v\n push.v local.o\n call.i setx 2\n popz.v\n push.d 2\n conv.d.v\n push.v local.q\n call.i setx 2\n popz.v\n"
         " push.d 3\n conv.d.v\n call.i @@This@@ 0\n call.i setx 2\n popz.v\n"
         " push.d 4\n conv.d.v\n push.v local.o\n call.i setx 2\n popz.v\n"
         " push.v local.o\n push.v stacktop.x\n call.i out 1\n popz.v\n push.v local.q\n push.v stacktop.x\n call.i out 1\n popz.v\n" +
             Out("self.x")},
        {"a member store into something that is no object",
         " push.d 1\n conv.d.v\n push.d 2\n conv.d.v\n pop.v.v stacktop.x\n"},
    };
}

// setx(o, v): v into o.x through one store site.
const char* const kSetX = ".code setx args=2\n.script setx\n push.v arg.1\n push.v arg.0\n pop.v.v stacktop.x\n push.d 0\n conv.d.v\n ret.v\n";

class VMVariableShapes : public VMScriptFixture {
protected:
    using Outcome = std::pair<std::vector<std::string>, std::string>;

    void SetUp() override {
        VMScriptFixture::SetUp();
        VMTestWorld::Install();
        Variable_BuiltIn_Add("probe", ProbeGet, ProbeSet);
        Variable_BuiltIn_Add("probe_text", ProbeText, nullptr);
        Variable_BuiltIn_Add("probe_fail", ProbeFailGet, ProbeFailSet);
        Variable_BuiltIn_Add("probe_ro", ProbeGet, nullptr);
        // Float fields of the instance record, under names of their own (x and y name members here).
        Variable_BuiltIn_Add("px", InstanceField_GetX, InstanceField_SetX);
        Variable_BuiltIn_Add("py", InstanceField_GetY, InstanceField_SetY);
        Variable_BuiltIn_Add("pspeed", InstanceField_GetImageSpeed, InstanceField_SetImageSpeed);
        Code_Function_Add("new_object", NewObject, 0, 1);
        g_probe = 0;
    }
    void TearDown() override {
        VMTestWorld::Uninstall();
        VMScriptFixture::TearDown();
    }

    // The case run on a fresh runner, self and other two instances, by the plain loop or (attached)
    // the checking loop: what it showed and the error that ended it.
    Outcome RunCase(const Case& c, bool attached) {
        TearDown();
        SetUp();
        Load(std::string(kSetX) + ".code f args=2\n.script f\n" + c.f + ".code main\n" + kPrelude + c.main + " exit.i\n");
        CInstance* self = VMTestWorld::Add(kSelf, 0);
        CInstance* other = VMTestWorld::Add(kOther, 1);
        Out().clear();
        Outcome outcome;
        VM_SetDebuggerAttached(attached);
        try {
            RValue result;
            Value_InitUndefined(&result);
            CCode code(EntryIndex("main"), 0);
            VM_ExecuteCode(&code, self, other, &result, nullptr, 0, nullptr, 0, nullptr);
            Value_Free(&result);
        } catch (const VMExited&) {
            outcome.second = LastMessage();
        }
        VM_SetDebuggerAttached(false);
        outcome.first = Out();
        return outcome;
    }

    static std::string Describe(const Outcome& o) {
        std::string text;
        for (const std::string& s : o.first) text += "[" + s + "] ";
        return text + (o.second.empty() ? "" : "error: " + o.second);
    }
};

TEST_F(VMVariableShapes, EachCaseRunsAsItsRoutinesRunIt) {
    for (const Case& c : Cases()) {
        const Outcome routines = RunCase(c, true);
        const Outcome loop = RunCase(c, false);
        EXPECT_EQ(loop, routines) << c.name << "\n  loop:     " << Describe(loop) << "\n  routines: " << Describe(routines);
    }
}

// The answers themselves, so that the comparison above compares something.
TEST_F(VMVariableShapes, AnswersOfTheCommonCases) {
    const std::vector<std::pair<std::string, Outcome>> expected = {
        {"a real into a local: unset, number, text, array", {{"2.50", "-4", "2.50", "2.50"}, ""}},
        {"a real into self: number, text, array, not there yet", {{"2.50", "2.50", "2.50", "2.50"}, ""}},
        {"a real into globals: number, text, not there yet", {{"2.50", "2.50", "2.50"}, ""}},
        {"values into arguments: number over text, text over number", {{"3", "s", "3"}, ""}},
        {"a number into an argument twice", {{"4"}, ""}},
        {"built-in reads of self, other and the built-in scope, a text", {{"100001", "100002", "100001", "pt"}, ""}},
        {"built-in stores of numbers and a text, read back", {{"100007", "100008", "99001"}, ""}},
        {"field reads of self, other and the built-in scope", {{"0", "0", "0", "1"}, ""}},
        {"field stores: numbers made floats, a text, where it stands, other's",
         {{"16777216", "3.25", "7", "0", "2"}, ""}},
        {"element reads: numbers, a text, other's and a global's", {{"10", "20", "e", "30", "7"}, ""}},
        {"element stores: a number, over a text, past the end, a text, other's", {{"q", "3", "4", "0", "5", "6"}, ""}},
        {"element stores into an array another variable shares", {{"10", "8", "9", "20", "10", "8"}, ""}},
        {"member stores of an object: made, numbers, a text, over a text", {{"2", "3"}, ""}},
        {"one member store site over objects of two layouts and an instance", {{"4", "2", "3"}, ""}},
    };
    const std::vector<Case> cases = Cases();
    for (const auto& [name, outcome] : expected) {
        const Case* found = nullptr;
        for (const Case& c : cases)
            if (c.name == name) found = &c;
        ASSERT_NE(found, nullptr) << name;
        const Outcome got = RunCase(*found, false);
        EXPECT_EQ(got, outcome) << name << ": " << Describe(got);
    }
    // The failures end the run with the general path's reports.
    const std::vector<std::pair<std::string, std::string>> failures = {
        {"a built-in read that fails", "Variable Get"},
        {"a built-in store that fails", "read only variable?"},
        {"a store into a read-only built-in", "read only variable?"},
        {"field stores of a bool and of a text that is no number", "unable to convert string \"q\" to number"},
        {"a number into an argument not passed", "argument scope"},
        {"an element read past the end", "out of range"},
    };
    for (const auto& [name, text] : failures) {
        for (const Case& c : cases)
            if (c.name == name) {
                EXPECT_NE(RunCase(c, false).second.find(text), std::string::npos) << name;
            }
    }
}

// The instructions are prepared into the shapes of their own; a store that drops the configurable
// attribute keeps its routine.
TEST_F(VMVariableShapes, FormsArePreparedForTheLoop) {
    Load(".code main\n push.d 1\n pop.v.d local.l\n push.d 1\n pop.v.d self.n\n push.d 1\n pop.v.d global.g\n"
         " push.v self.@probe\n pop.v.v other.@probe\n push.i 0\n push.v self.a[]\n push.i 0\n pop.v.v self.a[]\n"
         " push.v local.v\n push.v local.o\n pop.v.v stacktop.x\n push.v self.@probe_ro\n pop.v.v self.@probe_ro\n"
         " push.v other.@px\n pop.v.v self.@px\n push.v self.@py\n pop.v.v builtin.@pspeed\n push.d 1\n pop.v.d self.@py\n"
         " exit.i\n");
    CCode code(EntryIndex("main"), 0);
    VMBuffer* b = code.bytecode;
    ASSERT_NE(b, nullptr);
    b->Prepare();
    const std::vector<std::pair<int, VMShape>> expected = {
        {1, VM_FAST_POP_REAL_LOCAL},   {3, VM_FAST_POP_REAL_VARIABLE}, {5, VM_FAST_POP_REAL_VARIABLE},
        {6, VM_FAST_BUILTIN_READ},     {7, VM_FAST_BUILTIN_STORE},     {9, VM_FAST_ELEMENT_READ},
        {11, VM_FAST_ELEMENT_STORE},   {14, VM_FAST_MEMBER_STORE},     {15, VM_FAST_BUILTIN_READ},
        {16, VM_FAST_NONE},            {17, VM_FAST_FIELD_READ},       {18, VM_FAST_POSITION_STORE},
        {19, VM_FAST_FIELD_READ},      {20, VM_FAST_FIELD_STORE},      {22, VM_FAST_NONE}};
    for (const auto& [k, shape] : expected) EXPECT_EQ(b->fastOps[k], shape) << "instruction " << k;
}

// The reads and stores of a variable of the instance whose id is on the stack remember the
// instance their id found: an instance deleted and another filed under its id, an id filed only
// after a site asked for it, and an instance deactivated are each found as the id table has them.
TEST_F(VMVariableShapes, StackReferenceSitesFollowTheInstanceTable) {
    const std::string program = R"(
.code rd args=1
.script rd
    push.v arg.0
    conv.v.i
    push.v stack.n
    ret.v
.code wr args=2
.script wr
    push.v arg.1
    push.v arg.0
    conv.v.i
    pop.v.v stack.n
    push.d 0
    conv.d.v
    ret.v
.code main
    push.d 1
    conv.d.v
    push.d 100005
    conv.d.v
    call.i wr 2
    popz.v
    push.d 100005
    conv.d.v
    call.i rd 1
    call.i out 1
    popz.v
    call.i remake 0
    popz.v
    push.d 2
    conv.d.v
    push.d 100005
    conv.d.v
    call.i wr 2
    popz.v
    push.d 3
    conv.d.v
    push.d 100006
    conv.d.v
    call.i wr 2
    popz.v
    push.d 100005
    conv.d.v
    call.i rd 1
    call.i out 1
    popz.v
    push.d 100006
    conv.d.v
    call.i rd 1
    call.i out 1
    popz.v
    call.i deactivate 0
    popz.v
    push.d 100005
    conv.d.v
    call.i rd 1
    call.i out 1
    popz.v
    exit.i
)";
    // remake(): instance 100005 deleted, another filed under its id, one more under 100006;
    // deactivate(): 100005 deactivated.
    const auto builtIns = [] {
        Code_Function_Add("remake", [](RValue*, CInstance*, CInstance*, int, RValue*) {
            // The new record is made while the old one lives: it stands elsewhere.
            auto* replacement = new CInstance(0, 0, 100005, 1, false);
            std::vector<CInstance*>& room = VMTestWorld::Room();
            for (auto it = room.begin(); it != room.end(); ++it) {
                if ((*it)->id != 100005) continue;
                CInstance_Unregister(*it);
                delete *it;
                room.erase(it);
                break;
            }
            CInstance_Register(replacement);
            room.push_back(replacement);
            VMTestWorld::Add(100006, 0);
        }, 0, 1);
        Code_Function_Add("deactivate", [](RValue*, CInstance*, CInstance*, int, RValue*) {
            for (CInstance* inst : VMTestWorld::Room())
                if (inst->id == 100005) inst->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
        }, 0, 1);
    };
    const auto run = [&](bool attached) {
        TearDown();
        SetUp();
        builtIns();
        Load(program);
        VMTestWorld::Add(100005, 0);
        Out().clear();
        std::string error;
        VM_SetDebuggerAttached(attached);
        try {
            RValue r = Run("main");
            Value_Free(&r);
        } catch (const VMExited&) {
            error = LastMessage();
        }
        VM_SetDebuggerAttached(false);
        return Outcome{Out(), error};
    };
    const Outcome loop = run(false);
    EXPECT_EQ(loop, run(true)) << Describe(loop);
    EXPECT_EQ(loop.first, (std::vector<std::string>{"1", "2", "3"})) << Describe(loop);
    EXPECT_NE(loop.second.find("Unable to find any instance"), std::string::npos) << Describe(loop);
}

// A stack reference's site that found an instance forgets it once the world's access goes: the
// read then fails as the routine's does.
TEST_F(VMVariableShapes, StackReferenceSitesFollowTheWorldAccess) {
    const std::string program = R"(
.code rd args=1
.script rd
    push.v arg.0
    conv.v.i
    push.v stack.n
    ret.v
.code main
    push.d 4
    conv.d.v
    pop.v.v (100005).n
    push.d 100005
    conv.d.v
    call.i rd 1
    call.i out 1
    popz.v
    call.i no_world 0
    popz.v
    push.d 100005
    conv.d.v
    call.i rd 1
    call.i out 1
    popz.v
    exit.i
)";
    const auto run = [&](bool attached) {
        TearDown();
        SetUp();
        Code_Function_Add("no_world", [](RValue*, CInstance*, CInstance*, int, RValue*) { Variable_SetWorldAccess(nullptr); }, 0, 1);
        Load(program);
        VMTestWorld::Add(100005, 0);
        Out().clear();
        VM_SetDebuggerAttached(attached);
        try {
            RValue r = Run("main");
            Value_Free(&r);
        } catch (const VMExited&) {
            Out().push_back("error: " + LastMessage());
        }
        VM_SetDebuggerAttached(false);
        return Out();
    };
    const std::vector<std::string> loop = run(false);
    EXPECT_EQ(loop, run(true));
    ASSERT_EQ(loop.size(), 2u);
    EXPECT_EQ(loop[0], "4");
    EXPECT_NE(loop[1].find("Unable to find any instance"), std::string::npos) << loop[1];
}

// A data file run by runner-bytecode: reals into a global and a local, an element of an array
// another variable shares (written through its owner, which the other sees), a member of an object, in a loop that meets each
// store site twice (made, then written in place), and a value into an argument.
TEST(RunnerBytecodeVariableShapes, StoresKeepTheirEffectsInTheRunner) {
    const BytecodeRun run = RunBytecodeGame(R"(
.code twice args=1
.script twice
    push.v arg.0
    push.v arg.0
    add.v.v
    pop.v.v arg.0
    push.v arg.0
    ret.v
.code init
.glob
    push.i 0
    conv.i.v
    push.i 0
    pop.v.v global.arr[]
    push.i 0
    conv.i.v
    push.i 1
    pop.v.v global.arr[]
    call.i @@NewObject@@ 0
    pop.v.v local.o
    push.e 0
    pop.v.i local.i
top:
    push.l.v local.i
    push.i 2
    set.i.v lt
    bf done
    push.d 1.5
    pop.v.d global.g
    push.d 2.5
    pop.v.d local.r
    push.v global.arr
    pop.v.v global.copy
    push.l.v local.i
    push.i 1
    add.i.v
    push.i 1
    pop.v.v global.arr[]
    push.l.v local.r
    push.l.v local.o
    pop.v.v stacktop.m
    push.l.v local.i
    push.i 1
    add.i.v
    pop.v.v local.i
    b top
done:
    push.v global.g
    call.i show_debug_message 1
    popz.v
    push.i 1
    push.v global.arr[]
    call.i show_debug_message 1
    popz.v
    push.i 1
    push.v global.copy[]
    call.i show_debug_message 1
    popz.v
    push.l.v local.o
    push.v stacktop.m
    call.i show_debug_message 1
    popz.v
    push.d 21
    conv.d.v
    call.i twice 1
    call.i show_debug_message 1
    popz.v
)", bytecode::GameParts{});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("1.50\n2\n2\n2.50\n42\n"), std::string::npos) << run.output;
}

}  // namespace vm_variable_shapes
