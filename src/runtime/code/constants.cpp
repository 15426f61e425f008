// constants.cpp - the named-constant table: two parallel arrays, searched from the latest
// definition back, plus the asset-first lookup of asset_get_index. The built-in list is laid down
// in one go: both arrays sized for it at once and its names copied into a single block, since
// growing the arrays by one entry per constant copied them some five hundred times at start-up.
#include "runtime/code/constants.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "runtime/code/script.h"
#include "runtime/support/console.h"
#include "runtime/gc/gc.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/seam_registry.h"

namespace {

struct ConstantTable {
    char** names = nullptr;
    RValue* values = nullptr;
    int32_t* nameHashes = nullptr;  // each name's stored hash when known when it was added, else 0
    int32_t count = 0;
    int32_t capacity = 0;
    // One block holding the built-in names; names inside it are not freed one by one.
    char* nameBlock = nullptr;
    size_t nameBlockBytes = 0;
};

ConstantTable g_constantTable;
ConstantAssetFinder g_assetFinders[ASSET_KIND_COUNT] = {};
Seam<ConstantMessageBox> g_messageBox{"Code_Constant_SetMessageBox"};
// A platform with constants beyond the built-in table adds them here; this one has none.
Seam<ConstantPlatformRegistration> g_platformRegistration{"Code_Constant_SetPlatformRegistration", SeamNeed::kOptional};

bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNamePart(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// Bytes at or below the blank, read as signed, are trimmed: controls, blank and every byte >= 0x80.
bool IsTrimmed(char c) { return static_cast<int8_t>(c) <= 32; }

bool ConditionHolds(ConstantCondition cond, BuiltinConstantFlags flags) {
    switch (cond) {
    case CONST_ALWAYS: return true;
    case CONST_FORMAT2: return flags.format2;
    case CONST_NOT_FORMAT2: return !flags.format2;
    case CONST_EXTERNAL_CALLS: return !flags.externalCallsOff;
    }
    return false;
}

// Copies by the value copy rules with no container, so object payloads meet the barrier as roots.
void CopyOutsideAnyObject(RValue* dst, const RValue* src) {
    GC_PushContext(nullptr);
    Value_Free(dst);
    Value_CopyConstruct(dst, src);
    GC_PopContext();
}

// A memory-manager copy of a text; the table frees names with MM_FREE.
char* CopyText(const char* text) {
    const size_t n = text ? std::strlen(text) : 0;
    char* copy = static_cast<char*>(MM_ALLOC(n + 1, false));
    if (!copy) return nullptr;
    if (n) std::memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

// Room for the platform module's constants and the game's own after the built-in list, so that
// they do not grow the arrays either.
constexpr int32_t kSpareEntries = 256;

// Makes room for `wanted` entries. The arrays grow to at least twice their size, so a run of
// additions copies them only a few times; the new entries are cleared (null names, zero values).
void Reserve(int32_t wanted) {
    if (wanted <= g_constantTable.capacity) return;
    int32_t capacity = g_constantTable.capacity * 2;
    if (capacity < wanted) capacity = wanted;
    // Each array keeps its block when its growth is refused; the capacity is what both hold.
    auto* names = static_cast<char**>(MM_REALLOC(g_constantTable.names, sizeof(char*) * size_t(capacity)));
    if (!names) return;
    g_constantTable.names = names;
    auto* values = static_cast<RValue*>(MM_REALLOC(g_constantTable.values, sizeof(RValue) * size_t(capacity)));
    if (!values) return;
    g_constantTable.values = values;
    auto* hashes = static_cast<int32_t*>(MM_REALLOC(g_constantTable.nameHashes, sizeof(int32_t) * size_t(capacity)));
    if (!hashes) return;
    g_constantTable.nameHashes = hashes;
    g_constantTable.capacity = capacity;
}

bool InNameBlock(const char* name) {
    return g_constantTable.nameBlock && name >= g_constantTable.nameBlock && name < g_constantTable.nameBlock + g_constantTable.nameBlockBytes;
}

void FreeName(char* name) {
    if (name && !InNameBlock(name)) MM_FREE(name);
}

// Appends an entry whose name the table already owns.
void AppendOwned(char* name, const RValue* value, int32_t nameHash = 0) {
    if (!name) return;  // its copy was refused
    Reserve(g_constantTable.count + 1);
    if (g_constantTable.count >= g_constantTable.capacity) {  // refused growth (already reported)
        FreeName(name);
        return;
    }
    const int32_t n = ++g_constantTable.count;
    char*& slot = g_constantTable.names[n - 1];
    FreeName(slot);
    slot = name;
    g_constantTable.nameHashes[n - 1] = nameHash;
    RValue* v = &g_constantTable.values[n - 1];
    Value_InitUndefined(v);
    CopyOutsideAnyObject(v, value);
}

RValue RealValue(double value) {
    RValue v;
    v.val = value;
    v.flags = 0;
    v.kind = KIND_NUMBER;
    return v;
}

}  // namespace

void Code_Constant_SetAssetFinder(ConstantAssetKind kind, ConstantAssetFinder finder) {
    if (kind >= 0 && kind < ASSET_KIND_COUNT) g_assetFinders[kind] = finder;
}
ConstantAssetFinder Code_Constant_AssetFinder(ConstantAssetKind kind) {
    if (kind < 0 || kind >= ASSET_KIND_COUNT) return nullptr;
    return g_assetFinders[kind] ? g_assetFinders[kind] : kind == ASSET_SCRIPT ? Script_Find : nullptr;
}
void Code_Constant_SetMessageBox(ConstantMessageBox show) { g_messageBox = show; }
void Code_Constant_SetPlatformRegistration(ConstantPlatformRegistration reg) { g_platformRegistration = reg; }

void Code_Constant_Add(const char* name, const RValue* value) { AppendOwned(CopyText(name), value); }

void Code_Constant_AddReal(const char* name, double value) {
    const RValue v = RealValue(value);
    Code_Constant_Add(name, &v);
}

RValue* Code_Constant_Find(const char* name) {
    if (!name) return nullptr;
    for (int32_t i = g_constantTable.count - 1; i >= 0; --i)
        if (g_constantTable.names[i] && strcasecmp(g_constantTable.names[i], name) == 0) return &g_constantTable.values[i];
    return nullptr;
}

bool Code_Constant_FindAsset(const char* name, RValue* value) {
    Value_Free(value);
    value->val = -1.0;
    value->kind = KIND_NUMBER;
    if (!name) return false;
    for (int32_t kind = 0; kind < ASSET_KIND_COUNT; ++kind) {
        ConstantAssetFinder find = g_assetFinders[kind];
        // Scripts belong to this runtime: found here unless their owner installed another finder.
        if (!find && kind == ASSET_SCRIPT) find = Script_Find;
        if (!find) continue;
        const int32_t index = find(name);
        if (index >= 0) {
            value->val = index;
            return true;
        }
    }
    for (int32_t i = g_constantTable.count - 1; i >= 0; --i) {
        if (g_constantTable.names[i] && std::strcmp(g_constantTable.names[i], name) == 0) {
            CopyOutsideAnyObject(value, &g_constantTable.values[i]);
            return true;
        }
    }
    return false;
}

bool Code_Constant_IsValidName(const char* text) {
    if (!text || !IsNameStart(text[0])) return false;
    for (const char* p = text + 1; *p; ++p)
        if (!IsNamePart(*p)) return false;
    return true;
}

bool Code_Constant_Define(const char* text) {
    char* name = nullptr;
    Text_TrimCopy(&name, text);
    bool ok = Code_Constant_IsValidName(name);
    if (ok) {
        Code_Constant_AddReal(name, 0.0);
    } else {
        char message[1024];
        std::snprintf(message, sizeof message, "Constant name %s  is not valid.", name ? name : "");
        if (g_messageBox) g_messageBox(message);
    }
    if (name) MM_FREE(name);
    return ok;
}

bool Code_Constant_Prepare(const char* const* names, int32_t count) {
    StartupLog->Output("Code_Constant_Prepare() \n");
    if (count > 0) Reserve(g_constantTable.count + count);
    for (int32_t i = 0; i < count; ++i)
        if (!Code_Constant_Define(names[i])) return false;
    return true;
}

void Code_Constant_InitBuiltIns(BuiltinConstantFlags flags) {
    int32_t entries = 0;
    size_t nameBytes = 0;
    for (int32_t i = 0; i < g_BuiltinConstantCount; ++i) {
        if (!ConditionHolds(BuiltinConstant_Condition(i), flags)) continue;
        ++entries;
        nameBytes += std::strlen(BuiltinConstant_Name(i)) + 1;
    }
    Reserve(g_constantTable.count + entries + kSpareEntries);
    // A table built before and not freed keeps its block; this list's names are then copied one by one.
    char* block = g_constantTable.nameBlock ? nullptr : static_cast<char*>(MM_ALLOC(nameBytes, false));
    if (block) {
        g_constantTable.nameBlock = block;
        g_constantTable.nameBlockBytes = nameBytes;
    }
    for (int32_t i = 0; i < g_BuiltinConstantCount; ++i) {
        if (!ConditionHolds(BuiltinConstant_Condition(i), flags)) continue;
        const char* name = BuiltinConstant_Name(i);
        const RValue v = RealValue(BuiltinConstant_Value(i));
        if (!block) {
            Code_Constant_Add(name, &v);
            continue;
        }
        const size_t n = std::strlen(name) + 1;
        std::memcpy(block, name, n);
        AppendOwned(block, &v, BuiltinConstant_NameHash(i));
        block += n;
    }
    if (g_platformRegistration) g_platformRegistration();
}

void Code_Constant_Free() {
    for (int32_t i = 0; i < g_constantTable.count; ++i) {
        FreeName(g_constantTable.names[i]);
        Value_Free(&g_constantTable.values[i]);
    }
    if (g_constantTable.names) MM_FREE(g_constantTable.names);
    if (g_constantTable.values) MM_FREE(g_constantTable.values);
    if (g_constantTable.nameHashes) MM_FREE(g_constantTable.nameHashes);
    if (g_constantTable.nameBlock) MM_FREE(g_constantTable.nameBlock);
    g_constantTable = ConstantTable{};
}

int32_t Code_Constant_Count() { return g_constantTable.count; }
const char* Code_Constant_NameAt(int32_t index) {
    return index >= 0 && index < g_constantTable.count ? g_constantTable.names[index] : nullptr;
}
int32_t Code_Constant_NameHashAt(int32_t index) {
    return index >= 0 && index < g_constantTable.count ? g_constantTable.nameHashes[index] : 0;
}
const RValue* Code_Constant_ValueAt(int32_t index) {
    return index >= 0 && index < g_constantTable.count ? &g_constantTable.values[index] : nullptr;
}

void Text_TrimCopy(char** holder, const char* text) {
    if (*holder) MM_FREE(*holder);
    *holder = nullptr;
    if (!text) return;
    const char* begin = text;
    const char* end = text + std::strlen(text);
    while (begin < end && IsTrimmed(*begin)) ++begin;
    while (end > begin && IsTrimmed(end[-1])) --end;
    const size_t n = static_cast<size_t>(end - begin);
    char* copy = static_cast<char*>(MM_ALLOC(n + 1, false));
    if (!copy) return;
    std::memcpy(copy, begin, n);
    copy[n] = '\0';
    *holder = copy;
}
