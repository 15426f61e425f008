// ds_fixture.h - a started ds family for tests: fresh tables and registry, built-ins called by
// name, console text and shown errors captured.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "data/ds/builtins_ds.h"
#include "data/ds/ds_tables.h"
#include "data/ds/ds_value.h"
#include "runtime/code/function_registry.h"
#include "runtime/support/random.h"
#include "support/runtime_error_fixture.h"
#include "support/value_fixture.h"

class DsFixture : public RuntimeErrorFixture {
protected:
    static inline std::string s_console;

    void SetUp() override {
        RuntimeErrorFixture::SetUp();
        Random_Init();
        Code_Function_Free();
        Ds_Init();
        InitDsFunctions();
        s_console.clear();
        Console_SetDebuggerHook([](const char* text) { s_console += text; });
    }
    void TearDown() override {
        Console_SetDebuggerHook(nullptr);
        Ds_Shutdown();
        Code_Function_Free();
        Random_Shutdown();
        RuntimeErrorFixture::TearDown();
    }

    // Calls a registered built-in with copies of `args`; the result is the caller's to free.
    static RValue Call(const char* name, std::initializer_list<RValue> args) {
        int id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        RFunction* record = nullptr;
        TRoutine routine = nullptr;
        int argc = 0;
        Code_Function_Get(id, &record, &routine, &argc);
        std::vector<RValue> argv(args);
        RValue result = Undefined();
        if (routine) routine(&result, nullptr, nullptr, static_cast<int>(argv.size()), argv.data());
        for (RValue& a : argv) Value_Free(&a);
        return result;
    }
    // The result as a number (the result is freed).
    static double Num(RValue v) {
        double d = v.Kind() == KIND_NUMBER ? v.val : -12345.0;
        Value_Free(&v);
        return d;
    }
    static std::string Text(RValue v) {
        std::string s = v.Kind() == KIND_STRING && v.str && v.str->text ? v.str->text : "<not a string>";
        Value_Free(&v);
        return s;
    }
    static void Drop(RValue v) { Value_Free(&v); }
    static bool IsUndefined(RValue v) {
        bool u = v.kind == KIND_UNDEFINED;
        Value_Free(&v);
        return u;
    }

    // Number of error reports shown since the last call, and the console text since then.
    static int TakeErrors() {
        int n = 0;
        for (size_t at = s_console.find("ERROR!!! :: "); at != std::string::npos; at = s_console.find("ERROR!!! :: ", at + 1))
            ++n;
        s_console.clear();
        return n;
    }
    static std::string TakeConsole() {
        std::string text = s_console;
        s_console.clear();
        return text;
    }
};
