// object/: the script object model, its member maps and hash tables, script references, slot pool and object registry.
// object.h - JXObjectBase, the record behind every script object (plain objects, arrays,
// accessor pairs, functions, game instances), its members, allocation and freeing.
#pragma once

#include <cstdint>
#include <new>

#include "runtime/value/value.h"

class CVariableMap;
class JXObjectBase;
struct SlotChain;

enum ObjectKind : int32_t {
    OBJECT_KIND_PLAIN = 0,
    OBJECT_KIND_INSTANCE = 1,  // CInstance
    OBJECT_KIND_ACCESSOR = 2,  // getter in slot 0, setter in slot 1
    OBJECT_KIND_FUNCTION = 3,  // CScriptRef
};

constexpr uint32_t OBJECT_FLAG_EXTENSIBLE = 1;  // members may be added
constexpr uint32_t OBJECT_FLAG_DISPOSED = 2;    // the object's "dispose" member has run
// An instance its owner destroyed while script objects may still refer to it: out of every list
// and table, its memory is left to the collector, which frees it once nothing reaches it.
constexpr uint32_t OBJECT_FLAG_RELEASED = 4;
// A Locals object that a function value holds as its scope: it outlives the call that made it and
// is left to the collector instead of being freed when the call returns.
constexpr uint32_t OBJECT_FLAG_CAPTURED = 8;
// Slots created for the object start undefined (else unset): the object's NewSlotKind().
constexpr uint32_t OBJECT_FLAG_UNDEFINED_SLOTS = 16;
// A function object made by binding arguments (its "[[BoundArgs]]" member holds them): calls,
// which look for them, need not search the members of every other function.
constexpr uint32_t OBJECT_FLAG_BOUND_ARGUMENTS = 32;
// An object other than a function record whose members are made the first time anything looks
// into them (the object services' makePendingMembers): it has no member map until then.
constexpr uint32_t OBJECT_FLAG_MEMBERS_PENDING = 64;
// A game instance whose accessor members for the built-in variables (a game on the generational
// collector gives every instance one per built-in variable) are not made yet: they are made when
// a reader first looks at its members by name or lists them (Object_MakeVariableAccessors), so
// that instances nothing looks into never pay for them.
constexpr uint32_t OBJECT_FLAG_VARIABLE_ACCESSORS_PENDING = 128;

// The three property hooks of the property protocol; each is called with the object itself.
using JSGetOwnPropertyHook = void (*)(JXObjectBase* obj, RValue* out, const char* name);
using JSDeletePropertyHook = void (*)(JXObjectBase* obj, RValue* out, const char* name, bool strict);
using JSDefineOwnPropertyHook = int32_t (*)(JXObjectBase* obj, const char* name, RValue* desc, bool throwFlag);

// The class name and the property hooks of an object. Only a few combinations exist (one per kind
// of script object), so objects share one immutable record per combination (JXObjectClass_Intern)
// instead of carrying four words each. Records live until the process ends.
struct JXObjectClass {
    const char* className = nullptr;
    JSGetOwnPropertyHook getOwnProperty = nullptr;
    JSDeletePropertyHook deleteProperty = nullptr;
    JSDefineOwnPropertyHook defineOwnProperty = nullptr;
};
// The record of no class name and no hooks (what every object starts with).
extern const JXObjectClass kJXObjectNoClass;
// The shared record equal to `c` (made on its first request; safe from any thread).
const JXObjectClass* JXObjectClass_Intern(const JXObjectClass& c);

class JXScriptObject;

// The number of instance variables of the game (Object_SetInstanceVariableCount): the slot count
// of new plain objects and of every instance. Read in line by the variable paths.
extern int32_t g_ObjectInstanceVariableCount;
inline int32_t Object_InstanceVariableCount() { return g_ObjectInstanceVariableCount; }

