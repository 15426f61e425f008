// vm_debug.cpp - the breakpoint table, the break of a breakpoint or step, the step state and the
// walk over the running calls (see vm_debug.h).
#include "runtime/vm/vm_debug.h"

#include <cstring>

#include "runtime/support/error.h"
#include "runtime/support/seam_registry.h"
#include "runtime/vm/vm.h"
#include "runtime/vm/vm_internal.h"

namespace {

VMBreakpoint g_breakpoints[VM_BREAKPOINT_SLOTS];
bool g_breakpointsSuspended = false;
Seam<VMDebugHooks> g_debugHooks{"VM_SetDebugHooks"};
const std::vector<std::string>* g_debugStrings = nullptr;

// Whether every run under way goes through the checking loop: only that loop knows the break
// word, so none is written while a plain-loop run could meet it.
bool AllRunsChecked() {
    for (VMExecContext* c = VM_CurrentContext(); c; c = c->outer)
        if (!c->checked) return false;
    return true;
}

bool IsBreakWord(uint32_t word) { return VM_OpcodeByte(word) == 0xFF && (word & 0xFFFF) == 0; }

}  // namespace

bool g_VMDebuggerAttached = false;

// ----- the table -----

bool VM_SetBreakpoint(uint8_t* address, int32_t conditionSize, const uint8_t* condition) {
    if (!address) return false;
    if (VM_FindBreakpoint(address)) return true;
    for (int32_t i = 0; i < VM_BREAKPOINT_SEARCHED; ++i) {
        VMBreakpoint& b = g_breakpoints[i];
        if (b.address) continue;
        b.address = address;
        b.savedWord = VM_Load<uint32_t>(address);
        b.conditionSize = condition ? conditionSize : 0;
        b.condition = condition;
        return true;
    }
    return false;
}

VMBreakpoint* VM_FindBreakpoint(const uint8_t* address) {
    if (!address) return nullptr;
    for (int32_t i = 0; i < VM_BREAKPOINT_SEARCHED; ++i)
        if (g_breakpoints[i].address == address) return &g_breakpoints[i];
    return nullptr;
}

const uint8_t* VM_ClearBreakpoint(uint8_t* address) {
    VMBreakpoint* b = VM_FindBreakpoint(address);
    if (!b) return nullptr;
    // An armed entry gives its instruction back before it goes.
    if (IsBreakWord(VM_Load<uint32_t>(b->address))) VM_Store<uint32_t>(b->address, b->savedWord);
    const uint8_t* condition = b->condition;
    *b = VMBreakpoint{};
    return condition;
}

void VM_ClearBreakpoints(void (*dropCondition)(const uint8_t* condition)) {
    VM_RestoreBreakpointInstructions();
    for (VMBreakpoint& b : g_breakpoints) {
        if (b.condition && dropCondition) dropCondition(b.condition);
        b = VMBreakpoint{};
    }
}

void VM_InsertBreakpointInstructions() {
    if (g_breakpointsSuspended || !AllRunsChecked()) return;
    for (VMBreakpoint& b : g_breakpoints)
        if (b.address) VM_Store<uint32_t>(b.address, VM_BREAK_WORD);
}

void VM_RestoreBreakpointInstructions() {
    for (VMBreakpoint& b : g_breakpoints)
        if (b.address) VM_Store<uint32_t>(b.address, b.savedWord);
}

void VM_SetBreakpointsSuspended(bool on) { g_breakpointsSuspended = on; }

int32_t VM_BreakpointCount() {
    int32_t n = 0;
    for (const VMBreakpoint& b : g_breakpoints) n += b.address != nullptr;
    return n;
}

const VMBreakpoint* VM_BreakpointTable() { return g_breakpoints; }

// ----- services and switches -----

void VM_SetDebugHooks(const VMDebugHooks& hooks) { g_debugHooks = hooks; }
const VMDebugHooks& VM_DebugHooks() { return g_debugHooks; }
void VM_SetDebuggerAttached(bool on) { g_VMDebuggerAttached = on; }

void VM_SetDebugStrings(const std::vector<std::string>* texts) { g_debugStrings = texts; }
const char* VM_DebugString(uint32_t index) {
    return g_debugStrings && index < g_debugStrings->size() ? (*g_debugStrings)[index].c_str() : nullptr;
}

// ----- the break -----

