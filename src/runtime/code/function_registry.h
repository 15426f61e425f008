// function_registry.h - the built-in function table: registered by name at start-up, called by index.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

using TRoutine = void (*)(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);

constexpr int FUNCTION_NAME_INLINE = 64;
constexpr int FUNCTION_TABLE_GROWTH = 500;
constexpr int FUNCTION_ID_SCRIPT_BASE = 100000;
constexpr int FUNCTION_ID_EXTENSION_BASE = 500000;

struct RFunction {
    char name[FUNCTION_NAME_INLINE];  // inline for names of up to 63 characters
    TRoutine routine;
    int32_t argc;                     // -1: variable number of arguments
    int32_t spare;                    // always -1
    char* longName;                   // the full text of a name too long for `name`, else null

    const char* Name() const { return longName ? longName : name; }
};

void Code_Function_Add(const char* name, TRoutine routine, int argc, int flag);
// Resolves a name: script (100000 + i), extension function (500000 + j), built-in index; -1 unknown.
bool Code_Function_Find(const char* name, int* id);
// Leaves the outputs unchanged for an index outside the table.
void Code_Function_Get(int index, RFunction** record, TRoutine* routine, int* argc);
void Code_Function_Replace(const char* name, TRoutine routine);
void Code_Function_Free();
int Code_Function_Count();
int Code_Function_Capacity();

// The script table and the extension packages answer name lookups through these finders (index
// or -1); they register themselves when they are set up, and pass null when they go away.
using FunctionNameFinder = int (*)(const char* name);
void Code_Function_SetScriptFinder(FunctionNameFinder finder);
void Code_Function_SetExtensionFinder(FunctionNameFinder finder);
