// vm_stopped_run_test.cpp - a run stopped by an error releases what its stack holds: the entries
// of every width under the failing instruction, those of the callers below their calls, the
// arguments of each call, at any depth (past a grown stack block too). A string passed in counts the references the run kept.
#include "runtime/support/error.h"
#include "runtime/vm/vm_fixture.h"

namespace {

class VMStoppedRun : public VMFixture {
protected:
    void TearDown() override {
        g_ErrorState.capture = false;
        g_ErrorState.pending = false;
        VMFixture::TearDown();
    }
};

// script_execute of a script that does not exist stops the run (errors captured, so the run
// returns instead of ending the process).
constexpr const char* kFails = R"(
.code fail args=1
.script fail
    push.v arg.0
    push.d 999
    conv.d.v
    call.i #499999 1
    popz.v
    ret.v
)";

// deep(n, text): keeps the text below a call of deep(n - 1, text) down to n = 0, where the run
// is stopped as in "fail"; 300 levels pass the first stack block's end (the block grows).
constexpr const char* kDeep = R"(
.code deep args=2
.script deep
    push.v arg.1
    push.v arg.0
    push.d 0
    conv.d.v
    set.v.v gt
    bf bottom
    push.v arg.1
    push.v arg.0
    push.d 1
    conv.d.v
    sub.v.v
    call.i deep 2
    popz.v
    ret.v
bottom:
    push.d 999
    conv.d.v
    call.i #499999 1
    popz.v
    ret.v
)";

TEST_F(VMStoppedRun, StackOfAStoppedRunIsReleased) {
    struct Case {
        const char* what;
        std::string program;
    };
    const Case cases[] = {
        {"error in the run's own code, over entries of every width",
         std::string(kFails) + R"(
.code main args=1
    push.i 7
    push.d 2.5
    push.s "held"
    push.v arg.0
    push.v arg.0
    push.d 999
    conv.d.v
    call.i #499999 1
    popz.v
    popz.v
    popz.v
    popz.s
    popz.d
    popz.i
)"},
        {"error in a called script, the caller's entries under the call",
         std::string(kFails) + R"(
.code main args=1
    push.i 7
    push.v arg.0
    push.s "held"
    push.v arg.0
    call.i fail 1
    popz.v
    popz.s
    popz.v
    popz.i
)"},
        {"error 300 calls deep",
         std::string(kDeep) + R"(
.code main args=1
    push.v arg.0
    push.v arg.0
    push.d 300
    conv.d.v
    call.i deep 2
    popz.v
    popz.v
)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(c.program);
        RValue text;
        Value_InitUndefined(&text);
        Value_AssignString(&text, "a text the run holds many references to");
        StringRecord* rec = text.str;
        rec->IncRef();  // the test's own, to read the count after the run
        g_ErrorState.capture = true;
        g_ErrorState.pending = false;
        RValue result = Run("main", nullptr, {text});
        EXPECT_TRUE(g_ErrorState.pending) << "the run was not stopped by an error";
        g_ErrorState.capture = false;
        Value_Free(&result);
        EXPECT_EQ(rec->refCount.load(), 1);
        StringRecord::Release(rec);
        BytecodeRunner_Stop();
        BytecodeRunnerOptions options;
        options.headless = true;
        BytecodeRunner_Start(options);
    }
}

}  // namespace
