// vm.h - the bytecode interpreter's public face: start-up, running a code record, the bridges that
// compiled code calls (built-ins and scripts by index, with-statements), and the services that
// other subsystems plug in (message pump, script exceptions, the debugger's listing switch).
#pragma once

#include <cstdint>

class CCode;
class CInstance;
class CScript;
class JXObjectBase;
class JXScriptObject;
class VMBuffer;
struct RValue;
struct VMExecContext;
struct tagIConsole;

// Start-up: installs the interpreter as the runner of bytecode code records, registers its root
// source with the collector and empties the stack pool and the string handles. Shutdown frees them.
void VM_Init();
void VM_Shutdown();
// Forgets the runs in progress (their frames are gone: a process exit a host turned into an
// exception unwound them) and what they left pending with the collector; for the error path's
// exit and for a load of new code.
void VM_ForgetRuns();

// Runs one code record to its end (see the loop in vm_exec.cpp). `locals` is the caller's Locals
// object or null; `args` an array of `argc` values (copied, not consumed).
void VM_ExecuteCode(CCode* code, CInstance* self, CInstance* other, RValue* result, JXScriptObject* locals, int32_t argc,
                    RValue* args, int eventFlag, JXObjectBase* argumentsObject);

// The context of the run in progress (null when none runs).
VMExecContext* VM_CurrentContext();

// Compiled code's call of a built-in by table index: the arguments are copied (16 bytes each, no
// reference counting); result is released and set undefined first. Returns result.
RValue* VM_CallBuiltin(CInstance* self, CInstance* other, RValue* result, int32_t argc, int32_t index, RValue** args);
// Compiled code's call of a script by index: result becomes the real 0, then the script's compiled
// routine runs when it has one. No bytecode is run.
void VM_CallScriptIndex(CInstance* self, CInstance* other, RValue* result, int32_t argc, int32_t scriptIndex, RValue** args);

// With-statements of compiled code: count = begin; when count > 0 run the body and repeat it
// while next is true; end.
struct WithState {
    CInstance* savedSelf = nullptr;
    CInstance* savedOther = nullptr;
    CInstance** array = nullptr;
    CInstance** cursor = nullptr;
};
int32_t VM_WithBegin(WithState* state, CInstance** self, CInstance** other, int32_t target);
bool VM_WithNext(WithState* state, CInstance** self);
void VM_WithEnd(WithState* state, CInstance** self, CInstance** other);

// Code debug information: pairs {code offset, text position}, ascending by code offset.
struct VMDebugPair {
    int32_t codeOffset;
    int32_t textPosition;
};
const VMDebugPair* VM_FindDebugEntry(const VMBuffer* debugInfo, int32_t position);
// The 1-based line of a pair in the source text ("#line name N" directives renumber); -1 without a
// pair. With `name`, a "#line" directive's name token is stored there as a new heap copy (delete[]).
int32_t VM_LineOfDebugEntry(const VMDebugPair* pair, const char* source, char** name);
// The text of the pair's line (a buffer overwritten by the next call), or "<unknown source line>".
const char* VM_SourceLineText(const VMDebugPair* pair, const char* source);

// The listing of a bytecode, one line per instruction, on the console.
void VM_Disassemble(const char* codeName, const VMBuffer* buffer, tagIConsole* console);

// Switches of the trace print ("-trace") and the listing (no option sets it).
void VM_SetTrace(bool on);
bool VM_TraceOn();
void VM_SetListing(bool on);
// The profiler starts measuring: from here on every script call goes the routines' way, which
// opens the callee's marker (the calls the loop resolved and enters in place are resolved again,
// and refused while the profiler measures).
void VM_ProfilingStarted();

// Called every 4096 branches so long loops keep the window responsive (the process shell installs it).
using VMMessagePumpFn = void (*)();
void VM_SetMessagePump(VMMessagePumpFn fn);
VMMessagePumpFn VM_MessagePump();

// What the interpreter needs of the script object core's exceptions. Without hooks a thrown error
// is reported through the error path like any other interpreter error.
struct VMScriptHooks {
    // Raise a TypeError (kind 0) or ReferenceError (kind 1) with the text; sets the pending flag.
    void (*throwError)(int kind, const char* text) = nullptr;
    // Set while an exception is pending; the loop leaves the run when it is.
    const bool* exceptionPending = nullptr;
};
void VM_SetScriptHooks(const VMScriptHooks* hooks);
// Joins the interpreter to the script object core: the exception dispatcher's unwinder over the
// interpreter's contexts and frames, the error and pending-flag hooks, the script-function runner
// and the Locals capture of function values. Remove undoes it.
void VM_InstallScriptCore();
void VM_RemoveScriptCore();

// The switch of the "VMBadRefsIgnore" / "VMBadRefsCrash" debug events.
void VM_SetBadRefsIgnored(bool on);

// Limits of the guards (exposed for tests): the largest value stack of a run and the deepest
// nesting of runs started from built-ins.
constexpr int32_t VM_MAX_STACK_BYTES = 64 * 1024 * 1024;
constexpr int32_t VM_MAX_NESTED_RUNS = 200;

// Registration of the interpreter's built-ins (debug_get_callstack).
void Builtins_RegisterVM();
