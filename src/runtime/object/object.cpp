// object.cpp - JXObjectBase: members (slot array or variable map), allocation from the free
// pool, freeing with "dispose", and emptying (also run by the collector's thread).
#include "runtime/object/object.h"

#include <atomic>
#include <mutex>
#include <new>

#include "runtime/gc/gc.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/object/object_registry.h"
#include "runtime/object/script_ref.h"
#include "runtime/object/object_services.h"
#include "runtime/object/slot_pool.h"
#include "runtime/value/value_script_hooks.h"
#include "runtime/value/value_text.h"
#include "runtime/object/variable_map.h"

const JXObjectClass kJXObjectNoClass{};

namespace {

// The shared class records: an open-addressed table read without a lock (a filled entry never
// changes); additions take the lock. Class names are the code's own literals, so the table holds
// a few dozen records; past its size the records chain on a list searched under the lock.
constexpr uint32_t kClassTableSize = 256;  // ClassHash gives 8 bits
std::atomic<const JXObjectClass*> g_ClassTable[kClassTableSize];
std::mutex g_ClassTableLock;
struct ClassOverflow {
    JXObjectClass record;
    ClassOverflow* next;
};
ClassOverflow* g_ClassOverflow = nullptr;

bool SameClass(const JXObjectClass& a, const JXObjectClass& b) {
    return a.className == b.className && a.getOwnProperty == b.getOwnProperty && a.deleteProperty == b.deleteProperty &&
           a.defineOwnProperty == b.defineOwnProperty;
}

// Every object made asks for its record, so the hash is a few instructions: the name tells most
// records apart, the two hooks that vary the rest (equality still compares all four words).
uint32_t ClassHash(const JXObjectClass& c) {
    const uint64_t h = reinterpret_cast<uintptr_t>(c.className) * 0x9E3779B97F4A7C15ull +
                       reinterpret_cast<uintptr_t>(c.getOwnProperty) * 0xC2B2AE3D27D4EB4Full +
                       reinterpret_cast<uintptr_t>(c.defineOwnProperty);
    return static_cast<uint32_t>(h >> 56);
}

// The record equal to `c` in the table, or null. Safe without the lock: each record is judged by
// the value loaded once (an entry found empty may be filled with another record meanwhile).
const JXObjectClass* FindClass(const JXObjectClass& c, uint32_t hash) {
    for (uint32_t i = 0; i < kClassTableSize; ++i) {
        const JXObjectClass* r = g_ClassTable[(hash + i) & (kClassTableSize - 1)].load(std::memory_order_acquire);
        if (!r) return nullptr;
        if (SameClass(*r, c)) return r;
    }
    return nullptr;
}

// Under the lock: the entry of `c` in the table or the first empty one on its probe; null when the
// table is full.
std::atomic<const JXObjectClass*>* ClassEntry(const JXObjectClass& c, uint32_t hash) {
    for (uint32_t i = 0; i < kClassTableSize; ++i) {
        std::atomic<const JXObjectClass*>& e = g_ClassTable[(hash + i) & (kClassTableSize - 1)];
        const JXObjectClass* r = e.load(std::memory_order_acquire);
        if (!r || SameClass(*r, c)) return &e;
    }
    return nullptr;
}

}  // namespace

const JXObjectClass* JXObjectClass_Intern(const JXObjectClass& c) {
    const uint32_t hash = ClassHash(c);
    // The usual case: the record sits at its home entry.
    if (const JXObjectClass* r = g_ClassTable[hash].load(std::memory_order_acquire); r && SameClass(*r, c)) return r;
    if (SameClass(c, kJXObjectNoClass)) return &kJXObjectNoClass;
    if (const JXObjectClass* r = FindClass(c, hash)) return r;
    std::lock_guard<std::mutex> lock(g_ClassTableLock);
    if (auto* e = ClassEntry(c, hash)) {
        if (const JXObjectClass* r = e->load(std::memory_order_acquire)) return r;
        const JXObjectClass* made = new JXObjectClass(c);
        e->store(made, std::memory_order_release);
        return made;
    }
    for (ClassOverflow* o = g_ClassOverflow; o; o = o->next)
        if (SameClass(o->record, c)) return &o->record;
    g_ClassOverflow = new ClassOverflow{c, g_ClassOverflow};
    return &g_ClassOverflow->record;
}