// The part of an object record that every object has, game instances included: class, member
// map and the collector's words. Everything only other script objects use (a slot array, an
// outer scope, a prototype, a compiled pattern) lives in JXScriptObject, so that the many
// instances of a game carry none of it; the accessors below answer "none" for an instance.
// Derived records (CInstance, CScriptRef) register themselves in their constructors
// (ObjectRegistry_Add, then GC_NoteNewObject) and are deleted, never pooled.
// The records carry no virtual table (a word in every instance): objectKind, set by this class's
// constructor before anything else runs, tells them apart, and a delete through this class or
// JXScriptObject goes to the destroying operator delete below, which runs the destructor and
// the deallocation of the record's own kind. Every kind belongs to one class (plain objects and
// accessor pairs to JXScriptObject), and the two derived record classes (CInstance, CScriptRef)
// are final.
class JXObjectBase {
public:
    // Not virtual: see operator delete. Public only so that a delete through this class compiles.
    ~JXObjectBase();
    JXObjectBase(const JXObjectBase&) = delete;
    JXObjectBase& operator=(const JXObjectBase&) = delete;
    // `delete obj` for any record: an instance goes back to the instance records' slab, a
    // function object to its block or the memory manager, any other record to the heap, each
    // after its own destructor.
    static void operator delete(JXObjectBase* obj, std::destroying_delete_t);

    RValue* GetOrAddVariable(int32_t slot);
    RValue* GetOrAddVariableDirect(int32_t slot);
    // A member the caller knows this object lacks (a map member, not in a slot array): added
    // without the lookup first, as GetOrAddVariableDirect would add it.
    RValue* AddAbsentVariable(int32_t slot);
    // The slot-array entry (no bounds test) or the map's slot, created when absent.
    RValue* GetVariableSlot(int32_t slot);
    // The map's slot or null; never creates a slot.
    RValue* FindVariableSlot(int32_t slot);
    void CreateVariableMap();

    // By name, through the member-name services (object_services.h).
    RValue* GetOrAddMember(const char* name);
    RValue* FindVariable(const char* name);
    bool HasVariable(const char* name);
    bool IsExtensible() const { return (flags & OBJECT_FLAG_EXTENSIBLE) != 0; }

    // Copies every member of `source` into this object, which has no map yet.
    void CopyVariables(const JXObjectBase* source);

    // The member-adding family: nothing happens on a non-extensible object.
    void AddString(const char* name, const char* text, uint32_t attributes);
    void AddValue(const char* name, const RValue* value, uint32_t attributes);
    void AddInt(const char* name, int32_t value, uint32_t attributes);
    void AddReal(const char* name, double value, uint32_t attributes);
    void AddObject(const char* name, JXObjectBase* value, uint32_t attributes);
    void AddPointer(const char* name, void* value, uint32_t attributes);
    void AddBool(const char* name, bool value, uint32_t attributes);

    bool IsInstance() const { return objectKind == OBJECT_KIND_INSTANCE; }
    // The record's script-object part; null for a game instance, which has none.
    inline JXScriptObject* AsScriptObject();
    inline const JXScriptObject* AsScriptObject() const;
    // The script-object part's words, "none" for an instance: no prototype, no outer scope, no
    // slot array, no compiled pattern. An instance's slot count is the game's instance-variable
    // count (what every instance is made with).
    inline JXObjectBase* Prototype() const;
    inline JXObjectBase* OuterScope() const;
    inline RValue* Slots() const;
    inline int32_t SlotCount() const;
    inline void* Regex() const;
    // The kind of the slots created for this object: KIND_UNDEFINED or KIND_UNSET.
    uint32_t NewSlotKind() const { return (flags & OBJECT_FLAG_UNDEFINED_SLOTS) ? KIND_UNDEFINED : KIND_UNSET; }

