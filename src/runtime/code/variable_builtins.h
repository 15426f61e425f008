// variable_builtins.h - the built-in variable table: at most 500 names bound to getter and setter
// routines, found by name through a map; the record's position is the variable's id.
#pragma once

#include <cstdint>

class CInstance;
struct RValue;

using BuiltInGetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* out);
using BuiltInSetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* value);

constexpr int32_t VARIABLE_BUILTIN_MAX = 500;

struct BuiltInVariable {
    const char* name;  // the program's literal, kept by address, or a copy the table owns
    BuiltInGetter getter;
    BuiltInSetter setter;
    uint8_t settable;
    uint8_t ownsName;
    int32_t nameHash;  // the name's stored hash in the name tables
};

// Creates the empty table and its name map (the registrations are made by their owners).
void Variable_BuiltIn_Init();
// Appends a record; the 501st shows "INTERNAL ERROR: Adding too many variables" and adds nothing.
void Variable_BuiltIn_Add(const char* name, BuiltInGetter getter, BuiltInSetter setter, int flag = 0);
int32_t Variable_BuiltIn_Find(const char* name);
// The stored hash of record `id`'s name (0 outside the table).
int32_t Variable_BuiltIn_NameHash(int32_t id);
const char* Variable_BuiltIn_GetName(int32_t id);
const BuiltInVariable* Variable_BuiltIn_Get(int32_t id);
int32_t Variable_BuiltIn_Count();
// The main list's registration records how many built-in variables exist before it: the earlier
// ones are not read or written on the global object by name.
void Variable_BuiltIn_BeginMainList();
int32_t Variable_BuiltIn_MainListStart();
// Frees every name and empties the table (the global byte table is freed by Variable_Free).
void Variable_BuiltIn_Free();

// Message boxes of the table (platform layer); without a hook the text goes to the main console.
using VariableMessageBoxFn = void (*)(const char* text);
void Variable_SetMessageBox(VariableMessageBoxFn fn);
