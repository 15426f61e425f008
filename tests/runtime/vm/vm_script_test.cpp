// vm_script_test.cpp - script exceptions over interpreted frames: try/catch and try/finally
// across calls, a throw inside a nested run (as from a getter) caught by the run that started it,
// and an unhandled throw reported through the error path.
#include <string>
#include <vector>

#include "runtime/vm/vm_script_fixture.h"

namespace {

class VMScript : public VMScriptFixture {
protected:
    double RunReal() {
        RValue r = Run("main");
        const double d = r.val;
        Value_Free(&r);
        return d;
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

// main: try { CALL } catch (e) { out(e) } ; returns 100 after a catch, 200 without one.
std::string MainCatching(const std::string& call) {
    return std::string(kThrower) + R"(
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
    call.i @@try_unhook@@ 0
    popz.v
    call.i @@finish_catch@@ 0
    popz.v
    push.d 100
    conv.d.v
    ret.v
)";
}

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
        Out().clear();
        LoadScript(MainCatching(row.call));
        EXPECT_EQ(RunReal(), 100);
        EXPECT_EQ(Out(), row.out);
        EXPECT_FALSE(JS_ExceptionPending());
        // The catch finished: the run after it knows no handler context.
        EXPECT_EQ(JS_Exception().catchContext, nullptr);
    }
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

}  // namespace
