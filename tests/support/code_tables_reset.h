// code_tables_reset.h - frees every table the data-file loader fills, and the object model and
// collector behind them, in the order of the runner's shutdown; the collector thread is stopped
// by GC_Shutdown. Shared by the loader fixture and the data-file fuzz target (no test framework).
#pragma once

#include "datafile/game_data.h"
#include "data/file/file_names.h"
#include "runtime/code/code.h"
#include "runtime/code/code_format.h"
#include "runtime/code/code_link.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/header_flags.h"
#include "runtime/code/script.h"
#include "runtime/code/variable_builtins.h"
#include "runtime/code/variable_names.h"
#include "runtime/code/variables.h"
#include "runtime/code/variables_object.h"
#include "runtime/gc/gc.h"
#include "runtime/object/object.h"
#include "runtime/object/object_services.h"

inline void CodeTables_Release() {
    Code_FreeTable();
    Script_Free();
    GameData_Free();
    GameData_ClearChunkReaders();
    LoadSave_Shutdown();
    Code_Variable_Free();
    Variable_BuiltIn_Free();
    Code_Function_Free();
    CodeLink_SetFill(nullptr);
    Variable_ReleaseGlobalObject();
    ObjectModel_Shutdown();
    Object_SetInstanceVariableCount(0);
    GC_Shutdown();
    Object_SetServices(nullptr);
    Variable_SetObjectAccess(nullptr);
    CodeFormat_Reset();
    Header_SetVersionFlag(false);
}
