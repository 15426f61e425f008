// variable_names.cpp - the variable name tables and the binding of loaded names to ids.
#include "runtime/code/variable_names.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/code/code_format.h"
#include "runtime/code/script.h"
#include "runtime/code/variable_builtins.h"
#include "runtime/code/variables.h"
#include "runtime/memory/program_image.h"
#include "runtime/object/hash_map.h"
#include "runtime/support/seam_registry.h"

uint64_t g_CodeVariableMapStamp = 1;

namespace {

// Keeps the texts of the names: copied into large blocks that never move or shrink, so that a
// name costs no allocation of its own (start-up registers thousands of built-in names), unless the
// text is one of the program's own literals (the built-ins' names), which is kept by address.
// Texts stay until the tables are freed, also those of entries overwritten or reset meanwhile.
class NameTexts {
public:
    const char* Keep(const char* name) {
        if (ProgramImage_Contains(name)) return name;
        const size_t n = std::strlen(name) + 1;
        if (n > m_left) {
            const size_t size = n > kBlockBytes ? n : kBlockBytes;
            m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size));  // every byte is written before it is read
            m_next = m_blocks.back().get();
            m_left = size;
        }
        char* text = m_next;
        std::memcpy(text, name, n);
        m_next += n;
        m_left -= n;
        return text;
    }

private:
    static constexpr size_t kBlockBytes = 16384;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_next = nullptr;
    size_t m_left = 0;
};

// An array of names with a count and a capacity; empty entries are null.
struct NameList {
    std::vector<const char*> items;  // size = capacity
    int32_t count = 0;
    // No empty entry lies below this index: adding a name scans from here, so a table that only
    // ever grows at its end adds each name in constant time.
    int32_t firstMaybeFree = 0;

    void Reset(int32_t capacity) {
        items.clear();
        items.resize(capacity > 0 ? static_cast<size_t>(capacity) : 0);
        count = 0;
        firstMaybeFree = 0;
    }
    int32_t Capacity() const { return static_cast<int32_t>(items.size()); }
    const char* Get(int32_t i) const {
        if (i < 0 || i >= Capacity()) return nullptr;
        return items[i];
    }
    void Store(int32_t i, const char* text) {
        if (i >= Capacity()) items.resize(static_cast<size_t>(i) + 1);
        items[i] = text;
        if (count < i + 1) {
            if (i > count && firstMaybeFree > count) firstMaybeFree = count;  // a gap was left
            count = i + 1;
        }
    }
    int32_t Find(const char* name) const {
        for (int32_t i = 0; i < count && i < Capacity(); ++i)
            if (items[i] && std::strcmp(items[i], name) == 0) return i;
        return -1;
    }
    // The first empty entry below the count, else appended (growing by 8).
    int32_t AddInFreeSlot(const char* text) {
        for (int32_t i = firstMaybeFree; i < count && i < Capacity(); ++i)
            if (!items[i]) {
                items[i] = text;
                firstMaybeFree = i + 1;
                return i;
            }
        if (count >= Capacity()) items.resize(static_cast<size_t>(count) + 8);
        items[count] = text;
        firstMaybeFree = count + 1;
        return count++;
    }
};

// Name -> instance slot in the runtime's text table, so that its entries can be walked in slot
// order (GetNth). `order` lists the names in insertion order for the reverse search; the texts
// are kept by NameTexts, so the table may point at them.
struct NameMap {
    static constexpr int32_t kInitialCapacity = 128;
    std::unique_ptr<CTextHashMap> slots = std::make_unique<CTextHashMap>(kInitialCapacity);
    std::vector<std::pair<const char*, int32_t>> order;

    void Insert(const char* text, int32_t slot) {
        ++g_CodeVariableMapStamp;
        if (int32_t* found = slots->Find(text)) {
            *found = slot;
            for (auto& e : order)
                if (std::strcmp(e.first, text) == 0) e.second = slot;
            return;
        }
        InsertNew(text, slot);
    }
    // A name the map does not hold yet (the caller has just looked): one hash instead of two.
    void InsertNew(const char* text, int32_t slot) {
        ++g_CodeVariableMapStamp;
        order.emplace_back(text, slot);
        slots->Insert(text, slot);
    }
    int32_t Find(const char* name) const {
        const int32_t* found = slots->Find(name);
        return found ? *found : -1;
    }
};

struct LocalTable {
    std::string script;
    std::vector<std::string> names;
};

