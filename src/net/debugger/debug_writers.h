// debug_writers.h - the payloads of the remote debugger's replies: values, variables, the call
// stack, instances, page counts, the GPU state, ds dumps, the state snapshots and the game
// structure.
#pragma once

#include <cstdint>

#include "net/debugger/debug_wire.h"

class CInstance;
class JXObjectBase;
class JXScriptObject;
struct RValue;
struct VMExecContext;

// A value record: the kind word, then the payload its kind has.
void Debug_WriteValue(DebugReply& reply, const RValue* value);
// count (patched), then per variable slot set: s32 (base + id) and the value.
void Debug_WriteInstanceVariables(DebugReply& reply, CInstance* instance, bool wanted, int32_t base);
// count (patched), then per set slot of a script object: s32 slot and value.
void Debug_WriteObjectVariables(DebugReply& reply, JXScriptObject* object, bool wanted, int32_t limit);
// Struct members of a script object, or an instance's variables: count (patched), per member its
// name and value.
void Debug_WriteStructMembers(DebugReply& reply, JXObjectBase* object);
// Without the flag u32 0xFFFFFFFF; with it the current arguments, then the calls (see vm_debug.h).
void Debug_WriteCallStack(DebugReply& reply, VMExecContext* ctx, bool wanted);
// u32 total, u32 items on the page from *start (at most 50); a negative start becomes 0 and asks
// for all items when there are at most 50, none otherwise. Answers the items.
int32_t Debug_WritePageCount(DebugReply& reply, int32_t total, int32_t* start);
// The instance's built-in fields in their fixed order, then its variables.
void Debug_WriteInstance(DebugReply& reply, CInstance* instance, bool version2);
// The 18 words of the physics block (zeros without a body).
void Debug_WritePhysicsBlock(DebugReply& reply, CInstance* instance);
// Without the flag u32 0; with it 38, the render states, the colour, the alpha and the 3D switch.
void Debug_WriteGPUState(DebugReply& reply, bool wanted);
// A ds structure's dump from `start` (kinds 0 list, 1 map, 2 stack, 3 queue, 4 priority, 5 grid);
// u32 0xFFFFFFFF for a missing one.
void Debug_WriteDsDump(DebugReply& reply, int32_t kind, int32_t index, int32_t start);
// The six ds table sizes.
void Debug_WriteDsCounts(DebugReply& reply);
// Globals: count (patched) and, when wanted, per set global its id, its name once per
// connection in the version-2 mode (u32 0 after), and its value.
void Debug_WriteGlobals(DebugReply& reply, bool wanted, bool version2);
// Forgets which global names were sent (a new connection).
void Debug_ResetSentNames();
// The game structure (command 2) as a whole reply.
void Debug_WriteGameStructure(DebugReply& reply, bool version2);
