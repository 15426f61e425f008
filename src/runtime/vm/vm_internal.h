// vm_internal.h - what the interpreter's files share: the context of one run, the routine form,
// unaligned stack access, string handles, call frames and the routine declarations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/code/code.h"
#include "runtime/code/code_format.h"
#include "runtime/code/script.h"
#include "runtime/code/variable_names.h"
#include "runtime/code/variables.h"
#include "runtime/gc/gc.h"
#include "runtime/instance/instance.h"
#include "runtime/object/object.h"
#include "runtime/object/script_ref.h"
#include "runtime/object/variable_map.h"
#include "runtime/value/value.h"
#include "runtime/value/value_ops.h"
#include "runtime/vm/vm.h"
#include "runtime/vm/vm_opcodes.h"
#include "runtime/support/seam_registry.h"

class CCode;
class CInstance;
class JXObjectBase;
class VMBuffer;
// One instruction's shape in the loop (VMFastOp), as the prepared code keeps it (VMBuffer::fastOps).
using VMShape = uint16_t;

// Every instruction routine: (instruction word, stack top, operand address, context) -> new top.
using VMRoutine = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx);

// A with-record of the running context as the exception path needs it: where the record ends (as
// a distance from the block end), the call depth that made it, what it restores and its instance
// array (many form). A record cut off the stack by a caught exception is ended through its mark.
struct VMWithMark {
    int64_t endFromBlockEnd;
    int32_t depth;
    CInstance* savedSelf;
    CInstance* savedOther;
    CInstance** array;
};

struct VMExecContext {
    VMExecContext* inner = nullptr;
    VMExecContext* outer = nullptr;
    uint8_t* stackBlock = nullptr;
    int32_t localsGiven = 0;  // 1: the Locals object belongs to the caller
    // Set by VM_AbortRun: the run ended where it stood, its stack holding whatever the interrupted
    // instruction left (no result to read there).
    bool aborted = false;
    // The position when the run was first stopped: the instruction ending there is the one that
    // was running at the level the stop left current (a call's, when the stop unwound frames).
    int32_t stoppedPosition = -1;
    // Run by the checking loop (a debugger is attached): it recognises break words.
    bool checked = false;
    // Always a plain record (VM_NewLocalsObject) or null.
    JXScriptObject* locals = nullptr;
    // The emptied Locals records the loop's returns kept for the calls it enters next, the last
    // kept first (linked through their pool links, `spareCount` of them): a call takes the first
    // without the cache's lists when its slot count fits (see VM_TakeSpareLocals), so that a loop
    // of calls and a recursion alike enter and leave their scripts on the same few records. Back to
    // the cache when the run ends.
    JXScriptObject* spareLocals = nullptr;
    int32_t spareCount = 0;
    // The profiler's markers this run's script calls opened and their returns have not closed yet
    // (calls made while the profiler measures, each under a full frame).
    int32_t profileMarks = 0;
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    const uint8_t* codeBytes = nullptr;
    uint8_t* frameBase = nullptr;
    VMBuffer* bytecode = nullptr;
    const char* name = "";
    // The code entry whose name, source and debug information the three fields around hold (null
    // when they were set by hand): a call frame keeps it for the return.
    const CCode* code = nullptr;
    VMBuffer* debugInfo = nullptr;
    const char* source = nullptr;
    int32_t stackSize = 0;
    int32_t position = 0;
    int32_t instructionIndex = 0;
    int32_t depth = 0;
    int32_t end = 0;
    int32_t currentPosition = 0;
    VMRoutine* routines = nullptr;
    int32_t* offsetMap = nullptr;
    // The process-wide argument state of the run that started this one, restored when it ends.
    // While this run goes on, that run's frames keep their argument state here.
    ScriptArguments callerArguments{};
    // The open with-records, innermost last.
    std::vector<VMWithMark> withMarks;
};