void JXObjectBase::SetClassName(const char* name) { SetClassField<&JXObjectClass::className>(name); }

void JXObjectBase::SetGetOwnPropertyHook(JSGetOwnPropertyHook hook) { SetClassField<&JXObjectClass::getOwnProperty>(hook); }

void JXObjectBase::SetDeletePropertyHook(JSDeletePropertyHook hook) { SetClassField<&JXObjectClass::deleteProperty>(hook); }

void JXObjectBase::SetDefineOwnPropertyHook(JSDefineOwnPropertyHook hook) {
    SetClassField<&JXObjectClass::defineOwnProperty>(hook);
}

namespace {

struct ObjectPoolState {
    JXScriptObject* head = nullptr;
    int32_t count = 0;
};
ObjectPoolState g_ObjectPool;

inline void ReleaseValue(RValue* v) {
    if (Value_NeedsRelease(v)) Value_Release(v);
}

// Releases every member of a map (their storage goes with the map's block).
void ReleaseMembers(CVariableMap* map) {
    int32_t cursor = 0;
    while (RValue* v = map->Next(&cursor, nullptr)) Value_Free(v);
}

// Member maps come from the memory manager's small-block pools rather than the C heap: every
// object with members makes one, and thousands of instances are made at a room's start.
CVariableMap* NewVariableMap(int32_t capacity) { return CVariableMap::Create(capacity); }

void DeleteVariableMap(CVariableMap* map) { CVariableMap::Destroy(map); }

void FreeRegex(JXScriptObject* obj) {
    if (obj->regex) {
        if (auto freeRegex = Object_Services().freeRegex) freeRegex(obj->regex);
    }
    obj->regex = nullptr;
}

void ReleaseSlotArray(JXScriptObject* obj) {
    if (!obj->slots) return;
    for (int32_t i = 0; i < obj->slotCount; ++i) ReleaseValue(&obj->slots[i]);
    MM_FREE(obj->slots);
    obj->slots = nullptr;
}

// Looks "dispose" up along the prototype chain; unset unless it is callable.
void LookupDisposer(JXObjectBase* obj, RValue* out) {
    Value_InitUnset(out);
    const ObjectServices& s = Object_Services();
    if (!s.lookupProperty) return;
    s.lookupProperty(obj, "dispose", out);
    if (!s.isCallable || !s.isCallable(out)) {
        ReleaseValue(out);
        Value_InitUnset(out);
    }
}

}  // namespace

// Every record pays for the base, every instance for nothing more of the object model: keep them
// from growing unnoticed.
static_assert(sizeof(void*) != 8 || sizeof(JXObjectBase) <= 48, "the base object record grew");
static_assert(sizeof(void*) != 8 || sizeof(JXScriptObject) <= 88, "the script object record grew");
static_assert(GC_GENERATION_COUNT <= 8, "rememberedMask holds a bit per generation");

int32_t g_ObjectInstanceVariableCount = 0;

namespace {

uint8_t InitialFlags(uint32_t newSlotKind) {
    return static_cast<uint8_t>(OBJECT_FLAG_EXTENSIBLE | (newSlotKind == KIND_UNDEFINED ? OBJECT_FLAG_UNDEFINED_SLOTS : 0));
}

}  // namespace

JXObjectBase::JXObjectBase(ObjectKind kind, uint32_t newSlotKind)
    : objectKind(static_cast<int8_t>(kind)), flags(InitialFlags(newSlotKind)) {
    markStamp = GC_CurrentStamp();
    creationStamp = markStamp;
    // A record made where a printed object's record was is a new object, not one already printed.
    if (g_textPrintedObjects.load(std::memory_order_relaxed)) ValueText_ForgetPrinted(this);
}

