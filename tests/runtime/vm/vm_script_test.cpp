// vm_script_test.cpp - script exceptions over interpreted frames: try/catch and try/finally
// across calls, a throw inside a nested run (as from a getter) caught by the run that started it,
// and an unhandled throw reported through the error path.
#include <cmath>
#include <string>
#include <vector>

#include "runtime/object/member_shape.h"
#include "runtime/object/object_registry.h"
#include "runtime/object/object_services.h"
#include "runtime/object/script_ref.h"
#include "runtime/script/script_function.h"
#include "runtime/vm/vm_script_fixture.h"
#include "runtime/vm/vm_world.h"
#include "scriptlib/numbers/js_number.h"
#include "scriptlib/text/js_string.h"
#include "scriptlib/objects/script_boolean.h"

namespace {

class VMScript : public VMScriptFixture {
protected:
    double RunReal() {
        RValue r = Run("main");
        const double d = r.val;
        Value_Free(&r);
        return d;
    }
    // new_object() gives a new empty object; make_method(script) a function value of the
    // script, bound to no object.
    static void AddObjectMakers() {
        Code_Function_Add("new_object", [](RValue* result, CInstance*, CInstance*, int, RValue*) {
            Value_Free(result);
            Value_SetNewObject(result);
        }, 0, 1);
        Code_Function_Add("make_method", [](RValue* result, CInstance*, CInstance*, int, RValue* args) {
            Value_Free(result);
            Value_SetNewScriptRef(result)->script = Script_Get(static_cast<int32_t>(args[0].val));
        }, 1, 1);
    }
};

// Scripts that throw: "thrower" throws 42 at depth one; "middle" calls it inside try/finally.
// Offsets: a try prologue (two pushed reals, the hook call, its popz) is 44 bytes; both handlers sit at 88.
const char* kThrower = R"(
.code thrower
.script thrower
    push.d 42
    conv.d.v
    call.i @@throw@@ 1
    popz.v
    push.d 7
    conv.d.v
    ret.v
.code middle
.script middle
    push.d 88
    conv.d.v
    push.d -1
    conv.d.v
    call.i @@try_hook@@ 2
    popz.v
    call.i thrower 0
    popz.v
    call.i @@try_unhook@@ 0
    popz.v
    push.d 1
    conv.d.v
    ret.v
    ; 88: the finally block, the exception on the stack
    popz.v
    call.i @@try_unhook@@ 0
    popz.v
    push.d -2
    conv.d.v
    call.i out 1
    popz.v
    call.i @@finish_finally@@ 0
    popz.v
    push.d 2
    conv.d.v
    ret.v
.code nested
    push.d 5
    conv.d.v
    call.i @@throw@@ 1
    popz.v
    push.d 9
    conv.d.v
    ret.v
)";

// main: try { CALL } catch (e) { out(e) CATCH_EXTRA } ; returns 100 after a catch, 200 without one.
std::string CatchingMain(const std::string& call, const std::string& catchExtra = "") {
    return R"(
.code main
    push.d -1
    conv.d.v
    push.d 88
    conv.d.v
    call.i @@try_hook@@ 2
    popz.v
    call.i )" + call + R"( 0
    popz.v
    call.i @@try_unhook@@ 0
    popz.v
    push.d 200
    conv.d.v
    ret.v
    ; 88: the catch block
    call.i out 1
    popz.v
)" + catchExtra + R"(    call.i @@try_unhook@@ 0
    popz.v
    call.i @@finish_catch@@ 0
    popz.v
    push.d 100
    conv.d.v
    ret.v
)";
}

// CatchingMain over the throwing scripts above.
std::string MainCatching(const std::string& call) { return std::string(kThrower) + CatchingMain(call); }

TEST_F(VMScript, ACatchInTheCallerReceivesTheExceptionAfterTheFramesBetweenAreLeft) {
    struct Row {
        const char* call;
        std::vector<std::string> out;
    };
    const Row rows[] = {
        {"thrower", {"42"}},              // one interpreted frame left
        {"middle", {"-2", "42"}},         // a finally runs in the frame between, then the catch
        {"run_nested", {"5"}},            // a throw inside a nested run, as from a getter
        {"call_thrower_fn", {"42"}},      // a function object run from native code
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        LoadScript(MainCatching(row.call));
        // The second run makes the calls in the loop (the first prepares the callees' code).
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            Out().clear();
            EXPECT_EQ(RunReal(), 100);
            EXPECT_EQ(Out(), row.out);
            EXPECT_FALSE(JS_ExceptionPending());
            // The catch finished: the run after it knows no handler context.
            EXPECT_EQ(JS_Exception().catchContext, nullptr);
        }
    }
}

// A script returning a number from inside its try block (a run's result, a local's value): the
// return cannot be made in place (the frame holds the try's record) and goes through the
// instructions, which end the record with the frame; a throw after it reaches the caller's own
// handler, not the ended one.
TEST_F(VMScript, AValueReturnedFromInsideATryEndsTheTryWithItsFrame) {
    struct Row {
        const char* name;
        const char* body;
        int32_t bytes;
    };
    const Row rows[] = {
        {"a run's number", "    push.d 41\n    conv.d.v\n    push.d 1\n    conv.d.v\n    add.v.v\n    ret.v\n", 40},
        {"a local's number", "    push.d 42\n    conv.d.v\n    pop.v.v local.r\n    push.v local.r\n    ret.v\n", 36},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // tried: its try prologue is 44 bytes, then the body; both handlers after it.
        const std::string handlers = std::to_string(44 + row.bytes);
        const std::string tried = R"(
.code tried
.script tried
    push.d )" + handlers + R"(
    conv.d.v
    push.d )" + handlers + R"(
    conv.d.v
    call.i @@try_hook@@ 2
    popz.v
)" + row.body + R"(    ; the handlers, never reached
    popz.v
    call.i @@try_unhook@@ 0
    popz.v
    push.d -9
    conv.d.v
    ret.v
.code tried_then_thrower
.script tried_then_thrower
    call.i tried 0
    call.i out 1
    popz.v
    call.i thrower 0
    popz.v
    push.d 3
    conv.d.v
    ret.v
)";
        LoadScript(std::string(kThrower) + tried + CatchingMain("tried_then_thrower"));
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            Out().clear();
            EXPECT_EQ(RunReal(), 100);
            EXPECT_EQ(Out(), (std::vector<std::string>{"42", "42"}));
            EXPECT_FALSE(JS_ExceptionPending());
            EXPECT_EQ(JS_Exception().catchContext, nullptr);
        }
    }
}

