// bench_support.h - what the benchmark programs share: a built-in's routine by name and the
// start-up of the standard script objects.
#pragma once

#include "runtime/code/function_registry.h"
#include "runtime/code/variable_names.h"
#include "runtime/code/variables_object.h"
#include "runtime/gc/gc.h"
#include "runtime/object/object.h"
#include "runtime/script/script_core.h"
#include "scriptlib/library/script_library.h"

inline TRoutine Bench_Routine(const char* name) {
    int id = -1;
    Code_Function_Find(name, &id);
    TRoutine routine = nullptr;
    Code_Function_Get(id, nullptr, &routine, nullptr);
    return routine;
}

// The object model, the variable tables and the standard objects, started once per program.
inline void Bench_StartScriptLibrary() {
    static const bool started = [] {
        GC_Init();
        ObjectModel_Init();
        Object_SetInstanceVariableCount(2);
        Code_Variable_Init(0, 0, 0);
        Variable_InstallObjectModel();
        Code_Variable_SlotFor(nullptr, "[[FunctionPrototype]]");
        Code_Variable_SlotFor(nullptr, "[[Elements]]");
        ScriptCore_Init();
        JS_Library_Setup();
        return true;
    }();
    (void)started;
}