struct NameTables {
    NameTexts texts;
    NameList globals;
    NameList instances;
    NameMap map;
    std::vector<std::string> oldNames;
    std::vector<LocalTable> locals;
};

NameTables* g_tables = nullptr;
Seam<RunningCodeNameFn> g_runningCodeName{"Code_Variable_SetRunningCodeName"};

NameTables& Tables() {
    if (!g_tables) {
        g_tables = new NameTables();
        g_tables->globals.Reset(8);
        g_tables->instances.Reset(8);
    }
    return *g_tables;
}

const LocalTable* FindLocals(const char* script) {
    if (!script) return nullptr;
    for (const LocalTable& t : Tables().locals)
        if (t.script == script) return &t;
    return nullptr;
}

const char* LocalName(const char* codeName, int32_t s) {
    const LocalTable* t = FindLocals(codeName);
    if (!t) return nullptr;
    return s < static_cast<int32_t>(t->names.size()) ? t->names[s].c_str() : "<unknown variable>";
}

// The name of member-name slot s: the instance list's entry, else the name map's latest name for
// the slot; null when none.
const char* MemberName(int32_t s) {
    NameTables& t = Tables();
    if (s < t.instances.count)
        if (const char* n = t.instances.Get(s)) return n;
    for (auto it = t.map.order.rbegin(); it != t.map.order.rend(); ++it)
        if (it->second == s) return it->first;
    return nullptr;
}

}  // namespace

void Code_Variable_Init(int32_t globalCount, int32_t instanceCount, int32_t /*localCount*/) {
    NameTables& t = Tables();
    t.globals.Reset(globalCount);
    t.instances.Reset(instanceCount);
    t.map = NameMap{};
    ++g_CodeVariableMapStamp;
}

void Code_Variable_Free() {
    delete g_tables;
    g_tables = nullptr;
    ++g_CodeVariableMapStamp;
}

void Code_Variable_ShutdownHook() {}

void Code_Variable_SetRunningCodeName(RunningCodeNameFn fn) { g_runningCodeName = fn; }

int32_t Code_Variable_Define(const char* name, int32_t scope, int32_t slot) {
    NameTables& t = Tables();
    if (!name) return -1;
    if (scope == VARIABLE_SCOPE_LOOKUP) {
        int32_t s = t.globals.Find(name);
        if (s >= 0) return s + VARIABLE_SLOT_BASE;
        s = t.map.Find(name);
        if (s >= 0) return s + VARIABLE_SLOT_BASE;
        return Variable_BuiltIn_Find(name);
    }
    if (scope == VARIABLE_SCOPE_GLOBAL) {
        if (slot < 0) return -1;  // no entry to store it in
        t.globals.Store(slot, t.texts.Keep(name));
    } else if (scope == VARIABLE_SCOPE_INSTANCE) {
        const char* text = t.texts.Keep(name);
        if (slot >= 0 && slot < t.instances.Capacity()) t.instances.Store(slot, text);
        t.map.Insert(text, slot);
    }
    return slot + VARIABLE_SLOT_BASE;
}

int32_t Code_Variable_FindOrAdd(const char* name) {
    if (!name) return -1;
    const int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) return builtin;
    auto& names = Tables().oldNames;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int32_t>(i) + VARIABLE_SLOT_BASE;
    names.emplace_back(name);
    return static_cast<int32_t>(names.size() - 1) + VARIABLE_SLOT_BASE;
}

int32_t Code_Variable_SlotFor(JXObjectBase* object, const char* name) {
    NameTables& t = Tables();
    if (object && object == Variable_GlobalObject() && !g_CodeFormat.generational) {
        const int32_t s = t.globals.Find(name);
        return s >= 0 ? s : t.globals.AddInFreeSlot(t.texts.Keep(name));
    }
    // One hash of the name for the lookup and, when it is new, for its entry.
    CTextHashMap& slots = *t.map.slots;
    const int32_t hash = HashMap_StoredHash(HashMapTextKey::Hash(name));
    const int32_t index = slots.FindIndexStored(name, hash);
    if (index >= 0) return slots.Entries()[index].value;
    const char* text = t.texts.Keep(name);
    const int32_t added = t.instances.AddInFreeSlot(text);
    t.map.order.emplace_back(text, added);
    slots.InsertEntry(CTextHashMap::Entry{added, text, hash});
    ++g_CodeVariableMapStamp;
    return added;
}