// Registers the built-in "record", which notes the ids of the self and other it is called with
// (other's negated); answers the notes.
std::vector<int32_t>& AddRecordOfSelfAndOther() {
    static std::vector<int32_t> seen;
    seen.clear();
    Code_Function_Add("record", [](RValue*, CInstance* self, CInstance* other, int, RValue*) {
        seen.push_back(self ? self->id : 0);
        seen.push_back(other ? -other->id : 0);
    }, 0, 1);
    return seen;
}

// A throw inside a with-statement of a called script, caught in its caller: the catch runs with
// the caller's self and other. The second run makes the call in the loop (the first prepares it).
TEST_F(VMScript, ACatchInTheCallerOfAThrowInsideAWithRunsWithTheCallersSelf) {
    std::vector<int32_t>& seen = AddRecordOfSelfAndOther();
    VMTestWorld::Install();
    CInstance* outer = VMTestWorld::Add(100001, 1);
    VMTestWorld::Add(100002, 0);
    LoadScript(R"(
.code wthrow
.script wthrow
    push.d 100002
    conv.d.i
    pushenv end
body:
    push.d 42
    conv.d.v
    call.i @@throw@@ 1
    popz.v
end:
    popenv body
    push.d 7
    conv.d.v
    ret.v
)" + CatchingMain("wthrow", "    call.i record 0\n    popz.v\n"));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        seen.clear();
        Out().clear();
        RValue r = Run("main", outer);
        EXPECT_EQ(r.val, 100);
        Value_Free(&r);
        EXPECT_EQ(Out(), std::vector<std::string>{"42"});
        EXPECT_EQ(seen, (std::vector<int32_t>{100001, -100001}));
    }
    VMTestWorld::Uninstall();
}

// A throw inside a method (running on an object of its own) caught in a caller two frames out:
// the catch runs with the catching code's self and other, not the method's object.
TEST_F(VMScript, ACatchInTheCallerOfAMethodThatThrewRunsWithTheCallersSelf) {
    std::vector<int32_t>& seen = AddRecordOfSelfAndOther();
    AddObjectMakers();
    VMTestWorld::Install();
    CInstance* outer = VMTestWorld::Add(100001, 1);
    LoadScript(R"(
.code mthrow
.script mthrow
    push.d 42
    conv.d.v
    call.i @@throw@@ 1
    popz.v
    push.d 7
    conv.d.v
    ret.v
.code via_method
.script via_method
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
)" + CatchingMain("via_method", "    call.i record 0\n    popz.v\n"));
    // The second run enters the method in the loop (the first prepares its code).
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        seen.clear();
        Out().clear();
        RValue r = Run("main", outer);
        EXPECT_EQ(r.val, 100);
        Value_Free(&r);
        EXPECT_EQ(Out(), std::vector<std::string>{"42"});
        EXPECT_EQ(seen, (std::vector<int32_t>{100001, -100001}));
    }
    VMTestWorld::Uninstall();
}

TEST_F(VMScript, AThrowWithoutAHandlerIsReportedWithItsValue) {
    LoadScript(std::string(kThrower) + ".code main\n call.i middle 0\n ret.v\n");
    const std::string message = RunExpectingError("main");
    EXPECT_NE(message.find("Unable to find a handler for exception 42\nNO CALLSTACK"), std::string::npos) << message;
    EXPECT_EQ(Out(), (std::vector<std::string>{"-2"}));  // the finally ran before the report
}

