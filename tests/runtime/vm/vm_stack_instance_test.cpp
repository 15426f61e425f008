// vm_stack_instance_test.cpp - variables of the instance whose id or scope is on the stack (read,
// store, compound assignment through dup, and their array-element forms) and dup itself: the
// plain loop, which runs them in place behind a per-site member cache, against the checking loop
// of an attached debugger, which runs every instruction through its routine.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "gamedata/asm_text.h"
#include "runtime/instance/instance.h"
#include "runtime/vm/vm_debug.h"
#include "runtime/vm/vm_fixture.h"
#include "runtime/vm/vm_internal.h"
#include "runtime/vm/vm_world.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace {

constexpr int32_t kA = 100001, kB = 100002, kDestroyed = 100003, kC = 100004;

// The members each instance and the global object get, in this order: A and C alike (one layout),
// B in another order with one more member, so that one site meets two layouts.
const char* const kInit = R"(
.code init
    push.d 5
    conv.d.v
    pop.v.v (100001).x
    push.s "tx"
    pop.v.s (100001).t
    push.d 10
    conv.d.v
    push.i 0
    pop.v.v (100001).a[]
    push.d 20
    conv.d.v
    push.i 1
    pop.v.v (100001).a[]
    push.d 1
    conv.d.v
    pop.v.v (100002).q
    push.d 40
    conv.d.v
    push.i 0
    pop.v.v (100002).a[]
    push.d 50
    conv.d.v
    push.i 1
    pop.v.v (100002).a[]
    push.s "ty"
    pop.v.s (100002).t
    push.d 6
    conv.d.v
    pop.v.v (100002).x
    push.d 7
    conv.d.v
    pop.v.v (100004).x
    push.s "tc"
    pop.v.s (100004).t
    push.d 70
    conv.d.v
    push.i 0
    pop.v.v (100004).a[]
    push.d 80
    conv.d.v
    push.i 1
    pop.v.v (100004).a[]
    push.d 9
    conv.d.v
    pop.v.v (100003).x
    push.d 8
    conv.d.v
    pop.v.v global.x
    push.s "tg"
    pop.v.s global.t
    push.d 90
    conv.d.v
    push.i 0
    pop.v.v global.a[]
    push.d 100
    conv.d.v
    push.i 1
    pop.v.v global.a[]
)";

// op(target, value) of each form: the target (arg 0) made the int32 instance entry; a store reads
// the variable back through a second site.
struct Form {
    const char* name;
    const char* body;  // N stands for the variable's name
};
const Form kForms[] = {
    {"read", "push.v arg.0\n conv.v.i\n push.v stack.N\n ret.v\n"},
    {"store", "push.v arg.1\n push.v arg.0\n conv.v.i\n pop.v.v stack.N\n push.v arg.0\n conv.v.i\n push.v stack.N\n ret.v\n"},
    {"compound", "push.v arg.0\n conv.v.i\n dup.i 0\n push.v stack.N\n push.v arg.1\n add.v.v\n pop.i.v stack.N\n"
                 " push.v arg.0\n conv.v.i\n push.v stack.N\n ret.v\n"},
    {"element read", "push.v arg.0\n conv.v.i\n push.i 1\n push.v stack.N[]\n ret.v\n"},
    {"element store", "push.v arg.1\n push.v arg.0\n conv.v.i\n push.i 1\n pop.v.v stack.N[]\n"
                      " push.v arg.0\n conv.v.i\n push.i 1\n push.v stack.N[]\n ret.v\n"},
    {"element compound", "push.v arg.0\n conv.v.i\n push.i 1\n dup.i 1\n push.v stack.N[]\n push.v arg.1\n add.v.v\n"
                         " pop.i.v stack.N[]\n push.v arg.0\n conv.v.i\n push.i 1\n push.v stack.N[]\n ret.v\n"},
    // An element past the array's end: the read reports, the store grows the array.
    {"element read past the end", "push.v arg.0\n conv.v.i\n push.i 5\n push.v stack.N[]\n ret.v\n"},
    {"element store past the end", "push.v arg.1\n push.v arg.0\n conv.v.i\n push.i 3\n pop.v.v stack.N[]\n"
                                   " push.v arg.0\n conv.v.i\n push.i 3\n push.v stack.N[]\n ret.v\n"},
};

// The variable of each value kind: a number, a text, an array, and one never set.
const char* const kNames[] = {"x", "t", "a", "u"};
// The values the stores and compound assignments bring: a number, and a text.
const char* const kValues[] = {"push.d 3\n conv.d.v\n", "push.s \"v\"\n conv.s.v\n"};