// ----- unaligned stack access: entries are packed back to back in their own widths -----
template <typename T>
inline T VM_Load(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename T>
inline void VM_Store(void* p, T v) {
    std::memcpy(p, &v, sizeof v);
}
// Value entries move as two 8-byte halves (payload, flags and kind): a 16-byte load of an entry
// just written by narrower stores cannot be forwarded from the store buffer and stalls, and the
// hot routines write and read back the same entries instruction after instruction.
inline RValue VM_LoadValue(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    uint64_t payload, tag;
    std::memcpy(&payload, b, 8);
    std::memcpy(&tag, b + 8, 8);
    RValue v;
    std::memcpy(static_cast<void*>(&v), &payload, 8);
    v.flags = static_cast<uint32_t>(tag);
    v.kind = static_cast<uint32_t>(tag >> 32);
    return v;
}
inline void VM_StoreValue(void* p, const RValue& v) {
    auto* b = static_cast<uint8_t*>(p);
    uint64_t payload;
    std::memcpy(&payload, static_cast<const void*>(&v), 8);
    const uint64_t tag = static_cast<uint64_t>(v.flags) | (static_cast<uint64_t>(v.kind) << 32);
    std::memcpy(b, &payload, 8);
    std::memcpy(b + 8, &tag, 8);
}
// The kind word of the value entry at p, read as the upper half of the 8-byte word the loop's
// pushes write it in (VM_StoreValue): a 4-byte read of that half is not forwarded from the store
// and waits until the store reaches the cache, which is where the next instruction, a call or a
// return reads the entry it was just given.
inline uint32_t VM_EntryKind(const void* p) {
    uint64_t tag = VM_Load<uint64_t>(static_cast<const uint8_t*>(p) + 8);
    // Kept whole: left to itself the compiler narrows the load and the shift back into the 4-byte
    // read of the kind this is here to avoid.
    asm("" : "+r"(tag));
    return static_cast<uint32_t>(tag >> 32);
}
// A number stored into a slot that keeps its flags (as the general store of a number over a
// number leaves them): the payload and the kind word, the flags word untouched.
inline void VM_StoreNumberKeepingFlags(void* slot, double d) {
    auto* b = static_cast<uint8_t*>(slot);
    const uint32_t kind = KIND_NUMBER;
    std::memcpy(b, &d, 8);
    std::memcpy(b + 12, &kind, 4);
}
// A computed number (no property flags) at p over a value entry whose kind is already a number's:
// its flags and kind word cleared as one 8-byte word, the width the entry's next read takes.
inline void VM_StoreComputedNumber(void* p, double d) {
    static_assert(KIND_NUMBER == 0, "a number's kind word is 0");
    auto* b = static_cast<uint8_t*>(p);
    const uint64_t tag = 0;
    std::memcpy(b, &d, 8);
    std::memcpy(b + 8, &tag, 8);
}
// Value_NeedsRelease of the value entry at p, its kind read as VM_EntryKind reads it.
inline bool VM_EntryNeedsRelease(const void* p) {
    RValue probe;
    probe.kind = VM_EntryKind(p);
    return Value_NeedsRelease(&probe);
}
inline uint8_t* VM_PushReal(uint8_t* sp, double d) {
    RValue v;
    v.val = d;
    v.flags = 0;
    v.kind = KIND_NUMBER;
    sp -= 16;
    VM_StoreValue(sp, v);
    return sp;
}
// Releases the value entry at p and leaves it undefined.
void VM_ReleaseEntry(void* p);
// The barrier of an object value copied onto the stack, against the current context (the
// collector is on): out of line, so that the copy's words stay in registers across it.
void VM_ObjectCopyBarrier(JXObjectBase* obj);
// A copy of the object value at `src` stored at `to`, as Value_CopyConstruct makes it, in line for
// the loop's pushes of objects and methods. Moved as the two 8-byte words the entries are read
// back as: a copy taken apart into its fields is spilled around the barrier's call and read back
// wider than it was stored, which stalls every such push.
inline void VM_StoreObjectCopy(void* to, const RValue* src) {
    uint64_t payload, tag;
    std::memcpy(&payload, static_cast<const void*>(src), 8);
    std::memcpy(&tag, reinterpret_cast<const uint8_t*>(src) + 8, 8);
    auto* b = static_cast<uint8_t*>(to);
    std::memcpy(b, &payload, 8);
    std::memcpy(b + 8, &tag, 8);
    if (g_GCBarrierOn && payload) [[unlikely]]
        VM_ObjectCopyBarrier(reinterpret_cast<JXObjectBase*>(static_cast<uintptr_t>(payload)));
}

// ----- strings on the stack: a 4-byte handle standing for a StringRecord reference -----
// A handle with this bit names text k of the code's string table (CodeChunks_StringRecord) and
// holds no reference: the table keeps the record while the code is loaded, which outlasts every
// run and so every stack entry. The loop's push.s pushes one: a constant text then costs no
// record, and its drop nothing; a value taken from it shares the table's record.
constexpr uint32_t VM_CONSTANT_TEXT_HANDLE = 0x80000000u;
inline uint32_t VMString_Constant(uint32_t k) { return VM_CONSTANT_TEXT_HANDLE | k; }
// Takes over the caller's reference; a null record gets handle 0.
uint32_t VMString_Put(StringRecord* rec);
// Gives the reference back to the caller and frees the handle (a constant's: a new reference).
StringRecord* VMString_Take(uint32_t handle);
// The record a handle stands for, no reference given.
StringRecord* VMString_Peek(uint32_t handle);
// Drops the entry's reference and frees the handle.
void VMString_Drop(uint32_t handle);
// A value entry made from a string entry (the reference moves into the value).
void VMString_ToValue(uint32_t handle, RValue* out);
void VMString_Reset();

// ----- call frames: written below the arguments of an interpreted call, 8-byte words -----
// Three forms. A full frame (returnIndex -1, VM_CallScript and the routines' calls) keeps every
// word. A lean frame (the loop's own calls of scripts, returnIndex the caller's next instruction)
// leaves out what the return can tell without it: self and other (the callee ran with the
// caller's, and only its own with-statements change them, whose first open record keeps them),
// and the caller's argument block (always just above the caller's frame, see
// VM_CallerArgumentBlock). A method frame (the loop's calls of function values, which run on
// their own self) is a lean frame that keeps the caller's self, its returnIndex the caller's next
// instruction as VM_FullFrameIndex(i).
struct VMCallFrame {
    int64_t position;        // caller's position (after the call)
    int64_t argumentCount;   // process-wide argument count before the call
    // The caller's frame base and argument block as distances from this frame: both lie in the
    // same stack block, so the distances hold when the block grows and moves. 0: no caller frame.
    int64_t frameBase;
    CInstance* self;
    CInstance* other;
    VMBuffer* bytecode;      // null: a frame popped without restoring
    const CCode* code;       // caller's code entry: its name, source and debug information
    void* tryRecord;         // filled by the script exceptions' try hooks
    int32_t localsGiven;
    int32_t returnIndex;     // instruction index at `position` (lean), VM_FullFrameIndex(index) (method) or -1 (full)
    JXScriptObject* locals;
    int64_t argumentBlock;
    // The caller's instruction handlers (VMBuffer::handlers or handlersChecked, as its Locals
    // object chose them) in a lean or method frame, which only the loop writes: its return takes
    // them up without choosing again. Also keeps the arguments above a frame on 16-byte steps of
    // the block.
    void* const* callerHandlers;
};
constexpr int32_t VM_FRAME_BYTES = static_cast<int32_t>(sizeof(VMCallFrame));
// The returnIndex word of a full frame whose caller resumes at instruction `index`, and back: both
// ways the same map (-2 - i), which keeps every such word below -1.
constexpr int32_t VM_FullFrameIndex(int32_t index) { return -2 - index; }
static_assert(VM_FRAME_BYTES == 96, "12 words of 8 bytes");

inline VMCallFrame VM_ReadFrame(const uint8_t* p) { return VM_Load<VMCallFrame>(p); }
inline void VM_WriteFrame(uint8_t* p, const VMCallFrame& f) { VM_Store(p, f); }
// One field of a frame in place. Calls and returns write and read the fields one by one: a frame
// built whole and copied in wider moves is read back through stores it cannot be forwarded from,
// and stalls on every call.
#define VM_FRAME_GET(p, field) VM_Load<decltype(VMCallFrame::field)>((p) + offsetof(VMCallFrame, field))
#define VM_FRAME_SET(p, field, value) \
    VM_Store<decltype(VMCallFrame::field)>((p) + offsetof(VMCallFrame, field), (value))
// The call paths keep their moves in the fields' own widths (see VM_FRAME_SET).
#if defined(__GNUC__) && !defined(__clang__)
#define VM_NARROW_MOVES __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define VM_NARROW_MOVES
#endif

// Takes up the name, source and debug information of a code entry.
inline void VM_TakeCodeNames(VMExecContext* ctx, const CCode* code) {
    ctx->code = code;
    ctx->debugInfo = code->debugInfo;
    ctx->source = code->source;
    ctx->name = code->name ? code->name : "";
}

// The caller's names back from a frame (a context made without a code entry keeps what it has).
inline void VM_RestoreCodeNames(VMExecContext* ctx, const uint8_t* frameAt) {
    if (const CCode* code = VM_FRAME_GET(frameAt, code))
        VM_TakeCodeNames(ctx, code);
    else
        ctx->code = nullptr;
}

// An interpreted call: writes the caller's full frame below the arguments at `sp` (the caller
// resumes at `returnPosition` of `callerCode`) and hands the arguments to the callee. Answers the
// frame.
[[gnu::always_inline]] VM_NARROW_MOVES inline uint8_t* VM_WriteCallFrame(VMExecContext* ctx, uint8_t* sp,
                                                                       int64_t returnPosition, VMBuffer* callerCode,
                                                                       int32_t argc) {
    uint8_t* frameAt = sp - VM_FRAME_BYTES;
    VM_FRAME_SET(frameAt, position, returnPosition);
    VM_FRAME_SET(frameAt, argumentCount, g_ScriptArguments.count);
    VM_FRAME_SET(frameAt, frameBase, ctx->frameBase ? ctx->frameBase - frameAt : 0);
    VM_FRAME_SET(frameAt, self, ctx->self);
    VM_FRAME_SET(frameAt, other, ctx->other);
    VM_FRAME_SET(frameAt, bytecode, callerCode);
    VM_FRAME_SET(frameAt, code, ctx->code);
    VM_FRAME_SET(frameAt, tryRecord, nullptr);
    VM_FRAME_SET(frameAt, localsGiven, ctx->localsGiven);
    VM_FRAME_SET(frameAt, returnIndex, -1);
    VM_FRAME_SET(frameAt, locals, ctx->locals);
    VM_FRAME_SET(frameAt, argumentBlock,
                 static_cast<int64_t>(reinterpret_cast<uintptr_t>(g_ScriptArguments.values) - reinterpret_cast<uintptr_t>(frameAt)));
    g_ScriptArguments.values = reinterpret_cast<RValue*>(sp);
    g_ScriptArguments.count = argc;
    ctx->frameBase = frameAt;
    return frameAt;
}
// The caller's frame base and argument block back from the frame at `frameAt`.
inline uint8_t* VM_CallerFrameBase(uint8_t* frameAt) {
    const int64_t distance = VM_FRAME_GET(frameAt, frameBase);
    return distance ? frameAt + distance : nullptr;
}
// A lean or method frame: no other and no argument block kept.
inline bool VM_IsLeanFrame(const uint8_t* frameAt) { return VM_FRAME_GET(frameAt, returnIndex) != -1; }
// A full or method frame: the caller's self kept.
inline bool VM_FrameKeepsSelf(const uint8_t* frameAt) { return VM_FRAME_GET(frameAt, returnIndex) < 0; }
// A running call's arguments lie just above its frame (a run's own above its base record): the
// caller of a lean frame finds its arguments there.
inline RValue* VM_CallerArgumentBlock(uint8_t* frameAt) {
    if (VM_IsLeanFrame(frameAt)) return reinterpret_cast<RValue*>(VM_CallerFrameBase(frameAt) + VM_FRAME_BYTES);
    // As integers: the block may be outside the stack (a context made by hand) or null.
    return reinterpret_cast<RValue*>(reinterpret_cast<uintptr_t>(frameAt) + static_cast<uintptr_t>(VM_FRAME_GET(frameAt, argumentBlock)));
}
// The loop's call: a lean frame (see VMCallFrame) below the arguments at `sp`, the caller resuming
// at `returnPosition`, instruction `returnIndex` (not negative) of `callerCode` on its handlers
// `callerHandlers`, or a method frame (returnIndex VM_FullFrameIndex of it, the caller's self written
// by the caller). The loop's contexts always have a frame base. Answers the frame.
[[gnu::always_inline]] VM_NARROW_MOVES inline uint8_t* VM_WriteLeanCallFrame(VMExecContext* ctx, uint8_t* sp,
                                                                           int64_t returnPosition, int32_t returnIndex,
                                                                           VMBuffer* callerCode, void* const* callerHandlers,
                                                                           int32_t argc) {
    uint8_t* frameAt = sp - VM_FRAME_BYTES;
    VM_FRAME_SET(frameAt, callerHandlers, callerHandlers);
    VM_FRAME_SET(frameAt, position, returnPosition);
    VM_FRAME_SET(frameAt, argumentCount, g_ScriptArguments.count);
    VM_FRAME_SET(frameAt, frameBase, ctx->frameBase - frameAt);
    VM_FRAME_SET(frameAt, bytecode, callerCode);
    VM_FRAME_SET(frameAt, code, ctx->code);
    VM_FRAME_SET(frameAt, tryRecord, nullptr);
    VM_FRAME_SET(frameAt, localsGiven, ctx->localsGiven);
    VM_FRAME_SET(frameAt, returnIndex, returnIndex);
    VM_FRAME_SET(frameAt, locals, ctx->locals);
    g_ScriptArguments.values = reinterpret_cast<RValue*>(sp);
    g_ScriptArguments.count = argc;
    ctx->frameBase = frameAt;
    return frameAt;
}
// VM_WriteCallFrame, taking up the callee's names (VM_CallScript).
[[gnu::always_inline]] inline uint8_t* VM_EnterCallFrame(VMExecContext* ctx, uint8_t* sp, int64_t returnPosition,
                                                         VMBuffer* callerCode, int32_t argc, const CCode* callee) {
    uint8_t* frameAt = VM_WriteCallFrame(ctx, sp, returnPosition, callerCode, argc);
    VM_TakeCodeNames(ctx, callee);
    return frameAt;
}

// ----- the process-wide interpreter state -----
extern VMExecContext* g_VMCurrent;
extern bool g_VMBadRefsIgnored;
extern Seam<VMScriptHooks> g_VMScriptHooks;
extern uint32_t g_VMBranchCounter;

// The loop of one run: runs the context's code until depth 0 ends; answers the stack top.
uint8_t* VM_ExecLoop(VMExecContext* ctx, uint8_t* sp);
// The loop's label of each shape (VM_FAST_SHAPE_END of them), the addresses preparation writes
// into VMBuffer::handlers.
void* const* VM_LoopLabels();
// Reports an entry point that is not the start of an instruction and ends the run.
[[gnu::noinline]] void VM_BadEntry(VMExecContext* ctx, int32_t position);
// Points the context at a bytecode position (routine array, offset map, instruction index).
inline void VM_SwitchCode(VMExecContext* ctx, VMBuffer* bytecode, int32_t position) {
    if (!bytecode->routines) bytecode->Prepare();
    ctx->bytecode = bytecode;
    ctx->codeBytes = bytecode->code;
    ctx->end = bytecode->length;
    ctx->routines = reinterpret_cast<VMRoutine*>(bytecode->routines);
    ctx->offsetMap = bytecode->offsetMap;
    ctx->position = position;
    // An entry point inside an instruction would pair one word with another's routine.
    if (position >= 0 && position < bytecode->length && !(position & 3)) {
        const int32_t index = bytecode->offsetMap[position / 4];
        ctx->instructionIndex = index;
        if (index == 0 && position != 0) VM_BadEntry(ctx, position);
    } else if (position >= bytecode->length && !(position & 3)) {
        ctx->instructionIndex = bytecode->instructionCount;
    } else {
        VM_BadEntry(ctx, position);
    }
}
// Moves to a byte offset of the running bytecode; a target that leaves the code entry or falls
// inside an instruction is reported and ends the run instead of jumping.
void VM_JumpTo(VMExecContext* ctx, int64_t target);
// The end of the run (a ret or exit at depth 0).
void VM_StopRun(VMExecContext* ctx);
// The end of the run on an error, in the middle of an instruction: as VM_StopRun, and the run
// leaves no result (its stack top is not the verified shape of any instruction boundary).
void VM_AbortRun(VMExecContext* ctx);
// Releases what a stopped run (VM_AbortRun) left between `sp` and its base record: the entries of
// every call level that its current instruction leaves in place (the verifier's model tells which
// bytes hold what), the arguments, Locals objects and try records of the call frames. The run's
// own arguments and its innermost Locals object stay for the run's end.
void VM_ReleaseStoppedStack(VMExecContext* ctx, uint8_t* sp);
// A script exception through the hooks, or an interpreter error without them.
void VM_Throw(VMExecContext* ctx, int kind, const char* format, ...) __attribute__((format(printf, 3, 4)));
bool VM_ExceptionPending();

// Whether a run or call of code with that many local slots needs a Locals object: code without
// locals has nothing to keep there (and nothing for a function value to capture), except under
// the generational option, where slot 0 holds the arguments object.
inline bool VM_CodeNeedsLocals(uint32_t localCount) { return localCount > 0 || g_CodeFormat.generational; }
// A call's Locals object is a record of the interpreter's own, out of the object registry: the
// collector meets it only as a root while its call runs (the interpreter's root source walks the
// contexts and frames), so making and freeing one touches neither the registry nor the
// generations. One that may outlive its call (a function value captured it, its code keeps it) is
// registered then (VM_KeepLocalsObject) and left to the collector. A freed record waits, its slots
// released and unset, in a small cache by slot count for the next call of that size.
struct VMLocalsCache {
    // Larger objects are made and freed each time; at most kDepth records wait per size (a deep
    // recursion unwinding does not keep its every level).
    static constexpr int32_t kMaxSlots = 64, kDepth = 32;
    JXScriptObject* head[kMaxSlots + 1] = {};
    int32_t count[kMaxSlots + 1] = {};
};
extern VMLocalsCache g_VMLocalsCache;
// A record made afresh (none of that size waiting); the freeing of one the cache does not take.
JXScriptObject* VM_MakeLocalsObject(int32_t slots);
void VM_DropLocalsObject(JXObjectBase* obj);
// Frees every waiting record (shutdown).
void VM_PurgeLocalsCache();

// The Locals object of a call: `slots` unset slots, class name "Locals", no outer scope,
// unregistered (see above).
inline JXScriptObject* VM_NewLocalsObject(int32_t slots) {
    if (static_cast<uint32_t>(slots) <= static_cast<uint32_t>(VMLocalsCache::kMaxSlots)) {
        if (JXScriptObject* obj = g_VMLocalsCache.head[slots]) {
            g_VMLocalsCache.head[slots] = static_cast<JXScriptObject*>(obj->poolLink);
            --g_VMLocalsCache.count[slots];
            obj->outerScope = nullptr;
            return obj;
        }
    }
    return VM_MakeLocalsObject(slots);
}
// The end of a call's Locals object: nothing for one a function value captured (the collector's
// now), back to the cache with its slots released and unset, or freed.
void VM_FreeLocalsObject(JXObjectBase* obj);
// Puts an emptied record of n slots (1..kMaxSlots) in front of its size's list.
[[gnu::always_inline]] inline void VM_CacheLocalsRecord(JXScriptObject* so, int32_t n) {
    so->flags = OBJECT_FLAG_EXTENSIBLE;
    so->poolLink = g_VMLocalsCache.head[n];
    g_VMLocalsCache.head[n] = so;
    ++g_VMLocalsCache.count[n];
}
// Whether a Locals record goes back to the cache: its call's own (not captured, hence not
// registered: VM_KeepLocalsObject marks a record captured before it registers it, and a live
// record's flags are never reset), 1..kMaxSlots slots and no map members (locals past its slots),
// room left in its size's list.
[[gnu::always_inline]] inline bool VM_LocalsRecordCacheable(const JXScriptObject* so) {
    const int32_t n = so->slotCount;
    return static_cast<uint32_t>(n - 1) < static_cast<uint32_t>(VMLocalsCache::kMaxSlots) &&
           !(so->flags & OBJECT_FLAG_CAPTURED) && !so->variableMap && g_VMLocalsCache.count[n] < VMLocalsCache::kDepth;
}
// The rest of a cacheable record's emptying from the first slot that holds a counted value on:
// each released and unset, the record cached.
void VM_ReleaseAndCacheLocals(JXScriptObject* so, RValue* from);
// The same without the caching: each slot from `from` on released and unset.
void VM_ReleaseLocalsFrom(JXScriptObject* so, RValue* from);
// Unsets a cacheable record's slots and caches it, in one pass; a counted value met hands the rest
// to VM_ReleaseAndCacheLocals (out of the loop, so the usual all-number pass calls nothing).
// n is at least 1 (VM_LocalsRecordCacheable). The slot count is read again for the cache rather
// than kept across the pass, which leaves the pass its registers.
[[gnu::always_inline]] inline void VM_EmptyAndCacheLocals(JXScriptObject* so, int32_t n) {
    RValue* v = so->slots;
    for (int32_t left = n;; ++v) {
        if (Value_NeedsRelease(v)) [[unlikely]]
            return VM_ReleaseAndCacheLocals(so, v);
        v->flags = 0;  // as a fresh slot: the next call's first number store keeps the slot's flags
        v->kind = KIND_UNSET;
        if (--left == 0) break;
    }
    VM_CacheLocalsRecord(so, so->slotCount);
}
// The most spare records a run keeps (a deep recursion unwinding does not keep its every level).
constexpr int32_t VM_SPARE_LOCALS_DEPTH = 32;
// The Locals object of a call the loop enters, of `slots` slots: the run's first spare record when
// it has that many (the usual case: a loop calling the same script, a recursion, scripts of one
// size), else as VM_NewLocalsObject gives one.
[[gnu::always_inline]] inline JXScriptObject* VM_TakeSpareLocals(VMExecContext* ctx, uint32_t slots) {
    JXScriptObject* const spare = ctx->spareLocals;
    if (spare && static_cast<uint32_t>(spare->slotCount) == slots) [[likely]] {
        ctx->spareLocals = static_cast<JXScriptObject*>(spare->poolLink);
        spare->outerScope = nullptr;  // the word the link shares
        --ctx->spareCount;
        return spare;
    }
    return VM_NewLocalsObject(static_cast<int32_t>(slots));
}
// Gives the run's spare records back to the cache (the run ends).
void VM_FreeSpareLocals(VMExecContext* ctx);
// The end of the Locals object of a call returning in the loop (the call owns it): emptied and
// kept first among the run's spares (VM_TakeSpareLocals), without the cache's checks and lists,
// when the run keeps fewer than VM_SPARE_LOCALS_DEPTH and the record is the call's own (not
// captured: a captured record is the collector's) with no map members (locals past its slots);
// VM_FreeLocalsObject otherwise. Out of line: in line at each of the loop's returns it costs every
// return registers, also those of calls without a Locals object.
void VM_EndCallLocals(VMExecContext* ctx, JXScriptObject* so);
// A Locals object that outlives its call (captured, or kept by its code): registered, so that the
// collector frees it once nothing reaches it, and never freed by the call.
void VM_KeepLocalsObject(JXObjectBase* obj);
// The locals a call gives the code it enters when the caller passes none: a fresh object the call
// owns, or none at all for code that keeps nothing there (`noLocals`, or no slots to fill).
inline void VM_GiveCallLocals(VMExecContext* ctx, bool noLocals, uint32_t localCount) {
    if (noLocals || !VM_CodeNeedsLocals(localCount)) {
        ctx->locals = nullptr;
        ctx->localsGiven = 1;
    } else {
        ctx->locals = VM_NewLocalsObject(static_cast<int32_t>(localCount));
        ctx->localsGiven = 0;
    }
}

// Whether a code may look at its call's Locals object other than through local slots of its own
// (the scope chain, an outer call's arguments, a closure it makes); found once per bytecode.
bool VM_CodeReadsScope(VMBuffer* bytecode);
// Whether it may look past the slots of its own (the scope chain, an outer call's arguments, a
// closure it makes): a Locals object of its own slots alone would not do for it.
bool VM_CodeLooksPastLocals(VMBuffer* bytecode);
// The callee of the call.v at `sp` (the function value on top, the self value under it, then `n`
// arguments) when the loop may enter it in place: a script function value without bound
// arguments or arguments still to add up to its length, whose prepared code starts at its
// beginning and needs no Locals object. *self the object it runs on. Null for every other call.
CCode* VM_InPlaceValueCallee(const uint8_t* sp, int32_t n, JXObjectBase** self);
// VM_InPlaceValueCallee for the call.v site whose memo is `memo` (VMCallTarget): an answered call
// finds its callee, code and Locals slot count in the memo, which keeps them for the next call
// when the value's member shape allows (otherwise, and when the call is not entered in place, the
// memo answers no next call).
CCode* VM_ResolveValueCall(const uint8_t* sp, int32_t n, JXObjectBase** self, VMCallTarget* memo);
// Whether a value of that kind stands for an object a call may run on (an object or a pointer):
// one test of a bit per kind.
[[gnu::always_inline]] inline bool VM_IsSelfKind(uint32_t kind) {
    static_assert(KIND_OBJECT < 32 && KIND_PTR < 32, "the kinds fit a 32-bit set");
    constexpr uint32_t kSelfKinds = 1u << KIND_OBJECT | 1u << KIND_PTR;
    return kind < 32 && ((kSelfKinds >> kind) & 1u);
}
// The object the call.v at `sp` runs its callee on when the site's memo answers for the call: a
// function value of the script the site entered last (memo->code), built alike (the member shape
// seen, "length" where it was and not above the n arguments), with no native routine and no bound
// arguments, on an object: the one the value was bound to, else the one the call names, and the
// named value holding no count. Null otherwise (VM_ResolveValueCall then decides). The answer is
// the only value the loop keeps: the callee and its code come from the memo.
[[gnu::always_inline]] inline JXObjectBase* VM_MemoValueSelf(const uint8_t* sp, int32_t n, const VMCallTarget* memo) {
    if ((VM_EntryKind(sp) & KIND_MASK) != KIND_OBJECT) return nullptr;
    JXObjectBase* const obj = VM_Load<JXObjectBase*>(sp);
    if (!obj || obj->objectKind != OBJECT_KIND_FUNCTION) return nullptr;
    const auto* fn = static_cast<const CScriptRef*>(obj);
    // An unresolved memo has names 0, which the stamp never has; the stamp moves with the script
    // table's generation too, so the one compare covers the callee's binding and "length"'s id.
    // Under the generational option every call has a Locals object (none is entered in place).
    if (fn->script != memo->script || memo->names != g_CodeVariableMapStamp || fn->nativeRoutine ||
        (fn->flags & OBJECT_FLAG_BOUND_ARGUMENTS) || g_CodeFormat.generational)
        return nullptr;
    // No member map (and none pending, see bornLengthSlot): no "length", as the memo knows.
    const CVariableMap* map = fn->variableMap;
    if ((map ? static_cast<const void*>(map->Shape()) : nullptr) != memo->lengthShape || (!map && fn->bornLengthSlot >= 0))
        return nullptr;
    if (memo->lengthPosition >= 0) {
        const RValue* length = map->ValueAtPosition(memo->lengthPosition);
        if (length->Kind() == KIND_NUMBER && length->val > n) return nullptr;
    }
    // Self: the object the function value was bound to, else the one the call names. The named
    // value is consumed by the call: one that holds a count (a pointer, or anything under a bound
    // self) is the look-up's to refuse, so an object is all this path takes.
    // The payload asked first: a function value's unbound self is unset, whose payload is 0.
    const RValue& bound = fn->boundSelf;
    if (bound.obj && VM_IsSelfKind(bound.Kind())) [[unlikely]]
        return VM_EntryNeedsRelease(sp + 16) ? nullptr : bound.obj;
    JXObjectBase* const named = VM_Load<JXObjectBase*>(sp + 16);
    return (VM_EntryKind(sp + 16) & KIND_MASK) == KIND_OBJECT ? named : nullptr;
}

// Frames (vm_call.cpp).
uint8_t* VM_CallScript(CScript* script, int32_t argc, uint8_t* sp, VMExecContext* ctx, JXScriptObject* locals,
                       JXObjectBase* argumentsObject);
uint8_t* VM_PopCallFrame(uint8_t* sp, VMExecContext* ctx);
// The profiler's marker of a called script's code, opened as its call enters it (counted in the
// run's profileMarks), and the last one closed as its frame is popped; a stopped run closes those
// its stop left open (vm_profile.cpp).
void VM_OpenCallMark(VMExecContext* ctx, const CCode* code);
void VM_CloseCallMark(VMExecContext* ctx);
void VM_CloseCallMarks(VMExecContext* ctx);
// Grows the block when fewer than 1024 bytes remain; null (after the report) past the largest stack.
uint8_t* VM_EnsureStack(uint8_t* sp, VMExecContext* ctx);
// The same for an instruction that pushes `bytes` at once: grows until they fit above the margin.
uint8_t* VM_EnsureStackRoom(uint8_t* sp, VMExecContext* ctx, int64_t bytes);
// Room both loops keep free below the stack top: the largest push of one instruction, and the
// space a call checks for before it writes a frame.
constexpr int32_t VM_STACK_GUARD = 512;
// A push of the running instruction reached the guard (what it wrote lies inside it): the block
// grows as it does at a call, and the run goes on at the answer; past the largest stack the growth
// reports the overflow, stops the run and answers null. A call entered with little room left runs
// code whose own entries need more than that room. Both loops, the plain and the checking one,
// meet the guard this way; the context's position is already past the instruction.
uint8_t* VM_GrowAtGuard(uint8_t* sp, VMExecContext* ctx);
// A grown stack block (cleared), known to shutdown until it is given back.
uint8_t* VM_NewStackBlock(size_t size);
// Gives a stack block back: pool blocks to the pool, grown ones to the heap.
void VM_ReturnStackBlock(uint8_t* block, int32_t size);

// Instance selection of the with-statements (vm_with.cpp): live instances of a target in visiting
// order; false when the target selects by a rule other than collection.
// The with-records a caught exception cut off the stack (those ending at or below `catchTop`) are
// ended: their arrays freed and, for the handler's own call, self and other restored.
void VM_AbandonWithRecords(VMExecContext* ctx, const uint8_t* catchTop);
// The records of the call at `depth` and deeper end with it (a return from inside a with).
void VM_DropWithRecords(VMExecContext* ctx, int32_t depth);
void VM_CollectInstances(int32_t target, void (*add)(CInstance*, void*), void* context);
// pushenv's word: the target is an object value on the stack (not an int32). popenv's type of an
// early exit (a break or return out of the with), which ends the record without another pass.
constexpr uint32_t VM_WITH_OBJECT_VALUE_BIT = 1u << 23;
constexpr uint32_t VM_WITH_EARLY_EXIT_TYPE = 0xF0;
// The loop's pushenv of an int32 target that selects one instance without a search: self, other
// or a live instance by its id (the record and its mark made as the routine makes them). Null,
// with nothing changed, for every other target.
uint8_t* VM_PushEnvSingle(uint8_t* sp, VMExecContext* ctx);
// The loop's popenv of a one-instance record on top (the with's end): self and other restored,
// the mark ended. Null, with nothing changed, for every other record.
uint8_t* VM_PopEnvSingle(uint8_t* sp, VMExecContext* ctx);
bool VM_InstanceIsLive(const CInstance* inst);

// The routines. The generated table covers every opcode; the prepared ones are chosen by VMBuffer::Prepare.
#define VM_DECLARE_ROUTINE(byte, mnemonic, routine) \
    uint8_t* routine(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx);
VM_OPCODE_LIST(VM_DECLARE_ROUTINE)
#undef VM_DECLARE_ROUTINE
uint8_t* DoPopLocalFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx);
uint8_t* DoConvIntToVar(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx);
uint8_t* DoConvRealToVar(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx);
uint8_t* DoPushConstant8(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx);
uint8_t* DoPushConstant4(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx);
uint8_t* DoPushVariableDirect(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx);
uint8_t* DoPopVariableDirect(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx);
uint8_t* DoCallBuiltinFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx);
uint8_t* DoCallScriptFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx);
// The break opcode: the array-index check (immediate 0xFFFF) and breakpoint words.
constexpr uint32_t kBreakArrayIndexCheck = 0xFFFF;
constexpr int32_t kBreakArrayIndexLimit = 32000;
uint8_t* VM_DoBreak(uint32_t word, uint8_t* sp, VMExecContext* ctx);
// A breakpoint or step break (immediate 0): the debugger's side of the break (vm_debug.cpp).
uint8_t* VM_DebugBreak(uint32_t word, uint8_t* sp, VMExecContext* ctx);
// The checking loop (vm_debug_loop.cpp): VM_ExecLoop one instruction at a time through the
// routines, with the debugger's time poll, steps and break words.
uint8_t* VM_ExecLoopChecked(VMExecContext* ctx, uint8_t* sp);
// A local's store and read taken out at load (VMBuffer::Prepare): the value stays where it is.
uint8_t* DoElided(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx);
// An instruction whose operand runs past the end of its code entry.
uint8_t* DoTruncated(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx);

