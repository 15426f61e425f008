// early_init.cpp - early start-up and the runtime part of the shutdown chain.
#include "app/early_init.h"

#include "runtime/console.h"
#include "runtime/crc32.h"
#include "runtime/error.h"
#include "runtime/function_registry.h"
#include "runtime/memory_manager.h"
#include "runtime/random.h"
#include "runtime/scratch_text.h"
#include "runtime/timing.h"
#include "runtime/value_ops.h"
#include "runtime/value_text.h"
#include "runtime/variable_builtins.h"

namespace {

BuiltinConstantFlags g_constantFlags;

// A request the memory manager refuses is a runtime error (null only while errors are captured).
void RaiseMemoryFailure(const char* text, int /*flag*/) { Error_Runtime("%s", text); }

}  // namespace

void Runner_SetConstantFlags(BuiltinConstantFlags flags) { g_constantFlags = flags; }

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
}

void Runner_EarlyShutdown() {
    Code_Function_Free();
    Variable_BuiltIn_Free();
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
