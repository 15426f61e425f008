// function_registry.cpp - the built-in function table. Records are only appended, so an index
// stays valid for the whole run; addresses move when the table grows.
#include "runtime/code/function_registry.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/memory/mapped_block.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/memory/program_image.h"
#include "runtime/object/hash_map.h"
#include "runtime/support/seam_registry.h"
#include "runtime/value/value.h"

FunctionTableView g_FunctionTable;

namespace {
RFunction*& g_functions = g_FunctionTable.records;
int& g_count = g_FunctionTable.count;
int g_capacity = 0;
int g_mapped = 0;  // records the mapping holds room for (the capacity grows in steps within it)
// Room for every built-in the runner registers, in one mapping.
constexpr int FUNCTION_TABLE_FIRST_MAPPING = 8192;
Seam<FunctionNameFinder> g_scriptFinder{"Code_Function_SetScriptFinder"};
Seam<FunctionNameFinder> g_extensionFinder{"Code_Function_SetExtensionFinder"};
Seam<ExtensionCaller> g_extensionCaller{"Code_Function_SetExtensionCaller"};
Seam<ExtensionIndexCheck> g_extensionIndexCheck{"Code_Function_SetExtensionIndexCheck"};

// Name -> index of the first record of that name, so that a run of lookups (the code's links to
// built-ins) does not compare against every one of the thousands of names. Open addressing over
// record indexes (-1 empty), at most half full. Start-up itself looks up a handful of names while
// the table is still filling (a routine replaced, number entries given): those scan, and the index
// is made at the lookup after them, once the table is mostly complete, then kept up to date by
// each record added later.
constexpr int kScannedLookups = 16;
int g_lookups = 0;
std::vector<int32_t> g_index;
// Each record's name hash (stored form), beside the records rather than in them: the records keep
// the layout the interpreter reads, and only the index and the namespace read these. Room for as
// many as the mapping holds records; only the entries written are touched.
std::unique_ptr<int32_t[]> g_nameHashes;

// The slot holding the name's first record, or the empty slot where it would go (`hash`: the
// name's stored hash, kept beside each record).
size_t IndexSlot(const char* name, uint32_t hash) {
    const size_t mask = g_index.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const int32_t i = g_index[at];
        if (i < 0 || std::strcmp(g_functions[i].Name(), name) == 0) return at;
    }
}

// Files record `i` unless an earlier record has its name (lookups answer the first).
void IndexRecord(int32_t i) {
    int32_t& slot = g_index[IndexSlot(g_functions[i].Name(), uint32_t(g_nameHashes[size_t(i)]))];
    if (slot < 0) slot = i;
}

void BuildIndex(size_t capacity) {
    g_index.assign(capacity, -1);
    for (int32_t i = 0; i < g_count; ++i) IndexRecord(i);
}

RFunction* ScanFirst(const char* name) {
    const char first = name[0];
    for (int i = 0; i < g_count; ++i) {
        const char* candidate = g_functions[i].Name();
        if (candidate[0] == first && std::strcmp(candidate, name) == 0) return &g_functions[i];
    }
    return nullptr;
}

RFunction* FindFirst(const char* name) {
    if (g_count == 0) return nullptr;
    if (g_index.empty()) {
        if (++g_lookups <= kScannedLookups) return ScanFirst(name);
        size_t capacity = 1024;
        while (capacity < size_t(g_count) * 2) capacity *= 2;
        BuildIndex(capacity);
    }
    const int32_t i = g_index[IndexSlot(name, uint32_t(Text_StoredHash(Text_MurmurHash3(name))))];
    return i >= 0 ? &g_functions[i] : nullptr;
}
}  // namespace

void Code_Function_SetScriptFinder(FunctionNameFinder finder) { g_scriptFinder = finder; }
void Code_Function_SetExtensionFinder(FunctionNameFinder finder) { g_extensionFinder = finder; }
void Code_Function_SetExtensionCaller(ExtensionCaller caller) { g_extensionCaller = caller; }