// The script modes of the computing instructions (vm_ops_script.cpp): operands converted by the
// script object model, failures thrown as script exceptions. `which` of the bitwise form: 0 and,
// 1 or, 2 xor.
uint8_t* VMScript_Add(uint32_t word, uint8_t* sp, VMExecContext* ctx);
uint8_t* VMScript_Sub(uint32_t word, uint8_t* sp, VMExecContext* ctx);
uint8_t* VMScript_Mul(uint32_t word, uint8_t* sp, VMExecContext* ctx);
uint8_t* VMScript_Div(uint32_t word, uint8_t* sp, VMExecContext* ctx);
uint8_t* VMScript_Mod(uint32_t word, uint8_t* sp, VMExecContext* ctx);
uint8_t* VMScript_Bitwise(uint32_t word, uint8_t* sp, VMExecContext* ctx, int which);
uint8_t* VMScript_Shl(uint32_t word, uint8_t* sp, VMExecContext* ctx);
uint8_t* VMScript_Shr(uint32_t word, uint8_t* sp, VMExecContext* ctx);
uint8_t* VMScript_Neg(uint32_t word, uint8_t* sp, VMExecContext* ctx);
uint8_t* VMScript_Not(uint32_t word, uint8_t* sp, VMExecContext* ctx);
uint8_t* VMScript_Conv(uint32_t word, uint8_t* sp, VMExecContext* ctx);
uint8_t* VMScript_Set(uint32_t word, uint8_t* sp, VMExecContext* ctx);

