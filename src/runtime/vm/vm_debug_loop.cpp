// vm_debug_loop.cpp - the checking loop: the runs of a game with a debugger attached. Every
// instruction is read from the code bytes (so that break words are seen) and run through its
// routine; before it, the debugger's time poll and the step and pause requests are honoured.
// The plain loop (vm_exec.cpp) stays free of all of this.
#include <cstring>

#include "runtime/script/script_exception.h"
#include "runtime/support/timing.h"
#include "runtime/vm/vm.h"
#include "runtime/vm/vm_debug.h"
#include "runtime/vm/vm_internal.h"

namespace {

// The time poll: every this many instructions, the debugger is served when its last service is
// older than the interval.
constexpr int32_t kPollInstructions = 20000;
constexpr uint64_t kPollIntervalMicros = 500000;

struct StepState {
    int32_t mode = -1;
    const char* source = nullptr;
    int32_t line = -1;
    int32_t depth = 0;
};
StepState g_step;
bool g_pauseRequest = false;
int32_t g_polledInstructions = 0;
uint64_t g_lastService = 0;

int32_t LineAt(const VMExecContext* ctx, int32_t position) {
    const VMDebugPair* pair = VM_FindDebugEntry(ctx->debugInfo, position);
    return pair ? VM_LineOfDebugEntry(pair, ctx->source, nullptr) : -1;
}

bool HasSource(const VMExecContext* ctx) { return ctx->source && ctx->source[0]; }

// Whether the step asked for is due at the instruction at `position`.
bool StepDue(const VMExecContext* ctx, int32_t position) {
    if (!HasSource(ctx)) return false;
    const int32_t line = LineAt(ctx, position);
    if (ctx->source == g_step.source && line == g_step.line) return false;
    if (g_step.mode == 0) return true;
    const bool shallower = VM_DebugDepth() <= g_step.depth;
    if (g_step.mode == 2) return shallower && ctx->source != g_step.source;
    return shallower;
}

void PollDebugger() {
    if (++g_polledInstructions <= kPollInstructions) return;
    g_polledInstructions = 0;
    const uint64_t now = Timing_Time();
    if (now - g_lastService > kPollIntervalMicros && VM_DebugHooks().update) VM_DebugHooks().update();
}

// The fields that follow from the bytecode, written once at entry (a run's common entry leaves
// them for the loop to fill).
void SyncFields(VMExecContext* ctx) {
    VMBuffer* bytecode = ctx->bytecode;
    if (!bytecode->routines) bytecode->Prepare();
    ctx->codeBytes = bytecode->code;
    ctx->end = bytecode->length;
    ctx->routines = reinterpret_cast<VMRoutine*>(bytecode->routines);
    ctx->offsetMap = bytecode->offsetMap;
    if (ctx->code) VM_TakeCodeNames(ctx, ctx->code);
}

}  // namespace

void VM_SetDebugServiceTime(uint64_t microseconds) { g_lastService = microseconds; }

void VM_StartStep(int32_t mode) {
    VMExecContext* ctx = VM_CurrentContext();
    g_step = StepState{};
    if (!ctx) return;  // no code runs: nothing to step through
    g_step.mode = mode;
    g_step.source = ctx->source;
    g_step.line = LineAt(ctx, ctx->currentPosition);
    g_step.depth = VM_DebugDepth();
}

void VM_ClearStep() {
    g_step = StepState{};
    g_pauseRequest = false;
}

int32_t VM_StepMode() { return g_step.mode; }
void VM_RequestPause() { g_pauseRequest = true; }

uint8_t* VM_ExecLoopChecked(VMExecContext* ctx, uint8_t* sp) {
    static const bool kNoException = false;
    const bool* pending = g_VMScriptHooks.exceptionPending ? g_VMScriptHooks.exceptionPending : &kNoException;
    ctx->checked = true;
    if (!ctx->codeBytes) SyncFields(ctx);
    for (;;) {
        if (ctx->position >= ctx->end) {
            if (ctx->depth <= 0) return sp;
            // Running off the end of a called script returns the real 0 to the caller.
            sp = VM_PopCallFrame(sp, ctx);
            sp = VM_PushReal(sp, 0.0);
            continue;
        }
        const int32_t pos = ctx->position;
        const int32_t index = ctx->instructionIndex;
        uint32_t word = VM_Load<uint32_t>(ctx->codeBytes + pos);
        PollDebugger();
        ctx->currentPosition = pos;
        if ((g_step.mode >= 0 && StepDue(ctx, pos)) || g_pauseRequest) {
            word = VM_STEP_BREAK_WORD;
            g_pauseRequest = false;
            g_step.mode = -1;
        }
        ctx->position = pos + VM_InstructionSize(word);
        ctx->instructionIndex = index + 1;
        const bool breakWord = VM_OpcodeByte(word) == 0xFF && (word & 0xFFFF) == 0;
        g_VMCurrent = ctx;
        sp = (breakWord ? DoPopNull : ctx->routines[index])(word, sp, ctx->codeBytes + pos + 4, ctx);
        g_VMCurrent = ctx;
        if (*pending) {
            ScriptExceptionState& state = JS_Exception();
            if (ctx == state.catchContext) {
                VM_AbandonWithRecords(ctx, static_cast<const uint8_t*>(state.catchStackTop));
                sp = static_cast<uint8_t*>(state.catchStackTop) - 16;
                RValue copy;
                Value_CopyConstruct(&copy, &state.current);
                VM_StoreValue(sp, copy);
                state.pending = false;
            } else {
                VM_AbortRun(ctx);
            }
        }
        if (sp < ctx->stackBlock + VM_STACK_GUARD) {
            uint8_t* grown = VM_GrowAtGuard(sp, ctx);
            if (!grown) return sp;
            sp = grown;
        }
    }
}