    // Class name and property hooks, shared with every object of the same combination.
    const JXObjectClass* objectClass = &kJXObjectNoClass;
    const char* ClassName() const { return objectClass->className; }
    JSGetOwnPropertyHook GetOwnPropertyHook() const { return objectClass->getOwnProperty; }
    JSDeletePropertyHook DeletePropertyHook() const { return objectClass->deleteProperty; }
    JSDefineOwnPropertyHook DefineOwnPropertyHook() const { return objectClass->defineOwnProperty; }
    void SetClass(const JXObjectClass& c) { objectClass = JXObjectClass_Intern(c); }
    // This object's class with one field changed (nothing when it already holds that value).
    template <auto Field, typename T>
    void SetClassField(T value) {
        if (objectClass->*Field == value) return;
        JXObjectClass c = *objectClass;
        c.*Field = value;
        SetClass(c);
    }
    void SetClassName(const char* name);
    void SetGetOwnPropertyHook(JSGetOwnPropertyHook hook);
    void SetDeletePropertyHook(JSDeletePropertyHook hook);
    void SetDefineOwnPropertyHook(JSDefineOwnPropertyHook hook);
    // Back to no class name and no hooks.
    void ClearClass() { objectClass = &kJXObjectNoClass; }
    CVariableMap* variableMap = nullptr;
    uint32_t markStamp = 0;
    uint32_t creationStamp = 0;
    int32_t registrySlot = -1;
    // The small numbers share the record's last word. Each is a byte of its own, never a bit
    // field: the collector's thread writes some while the script's thread writes others.
    int8_t generation = 0;  // 0 .. GC_GENERATION_COUNT - 1
    // Bit g: the object may be in generation g's remembered set (never clear while it is).
    uint8_t rememberedMask = 0;
    int8_t objectKind = OBJECT_KIND_PLAIN;
    uint8_t flags = OBJECT_FLAG_EXTENSIBLE;  // OBJECT_FLAG_*

protected:
    // kind: the record's ObjectKind; newSlotKind: the kind word of slots created for this object
    // (KIND_UNSET or KIND_UNDEFINED). Does not register.
    JXObjectBase(ObjectKind kind, uint32_t newSlotKind);

private:
    // Finds or adds the slot of a member about to be written; null when not extensible.
    RValue* SlotForAdd(const char* name);
};

// Every object record but a game instance's: plain objects (the pool's records, Locals objects,
// arrays' element stores, accessor pairs) and function objects.
class JXScriptObject : public JXObjectBase {
public:
    // A plain object. n: slot count; newSlotKind: KIND_UNSET or KIND_UNDEFINED. Does not register.
    JXScriptObject(int32_t n, uint32_t newSlotKind) : JXScriptObject(n, newSlotKind, OBJECT_KIND_PLAIN) {}
    ~JXScriptObject();

    RValue* slots = nullptr;
    // A pooled record links to the next one; a live record may have an outer scope. No record
    // is both at once, so they share a word (whoever pools a record clears the scope first).
    union {
        JXObjectBase* poolLink = nullptr;
        JXObjectBase* outerScope;
    };
    JXObjectBase* prototype = nullptr;
    // The compiled pattern of a RegExp object (its owner's record, freed through the object
    // services' freeRegex).
    void* regex = nullptr;
    int32_t slotCount = 0;
    int32_t slotCapacity = 0;

protected:
    // A derived record of that kind (CScriptRef: OBJECT_KIND_FUNCTION).
    JXScriptObject(int32_t n, uint32_t newSlotKind, ObjectKind kind);
};

inline JXScriptObject* JXObjectBase::AsScriptObject() {
    return IsInstance() ? nullptr : static_cast<JXScriptObject*>(this);
}
inline const JXScriptObject* JXObjectBase::AsScriptObject() const {
    return IsInstance() ? nullptr : static_cast<const JXScriptObject*>(this);
}
inline JXObjectBase* JXObjectBase::Prototype() const {
    return IsInstance() ? nullptr : static_cast<const JXScriptObject*>(this)->prototype;
}
inline JXObjectBase* JXObjectBase::OuterScope() const {
    return IsInstance() ? nullptr : static_cast<const JXScriptObject*>(this)->outerScope;
}
inline RValue* JXObjectBase::Slots() const {
    return IsInstance() ? nullptr : static_cast<const JXScriptObject*>(this)->slots;
}
inline int32_t JXObjectBase::SlotCount() const {
    return IsInstance() ? Object_InstanceVariableCount() : static_cast<const JXScriptObject*>(this)->slotCount;
}
inline void* JXObjectBase::Regex() const {
    return IsInstance() ? nullptr : static_cast<const JXScriptObject*>(this)->regex;
}

