// variables.h - reading and writing variables by id: one instance, the global object, the global
// scope chain, the global byte table, and the globals' part of a saved game.
#pragma once

#include <cstdint>

#include "runtime/code/function_registry.h"

class CInstance;
class ISaveBuffer;
class JXObjectBase;
struct RValue;

// What the variables need of the object model and the script object core; their owners install
// it at start-up. Without it no object holds variables.
struct VariableObjectAccess {
    // Number of slots in use; 0 means the object holds no variables.
    int32_t (*slotCount)(JXObjectBase* obj) = nullptr;
    // Slot s: the slot array entry, or the variable map's entry (made when missing).
    RValue* (*slot)(JXObjectBase* obj, int32_t s) = nullptr;
    JXObjectBase* (*outerScope)(JXObjectBase* obj) = nullptr;
    // An instance seen as an object.
    JXObjectBase* (*instanceObject)(CInstance* inst) = nullptr;
    // When `slot` holds an accessor pair: runs its getter with `holder` into out and answers true.
    bool (*accessorGet)(JXObjectBase* holder, const RValue* slot, RValue* out) = nullptr;
    // When `slot` holds an accessor pair: runs its setter with `holder` and the value, answers true.
    bool (*accessorSet)(JXObjectBase* holder, const RValue* slot, RValue* value) = nullptr;
    // Makes out a new method value whose native routine is the built-in.
    void (*makeBuiltinMethod)(RValue* out, TRoutine routine) = nullptr;
};
void Variable_SetObjectAccess(const VariableObjectAccess* access);  // null: none
// Sets only `instanceObject` (the instance model installs it after the object model's access).
using VariableInstanceObjectFn = JXObjectBase* (*)(CInstance* inst);
void Variable_SetInstanceObject(VariableInstanceObjectFn fn);

// The global object: the slots of the global variables and the head of the global scope chain.
void Variable_SetGlobalObject(JXObjectBase* global);
// Read in line: the interpreter's reads and stores of a global take it on every run.
extern JXObjectBase* g_VariableGlobalObject;
inline JXObjectBase* Variable_GlobalObject() { return g_VariableGlobalObject; }
// The number of global variables (the loader's count; saved games carry it).
void Variable_SetGlobalCount(int32_t count);
int32_t Variable_GlobalCount();

// One instance: ids up to 9999 are built-in variables, 100000 + s slot s. A value stored by the
// setters here must not be one of the holder's own members: making the member written may move
// the holder's members (callers pass values of their stack or their arguments).
bool Variable_GetValue(CInstance* inst, int32_t id, int32_t arrayIndex, RValue* out);
bool Variable_SetValue(CInstance* inst, int32_t id, int32_t arrayIndex, RValue* value);

// How the world selects instances for a target (-3 all, an object index, an instance id >= 100000);
// the instance model installs it. `visit` answers false to stop the walk. -3 gives the live
// instances of the room, an id its instance unless destroyed (a deactivated one too), an object
// the live instances of its lists and then, as `how` says, those still waiting to join them: the
// instances changed into it this step, then those activated this step.
enum VariableSelect : int32_t {
    VARIABLE_SELECT_TARGET = 0,         // both deferred lists; their instances of a child object too
    VARIABLE_SELECT_OBJECT = 1,         // both deferred lists, matched by exact object index
    VARIABLE_SELECT_OBJECT_CHANGED = 2, // exact index; of the deferred lists only the changed one
};
using VariableVisitFn = bool (*)(CInstance* inst, void* context);
struct VariableWorldAccess {
    void (*select)(int32_t target, VariableSelect how, VariableVisitFn visit, void* context) = nullptr;
    // Object_GetName-like, but null for an object that does not exist.
    const char* (*objectName)(int32_t objectIndex) = nullptr;
    const char* (*instanceObjectName)(CInstance* inst) = nullptr;
    // The instance of an id while it exists and is not destroyed (null otherwise).
    CInstance* (*instanceById)(int32_t id) = nullptr;
};
void Variable_SetWorldAccess(const VariableWorldAccess* access);  // null: none
// The installed access (its members are null when none is installed).
const VariableWorldAccess& Variable_WorldAccess();
// Whether the installed access selects instances (its select is set): read in line by the
// interpreter's instance look-ups.
extern bool g_VariableWorldSelects;

// Targets: read from the first selected instance, write to all of them.
bool Variable_GetFromTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* out);
bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* value);
bool Variable_GetFromObject(int32_t target, int32_t slot, int32_t arrayIndex, RValue* out);
bool Variable_SetOnObject(int32_t target, int32_t slot, int32_t arrayIndex, RValue* value);
const char* Variable_ObjectNameForTarget(int32_t target);
// Cleared by Variable_GetFromTarget, set when its target selected no instance.
extern bool g_VariableNotFound;

// Globals.
bool Variable_GetGlobal(int32_t id, int32_t arrayIndex, RValue* out);
void Variable_SetGlobal(int32_t id, int32_t arrayIndex, RValue* value);
bool Variable_GetGlobalScoped(int32_t id, int32_t arrayIndex, RValue* out);
void Variable_SetGlobalScoped(int32_t id, int32_t arrayIndex, RValue* value);
bool Variable_DeleteGlobal(int32_t id, int32_t arrayIndex);

// The global byte table: a non-zero entry makes scope -6 accesses of that slot id global.
uint8_t Variable_GetGlobalByte(int32_t id);
void Variable_ResetGlobalBytes();
int32_t Variable_GlobalByteCount();
void Variable_SetGlobalByte(int32_t id, uint8_t value);  // tests and the loader of saved games

// The globals' part of a saved game: count, values, byte-table length and bytes.
void Variable_SaveGlobals(ISaveBuffer& buffer);
bool Variable_LoadGlobals(ISaveBuffer& buffer);

// Frees the built-in variable table and the global byte table (shutdown).
void Variable_Free();