// The shapes the loop runs in place, without calling the routine, when their operands are plain
// numbers (anything else goes to the routine, which does the same and everything else). Chosen
// per instruction by VMBuffer::Prepare.
enum VMFastOp : VMShape {
    VM_FAST_NONE = 0,
    VM_FAST_PUSH_LOCAL,      // push.l.v of a local holding a number
    VM_FAST_POP_LOCAL,       // pop.v.v of a number into a whole local holding nothing counted
    VM_FAST_PUSH_CONST8,     // push.d, push.l
    VM_FAST_PUSH_CONST4,     // push.i, push.b, push.f with an operand
    VM_FAST_PUSH_IMMEDIATE,  // push.i without an operand
    VM_FAST_CONV_INT_VAR,    // conv.i.v
    VM_FAST_CONV_REAL_VAR,   // conv.d.v
    VM_FAST_ADD_VV,          // add, sub, mul of two number variables
    VM_FAST_SUB_VV,
    VM_FAST_MUL_VV,
    VM_FAST_SET_VD,          // comparisons of a number variable and a real, or of two numbers
    VM_FAST_SET_DV,
    VM_FAST_SET_VV,
    VM_FAST_SET_DD,
    VM_FAST_BRANCH,          // b, bt, bf
    VM_FAST_BRANCH_TRUE,
    VM_FAST_BRANCH_FALSE,
    VM_FAST_PUSH_VARIABLE,   // push.v of a whole variable of self, other or global holding a number
    VM_FAST_POP_VARIABLE,    // pop.v.v of a number into an existing whole variable of self or other
    VM_FAST_PUSH_ARGUMENT,   // push.v of argument n of the current call holding a number
    VM_FAST_ARITH_VD,        // add, sub, mul of a number variable (left) and a real
    VM_FAST_ARITH_DV,        // ... of a real (left) and a number variable
    VM_FAST_ARITH_DD,        // ... of two reals
    VM_FAST_ARITH_II,        // add, sub, mul of two int32 entries
    VM_FAST_SET_II,          // comparisons of two int32 entries
    VM_FAST_CONV_VAR_INT,    // conv.v.i of a number variable
    VM_FAST_CONV_INT_REAL,   // conv.i.d
    VM_FAST_DUP,             // dup of n + 1 entries of plain bytes (numbers, values holding numbers)
    VM_FAST_POPZ_4,          // popz of a 4-byte entry
    VM_FAST_POPZ_8,          // popz of an 8-byte entry
    VM_FAST_MOD_II,          // mod of two int32 entries (a divisor of 0 goes to the routine)
    VM_FAST_PUSH_ELEMENT,    // push.v of a number element of a local array (row 0, in range)
    VM_FAST_POP_ELEMENT,     // pop.v.v of a number into such an element of a local array it owns
    // Runs of instructions fused into one step; the instructions after the first keep their own
    // shapes for the branches that land among them.
    VM_FAST_LOCAL_CMP_BRANCH,   // push.l.v a; push.d c; set.d.v; bt/bf
    VM_FAST_CONST_CMP_BRANCH,   // push.d c; set.d.v; bt/bf (the variable on top)
    VM_FAST_LOCAL_ARITH_LOCAL,  // push.l.v a; push.l.v b; add/sub/mul.v.v; pop.v.v c
    VM_FAST_LOCAL_ARITH_INT,    // push.l.v a; push.i k; conv.i.v; add/sub/mul.v.v; pop.v.v c
    VM_FAST_CONST_ARITH,        // push.d c; add/sub/mul/div.d.v (the variable on top)
    // Calls and returns of scripts run in the loop: the frame written in place, the callee entered
    // without leaving the loop.
    VM_FAST_CALL_SCRIPT,        // call.i of a script
    VM_FAST_RETURN_VALUE,       // ret.v
    // More fused runs: int32 work with a constant, a local read as an int32, real work with a
    // constant.
    VM_FAST_INT_CONST_ARITH,       // push.i k; add/sub/mul.i.i, or mod.i.i with k not 0
    VM_FAST_INT_CONST_CMP_BRANCH,  // push.i k; set.i.i; bt/bf
    VM_FAST_LOCAL_INT,             // push.l.v a; conv.v.i
    VM_FAST_CONST_ARITH_DD,        // push.d c; add/sub/mul/div.d.d
    VM_FAST_LOCAL_CONST_ARITH,     // push.l.v a; push.d c; add/sub/mul/div.d.v
    VM_FAST_LOCAL_CONST_ARITH_LOCAL,  // push.l.v a; push.d c; add/sub/mul/div.d.v; pop.v.v b
    // Fused runs over the direct variable reads and writes (self, other, global) and arguments.
    VM_FAST_VAR_ARITH_VAR_STORE,   // push.v a; push.v b; add/sub/mul.v.v; pop.v.v c
    VM_FAST_VAR_CMP_BRANCH,        // push.v a; push.d c; set.d.v; bt/bf
    VM_FAST_VAR_CONST_ARITH,       // push.v a; push.d c; add/sub/mul/div.d.v
    VM_FAST_ARG_CMP_BRANCH,        // push.v arg.n; push.d c; set.d.v; bt/bf
    // Element reads and writes of a local array at the index a local holds.
    VM_FAST_LOCAL_INDEX_PUSH,      // push.l.v i; conv.v.i; push.v local.a[]
    VM_FAST_LOCAL_INDEX_POP,       // push.l.v i; conv.v.i; pop.v.v local.a[] (the value below)
    // The fused compare-and-branch runs again, one shape per comparison and test (lt, le, eq, ne,
    // ge, gt ending in bf, then the same six ending in bt, from each family's first value), chosen
    // by preparation so that the loop chooses neither on every pass. A run whose comparison has
    // another code keeps the shape above.
    VM_FAST_LOCAL_CMP_BRANCH_LT,
    VM_FAST_ARG_CMP_BRANCH_LT = VM_FAST_LOCAL_CMP_BRANCH_LT + 12,
    VM_FAST_VAR_CMP_BRANCH_LT = VM_FAST_ARG_CMP_BRANCH_LT + 12,
    VM_FAST_CONST_CMP_BRANCH_LT = VM_FAST_VAR_CMP_BRANCH_LT + 12,
    VM_FAST_INT_CONST_CMP_BRANCH_LT = VM_FAST_CONST_CMP_BRANCH_LT + 12,
    // call.i of a built-in: the number entry called in place for an all-number call it takes
    // (vm_call_builtin.h), the routine for every other.
    VM_FAST_CALL_BUILTIN = VM_FAST_INT_CONST_CMP_BRANCH_LT + 12,
    // The local arithmetic runs again, one shape per operation (add, sub, mul), the second
    // with the constant in the push word (immediate) or in its operand (int).
    VM_FAST_LOCAL_ADD_LOCAL,
    VM_FAST_LOCAL_SUB_LOCAL,
    VM_FAST_LOCAL_MUL_LOCAL,
    VM_FAST_LOCAL_ADD_IMMEDIATE,
    VM_FAST_LOCAL_SUB_IMMEDIATE,
    VM_FAST_LOCAL_MUL_IMMEDIATE,
    VM_FAST_ARG_CONST_ARITH,       // push.v arg.n; push.d c; add/sub/mul/div.d.v
    // The int32 work with a constant in the push's operand, one shape per operation.
    VM_FAST_INT_CONST_ADD,
    VM_FAST_INT_CONST_SUB,
    VM_FAST_INT_CONST_MUL,
    VM_FAST_INT_CONST_MOD,
    VM_FAST_LOCAL_ADD_INT,
    VM_FAST_LOCAL_SUB_INT,
    VM_FAST_LOCAL_MUL_INT,
    VM_FAST_ARG_RETURN,            // push.v arg.n; ret.v
    // push.l.v a; push.l.v i; conv.v.i; push.v local.arr[]; add/sub/mul.v.v; pop.v.v c
    VM_FAST_LOCAL_ARITH_ELEMENT,
    VM_FAST_LOCAL_STORE_ELEMENT,   // push.l.v v; push.l.v i; conv.v.i; pop.v.v local.arr[]
    // An operand run whose result is returned (a ret.v right after it): the number goes straight
    // to the caller, never onto the stack.
    VM_FAST_RUN_RETURN,
    // Operand runs whose first operand is a whole variable of self, other or global and whose
    // second is fixed by preparation (a variable, an argument, a constant, a local), the operation
    // read from the run: the result into a whole variable (VMOperandRun::storeVariable) or a whole
    // local (VMOperandRun::store), or onto the stack. A method's and an instance's own arithmetic
    // on its members.
    VM_FAST_RUN_STORE_VV,
    VM_FAST_RUN_STORE_VA,
    VM_FAST_RUN_STORE_VC,
    VM_FAST_RUN_STORE_VL,
    VM_FAST_RUN_PUSH_VV,
    VM_FAST_RUN_PUSH_VA,
    VM_FAST_RUN_PUSH_VL,
    // A member of the object in a local: push.v local.x (or push.l.v) and push.v stacktop.name
    // (a struct's field, a method taken for its call).
    VM_FAST_PUSH_LOCAL_MEMBER,
    // A method call's object and method: push.v local.x twice (the same local), then push.v
    // stacktop.name (x as the method's self, under the method).
    VM_FAST_PUSH_LOCAL_METHOD,
    // A value moved or returned as it stands (an operand run of one operand, VMOperandRun::opcode
    // 0): a local, an argument, a whole variable of self, other or global, or a number constant
    // made a value, holding a number; stored by the pop.v.v right after it into a whole local or
    // a whole variable of self or other, or returned by the ret.v right after it.
    VM_FAST_RUN_MOVE,
    VM_FAST_RUN_VALUE_RETURN,
    // Operand runs (VMOperandRun): two number operands from locals, arguments or constants in any
    // of the forms real bytecode writes them, add/sub/mul/div into a local or onto the stack, or a
    // comparison and the bt/bf that tests it. Decoded by operand, not matched as fixed sequences.
    VM_FAST_RUN_ARITH,
    VM_FAST_RUN_CMP_BRANCH,
    // The same runs for the common operand pairs with the operation fixed by preparation: the
    // arithmetic into a local (add, sub, mul, div) of two locals or a local and a constant; the
    // comparisons (lt..gt ending in bf, then in bt, as the compare-and-branch shapes) of a local
    // and a constant, two locals, an argument and a constant.
    VM_FAST_RUN_ARITH_LL,
    VM_FAST_RUN_ARITH_LC = VM_FAST_RUN_ARITH_LL + 4,
    VM_FAST_RUN_CMP_LC = VM_FAST_RUN_ARITH_LC + 4,
    VM_FAST_RUN_CMP_LL = VM_FAST_RUN_CMP_LC + 12,
    VM_FAST_RUN_CMP_AC = VM_FAST_RUN_CMP_LL + 12,
    VM_FAST_RUN_CMP_SC = VM_FAST_RUN_CMP_AC + 12,  // the value on the stack and a constant
    VM_FAST_RUN_LAST = VM_FAST_RUN_CMP_SC + 11,
    // call.v of a script function value entered in the loop (VM_InPlaceValueCallee), a full frame
    // written in place; every other call.v goes to the routine.
    VM_FAST_CALL_VALUE,
    // push.v stacktop.name of an object's own member holding a number or a plain object (a method)
    VM_FAST_PUSH_MEMBER,
    // Operand runs whose result goes onto the stack, the second operand a constant, the first a
    // local, an argument or the value on the stack; one shape per operation (add, sub, mul, div,
    // mod) of each.
    VM_FAST_RUN_PUSH_LC,
    VM_FAST_RUN_PUSH_AC = VM_FAST_RUN_PUSH_LC + 5,
    VM_FAST_RUN_PUSH_SC = VM_FAST_RUN_PUSH_AC + 5,
    VM_FAST_RUN_PUSH_LAST = VM_FAST_RUN_PUSH_SC + 4,
    VM_FAST_POPZ_VALUE,  // popz.v of a value that holds nothing counted (a call's result dropped)
    // The operand runs of a whole variable of self, other or global and a constant: the comparisons
    // (twelve, as the other compare-and-branch runs) and the operations pushing their result (five,
    // as the runs above).
    VM_FAST_RUN_CMP_VC,
    VM_FAST_RUN_PUSH_VC = VM_FAST_RUN_CMP_VC + 12,
    VM_FAST_RUN_VC_LAST = VM_FAST_RUN_PUSH_VC + 4,
    // A loop's step and test as one shape (VMOperandRun::thenTest): the step's arithmetic into its
    // local, its b, and the test of the value stored; one shape per comparison and test, in the
    // order of the compare-and-branch shapes.
    VM_FAST_RUN_STEP_TEST,
    VM_FAST_RUN_STEP_TEST_LAST = VM_FAST_RUN_STEP_TEST + 11,
    // Operand runs over operands computed from a local (VMOperandRun::innerSource 1): the first
    // computed and the second a constant, both computed (arithmetic into a local or onto the
    // stack), and the first computed tested against a constant.
    VM_FAST_RUN_ARITH_KC,
    VM_FAST_RUN_ARITH_KK,
    VM_FAST_RUN_CMP_KC,
    // A number constant made a value: push.d c; conv.d.v, and push.i k; conv.i.v (k in the push
    // word or in its operand).
    VM_FAST_PUSH_REAL_VALUE,
    VM_FAST_PUSH_INT_VALUE,
    // An operand run whose result goes into a whole variable of self, other or global
    // (VMOperandRun::storeVariable), any operands.
    VM_FAST_RUN_ARITH_STORE_VARIABLE,
    // push.v and pop of a variable of the instance whose id or scope is on the stack (whole, or an
    // element at the index above it): one shape for the four forms, the member site telling which
    // (VMStackForm), the member found through the site's shape.
    VM_FAST_STACK_VARIABLE,
    // Single value operations run in place for plain operands, each chosen by its own word (the
    // plain cases of the value forms, VMValueForm); anything else goes to the instruction's
    // routine, which reports errors. and, or, xor, shl, shr of two int32 entries, and rem by one
    // not 0; the same of two number values, and div of two.
    VM_FAST_AND_II,
    VM_FAST_OR_II,
    VM_FAST_XOR_II,
    VM_FAST_SHL_II,
    VM_FAST_SHR_II,
    VM_FAST_REM_II,
    VM_FAST_AND_VV,
    VM_FAST_OR_VV,
    VM_FAST_XOR_VV,
    VM_FAST_SHL_VV,
    VM_FAST_SHR_VV,
    VM_FAST_REM_VV,
    VM_FAST_DIV_VV,
    VM_FAST_ARITH_IV,        // add, sub, mul, div of a number value (left) and an int32
    VM_FAST_SET_IV,          // comparisons of a number value (left) and an int32
    VM_FAST_CONV_VAR_BOOL,   // conv.v.b of a number or bool value
    VM_FAST_NOT_BOOL,        // not.b.b
    VM_FAST_NOT_VAR,         // not.v.v of a number or bool value
    VM_FAST_NEG_REAL,        // neg.d.d
    VM_FAST_NEG_VAR,         // neg.v.v of a number or bool value
    VM_FAST_DUP_VALUE,       // dup.v 0 of a number value
    VM_FAST_BRANCH_NEXT,     // b to the instruction right after it: nothing to do
    // The operand runs of two whole locals whose result goes onto the stack, one shape per
    // operation (add, sub, mul, div, mod, as the runs of a local and a constant).
    VM_FAST_RUN_PUSH_LL,
    VM_FAST_RUN_PUSH_LL_LAST = VM_FAST_RUN_PUSH_LL + 4,
    // Variable reads and stores whose target preparation resolves: the local, the argument, the
    // built-in variable's record, the holder's scope (the member site keeps it and, for a built-in
    // variable, its record).
    VM_FAST_POP_REAL_LOCAL,     // pop.v.d into a whole local holding a number or nothing
    VM_FAST_POP_REAL_VARIABLE,  // pop.v.d into an existing whole variable of self, other or global
    VM_FAST_POP_ARGUMENT,       // pop.v.v of a number into argument n of the running call (level 0)
    VM_FAST_BUILTIN_READ,       // push.v of a built-in variable of self or other, through its getter
    VM_FAST_BUILTIN_STORE,      // pop.v.v of a number into a settable built-in variable, through its setter
    VM_FAST_ELEMENT_READ,       // push.v of a number element of a variable of self, other or global
    VM_FAST_ELEMENT_STORE,      // pop.v.v of a number into such an element of self or other
    VM_FAST_MEMBER_STORE,       // pop.v.v stacktop.name of a number into an own writable number member
    // VM_FAST_STACK_VARIABLE as the loop runs it: one shape per form (VMStackForm, in its order),
    // chosen once the other shapes stand.
    VM_FAST_STACK_FORMS,
    VM_FAST_STACK_FORMS_LAST = VM_FAST_STACK_FORMS + 5,
    // Calls, returns and with-statements run in the loop: exit of a called script (the real 0
    // returned as running off its end returns it), call.i of @@This@@ or @@Other@@ (the frame's
    // instance pushed), pushenv of self, other or one instance by its id, and the popenv that ends
    // such a one-instance record.
    VM_FAST_EXIT,
    VM_FAST_FRAME_VALUE,
    VM_FAST_PUSH_ENV,
    VM_FAST_POP_ENV,
    // Texts. A constant text's handle pushed (push.s, VM_CONSTANT_TEXT_HANDLE); popz.s, which
    // drops a constant's handle in place and releases any other out of line.
    VM_FAST_PUSH_TEXT,
    VM_FAST_POPZ_TEXT,
    // add of a text value and a text entry (add.s.v: the entry on top; add.v.s: below), joined in
    // the loop when the value holds a text.
    VM_FAST_ADD_TEXT_ENTRY,
    VM_FAST_ADD_ENTRY_TEXT,
    // A called script's arguments kept in its locals: VM_FAST_RUN_MOVE of an argument into a whole
    // local, without the source's choice or the value held between read and store.
    VM_FAST_RUN_MOVE_ARG_LOCAL,
    // Built-in variables that are float fields of the instance record (instance_fields.h), of self
    // or other, the site keeping the field (InstanceField): the field read as a real; a number
    // stored into it as a float; a number stored into x or y, where a store of where the instance
    // stands changes nothing while it has no pose to make (SetPosition).
    VM_FAST_FIELD_READ,
    VM_FAST_FIELD_STORE,
    VM_FAST_POSITION_STORE,
    // The comparisons of a number value with an int32 (set.i.v) and of two number values
    // (set.v.v), one shape per comparison code (lt, le, eq, ne, ge, gt) chosen by the word's own
    // code: the loop neither reads the word nor looks the answer up in a table.
    VM_FAST_SET_IV_CODES,
    VM_FAST_SET_VV_CODES = VM_FAST_SET_IV_CODES + 6,
    VM_FAST_SET_CODES_LAST = VM_FAST_SET_VV_CODES + 5,
    // The arithmetic of a number value and an int32 (VM_FAST_ARITH_IV: add, sub, mul, div), of two
    // reals (VM_FAST_ARITH_DD: the same four) and of two int32s (VM_FAST_ARITH_II: add, sub, mul),
    // one shape per operation chosen by the word's own opcode once the runs stand: the loop neither
    // reads the word nor branches on it.
    VM_FAST_ADD_IV,
    VM_FAST_SUB_IV,
    VM_FAST_MUL_IV,
    VM_FAST_DIV_IV,
    VM_FAST_ADD_DD,
    VM_FAST_SUB_DD,
    VM_FAST_MUL_DD,
    VM_FAST_DIV_DD,
    VM_FAST_ADD_II,
    VM_FAST_SUB_II,
    VM_FAST_MUL_II,
    // Value moves (VM_FAST_RUN_MOVE) by what they move and where: a whole local into a whole
    // local, the push and the pop of 8 bytes each (their operands read from the instructions
    // themselves); any operand into argument n of the running call (VMOperandRun::storeArgument);
    // a whole local into argument n, the push and the pop of 8 bytes each.
    VM_FAST_RUN_MOVE_LOCAL_LOCAL,
    VM_FAST_RUN_MOVE_ARGUMENT,
    VM_FAST_RUN_MOVE_LOCAL_ARGUMENT,
    // VM_FAST_PUSH_INT_VALUE of a constant held in the push's word (its immediate form): each form
    // of the push has its own shape, so neither takes a branch on the word.
    VM_FAST_PUSH_INT_VALUE_IMMEDIATE,
    VM_FAST_MOD_VV,          // mod of two number values
    // The element forms of VM_FAST_STACK_VARIABLE (push, pop.v.v, pop.i.v) whose id names one of
    // the code's local slots, on the handlers that need no range test (VMBuffer::localSlotsUsed
    // counts it): with the local scope on the stack the element is the running call's slot, read
    // without the Locals record's checks; any other instance runs the form's own shape.
    VM_FAST_STACK_LOCAL_PUSH_ELEMENT,
    VM_FAST_STACK_LOCAL_POP_ELEMENT,
    VM_FAST_STACK_LOCAL_POP_ELEMENT_VALUE_FIRST,
    // The spare entry after the last instruction: the code's end, where the loop leaves the code
    // (returns, or ends the call that ran off its end).
    VM_FAST_END,
};
// The count of the shapes.
constexpr int32_t VM_FAST_SHAPE_END = VM_FAST_END + 1;