int32_t Code_Variable_DefineGlobalMember(const char* name) {
    if (!name) return -1;
    const int32_t slot = Code_Variable_SlotFor(nullptr, name);
    // The global names list names the slot too (messages, the names built-ins, saves); a slot of
    // the far range ("arguments") is left to the map's names rather than grow the list to it.
    constexpr int32_t kListedSlotLimit = 1 << 20;
    NameTables& t = Tables();
    if (slot >= 0 && slot < kListedSlotLimit) t.globals.Store(slot, t.texts.Keep(name));
    return slot < 0 ? -1 : slot + VARIABLE_SLOT_BASE;
}

void Code_Variable_MemberSlotsFor(const char* const* names, int32_t count, int32_t* slots, const int32_t* knownHashes) {
    NameTables& t = Tables();
    CTextHashMap& map = *t.map.slots;
    // Each name is hashed once at most (the built-ins' names come hashed); the names not known yet are counted first so that the table
    // grows once instead of doubling its way up while they are added.
    // kNew: not in the table before the call; kFirstNew: besides, no earlier name of the list
    // shares its hash bits, so it cannot have been added by this call either (no second lookup).
    constexpr int32_t kNew = -2, kFirstNew = -3;
    std::vector<int32_t> hashes(static_cast<size_t>(count));
    // The new names are counted by their hashes' low bits in a bitmap: each bit set counts one,
    // so names sharing a hash (the same name listed twice) or the bits of one count once. That
    // never counts more names than there are, so the reserve stays at or below the capacity the
    // additions one by one would reach (the table ends at the same capacity).
    constexpr uint32_t kSeenBits = 1u << 16;
    std::vector<uint64_t> seen;
    int32_t distinct = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t known = knownHashes ? knownHashes[i] : 0;
        hashes[i] = known ? known : HashMap_StoredHash(HashMapTextKey::Hash(names[i]));
        const int32_t index = map.FindIndexStored(names[i], hashes[i]);
        slots[i] = index >= 0 ? map.Entries()[index].value : kNew;
        if (index >= 0) continue;
        if (seen.empty()) seen.resize(kSeenBits / 64);
        const uint32_t bit = static_cast<uint32_t>(hashes[i]) & (kSeenBits - 1);
        uint64_t& word = seen[bit / 64];
        const uint64_t mask = uint64_t{1} << (bit % 64);
        if (!(word & mask)) {
            ++distinct;
            slots[i] = kFirstNew;
        }
        word |= mask;
    }
    if (distinct == 0) return;
    map.Reserve(map.Count() + distinct);
    t.map.order.reserve(t.map.order.size() + static_cast<size_t>(distinct));
    // The list's entries grow eight at a time as before; its storage is made for them all at once.
    t.instances.items.reserve(t.instances.items.size() + static_cast<size_t>(distinct) + 8);
    for (int32_t i = 0; i < count; ++i) {
        if (slots[i] != kNew && slots[i] != kFirstNew) continue;
        // A name met earlier in this same list is in the table by now.
        const int32_t index = slots[i] == kFirstNew ? -1 : map.FindIndexStored(names[i], hashes[i]);
        if (index >= 0) {
            slots[i] = map.Entries()[index].value;
            continue;
        }
        // Built-ins' names are nearly all the program's literals, kept by address without a call.
        const char* text = ProgramImage_Contains(names[i]) ? names[i] : t.texts.Keep(names[i]);
        slots[i] = t.instances.AddInFreeSlot(text);
        t.map.order.emplace_back(text, slots[i]);
        map.InsertEntry(CTextHashMap::Entry{slots[i], text, hashes[i]});
    }
    ++g_CodeVariableMapStamp;
}

int32_t Code_Variable_Find(JXObjectBase* object, const char* name) {
    if (!name) return -1;
    NameTables& t = Tables();
    if (object && object == Variable_GlobalObject() && !g_CodeFormat.generational) return t.globals.Find(name);
    return t.map.Find(name);
}

int32_t Code_Variable_ApartMemberSlot(JXObjectBase* object, int32_t slot, bool add) {
    if (slot < 0) return -1;
    // The instance names name every member-name slot the loaded code or the library made; one
    // without a name is no member of the global object.
    const char* name = MemberName(slot);
    if (!name) return -1;
    return add ? Code_Variable_SlotFor(object, name) : Code_Variable_Find(object, name);
}

int32_t Code_Variable_FindGlobal(const char* name) { return name ? Tables().globals.Find(name) : -1; }

int32_t Code_Variable_MapFind(const char* name) { return name ? Tables().map.Find(name) : -1; }

