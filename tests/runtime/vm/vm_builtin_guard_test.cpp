// vm_builtin_guard_test.cpp - a C++ exception that leaves a built-in (a failed allocation, a
// library's length check) ends the run through the runtime error path naming the built-in, from
// the interpreter's call.i and from the compiled code's entry alike, instead of ending the process
// through std::terminate.
#include <new>
#include <stdexcept>
#include <string>

#include "runtime/vm/vm_fixture.h"

namespace {

class VMBuiltinGuard : public VMFixture {
protected:
    void SetUp() override {
        VMFixture::SetUp();
        Code_Function_Add("throws_length", [](RValue*, CInstance*, CInstance*, int, RValue*) {
            throw std::length_error("vector::_M_default_append");
        }, 0, 1);
        Code_Function_Add("throws_alloc", [](RValue*, CInstance*, CInstance*, int, RValue*) {
            throw std::bad_alloc();
        }, 0, 1);
    }
};

TEST_F(VMBuiltinGuard, AnEscapingExceptionIsARuntimeErrorNamingTheBuiltIn) {
    Load(".code length\n call.i throws_length 0\n call.i out 1\n popz.v\n"
         ".code alloc\n call.i throws_alloc 0\n call.i out 1\n popz.v\n");
    struct Case {
        const char* entry;
        const char* message;
    } cases[] = {{"length", "throws_length: vector::_M_default_append"}, {"alloc", "throws_alloc: std::bad_alloc"}};
    for (const Case& c : cases) {
        g_ErrorState.fatalShown = false;  // each case's report is shown
        EXPECT_NE(RunExpectingError(c.entry).find(c.message), std::string::npos) << LastMessage();
        EXPECT_TRUE(Out().empty());  // the run ended at the call
    }
}

TEST_F(VMBuiltinGuard, TheCompiledEntryReportsItTheSameWay) {
    int id = -1;
    ASSERT_TRUE(Code_Function_Find("throws_alloc", &id));
    RValue result;
    Value_InitUndefined(&result);
    bool exited = false;
    try {
        VM_CallBuiltin(nullptr, nullptr, &result, 0, id, nullptr);
    } catch (const VMExited&) {
        exited = true;
    }
    EXPECT_TRUE(exited);
    EXPECT_NE(LastMessage().find("throws_alloc: std::bad_alloc"), std::string::npos) << LastMessage();
}

}  // namespace