// The forms of VM_FAST_STACK_VARIABLE, kept in its member site's scope: a read, a store with the
// reference above the value (pop.v.v) or below it (pop.i.v), of a whole variable or of an element.
enum VMStackForm : int32_t {
    VM_STACK_PUSH = 1,
    VM_STACK_PUSH_ELEMENT,
    VM_STACK_POP,
    VM_STACK_POP_ELEMENT,
    VM_STACK_POP_VALUE_FIRST,
    VM_STACK_POP_ELEMENT_VALUE_FIRST,
};

// The instance a stack reference names by its id, when the world selects it (it exists, is
// neither destroyed nor deactivated, and a world answers selections); null otherwise.
CInstance* VM_LiveInstanceById(int32_t id);
// The code flags of a code entry the call paths read.
constexpr uint32_t VM_CODE_FLAG_ARGUMENTS = 1, VM_CODE_FLAG_KEEP_LOCALS = 2, VM_CODE_FLAG_NO_LOCALS = 4;

// The slot count of the Locals object of a function value's call entered in the loop
// (VM_InPlaceValueCallee): one of every slot the callee's code names (a bound kept for a file
// naming absurd ids), so that it runs on its shapes without range tests; 0 (none) for a code
// without locals or that says it keeps none. The call owns the object.
inline uint32_t VM_ValueCallLocalsSlots(const CCode* callee) {
    constexpr uint32_t kNamedSlotsBound = 1024;
    uint32_t slots = callee->locals;
    if (const uint32_t named = callee->bytecode->localSlotsUsed; named > slots && named <= kNamedSlotsBound) slots = named;
    return (callee->codeFlags & VM_CODE_FLAG_NO_LOCALS) || callee->bytecode->localsElided ? 0 : slots;
}

