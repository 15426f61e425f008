// object_services.h - what the object model needs from the subsystems above it: member names to
// slot numbers (the variable tables) and the "dispose" protocol (the script object core).
// Their owners install them at start-up; until then names resolve to nothing and no object has
// a disposer.
#pragma once

#include <cstdint>

class JXObjectBase;
struct RValue;

struct ObjectServices {
    // Slot number of a member name, adding names not yet known (Code_Variable_SlotFor).
    int32_t (*slotFor)(JXObjectBase* obj, const char* name) = nullptr;
    // Slot number of a known name, -1 otherwise (Code_Variable_Find).
    int32_t (*find)(JXObjectBase* obj, const char* name) = nullptr;
    // Looks a member up along the prototype chain; out becomes unset when absent (JS_LookupProperty).
    void (*lookupProperty)(JXObjectBase* obj, const char* name, RValue* out) = nullptr;
    // Whether a value is a callable object (JS_IsCallable).
    bool (*isCallable)(const RValue* value) = nullptr;
    // Calls a function value with `self` and no arguments (JS_CallValueIfFunction).
    void (*callValue)(JXObjectBase* self, const RValue* fn) = nullptr;
    // Releases the compiled pattern and study data of a regular-expression object.
    void (*freeRegex)(void* regex) = nullptr;
    // Gives an object flagged OBJECT_FLAG_MEMBERS_PENDING (flag already cleared) the members it
    // holds from its making on (the engine namespace's built-ins).
    void (*makePendingMembers)(JXObjectBase* obj) = nullptr;
    // Gives an instance flagged OBJECT_FLAG_VARIABLE_ACCESSORS_PENDING its accessor members for
    // the built-in variables when `memberId` is one of theirs, or -1 (a reader of every member).
    void (*makeVariableAccessors)(JXObjectBase* obj, int32_t memberId) = nullptr;
};

// Copies the table; null restores the empty one.
void Object_SetServices(const ObjectServices* services);
const ObjectServices& Object_Services();
