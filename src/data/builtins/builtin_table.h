// builtin_table.h - a family's built-ins as a table of (name, routine, argument count), added to
// the registry in table order, which is the registry's index order.
#pragma once

#include <cstddef>

#include "runtime/code/function_registry.h"

struct BuiltinEntry {
    const char* name;
    TRoutine routine;
    int argc;  // -1: any number of arguments
};

template <size_t N>
void Builtins_AddTable(const BuiltinEntry (&entries)[N]) {
    for (const BuiltinEntry& e : entries) Code_Function_Add(e.name, e.routine, e.argc, 0);
}