// The body script runs one operation that reaches script 0 ("thrower") through the property
// protocol or a conversion; main catches what it throws.
TEST_F(VMScript, ThrowsFromAccessorsAndConversionsAreCaughtByTheCallersHandler) {
    struct Row {
        const char* what;
        const char* body;
    };
    const Row rows[] = {
        {"getter", "push.s \"p\"\n conv.s.v\n push.s \"get\"\n conv.s.v\n call.i thrower_object 1\n call.i get_prop 2\n popz.v"},
        {"setter", "push.d 5\n conv.d.v\n push.s \"p\"\n conv.s.v\n push.s \"set\"\n conv.s.v\n call.i thrower_object 1\n"
                   " call.i put_prop 3\n popz.v"},
        // obj + 1 in the script addition: ToPrimitive calls valueOf.
        {"valueOf", "push.s \"valueOf\"\n conv.s.v\n call.i thrower_object 1\n push.d 1\n add.d.v imm=0x100\n popz.v"},
        // obj in other: the name is the left side's ToString, which calls toString.
        {"toString", "push.s \"toString\"\n conv.s.v\n call.i thrower_object 1\n push.s \"x\"\n conv.s.v\n"
                     " call.i thrower_object 1\n set.v.v imm=0xB00\n conv.b.v\n popz.v"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Out().clear();
        LoadScript(MainCatching("body") + ".code body\n.script body\n " + row.body + "\n push.d 0\n conv.d.v\n ret.v\n");
        EXPECT_EQ(RunReal(), 100);
        EXPECT_EQ(Out(), (std::vector<std::string>{"42"}));
        EXPECT_FALSE(JS_ExceptionPending());
    }
}

// The handler's copy of a thrown string is its own: dropping it (here: as the argument of out)
// leaves the exception state's reference intact, and the next throw releases that one once.
TEST_F(VMScript, ACaughtStringIsACountedCopy) {
    std::string program = MainCatching("sthrow");
    program += ".code sthrow\n.script sthrow\n push.s \"boom\"\n conv.s.v\n call.i @@throw@@ 1\n popz.v\n push.d 0\n conv.d.v\n ret.v\n";
    LoadScript(program);
    for (int run = 0; run < 2; ++run) {
        Out().clear();
        EXPECT_EQ(RunReal(), 100);
        EXPECT_EQ(Out(), (std::vector<std::string>{"boom"}));
        const RValue& current = JS_Exception().current;
        ASSERT_EQ(current.Kind(), KIND_STRING);
        EXPECT_STREQ(current.str->text, "boom");
        EXPECT_EQ(current.str->refCount.load(), 1);
    }
}

TEST_F(VMScript, AnUnhandledErrorObjectIsReportedWithItsCallstackText) {
    struct Row {
        const char* code;
        const char* report;
    };
    const Row rows[] = {
        // An error the interpreter raises has the empty call stack text of its making.
        {"push.d 1\n sub.d.e imm=0x100", "Unable to find a handler for exception ReferenceError: could not find variable before '-'\n\n"},
        {"push.s \"in main\"\n conv.s.v\n push.s \"bad\"\n conv.s.v\n call.i make_error 2\n call.i @@throw@@ 1",
         "Unable to find a handler for exception Error: bad\nin main\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        // A run ended through the error path leaves the interpreter mid-run: start afresh.
        TearDown();
        SetUp();
        // make_error(message, callstack): an Error object whose "callstack" member holds the text.
        Code_Function_Add("make_error", [](RValue* result, CInstance* self, CInstance* other, int, RValue* args) {
            JS_Error_Construct(result, self, other, 1, args);
            result->obj->AddString("callstack", JXGS(args, 1), 0);
        }, 2, 1);
        LoadScript(std::string(".code main\n ") + row.code + "\n push.d 0\n conv.d.v\n ret.v\n");
        const std::string message = RunExpectingError("main");
        EXPECT_NE(message.find(row.report), std::string::npos) << message;
    }
}

// A thrown object that converts to no text (its valueOf and toString are not functions) is still
// reported, by its class.
TEST_F(VMScript, AnUnhandledExceptionWithoutTextIsReportedByItsClass) {
    Code_Function_Add("textless", [](RValue* result, CInstance*, CInstance*, int, RValue*) {
        JS_NewOrdinaryObject(result);
        result->obj->AddReal("valueOf", 1, 0);
        result->obj->AddReal("toString", 1, 0);
    }, 0, 1);
    LoadScript(".code main\n call.i textless 0\n call.i @@throw@@ 1\n popz.v\n push.d 0\n conv.d.v\n ret.v\n");
    const std::string message = RunExpectingError("main");
    EXPECT_NE(message.find("Unable to find a handler for exception [object Object]\nNO CALLSTACK"), std::string::npos)
        << message;
}

// When the report of an unhandled exception does not end the process (errors captured), the runs
// it left must end too: the throwing instruction pushed no
// result, so the code after it would take entries from below the stack (here: the last popz.i
// reaches into the run's base frame) and go on. `in` with a number on its right throws a
// TypeError. A run ended that way has no result: the 16 bytes it leaves (an int, an int, a long)
// are not a value.
TEST_F(VMScript, AnUnhandledExceptionEndsTheRunsItLeftWhenTheReportReturns) {
    const std::string thrower = " push.i 1\n push.i 2\n push.l 3\n push.i 1\n push.i 0\n set.i.i imm=0xB00\n"
                                " popz.i\n popz.l\n popz.i\n popz.i\n";
    const std::string wentOn = " push.s \"went on\"\n conv.s.v\n call.i out 1\n popz.v\n push.d 0\n conv.d.v\n ret.v\n";
    struct Row {
        const char* what;
        bool errorText;  // the error prototypes have a toString
        bool capture;    // the error path only records errors
        std::string program;
    };
    const Row rows[] = {
        {"no text", false, true, ".code main\n" + thrower + wentOn},
        {"captured", true, true, ".code main\n" + thrower + wentOn},
        {"nested run", true, true,
         ".code main\n call.i run_nested 0\n popz.v\n" + wentOn + ".code nested\n" + thrower + wentOn},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Out().clear();
        if (row.errorText)
            LoadScript(row.program);
        else
            Load(row.program);
        g_ErrorState.capture = row.capture;
        RValue r = Run("main");
        g_ErrorState.capture = false;
        EXPECT_EQ(r.Kind(), KIND_UNDEFINED);
        if (r.Kind() == KIND_UNDEFINED) Value_Free(&r);
        EXPECT_EQ(Out(), std::vector<std::string>{});
        EXPECT_FALSE(JS_ExceptionPending());
        JS_ResetExceptionState();
    }
}


// Script 0 is the accessor half of thrower_object's "p": a getter answering 7, or a setter that
// records the value it gets.
const char* kGetter = ".code getter\n.script getter\n push.d 7\n conv.d.v\n ret.v\n";
const char* kSetter = ".code setter\n.script setter\n push.v arg.0\n call.i out 1\n popz.v\n push.d 0\n conv.d.v\n ret.v\n";

class VMProperties : public VMScript {
protected:
    void SetUp() override {
        VMScript::SetUp();
        // with_proto(proto): an ordinary object whose prototype is proto.
        Code_Function_Add("with_proto", [](RValue* result, CInstance*, CInstance*, int, RValue* args) {
            Value_Free(result);
            JXScriptObject* obj = JS_NewOrdinaryObject(result);
            obj->prototype = args[0].obj;
            GC_WriteBarrier(obj, obj->prototype);
        }, 1, 1);
    }
    // Runs main and answers its result (the caller frees it).
    // The wrappers' prototypes are made after the load, so that their member names take the
    // loaded game's variable ids; "pad" keeps the ids of those names clear of the low member
    // numbers that script objects reserve.
    RValue RunMain(const std::string& program, CInstance* self = nullptr) {
        Out().clear();
        LoadScript(".code pad\n push.v self.pad0\n push.v self.pad1\n push.v self.pad2\n ret.v\n" + program);
        JS_Boolean_Setup();
        JS_Number_Setup();
        JS_String_Setup();
        return Run("main", self);
    }
};

// Reads through the stack-top (obj.p) and indexed (obj[k]) scopes run getters and box primitives.
TEST_F(VMProperties, ReadsOfTheStackTopAndIndexedScopesGoThroughThePropertyProtocol) {
    struct Row {
        const char* what;
        const char* body;  // leaves the read value on top
        double real;       // expected real; NaN: a function object is expected
    };
    const double kFunction = std::nan("");
    const Row rows[] = {
        {"own getter, obj.p", "push.s \"get\"\n conv.s.v\n call.i thrower_object 1\n push.v stacktop.p", 7},
        {"own getter, obj[\"p\"]", "push.s \"p\"\n conv.s.v\n push.s \"get\"\n conv.s.v\n call.i thrower_object 1\n push.v indexed.p", 7},
        {"inherited getter, obj.p", "push.s \"get\"\n conv.s.v\n call.i thrower_object 1\n call.i with_proto 1\n push.v stacktop.p", 7},
        {"plain member, obj[\"x\"]", "push.s \"x\"\n conv.s.v\n push.s \"get\"\n conv.s.v\n call.i thrower_object 1\n push.v indexed.x", 1},
        {"bool", "push.d 1\n push.d 1\n set.d.d eq\n conv.b.v\n push.v stacktop.toString", kFunction},
        {"number", "push.d 2.5\n conv.d.v\n push.v stacktop.toFixed", kFunction},
        {"string", "push.s \"abc\"\n conv.s.v\n push.v stacktop.charAt", kFunction},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        RValue r = RunMain(std::string(kGetter) + ".code main\n " + row.body + "\n ret.v\n");
        EXPECT_FALSE(JS_ExceptionPending());
        if (std::isnan(row.real)) {
            EXPECT_TRUE(r.Kind() == KIND_OBJECT && r.obj && r.obj->objectKind == OBJECT_KIND_FUNCTION) << r.Kind();
        } else {
            EXPECT_EQ(r.Kind(), KIND_NUMBER);
            EXPECT_EQ(r.val, row.real);
        }
        Value_Free(&r);
    }
}

void DoesNothing(RValue*, CInstance*, CInstance*, int, RValue*) {}

// A built-in function made in bulk has no member map until something looks into its members: the
// interpreter's reads of its length and a store of a new member into it find what a function made
// with its map holds.
TEST_F(VMProperties, ABuiltinBornWithoutMembersShowsItsLengthToTheInterpreter) {
    Code_Function_Add("born_builtin", [](RValue* result, CInstance*, CInstance*, int, RValue*) {
        Value_Free(result);
        Value_InitUndefined(result);
        const int32_t lengthId = Object_Services().slotFor(nullptr, "length");
        CScriptRef* fn = JS_NewBuiltinFunctionWithLengthId(result, DoesNothing, 3, nullptr, lengthId);
        EXPECT_EQ(fn->variableMap, nullptr);
    }, 0, 1);
    const std::string made = "call.i born_builtin 0\n pop.v.v local.f\n";
    const struct {
        const char* what;
        std::string body;  // leaves the read value on top
        double real;
    } rows[] = {
        {"obj.length", "call.i born_builtin 0\n push.v stacktop.length", 3},
        {"obj[\"length\"]", "push.s \"length\"\n conv.s.v\n call.i born_builtin 0\n push.v indexed.length", 3},
        {"obj.extra = 5, then obj.length", made + " push.d 5\n conv.d.v\n push.v local.f\n pop.v.v stacktop.extra\n"
                                              " push.v local.f\n push.v stacktop.length", 3},
        {"obj.extra = 5, then obj.extra", made + " push.d 5\n conv.d.v\n push.v local.f\n pop.v.v stacktop.extra\n"
                                             " push.v local.f\n push.v stacktop.extra", 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        RValue r = RunMain(".code main\n " + row.body + "\n ret.v\n");
        EXPECT_FALSE(JS_ExceptionPending());
        EXPECT_EQ(r.Kind(), static_cast<uint32_t>(KIND_NUMBER));
        EXPECT_EQ(r.val, row.real);
        Value_Free(&r);
    }
}

// Stores through obj.p and obj[k] call setters, own or inherited, and add members to objects.
TEST_F(VMProperties, StoresOfTheStackTopAndIndexedScopesGoThroughThePropertyProtocol) {
    struct Row {
        const char* what;
        const char* body;  // stores 5, then leaves a read-back on top
        std::vector<std::string> out;
        double readBack;   // NaN: undefined expected
    };
    const double kUndefined = std::nan("");
    // OBJ leaves the setter object on top; STORE(scope) stores 5 into its p and reads p back.
    const std::string obj = "push.s \"set\"\n conv.s.v\n call.i thrower_object 1\n pop.v.v local.o\n";
    const Row rows[] = {
        {"own setter, obj.p", "push.d 5\n conv.d.v\n push.v local.o\n pop.v.v stacktop.p\n push.v local.o\n push.v stacktop.p", {"5"}, kUndefined},
        {"own setter, obj[\"p\"]", "push.d 5\n conv.d.v\n push.s \"p\"\n conv.s.v\n push.v local.o\n pop.v.v indexed.p\n"
                                    " push.v local.o\n push.v stacktop.p", {"5"}, kUndefined},
        // The inherited setter runs; no own member shadows it (the read finds the getter-less accessor).
        {"inherited setter, obj.p", "push.v local.o\n call.i with_proto 1\n pop.v.v local.c\n push.d 5\n conv.d.v\n push.v local.c\n"
                                    " pop.v.v stacktop.p\n push.v local.c\n push.v stacktop.p", {"5"}, kUndefined},
        {"new member, obj[\"q\"]", "push.d 5\n conv.d.v\n push.s \"q\"\n conv.s.v\n push.v local.o\n pop.v.v indexed.q\n"
                                    " push.v local.o\n push.v stacktop.q", {}, 5},
        {"own member, obj.x", "push.d 5\n conv.d.v\n push.v local.o\n pop.v.v stacktop.x\n push.v local.o\n push.v stacktop.x", {}, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        RValue r = RunMain(std::string(kSetter) + ".code main\n " + obj + " " + row.body + "\n ret.v\n");
        EXPECT_FALSE(JS_ExceptionPending());
        EXPECT_EQ(Out(), row.out);
        if (std::isnan(row.readBack)) {
            EXPECT_EQ(r.Kind(), KIND_UNDEFINED);
        } else {
            EXPECT_EQ(r.Kind(), KIND_NUMBER);
            EXPECT_EQ(r.val, row.readBack);
        }
        Value_Free(&r);
    }
}

// An instance met as a script object has members of its own and nothing more: no prototype to
// search for a name it lacks, so a read stops at it, also at the end of a plain object's chain.
TEST_F(VMProperties, AReadOfAnInstanceStopsAtItsOwnMembers) {
    Code_Function_Add("self_object", [](RValue* result, CInstance* self, CInstance*, int, RValue*) {
        Value_Free(result);
        Value_SetObject(result, JS_AsObject(self));
    }, 0, 1);
    VMTestWorld::Install();
    CInstance* inst = VMTestWorld::Add(100001, 0);
    const double kUndefined = std::nan("");
    const struct {
        const char* what;
        const char* body;  // leaves the read value on top
        double real;       // NaN: undefined expected
    } rows[] = {
        {"own member, inst.x", "call.i self_object 0\n push.v stacktop.x", 3},
        // By name: an instance has no property hooks of its own nor any to inherit.
        {"own member by name, inst[\"x\"]", "push.s \"x\"\n conv.s.v\n call.i self_object 0\n push.v indexed.x", kUndefined},
        {"a name it lacks, inst.toString", "call.i self_object 0\n push.v stacktop.toString", kUndefined},
        {"a name it lacks, inst[\"y\"]", "push.s \"y\"\n conv.s.v\n call.i self_object 0\n push.v indexed.y", kUndefined},
        {"inherited from it, obj.x", "call.i self_object 0\n call.i with_proto 1\n push.v stacktop.x", 3},
        {"past it, obj.y", "call.i self_object 0\n call.i with_proto 1\n push.v stacktop.y", kUndefined},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        RValue r = RunMain(std::string(".code main\n push.d 3\n conv.d.v\n pop.v.v self.x\n ") + row.body + "\n ret.v\n", inst);
        EXPECT_FALSE(JS_ExceptionPending());
        if (std::isnan(row.real)) {
            EXPECT_EQ(r.Kind(), KIND_UNDEFINED);
        } else {
            EXPECT_EQ(r.Kind(), KIND_NUMBER);
            EXPECT_EQ(r.val, row.real);
        }
        Value_Free(&r);
    }
    EXPECT_EQ(JS_AsObject(inst)->Prototype(), nullptr);
    VMTestWorld::Uninstall();
}

// A catch outside a with-statement runs with the self and other of its own code, whichever form
// the with's record had; the instance array of the record the throw left is freed (ASan).
TEST_F(VMScript, ACatchOutsideAWithRunsWithItsOwnSelfAndOther) {
    std::vector<int32_t>& seen = AddRecordOfSelfAndOther();
    VMTestWorld::Install();
    CInstance* outer = VMTestWorld::Add(100001, 1);
    VMTestWorld::Add(100002, 0);
    VMTestWorld::Add(100003, 0);
    VMTestWorld::Add(100004, 0);
    VMTestWorld::Add(100006, 2);
    VMTestWorld::Add(100007, 3);
    VMTestWorld::Add(100008, 3);
    // try { with (TARGET) throw 5; } catch { record(); } - the catch block sits at 120. Object 0
    // makes the many form of the record, object 2 the single form, object 3 the two form.
    for (const char* target : {"push.i 0", "push.i 2", "push.i 3"}) {
        SCOPED_TRACE(target);
        seen.clear();
        LoadScript(std::string(".code main\n push.d -1\n conv.d.v\n push.d 120\n conv.d.v\n call.i @@try_hook@@ 2\n popz.v\n ") +
                   target + "\n pushenv end\nbody:\n push.d 5\n conv.d.v\n call.i @@throw@@ 1\n popz.v\nend:\n popenv body\n"
                   " call.i @@try_unhook@@ 0\n popz.v\n push.d 200\n conv.d.v\n ret.v\n"
                   " popz.v\n call.i record 0\n popz.v\n call.i @@try_unhook@@ 0\n popz.v\n call.i @@finish_catch@@ 0\n popz.v\n"
                   " push.d 100\n conv.d.v\n ret.v\n");
        RValue r = Run("main", outer);
        EXPECT_EQ(r.val, 100);
        Value_Free(&r);
        EXPECT_EQ(seen, (std::vector<int32_t>{100001, -100001}));
    }
    VMTestWorld::Uninstall();
}

// A closure made by a function that native code runs keeps the Locals object it captured after
// that run returns.
TEST_F(VMScript, AClosureMadeUnderNativeCodeKeepsItsCapturedLocals) {
    Code_Function_Add("call_maker", [](RValue* result, CInstance*, CInstance*, int, RValue*) {
        RValue fn = ScriptFunction(0);
        EXPECT_EQ(JS_CallScriptFunction(fn.obj, result, fn.obj, 0, nullptr), 0);
        Value_Free(&fn);
    }, 0, 1);
    LoadScript(R"(
.code maker
.script maker
    push.d 9
    conv.d.v
    pop.v.v local.v
    push.d 100001
    conv.d.v
    call.i @@script_ref@@ 1
    ret.v
.code reader
.script reader
    push.v localchain.v
    ret.v
.code main
    call.i call_maker 0
    pop.v.v local.f
    call.i @@NewObject@@ 0
    push.v local.f
    call.v 0
    ret.v
)");
    for (int run = 0; run < 2; ++run) {
        RValue r = Run("main");
        EXPECT_EQ(r.Kind(), KIND_NUMBER);
        EXPECT_EQ(r.val, 9);
        Value_Free(&r);
        GC_CollectFull();
    }
}

// Methods (call.v) and scripts (call.i) with locals of their own, entered in the loop with a
// Locals object of their slots: each call keeps its own locals across a recursive call, a local
// read before it is set is reported as through the routine, and a throw out of the called code leaves
// its Locals object behind cleanly (the sanitizer build sees a leak or a stale slot). The first run
// prepares the callees' code through the routines, the second enters them in the loop.
TEST_F(VMScript, CalledCodesWithLocalsKeepTheirOwnAcrossRecursionUnsetReadsAndThrows) {
    AddObjectMakers();
    // fact(n): r = n; if (n > 1) r = fact(n - 1) * r; return r. CALL the recursive call.
    const auto fact = [](const std::string& name, const std::string& call) {
        return ".code " + name + " args=1\n.script " + name + R"(
    push.v arg.0
    pop.v.v local.r
    push.v arg.0
    push.d 1
    conv.d.v
    set.v.v gt
    bf done
    push.v arg.0
    push.d 1
    conv.d.v
    sub.v.v
)" + call + R"(
    push.v local.r
    mul.v.v
    pop.v.v local.r
done:
    push.v local.r
    ret.v
)";
    };
    // The method value of script `index` as member `member` of global.o.
    const auto member = [](int index, const std::string& name) {
        return "    push.d " + std::to_string(index) + "\n    conv.d.v\n    call.i make_method 1\n    push.v global.o\n"
               "    pop.v.v stacktop." + name + "\n";
    };
    const std::string callMethod = "    push.v global.o\n    push.v global.o\n    push.v stacktop.";
    LoadScript(fact("mfact", callMethod + "f\n    call.v 1") + fact("sfact", "    call.i sfact 1") + R"(
.code unset_read
.script unset_read
    push.d 3
    conv.d.v
    pop.v.v local.a
    push.v local.b
    ret.v
.code thrower_with_local
.script thrower_with_local
    push.d 5
    conv.d.v
    pop.v.v local.t
    push.v local.t
    call.i @@throw@@ 1
    popz.v
    push.d 7
    conv.d.v
    ret.v
.code setup
.script setup
    call.i new_object 0
    pop.v.v global.o
)" + member(0, "f") + member(2, "u") + member(3, "t") + R"(
.code method_fact
    call.i setup 0
    popz.v
    push.d 5
    conv.d.v
)" + callMethod + R"(f
    call.v 1
    ret.v
.code script_fact
    push.d 5
    conv.d.v
    call.i sfact 1
    ret.v
.code method_unset
    call.i setup 0
    popz.v
)" + callMethod + R"(u
    call.v 0
    ret.v
.code script_unset
    call.i unset_read 0
    ret.v
.code method_throw
.script method_throw
    call.i setup 0
    popz.v
)" + callMethod + R"(t
    call.v 0
    ret.v
.code script_throw
.script script_throw
    call.i thrower_with_local 0
    ret.v
)" + [] {
        std::string mains = CatchingMain("method_throw");
        mains.replace(mains.find(".code main"), 10, ".code catch_method");
        std::string script = CatchingMain("script_throw");
        script.replace(script.find(".code main"), 10, ".code catch_script");
        return mains + script;
    }());
    struct Case {
        const char* entry;
        double result;        // NaN: the run ends with the report of the unset local
        const char* printed;  // what the handler printed, or null
    };
    const Case cases[] = {
        {"method_fact", 120, nullptr},          {"script_fact", 120, nullptr}, {"method_unset", NAN, nullptr},
        {"script_unset", NAN, nullptr},          {"catch_method", 100, "5"},    {"catch_script", 100, "5"},
    };
    for (int run = 0; run < 2; ++run) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.entry) + " run " + std::to_string(run));
            Out().clear();
            if (std::isnan(c.result)) {
                const std::string message = RunExpectingError(c.entry);
                EXPECT_NE(message.find(".b(100001, -2147483648) not set before reading it."), std::string::npos)
                    << message;
            } else {
                RValue r = Run(c.entry);
                EXPECT_EQ(r.Kind(), KIND_NUMBER);
                EXPECT_EQ(r.val, c.result);
                Value_Free(&r);
            }
            EXPECT_EQ(Out(), c.printed ? std::vector<std::string>{c.printed} : std::vector<std::string>{});
        }
        GC_CollectFull();
    }
}