JXObjectBase::~JXObjectBase() {
    // Derived destructors may unregister first; either way no registry entry or remembered-set
    // entry may be left pointing at a deleted record.
    GC_ForgetEverywhere(this);
    ObjectRegistry_Remove(this);
    if (variableMap) {
        ReleaseMembers(variableMap);
        DeleteVariableMap(variableMap);
        variableMap = nullptr;
    }
}

JXScriptObject::JXScriptObject(int32_t n, uint32_t newSlotKind, ObjectKind kind)
    : JXObjectBase(kind, newSlotKind), slotCount(n), slotCapacity(n) {}

JXScriptObject::~JXScriptObject() {
    // The slot array and the pattern go first (as when the record is emptied for the pool); the
    // base then unregisters the record and releases its members.
    ReleaseSlotArray(this);
    FreeRegex(this);
}

void JXObjectBase::operator delete(JXObjectBase* obj, std::destroying_delete_t) {
    // The destructor and the deallocation are named outright rather than left to a `delete` of
    // the derived pointer, which would come back here should that class lose its own operator.
    switch (obj->objectKind) {
        case OBJECT_KIND_INSTANCE:
            Instance_DeleteRecord(obj);
            return;
        case OBJECT_KIND_FUNCTION: {
            auto* ref = static_cast<CScriptRef*>(obj);
            ref->~CScriptRef();
            CScriptRef::operator delete(ref);
            return;
        }
        default: {  // plain objects and accessor pairs: JXObjectBase_Alloc's plain new
            auto* so = static_cast<JXScriptObject*>(obj);
            so->~JXScriptObject();
            ::operator delete(so);
            return;
        }
    }
}

void JXObjectBase::CreateVariableMap() {
    if (!variableMap) CScriptRef_BirthMembers(this);
    if (!variableMap)
        variableMap = NewVariableMap(CVariableMap::kInitialCapacity);
}

RValue* JXObjectBase::GetOrAddVariable(int32_t slot) { return GetOrAddVariableDirect(slot); }

RValue* JXObjectBase::GetOrAddVariableDirect(int32_t slot) {
    bool added = true;
    RValue* v;
    if (!variableMap) CScriptRef_BirthMembers(this);
    if (!variableMap) variableMap = CVariableMap::CreateWith(slot, &v);
    else v = CVariableMap::FindOrAdd(&variableMap, slot, &added);
    if (added) {
        v->v64 = 0;
        v->flags = 0;
        v->kind = NewSlotKind();
    }
    return v;
}

RValue* JXObjectBase::AddAbsentVariable(int32_t slot) {
    RValue* v;
    if (!variableMap) CScriptRef_BirthMembers(this);
    if (!variableMap) variableMap = CVariableMap::CreateWith(slot, &v);
    else v = CVariableMap::AddAbsent(&variableMap, slot);
    v->v64 = 0;
    v->flags = 0;
    v->kind = NewSlotKind();
    return v;
}

RValue* JXObjectBase::GetVariableSlot(int32_t slot) {
    // Numbers outside the slot array fall back to the map rather than writing past the array.
    if (const JXScriptObject* so = AsScriptObject(); so && so->slots && slot >= 0 && slot < so->slotCount)
        return &so->slots[slot];
    return GetOrAddVariableDirect(slot);
}

RValue* JXObjectBase::FindVariableSlot(int32_t slot) {
    CreateVariableMap();
    return variableMap->FindEntry(slot);
}

RValue* JXObjectBase::GetOrAddMember(const char* name) {
    auto slotFor = Object_Services().slotFor;
    int32_t n = slotFor ? slotFor(this, name) : -1;
    return n < 0 ? nullptr : GetVariableSlot(n);
}

RValue* JXObjectBase::FindVariable(const char* name) {
    auto find = Object_Services().find;
    int32_t n = find ? find(this, name) : -1;
    return n < 0 ? nullptr : GetVariableSlot(n);
}

bool JXObjectBase::HasVariable(const char* name) {
    if (!variableMap && !CScriptRef_BirthMembers(this)) return false;
    auto find = Object_Services().find;
    int32_t n = find ? find(this, name) : -1;
    if (n < 0) return false;
    const RValue* found = variableMap->FindEntry(n);
    return found && found->Kind() != KIND_UNSET;
}

