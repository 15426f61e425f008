// script_ref.h - CScriptRef, the function and method object: a script or native routine with
// its scope and bound-self values. Registered for its whole life, never pooled.
#pragma once

#include <cstddef>
#include <new>

#include "runtime/object/object.h"

class CScript;
class CCode;
class CInstance;

// A built-in routine: (result, self, other, argument count, arguments).
using JSNativeRoutine = void (*)(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The "instanceof" test: 0 false, 1 true, 2 the function's prototype member is not an object.
using JSHasInstanceHook = int32_t (*)(JXObjectBase* function, RValue* value);
using JSConstructHook = void (*)(RValue* result, JXObjectBase* function, CInstance* other, int32_t argc, RValue* args);

// One built-in function of a run: its routine and argument count.
struct JSBuiltinSpec {
    JSNativeRoutine routine;
    int32_t argc;
};
// What every record of a run of built-in functions shares: their slot count and slot kind, class,
// prototype, hooks and the member number of the "length" each leaves pending.
struct CScriptRefRun {
    int32_t n;
    uint32_t newSlotKind;
    const JXObjectClass* objectClass;
    JXObjectBase* prototype;
    JSHasInstanceHook hasInstance;
    JSConstructHook construct;
    int32_t lengthSlot;
};

// Final: a delete through the base classes knows a function record by its kind alone.
class CScriptRef final : public JXScriptObject {
public:
    // Registers the object in generation 0.
    CScriptRef(int32_t n, uint32_t newSlotKind);
    ~CScriptRef();

    // The records come from the memory manager's small-block pools: start-up alone makes a
    // function object for each of thousands of built-ins.
    static void* operator new(size_t size);
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p) noexcept;

    // A built-in function made in bulk is born without a member map: its one member, "length"
    // (member number bornLengthSlot, value bornLength), is put in a map the first time anything
    // looks into its members (CScriptRef_BirthMembers). -1: no such member pending.
    int16_t bornLength = 0;
    int32_t bornLengthSlot = -1;
    CScript* script = nullptr;
    JSNativeRoutine nativeRoutine = nullptr;
    RValue scopeValue;     // object: the outer scope of a call's Locals object
    RValue boundSelf;      // object: self for a call (a method made on an object)
    CCode* code = nullptr;
    JSHasInstanceHook hasInstance = nullptr;
    JSConstructHook construct = nullptr;

private:
    friend void CScriptRef_NewRun(const CScriptRefRun& run, const JSBuiltinSpec* specs, int32_t count, JXObjectBase** made);
    // A record of a run, set up as the run says (its argument count fitting bornLength), not
    // registered yet: the run registers its records together.
    CScriptRef(const CScriptRefRun& run, const JSBuiltinSpec& spec);
};

// For a set-up about to make `count` function records in a row (the engine namespace's built-ins):
// they are carved in turn from one block laid down for them all instead of allocated one by one.
// A carved record is still deleted as any other; the block goes back once all of its records are
// deleted. The next call (0: none more) ends the carving of the previous block.
void CScriptRef_ReserveRecords(int32_t count);

// `count` built-in function records made in a row, each as `new (std::nothrow) CScriptRef(run.n,
// run.newSlotKind)` then given the run's class, prototype and hooks, specs[i]'s routine and its
// argument count as the pending "length" (every argc must fit bornLength): the same registry
// slots, stamps and collector entries, in that order, registered in one pass instead of a call
// each. made[i] is null where memory ran out (else a CScriptRef). Storing the prototype needs no
// write barrier: a new record is of the youngest generation.
void CScriptRef_NewRun(const CScriptRefRun& run, const JSBuiltinSpec* specs, int32_t count, JXObjectBase** made);

// The member map of `obj`, made first when obj is a function record born without one (its
// "length" pending, see bornLengthSlot) or an object whose members are pending
// (OBJECT_FLAG_MEMBERS_PENDING): the map it would have had since its birth. Null when the object
// has no map. Every reader of a member map that finds none asks here.
CVariableMap* CScriptRef_MakeBirthMembers(JXObjectBase* obj);
inline CVariableMap* CScriptRef_BirthMembers(JXObjectBase* obj) {
    // Objects of other kinds (instances without members among them) are answered in line.
    if (obj->variableMap || (obj->objectKind != OBJECT_KIND_FUNCTION && !(obj->flags & OBJECT_FLAG_MEMBERS_PENDING)))
        return obj->variableMap;
    return CScriptRef_MakeBirthMembers(obj);
}

// Makes a raw value an object value holding a new CScriptRef (old content not released); null
// when it cannot be allocated.
CScriptRef* Value_SetNewScriptRef(RValue* v);