// A returned call's Locals object is reused by later calls of its size: what a call left in its
// locals (a text, an array) must neither show through in the next call nor leak, a throw out
// of a call holding them must leave its object reusable, an object a function value captured
// must never be reused, and a collection run while a call runs must keep what its locals hold.
// The table runs over one load, each case after the others, under the collector; after a full
// collection a whole pass must leave the registry (what lives) as the pass before did.
TEST_F(VMScript, ReusedLocalsObjectsStartEmptyAndCapturedOnesAreKept) {
    AddObjectMakers();
    Code_Function_Add("collect", [](RValue*, CInstance*, CInstance*, int, RValue*) { GC_CollectFull(); }, 0, 1);
    // make_array(v): an array holding v at index 2.
    Code_Function_Add("make_array", [](RValue* result, CInstance*, CInstance*, int, RValue* args) {
        Value_Free(result);
        if (RValue* element = Array_ElementForWrite(result, 2)) Value_Assign(element, &args[0]);
    }, 1, 1);
    // o.NAME(ARGS...): the arguments pushed last first, then self and the method value.
    const auto method = [](const std::string& name, const std::string& args, int argc) {
        return args + "    push.v global.o\n    push.v global.o\n    push.v stacktop." + name + "\n    call.v " +
               std::to_string(argc) + "\n";
    };
    const std::string abc = "    push.d 0\n    conv.d.v\n    push.s \"abc\"\n    conv.s.v\n";
    const std::string program = R"(
.code keep args=2
.script keep
    push.v arg.0
    pop.v.v local.a
    push.v arg.1
    push.d 0
    conv.d.v
    set.v.v gt
    bf done
    push.v local.a
    call.i @@throw@@ 1
    popz.v
done:
    push.v local.a
    ret.v
.code peek
.script peek
    push.v local.a
    ret.v
.code holder
.script holder
    call.i new_object 0
    pop.v.v local.a
    push.d 5
    conv.d.v
    push.v local.a
    pop.v.v stacktop.x
    call.i collect 0
    popz.v
    push.v local.a
    push.v stacktop.x
    ret.v
.code capture args=1
.script capture
    push.v arg.0
    pop.v.v local.a
    push.d 100004
    conv.d.v
    call.i @@script_ref@@ 1
    ret.v
.code reader
.script reader
    push.v localchain.a
    ret.v
.code mixed args=1
.script mixed
    push.d 3
    conv.d.v
    pop.v.v local.n
    push.v arg.0
    pop.v.v local.a
    push.v local.n
    ret.v
.code peek_after_number
.script peek_after_number
    push.d 1
    conv.d.v
    pop.v.v local.n
    push.v local.a
    ret.v
.code setup
.script setup
    call.i new_object 0
    pop.v.v global.o
    push.d 0
    conv.d.v
    call.i make_method 1
    push.v global.o
    pop.v.v stacktop.keep
    push.d 1
    conv.d.v
    call.i make_method 1
    push.v global.o
    pop.v.v stacktop.peek
    push.d 2
    conv.d.v
    call.i make_method 1
    push.v global.o
    pop.v.v stacktop.holder
    push.d 3
    conv.d.v
    call.i make_method 1
    push.v global.o
    pop.v.v stacktop.capture
    push.d 5
    conv.d.v
    call.i make_method 1
    push.v global.o
    pop.v.v stacktop.mixed
    push.d 6
    conv.d.v
    call.i make_method 1
    push.v global.o
    pop.v.v stacktop.peek_after_number
.code throw_text
.script throw_text
    push.d 1
    conv.d.v
    push.s "abc"
    conv.s.v
)" + method("keep", "", 2) + R"(    ret.v
.code keep_text
    call.i setup 0
    popz.v
)" + method("keep", abc, 2) + R"(    ret.v
.code keep_array
    call.i setup 0
    popz.v
    push.d 0
    conv.d.v
    push.s "in an array"
    conv.s.v
    call.i make_array 1
)" + method("keep", "", 2) + R"(    popz.v
    push.d 7
    conv.d.v
    ret.v
.code method_unset
    call.i setup 0
    popz.v
)" + method("keep", abc, 2) + "    popz.v\n" + method("peek", "", 0) + R"(    ret.v
.code mixed_unset
    call.i setup 0
    popz.v
)" + method("mixed", "    push.s \"abc\"\n    conv.s.v\n", 1) + "    popz.v\n" + method("peek_after_number", "", 0) + R"(    ret.v
.code script_unset
)" + abc + "    call.i keep 2\n    popz.v\n    call.i peek 0\n" + R"(    ret.v
.code after_throw
    call.i setup 0
    popz.v
    push.d 0
    conv.d.v
    push.s "xyz"
    conv.s.v
)" + method("keep", "", 2) + R"(    ret.v
.code captured
    call.i setup 0
    popz.v
    push.d 1
    conv.d.v
)" + method("capture", "", 1) + R"(    pop.v.v local.f
    push.d 2
    conv.d.v
)" + method("capture", "", 1) + R"(    pop.v.v local.g
    push.d 0
    conv.d.v
    push.d 77
    conv.d.v
)" + method("keep", "", 2) + R"(    popz.v
    call.i collect 0
    popz.v
    call.i @@NewObject@@ 0
    push.v local.f
    call.v 0
    call.i @@NewObject@@ 0
    push.v local.g
    call.v 0
    push.d 10
    conv.d.v
    mul.v.v
    add.v.v
    ret.v
.code held_across_collection
    call.i setup 0
    popz.v
)" + method("holder", "", 0) + "    ret.v\n" + CatchingMain("throw_text");
    struct Case {
        const char* entry;
        double number;        // the result when a number
        const char* text;     // the result when a text; "unset" the report of the unset local
        const char* printed;  // what the handler printed, or null
    };
    const Case cases[] = {
        {"keep_text", 0, "abc", nullptr},         {"keep_array", 7, nullptr, nullptr},
        {"main", 100, nullptr, "abc"},            {"after_throw", 0, "xyz", nullptr},
        {"captured", 21, nullptr, nullptr},       {"held_across_collection", 5, nullptr, nullptr},
        {"method_unset", 0, "unset", nullptr},    {"script_unset", 0, "unset", nullptr},
        {"mixed_unset", 0, "unset", nullptr},
    };
    // The cases reading an unset local, last in the table (see below).
    constexpr size_t kUnsetCases = 3;
    const auto check = [&](const Case& c) {
        Out().clear();
        if (c.text && std::string(c.text) == "unset") {
            const std::string message = RunExpectingError(c.entry);
            EXPECT_NE(message.find("not set before reading it."), std::string::npos) << message;
            return;
        }
        RValue r = Run(c.entry);
        if (c.text) {
            EXPECT_EQ(r.Kind(), KIND_STRING);
            if (r.Kind() == KIND_STRING) {
                EXPECT_STREQ(r.str->text, c.text);
            }
        } else {
            EXPECT_EQ(r.Kind(), KIND_NUMBER);
            EXPECT_EQ(r.val, c.number);
        }
        Value_Free(&r);
        EXPECT_EQ(Out(), c.printed ? std::vector<std::string>{c.printed} : std::vector<std::string>{});
    };
    LoadScript(program);
    GC_SetGenerational(true);
    int32_t registered = 0;
    for (int pass = 0; pass < 3; ++pass) {
        for (size_t i = 0; i < std::size(cases) - kUnsetCases; ++i) {
            SCOPED_TRACE(std::string(cases[i].entry) + " pass " + std::to_string(pass));
            check(cases[i]);
        }
        GC_CollectFull();
        // After a full collection the registry holds what lives: the same after every pass.
        if (pass == 1) registered = ObjectRegistry.count;
        if (pass == 2) {
            EXPECT_EQ(ObjectRegistry.count, registered);
        }
    }
    // The report of an unset local ends its run through the test's exit hook, which leaves the
    // run behind for good (no collection may walk it after): those come last.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = std::size(cases) - kUnsetCases; i < std::size(cases); ++i) {
            SCOPED_TRACE(std::string(cases[i].entry) + " pass " + std::to_string(pass));
            check(cases[i]);
        }
}