void JXObjectBase::CopyVariables(const JXObjectBase* source) {
    if (!source->variableMap && !CScriptRef_BirthMembers(const_cast<JXObjectBase*>(source))) return;
    CreateVariableMap();
    CVariableMap::CountedCursor cursor;
    int32_t key = 0;
    while (RValue* from = source->variableMap->NextCounted(&cursor, &key)) {
        bool added = false;
        RValue* to = CVariableMap::FindOrAdd(&variableMap, key, &added);
        if (!added) Value_Free(to);
        // Kind and flags words whole, the payload by the copy rule (object payloads pass the
        // write barrier with the current collector context).
        Value_CopyConstruct(to, from);
    }
}

RValue* JXObjectBase::SlotForAdd(const char* name) {
    if (!IsExtensible()) return nullptr;
    auto slotFor = Object_Services().slotFor;
    int32_t n = slotFor ? slotFor(this, name) : -1;
    if (n < 0) return nullptr;
    RValue* slot = GetVariableSlot(n);
    if (slot) ReleaseValue(slot);
    return slot;
}

void JXObjectBase::AddString(const char* name, const char* text, uint32_t attributes) {
    RValue* slot = SlotForAdd(name);
    if (!slot) return;
    Value_SetString(slot, text);
    slot->flags = attributes;
}

void JXObjectBase::AddValue(const char* name, const RValue* value, uint32_t attributes) {
    if (!IsExtensible()) return;
    GC_PushContext(this);
    // A member of this object may move when the member is added: its copy is taken first.
    RValue held;
    const bool own = variableMap && variableMap->Holds(value);
    if (own) Value_CopyConstruct(&held, value);
    RValue* slot = SlotForAdd(name);
    if (slot && own) {
        *slot = held;  // the copy's references pass to the slot
        slot->flags = attributes;
    } else if (own) {
        Value_Free(&held);
    } else if (slot) {
        Value_CopyConstruct(slot, value);
        slot->flags = attributes;
    }
    GC_PopContext();
}

void JXObjectBase::AddInt(const char* name, int32_t value, uint32_t attributes) {
    AddReal(name, static_cast<double>(value), attributes);
}

void JXObjectBase::AddReal(const char* name, double value, uint32_t attributes) {
    RValue* slot = SlotForAdd(name);
    if (!slot) return;
    slot->kind = KIND_NUMBER;
    slot->val = value;
    slot->flags = attributes;
}

void JXObjectBase::AddObject(const char* name, JXObjectBase* value, uint32_t attributes) {
    RValue* slot = SlotForAdd(name);
    if (!slot) return;
    slot->kind = KIND_OBJECT;
    slot->obj = value;
    slot->flags = attributes;
    GC_WriteBarrier(this, value);
}

void JXObjectBase::AddPointer(const char* name, void* value, uint32_t attributes) {
    RValue* slot = SlotForAdd(name);
    if (!slot) return;
    slot->kind = KIND_PTR;
    slot->ptr = value;
    slot->flags = attributes;
}

void JXObjectBase::AddBool(const char* name, bool value, uint32_t attributes) {
    RValue* slot = SlotForAdd(name);
    if (!slot) return;
    slot->kind = KIND_BOOL;
    slot->val = value ? 1.0 : 0.0;
    slot->flags = attributes;
}

