// vm_debug.h - the interpreter's side of the remote debugger: the breakpoint table and the break
// word, the step and pause state the checking loop honours, the walk over the running calls that
// the debugger's call-stack reply reads, and the services the debugger installs for the break
// (its pause loop, its per-frame service, the evaluation of breakpoint conditions).
// Nothing here does any work per instruction unless a debugger is attached: runs then go through
// the checking loop (vm_debug_loop.cpp) instead of the plain one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CCode;
class CInstance;
class JXScriptObject;
class VMBuffer;
struct RValue;
struct VMExecContext;

// ----- breakpoints -----

// The word a breakpoint writes over an instruction, and the one the checking loop makes of a due
// step (both: opcode 0xFF, immediate 0).
constexpr uint32_t VM_BREAK_WORD = 0xFFFF0000u;
constexpr uint32_t VM_STEP_BREAK_WORD = 0xFF0F0000u;
constexpr int32_t VM_BREAKPOINT_SLOTS = 256;
// Setting, finding and clearing one breakpoint look at the first 255 entries only.
constexpr int32_t VM_BREAKPOINT_SEARCHED = 255;

struct VMBreakpoint {
    uint32_t savedWord = 0;      // the instruction word the break word replaces
    uint8_t* address = nullptr;  // null: a free entry
    int32_t conditionSize = 0;
    const uint8_t* condition = nullptr;  // owned by the debugger side; null: unconditional
};

// `address` must be the start of an instruction of prepared bytecode (the debugger checks that
// against the code it knows before calling). A second breakpoint at one address keeps the first;
// a full table ignores it. Answers whether an entry holds the address afterwards.
bool VM_SetBreakpoint(uint8_t* address, int32_t conditionSize, const uint8_t* condition);
// Frees the entry holding the address (its word put back first when it is armed). Answers the
// entry's condition so that its owner can free it (null when none).
const uint8_t* VM_ClearBreakpoint(uint8_t* address);
VMBreakpoint* VM_FindBreakpoint(const uint8_t* address);
// Every entry free (break words put back first); each condition goes to `dropCondition`.
void VM_ClearBreakpoints(void (*dropCondition)(const uint8_t* condition));
// Writes the break word at every used entry, unless breakpoints are suspended or a run of the
// plain loop is under way (it would not recognise the word).
void VM_InsertBreakpointInstructions();
// Writes each used entry's saved word back.
void VM_RestoreBreakpointInstructions();
void VM_SetBreakpointsSuspended(bool on);
int32_t VM_BreakpointCount();
const VMBreakpoint* VM_BreakpointTable();

// ----- the debugger's services and state -----

struct VMDebugHooks {
    // The pause loop at a break; answers 1 when a step was asked for.
    int32_t (*waitWhilePaused)() = nullptr;
    // The per-frame service, also run by the checking loop's time poll.
    void (*update)() = nullptr;
    // Evaluates a breakpoint's condition into `result`; true when the evaluation raised an error.
    bool (*evaluateCondition)(const uint8_t* condition, int32_t size, RValue* result) = nullptr;
    // The profiler's pause switch (timing records stop while the game is held).
    void (*setProfilerPaused)(bool on) = nullptr;
};
void VM_SetDebugHooks(const VMDebugHooks& hooks);
const VMDebugHooks& VM_DebugHooks();

// Attached: every run goes through the checking loop. Set while a debugger connection exists.
void VM_SetDebuggerAttached(bool on);
// In line: every run asks it once.
extern bool g_VMDebuggerAttached;
inline bool VM_DebuggerAttached() { return g_VMDebuggerAttached; }
// The time of the debugger's last service (microseconds), read by the checking loop's time poll.
void VM_SetDebugServiceTime(uint64_t microseconds);

// Step modes: 0 into (the next line anywhere), 1 over (the next line at this depth or shallower),
// 2 out (a shallower line of other code); -1 none.
void VM_StartStep(int32_t mode);
void VM_ClearStep();
int32_t VM_StepMode();
// The debugger's pause request: the next instruction the checking loop runs breaks.
void VM_RequestPause();

// The texts of the "ds" operands of the code block being evaluated (null: none); the table
// belongs to the caller and must outlive the evaluation.
void VM_SetDebugStrings(const std::vector<std::string>* texts);
const char* VM_DebugString(uint32_t index);

// ----- the running calls, for the call-stack and state replies -----

// One call of a run: its code, position, self and other, arguments and Locals object.
struct VMDebugCall {
    const uint8_t* codeStart = nullptr;  // the first instruction of its bytecode
    const CCode* code = nullptr;
    int32_t position = 0;
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    int32_t argumentCount = 0;
    const RValue* arguments = nullptr;
    JXScriptObject* locals = nullptr;
    bool contextHeader = false;  // the state of an outer run itself (not one of its frames)
};
// The calls of `ctx` and of each outer run, in the order of the call-stack reply: the given run's
// frames (innermost first, at most 100 per run), then per outer run its own state and its frames.
std::vector<VMDebugCall> VM_DebugCalls(VMExecContext* ctx);
// The current run's own call (the innermost): false when no run is under way.
bool VM_DebugCurrentCall(VMDebugCall* out);
// The call depth as steps count it: the sum over the runs of depth + 1.
int32_t VM_DebugDepth();