// A function value keeps its call's Locals object. One moved to an older generation while its call
// still runs holds what the call stores after that (the loop's own local stores take numbers only;
// an object goes through the barrier): once the call ends and only the function value reaches the
// Locals object, the next young collection must still find that object.
// (The test assembler numbers locals per code: `a` comes first in both codes so the closure's
// read finds the slot its maker wrote.)
TEST_F(VMScript, CapturedLocalsMovedToAnOlderGenerationKeepWhatTheirCallStoredAfter) {
    AddObjectMakers();
    Code_Function_Add("collect_young", [](RValue*, CInstance*, CInstance*, int, RValue*) {
        GC_CollectGeneration(0, 0, true);
    }, 0, 1);
    LoadScript(R"(
.code reader
.script reader
    push.v localchain.a
    ret.v
.code capture
.script capture
    push.d 1
    conv.d.v
    pop.v.v local.a
    push.d 100000
    conv.d.v
    call.i @@script_ref@@ 1
    pop.v.v local.f
    call.i collect_young 0
    popz.v
    call.i new_object 0
    pop.v.v local.a
    push.d 5
    conv.d.v
    push.v local.a
    pop.v.v stacktop.x
    push.v local.f
    ret.v
.code main
    call.i capture 0
    pop.v.v local.f
    call.i collect_young 0
    popz.v
    call.i new_object 0
    popz.v
    call.i @@NewObject@@ 0
    push.v local.f
    call.v 0
    pop.v.v local.o
    push.v local.o
    push.v stacktop.x
    ret.v
)");
    GC_SetGenerational(true);
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        RValue r = Run("main");
        EXPECT_EQ(r.Kind(), KIND_NUMBER);
        EXPECT_EQ(r.val, 5);
        Value_Free(&r);
    }
}

