// early_init.cpp - early start-up and the runtime part of the shutdown chain.
#include "app/early_init.h"

#include "app/builtin_variables_global.h"
#include "data/file/builtins_file.h"
#include "data/file/builtins_ini.h"
#include "data/file/highscore.h"
#include "room/builtins_graphics.h"
#include "data/file/file_names.h"
#include "data/file/platform_files.h"
#include "runtime/support/console.h"
#include "runtime/support/crc32.h"
#include "runtime/support/error.h"
#include "runtime/code/function_registry.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/random.h"
#include "runtime/support/scratch_text.h"
#include "runtime/support/timing.h"
#include "runtime/value/value_ops.h"
#include "runtime/value/value_text.h"
#include "runtime/code/variable_builtins.h"
#include "room/camera.h"

namespace {

BuiltinConstantFlags g_constantFlags;

// A request the memory manager refuses is a runtime error (null only while errors are captured).
void RaiseMemoryFailure(const char* text, int /*flag*/) { Error_Runtime("%s", text); }

// What the game wrote and has not closed reaches its files however the process ends: through
// the shutdown chain, or straight out of a fatal error or a headless run's end.
void WriteBackGameFiles() {
    Highscore_SaveIfChanged();
    File_CloseAll();
}

}  // namespace

void Runner_SetConstantFlags(BuiltinConstantFlags flags) { g_constantFlags = flags; }
BuiltinConstantFlags Runner_ConstantFlags() { return g_constantFlags; }

void Runner_EarlyInit() {
    Console_Init();
    Error_Init();
    ScratchText_Init();
    ValueText_Init();
    ValueOps_Init();
    Random_Init();
    MemoryManager::SetFailureCallback(RaiseMemoryFailure);
    Timing_Init();
    CRC32_InitTable();
    Code_Constant_InitBuiltIns(g_constantFlags);
    Variable_BuiltIn_Init();
    BuiltInVariables_RegisterAll();
    Function_Camera_Register();
    LoadSave_Init();
    Support_Init();
    Support_InitTempDirectory();
    Ini_Init();
    Highscore_Clear();
    Draw_InitModule();
    g_ErrorHooks.writeBackFiles = WriteBackGameFiles;
}

void Runner_EarlyShutdown() {
    g_ErrorHooks.writeBackFiles = nullptr;
    WriteBackGameFiles();
    Ini_Shutdown();
    Support_Shutdown();
    LoadSave_Shutdown();
    Code_Function_Free();
    Variable_BuiltIn_Free();
    BuiltInVariables_ForgetWorkingDirectory();
    Code_Constant_Free();
    MemoryManager::SetFailureCallback(nullptr);
    Timing_Shutdown();
    Random_Shutdown();
    ValueOps_Shutdown();
    ValueText_Shutdown();
    ScratchText_Shutdown();
    Error_Shutdown();
    Console_Shutdown();
}
