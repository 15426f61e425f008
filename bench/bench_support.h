// bench_support.h - what the benchmark programs share: a built-in's routine by name.
#pragma once

#include "runtime/code/function_registry.h"

inline TRoutine Bench_Routine(const char* name) {
    int id = -1;
    Code_Function_Find(name, &id);
    TRoutine routine = nullptr;
    Code_Function_Get(id, nullptr, &routine, nullptr);
    return routine;
}
