// variable_builtins.cpp - the built-in variable table and its name map.
#include "runtime/code/variable_builtins.h"

#include <cstdlib>
#include <cstring>

#include "runtime/memory/program_image.h"
#include "runtime/object/hash_map.h"
#include "runtime/support/console.h"
#include "runtime/support/seam_registry.h"

namespace {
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

void Variable_BuiltIn_Init() {
    Variable_BuiltIn_Free();
    g_map = new BuiltInNameMap(256);
}

void Variable_BuiltIn_Add(const char* name, BuiltInGetter getter, BuiltInSetter setter, int /*flag*/) {
    if (!g_map) Variable_BuiltIn_Init();
    if (g_builtinVarCount == VARIABLE_BUILTIN_MAX) {
        ShowMessage("INTERNAL ERROR: Adding too many variables");
        return;
    }
    if (!name) name = "";
    BuiltInVariable& r = g_records[g_builtinVarCount];
    if (r.ownsName) std::free(const_cast<char*>(r.name));
    // The registrations name literals of the program, which stay in place for the whole run.
    const bool literal = ProgramImage_Contains(name);
    r.name = literal ? name : strdup(name);
    r.ownsName = !literal;
    r.getter = getter;
    r.setter = setter;
    r.settable = setter != nullptr;
    // The first registration of a name is the one lookups find.
    const int32_t hash = HashMap_StoredHash(HashMapTextKey::Hash(r.name));
    r.nameHash = hash;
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

int32_t Variable_BuiltIn_NameHash(int32_t id) { return id >= 0 && id < g_builtinVarCount ? g_records[id].nameHash : 0; }

const BuiltInVariable* Variable_BuiltIn_Get(int32_t id) {
    return (id >= 0 && id < g_builtinVarCount) ? &g_records[id] : nullptr;
}

int32_t Variable_BuiltIn_Count() { return g_builtinVarCount; }

void Variable_BuiltIn_BeginMainList() { g_mainListStart = g_builtinVarCount; }
int32_t Variable_BuiltIn_MainListStart() { return g_mainListStart; }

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