// Before a reader looks at the member `memberId` of obj by its name's number, or at all of its
// members (-1): an instance whose built-in variables' accessor members are still to be made gets
// them when the reader would see one (the object services' makeVariableAccessors), so that every
// reader sees what making them at the instance's creation gives.
void Object_MakePendingVariableAccessors(JXObjectBase* obj, int32_t memberId);
inline void Object_MakeVariableAccessors(JXObjectBase* obj, int32_t memberId) {
    if (obj && (obj->flags & OBJECT_FLAG_VARIABLE_ACCESSORS_PENDING)) [[unlikely]]
        Object_MakePendingVariableAccessors(obj, memberId);
}

// A routine's self or other as the game instance it may be, or null. Code runs with other script
// objects as self too (the global object for the game's global code, a struct for a with-statement
// over it or for its methods): those have no instance record behind them, so whatever acts on an
// instance sees them as no instance. (An instance record begins with its object part.)
class CInstance;
inline CInstance* Object_InstanceOrNull(CInstance* obj) {
    const auto* o = reinterpret_cast<const JXObjectBase*>(obj);
    return o && o->IsInstance() ? obj : nullptr;
}

// Runs an instance record's destructor and gives its memory back the way CInstance takes it
// (defined with CInstance, which the object model does not otherwise see).
void Instance_DeleteRecord(JXObjectBase* obj);

// A registered plain object, from the pool when one is there. withSlots: give it a slot array of n.
JXScriptObject* JXObjectBase_Alloc(int32_t n, uint32_t newSlotKind, bool withSlots);
// The same record left out of the registry: the collector neither sweeps nor promotes it, so its
// owner frees it (JXObjectBase_Free) or registers it once it may outlive the owner. Until then
// it is reachable only while its owner offers it as a root.
JXScriptObject* JXObjectBase_AllocRecord(int32_t n, uint32_t newSlotKind, bool withSlots);
// Registers an unregistered record as a new object of generation 0 (JXObjectBase_Alloc's last step).
void JXObjectBase_Register(JXObjectBase* obj);
// Unregisters the object and returns it to the pool; function objects and instances are deleted
// through their destructors instead.
void JXObjectBase_Free(JXObjectBase* obj, bool keepMap);
// Releases the members; released slots go to `chain` when given, else to the recycled list.
void JXObjectBase_FreeContents(JXObjectBase* obj, bool keepMap, SlotChain* chain);
// The callable "dispose" member of a plain object not yet disposed, else an unset value.
RValue JXObjectBase_GetDisposer(JXObjectBase* obj);
// The member number of the name "dispose", -1 while no member has that name (then no object can
// have a disposer). The collector resolves it once per sweep.
int32_t JXObjectBase_DisposeId();
// As JXObjectBase_GetDisposer with that number: the name lookup along the prototype chain runs
// only when an object of the chain holds a member of that number.
RValue JXObjectBase_GetDisposerById(JXObjectBase* obj, int32_t disposeId);
// JXObjectBase_Free for an object the collector found unreachable and whose dispose it already
// dealt with: no second "dispose" lookup.
void JXObjectBase_FreeCollected(JXObjectBase* obj);
// Deletes every pooled record.
void JXObjectBase_PurgePool();
// Puts a chain of emptied records (linked through poolLink) in front of the pool.
void JXObjectBase_SplicePool(JXScriptObject* head, JXScriptObject* tail, int32_t count);
int32_t JXObjectBase_PoolCount();
JXScriptObject* JXObjectBase_PoolHead();

// Start-up and shutdown of the object model: registry, pool and slot pool. Shutdown deletes every
// object still registered or pooled.
void ObjectModel_Init();
void ObjectModel_Shutdown();

// The number of instance variables of the game: the slot count of new plain objects.
void Object_SetInstanceVariableCount(int32_t n);

// Makes a raw value an object value holding a new plain object (old content not released).
JXScriptObject* Value_SetNewObject(RValue* v);