// The last target of each run: the instances by id (one of each layout, one alike to the first),
// self and other, object indexes, a destroyed instance, an id no instance has, noone, all, global,
// and the container scope given as an instance (it names no instance).
const int32_t kTargets[] = {kA, kB, kC, -1, -2, 0, 1, kDestroyed, 100099, -4, -3, -5, -9};

std::string Replace(std::string text, const std::string& name) {
    for (size_t at = text.find('N'); at != std::string::npos; at = text.find('N', at + name.size())) text.replace(at, 1, name);
    return text;
}

// What a run shows: the texts out() received and the error that ended it (empty without one).
struct Outcome {
    std::vector<std::string> out;
    std::string error;
    bool operator==(const Outcome& o) const { return out == o.out && error == o.error; }
};

std::string Describe(const Outcome& o) {
    std::string text;
    for (const std::string& s : o.out) text += "[" + s + "] ";
    return text + (o.error.empty() ? "" : "error: " + o.error);
}

class VMStackInstance : public VMFixture {
protected:
    std::vector<CInstance*> made_;

    void SetUp() override {
        VMFixture::SetUp();
        VMTestWorld::Install();
    }
    void TearDown() override {
        ClearWorld();
        VMTestWorld::Uninstall();
        VMFixture::TearDown();
    }
    void ClearWorld() {
        for (CInstance* inst : made_) {
            CInstance_Unregister(inst);
            delete inst;
        }
        made_.clear();
        VMTestWorld::Room().clear();
    }
    // Fresh instances with their members: A, B of object 1, the destroyed one, C.
    void MakeWorld() {
        ClearWorld();
        made_ = {VMTestWorld::Add(kA, 0), VMTestWorld::Add(kB, 1), VMTestWorld::Add(kDestroyed, 0), VMTestWorld::Add(kC, 0)};
        RValue r = Run("init", made_[0]);
        Value_Free(&r);
        made_[2]->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    }

    // Loads the program into a fresh runner (a run ended by an error leaves its calls behind),
    // makes the world and runs main with A as self and B as other.
    Outcome RunProgram(const std::string& source, bool attached) {
        TearDown();
        SetUp();
        Load(source);
        MakeWorld();
        Out().clear();
        Outcome outcome;
        VM_SetDebuggerAttached(attached);
        const int32_t index = EntryIndex("main");
        try {
            RValue result;
            Value_InitUndefined(&result);
            CCode code(index, 0);
            VM_ExecuteCode(&code, made_[0], made_[1], &result, nullptr, 0, nullptr, 0, nullptr);
            Value_Free(&result);
        } catch (const VMExited&) {
            outcome.error = LastMessage();
        }
        VM_SetDebuggerAttached(false);
        outcome.out = Out();
        return outcome;
    }

    // main: op(t, value) for A, A again (the site's member at hand), B (another layout), A (the
    // site refilled), C (A's layout, another instance), then the target; each answer to out().
    static std::string Program(const std::string& body, const std::string& value, int32_t target) {
        std::string main = ".code main\n";
        for (int32_t t : {kA, kA, kB, kA, kC, target})
            main += " " + value + " push.d " + std::to_string(t) + "\n conv.d.v\n call.i op 2\n call.i out 1\n popz.v\n";
        return std::string(kInit) + ".code op args=2\n.script op\n " + body + main + " exit.i\n";
    }
};

