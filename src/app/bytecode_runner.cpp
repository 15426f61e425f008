// bytecode_runner.cpp - runner-bytecode: start-up with the compiled-build switch off, the data file
// loaded and prepared (its global-initialisation codes run on the interpreter), then the shutdown chain;
// as an executable, the whole runner with the interpreter running every code.
#include "app/bytecode_runner.h"

#include <string>
#include <vector>

#include "app/early_init.h"
#include "datafile/game_data.h"
#include "app/shell.h"
#include "app/startup.h"
#include "runtime/code/code.h"
#include "runtime/code/code_link.h"
#include "runtime/code/script.h"
#include "runtime/code/variables.h"
#include "runtime/code/variable_names.h"
#include "runtime/code/variables_object.h"
#include "runtime/gc/gc.h"
#include "runtime/instance/instance.h"
#include "runtime/object/object.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/vm/vm.h"

void BytecodeRunner_Start(const BytecodeRunnerOptions& o) {
    Runner_EarlyInit();
    g_ErrorSettings.headless = o.headless;
    GC_Init();
    ObjectModel_Init();
    Variable_InstallObjectModel();
    Instance_Init();
    Code_Init();
    Code_SetCompiledBuild(false);
    Script_Init();
    VM_Init();
    VM_SetTrace(o.trace);
    Builtins_RegisterConsole();
    Builtins_RegisterVM();
}

void BytecodeRunner_Stop() {
    Instance_Shutdown();
    GC_Reset();
    GC_FreeAllObjects();
    Script_Free();
    Code_Shutdown();
    VM_Shutdown();
    GameData_Free();
    Variable_ReleaseGlobalObject();
    ObjectModel_Shutdown();
    GC_Shutdown();
    Code_Variable_Free();
    Variable_Free();
    Object_SetInstanceVariableCount(0);
    Code_SetCompiledBuild(true);
    Runner_EarlyShutdown();
}

int BytecodeRunner_Main(int argc, char** argv) {
    // The whole runner (start-up, rooms, frames, shutdown) with the interpreter running every code.
    const std::vector<std::string> args(argv, argv + argc);
    Runner_SetBytecodeOnly(true);
    const int code = Runner_Main(args);
    Runner_SetBytecodeOnly(false);
    return code;
}
