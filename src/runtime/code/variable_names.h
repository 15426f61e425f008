// variable_names.h - the variable name tables: global and instance slot names, the instance name map
// that gives every member name one slot in every object, the old-format list and the script locals.
#pragma once

#include <cstdint>

#include "runtime/code/code_format.h"
#include "runtime/code/variables.h"

class JXObjectBase;

// Variable ids: 0..9999 built-in variables, 100000 + s slot s.
constexpr int32_t VARIABLE_SLOT_BASE = 100000;
// Scopes of the loaded code.
constexpr int32_t VARIABLE_SCOPE_INSTANCE = -1;
constexpr int32_t VARIABLE_SCOPE_GLOBAL = -5;
constexpr int32_t VARIABLE_SCOPE_LOOKUP = -6;
constexpr int32_t VARIABLE_SCOPE_LOCAL = -7;

// Empties both name lists with these capacities and makes a new empty instance name map.
void Code_Variable_Init(int32_t globalCount, int32_t instanceCount, int32_t localCount);
// Frees every table (shutdown; tests between runs).
void Code_Variable_Free();
void Code_Variable_ShutdownHook();

// Binds a name of the loaded code; -1 for a looked-up name that is unknown (or a negative global slot).
int32_t Code_Variable_Define(const char* name, int32_t scope, int32_t slot);
// A built-in variable's id, else 100000 + the name's position in the old-format list (appended when new).
int32_t Code_Variable_FindOrAdd(const char* name);
// Slot of a member name in `object`, adding the name when missing.
int32_t Code_Variable_SlotFor(JXObjectBase* object, const char* name);
// Binds a global variable of the loaded code when every object numbers member names alike (header
// bit 15): the global object is then an object like any other, so a global takes its name's slot
// in the instance name map (added when new; also listed as a global name there) and never shares
// one with another member of the global object, the library's included. The variable id, or -1.
int32_t Code_Variable_DefineGlobalMember(const char* name);
// Code_Variable_SlotFor for a list of member names of an object other than the global object
// (names not null), in their order: slots[i] receives the slot of names[i], the slot one call per
// name would give; the room for the new names is made in one step. `hashes`, when given, holds each
// name's stored hash (Text_StoredHash of its text hash), or 0 where the name is to be hashed here.
void Code_Variable_MemberSlotsFor(const char* const* names, int32_t count, int32_t* slots, const int32_t* hashes = nullptr);
// The same lookups without adding; -1 when absent.
int32_t Code_Variable_Find(JXObjectBase* object, const char* name);
int32_t Code_Variable_FindGlobal(const char* name);
// Whether `object` is the global object of a game that numbers its globals apart from the member
// names (header bit 15 clear): its members sit at their names' global slots, not at the slots the
// instance name map gives the same names.
inline bool Code_Variable_NumbersApart(const JXObjectBase* object) {
    return object && object == Variable_GlobalObject() && !g_CodeFormat.generational;
}
// The slot in `object` of the member that member-name slot `slot` (the instance name map's
// numbering, as in a stack-top reference) names: `slot` itself, except in an object
// Code_Variable_NumbersApart picks, where the slot's name gives the global slot (added when `add`);
// -1 there for a slot without a name, or a name the global object has no slot for and `add` false.
// The check is made in line: every stack-top member access asks.
int32_t Code_Variable_ApartMemberSlot(JXObjectBase* object, int32_t slot, bool add);
inline int32_t Code_Variable_MemberSlotIn(JXObjectBase* object, int32_t slot, bool add) {
    return Code_Variable_NumbersApart(object) ? Code_Variable_ApartMemberSlot(object, slot, add) : slot;
}
int32_t Code_Variable_MapFind(const char* name);
// Code_Variable_MapFind of a fixed name, remembered by the caller in `memo` and answered from it
// while no name has been added or moved since (the hot paths that look up the same member names
// on every call hash them once per change of the tables).
struct CodeVariableMemo {
    uint64_t stamp = 0;
    int32_t slot = -1;
};
// Changes on every name the member map takes and every new set of tables (never 0).
extern uint64_t g_CodeVariableMapStamp;
int32_t Code_Variable_MapFindMemoSlow(const char* name, CodeVariableMemo* memo);
inline int32_t Code_Variable_MapFindMemo(const char* name, CodeVariableMemo* memo) {
    return memo->stamp == g_CodeVariableMapStamp ? memo->slot : Code_Variable_MapFindMemoSlow(name, memo);
}
// The n-th name of the instance name map in the map's slot order, with its slot; false when n is
// negative or there are not that many names.
bool Code_Variable_MapGetNth(int32_t n, const char** name, int32_t* slot);
// Choice 0 global, 1 instance, 2 local, 3 any.
int32_t Code_Variable_Lookup(const char* name, int32_t choice);
const char* Code_Variable_GetName(const char* codeName, int32_t scope, int32_t id);

// Global name list access.
int32_t Code_Variable_GlobalCount();
const char* Code_Variable_GlobalName(int32_t index);   // null outside the capacity or for an empty entry
int32_t Code_Variable_GlobalAddInFreeSlot(const char* name);
int32_t Code_Variable_InstanceCount();
const char* Code_Variable_InstanceName(int32_t index);

// Script locals from the FUNC chunk.
void Code_Variable_AddLocals(const char* script, int32_t count, const char* const* names);
int32_t Code_Variable_LocalTableCount();
// Drops every script's local-name table (new code is being loaded, which brings its own).
void Code_Variable_ForgetLocals();

// The running code's name for local lookups (set by the interpreter; none by default).
using RunningCodeNameFn = const char* (*)();
void Code_Variable_SetRunningCodeName(RunningCodeNameFn fn);

