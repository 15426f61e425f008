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

// The built-in variables argument0 .. argument15 read and write argument K of the running script
// (undefined when fewer were passed; a write past them is dropped). Their owner registers these
// very routines, so that the interpreter can tell such a variable by its getter and read the
// argument straight from the call's block.
constexpr int32_t VARIABLE_ARGUMENT_NAMES = 16;
bool Variable_ReadArgument(int32_t k, RValue* out);
bool Variable_WriteArgument(int32_t k, RValue* value);
template <int K>
bool Variable_GetArgumentK(CInstance*, int32_t, RValue* out);
template <int K>
bool Variable_SetArgumentK(CInstance*, int32_t, RValue* value);
// The argument built-in variable `id` reads: K for argumentK, -1 for any other id or getter.
int32_t Variable_BuiltIn_ArgumentOf(int32_t id);

// Message boxes of the table (platform layer); without a hook the text goes to the main console.
using VariableMessageBoxFn = void (*)(const char* text);
void Variable_SetMessageBox(VariableMessageBoxFn fn);
