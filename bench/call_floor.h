// call_floor.h - a built-in that does nothing, called the way the interpreter calls built-ins:
// the floor under every per-item built-in benchmark. Its rate against a yardstick is the best a
// per-item call could reach, whatever the built-in's own body costs.
#pragma once

#include "runtime/code/function_registry.h"
#include "runtime/value/value.h"

inline constexpr const char* kCallFloorName = "bench_call_floor";

inline void CallFloor_Routine(RValue* result, CInstance*, CInstance*, int, RValue*) { Value_SetReal(result, 0); }

inline bool CallFloor_NumberEntry(RValue* result, const RValue*, int) {
    NumberEntry_SetReal(result, 0);
    return true;
}

// Registers the built-in (once per program, before the benchmarks run).
inline void CallFloor_Register() {
    Code_Function_Add(kCallFloorName, CallFloor_Routine, -1, 0);
    Code_Function_SetNumberEntry(kCallFloorName, CallFloor_NumberEntry);
}
