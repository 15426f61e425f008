// builtins_misc.h - the misc built-in family: performing events from scripts, alarms, variables
// by name, native library calls, debug output and debug commands, extension options and the game
// speed; the date family registers inside it. Also the event routines compiled scripts call.
#pragma once

#include <cstdint>

class CInstance;
struct RValue;

// The registration of the family, in its order; which members exist depends on the game
// header (read before it runs) and the command line.
void InitMiscFunctions();
// Whether external_* are registered: not with -steam, -ext, a sandboxed header or a game started
// by another game.
bool Misc_ExternalCallsEnabled();

// Routines for compiled scripts: the built-ins' work without the argument array.
void Event_Perform(CInstance* self, CInstance* other, int32_t type, int32_t number);
void Event_PerformObject(CInstance* self, CInstance* other, int32_t object, int32_t type, int32_t number);
void Event_User(CInstance* self, CInstance* other, int32_t n);
void Event_PerformInherited(CInstance* self, CInstance* other);

// Native library calls, filled by the extension subsystem. Without it every definition fails
// ("Error defining an external function.") and calls answer 0.
struct ExternalCallService {
    // The new function's id, or -1. `argIsString` has `argc` entries.
    int32_t (*define)(const char* dll, const char* name, int32_t callType, int32_t argc, const bool* argIsString,
                      bool resultIsString) = nullptr;
    // Calls function `id` with `argc` values; the answer goes to result.
    void (*call)(int32_t id, int32_t argc, const RValue* args, RValue* result) = nullptr;
    void (*release)(const char* dll) = nullptr;
};
void Misc_SetExternalCalls(const ExternalCallService& service);

// "ResourceCounts": one line per resource kind with the owning subsystem's count of live items.
// Subsystems that keep such items install their counter by the line's label (null: none, 0).
void Misc_SetResourceCounter(const char* label, int32_t (*count)());
// Whether every line of "ResourceCounts" has its counter.
bool Misc_ResourceCountersComplete();
void Misc_PrintResourceCounts();
// Back to no services (start-up runs twice in one process).
void Misc_ResetServices();
