// dll_functions.h - native library functions: defining one (its library opened once per path,
// its entry found by name), calling it with script values passed as doubles and text pointers,
// and freeing a library. Serves the extension packages and the external_* built-ins.
#pragma once

#include <cstdint>

struct RValue;

constexpr int32_t DLL_MAX_ARGUMENTS = 16;
// Texts can be passed only to functions of up to this many arguments.
constexpr int32_t DLL_MAX_MIXED_ARGUMENTS = 4;

// The new function's index, or -1 (reported on a console). `argIsText` has `argc` entries;
// `stdCallFlag` is kept for the caller's sake: the convention is read from the exported name.
int32_t DLL_Define(const char* fileName, const char* functionName, int32_t stdCallFlag, int32_t argc,
                   const bool* argIsText, bool returnsText);
// Calls function `index` with `argc` values; the answer goes to `result` (real 0 when the call is
// dropped: an unknown index, a freed library, or an argument count other than the definition's).
void DLL_Call(int32_t index, int32_t argc, const RValue* args, RValue* result);
// Unloads the library that functions were defined from, named by its resolved path or as a
// definition named it; their later calls are dropped.
void DLL_Free(const char* path);
// The resolved path a function was defined from (null for none), for messages and tests.
const char* DLL_Path(int32_t index);
// Set by -ext: every call answers real 0 without entering the library.
void DLL_SetCallsDisabled(bool disabled);
// Forgets every definition (the libraries stay loaded, as a script left them).
void DLL_Shutdown();

// What a library's "RegisterCallbacks" function is handed, in this order: posting an asynchronous
// event with a ds map, making a ds map from (key, number, text) triples, and adding a number or a
// text to a map under the ds lock.
struct DLLCallbackRoutines {
    void (*postEvent)(int32_t mapIndex, int32_t eventNumber) = nullptr;
    int32_t (*createMap)(int32_t count, ...) = nullptr;
    bool (*addReal)(int32_t mapIndex, const char* key, double value) = nullptr;
    bool (*addString)(int32_t mapIndex, const char* key, const char* text) = nullptr;
};
// Installed by start-up from the asynchronous pump and the ds tables.
void DLL_SetCallbackRoutines(const DLLCallbackRoutines& routines);