// A call grows the stack block when fewer bytes than this remain below the top.
constexpr int32_t VM_ENSURE_MARGIN = 1024;
// The variable slot `id` of an instance, the global object or another holder of variables when it
// exists already (no slot is made); null otherwise. The direct form of the variable services'
// lookup for the common reads and writes of a whole variable.
// VM_ExistingVariableSlot for a holder that is not an instance (the global object, a script
// object): its slot array or its map.
RValue* VM_ExistingScriptObjectSlot(JXScriptObject* holder, int32_t s);

inline RValue* VM_ExistingVariableSlot(JXObjectBase* obj, int32_t id) {
    const int32_t s = id - VARIABLE_SLOT_BASE;
    if (!obj || s < 0) return nullptr;
    // Holders are mostly instances (self, other): every variable in the map, no slot array, and
    // never a function record's member map still to be made.
    if (!obj->IsInstance()) [[unlikely]]
        return VM_ExistingScriptObjectSlot(static_cast<JXScriptObject*>(obj), s);
    const CVariableMap* map = obj->variableMap;
    return map && Object_InstanceVariableCount() > 0 ? map->FindEntry(s) : nullptr;
}

// Per instruction of a prepared bytecode: where the interpreter last found the variable of a
// direct variable read or write in its holder's member map (-1: not yet). Objects made alike keep
// their members at the same entries, so the next holder is usually answered without a search.
// Kept in the block of the branch targets, after their pairs.
inline int32_t* VM_SlotHints(const VMBuffer* bytecode) { return bytecode->slotHints; }
// Per instruction starting an operand run, five words: the run's byte offset among the bytecode's runs,
// the instruction index and position where it goes on (past its instructions, or where its b
// lands; a test's fall-through), and a test's branch target (index and position). The positions
// are distances from the run's first instruction: the loop steps its position by them. Read straight
// from the instruction index, so that the loop's next position never waits on the run itself. Kept apart from the slot hints: a fused run over
// variables updates the hints of its later instructions, where operand runs may start. After the
// steps, the slot hints of the variables the operand runs read (VMOperandRun::hint counts from the
// first slot hint). Only bytecode with operand runs has them.
inline const int32_t* VM_RunSteps(const VMBuffer* bytecode) { return bytecode->runSteps; }
constexpr int32_t VM_RUN_STEP_WORDS = 5;