// A program of the generational format: a closure two levels deep reads the outermost function's
// local through its scope chain after the function value in between is dropped and a young
// collection has run. (Under the format a call's local slot 0 may hold its arguments object: each
// code writes a local of its own there first.) Under RUNNER_GC_TORTURE, which collects the young
// generation before every object allocation, the load and every object the fixture or the run
// makes must be reachable when made.
TEST_F(VMScript, AGenerationalClosureTwoLevelsDeepReadsTheOutermostLocals) {
    Code_Function_Add("collect_young", [](RValue*, CInstance*, CInstance*, int, RValue*) {
        GC_CollectGeneration(0, 0, true);
    }, 0, 1);
    const std::string slot0 = "    push.d 0\n    conv.d.v\n    pop.v.v local.slot0\n";
    LoadScript(".generational\n.code outer\n.script outer\n" + slot0 +
               "    push.d 7\n    conv.d.v\n    pop.v.v local.a\n"
               "    push.d 100001\n    conv.d.v\n    call.i @@script_ref@@ 1\n    ret.v\n"
               ".code middle\n.script middle\n" + slot0 +
               "    push.d 100002\n    conv.d.v\n    call.i @@script_ref@@ 1\n    ret.v\n"
               ".code inner\n.script inner\n" + slot0 + "    push.v localchain.a\n    ret.v\n"
               ".code main\n" + slot0 +
               "    call.i outer 0\n    pop.v.v local.m\n"
               "    call.i @@NewObject@@ 0\n    push.v local.m\n    call.v 0\n    pop.v.v local.f\n"
               "    push.d 0\n    conv.d.v\n    pop.v.v local.m\n"
               "    call.i collect_young 0\n    popz.v\n"
               "    call.i @@NewObject@@ 0\n    push.v local.f\n    call.v 0\n    ret.v\n");
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        RValue r = Run("main");
        EXPECT_EQ(r.Kind(), KIND_NUMBER);
        EXPECT_EQ(r.val, 7);
        Value_Free(&r);
    }
}

