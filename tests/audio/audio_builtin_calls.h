// audio_builtin_calls.h - calls to registered built-ins by name with arguments described in
// tables, the result starting as the caller chooses (to see whether a built-in touched it).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/code/function_registry.h"
#include "support/value_fixture.h"

inline RValue AudioCall(const char* name, const std::vector<ValueDesc>& descs, const ValueDesc& initial) {
    std::vector<RValue> args;
    for (const ValueDesc& d : descs) args.push_back(Make(d));
    int id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    TRoutine routine = nullptr;
    Code_Function_Get(id, nullptr, &routine, nullptr);
    RValue result = Make(initial);
    if (routine) routine(&result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    for (RValue& v : args) Value_Free(&v);
    return result;
}

// The number a call answers (-999 when it answered something else).
inline double AudioNumber(const char* name, const std::vector<ValueDesc>& descs = {}) {
    RValue r = AudioCall(name, descs, U());
    const double d = r.Kind() == KIND_NUMBER ? r.val : -999;
    Value_Free(&r);
    return d;
}

inline std::string AudioText(const char* name, const std::vector<ValueDesc>& descs) {
    RValue r = AudioCall(name, descs, U());
    const char* text = r.Kind() == KIND_STRING ? Value_StringTextOrNull(&r) : nullptr;
    std::string s = text ? text : "<not a text>";
    Value_Free(&r);
    return s;
}