int32_t Code_Variable_MapFindMemoSlow(const char* name, CodeVariableMemo* memo) {
    // Every change of the tables (freeing them too) moves the stamp: a memo that matches it holds.
    memo->slot = name ? Tables().map.Find(name) : -1;
    memo->stamp = g_CodeVariableMapStamp;
    return memo->slot;
}

int32_t Code_Variable_Lookup(const char* name, int32_t choice) {
    if (!name) return -1;
    const int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) return builtin;
    NameTables& t = Tables();
    if (choice == 1 || choice == 3) {
        const int32_t s = t.map.Find(name);
        if (s >= 0) return s + VARIABLE_SLOT_BASE;
    }
    if (choice == 0 || choice == 3) {
        const int32_t s = t.globals.Find(name);
        if (s >= 0) return s + VARIABLE_SLOT_BASE;
    }
    if ((choice == 2 || choice == 3) && g_runningCodeName) {
        if (const LocalTable* lt = FindLocals(g_runningCodeName())) {
            for (size_t j = 0; j < lt->names.size(); ++j)
                if (lt->names[j] == name) return static_cast<int32_t>(j) + VARIABLE_SLOT_BASE;
        }
    }
    return -1;
}

const char* Code_Variable_GetName(const char* codeName, int32_t scope, int32_t id) {
    static const char* const kUnknown = "<unknown variable>";
    if (id < VARIABLE_SLOT_BASE) return Variable_BuiltIn_GetName(id);
    NameTables& t = Tables();
    const int32_t s = id - VARIABLE_SLOT_BASE;
    if (!g_CodeFormat.newFormat) return s < static_cast<int32_t>(t.oldNames.size()) ? t.oldNames[s].c_str() : kUnknown;
    switch (scope) {
        case VARIABLE_SCOPE_GLOBAL:
            if (const char* n = s < t.globals.count ? t.globals.Get(s) : nullptr) return n;
            // With one numbering of member names, a member of the global object that is no global
            // of the code (a library member) is named by the instance names.
            if (!g_CodeFormat.generational) return kUnknown;
            break;
        case VARIABLE_SCOPE_LOCAL:
        case -12: {
            if (const char* n = LocalName(codeName, s)) return n;
            // A function inside another script's bytecode keeps its locals under the name of the
            // script that owns that bytecode.
            const CScript* top = g_CodeFormat.generational && codeName ? Script_FindTopLevel(codeName) : nullptr;
            if (top && top->name) {
                char full[4096];
                std::snprintf(full, sizeof full, "zsl_Script_%s", top->name);
                if (const char* n = LocalName(full, s)) return n;
            }
            return kUnknown;
        }
        default:
            break;
    }
    if (scope == VARIABLE_SCOPE_INSTANCE || scope == VARIABLE_SCOPE_GLOBAL || scope == -9 || scope == -11 || scope >= 100001) {
        if (const char* n = MemberName(s)) return n;
    }
    return kUnknown;
}

int32_t Code_Variable_GlobalCount() { return Tables().globals.count; }
const char* Code_Variable_GlobalName(int32_t index) { return Tables().globals.Get(index); }
int32_t Code_Variable_GlobalAddInFreeSlot(const char* name) {
    NameTables& t = Tables();
    return t.globals.AddInFreeSlot(t.texts.Keep(name));
}
int32_t Code_Variable_InstanceCount() { return Tables().instances.count; }

bool Code_Variable_MapGetNth(int32_t n, const char** name, int32_t* slot) {
    const CTextHashMap& map = *Tables().map.slots;
    if (n < 0 || n > map.Count()) return false;
    int32_t cursor = 0;
    for (int32_t i = 0; auto* e = map.Next(&cursor); ++i) {
        if (i < n) continue;
        if (name) *name = e->key;
        if (slot) *slot = e->value;
        return true;
    }
    return false;
}
const char* Code_Variable_InstanceName(int32_t index) { return Tables().instances.Get(index); }

void Code_Variable_AddLocals(const char* script, int32_t count, const char* const* names) {
    LocalTable t;
    t.script = script ? script : "";
    for (int32_t j = 0; j < count; ++j) t.names.emplace_back(names[j] ? names[j] : "");
    Tables().locals.push_back(std::move(t));
}

int32_t Code_Variable_LocalTableCount() { return static_cast<int32_t>(Tables().locals.size()); }

void Code_Variable_ForgetLocals() {
    if (g_tables) g_tables->locals.clear();
}
