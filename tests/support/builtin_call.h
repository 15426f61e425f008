// builtin_call.h - calls a registered built-in by name, as a script call does: self and other
// (none unless given), the arguments as given; the result is the caller's to free.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "runtime/code/function_registry.h"
#include "runtime/value/value.h"

class CInstance;

// Calls the built-in with `count` arguments at `args`, with self and other as given; a name not
// registered fails the test and answers undefined.
inline RValue Builtin_Call(const char* name, RValue* args, int count, CInstance* self, CInstance* other) {
    int id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    TRoutine routine = nullptr;
    Code_Function_Get(id, nullptr, &routine, nullptr);
    RValue result;
    Value_InitUndefined(&result);
    if (routine) routine(&result, self, other, count, args);
    return result;
}
// The same with one instance (or none) as both self and other.
inline RValue Builtin_Call(const char* name, RValue* args, int count, CInstance* self = nullptr) {
    return Builtin_Call(name, args, count, self, self);
}

// The same with the arguments given, which it frees after the call.
inline RValue Builtin_CallTaking(const char* name, std::vector<RValue> args) {
    RValue result = Builtin_Call(name, args.data(), static_cast<int>(args.size()));
    for (RValue& v : args) Value_Free(&v);
    return result;
}

// The number such a call answers; -999 when it answers another kind.
inline double Builtin_NumberTaking(const char* name, std::vector<RValue> args) {
    RValue r = Builtin_CallTaking(name, std::move(args));
    const double d = r.Kind() == KIND_NUMBER ? r.val : -999;
    Value_Free(&r);
    return d;
}