JXScriptObject* JXObjectBase_AllocRecord(int32_t n, uint32_t kind, bool withSlots) {
    GC_OnAllocate();
    JXScriptObject* obj = g_ObjectPool.head;
    if (obj) {
        g_ObjectPool.head = static_cast<JXScriptObject*>(obj->poolLink);
        --g_ObjectPool.count;
        obj->poolLink = nullptr;
        int32_t count = n;
        if (obj->slotCapacity < n) {
            // Refused growth keeps the old slots: the object has as many as they hold, and the
            // variables past them go to its map.
            if (!withSlots || MemoryManager::ReAllocRef(&obj->slots, sizeof(RValue) * static_cast<size_t>(n), __FILE__, __LINE__))
                obj->slotCapacity = n;
            else
                count = obj->slotCapacity;
        }
        obj->slotCount = count;
        obj->objectKind = OBJECT_KIND_PLAIN;
        if (kind != KIND_UNDEFINED && obj->slots)
            for (int32_t i = 0; i < count; ++i) obj->slots[i].kind = kind;
        // A reused record starts as a fresh one would: a previous life's attributes (frozen,
        // already disposed) and property hooks must not carry over to an unrelated object.
        obj->flags = InitialFlags(kind);
        obj->ClearClass();
    } else {
        obj = new JXScriptObject(n, kind);
    }
    if (withSlots && !obj->slots && n > 0) {
        obj->slots = static_cast<RValue*>(MM_ALLOC(sizeof(RValue) * static_cast<size_t>(n), true));
        obj->slotCapacity = obj->slots ? n : 0;
        if (!obj->slots) obj->slotCount = 0;  // refused: every variable goes to the map
        if (kind != KIND_UNDEFINED)
            for (int32_t i = 0; i < obj->slotCount; ++i) obj->slots[i].kind = kind;
    }
    // A record asked for a slot array that has none has no room in one. A pooled record made
    // without slots (a plain object) still carries its old count, and an element store made
    // from it with room for none would otherwise be written through a null slot array.
    if (withSlots && !obj->slots) obj->slotCapacity = 0;
    obj->generation = 0;
    return obj;
}

void JXObjectBase_Register(JXObjectBase* obj) {
    ObjectRegistry_Add(obj);
    obj->generation = 0;
    obj->creationStamp = GC_CurrentStamp();
    GC_NoteNewObject(obj);
}

JXScriptObject* JXObjectBase_Alloc(int32_t n, uint32_t kind, bool withSlots) {
    JXScriptObject* obj = JXObjectBase_AllocRecord(n, kind, withSlots);
    JXObjectBase_Register(obj);
    return obj;
}

namespace {

void FreeObject(JXObjectBase* obj, bool keepMap, bool mayDispose) {
    // Function objects and instances are never pooled: they leave by their destructors.
    if (obj->objectKind == OBJECT_KIND_FUNCTION || obj->objectKind == OBJECT_KIND_INSTANCE) {
        GC_ForgetEverywhere(obj);
        ObjectRegistry_Remove(obj);
        delete obj;
        return;
    }
    if (obj->registrySlot >= 0) {
        // A pooled record must not stay in a remembered set: it would be followed when reused.
        GC_ForgetEverywhere(obj);
        ObjectRegistry_Remove(obj);
        obj->generation = 0;
    }
    // Only plain records (accessor pairs among them) come this far.
    auto* so = static_cast<JXScriptObject*>(obj);
    // "dispose" runs once: not again for an object whose dispose the collector already called.
    if (mayDispose && obj->objectKind == OBJECT_KIND_PLAIN && !so->slots && GC_DisposeAllowed() &&
        !(obj->flags & OBJECT_FLAG_DISPOSED)) {
        RValue disposer;
        LookupDisposer(obj, &disposer);
        if (disposer.Kind() != KIND_UNSET) {
            obj->flags |= OBJECT_FLAG_DISPOSED;
            Object_Services().callValue(obj, &disposer);
            ReleaseValue(&disposer);
        }
    }
    obj->ClearClass();
    so->prototype = nullptr;
    JXObjectBase_FreeContents(obj, keepMap, nullptr);
    so->outerScope = nullptr;
    so->poolLink = g_ObjectPool.head;
    g_ObjectPool.head = so;
    ++g_ObjectPool.count;
}

// Whether an object of the chain holds a member of that number (in its map or its slot array).
bool ChainHoldsMember(const JXObjectBase* obj, int32_t id) {
    // A chain that loops is cut off; the full lookup then decides.
    for (int32_t depth = 0; obj; obj = obj->Prototype(), ++depth) {
        if (depth > 10000) return true;
        if (obj->variableMap && obj->variableMap->FindIndex(id) >= 0) return true;
        const RValue* slots = obj->Slots();
        if (slots && id < obj->SlotCount() && slots[id].Kind() != KIND_UNSET) return true;
    }
    return false;
}

}  // namespace