// The search of VM_HintedVariableSlot when the hint misses: the entry found becomes the hint.
RValue* VM_SearchVariableSlot(const CVariableMap* map, int32_t s, int32_t* hint);

// The start both hinted look-ups share: true when the answer is already known (a holder that
// cannot hold the member: null; a script object's own slot: that slot), false when the member
// map must be searched.
[[gnu::always_inline]] inline bool VM_MemberAnsweredBeforeMap(JXObjectBase* obj, int32_t s, RValue** answer) {
    *answer = nullptr;
    if (!obj || s < 0) return true;
    if (obj->IsInstance()) [[likely]]
        return Object_InstanceVariableCount() <= 0;
    const auto* so = static_cast<const JXScriptObject*>(obj);
    if (so->slotCount <= 0) return true;
    if (so->slots && s < so->slotCount) {
        *answer = &so->slots[s];
        return true;
    }
    return false;
}

// VM_ExistingVariableSlot with a hint: the member-map entry where this instruction found the
// variable last time, tried before the search and updated after it. In line in the loop's
// variable shapes (the hint usually hits), the search out of line.
[[gnu::always_inline]] inline RValue* VM_HintedVariableSlot(JXObjectBase* obj, int32_t id, int32_t* hint) {
    const int32_t s = id - VARIABLE_SLOT_BASE;
    if (RValue* answer; VM_MemberAnsweredBeforeMap(obj, s, &answer)) return answer;
    const CVariableMap* map = obj->variableMap;
    if (!map && !(map = CScriptRef_BirthMembers(obj))) return nullptr;
    if (RValue* v = map->ValueAtIfKey(*hint, s)) [[likely]]
        return v;
    return VM_SearchVariableSlot(map, s, hint);
}

// After a look-up that found the member at index position `index` of `map`: the site remembers
// where, when the map is on a shared shape (an own shape changes in place, and its block may go
// and another come at its address). Out of line: it runs only when a site misses, and taken into
// the loop at its every site it costs the loop's hot paths registers.
[[gnu::noinline]] inline void VM_RememberMember(const CVariableMap* map, int32_t index, VMMemberSite* site) {
    const MemberShape* shape = map->Shape();
    if (!shape->IsShared()) return;
    site->shape = shape;
    site->position = shape->PositionAt(index);
}

// VM_HintedVariableSlot for an instruction with a member site: a holder whose member map is on
// the shape the site met last is answered at the remembered position without a look-up; any other
// takes the hinted look-up, and the site remembers what that found.
// The shape is tried before the holder's kind and slot array: a site remembers only a shape whose
// map answered for its member, and a map on that shape holds the member, so every holder on it
// answers from its map as well. (A holder with a slot array keeps only the variables past the
// array in its map; one without variables has no map entries.)
// `globalIds`: the id is a global's (scope -5), not a member name's. A global object that numbers
// its globals apart holds no member at a member name's slot: a self or other reference to it goes
// to the routine, which looks the name up (the library's members put its map on an own shape,
// which no site remembers).
[[gnu::always_inline]] inline RValue* VM_SiteVariableSlot(JXObjectBase* obj, int32_t id, int32_t* hint, VMMemberSite* site,
                                                          bool globalIds) {
    if (obj) [[likely]] {
        const CVariableMap* known = obj->variableMap;
        if (known && known->Shape() == site->shape) [[likely]]
            return known->ValueAtPosition(site->position);
    }
    if (!globalIds && Code_Variable_NumbersApart(obj)) [[unlikely]]
        return nullptr;
    const int32_t s = id - VARIABLE_SLOT_BASE;
    if (RValue* answer; VM_MemberAnsweredBeforeMap(obj, s, &answer)) return answer;
    const CVariableMap* map = obj->variableMap;
    if (!map && !(map = CScriptRef_BirthMembers(obj))) return nullptr;
    RValue* v = map->ValueAtIfKey(*hint, s);
    if (!v && !(v = VM_SearchVariableSlot(map, s, hint))) return nullptr;
    VM_RememberMember(map, *hint, site);
    return v;
}

// The holder of the variables of a whole-variable reference with an immediate instance of self,
// other or global; null for any other reference.
inline JXObjectBase* VM_DirectHolder(uint32_t word, uint32_t bits, VMExecContext* ctx) {
    if (!VM_IsWholeImmediateRef(bits)) return nullptr;
    switch (VM_Immediate(word)) {
    // Self or other may be a global object that numbers its globals apart (a call given no this):
    // the routine looks the member name up there.
    case -1: return Code_Variable_NumbersApart(ctx->self) ? nullptr : ctx->self;
    case -2: return Code_Variable_NumbersApart(ctx->other) ? nullptr : ctx->other;
    case -5: return Variable_GlobalObject();
    default: return nullptr;
    }
}

