// scriptlib_bench.h - the standard script objects started over the real object model, once per
// benchmark program that exercises them.
#pragma once

#include "runtime/code/variable_names.h"
#include "runtime/code/variables_object.h"
#include "runtime/gc/gc.h"
#include "runtime/object/object.h"
#include "runtime/script/script_core.h"
#include "scriptlib/script_library.h"

struct BenchScriptLibrary {
    BenchScriptLibrary() {
        GC_Init();
        ObjectModel_Init();
        Object_SetInstanceVariableCount(2);
        Code_Variable_Init(0, 0, 0);
        Variable_InstallObjectModel();
        // Ids 0 and 1 are the prototype and element-store members: keep script names off them.
        Code_Variable_SlotFor(nullptr, "[[FunctionPrototype]]");
        Code_Variable_SlotFor(nullptr, "[[Elements]]");
        ScriptCore_Init();
        JS_Library_Setup();
    }
};

// Starts the library the first time a benchmark asks; every later call finds it running.
inline void Bench_StartScriptLibrary() { static BenchScriptLibrary library; }