// Two programs loaded one after the other into one process, the first ended by an error inside a
// method that native code started (its run's frames and the collector contexts it pushed are left
// behind by the exit hook's throw): the second program runs from a clean state, its collections
// walk none of the dead frames, and its unset-local report names its own local, not the one the
// first program had under the same code name.
TEST_F(VMScript, AProgramLoadedAfterAnErrorEndedTheLastRunStartsClean) {
    const auto program = [](const std::string& local) {
        return ".code fn\n.script fn\n    push.l.v local." + local + "\n    ret.v\n"
               ".code main\n    call.i call_thrower_fn 0\n    ret.v\n";
    };
    Code_Function_Add("collect_young", [](RValue*, CInstance*, CInstance*, int, RValue*) {
        GC_CollectGeneration(0, 0, true);
    }, 0, 1);
    GC_SetGenerational(true);
    for (const char* local : {"first", "second"}) {
        SCOPED_TRACE(local);
        // As a start-up does: the error path shows one fatal report per run.
        Error_Init();
        LoadScript(program(local));
        EXPECT_EQ(VM_CurrentContext(), nullptr);
        EXPECT_EQ(GC_GetContext(), nullptr);
        GC_CollectGeneration(0, 0, true);
        EXPECT_EQ(RunExpectingError("main"), "local variable " + std::string(local) + "(100000, -2147483648) not set before reading it.");
        EXPECT_EQ(VM_CurrentContext(), nullptr);
        EXPECT_EQ(GC_GetContext(), nullptr);
        GC_CollectGeneration(0, 0, true);
        GC_CollectFull();
    }
    // A run after them all, in the last program, with a collection inside it.
    LoadScript(".code main\n    call.i collect_young 0\n    popz.v\n    push.d 4\n    conv.d.v\n    ret.v\n");
    EXPECT_EQ(RunReal(), 4);
}

