// vm_exec_test.cpp - the interpreter loop, branches, calls, returns and frames on assembled programs.
#include "runtime/vm/vm_fixture.h"

namespace {

using VMExec = VMFixture;

TEST_F(VMExec, SmokeAddAndOutput) {
    Load(R"(
.code main
    push.i 2
    push.i 3
    add.i.i
    conv.i.v
    call.i out 1
    popz.v
    push.s "hi"
    conv.s.v
    call.i out 1
    popz.v
)");
    RValue r = Run("main");
    Value_Free(&r);
    EXPECT_EQ(Out(), (std::vector<std::string>{"5", "hi"}));
}

}  // namespace
