// builtin_variables.h - the built-in variables scripts read and write by name (`x`, `alarm`,
// `room`, `score` ...): their registration lists, the conversions every setter shares, and the
// seams through which subsystems that own the state behind some of them (layers, sprites,
// physics) answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#include "runtime/code/variable_builtins.h"

class CInstance;
struct RValue;

// One registration: the name, its accessors (no setter: read-only) and whether it takes an index.
struct BuiltInVariableDef {
    const char* name;
    BuiltInGetter getter;
    BuiltInSetter setter;
    bool array;
};

// Adds one built-in variable after those added before it.
void BuiltInVariables_AddOne(const char* name, BuiltInGetter getter, BuiltInSetter setter, bool array);

namespace builtin_variables_detail {
template <const auto& List, size_t I>
inline void AddEntry() {
    constexpr const char* name = List[I].name;
    constexpr BuiltInGetter getter = List[I].getter;
    constexpr BuiltInSetter setter = List[I].setter;
    BuiltInVariables_AddOne(name, getter, setter, List[I].array);
}

template <const auto& List, size_t... I>
void AddEach(std::index_sequence<I...>) {
    (AddEntry<List, I>(), ...);
}
}  // namespace builtin_variables_detail

// Adds a constexpr list of BuiltInVariableDef in its order. Each entry becomes one call whose
// name and accessors are addresses inside the code: as a table, every entry held three pointers
// the loader rewrote at each start (a copied page and two traps into the system per page).
template <const auto& List>
void BuiltInVariables_AddList() {
    builtin_variables_detail::AddEach<List>(std::make_index_sequence<std::size(List)>());
}

// Registers every built-in variable: the instance list, then (the first global built-in marked)
// what `addGlobals` adds. Start-up passes a function adding the global and platform lists it owns.
void BuiltInVariables_Register(void (*addGlobals)());
// Whether the last registration marked a name an array variable (the table test reads it).
bool BuiltInVariables_IsArray(int32_t id);

// The setters' conversions: the value as a number (strings are parsed); "integer" rounds to the
// nearest, halves to even; "boolean" is that integer being 1 or more (0.5 false, 0.51 true).
double BuiltInVariables_Number(const RValue* value);
int32_t BuiltInVariables_Integer(const RValue* value);
bool BuiltInVariables_Boolean(const RValue* value);
// The legacy eight-entry arrays read entry 0 for an index outside 0..7 (and for no index).
int32_t BuiltInVariables_LegacyIndex(int32_t arrayIndex);

// What the instance variables need of the rooms and layers (installed by the rooms).
struct BuiltInLayerHooks {
    // The id of the instance's layer when it is on one that is not a managed layer, else -1.
    int32_t (*visibleLayerId)(CInstance* inst) = nullptr;
    // Takes the instance off its layer, gives it the layer id and puts it on that layer when the
    // current room has it.
    void (*moveToLayer)(CInstance* inst, int32_t layerId) = nullptr;
    // Files an instance whose depth a script changed for the step's depth pass.
    void (*depthChanged)(CInstance* inst) = nullptr;
};
void BuiltInVariables_SetLayerHooks(const BuiltInLayerHooks& hooks);

// A sprite's size and origin in pixels, for sprite_width and its relatives (installed by the
// sprite library; false when the index names no sprite).
using BuiltInSpriteSizeFn = bool (*)(int32_t sprite, int32_t* width, int32_t* height, int32_t* xorigin, int32_t* yorigin);
void BuiltInVariables_SetSpriteSize(BuiltInSpriteSizeFn fn);

// The physics variables of an instance with a body (installed by the physics subsystem). `which`
// is the variable's name; the getter answers false when it does not know it.
struct BuiltInPhysicsHooks {
    bool (*get)(CInstance* inst, const char* which, int32_t arrayIndex, RValue* out) = nullptr;
    bool (*set)(CInstance* inst, const char* which, double value) = nullptr;
    // The current room's physics world scale (pixels to metres); false without a world.
    bool (*worldScale)(float* scale) = nullptr;
};
void BuiltInVariables_SetPhysicsHooks(const BuiltInPhysicsHooks& hooks);
const BuiltInPhysicsHooks& BuiltInVariables_PhysicsHooks();

// The graphics state some instance variables report (installed by the graphics start-up).
struct BuiltInGraphicsHooks {
    int32_t (*displayAA)() = nullptr;       // the supported multisample counts, one bit each
    int64_t (*deltaTime)() = nullptr;       // microseconds between the last two steps
};
void BuiltInVariables_SetGraphicsHooks(const BuiltInGraphicsHooks& hooks);

// The ds map of the system event being delivered (-1 when none); the system-event pump sets it.
void BuiltInVariables_SetEventDataMap(int32_t map);
