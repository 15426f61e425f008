// vm_script_test.cpp - script exceptions over interpreted frames: try/catch and try/finally
// across calls, a throw inside a nested run (as from a getter) caught by the run that started it,
// and an unhandled throw reported through the error path.
#include <string>
#include <vector>

#include "runtime/script/script_core.h"
#include "runtime/script/script_exception.h"
#include "runtime/script/script_function.h"
#include "runtime/vm/vm_fixture.h"

namespace {

class VMScript : public VMFixture {
protected:
    void SetUp() override {
        VMFixture::SetUp();
        ScriptCore_Init();
        JS_RegisterRuntimeBuiltins();
        VM_InstallScriptCore();
        // run_nested(): runs the entry "nested" in a run of its own, as a getter call does.
        Code_Function_Add("run_nested", [](RValue* result, CInstance* self, CInstance* other, int, RValue*) {
            CCode code(EntryIndex("nested"), 0);
            VM_ExecuteCode(&code, self, other, result, nullptr, 0, nullptr, 0, nullptr);
        }, 0, 1);
        // call_thrower_fn(): makes a function value of script 0 ("thrower") and calls it from
        // native code through the script runner.
        Code_Function_Add("call_thrower_fn", [](RValue* result, CInstance*, CInstance*, int, RValue*) {
            RValue fn, index;
            Value_InitUndefined(&fn);
            Value_SetReal(&index, 100000);
            JS_ScriptRef(&fn, nullptr, nullptr, 1, &index);
            EXPECT_EQ(JS_CallScriptFunction(fn.obj, result, fn.obj, 0, nullptr), 2);
            Value_Free(&fn);
        }, 0, 1);
    }
    void TearDown() override {
        VM_RemoveScriptCore();
        JS_ResetExceptionState();
        ScriptCore_Shutdown();
        VMFixture::TearDown();
    }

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
        Load(MainCatching(row.call));
        EXPECT_EQ(RunReal(), 100);
        EXPECT_EQ(Out(), row.out);
        EXPECT_FALSE(JS_ExceptionPending());
        // The catch finished: the run after it knows no handler context.
        EXPECT_EQ(JS_Exception().catchContext, nullptr);
    }
}

TEST_F(VMScript, AThrowWithoutAHandlerIsReportedWithItsValue) {
    Load(std::string(kThrower) + ".code main\n call.i middle 0\n ret.v\n");
    const std::string message = RunExpectingError("main");
    EXPECT_NE(message.find("Unable to find a handler for exception 42\nNO CALLSTACK"), std::string::npos) << message;
    EXPECT_EQ(Out(), (std::vector<std::string>{"-2"}));  // the finally ran before the report
}

}  // namespace