TEST_F(VMStackInstance, EveryFormTargetAndKindRunsAsItsRoutinesRunIt) {
    int checked = 0;
    for (const Form& form : kForms) {
        for (const char* name : kNames) {
            for (const char* value : kValues) {
                const bool reads = std::string(form.body).find("arg.1") == std::string::npos;
                if (reads && value != kValues[0]) continue;  // a read takes no value
                for (int32_t target : kTargets) {
                    const std::string source = Program(Replace(form.body, name), value, target);
                    const Outcome routines = RunProgram(source, true);
                    const Outcome loop = RunProgram(source, false);
                    EXPECT_EQ(loop, routines) << form.name << " of " << name << " with " << value << " on " << target
                                              << "\n  loop:     " << Describe(loop) << "\n  routines: " << Describe(routines);
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 0);
}

// The answers themselves, so that the comparison above compares something: a number member of
// the three instances through one site, its compound assignment and an element's.
TEST_F(VMStackInstance, AnswersOfTheCommonForms) {
    struct Row {
        const char* form;
        std::vector<std::string> out;
    };
    const std::vector<Row> rows = {
        {"read", {"5", "5", "6", "5", "7", "5"}},
        {"compound", {"8", "11", "9", "14", "10", "17"}},
        {"element compound", {"23", "26", "53", "29", "83", "32"}},
    };
    for (const Row& row : rows) {
        const Form* form = nullptr;
        for (const Form& f : kForms)
            if (std::string(f.name) == row.form) form = &f;
        ASSERT_NE(form, nullptr);
        const Outcome outcome =
            RunProgram(Program(Replace(form->body, std::string(row.form).find("element") == 0 ? "a" : "x"), kValues[0], kA), false);
        EXPECT_EQ(outcome.out, row.out) << row.form << ": " << Describe(outcome);
        EXPECT_EQ(outcome.error, "") << row.form;
    }
}

// The forms are prepared into the loop's stack shapes (one per form), and dup into its plain copy; a store of a
// real entry keeps its routine.
TEST_F(VMStackInstance, FormsArePreparedForTheLoop) {
    Load(".code main\n push.e -1\n dup.i 0\n push.v stack.x\n pop.i.v stack.x\n push.e -1\n push.e 0\n dup.i 1\n"
         " push.v stack.a[]\n pop.i.v stack.a[]\n push.d 1\n push.e -1\n pop.v.d stack.x\n exit.i\n");
    CCode code(EntryIndex("main"), 0);
    VMBuffer* b = code.bytecode;
    ASSERT_NE(b, nullptr);
    b->Prepare();
    const auto form = [](VMStackForm f) { return static_cast<VMShape>(static_cast<int32_t>(VM_FAST_STACK_FORMS) + f - VM_STACK_PUSH); };
    const std::vector<std::pair<int, VMShape>> expected = {
        {1, VM_FAST_DUP}, {2, form(VM_STACK_PUSH)}, {3, form(VM_STACK_POP_VALUE_FIRST)}, {6, VM_FAST_DUP},
        {7, form(VM_STACK_PUSH_ELEMENT)}, {8, form(VM_STACK_POP_ELEMENT_VALUE_FIRST)}, {11, VM_FAST_NONE}};
    for (const auto& [k, shape] : expected) EXPECT_EQ(b->fastOps[k], shape) << "instruction " << k;
}

// An element form naming one of the code's locals (where a compiler pushes the local scope) takes
// the local shape on the handlers without range tests and its form's shape on the checked ones,
// and the Locals record must then hold its slot; a whole local keeps its form's shape.
TEST_F(VMStackInstance, LocalElementFormsArePreparedForTheOwnSlots) {
    Load(".code main\n push.e 0\n pop.v.i local.n\n push.e -7\n push.e 0\n push.v stacklocal.a[]\n push.e -7\n"
         " push.e 1\n pop.v.v stacklocal.a[]\n push.e -7\n push.e 2\n push.e 1\n conv.i.v\n pop.i.v stacklocal.a[]\n"
         " push.e -7\n push.v stacklocal.n\n exit.i\n");
    CCode code(EntryIndex("main"), 0);
    VMBuffer* b = code.bytecode;
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->locals, 2u);
    b->Prepare();
    const auto form = [](VMStackForm f) { return static_cast<VMShape>(static_cast<int32_t>(VM_FAST_STACK_FORMS) + f - VM_STACK_PUSH); };
    struct Row {
        int k;
        VMShape fast, checked;
    };
    const Row expected[] = {{4, VM_FAST_STACK_LOCAL_PUSH_ELEMENT, form(VM_STACK_PUSH_ELEMENT)},
                            {7, VM_FAST_STACK_LOCAL_POP_ELEMENT, form(VM_STACK_POP_ELEMENT)},
                            {12, VM_FAST_STACK_LOCAL_POP_ELEMENT_VALUE_FIRST, form(VM_STACK_POP_ELEMENT_VALUE_FIRST)},
                            {14, form(VM_STACK_PUSH), form(VM_STACK_PUSH)}};
    for (const Row& row : expected) {
        EXPECT_EQ(b->fastOps[row.k], row.fast) << "instruction " << row.k;
        EXPECT_EQ(b->fastOpsChecked[row.k], row.checked) << "instruction " << row.k;
    }
    EXPECT_EQ(b->localSlotsUsed, 2u);
}

// dup of every width and count, the values among them holding numbers, texts and arrays: the
// loop's copy against the routine's.
TEST_F(VMStackInstance, DupOfEveryTypeAndCount) {
    const char* const cases[] = {
        "push.i 4\n push.i 5\n dup.i 1\n add.i.i\n add.i.i\n add.i.i\n conv.i.v\n",
        "push.e -3\n dup.i 0\n add.i.i\n conv.i.v\n",
        "push.d 1.5\n dup.d 0\n add.d.d\n conv.d.v\n",
        "push.d 1.5\n push.d 2\n dup.d 1\n add.d.d\n add.d.d\n add.d.d\n conv.d.v\n",
        "push.l 3\n dup.l 0\n add.l.l\n conv.l.v\n",
        "push.d 2\n conv.d.v\n dup.v 0\n add.v.v\n",
        "push.d 2\n conv.d.v\n push.d 3\n conv.d.v\n dup.v 1\n add.v.v\n add.v.v\n add.v.v\n",
        "push.s \"ab\"\n conv.s.v\n dup.v 0\n add.v.v\n",
        "push.d 2\n conv.d.v\n push.s \"ab\"\n conv.s.v\n dup.v 1\n call.i out 1\n popz.v\n popz.v\n popz.v\n",
        "push.v self.a\n dup.v 0\n popz.v\n popz.v\n push.i 0\n push.v self.a[]\n",
        "push.s \"ab\"\n dup.s 0\n conv.s.v\n call.i out 1\n popz.v\n conv.s.v\n",
    };
    for (const char* body : cases) {
        const std::string source = std::string(kInit) + ".code main\n " + body + " call.i out 1\n popz.v\n exit.i\n";
        const Outcome routines = RunProgram(source, true);
        const Outcome loop = RunProgram(source, false);
        EXPECT_EQ(loop, routines) << body << "\n  loop:     " << Describe(loop) << "\n  routines: " << Describe(routines);
        EXPECT_FALSE(loop.out.empty()) << body;
    }
}

// A data file run by runner-bytecode: a global's compound assignments and an array element's,
// each through dup and the scope on the stack, in a loop, then a read of both and of self's member.
TEST(RunnerBytecodeStackInstance, CompoundAssignmentsThroughTheStackRunInTheRunner) {
    const BytecodeRun run = RunBytecodeGame(R"(
.code init
.glob
    push.d 0
    conv.d.v
    pop.v.v global.g
    push.d 0
    conv.d.v
    push.i 2
    pop.v.v global.arr[]
    push.e 0
    pop.v.i local.i
top:
    push.l.v local.i
    push.i 1000
    set.i.v lt
    bf done
    push.e -5
    dup.i 0
    push.v stack.g
    push.l.v local.i
    add.v.v
    pop.i.v stack.g
    push.e -5
    push.i 2
    dup.i 1
    push.v stack.arr[]
    push.d 2
    conv.d.v
    add.v.v
    pop.i.v stack.arr[]
    push.l.v local.i
    push.e 1
    add.i.v
    pop.v.v local.i
    b top
done:
    push.e -5
    push.v stack.g
    call.i show_debug_message 1
    popz.v
    push.e -5
    push.i 2
    push.v stack.arr[]
    call.i show_debug_message 1
    popz.v
)", bytecode::GameParts{});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("499500\n2000\n"), std::string::npos) << run.output;
}

// A room whose one placed instance runs `create` as its creation code, and more scripts after it.
BytecodeRun RunInRoom(const std::string& create, const std::string& scripts) {
    const bytecode::GameParts parts = OneRoomGameParts([](datafile::Writer& w) {
        datafile::ObjectRecord caller, plain;
        caller.name = "obj_caller";
        caller.events = {{EVENT_CREATE, 0, 0}};
        plain.name = "obj_plain";
        WritePlacedObjectWorld(w, {caller, plain}, NamedRoom("rm_stores"));
    });
    return RunBytecodeGame(".code caller_create\n" + create + scripts, parts);
}

// Stores of a value under an instance's id (pop.v.v stack.name) through one site, run by
// runner-bytecode: the site meets one layout, then another (x at another place), then the first
// again; a text comes and a number goes over it; an instance without the variable yet; and last
// a destroyed instance. Each store is read back through a second site.
TEST(RunnerBytecodeStackInstance, StoresUnderAnIdRunInTheRunner) {
    using namespace gamedata::zasm;
    const auto show = [](const Code& value) { return Do(Call("show_debug_message", {value})); };
    const auto put = [](const char* target, const Code& value) { return Call("put_x", {Get(target), value}); };
    const Code made = Put("global.a", Call("instance_create_depth", {Num(0), Num(0), Num(0), Num(1)})) +
                      Put("global.b", Call("instance_create_depth", {Num(0), Num(0), Num(0), Num(1)})) +
                      Put("global.c", Call("instance_create_depth", {Num(0), Num(0), Num(0), Num(1)})) +
                      Put("global.d", Call("instance_create_depth", {Num(0), Num(0), Num(0), Num(1)})) +
                      Do(Call("put_q", {Get("global.b"), Num(5)})) + Do(Call("put_q", {Get("global.d"), Num(5)}));
    // A loop over both layouts through the one site: a's x takes 1..50, b's x 2..100.
    const Code loop = Put("global.i", Num(1)) +
                      While(Cmp(Get("global.i"), "le", Num(50)),
                            Do(put("global.a", Get("global.i"))) + Do(put("global.b", Mul(Get("global.i"), Num(2)))) +
                                Inc("global.i", 1));
    const Code create = made + show(put("global.a", Num(1.5))) + show(put("global.a", Num(2.5))) +
                        show(put("global.b", Num(3.5))) + show(put("global.a", Num(4.5))) + show(put("global.a", Str("s"))) +
                        show(put("global.a", Num(6.5))) + show(put("global.c", Num(7.5))) + loop +
                        show(Add(Call("get_x", {Get("global.a")}), Call("get_x", {Get("global.b")}))) +
                        Do(Call("instance_destroy", {Get("global.d")})) + show(put("global.d", Num(9.5))) +
                        show(Str("end"));
    const std::string scripts =
        ".code put_x args=2\n.script put_x\n push.v arg.1\n push.v arg.0\n conv.v.i\n pop.v.v stack.x\n"
        " push.v arg.0\n conv.v.i\n push.v stack.x\n ret.v\n"
        ".code put_q args=2\n.script put_q\n push.v arg.1\n push.v arg.0\n conv.v.i\n pop.v.v stack.q\n"
        " push.v arg.0\n conv.v.i\n push.v stack.q\n ret.v\n"
        ".code get_x args=1\n.script get_x\n push.v arg.0\n conv.v.i\n push.v stack.x\n ret.v\n";
    const BytecodeRun run = RunInRoom(create, scripts);
    EXPECT_NE(run.output.find("1.50\n2.50\n3.50\n4.50\ns\n6.50\n7.50\n150\n"), std::string::npos) << run.output;
    // The destroyed instance's store is the routine's, which reports it and ends the run.
    EXPECT_NE(run.output.find("Unable to find any instance for object index '100005'\nat put_x"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("\nend\n"), std::string::npos) << run.output;
}

// Stores of a value into a member of the object on top (pop.v.v stacktop.name) through one site,
// run by runner-bytecode: a member made by the store, the same object again, another object on
// the same members, one with another member before it, a text in and a number over it, and a loop
// over two shapes.
TEST(RunnerBytecodeStackInstance, MemberStoresIntoTheObjectOnTopRunInTheRunner) {
    using namespace gamedata::zasm;
    const auto show = [](const Code& value) { return Do(Call("show_debug_message", {value})); };
    const auto set = [](const char* target, const Code& value) { return Call("set_x", {Get(target), value}); };
    const Code made = Put("global.o1", Call("@@NewObject@@")) + Put("global.o2", Call("@@NewObject@@")) +
                      Put("global.o3", Call("@@NewObject@@")) + Do(Call("set_y", {Get("global.o3"), Num(1)}));
    const Code loop = Put("global.i", Num(1)) +
                      While(Cmp(Get("global.i"), "le", Num(50)),
                            Do(set("global.o1", Get("global.i"))) + Do(set("global.o3", Mul(Get("global.i"), Num(2)))) +
                                Inc("global.i", 1));
    const Code init = made + show(set("global.o1", Num(1.5))) + show(set("global.o1", Num(2.5))) +
                      Do(set("global.o2", Num(0))) + show(set("global.o2", Num(3.5))) + show(set("global.o3", Num(4.5))) +
                      show(set("global.o1", Str("s"))) + show(set("global.o1", Num(6.5))) + loop +
                      show(Add(Call("get_x", {Get("global.o1")}), Call("get_x", {Get("global.o3")}))) +
                      show(Call("get_x", {Get("global.o2")}));
    const std::string scripts =
        ".code set_x args=2\n.script set_x\n push.v arg.1\n push.v arg.0\n pop.v.v stacktop.x\n"
        " push.v arg.0\n push.v stacktop.x\n ret.v\n"
        ".code set_y args=2\n.script set_y\n push.v arg.1\n push.v arg.0\n pop.v.v stacktop.y\n"
        " push.v arg.0\n push.v stacktop.y\n ret.v\n"
        ".code get_x args=1\n.script get_x\n push.v arg.0\n push.v stacktop.x\n ret.v\n";
    const BytecodeRun run = RunBytecodeGame(".code init\n.glob\n" + init + scripts, bytecode::GameParts{});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("1.50\n2.50\n3.50\n4.50\ns\n6.50\n150\n3.50\n"), std::string::npos) << run.output;
}

}  // namespace
