// runtime_error_fixture.h - a test fixture for code that reports runtime errors: the process exit
// is replaced by a thrown ProcessExited, and the report's message can be read back.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "runtime/value/builtin_current.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/scratch_text.h"
#include "runtime/value/value.h"
#include "runtime/value/value_script_hooks.h"
#include "runtime/value/value_text.h"

struct ProcessExited {
    int code;
};

class RuntimeErrorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Console_Init();
        Error_Init();
        Error_ResetEnvironment();
        ScratchText_Init();
        ValueText_Init();
        Value_ResetScriptHooks();
        Builtin_ResetCurrent();
        Process_SetExitHook([](int code) { throw ProcessExited{code}; });
    }
    void TearDown() override {
        Process_SetExitHook(nullptr);
        Value_ResetScriptHooks();
        Builtin_ResetCurrent();
        Error_ResetEnvironment();
        ScratchText_Shutdown();
        Error_Shutdown();
    }

    static std::string LastError() {
        const StringRecord* rec = g_ErrorState.lastError;
        return rec && rec->text ? rec->text : "";
    }
    // The message inside the last report: between the header's blank lines and the hash line.
    static std::string LastMessage() {
        std::string report = LastError();
        size_t start = report.find("\n\n\n");
        if (start == std::string::npos) return "";
        start += 3;
        size_t end = report.find("\n####", start);
        return report.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    // Forgets a shown report so the next one shows again.
    static void ClearErrors() {
        Error_Init();
    }

    static RValue Undefined() { RValue v; Value_InitUndefined(&v); return v; }
    static RValue Unset() { RValue v; Value_InitUnset(&v); return v; }
    static RValue Real(double d) { RValue v = Undefined(); Value_SetReal(&v, d); return v; }
    static RValue Bool(double d) { RValue v = Undefined(); v.val = d; v.kind = KIND_BOOL; return v; }
    static RValue I32(int32_t i) { RValue v = Undefined(); Value_SetInt32(&v, i); return v; }
    static RValue I64(int64_t i) { RValue v = Undefined(); Value_SetInt64(&v, i); return v; }
    static RValue Ptr(uintptr_t p) { RValue v = Undefined(); v.ptr = reinterpret_cast<void*>(p); v.kind = KIND_PTR; return v; }
    static RValue Str(const char* s) { RValue v = Undefined(); Value_AssignString(&v, s); return v; }
    static RValue Kind(uint32_t kind) { RValue v = Undefined(); v.kind = kind; return v; }
    static RValue Object(uintptr_t p) {
        RValue v = Undefined();
        v.obj = reinterpret_cast<JXObjectBase*>(p);
        v.kind = KIND_OBJECT;
        return v;
    }
};
