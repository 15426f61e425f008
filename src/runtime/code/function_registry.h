// function_registry.h - the built-in function table: registered by name at start-up, called by index.
#pragma once

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct RValue;
class CInstance;

using TRoutine = void (*)(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
// A built-in's second entry, for calls whose arguments are all plain numbers (KIND_NUMBER), as a
// script's per-item calls make them. The interpreter calls it in place of the routine with the
// arguments where they lie (numbers need no release) and the result's place, which may be the
// last argument's: an entry reads every argument before it writes the result, and writes the
// whole result (NumberEntry_SetResult) when it takes the call. It answers false, having changed
// nothing, for any call it does not take whole: the routine then runs as usual, its errors
// included. An entry raises no error, makes no object, stores nothing that a collector or a
// release must see, uses no scratch text and reads neither self nor other, so the per-call state
// the routine gets (frame, built-in name, collector context) is not set for it.
using TNumberEntry = bool (*)(RValue* result, const RValue* args, int argc);

// An entry's result written in one 16-byte store: the interpreter's next read of the whole value
// is then served from that store, where separate field stores would stall it.
inline void NumberEntry_SetResult(RValue* result, uint64_t payload, uint32_t flags, uint32_t kind) {
#if defined(__SSE2__)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(result),
                     _mm_set_epi64x(static_cast<int64_t>((uint64_t{kind} << 32) | flags), static_cast<int64_t>(payload)));
#else
    uint64_t words[2] = {payload, (uint64_t{kind} << 32) | flags};
    std::memcpy(static_cast<void*>(result), words, sizeof words);
#endif
}
inline void NumberEntry_SetReal(RValue* result, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    NumberEntry_SetResult(result, bits, 0, 0);  // KIND_NUMBER
}

constexpr int FUNCTION_TABLE_GROWTH = 500;
constexpr int FUNCTION_ID_SCRIPT_BASE = 100000;
constexpr int FUNCTION_ID_EXTENSION_BASE = 500000;

struct RFunction {
    // The registered text itself when it is one of the program's literals (nearly every built-in),
    // else the registry's own copy: a record holds no text, so start-up writes a third as much.
    const char* name;
    TRoutine routine;
    int32_t argc;                     // -1: variable number of arguments
    int32_t spare;                    // always -1
    TNumberEntry numberEntry;         // null: every call goes to the routine

    const char* Name() const { return name; }
};

// The table as the interpreter's built-in call reads it in line: records are only appended, so an
// index below `count` stays valid, and a routine replaced or an entry set is seen by the next call.
struct FunctionTableView {
    RFunction* records = nullptr;
    int count = 0;
    // Moves whenever a routine is replaced or the table freed: what was decided from a record's
    // routine holds while it stays.
    uint32_t replacements = 0;
};
extern FunctionTableView g_FunctionTable;

// The number entry of built-in `index`; null for none or an index outside the table.
inline TNumberEntry Code_Function_NumberEntry(int32_t index) {
    return static_cast<uint32_t>(index) < static_cast<uint32_t>(g_FunctionTable.count) ? g_FunctionTable.records[index].numberEntry
                                                                                      : nullptr;
}

void Code_Function_Add(const char* name, TRoutine routine, int argc, int flag);
// The same for a name whose stored hash (Text_StoredHash of its text hash) is known already: the
// built-in tables' names are hashed when the program is compiled.
void Code_Function_AddHashed(const char* name, int32_t nameHash, TRoutine routine, int argc);
// The stored hashes of the built-ins' names, one per record in index order (null while the table
// is empty); valid until the next registration.
const int32_t* Code_Function_NameHashes();
// Resolves a name: script (100000 + i), extension function (500000 + j), built-in index; -1 unknown.
bool Code_Function_Find(const char* name, int* id);
// Leaves the outputs unchanged for an index outside the table.
void Code_Function_Get(int index, RFunction** record, TRoutine* routine, int* argc);
// Replacing a routine drops its number entry (the entry answered for the old routine).
void Code_Function_Replace(const char* name, TRoutine routine);
// Gives the built-in registered as `name` its number entry; nothing for an unknown name.
void Code_Function_SetNumberEntry(const char* name, TNumberEntry entry);
void Code_Function_Free();
int Code_Function_Count();
int Code_Function_Capacity();

// The script table and the extension packages answer name lookups through these finders (index
// or -1); they register themselves when they are set up, and pass null when they go away.
using FunctionNameFinder = int (*)(const char* name);
void Code_Function_SetScriptFinder(FunctionNameFinder finder);
void Code_Function_SetExtensionFinder(FunctionNameFinder finder);
// Calls extension function `index` (its id less the extension base), installed by the extension
// packages; false when none answers (the result is left as it was).
using ExtensionCaller = bool (*)(int32_t index, int32_t argc, RValue* args, RValue* result);
void Code_Function_SetExtensionCaller(ExtensionCaller caller);
bool Code_Function_CallExtension(int32_t index, int32_t argc, RValue* args, RValue* result);
// Whether a loaded extension package declares a function under that index (the load-time check of
// calls); false without packages.
using ExtensionIndexCheck = bool (*)(int32_t index);
void Code_Function_SetExtensionIndexCheck(ExtensionIndexCheck check);
bool Code_Function_ExtensionDeclared(int32_t index);