uint8_t* VM_DebugBreak(uint32_t, uint8_t* sp, VMExecContext* ctx) {
    // Without a debugger a break word is the code's own and does nothing; only a checked run
    // (its fields always in step) meets ours.
    if (!g_VMDebuggerAttached || !ctx->checked || !ctx->codeBytes) return sp;
    const int32_t at = ctx->currentPosition;
    uint8_t* address = const_cast<uint8_t*>(ctx->codeBytes) + at;
    bool stop = true;
    if (const VMBreakpoint* b = VM_FindBreakpoint(address); b && b->condition && g_debugHooks.evaluateCondition) {
        RValue value;
        Value_InitUndefined(&value);
        const bool failed = g_debugHooks.evaluateCondition(b->condition, b->conditionSize, &value);
        // A condition that fails stops the game as well: the user wants to see why.
        stop = failed || (value.Kind() == KIND_NUMBER || value.Kind() == KIND_BOOL ? value.val > 0.5 : false);
        Value_Free(&value);
        g_ErrorState.pending = false;
    }
    if (stop && g_debugHooks.setProfilerPaused) g_debugHooks.setProfilerPaused(true);
    // Back onto the break word: the instruction under it runs now.
    ctx->position = at;
    VM_RestoreBreakpointInstructions();
    if (stop && g_VMDebuggerAttached && g_debugHooks.waitWhilePaused) g_debugHooks.waitWhilePaused();
    const uint32_t word = VM_Load<uint32_t>(ctx->codeBytes + at);
    if (IsBreakWord(word) || ctx->aborted || ctx->position != at) {
        // A break word that is the code's own (not one of ours), or a run ended while it was held:
        // nothing more to run here.
        if (ctx->position == at) ctx->position = at + VM_InstructionSize(word);
        VM_InsertBreakpointInstructions();
        return sp;
    }
    const int32_t index = at == 0 ? 0 : ctx->offsetMap[at / 4];
    ctx->position = at + VM_InstructionSize(word);
    ctx->instructionIndex = index + 1;
    g_VMCurrent = ctx;
    sp = ctx->routines[index](word, sp, ctx->codeBytes + at + 4, ctx);
    g_VMCurrent = ctx;
    VM_InsertBreakpointInstructions();
    return sp;
}

// ----- the running calls -----

namespace {

constexpr int32_t kFramesPerRun = 100;

const uint8_t* CodeStart(const VMBuffer* bytecode) { return bytecode ? bytecode->code : nullptr; }

// The frames of one run, innermost first: each names the caller's state at the call.
void AddFrames(VMExecContext* c, std::vector<VMDebugCall>* out) {
    int32_t n = 0;
    // The self and other of the level a frame returns from, walking outwards.
    CInstance* self = c->self;
    CInstance* other = c->other;
    for (uint8_t* f = c->frameBase; f && n < kFramesPerRun; ++n) {
        VMBuffer* bytecode = VM_FRAME_GET(f, bytecode);
        if (!bytecode) break;  // the run's base record
        VMDebugCall call;
        call.codeStart = CodeStart(bytecode);
        call.code = VM_FRAME_GET(f, code);
        call.position = static_cast<int32_t>(VM_FRAME_GET(f, position));
        // A lean frame keeps no other, and no self unless the call changed it: the callee ran
        // with its caller's.
        if (VM_FrameKeepsSelf(f)) self = VM_FRAME_GET(f, self);
        if (!VM_IsLeanFrame(f)) other = VM_FRAME_GET(f, other);
        call.self = self;
        call.other = other;
        call.argumentCount = static_cast<int32_t>(VM_FRAME_GET(f, argumentCount));
        call.arguments = call.argumentCount > 0 ? VM_CallerArgumentBlock(f) : nullptr;
        call.locals = VM_FRAME_GET(f, locals);
        out->push_back(call);
        f = VM_CallerFrameBase(f);
    }
}

VMDebugCall OwnCall(VMExecContext* c, bool header) {
    VMDebugCall call;
    call.codeStart = c->bytecode ? c->bytecode->code : c->codeBytes;
    call.code = c->code;
    call.position = c->currentPosition;
    call.self = c->self;
    call.other = c->other;
    call.locals = c->locals;
    call.contextHeader = header;
    if (c == VM_CurrentContext()) {
        call.argumentCount = g_ScriptArguments.count;
        call.arguments = g_ScriptArguments.values;
    } else if (c->inner) {
        // An outer run's own arguments are those its inner run saved when it started.
        call.argumentCount = c->inner->callerArguments.count;
        call.arguments = c->inner->callerArguments.values;
    }
    return call;
}

}  // namespace

std::vector<VMDebugCall> VM_DebugCalls(VMExecContext* ctx) {
    std::vector<VMDebugCall> calls;
    for (VMExecContext* c = ctx; c; c = c->outer) {
        if (c != ctx) calls.push_back(OwnCall(c, true));
        AddFrames(c, &calls);
    }
    return calls;
}

bool VM_DebugCurrentCall(VMDebugCall* out) {
    VMExecContext* c = VM_CurrentContext();
    if (!c) return false;
    *out = OwnCall(c, false);
    return true;
}

int32_t VM_DebugDepth() {
    int32_t depth = 0;
    for (VMExecContext* c = VM_CurrentContext(); c; c = c->outer) depth += c->depth + 1;
    return depth;
}