// A function value whose members outgrew the shared layouts (an own member shape, which the call
// site cannot remember) is entered in place from what its own look-up found, call after call, and
// leaves the site free for the next value: a plain one of another script, then the crowded one
// again. The answers of the four calls of one site, two decimal places each.
TEST_F(VMScript, ACallSiteEntersAValueItCannotRememberAndThenTakesTheNextOne) {
    AddObjectMakers();
    // crowded_method(script): a function value of the script with members past the shared layouts.
    Code_Function_Add("crowded_method", [](RValue* result, CInstance*, CInstance*, int, RValue* args) {
        Value_Free(result);
        *result = ScriptFunction(static_cast<int32_t>(args[0].val));
        for (int i = 0; i <= MemberShape::kSharedMemberLimit; ++i)
            result->obj->AddInt(("m" + std::to_string(i)).c_str(), i, PROP_WRITABLE);
        EXPECT_FALSE(result->obj->variableMap->Shape()->IsShared());
    }, 1, 1);
    Code_Function_Add("plain_method", [](RValue* result, CInstance*, CInstance*, int, RValue* args) {
        Value_Free(result);
        *result = ScriptFunction(static_cast<int32_t>(args[0].val));
    }, 1, 1);
    const auto call = [](const char* maker, int script, int argument) {
        return "    push.d " + std::to_string(script) + "\n    conv.d.v\n    call.i " + maker + " 1\n    pop.v.v global.f\n"
               "    push.d " + std::to_string(argument) + "\n    conv.d.v\n    call.i site 1\n"
               "    push.d 100\n    conv.d.v\n    push.l.v local.r\n    mul.v.v\n    add.v.v\n    pop.v.v local.r\n";
    };
    LoadScript(R"(
.code add_one args=1
.script add_one
    push.v arg.0
    push.d 1
    conv.d.v
    add.v.v
    ret.v
.code twice args=1
.script twice
    push.v arg.0
    push.d 2
    conv.d.v
    mul.v.v
    ret.v
.code site args=1
.script site
    push.v arg.0
    push.v global.o
    push.v global.f
    call.v 1
    ret.v
.code main
    call.i new_object 0
    pop.v.v global.o
    push.d 0
    conv.d.v
    pop.v.v local.r
)" + call("crowded_method", 0, 10) + call("crowded_method", 0, 20) + call("plain_method", 1, 5) +
               call("crowded_method", 0, 7) + "    push.l.v local.r\n    ret.v\n");
    // The first run prepares the code through the routines, the second enters it in the loop.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(RunReal(), 11211008);
    }
}

}  // namespace