bool Code_Function_CallExtension(int32_t index, int32_t argc, RValue* args, RValue* result) {
    return g_extensionCaller && g_extensionCaller(index, argc, args, result);
}

void Code_Function_SetExtensionIndexCheck(ExtensionIndexCheck check) { g_extensionIndexCheck = check; }

bool Code_Function_ExtensionDeclared(int32_t index) { return g_extensionIndexCheck && g_extensionIndexCheck(index); }
int Code_Function_Count() { return g_count; }
int Code_Function_Capacity() { return g_capacity; }

void Code_Function_Add(const char* name, TRoutine routine, int argc, int /*flag*/) {
    if (!name) name = "";
    Code_Function_AddHashed(name, Text_StoredHash(Text_MurmurHash3(name)), routine, argc);
}

void Code_Function_AddHashed(const char* name, int32_t nameHash, TRoutine routine, int argc) {
    if (g_count == g_capacity) {
        // Start-up registers thousands of built-ins: the table is mapped for all of them at once
        // (only the records written become resident), where a copy into a cleared block at each
        // step would write it several times over and a moved mapping costs a flush of the TLB.
        int capacity = g_capacity + FUNCTION_TABLE_GROWTH;
        if (capacity > g_mapped) {
            int mapped = std::max(capacity, g_mapped ? g_mapped * 2 : FUNCTION_TABLE_FIRST_MAPPING);
            auto* grown = MappedBlock_Grow(g_functions, size_t(g_mapped), size_t(mapped));
            if (!grown) return;
            auto hashes = std::make_unique_for_overwrite<int32_t[]>(size_t(mapped));
            if (g_count) std::memcpy(hashes.get(), g_nameHashes.get(), sizeof(int32_t) * size_t(g_count));
            g_nameHashes = std::move(hashes);
            g_functions = grown;
            g_mapped = mapped;
        }
        // The records of the step are written next, one after another: their pages come in with
        // one request instead of a fault each (the first may be in already; that costs nothing).
        constexpr uintptr_t kPage = 4096;
        const uintptr_t from = reinterpret_cast<uintptr_t>(g_functions + g_capacity) & ~(kPage - 1);
        const uintptr_t to = std::min((reinterpret_cast<uintptr_t>(g_functions + capacity) + kPage - 1) & ~(kPage - 1),
                                      reinterpret_cast<uintptr_t>(g_functions + g_mapped));
        MemoryManager_Prefault(reinterpret_cast<void*>(from), to - from);
        g_capacity = capacity;
    }
    const char* kept = ProgramImage_Contains(name) ? name : String_Copy(name);
    if (!kept) return;
    RFunction& rec = g_functions[g_count++];
    rec.name = kept;
    rec.routine = routine;
    rec.argc = argc;
    rec.spare = -1;
    g_nameHashes[size_t(g_count - 1)] = nameHash;
    rec.numberEntry = nullptr;
    if (!g_index.empty()) {
        if (size_t(g_count) * 2 > g_index.size()) BuildIndex(g_index.size() * 2);
        else IndexRecord(g_count - 1);
    }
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
        ++g_FunctionTable.replacements;
    }
}

void Code_Function_SetNumberEntry(const char* name, TNumberEntry entry) {
    if (!name) return;
    if (RFunction* rec = FindFirst(name)) rec->numberEntry = entry;
}

const int32_t* Code_Function_NameHashes() { return g_nameHashes.get(); }

void Code_Function_Free() {
    for (int i = 0; i < g_count; ++i)
        if (!ProgramImage_Contains(g_functions[i].name)) MM_FREE(const_cast<char*>(g_functions[i].name));
    MappedBlock_Free(g_functions, sizeof(RFunction) * size_t(g_mapped));
    g_mapped = 0;
    std::vector<int32_t>().swap(g_index);
    g_nameHashes.reset();
    g_lookups = 0;
    g_functions = nullptr;
    g_count = 0;
    g_capacity = 0;
    ++g_FunctionTable.replacements;
}
