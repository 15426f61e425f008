// builtin_call_fixture.h - a fixture for built-in families: the comparison epsilon at its start
// value, the registry emptied after each test, calls by name with values described in tables
// (or given as values, so arrays stay shared as in a script call), and the runtime error a call
// raises read back as text.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/code/function_registry.h"
#include "runtime/value/value_ops.h"
#include "support/builtin_call.h"
#include "support/value_fixture.h"

class BuiltinCallFixture : public RuntimeErrorFixture {
protected:
    void SetUp() override {
        RuntimeErrorFixture::SetUp();
        ValueOps_Init();
    }
    void TearDown() override {
        Code_Function_Free();
        ValueOps_Shutdown();
        RuntimeErrorFixture::TearDown();
    }

    // Calls a registered built-in with copies of the values; the result is the caller's to free.
    static RValue CallValues(const char* name, const std::vector<RValue>& values) {
        std::vector<RValue> args(values.size());
        for (size_t i = 0; i < values.size(); ++i) Value_CopyConstruct(&args[i], &values[i]);
        struct Release {
            std::vector<RValue>& a;
            ~Release() { for (RValue& v : a) Value_Free(&v); }
        } release{args};
        return Builtin_Call(name, args.data(), static_cast<int>(args.size()));
    }
    static RValue Call(const char* name, const std::vector<ValueDesc>& descs) {
        std::vector<RValue> values;
        for (const ValueDesc& d : descs) values.push_back(Make(d));
        struct Release {
            std::vector<RValue>& a;
            ~Release() { for (RValue& v : a) Value_Free(&v); }
        } release{values};
        return CallValues(name, values);
    }
    // The number a call answers (-999 for another kind).
    static double Number(const char* name, const std::vector<ValueDesc>& descs) {
        RValue r = Call(name, descs);
        double d = r.Kind() == KIND_NUMBER || r.Kind() == KIND_BOOL ? r.val : -999;
        Value_Free(&r);
        return d;
    }
    // The runtime error a call raises ("" when it raised none).
    static std::string ErrorOf(const std::function<void()>& call) {
        ClearErrors();
        try {
            call();
        } catch (const ProcessExited&) {
            std::string m = LastMessage();
            ClearErrors();
            return m;
        }
        return "";
    }
};
