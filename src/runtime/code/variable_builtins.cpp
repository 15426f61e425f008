// variable_builtins.cpp - the built-in variable table and its name map.
#include "runtime/code/variable_builtins.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "runtime/code/script.h"
#include "runtime/memory/program_image.h"
#include "runtime/object/hash_map.h"
#include "runtime/support/console.h"
#include "runtime/support/seam_registry.h"
#include "runtime/value/value.h"

namespace {
// A record's index is its id, and the array never moves, so a pointer from Variable_BuiltIn_Get
// keeps its address; Variable_BuiltIn_Free clears what it points at.
BuiltInVariable g_records[VARIABLE_BUILTIN_MAX];
int32_t g_builtinVarCount = 0;
int32_t g_mainListStart = 0;
// Name -> the first record of that name. Keys are the records' own names, which stay in place.
using BuiltInNameMap = CHashMap<const char*, int32_t, HashMapTextKey>;
BuiltInNameMap* g_map = nullptr;
Seam<VariableMessageBoxFn> g_builtinVarMessageBox{"Variable_SetMessageBox"};

void ShowMessage(const char* text) {
    if (g_builtinVarMessageBox)
        g_builtinVarMessageBox(text);
    else
        MainConsole->Output("%s\n", text);
}
}  // namespace

void Variable_SetMessageBox(VariableMessageBoxFn fn) { g_builtinVarMessageBox = fn; }

// Frees first, so a repeated call drops every earlier registration and numbering starts again at
// id 0.
void Variable_BuiltIn_Init() {
    Variable_BuiltIn_Free();
    g_map = new BuiltInNameMap(256);
}

void Variable_BuiltIn_Add(const char* name, BuiltInGetter getter, BuiltInSetter setter, int /*flag*/) {
    // After Variable_BuiltIn_Free the map is null as well, so the next registration sets up a new
    // table by itself.
    if (!g_map) Variable_BuiltIn_Init();
    // Ids run from 0 to 499; at a count of 500 the next write would land past the end of
    // g_records.
    if (g_builtinVarCount == VARIABLE_BUILTIN_MAX) {
        ShowMessage("INTERNAL ERROR: Adding too many variables");
        return;
    }
    // strdup and the hash below read the text, so a null pointer has to be replaced before them.
    if (!name) name = "";
    BuiltInVariable& r = g_records[g_builtinVarCount];
    if (r.ownsName) std::free(const_cast<char*>(r.name));
    // The registrations name literals of the program, which stay in place for the whole run.
    const bool literal = ProgramImage_Contains(name);
    r.name = literal ? name : strdup(name);
    // Decides whether the name is later passed to std::free, so it must be set together with the
    // name: a literal must never be freed.
    r.ownsName = !literal;
    r.getter = getter;
    r.setter = setter;
    r.settable = setter != nullptr;
    // The first registration of a name is the one lookups find.
    const int32_t hash = HashMap_StoredHash(HashMapTextKey::Hash(r.name));
    r.nameHash = hash;
    // The key is r.name, not the caller's pointer, whose text may not outlive the call. A repeated
    // name still gets its own record: registered as ids 3 and 7, it is found as 3, and 7 is
    // reachable by id only.
    if (g_map->FindIndexStored(r.name, hash) < 0) g_map->InsertEntry(BuiltInNameMap::Entry{g_builtinVarCount, r.name, hash});
    ++g_builtinVarCount;
}

int32_t Variable_BuiltIn_Find(const char* name) {
    if (!g_map || !name) return -1;
    const int32_t* id = g_map->Find(name);
    return id ? *id : -1;
}

const char* Variable_BuiltIn_GetName(int32_t id) {
    if (id < 0 || id >= g_builtinVarCount) return "<unknown built-in variable>";
    return g_records[id].name;
}

// Code_Variable_MemberSlotsFor reads a hash of 0 as "hash the name here", so the result for an id
// outside the table is harmless to pass on.
int32_t Variable_BuiltIn_NameHash(int32_t id) { return id >= 0 && id < g_builtinVarCount ? g_records[id].nameHash : 0; }

const BuiltInVariable* Variable_BuiltIn_Get(int32_t id) {
    return (id >= 0 && id < g_builtinVarCount) ? &g_records[id] : nullptr;
}

int32_t Variable_BuiltIn_Count() { return g_builtinVarCount; }

