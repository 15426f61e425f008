// function_registry.cpp - the built-in function table. Records are only appended, so an index
// stays valid for the whole run; addresses move when the table grows.
#include "runtime/code/function_registry.h"

#include <cstring>

#include "runtime/memory/memory_manager.h"
#include "runtime/value/value.h"

FunctionTableView g_FunctionTable;

namespace {
RFunction*& g_functions = g_FunctionTable.records;
int& g_count = g_FunctionTable.count;
int g_capacity = 0;
FunctionNameFinder g_scriptFinder = nullptr;
FunctionNameFinder g_extensionFinder = nullptr;

RFunction* FindFirst(const char* name) {
    for (int i = 0; i < g_count; ++i)
        if (std::strcmp(g_functions[i].Name(), name) == 0) return &g_functions[i];
    return nullptr;
}
}  // namespace

void Code_Function_SetScriptFinder(FunctionNameFinder finder) { g_scriptFinder = finder; }
void Code_Function_SetExtensionFinder(FunctionNameFinder finder) { g_extensionFinder = finder; }
int Code_Function_Count() { return g_count; }
int Code_Function_Capacity() { return g_capacity; }

void Code_Function_Add(const char* name, TRoutine routine, int argc, int /*flag*/) {
    if (!name) name = "";
    if (g_count == g_capacity) {
        int capacity = g_capacity + FUNCTION_TABLE_GROWTH;
        if (!MemoryManager::ReAllocRef(&g_functions, sizeof(RFunction) * static_cast<size_t>(capacity), __FILE__, __LINE__))
            return;
        g_capacity = capacity;
    }
    RFunction& rec = g_functions[g_count++];
    size_t len = std::strlen(name);
    if (len < FUNCTION_NAME_INLINE) {
        std::memcpy(rec.name, name, len + 1);
        rec.longName = nullptr;
    } else {
        // Kept whole so that every registered name is found by its full text.
        std::memcpy(rec.name, name, FUNCTION_NAME_INLINE - 1);
        rec.name[FUNCTION_NAME_INLINE - 1] = '\0';
        rec.longName = String_Copy(name);
    }
    rec.routine = routine;
    rec.argc = argc;
    rec.spare = -1;
    rec.numberEntry = nullptr;
}

bool Code_Function_Find(const char* name, int* id) {
    *id = -1;
    if (!name || !*name) return false;
    if (g_scriptFinder) {
        int i = g_scriptFinder(name);
        if (i >= 0) {
            *id = FUNCTION_ID_SCRIPT_BASE + i;
            return true;
        }
    }
    if (g_extensionFinder) {
        int j = g_extensionFinder(name);
        if (j >= 0) {
            *id = FUNCTION_ID_EXTENSION_BASE + j;
            return true;
        }
    }
    if (RFunction* rec = FindFirst(name)) {
        *id = static_cast<int>(rec - g_functions);
        return true;
    }
    return false;
}

void Code_Function_Get(int index, RFunction** record, TRoutine* routine, int* argc) {
    if (index < 0 || index >= g_count) return;
    RFunction& rec = g_functions[index];
    if (record) *record = &rec;
    if (routine) *routine = rec.routine;
    if (argc) *argc = rec.argc;
}

void Code_Function_Replace(const char* name, TRoutine routine) {
    if (!name) return;
    if (RFunction* rec = FindFirst(name)) {
        rec->routine = routine;
        rec->numberEntry = nullptr;
    }
}

void Code_Function_SetNumberEntry(const char* name, TNumberEntry entry) {
    if (!name) return;
    if (RFunction* rec = FindFirst(name)) rec->numberEntry = entry;
}

void Code_Function_Free() {
    for (int i = 0; i < g_count; ++i) MM_FREE(g_functions[i].longName);
    MM_FREE(g_functions);
    g_functions = nullptr;
    g_count = 0;
    g_capacity = 0;
}