// The comparison of set over a difference that is not NaN (codes 1-6: lt, le, eq, ne, ge, gt,
// within the math epsilon). Inline: the loop's comparisons and fused tests run it on every pass.
// Without a jump per code: the difference falls below, within or above the epsilon. A code fixed
// where it is called keeps only its own tests; a code read at run time picks its answer from a
// set of bits per code (below, within, above at bits 1, 2 and 4).
inline bool VM_CompareOrdered(int32_t code, double d) {
    const double e = MathEpsilon;
    const uint32_t below = d < -e, above = d > e;
    if (__builtin_constant_p(code)) {
        if (static_cast<uint32_t>(code) - 1u > 5u) return false;
        constexpr uint32_t kBelow = 1u << 1 | 1u << 2 | 1u << 4, kWithin = 1u << 2 | 1u << 3 | 1u << 5,
                           kAbove = 1u << 4 | 1u << 5 | 1u << 6;
        const uint32_t within = (-e <= d) & (d <= e);
        return ((below & (kBelow >> code)) | (within & (kWithin >> code)) | (above & (kAbove >> code))) & 1u;
    }
    // Per code 0-7 (0 and 7 answer false): the places of the difference where it answers true.
    static constexpr uint8_t kTrueWhere[8] = {0, 0x02, 0x06, 0x04, 0x12, 0x14, 0x10, 0};
    const uint32_t where = 2u - below + 2u * above;  // 1 below, 2 within, 4 above
    return (static_cast<uint32_t>(code) < 8u ? kTrueWhere[code] >> where : 0u) & 1u;
}
// The same over any difference: NaN answers false for every code.
inline bool VM_CompareDifference(int32_t code, double d) { return !__builtin_isnan(d) && VM_CompareOrdered(code, d); }
// The same over two reals; two infinities of one sign are equal.
inline bool VM_CompareReals(int32_t code, double l, double r) {
    const double d = l - r;
    if (__builtin_isnan(d)) [[unlikely]]
        return __builtin_isinf(l) && __builtin_isinf(r) && VM_CompareOrdered(code, 0.0);
    return VM_CompareOrdered(code, d);
}

// Integer division and the shifts of the typed operations, shared by their routines and the
// loop. Division never traps: a zero divisor was reported before, and the lowest integer by -1
// wraps. 64-bit shifts by a count of 0..255: 64 or more leaves nothing (left) or the sign (right).
inline int32_t VM_Quotient32(int32_t a, int32_t b) { return b == -1 ? static_cast<int32_t>(0u - static_cast<uint32_t>(a)) : a / b; }
inline int64_t VM_Quotient64(int64_t a, int64_t b) { return b == -1 ? static_cast<int64_t>(0ull - static_cast<uint64_t>(a)) : a / b; }
inline int64_t VM_Shl64(int64_t v, uint32_t count) { return count >= 64 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(v) << count); }
// The sign a count of 64 or more leaves is the shift by 63: one shift by a clamped count, which
// leaves the common count no branch to take.
inline int64_t VM_Sar64(int64_t v, uint32_t count) { return v >> (count < 64 ? count : 63u); }
// The bits shr keeps of each 32-bit half: bit 15 of its word asks for the sign bit cleared.
inline uint32_t VM_ShrMask32(uint32_t word) { return (word & 0x8000) ? 0x7FFFFFFFu : 0xFFFFFFFFu; }

// The single-instruction forms of the value operations, each chosen at load by its operand types
// (the plain mode), each with a routine of its own (VM_ValueFormRoutine) that gives the table
// routine's result for plain numbers and leaves everything else (texts, arrays, unset, a divisor
// of 0...) to it. The loop runs the plain case of most of them in place (their shapes, VMFastOp);
// the routine is what its general path calls.
enum VMValueForm : int32_t {
    VM_FORM_NONE = 0,
    VM_FORM_ARITH_IV,           // add, sub, mul, div of a number value (left) and an int32 (right)
    VM_FORM_SET_IV,             // comparisons of a number value (left) and an int32 (right)
    VM_FORM_AND_II,             // and, or, xor, shl, shr of two int32 entries, and rem by one not 0
    VM_FORM_OR_II,
    VM_FORM_XOR_II,
    VM_FORM_SHL_II,
    VM_FORM_SHR_II,
    VM_FORM_REM_II,
    VM_FORM_AND_VV,             // the same of two number values, a number value made
    VM_FORM_OR_VV,
    VM_FORM_XOR_VV,
    VM_FORM_SHL_VV,
    VM_FORM_SHR_VV,
    VM_FORM_REM_VV,
    VM_FORM_DIV_VV,             // div of two number values
    VM_FORM_MOD_VV,             // mod of two number values, the divisor not within 1e-10 of 0
    VM_FORM_CONV_VAR_BOOL,      // conv.v.b of a number or bool value
    VM_FORM_NOT_BOOL,           // not.b.b
    VM_FORM_NOT_VAR,            // not.v.v of a number or bool value
    VM_FORM_NEG_REAL,           // neg.d.d
    VM_FORM_NEG_VAR,            // neg.v.v of a number or bool value
    VM_FORM_DUP_VALUE,          // dup.v 0 of a number value
    VM_FORM_POP_LOCAL_REAL,     // pop.v.d into a whole local holding nothing counted
    VM_FORM_POP_ARGUMENT,       // pop.v.v of a number into argument n (level 0) holding nothing counted
};
// The routine of a value form; null for VM_FORM_NONE.
VMRoutine VM_ValueFormRoutine(VMValueForm form);
// Whether preparation gives the value forms their routines (on by default; a test compares the
// forms with their table routines).
void VM_SetValueForms(bool on);
bool VM_ValueFormsOn();

// Whether mod of two number values leaves the divisor to its routine, which reports it.
inline bool VM_ModDivisorTooSmall(double r) { return __builtin_fabs(r) < 1e-10; }

// The same over two int32 values: their difference is exact and never NaN.
inline bool VM_CompareInt32s(int32_t code, int32_t l, int32_t r) {
    return VM_CompareOrdered(code, static_cast<double>(static_cast<int64_t>(l) - static_cast<int64_t>(r)));
}

// The element of an array value at a packed index (row * ARRAY_INDEX_STRIDE + column) when it
// exists; null otherwise.
inline RValue* VM_ExistingElement(const RValue* slot, int32_t index) {
    if (slot->Kind() != KIND_ARRAY || !slot->arr || index < 0) return nullptr;
    ArrayRecord* rec = slot->arr;
    // Not negative: the unsigned split, without the signed division's corrections. An index of
    // the first row (nearly every one) skips the division behind a test the predictor answers.
    const auto u = static_cast<uint32_t>(index);
    uint32_t row = 0, column = u;
    if (u >= ARRAY_INDEX_STRIDE) [[unlikely]] {
        row = u / ARRAY_INDEX_STRIDE;
        column = u - row * ARRAY_INDEX_STRIDE;
    }
    if (static_cast<int32_t>(row) >= rec->rowCount || static_cast<int32_t>(column) >= rec->rows[row].length) return nullptr;
    return &rec->rows[row].values[column];
}

// The common element read of a local array, a[index] holding a number: the element, with the
// array written in place through its variable from now on (what the general read leaves behind).
// Null when anything else is the case: the general path reads and reports.
inline const RValue* VM_NumberElement(RValue* slot, int32_t index) {
    const RValue* element = slot ? VM_ExistingElement(slot, index) : nullptr;
    if (!element || element->Kind() != KIND_NUMBER) return nullptr;
    if (!slot->arr->owner) slot->arr->owner = slot;
    return element;
}

// A number stored one past the end of an existing row of an array that `slot` owns alone, into
// room the row's block already has (the usual fill loop's store: the block grows by amortised
// steps on the general path, and the appends between its growths take this one).
inline bool VM_AppendNumberElement(RValue* slot, int32_t index, const RValue& value) {
    if (slot->Kind() != KIND_ARRAY || !slot->arr || index < 0) return false;
    ArrayRecord* rec = slot->arr;
    const auto u = static_cast<uint32_t>(index);
    const uint32_t row = u / ARRAY_INDEX_STRIDE, column = u - row * ARRAY_INDEX_STRIDE;
    if (rec->owner != slot || static_cast<int32_t>(row) >= rec->rowCount) return false;
    ArrayRow& r = rec->rows[row];
    if (static_cast<int32_t>(column) != r.length || r.length >= r.capacity) return false;
    r.values[column] = value;
    r.length = r.length + 1;
    return true;
}

// The common element store of a number into a local array it owns alone, over an existing element
// that holds no counted record, or one past the end of a row whose block has room (an append):
// written in place. False when anything else is the case (the general store then copies on write,
// grows, releases and tells the collector as usual).
inline bool VM_StoreNumberElement(RValue* slot, int32_t index, const RValue& value) {
    RValue* element = VM_ExistingElement(slot, index);
    if (!element) return VM_AppendNumberElement(slot, index, value);
    if (slot->arr->owner != slot) return false;
    // A number there, the usual case, answers at once.
    if (element->Kind() != KIND_NUMBER && (Value_NeedsRelease(element) || element->Kind() == KIND_OBJECT)) return false;
    *element = value;
    return true;
}

// The reports of a variable read and of a store that failed, as the general read and store make
// them (the read's `ok` and `result` its answer and value: nothing is reported for a good one).
void VM_ReportVariableRead(VMExecContext* ctx, bool ok, const RValue& result, int32_t instance, int32_t id, int32_t index);
void VM_ReportStoreFailure(VMExecContext* ctx, int32_t instance, int32_t id, int32_t index);

// The table routine of an opcode index (0..31).
VMRoutine VM_TableRoutine(uint32_t index);