void JXObjectBase_Free(JXObjectBase* obj, bool keepMap) {
    if (obj) FreeObject(obj, keepMap, true);
}

void JXObjectBase_FreeCollected(JXObjectBase* obj) {
    // The record goes back to the pool with its emptied map (when small): the next object made
    // from it needs no new map.
    if (obj) FreeObject(obj, true, false);
}

void JXObjectBase_FreeContents(JXObjectBase* obj, bool keepMap, SlotChain* chain) {
    JXScriptObject* so = obj->AsScriptObject();
    if (so && so->slots) {
        ReleaseSlotArray(so);
        so->slotCapacity = 0;
        so->slotCount = 0;
    }
    // The members live in the map's block: nothing goes to the slot lists (`chain` stays for
    // callers that also free slot arrays elsewhere).
    (void)chain;
    if (CVariableMap* map = obj->variableMap) {
        ReleaseMembers(map);
        if (keepMap && map->Capacity() <= CVariableMap::kInitialCapacity) {
            map->Clear();
        } else {
            DeleteVariableMap(map);
            obj->variableMap = nullptr;
        }
    }
    if (so) {
        FreeRegex(so);
        so->prototype = nullptr;
    }
}

RValue JXObjectBase_GetDisposer(JXObjectBase* obj) {
    RValue v;
    Value_InitUnset(&v);
    if (obj->objectKind != OBJECT_KIND_PLAIN || obj->Slots() || (obj->flags & OBJECT_FLAG_DISPOSED)) return v;
    LookupDisposer(obj, &v);
    return v;
}

int32_t JXObjectBase_DisposeId() {
    auto find = Object_Services().find;
    if (!find || !Object_Services().lookupProperty) return -1;
    return find(nullptr, "dispose");
}

RValue JXObjectBase_GetDisposerById(JXObjectBase* obj, int32_t disposeId) {
    RValue v;
    Value_InitUnset(&v);
    if (disposeId < 0 || !ChainHoldsMember(obj, disposeId)) return v;
    return JXObjectBase_GetDisposer(obj);
}

void JXObjectBase_PurgePool() {
    while (JXScriptObject* obj = g_ObjectPool.head) {
        g_ObjectPool.head = static_cast<JXScriptObject*>(obj->poolLink);
        obj->poolLink = nullptr;
        delete obj;
    }
    g_ObjectPool.count = 0;
}

void JXObjectBase_SplicePool(JXScriptObject* head, JXScriptObject* tail, int32_t count) {
    if (!head) return;
    tail->poolLink = g_ObjectPool.head;
    g_ObjectPool.head = head;
    g_ObjectPool.count += count;
}

int32_t JXObjectBase_PoolCount() { return g_ObjectPool.count; }
JXScriptObject* JXObjectBase_PoolHead() { return g_ObjectPool.head; }

void ObjectModel_Init() {
    ObjectModel_Shutdown();
    ObjectRegistry_Init();
    SlotPool_Init();
    // Display texts print each object once per outermost text.
    Value_ScriptHooks().objectsPrint = true;
}

void ObjectModel_Shutdown() {
    GC_WaitForThread();
    for (int32_t i = 0; i < ObjectRegistry.capacity; ++i)
        if (JXObjectBase* obj = ObjectRegistry.objects[i]) delete obj;
    JXObjectBase_PurgePool();
    ObjectRegistry_Shutdown();
    SlotPool_Shutdown();
    Value_ScriptHooks().objectsPrint = false;
}

void Object_SetInstanceVariableCount(int32_t n) { g_ObjectInstanceVariableCount = n; }

JXScriptObject* Value_SetNewObject(RValue* v) {
    JXScriptObject* obj = JXObjectBase_Alloc(g_ObjectInstanceVariableCount, KIND_UNSET, false);
    v->kind = KIND_OBJECT;
    v->obj = obj;
    GC_WriteBarrier(GC_GetContext(), obj);
    return obj;
}