bool Variable_ReadArgument(int32_t k, RValue* out) {
    // The old value is released before anything is copied, so `out` must hold an initialised value
    // on entry.
    Value_Free(out);
    if (k >= 0 && k < g_ScriptArguments.count && g_ScriptArguments.values) Value_CopyConstruct(out, &g_ScriptArguments.values[k]);
    return true;  // undefined when fewer were passed
}

// The argument block holds only the arguments passed, so a write past them has nowhere to go.
bool Variable_WriteArgument(int32_t k, RValue* value) {
    // With two arguments passed, a write to k = 3 is skipped and still reported as done.
    if (k >= 0 && k < g_ScriptArguments.count && g_ScriptArguments.values) Value_Assign(&g_ScriptArguments.values[k], value);
    return true;
}

// K is a template parameter so that each argument has a routine, and thus an address, of its own;
// Variable_BuiltIn_ArgumentOf depends on that.
template <int K>
bool Variable_GetArgumentK(CInstance*, int32_t, RValue* out) {
    return Variable_ReadArgument(K, out);
}
template <int K>
bool Variable_SetArgumentK(CInstance*, int32_t, RValue* value) {
    return Variable_WriteArgument(K, value);
}

// The owner of the table takes their addresses from the declarations alone.
#define VARIABLE_ARGUMENT_ROUTINES(K)                                            \
    template bool Variable_GetArgumentK<K>(CInstance*, int32_t, RValue* out); \
    template bool Variable_SetArgumentK<K>(CInstance*, int32_t, RValue* value);
VARIABLE_ARGUMENT_ROUTINES(0) VARIABLE_ARGUMENT_ROUTINES(1) VARIABLE_ARGUMENT_ROUTINES(2) VARIABLE_ARGUMENT_ROUTINES(3)
VARIABLE_ARGUMENT_ROUTINES(4) VARIABLE_ARGUMENT_ROUTINES(5) VARIABLE_ARGUMENT_ROUTINES(6) VARIABLE_ARGUMENT_ROUTINES(7)
VARIABLE_ARGUMENT_ROUTINES(8) VARIABLE_ARGUMENT_ROUTINES(9) VARIABLE_ARGUMENT_ROUTINES(10) VARIABLE_ARGUMENT_ROUTINES(11)
VARIABLE_ARGUMENT_ROUTINES(12) VARIABLE_ARGUMENT_ROUTINES(13) VARIABLE_ARGUMENT_ROUTINES(14) VARIABLE_ARGUMENT_ROUTINES(15)
#undef VARIABLE_ARGUMENT_ROUTINES

namespace {
// Expands the sequence 0, 1, 2 and so on into an array whose entry K is the getter of argument K,
// so an index in it is an argument number.
template <int... K>
constexpr std::array<BuiltInGetter, sizeof...(K)> ArgumentGetterTable(std::integer_sequence<int, K...>) {
    return {&Variable_GetArgumentK<K>...};
}
constexpr auto kArgumentGetters = ArgumentGetterTable(std::make_integer_sequence<int, VARIABLE_ARGUMENT_NAMES>());
}  // namespace

// Goes by the getter's address, not the name or the id: a record whose getter is entry 5 of the
// table gives 5, whatever it is called.
int32_t Variable_BuiltIn_ArgumentOf(int32_t id) {
    const BuiltInVariable* v = Variable_BuiltIn_Get(id);
    if (!v || !v->getter) return -1;
    for (int32_t k = 0; k < VARIABLE_ARGUMENT_NAMES; ++k)
        if (v->getter == kArgumentGetters[static_cast<size_t>(k)]) return k;
    return -1;
}

// Call it after the earlier registrations and before the main ones: with 12 records present the
// start becomes 12, and ids 0 to 11 count as earlier. Variable_BuiltIn_Init resets it to 0.
void Variable_BuiltIn_BeginMainList() { g_mainListStart = g_builtinVarCount; }
int32_t Variable_BuiltIn_MainListStart() { return g_mainListStart; }

// Map keys point at the names freed in the loop, so no lookup may run until the map is gone too.
// Clearing each record also resets ownsName, which keeps a second call from freeing a name twice.
void Variable_BuiltIn_Free() {
    for (BuiltInVariable& r : g_records) {
        if (r.ownsName) std::free(const_cast<char*>(r.name));
        r = BuiltInVariable{};
    }
    g_builtinVarCount = 0;
    g_mainListStart = 0;
    delete g_map;
    g_map = nullptr;
}
