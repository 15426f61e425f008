// vm_exec.cpp - one interpreter run: the stack pool, the context, the loop, branches, string
// handles of the value stack and the interpreter's start-up.
#include <cstdarg>
#include "runtime/support/seam_registry.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <new>
#include <unordered_set>
#include <vector>

#include "runtime/code/code.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/code_format.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/script.h"
#include "runtime/instance/instance_fields.h"
#include "runtime/code/variable_builtins.h"
#include "runtime/code/variable_names.h"
#include "runtime/code/variables.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_generation.h"
#include "runtime/object/object.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/machine_stack.h"
#include "runtime/support/profile_marks.h"
#include "runtime/support/scratch_text.h"
#include "runtime/value/value_convert.h"
#include "runtime/value/value_ops_internal.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_exception.h"
#include "runtime/script/script_property.h"
#include "runtime/vm/vm_call_builtin.h"
#include "runtime/vm/vm_debug.h"
#include "runtime/vm/vm_internal.h"
#include "runtime/value/native_frame.h"

VMExecContext* g_VMCurrent = nullptr;
bool g_VMBadRefsIgnored = false;
// Installed with the script object core, which only games with script objects set up.
Seam<VMScriptHooks> g_VMScriptHooks{"VM_SetScriptHooks", SeamNeed::kOptional};
uint32_t g_VMBranchCounter = 0;

namespace {

// What a read leaves behind (a variable not found, an index out of bounds), cleared only where it
// is set: the shapes clear both on every read, and an unconditional store sits in the store queue,
// where a later load whose address shares its low 12 bits (a variable's slot, a code word) waits
// for it. A global read took more than twice as long when the heap moved its slot onto such an
// address.
inline void ClearNotFound() {
    if (g_VariableNotFound) [[unlikely]] g_VariableNotFound = false;
}
inline void ClearBoundsFailure() {
    if (g_ArrayBoundsReport.failed) [[unlikely]] g_ArrayBoundsReport.failed = 0;
}

constexpr int32_t kStackBlockBytes = 32768;
constexpr int32_t kStackGuard = VM_STACK_GUARD;

// The block lists live as long as the process: a headless run that ends from inside a run (its
// room's creation code, a fatal error) leaves through exit() without the interpreter's shutdown, and
// lists destroyed with the statics would leave the blocks they hold unreachable.
std::vector<uint8_t*>& g_stackPool = *new std::vector<uint8_t*>;  // free 32 KB blocks
std::vector<StringRecord*> g_strings{nullptr};
std::vector<uint32_t> g_freeStrings;
bool g_trace = false;
bool g_listing = false;
Seam<VMMessagePumpFn> g_pump{"VM_SetMessagePump"};
int32_t g_nestedRuns = 0;
// The machine stack of nested runs: the frame of the innermost run's entry, and the most machine
// stack any run took from its entry to that of a run nested in it (an event it performed, a
// script a built-in called back). How much one level takes differs by build (the sanitizer build's
// unoptimised loop takes many times the release build's): a nested run is refused with the
// overflow report while the stack left could not hold two more such levels and the report.
uintptr_t g_innermostRunFrame = 0;
size_t g_largestNestingStep = 0;
constexpr size_t kOverflowReportStack = 256 * 1024;
GCRootSource g_localsRoot{};

// Every pool block ever made, and the grown blocks in use: a run left by an exception that ended
// the process in a test (or a restart) never returns its block, so shutdown frees them all. Pool
// blocks are never freed before, so taking and returning one is a push and a pop.
std::vector<uint8_t*>& g_poolBlocks = *new std::vector<uint8_t*>;
std::unordered_set<uint8_t*>& g_grownBlocks = *new std::unordered_set<uint8_t*>;

// The block the last outermost run gave back: the common run (an event's code, one after another)
// takes and returns it without touching the pool.
uint8_t* g_spareBlock = nullptr;

[[gnu::noinline]] uint8_t* TakePoolBlock() {
    if (g_stackPool.empty()) {
        auto* block = new uint8_t[kStackBlockBytes];
        g_poolBlocks.push_back(block);
        return block;
    }
    uint8_t* block = g_stackPool.back();
    g_stackPool.pop_back();
    return block;
}

inline uint8_t* TakeStackBlock() {
    if (uint8_t* block = g_spareBlock) {
        g_spareBlock = nullptr;
        return block;
    }
    return TakePoolBlock();
}

void ReturnStackBlock(VMExecContext* ctx) {
    VM_ReturnStackBlock(ctx->stackBlock, ctx->stackSize);
    ctx->stackBlock = nullptr;
}

// Every Locals object of a running call is reachable: those of the contexts and those saved in
// the frames of their callers.
template <typename Fn>
void EachLocals(Fn fn) {
    for (VMExecContext* c = g_VMCurrent; c; c = c->outer) {
        if (c->locals) fn(c->locals);
        for (uint8_t* f = c->frameBase; f;) {
            const VMCallFrame frame = VM_ReadFrame(f);
            if (frame.locals) fn(frame.locals);
            if (!frame.frameBase || !frame.bytecode) break;
            f += frame.frameBase;
        }
    }
}

bool CurrentRun(VMRunReport* out) {
    VMExecContext* ctx = g_VMCurrent;
    if (!ctx) return false;
    out->codeName = ctx->name ? ctx->name : "";
    const VMDebugPair* pair = VM_FindDebugEntry(ctx->debugInfo, ctx->currentPosition);
    out->hasDebugInfo = pair != nullptr;
    if (pair) {
        char* scriptName = nullptr;
        out->line = VM_LineOfDebugEntry(pair, ctx->source, &scriptName);
        out->scriptName = scriptName ? scriptName : "";
        delete[] scriptName;
        out->lineText = VM_SourceLineText(pair, ctx->source);
    }
    return true;
}

void StopRunHook(VMExecContext* ctx) { VM_AbortRun(ctx); }

const char* RunningCodeName() { return g_VMCurrent ? g_VMCurrent->name : nullptr; }

// Leaves the checking part of a run: the argument count comes back, the top value becomes result.
void FinishRun(VMExecContext* ctx, uint8_t* sp, RValue* result, uint8_t* base) {
    if (result && sp < base && !ctx->aborted) {
        // A run's result is a 16-byte value unless the code left a narrower entry.
        if (base - sp >= 16) {
            Value_Free(result);
            *result = VM_LoadValue(sp);
            if (result->Kind() == KIND_ARRAY && result->arr && result->arr->owner == reinterpret_cast<RValue*>(sp))
                result->arr->owner = result;
        }
    }
}

}  // namespace

uint8_t* VM_NewStackBlock(size_t size) {
    auto* block = new uint8_t[size]();
    g_grownBlocks.insert(block);
    return block;
}

namespace {
[[gnu::noinline]] void ReturnBlockToPool(uint8_t* block, int32_t size) {
    // A block that grew through VM_EnsureStack is not a pool block.
    if (size == kStackBlockBytes) {
        g_stackPool.push_back(block);
    } else {
        g_grownBlocks.erase(block);
        delete[] block;
    }
}
}  // namespace

void VM_ReturnStackBlock(uint8_t* block, int32_t size) {
    if (size == kStackBlockBytes && !g_spareBlock)
        g_spareBlock = block;
    else
        ReturnBlockToPool(block, size);
}

// ----- value and string entries -----

void VM_ReleaseEntry(void* p) {
    RValue v = VM_LoadValue(p);
    Value_Free(&v);
    VM_StoreValue(p, v);
}

uint32_t VMString_Put(StringRecord* rec) {
    if (!rec) return 0;
    if (!g_freeStrings.empty()) {
        const uint32_t h = g_freeStrings.back();
        g_freeStrings.pop_back();
        g_strings[h] = rec;
        return h;
    }
    g_strings.push_back(rec);
    return static_cast<uint32_t>(g_strings.size() - 1);
}

StringRecord* VMString_Take(uint32_t handle) {
    if (handle & VM_CONSTANT_TEXT_HANDLE) {
        StringRecord* rec = CodeChunks_StringRecord(handle & ~VM_CONSTANT_TEXT_HANDLE);
        if (rec) rec->IncRef();
        return rec;
    }
    if (handle == 0 || handle >= g_strings.size()) return nullptr;
    StringRecord* rec = g_strings[handle];
    g_strings[handle] = nullptr;
    g_freeStrings.push_back(handle);
    return rec;
}

StringRecord* VMString_Peek(uint32_t handle) {
    if (handle & VM_CONSTANT_TEXT_HANDLE) return CodeChunks_StringRecord(handle & ~VM_CONSTANT_TEXT_HANDLE);
    return handle < g_strings.size() ? g_strings[handle] : nullptr;
}

void VMString_Drop(uint32_t handle) {
    if (handle & VM_CONSTANT_TEXT_HANDLE) return;
    StringRecord::Release(VMString_Take(handle));
}

void VMString_ToValue(uint32_t handle, RValue* out) {
    out->str = VMString_Take(handle);
    out->flags = 0;
    out->kind = KIND_STRING;
}

void VMString_Reset() {
    for (StringRecord*& rec : g_strings) {
        StringRecord::Release(rec);
        rec = nullptr;
    }
    g_strings.assign(1, nullptr);
    g_freeStrings.clear();
}

// ----- start-up -----

void VM_Init() {
    VM_Shutdown();
    Code_SetInterpreter([](CInstance* self, CInstance* other, CCode* code, RValue* result, int eventFlag) {
        VM_ExecuteCode(code, self, other, result, nullptr, g_ScriptArguments.count, g_ScriptArguments.values, eventFlag, nullptr);
    });
    g_localsRoot.collect = [](void*, CGCGeneration* gen) { EachLocals([gen](JXObjectBase* o) { gen->PushRoot(o, true); }); };
    g_localsRoot.mark = [](void*, uint32_t* bits, int32_t limit) { EachLocals([bits, limit](JXObjectBase* o) { GC_Mark(o, bits, limit); }); };
    g_localsRoot.context = nullptr;
    GC_AddRootSource(&g_localsRoot);
    g_ErrorHooks.currentRun = CurrentRun;
    g_ErrorHooks.stopRun = StopRunHook;
    g_ErrorHooks.abandonRuns = VM_ForgetRuns;
    Code_Variable_SetRunningCodeName(RunningCodeName);
    // String entries on the stack are handles: readers of entries take the reference through them.
    Value_SetStackStringTaker(VMString_Take);
}

void VM_Shutdown() {
    GC_RemoveRootSource(&g_localsRoot);
    Code_SetInterpreter(nullptr);
    if (g_ErrorHooks.currentRun == CurrentRun) g_ErrorHooks.currentRun = nullptr;
    if (g_ErrorHooks.stopRun == StopRunHook) g_ErrorHooks.stopRun = nullptr;
    if (g_ErrorHooks.abandonRuns == VM_ForgetRuns) g_ErrorHooks.abandonRuns = nullptr;
    Code_Variable_SetRunningCodeName(nullptr);
    Value_SetStackStringTaker(nullptr);
    for (uint8_t* block : g_poolBlocks) delete[] block;
    g_poolBlocks.clear();
    g_stackPool.clear();
    g_spareBlock = nullptr;
    for (uint8_t* block : g_grownBlocks) delete[] block;
    g_grownBlocks.clear();
    VMString_Reset();
    g_VMCurrent = nullptr;
    g_VMBadRefsIgnored = false;
    g_VMScriptHooks = VMScriptHooks{};
    g_VMBranchCounter = 0;
    g_trace = g_listing = false;
    g_pump = nullptr;
    g_nestedRuns = 0;
    g_innermostRunFrame = 0;
    VM_PurgeLocalsCache();
}

void VM_ForgetRuns() {
    // Their stack blocks and Locals records stay listed with the pool and are freed at shutdown.
    g_VMCurrent = nullptr;
    g_nestedRuns = 0;
    g_innermostRunFrame = 0;
    g_ScriptArguments = ScriptArguments{};
    GC_ForgetPendingRoots();
}

VMExecContext* VM_CurrentContext() { return g_VMCurrent; }

namespace {
// The calls the loop resolved and enters in place (scripts, function values) are resolved again
// from their next call on.
void ResolveCallsAgain() {
    if (++g_ScriptTableGeneration == 0) g_ScriptTableGeneration = 1;
    ++g_CodeVariableMapStamp;
}
}  // namespace

// While the trace is on every call goes the routine's way, which prints it: the calls the loop
// resolved and enters in place are resolved again (and refused) from here on.
void VM_SetTrace(bool on) {
    g_trace = on;
    if (on) ResolveCallsAgain();
}
void VM_ProfilingStarted() { ResolveCallsAgain(); }
bool VM_TraceOn() { return g_trace; }
void VM_SetListing(bool on) { g_listing = on; }
void VM_SetMessagePump(VMMessagePumpFn fn) { g_pump = fn; }
VMMessagePumpFn VM_MessagePump() { return g_pump; }
void VM_SetScriptHooks(const VMScriptHooks* hooks) { g_VMScriptHooks = hooks ? *hooks : VMScriptHooks{}; }
void VM_SetBadRefsIgnored(bool on) { g_VMBadRefsIgnored = on; }

bool VM_ExceptionPending() { return g_VMScriptHooks.exceptionPending && *g_VMScriptHooks.exceptionPending; }

void VM_Throw(VMExecContext* ctx, int kind, const char* format, ...) {
    char text[2048];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (g_VMScriptHooks.throwError)
        g_VMScriptHooks.throwError(kind, text);
    else
        VM_Error(ctx, "%s", text);
}

// ----- Locals objects -----

VMLocalsCache g_VMLocalsCache;

namespace {
// Every unregistered Locals record the interpreter made, waiting or in use: a run abandoned by a
// C++ exception (a test's exit hook) leaves its call's objects behind, which no registry frees.
// The set itself is never destroyed: records a run left behind stay listed (and reachable) until
// the next purge, also while the process ends.
std::unordered_set<JXObjectBase*>& LocalsRecords() {
    static auto* records = new std::unordered_set<JXObjectBase*>;
    return *records;
}
}  // namespace

JXScriptObject* VM_MakeLocalsObject(int32_t slots) {
    JXScriptObject* obj = JXObjectBase_AllocRecord(slots, KIND_UNSET, true);
    LocalsRecords().insert(obj);
    // Its slots are a fresh cleared block (no flags): only the cache's emptying has flags to clear.
    // The class record is looked up once (records live as long as the process).
    static const JXObjectClass* localsClass = nullptr;
    if (localsClass) {
        obj->objectClass = localsClass;
    } else {
        obj->SetClassName("Locals");
        localsClass = obj->objectClass;
    }
    obj->outerScope = nullptr;
    return obj;
}

void VM_DropLocalsObject(JXObjectBase* obj) {
    if (obj->registrySlot < 0) LocalsRecords().erase(obj);
    JXObjectBase_Free(obj, false);
}

void VM_FreeLocalsObject(JXObjectBase* obj) {
    if (!obj || (obj->flags & OBJECT_FLAG_CAPTURED)) return;
    auto* so = static_cast<JXScriptObject*>(obj);
    if (!VM_LocalsRecordCacheable(so)) return VM_DropLocalsObject(obj);
    VM_EmptyAndCacheLocals(so, so->slotCount);
}

void VM_ReleaseLocalsFrom(JXScriptObject* so, RValue* from) {
    for (RValue *v = from, *end = so->slots + so->slotCount; v != end; ++v) {
        if (Value_NeedsRelease(v)) Value_Release(v);
        v->flags = 0;
        v->kind = KIND_UNSET;
    }
}

void VM_ReleaseAndCacheLocals(JXScriptObject* so, RValue* from) {
    VM_ReleaseLocalsFrom(so, from);
    VM_CacheLocalsRecord(so, so->slotCount);
}

namespace {
// Unsets the n slots at v when all of them hold plain numbers (nothing to release): their kind
// words taken together (a number's is 0), then each slot's flags and kind written (no flags: the
// next call's first number store keeps the slot's flags). The kind is written as the 4-byte word
// the next call's first read of it takes (a 4-byte read of the upper half of a wider store waits
// for the store). The common widths run straight, without a loop. False, with nothing changed,
// when a slot holds anything else.
inline bool UnsetNumberSlots(RValue* v, int32_t n) {
    static_assert(KIND_NUMBER == 0, "a number's kind word is 0");
    const auto unset = [](RValue* slot) {
        slot->flags = 0;
        slot->kind = KIND_UNSET;
    };
    switch (n) {
    case 1:
        if (v[0].kind) return false;
        unset(v);
        return true;
    case 2:
        if (v[0].kind | v[1].kind) return false;
        unset(v), unset(v + 1);
        return true;
    case 3:
        if (v[0].kind | v[1].kind | v[2].kind) return false;
        unset(v), unset(v + 1), unset(v + 2);
        return true;
    default: {
        uint32_t kinds = 0;
        for (int32_t i = 0; i < n; ++i) kinds |= v[i].kind;
        if (kinds) return false;
        for (int32_t i = 0; i < n; ++i) unset(v + i);
        return true;
    }
    }
}
// An emptied record kept first among the run's spares.
inline void KeepSpareLocals(VMExecContext* ctx, JXScriptObject* so) {
    so->flags = OBJECT_FLAG_EXTENSIBLE;
    so->poolLink = ctx->spareLocals;  // (in the word of the outer scope, which a spare has not)
    ctx->spareLocals = so;
    ++ctx->spareCount;
}

// VM_EndCallLocals of a record holding anything but numbers (unset slots too): released and unset
// one slot at a time. Apart, so that the usual end calls nothing and saves no registers.
[[gnu::noinline]] void ReleaseAndKeepSpareLocals(VMExecContext* ctx, JXScriptObject* so) {
    VM_ReleaseLocalsFrom(so, so->slots);
    KeepSpareLocals(ctx, so);
}
}  // namespace

void VM_EndCallLocals(VMExecContext* ctx, JXScriptObject* so) {
    if (ctx->spareCount >= VM_SPARE_LOCALS_DEPTH || (so->flags & OBJECT_FLAG_CAPTURED) || so->variableMap) [[unlikely]]
        return VM_FreeLocalsObject(so);
    if (!UnsetNumberSlots(so->slots, so->slotCount)) [[unlikely]]
        return ReleaseAndKeepSpareLocals(ctx, so);
    KeepSpareLocals(ctx, so);
}

void VM_FreeSpareLocals(VMExecContext* ctx) {
    while (JXScriptObject* spare = ctx->spareLocals) {
        ctx->spareLocals = static_cast<JXScriptObject*>(spare->poolLink);
        VM_FreeLocalsObject(spare);
    }
    ctx->spareCount = 0;
}

void VM_KeepLocalsObject(JXObjectBase* obj) {
    obj->flags |= OBJECT_FLAG_CAPTURED;
    if (obj->registrySlot >= 0) return;
    LocalsRecords().erase(obj);
    JXObjectBase_Register(obj);
}

void VM_PurgeLocalsCache() {
    for (int32_t n = 0; n <= VMLocalsCache::kMaxSlots; ++n) {
        g_VMLocalsCache.head[n] = nullptr;
        g_VMLocalsCache.count[n] = 0;
    }
    for (JXObjectBase* obj : LocalsRecords()) {
        static_cast<JXScriptObject*>(obj)->poolLink = nullptr;
        delete obj;
    }
    LocalsRecords().clear();
}

RValue* VM_ExistingScriptObjectSlot(JXScriptObject* holder, int32_t s) {
    if (holder->slotCount <= 0) return nullptr;
    if (holder->slots && s < holder->slotCount) return &holder->slots[s];
    const CVariableMap* map = CScriptRef_BirthMembers(holder);
    return map ? map->FindEntry(s) : nullptr;
}

RValue* VM_SearchVariableSlot(const CVariableMap* map, int32_t s, int32_t* hint) {
    const int32_t found = map->FindIndex(s);
    if (found < 0) return nullptr;
    *hint = found;
    return map->ValueAt(found);
}

// ----- positions -----

void VM_BadEntry(VMExecContext* ctx, int32_t position) {
    ctx->instructionIndex = ctx->bytecode->instructionCount;
    VM_Error(ctx, "Entry %d of %s is not the start of an instruction", position, ctx->name);
    VM_AbortRun(ctx);
}

void VM_StopRun(VMExecContext* ctx) {
    if (!ctx) return;
    ctx->position = ctx->end;
    ctx->instructionIndex = ctx->bytecode ? ctx->bytecode->instructionCount : 0;
    ctx->depth = 0;
}

void VM_AbortRun(VMExecContext* ctx) {
    if (!ctx) return;
    if (!ctx->aborted) ctx->stoppedPosition = ctx->position;
    ctx->aborted = true;
    VM_StopRun(ctx);
}

void VM_JumpTo(VMExecContext* ctx, int64_t target) {
    const bool inside = target >= 0 && target <= ctx->end && (target & 3) == 0;
    const bool atInstruction = inside && (target == 0 || target == ctx->end || ctx->offsetMap[target / 4] != 0);
    if (!atInstruction) {
        VM_Error(ctx, "Jump to %lld leaves the code of %s (length %d)", static_cast<long long>(target), ctx->name, ctx->end);
        VM_AbortRun(ctx);
        return;
    }
    ctx->position = static_cast<int32_t>(target);
    ctx->instructionIndex = target == ctx->end ? ctx->bytecode->instructionCount : ctx->offsetMap[target / 4];
}

// ----- branches -----

namespace {
inline void CountBranch() {
    if ((++g_VMBranchCounter & 0xFFF) == 0 && g_pump) g_pump();
}
}  // namespace

uint8_t* DoBranch(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx) {
    CountBranch();
    VM_JumpTo(ctx, ctx->currentPosition + 4ll * VM_Distance(word));
    return sp;
}

uint8_t* DoBranchTrue(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx) {
    CountBranch();
    if (VM_Load<int32_t>(sp) != 0) VM_JumpTo(ctx, ctx->currentPosition + 4ll * VM_Distance(word));
    return sp + 4;
}

uint8_t* DoBranchFalse(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx) {
    CountBranch();
    if (VM_Load<int32_t>(sp) == 0) VM_JumpTo(ctx, ctx->currentPosition + 4ll * VM_Distance(word));
    return sp + 4;
}

uint8_t* DoElided(uint32_t, uint8_t* sp, const uint8_t*, VMExecContext*) { return sp; }

uint8_t* DoTruncated(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx) {
    VM_Error(ctx, "Instruction %08x at %d runs past the end of %s", word, ctx->currentPosition, ctx->name);
    VM_AbortRun(ctx);
    return sp;
}

// ----- the loop -----

namespace {

// The stack top of a caught exception: one value below the top the dispatcher recorded, holding a
// counted copy of the exception. The exception state keeps its own reference, so the handler may
// store or drop its copy without freeing a string or array the state still holds.
uint8_t* ResumeAtHandler(VMExecContext* ctx) {
    ScriptExceptionState& state = JS_Exception();
    // With-statements the throw left end here: the handler runs with the self and other of its own code.
    VM_AbandonWithRecords(ctx, static_cast<const uint8_t*>(state.catchStackTop));
    uint8_t* sp = static_cast<uint8_t*>(state.catchStackTop) - 16;
    RValue copy;
    Value_CopyConstruct(&copy, &state.current);
    VM_StoreValue(sp, copy);
    state.pending = false;
    return sp;
}

}  // namespace

namespace {

// The slot array of the running call's Locals object as the loop keeps it (null without one). How
// many slots it has matters only when the shapes are chosen (VM_SHAPES_FOR), so it is not kept.
struct LocalSlots {
    RValue* slots;
    explicit LocalSlots(RValue* first) : slots(first) {}
    explicit LocalSlots(const JXScriptObject* locals) : slots(locals ? locals->slots : nullptr) {}
    // A local's slot with no range test: for the shapes of fastOps, chosen only where this slot
    // array holds every local the code names (VM_SHAPES_FOR).
    [[gnu::always_inline]] RValue* At(int32_t id) const {
        const uintptr_t first = reinterpret_cast<uintptr_t>(slots) - static_cast<uintptr_t>(VARIABLE_SLOT_BASE) * sizeof(RValue);
        auto* slot = reinterpret_cast<RValue*>(first + static_cast<uintptr_t>(static_cast<uint32_t>(id)) * sizeof(RValue));
        if (!slot) __builtin_unreachable();
        return slot;
    }
};

// The slot count of a Locals object for the choice of shapes (0 without one or without slots).
[[gnu::always_inline]] inline uint32_t LocalsSlotCount(const JXScriptObject* locals) {
    return locals && locals->slots && locals->slotCount > 0 ? static_cast<uint32_t>(locals->slotCount) : 0;
}

// The member site of a member read or write the loop runs in place (its branch pair's position
// word holds the site's place in the table).
[[gnu::always_inline]] inline VMMemberSite* MemberSiteAt(const VMBuffer* bytecode, const int32_t* branchIndexes, intptr_t index) {
    return &bytecode->memberSites[branchIndexes[2 * index + 1]];
}

// The member site of the instruction at `i` of the running code, in the loop.
#define VM_MEMBER_SITE(i) MemberSiteAt(bytecode, branchIndexes, (i))

// The holder of a variable of a run or a member site: -1 self, -2 other, -5 global; null for any
// other scope.
[[gnu::always_inline]] inline JXObjectBase* RunHolder(int32_t scope, VMExecContext* ctx) {
    return scope == -1 ? ctx->self : scope == -2 ? ctx->other : scope == -5 ? Variable_GlobalObject() : nullptr;
}

// The instance filed under `id`, looked up for a stack reference's site and remembered there with
// the table's stamp.
[[gnu::noinline]] CInstance* FindSiteInstance(int32_t id, VMMemberSite* site) {
    // Without a world that selects, none (remembered as such: a change of the world's access
    // moves the stamp on).
    CInstance* const found = g_VariableWorldSelects ? CInstance_FindById(id) : nullptr;
    site->instance = found;
    site->instanceId = id;
    site->instanceStamp = g_InstanceIdStamp;
    return found;
}

// VM_LiveInstanceById for a stack reference's site: the instance the site found for the same id
// while the instance-id table has not changed since, else looked up.
// Whether a stack reference's site remembers what `id` found under the instance-id table's
// current stamp. The id and the stamp are compared as one word (the site keeps them side by side).
[[gnu::always_inline]] inline bool SiteRemembers(int32_t id, const VMMemberSite* site) {
    static_assert(offsetof(VMMemberSite, instanceStamp) == offsetof(VMMemberSite, instanceId) + 4 &&
                      std::endian::native == std::endian::little,
                  "the id in the low half of the word, the stamp in the high one");
    uint64_t seen;
    std::memcpy(&seen, &site->instanceId, sizeof seen);
    return seen == (static_cast<uint64_t>(g_InstanceIdStamp) << 32 | static_cast<uint32_t>(id));
}

// The instance a site remembers, when it is live; null otherwise.
[[gnu::always_inline]] inline CInstance* RememberedLiveInstance(const VMMemberSite* site) {
    CInstance* const inst = static_cast<CInstance*>(const_cast<void*>(site->instance));
    return inst && inst->IsLive() ? inst : nullptr;
}

// The slot of a holder whose member map is on the shape `site` remembers (see VM_SiteVariableSlot);
// null for any other holder, or none.
[[gnu::always_inline]] inline RValue* SiteShapeSlot(JXObjectBase* holder, const VMMemberSite* site) {
    const CVariableMap* const map = holder ? holder->variableMap : nullptr;
    return map && map->Shape() == site->shape ? map->ValueAtPosition(site->position) : nullptr;
}

// A stack store of a number (the value entry at `value`) into variable `id` of `holder` whose site
// missed: the slot looked up (and remembered by the site), then stored into as the shape stores.
// False, with nothing stored, where the routine must store (no slot, no number, a slot holding
// something counted).
[[gnu::noinline]] bool StackPopLookedUp(JXObjectBase* holder, int32_t id, int32_t* hint, VMMemberSite* site, const uint8_t* value) {
    RValue* const slot = VM_SiteVariableSlot(holder, id, hint, site, false);
    if (!slot || VM_EntryKind(value) != KIND_NUMBER || VM_EntryNeedsRelease(slot)) return false;
    ClearBoundsFailure();
    *slot = VM_LoadValue(value);
    return true;
}

// The holder of a variable a stack reference reads other than by an instance's id: self, other or
// global; null for any other target (an object index, all, noone), which the routine selects.
// A store's: self or other (the global object keeps its own store path, fresh members' attributes).
[[gnu::always_inline]] inline JXObjectBase* StackScopeHolder(int32_t target, VMExecContext* ctx, bool store) {
    if (store) return target == -1 ? ctx->self : target == -2 ? ctx->other : nullptr;
    return RunHolder(target, ctx);
}

// The slot of local `id` in the running call's Locals record, for a reference that names the
// local scope on the stack (its id is not among those preparation checked against the record's
// slots); null when the record has no such slot (the general path reports it).
[[gnu::always_inline]] inline RValue* StackLocalSlot(JXScriptObject* locals, int32_t id) {
    const auto s = static_cast<uint32_t>(id - VARIABLE_SLOT_BASE);
    return locals && static_cast<int64_t>(s) < locals->slotCount ? &locals->slots[s] : nullptr;
}

// Where each stack form (VMStackForm, from 1) finds its instance's id, from the stack top.
constexpr int32_t kStackFormIdAt[] = {0, 4, 0, 4, 16, 20};

// The bytes a dup of plain entries copies (its shape's forms: no swap, n + 1 entries of a type
// other than strings).
inline intptr_t DupEntrySize(uint32_t word) {
    const uint32_t type = (word >> 16) & 0xFF;
    return type == VM_TYPE_VARIABLE ? 16 : type == VM_TYPE_REAL || type == VM_TYPE_INT64 ? 8 : 4;
}
inline intptr_t DupBytes(uint32_t word) { return static_cast<intptr_t>((word & 0xFF) + 1) * DupEntrySize(word); }

// Whether the values in the bytes from `at` all hold numbers.
inline bool AllNumbers(const uint8_t* at, intptr_t bytes) {
    for (intptr_t k = 0; k < bytes; k += 16)
        if (VM_EntryKind(at + k) != KIND_NUMBER) return false;
    return true;
}

// The slot of a direct variable reference (push.v or pop.v.v of a whole variable of self, other
// or global) whose instruction starts at `at` when it exists, through the instruction's slot hint
// and member site (which holds the holder's scope); null otherwise.
[[gnu::always_inline]] inline RValue* DirectSlot(const uint8_t* at, VMExecContext* ctx, int32_t* hint,
                                                VMMemberSite* site) {
    return VM_SiteVariableSlot(RunHolder(site->scope, ctx), static_cast<int32_t>(VM_Load<uint32_t>(at + 4) & 0x0FFFFFFFu),
                               hint, site, site->scope == -5);
}

// The slot of a run's variable operand k (source 4) when it exists, through the run's slot hint
// for it; null otherwise.
[[gnu::always_inline]] inline const RValue* RunVariableSlot(const VMOperandRun& run, int32_t k, VMExecContext* ctx,
                                                           int32_t* hints) {
    const int32_t scope = run.scope[k];
    JXObjectBase* holder = scope == -1 ? ctx->self : scope == -2 ? ctx->other : Variable_GlobalObject();
    return VM_SiteVariableSlot(holder, run.id[k], &hints[run.hint[k]], &run.site[k], scope != -1 && scope != -2);
}

// The number in argument n of the running call, or null. n is what preparation decided the push
// reads (the instruction's slot hint): push.v arg.n, or a built-in variable argumentN in any of
// its forms. Every path that sets a count above 0 gives it a block of values: the count alone says
// n is there.
inline const uint8_t* ArgumentNumber(int32_t argument) {
    const auto n = static_cast<uint32_t>(argument);
    if (n >= static_cast<uint32_t>(g_ScriptArguments.count)) return nullptr;
    const uint8_t* entry = reinterpret_cast<const uint8_t*>(g_ScriptArguments.values) + 16 * n;
    return VM_EntryKind(entry) == KIND_NUMBER ? entry : nullptr;
}

// A built-in variable of self or other (the site's scope) read through its getter, as the
// general read reads and reports it; the value pushed. Out of the loop: the getter is a call anyway.
// The value moves in halves (VM_NARROW_MOVES): the getter has just written it in narrower stores.
[[gnu::noinline]] VM_NARROW_MOVES uint8_t* ReadBuiltInVariable(const VMMemberSite* site, const uint8_t* operand, uint8_t* sp, VMExecContext* ctx) {
    const auto* var = static_cast<const BuiltInVariable*>(site->shape);
    RValue result;
    Value_InitUnset(&result);
    ClearNotFound();
    ClearBoundsFailure();
    const bool ok =
        var->getter && var->getter(Object_InstanceOrNull(site->scope == -2 ? ctx->other : ctx->self), ARRAY_INDEX_NONE, &result);
    if (!ok || result.Kind() == KIND_UNSET) [[unlikely]]
        VM_ReportVariableRead(ctx, ok, result, site->scope, static_cast<int32_t>(VM_Load<uint32_t>(operand) & 0x0FFFFFFFu),
                              ARRAY_INDEX_NONE);
    sp -= 16;
    VM_StoreValue(sp, result);
    return sp;
}

// The number on top stored into a built-in variable of self or other through its setter, as the
// general store stores and reports it; the value popped.
[[gnu::noinline]] VM_NARROW_MOVES uint8_t* StoreBuiltInVariable(const VMMemberSite* site, const uint8_t* operand, uint8_t* sp, VMExecContext* ctx) {
    const auto* var = static_cast<const BuiltInVariable*>(site->shape);
    RValue value = VM_LoadValue(sp);
    ClearBoundsFailure();
    const bool stored = var->settable && var->setter &&
                        var->setter(Object_InstanceOrNull(site->scope == -2 ? ctx->other : ctx->self), ARRAY_INDEX_NONE, &value);
    if (!stored || g_ArrayBoundsReport.failed) [[unlikely]]
        VM_ReportStoreFailure(ctx, site->scope, static_cast<int32_t>(VM_Load<uint32_t>(operand) & 0x0FFFFFFFu), ARRAY_INDEX_NONE);
    Value_Free(&value);
    return sp + 16;
}

// Whether the general store writes an own data member of an object of this class in place (its
// class answers the property protocol with the ordinary definition, and it is no array or
// arguments object): then the class alone decides, whatever the prototypes.
bool ClassStoresMembersInPlace(const JXObjectClass* c) {
    if (!c->getOwnProperty || c->defineOwnProperty != JS_DefineOwnProperty) return false;
    return !c->className || (std::strcmp(c->className, "Array") != 0 && std::strcmp(c->className, "Arguments") != 0);
}

// The own member `id` of the object of a member store when the general store would write it in
// place (an instance, or an object whose class says so), remembered by the site with the
// object's class; null otherwise (the general store then decides).
[[gnu::noinline]] RValue* InPlaceMemberSlot(JXObjectBase* holder, int32_t id, int32_t* hint, VMMemberSite* site) {
    const int32_t member = id - VARIABLE_SLOT_BASE;
    const CVariableMap* const map = holder ? holder->variableMap : nullptr;
    if (!map || member < 0 || Code_Variable_NumbersApart(holder)) return nullptr;
    const bool instance = holder->IsInstance();
    if (!instance && !ClassStoresMembersInPlace(holder->objectClass)) return nullptr;
    RValue* slot = map->ValueAtIfKey(*hint, member);
    if (!slot && !(slot = VM_SearchVariableSlot(map, member, hint))) return nullptr;
    VM_RememberMember(map, *hint, site);
    if (!instance) site->holderClass = holder->objectClass;
    return slot;
}

// The variable id of a local reference operand.
inline int32_t LocalId(const uint8_t* operand) { return static_cast<int32_t>(VM_Load<uint32_t>(operand) & 0x0FFFFFFFu); }

// A local slot a number may be stored into as it stands: nothing counted to release, no object.
inline bool IsPlainStoreTarget(const RValue* slot) {
    // A number there, or nothing yet (a call's first store into a local), answers at once.
    const uint32_t kind = slot->Kind();
    return __builtin_expect(kind == KIND_NUMBER, 1) || kind == KIND_UNSET || (!Value_NeedsRelease(slot) && kind != KIND_OBJECT);
}

// The kind word at p of a value entry on the stack (p is the entry's address + 12). Read alone:
// one operation fewer than the whole word and its shift. The entry was pushed as two 8-byte words,
// and a 4-byte read of the upper half of one just stored takes about seven cycles to come (the
// whole word, one): the shapes that drop or store the entry the instruction before has just
// pushed read VM_EntryKind instead. A local's kind is read as the 4-byte word it is stored in.
inline uint32_t KindAt(const uint8_t* p) { return VM_Load<uint32_t>(p); }
// Whether the two value entries on top (at sp and sp + 16) both hold numbers: their kind words,
// read as KindAt reads them, tested at once (a number's kind word is 0).
inline bool TopTwoNumbers(const uint8_t* sp) {
    static_assert(KIND_NUMBER == 0, "a number's kind word is 0");
    return (VM_Load<uint32_t>(sp + 12) | VM_Load<uint32_t>(sp + 28)) == 0;
}

// The call.i of built-in `id` that preparation found calls @@This@@ (`which` 1) or @@Other@@ (2),
// see FrameValueCall: the frame's instance pushed as the routine makes it (the call's collector
// context is none, for which the barrier does nothing), while the built-in still has the routine
// preparation saw (a routine may be replaced since). Null otherwise: the routine takes the call.
[[gnu::noinline]] uint8_t* PushFrameValue(uint8_t* sp, int32_t id, int32_t which, const VMExecContext* ctx) {
    if (static_cast<uint32_t>(id) >= static_cast<uint32_t>(g_FunctionTable.count) ||
        g_FunctionTable.records[id].routine != (which == 1 ? JS_BuiltinThis : JS_BuiltinOther))
        return nullptr;
    RValue value;
    value.obj = JS_AsObject(which == 1 ? ctx->self : ctx->other);
    value.flags = 0;
    value.kind = KIND_OBJECT;
    sp -= 16;
    VM_StoreValue(sp, value);
    return sp;
}

// Number_TruncInt32 as one instruction where there is one: the truncating conversion answers the
// same INT32_MIN for NaN and for every value outside the int32 range.
inline int32_t TruncInt32(double d) {
#if defined(__SSE2__)
    return _mm_cvttsd_si32(_mm_set_sd(d));
#else
    return Number_TruncInt32(d);
#endif
}

// Number_TruncInt64 as one instruction where there is one: the truncating conversion answers the
// same INT64_MIN for NaN and for every value outside the int64 range.
inline int64_t TruncInt64(double d) {
#if defined(__SSE2__) && defined(__x86_64__)
    return _mm_cvttsd_si64(_mm_set_sd(d));
#else
    return Number_TruncInt64(d);
#endif
}

// Whether a value's kind word is a number's or a bool's (the unary operations read both by their
// real) in one test without a branch for either: the product of the word and its distance from a
// bool's is 0 (modulo 2^32) for those two words alone, as one of the two factors is odd.
inline bool NumberOrBoolKind(uint32_t kind) {
    static_assert(KIND_NUMBER == 0 && (KIND_BOOL & 1) == 1, "a number's kind word is 0, a bool's odd");
    return kind * (kind - KIND_BOOL) == 0;
}

// The remainder of two numbers as fmod answers it, past the int32 case of NumberMod: integral
// operands in the range where doubles hold integers exactly take the integer remainder (the same
// value, a zero with l's sign). Out of line: the loop inlines NumberMod at every arithmetic shape.
[[gnu::noinline]] double NumberModWide(double l, double r) {
    constexpr double kExact = 9007199254740992.0;  // 2^53
    if (std::fabs(l) < kExact && std::fabs(r) < kExact) {
        const auto li = static_cast<int64_t>(l), ri = static_cast<int64_t>(r);
        if (static_cast<double>(li) == l && static_cast<double>(ri) == r && ri != 0) {
            const int64_t rem = li % ri;
            return rem == 0 ? std::copysign(0.0, l) : static_cast<double>(rem);
        }
    }
    return std::fmod(l, r);
}

// The remainder of two numbers as fmod answers it. In line with the arithmetic (a call out of
// the loop costs more than the int32 case).
[[gnu::always_inline]] inline double NumberMod(double l, double r) {
    // Both int32 (a counter, a constant divisor), the usual case: the narrow division, shorter
    // than the 64-bit one. A divisor of -1 takes the wide path (INT32_MIN / -1 overflows).
    const int32_t l32 = TruncInt32(l), r32 = TruncInt32(r);
    if (static_cast<double>(l32) == l && static_cast<double>(r32) == r && r32 > 0) {
        const int32_t rem = l32 % r32;
        return rem == 0 ? std::copysign(0.0, l) : static_cast<double>(rem);
    }
    return NumberModWide(l, r);
}

// The real arithmetic of the add, sub, mul, div and mod opcodes. Always in line: the shapes that
// fix the operation keep only its own case, and a call out of the loop costs more than the case.
[[gnu::always_inline]] inline double Arith(uint32_t word, double l, double r) {
    switch (VM_OpcodeIndex(word)) {
    case 12: return l + r;
    case 13: return l - r;
    case 9: return l / r;
    case 11: return NumberMod(l, r);
    default: return l * r;
    }
}

// ----- texts: the loop's slow parts, out of line -----

// A counted copy of a value holding a text at the stack entry `to`, as Value_CopyConstruct makes it.
[[gnu::noinline]] void PushTextCopy(uint8_t* to, const RValue* src) {
    const RValue copy = *src;
    if (copy.str) copy.str->IncRef();
    VM_StoreValue(to, copy);
}

// The reference of the text value entry at p dropped (a popz of a text value).
[[gnu::noinline]] void DropTextValue(const uint8_t* p) { StringRecord::Release(VM_Load<StringRecord*>(p)); }

// A text entry's reference dropped: out of the loop, which drops constants' handles itself.
[[gnu::noinline]] void DropTextEntry(uint32_t handle) { VMString_Drop(handle); }

// The text value entry at p moved into a whole local holding nothing counted or a text: the slot
// takes the entry's kind, flags and reference, and drops its old text after (it may be the same).
[[gnu::noinline]] void MoveTextValue(RValue* slot, const uint8_t* p) {
    const RValue old = *slot;
    *slot = VM_LoadValue(p);
    if (old.Kind() == KIND_STRING) StringRecord::Release(old.str);
}

// The joined text of two operands as add makes it: a value of its own (flags 0), the operands'
// references dropped after the join.
RValue JoinedTextValue(const StringRecord* left, const StringRecord* right) {
    RValue sum;
    sum.str = StringRecord_Join(left, right);
    sum.flags = 0;
    sum.kind = KIND_STRING;
    return sum;
}

// add.v.v of two text values at sp: the joined text in the left one's place; the new top.
[[gnu::noinline]] uint8_t* AddTexts(uint8_t* sp) {
    const RValue right = VM_LoadValue(sp), left = VM_LoadValue(sp + 16);
    VM_StoreValue(sp + 16, JoinedTextValue(left.str, right.str));
    StringRecord::Release(right.str);
    StringRecord::Release(left.str);
    return sp + 16;
}

// add of a text value and a text entry (the entry on top, or below the value when `entryLeft`):
// the joined text as a value where both were; the new top. A constant's text is read in place.
[[gnu::noinline]] uint8_t* AddTextEntry(uint8_t* sp, bool entryLeft) {
    const uint32_t handle = VM_Load<uint32_t>(entryLeft ? sp + 16 : sp);
    const RValue value = VM_LoadValue(entryLeft ? sp : sp + 4);
    const StringRecord* entry = VMString_Peek(handle);
    const RValue sum = entryLeft ? JoinedTextValue(entry, value.str) : JoinedTextValue(value.str, entry);
    VMString_Drop(handle);
    StringRecord::Release(value.str);
    VM_StoreValue(sp + 4, sum);
    return sp + 4;
}

[[gnu::noinline]] void SyncContextFields(VMExecContext* ctx) {
    VMBuffer* bytecode = ctx->bytecode;
    ctx->codeBytes = bytecode->code;
    ctx->end = bytecode->length;
    ctx->routines = reinterpret_cast<VMRoutine*>(bytecode->routines);
    ctx->offsetMap = bytecode->offsetMap;
    if (ctx->code) VM_TakeCodeNames(ctx, ctx->code);
}

// Whether the n value entries at p are all plain numbers (nothing to release): their kind words
// taken together, a number's kind being 0, without a test and branch per entry.
inline bool AllNumbers(const uint8_t* p, int32_t n) {
    static_assert(KIND_NUMBER == 0, "a number's kind word is 0");
    uint32_t kinds = 0;
    for (int32_t i = 0; i < n; ++i) kinds |= VM_EntryKind(p + 16 * i);
    return kinds == 0;
}
// AllNumbers for the arguments of a returning call: the usual counts straight, their tag words
// (flags and kind, as the pushes wrote them) or-ed whole and the kinds taken from the result once.
inline bool ArgumentsAllNumbers(const uint8_t* p, int32_t n) {
    const auto tagAt = [p](int32_t i) {
        uint64_t tag = VM_Load<uint64_t>(p + 16 * i + 8);
        asm("" : "+r"(tag));  // read whole: a 4-byte read of its upper half waits on the push's store
        return tag;
    };
    // Tests rather than a switch: its jump through a table is one more indirect jump beside the
    // loop's own, and moved the code of unrelated shapes into slower places.
    // One test puts none and more than three apart: 1 to 3 read the first word without asking.
    if (static_cast<uint32_t>(n - 1) > 2u) [[unlikely]]
        return n <= 0 || AllNumbers(p, n);
    uint64_t tags = tagAt(0);
    if (n > 1) tags |= tagAt(1);
    if (n > 2) tags |= tagAt(2);
    return (tags >> 32) == 0;
}

// Releases those of the n value entries at p that are not plain numbers (the arguments of a call
// that returns): out of the loop, which calls it only when one is.
[[gnu::noinline]] void ReleaseArgumentsNotNumbers(uint8_t* p, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (KindAt(p + 16 * i + 12) != KIND_NUMBER) VM_ReleaseEntry(p + 16 * i);
}

// The context's fields that follow from its bytecode and code entry, written back after the loop's
// own calls and returns left them out (they mark that by clearing the code bytes).
inline void VM_SyncContext(VMExecContext* ctx) {
    if (ctx->codeBytes) return;
    SyncContextFields(ctx);
}

// The callee of a script call the loop runs in place (`id` the call's function id), kept in
// `out` for the calls after it: a script with prepared bytecode and an entry at the start of one
// of its instructions. False when the call must go to its routine (which prepares the callee's
// bytecode or reports): nothing is kept then.
[[gnu::noinline]] bool ResolveCallTarget(int32_t id, VMCallTarget* out) {
    if (g_trace || g_ProfilerActive) return false;
    CScript* script = Script_Get(id - FUNCTION_ID_SCRIPT_BASE);
    CCode* callee = script ? script->GetCode() : nullptr;
    VMBuffer* target = callee ? callee->bytecode : nullptr;
    if (!target || !target->routines) return false;
    const int64_t entry = callee->entryOffset;
    if (entry >= target->length) return false;
    int32_t entryIndex = 0;  // a script's usual entry, the start of its code
    if (entry != 0) {
        if (entry & 3) return false;
        entryIndex = target->offsetMap[entry / 4];
        if (entryIndex == 0) return false;
    }
    out->code = callee;
    out->bytecode = target;
    out->entryPosition = static_cast<int32_t>(entry);
    out->entryIndex = entryIndex;
    out->generation = g_ScriptTableGeneration;
    out->localsRule = (callee->codeFlags & VM_CODE_FLAG_NO_LOCALS) || target->localsElided ? 2 : callee->locals == 0 ? 1 : 0;
    return true;
}

}  // namespace

// Runs until the code of depth 0 ends. The position, the instruction index and the stack top live
// in locals; the common shapes with plain numbers (VMFastOp) run in place, threaded from one to
// the next (labels as values), and everything else calls its routine, for which the context's
// position fields are written first and read back after. The stack is checked after the shapes
// that push and after every routine.
// Each shape ends in a jump of its own to the next: merged into one shared jump (what the
// compiler's cross-jumping makes of the identical tails) the branch predictor sees a single
// indirect jump for every shape and mispredicts far more often.
#if defined(__GNUC__) && !defined(__clang__)
#define VM_LOOP_DISPATCH __attribute__((optimize("no-tree-slp-vectorize", "no-crossjumping")))
#else
#define VM_LOOP_DISPATCH
#endif
VM_LOOP_DISPATCH uint8_t* VM_ExecLoop(VMExecContext* ctx, uint8_t* stackTop) {
    static const bool kNever = false;
    const bool* pending = g_VMScriptHooks.exceptionPending ? g_VMScriptHooks.exceptionPending : &kNever;
    static_assert(VM_FAST_NONE == 0 && VM_FAST_PUSH_LOCAL == 1 && VM_FAST_POP_LOCAL == 2 && VM_FAST_PUSH_CONST8 == 3 &&
                      VM_FAST_PUSH_CONST4 == 4 && VM_FAST_PUSH_IMMEDIATE == 5 && VM_FAST_CONV_INT_VAR == 6 &&
                      VM_FAST_CONV_REAL_VAR == 7 && VM_FAST_ADD_VV == 8 && VM_FAST_SUB_VV == 9 && VM_FAST_MUL_VV == 10 &&
                      VM_FAST_SET_VD == 11 && VM_FAST_SET_DV == 12 && VM_FAST_SET_VV == 13 && VM_FAST_SET_DD == 14 &&
                      VM_FAST_BRANCH == 15 && VM_FAST_BRANCH_TRUE == 16 && VM_FAST_BRANCH_FALSE == 17 &&
                      VM_FAST_PUSH_VARIABLE == 18 && VM_FAST_POP_VARIABLE == 19 && VM_FAST_PUSH_ARGUMENT == 20 &&
                      VM_FAST_ARITH_VD == 21 && VM_FAST_ARITH_DV == 22 && VM_FAST_ARITH_DD == 23 &&
                      VM_FAST_ARITH_II == 24 && VM_FAST_SET_II == 25 && VM_FAST_CONV_VAR_INT == 26 &&
                      VM_FAST_CONV_INT_REAL == 27 && VM_FAST_DUP == 28 && VM_FAST_POPZ_4 == 29 && VM_FAST_POPZ_8 == 30 &&
                      VM_FAST_MOD_II == 31 && VM_FAST_PUSH_ELEMENT == 32 && VM_FAST_POP_ELEMENT == 33 &&
                      VM_FAST_LOCAL_CMP_BRANCH == 34 && VM_FAST_CONST_CMP_BRANCH == 35 && VM_FAST_LOCAL_ARITH_LOCAL == 36 &&
                      VM_FAST_LOCAL_ARITH_INT == 37 && VM_FAST_CONST_ARITH == 38 && VM_FAST_CALL_SCRIPT == 39 &&
                      VM_FAST_RETURN_VALUE == 40 && VM_FAST_INT_CONST_ARITH == 41 && VM_FAST_INT_CONST_CMP_BRANCH == 42 &&
                      VM_FAST_LOCAL_INT == 43 && VM_FAST_CONST_ARITH_DD == 44 && VM_FAST_LOCAL_CONST_ARITH == 45 &&
                      VM_FAST_LOCAL_CONST_ARITH_LOCAL == 46 && VM_FAST_VAR_ARITH_VAR_STORE == 47 &&
                      VM_FAST_VAR_CMP_BRANCH == 48 && VM_FAST_VAR_CONST_ARITH == 49 && VM_FAST_ARG_CMP_BRANCH == 50 &&
                      VM_FAST_LOCAL_INDEX_PUSH == 51 && VM_FAST_LOCAL_INDEX_POP == 52 &&
                      VM_FAST_LOCAL_CMP_BRANCH_LT == 53 && VM_FAST_ARG_CMP_BRANCH_LT == 65 &&
                      VM_FAST_VAR_CMP_BRANCH_LT == 77 && VM_FAST_CONST_CMP_BRANCH_LT == 89 &&
                      VM_FAST_INT_CONST_CMP_BRANCH_LT == 101 && VM_FAST_CALL_BUILTIN == 113 &&
                      VM_FAST_LOCAL_ADD_LOCAL == 114 && VM_FAST_LOCAL_ADD_IMMEDIATE == 117 &&
                      VM_FAST_ARG_CONST_ARITH == 120 && VM_FAST_INT_CONST_ADD == 121 && VM_FAST_LOCAL_ADD_INT == 125 &&
                      VM_FAST_ARG_RETURN == 128 && VM_FAST_LOCAL_ARITH_ELEMENT == 129 &&
                      VM_FAST_LOCAL_STORE_ELEMENT == 130 && VM_FAST_RUN_RETURN == 131 && VM_FAST_RUN_STORE_VV == 132 &&
                      VM_FAST_PUSH_LOCAL_MEMBER == 139 && VM_FAST_PUSH_LOCAL_METHOD == 140 && VM_FAST_RUN_MOVE == 141 && VM_FAST_RUN_VALUE_RETURN == 142 &&
                      VM_FAST_RUN_ARITH == 143 && VM_FAST_RUN_CMP_BRANCH == 144 && VM_FAST_RUN_ARITH_LL == 145 &&
                      VM_FAST_RUN_ARITH_LC == 149 && VM_FAST_RUN_CMP_LC == 153 && VM_FAST_RUN_CMP_LL == 165 &&
                      VM_FAST_RUN_CMP_AC == 177 && VM_FAST_RUN_CMP_SC == 189 && VM_FAST_CALL_VALUE == 201 &&
                      VM_FAST_PUSH_MEMBER == 202 && VM_FAST_RUN_PUSH_LC == 203 && VM_FAST_RUN_PUSH_AC == 208 &&
                      VM_FAST_RUN_PUSH_SC == 213 && VM_FAST_POPZ_VALUE == 218 && VM_FAST_RUN_CMP_VC == 219 &&
                      VM_FAST_RUN_PUSH_VC == 231 && VM_FAST_RUN_STEP_TEST == 236 && VM_FAST_RUN_ARITH_KC == 248 &&
                      VM_FAST_PUSH_REAL_VALUE == 251 && VM_FAST_RUN_ARITH_STORE_VARIABLE == 253 &&
                      VM_FAST_STACK_VARIABLE == 254 &&
                      VM_FAST_AND_II == 255 && VM_FAST_AND_VV == 261 && VM_FAST_DIV_VV == 267 &&
                      VM_FAST_CONV_VAR_BOOL == 270 && VM_FAST_BRANCH_NEXT == 276 && VM_FAST_RUN_PUSH_LL == 277 &&
                      VM_FAST_POP_REAL_LOCAL == 282 && VM_FAST_MEMBER_STORE == 289 &&
                      VM_FAST_STACK_FORMS == 290 && VM_FAST_EXIT == 296 && VM_FAST_FRAME_VALUE == 297 &&
                      VM_FAST_PUSH_ENV == 298 && VM_FAST_POP_ENV == 299 && VM_FAST_PUSH_TEXT == 300 &&
                      VM_FAST_POPZ_TEXT == 301 && VM_FAST_ADD_TEXT_ENTRY == 302 && VM_FAST_ADD_ENTRY_TEXT == 303 &&
                      VM_FAST_RUN_MOVE_ARG_LOCAL == 304 && VM_FAST_FIELD_READ == 305 &&
                      VM_FAST_POSITION_STORE == 307 && VM_FAST_SET_IV_CODES == 308 && VM_FAST_SET_VV_CODES == 314 &&
                      VM_FAST_ADD_IV == 320 && VM_FAST_ADD_DD == 324 && VM_FAST_ADD_II == 328 &&
                      VM_FAST_RUN_MOVE_LOCAL_LOCAL == 331 && VM_FAST_PUSH_INT_VALUE_IMMEDIATE == 334 &&
                      VM_FAST_MOD_VV == 335 &&
                      VM_FAST_STACK_LOCAL_PUSH_ELEMENT == 336 && VM_FAST_STACK_LOCAL_POP_ELEMENT_VALUE_FIRST == 338 && VM_FAST_END == 339,
                  "the label table follows the shapes' order");
    static void* const kLabels[] = {
        &&general,   &&push_local, &&pop_local, &&push_const8, &&push_const4, &&push_immediate,
        &&conv_int,  &&conv_real,  &&add_vv,    &&sub_vv,      &&mul_vv,      &&set_vd,
        &&set_dv,    &&set_vv,     &&set_dd,    &&branch,      &&branch_true, &&branch_false,
        &&push_variable, &&pop_variable, &&push_argument, &&arith_vd, &&arith_dv, &&shared_arith,
        &&shared_arith, &&set_ii,     &&conv_var_int, &&conv_int_real, &&dup_plain, &&popz_4, &&popz_8,
        &&mod_ii,    &&push_element, &&pop_element, &&local_cmp_branch, &&const_cmp_branch,
        &&local_arith_local, &&local_arith_int, &&const_arith, &&call_script, &&return_value,
        &&int_const_arith, &&int_const_cmp_branch, &&local_int, &&const_arith_dd, &&local_const_arith,
        &&local_const_arith_local, &&var_arith_var_store, &&var_cmp_branch, &&var_const_arith, &&arg_cmp_branch,
        &&local_index_push, &&local_index_pop,
#define VM_COMPARISON_LABELS(shape)                                                                      \
    &&shape##_1, &&shape##_2, &&shape##_3, &&shape##_4, &&shape##_5, &&shape##_6, &&shape##_7, &&shape##_8, \
        &&shape##_9, &&shape##_10, &&shape##_11, &&shape##_12
        VM_COMPARISON_LABELS(local_cmp_branch), VM_COMPARISON_LABELS(arg_cmp_branch),
        VM_COMPARISON_LABELS(var_cmp_branch), VM_COMPARISON_LABELS(const_cmp_branch),
        VM_COMPARISON_LABELS(int_const_cmp_branch),
        &&call_builtin,
        &&local_add_local, &&local_sub_local, &&local_mul_local,
        &&local_add_immediate, &&local_sub_immediate, &&local_mul_immediate, &&arg_const_arith,
        &&int_const_add, &&int_const_sub, &&int_const_mul, &&int_const_mod,
        &&local_add_int, &&local_sub_int, &&local_mul_int, &&arg_return, &&local_arith_element,
        &&local_store_element, &&run_return, &&run_store_vv, &&run_store_va, &&run_store_vc, &&run_store_vl,
        &&run_push_vv, &&run_push_va, &&run_push_vl, &&push_local_member, &&push_local_method, &&run_move, &&run_value_return,
        &&run_arith, &&run_cmp_branch,
        &&run_arith_ll_12, &&run_arith_ll_13, &&run_arith_ll_8, &&run_arith_ll_9,
        &&run_arith_lc_12, &&run_arith_lc_13, &&run_arith_lc_8, &&run_arith_lc_9,
        VM_COMPARISON_LABELS(run_cmp_lc), VM_COMPARISON_LABELS(run_cmp_ll), VM_COMPARISON_LABELS(run_cmp_ac),
        VM_COMPARISON_LABELS(run_cmp_sc), &&call_value, &&push_member,
        &&run_push_lc_12, &&run_push_lc_13, &&run_push_lc_8, &&run_push_lc_9, &&run_push_lc_11,
        &&run_push_ac_12, &&run_push_ac_13, &&run_push_ac_8, &&run_push_ac_9, &&run_push_ac_11,
        &&run_push_sc_12, &&run_push_sc_13, &&run_push_sc_8, &&run_push_sc_9, &&run_push_sc_11, &&popz_value,
        VM_COMPARISON_LABELS(run_cmp_vc), &&run_push_vc_12, &&run_push_vc_13, &&run_push_vc_8, &&run_push_vc_9,
        &&run_push_vc_11, VM_COMPARISON_LABELS(run_step_test), &&run_arith_kc, &&run_arith_kk, &&run_cmp_kc,
        &&push_real_value, &&push_int_value, &&run_arith_store_variable, &&stack_variable,
        &&and_ii, &&or_ii, &&xor_ii, &&shl_ii, &&shr_ii, &&rem_ii,
        &&and_vv, &&or_vv, &&xor_vv, &&shl_vv, &&shr_vv, &&rem_vv, &&div_vv,
        &&shared_arith, &&set_iv, &&conv_var_bool, &&not_bool, &&not_var, &&neg_real, &&neg_var, &&dup_value,
        &&branch_next, &&run_push_ll_12, &&run_push_ll_13, &&run_push_ll_8, &&run_push_ll_9, &&run_push_ll_11,
        &&pop_real_local, &&pop_real_variable, &&pop_argument, &&builtin_read, &&builtin_store, &&element_read, &&element_store,
        &&member_store, &&stack_push, &&stack_push_element, &&stack_pop, &&stack_pop_element, &&stack_pop_value_first,
        &&stack_pop_element_value_first, &&exit_call, &&frame_value, &&push_env, &&pop_env,
        &&push_text, &&popz_text, &&add_text_entry, &&add_entry_text, &&run_move_arg_local,
        &&field_read, &&field_store, &&position_store,
        &&set_iv_1, &&set_iv_2, &&set_iv_3, &&set_iv_4, &&set_iv_5, &&set_iv_6,
        &&set_vv_1, &&set_vv_2, &&set_vv_3, &&set_vv_4, &&set_vv_5, &&set_vv_6,
        &&add_iv, &&sub_iv, &&mul_iv, &&div_iv, &&add_dd, &&sub_dd, &&mul_dd, &&div_dd,
        &&add_ii, &&sub_ii, &&mul_ii,
        &&run_move_local_local, &&run_move_argument, &&run_move_local_argument, &&push_int_value_immediate,
        &&mod_vv, &&stack_local_push_element, &&stack_local_pop_element, &&stack_local_pop_element_value_first, &&left_code,
#undef VM_COMPARISON_LABELS
    };
    static_assert(sizeof kLabels / sizeof kLabels[0] == VM_FAST_SHAPE_END, "a label for every shape");
    // Without a context the loop only hands out its labels (VM_LoopLabels): they exist nowhere
    // else.
    if (!ctx) [[unlikely]]
        return reinterpret_cast<uint8_t*>(const_cast<void**>(kLabels));
    VMBuffer* bytecode;
    const uint8_t* code;
    const int32_t* branchIndexes;
    int32_t* slotHints;
    const int32_t* runSteps;
    const VMOperandRun* runs;
    LocalSlots locals(static_cast<RValue*>(nullptr));
    // Pointer-wide: the loop indexes the code, the handlers and the branch pairs with them.
    // What every shape reads and steps (the stack top, the position, the instruction index and the
    // handlers) is held in callee-saved registers of its own: left to the allocator, a function this
    // large keeps them in memory, and each instruction's index step then waits on a store and a
    // load. The names only place them; the code means the same without.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
    register uint8_t* sp asm("r15") = stackTop;
    register const uint8_t* pos asm("r12");
    register intptr_t index asm("r13");
    register void* const* handlers asm("r14");
#else
    void* const* handlers;
    uint8_t* sp = stackTop;
    const uint8_t* pos;
    intptr_t index;
#endif
    const uint8_t* limit;
    // The branch counter of the run, kept here and handed back to the global wherever code outside
    // the loop may count or read it (routines, the message pump, the end of the loop).
    uint32_t branches = g_VMBranchCounter;
    // A call.v's memo and the object its callee runs on, from the site's check or its look-up
    // to the entry.
    const VMCallTarget* valueMemo;
    JXObjectBase* valueSelf;

// The instruction word and the operand address at the position, read by the shapes that need
// them: kept live across every jump they would take a register each.
#define VM_WORD VM_Load<uint32_t>(pos)
#define VM_OPERAND (pos + 4)
// The position as the byte offset code outside the loop knows it by (the context, frames, the
// routines); the loop itself holds it as the address of the instruction, so no operand read waits
// on loading the code's start first.
#define VM_POSITION static_cast<int32_t>(pos - code)
// The next instruction's label, written by preparation (VMBuffer::handlers): one load and the
// jump. The end of the code is a shape of its own (the spare entry after the last instruction).
#define VM_NEXT()                 \
    do {                          \
        goto* handlers[index];    \
    } while (0)
// Whether instruction `at_index` runs as the shape at `label` (a fused step looking ahead).
#define VM_RUNS_AS(at_index, label) (handlers[(at_index)] == &&label)
// A push that reached the guard is rare: laid out of the way of the dispatch.
#define VM_NEXT_AFTER_PUSH()                                \
    do {                                                    \
        if (__builtin_expect(sp < limit, 0)) goto overflow; \
        VM_NEXT();                                          \
    } while (0)
// The end of a fused run with a test: the bt or bf at `at` (instruction `at_index`) takes or skips
// its branch on `truth` and `popped` bytes leave the stack. `sense` 1 for bt, 0 for bf, -1 read
// from the test's shape. The target is a good one (a test with a bad target is never fused).
#define VM_FUSED_TEST(at, at_index, truth, popped, sense)                                 \
    do {                                                                                 \
        VM_COUNT_BRANCH();                                                               \
        VM_FUSED_TEST_TAIL(at, at_index, truth, popped, sense);                          \
    } while (0)
// VM_FUSED_TEST with the branch counted already.
#define VM_FUSED_TEST_TAIL(at, at_index, truth, popped, sense)                            \
    do {                                                                                 \
        sp += (popped);                                                                  \
        if ((truth) == ((sense) < 0 ? VM_RUNS_AS(at_index, branch_true) : (sense) != 0)) {    \
            pos = code + branchIndexes[2 * (at_index) + 1];                                     \
            index = branchIndexes[2 * (at_index)];                                       \
        } else {                                                                         \
            pos = (at) + 4;                                                              \
            index = (at_index) + 1;                                                      \
        }                                                                                \
        VM_NEXT();                                                                       \
    } while (0)

#define VM_COUNT_BRANCH()                                  \
    do {                                                   \
        if ((++branches & 0xFFF) == 0 && g_pump) {         \
            VM_SyncContext(ctx);                           \
            g_VMBranchCounter = branches;                  \
            g_pump();                                      \
            branches = g_VMBranchCounter;                  \
        }                                                  \
    } while (0)
// Two branches of a fused run at once: the pump runs when either count reaches its step.
#define VM_COUNT_TWO_BRANCHES()                            \
    do {                                                   \
        branches += 2;                                     \
        if ((branches & 0xFFF) < 2 && g_pump) {            \
            VM_SyncContext(ctx);                           \
            g_VMBranchCounter = branches;                  \
            g_pump();                                      \
            branches = g_VMBranchCounter;                  \
        }                                                  \
    } while (0)

// Takes up prepared code at a position and instruction index on the handlers `shapes` (after a
// call or a return in the loop, which set the Locals slots themselves); `shapes` is read once the
// code is taken up (VM_SHAPES_FOR reads it).
#define VM_TAKE_CODE(taken, at, at_index, shapes)                    \
    do {                                                             \
        VMBuffer* const takenCode = (taken);                         \
        const int32_t takenAt = (at);                                \
        index = (at_index);                                          \
        /* A recursive call, or its return, stays in the same code. */ \
        if (takenCode != bytecode) {                                 \
            bytecode = takenCode;                                    \
            code = takenCode->code;                                  \
            branchIndexes = takenCode->branchIndexes;                \
            slotHints = VM_SlotHints(takenCode);                     \
            runSteps = VM_RunSteps(takenCode);                       \
            runs = takenCode->operandRuns;                           \
        }                                                            \
        pos = code + takenAt;                                        \
        handlers = (shapes);                                         \
    } while (0)
// The handlers of the running code for a Locals object of `count` slots (see
// VMBuffer::fastOpsChecked): after every change of the code or of the Locals object.
#define VM_SHAPES_FOR(count) \
    ((count) >= bytecode->localSlotsUsed ? bytecode->handlers : bytecode->handlersChecked)
// The loop's calls and returns set only the context's bytecode and code entry; what follows from
// them (code bytes, routines, names...) is written once code outside the loop may look (VM_SyncContext).
#define VM_LEAVE_CONTEXT_STALE(taken) \
    do {                              \
        ctx->bytecode = (taken);      \
        ctx->codeBytes = nullptr;     \
    } while (0)

enter:
    // The context's code bytes may be stale (see VM_LEAVE_CONTEXT_STALE): read through the bytecode.
    bytecode = ctx->bytecode;
    code = bytecode->code;
    branchIndexes = bytecode->branchIndexes;
    slotHints = VM_SlotHints(bytecode);
    runSteps = VM_RunSteps(bytecode);
    runs = bytecode->operandRuns;
    pos = code + ctx->position;
    index = ctx->instructionIndex;
    limit = ctx->stackBlock + kStackGuard;
    locals = LocalSlots(ctx->locals);
    handlers = VM_SHAPES_FOR(LocalsSlotCount(ctx->locals));
    VM_NEXT();

push_const8:
    sp -= 8;
    std::memcpy(sp, VM_OPERAND, 8);
    pos += 12;
    ++index;
    VM_NEXT_AFTER_PUSH();
push_const4:
    sp -= 4;
    std::memcpy(sp, VM_OPERAND, 4);
    pos += 8;
    ++index;
    VM_NEXT_AFTER_PUSH();
push_immediate:
    sp -= 4;
    VM_Store<int32_t>(sp, VM_Immediate(VM_WORD));
    pos += 4;
    ++index;
    VM_NEXT_AFTER_PUSH();
conv_int: {
    RValue v;
    v.val = VM_Load<int32_t>(sp);
    v.flags = 0;
    v.kind = KIND_NUMBER;
    sp -= 12;
    VM_StoreValue(sp, v);
    pos += 4;
    ++index;
    VM_NEXT_AFTER_PUSH();
}
conv_real: {
    RValue v;
    v.val = VM_Load<double>(sp);
    v.flags = 0;
    v.kind = KIND_NUMBER;
    sp -= 8;
    VM_StoreValue(sp, v);
    pos += 4;
    ++index;
    VM_NEXT_AFTER_PUSH();
}
// A number in line, with no taken branch; a bool (a flag tested by conv.v.b), which holds nothing
// counted either, copied the same way in a block of its own right after; every other kind out of
// the way of both (push_local_other), which takes the slot and kind already read. The copy is
// written twice: a path that jumps back to a shared copy pays a taken branch more, and a test of
// both kinds at once waits longer on the kind's load, which slows the number's path.
#define VM_PUSH_LOCAL_COPY(slot)                                   \
    sp -= 16;                                                      \
    VM_StoreValue(sp, *reinterpret_cast<const RValue*>(slot));     \
    pos += 8;                                                      \
    ++index;                                                       \
    VM_NEXT_AFTER_PUSH();
push_local: {
    const uint8_t* const slot = reinterpret_cast<const uint8_t*>(locals.At(LocalId(VM_OPERAND)));
    const uint32_t kind = KindAt(slot + 12) & KIND_MASK;
    static_assert(KIND_NUMBER == 0, "a number's kind is 0");
    if (kind) [[unlikely]] goto push_local_flag;
    VM_PUSH_LOCAL_COPY(slot)
push_local_flag:
    if (kind != KIND_BOOL) goto push_local_other;
    VM_PUSH_LOCAL_COPY(slot)
push_local_other:
    sp -= 16;
    if (kind == KIND_OBJECT) {
        // An object (a struct, a function value): a counted copy, as both reads make it.
        VM_StoreObjectCopy(sp, reinterpret_cast<const RValue*>(slot));
    } else if (kind == KIND_STRING) {
        PushTextCopy(sp, reinterpret_cast<const RValue*>(slot));
    } else {
        sp += 16;
        goto general;
    }
    pos += 8;
    ++index;
    VM_NEXT_AFTER_PUSH();
}
#undef VM_PUSH_LOCAL_COPY
// A number over a number in line (the slot keeps its flags and kind word, as the routine leaves
// them); every other store out of the way of that path (pop_local_other).
pop_local: {
    uint8_t* const slot = reinterpret_cast<uint8_t*>(locals.At(LocalId(VM_OPERAND)));
    if (KindAt(sp + 12) | KindAt(slot + 12)) [[unlikely]] goto pop_local_other;
    std::memcpy(slot, sp, 8);
    sp += 16;
    pos += 8;
    ++index;
    VM_NEXT();
}
pop_local_other: {
    RValue* slot = locals.At(LocalId(VM_OPERAND));
    if (KindAt(sp + 12) != KIND_NUMBER || !IsPlainStoreTarget(slot)) goto pop_local_text;
    // As the routine: the slot keeps its flags.
    VM_StoreNumberKeepingFlags(slot, VM_Load<double>(sp));
    sp += 16;
    pos += 8;
    ++index;
    VM_NEXT();
}
push_variable: {
    const RValue* slot = DirectSlot(pos, ctx, &slotHints[index], VM_MEMBER_SITE(index));
    if (!slot) goto general;
    if (slot->Kind() == KIND_NUMBER) [[likely]] {
        VM_StoreValue(sp - 16, *slot);
    } else {
        // A function value or a struct (a method called right after): a counted copy, as the
        // general read makes it, from the slot just found. An accessor and every other kind go
        // to the routine.
        if (slot->Kind() != KIND_OBJECT || (slot->obj && slot->obj->objectKind == OBJECT_KIND_ACCESSOR)) goto general;
        VM_StoreObjectCopy(sp - 16, slot);
    }
    // What the general read leaves behind.
    ClearNotFound();
    ClearBoundsFailure();
    sp -= 16;
    pos += 8;
    ++index;
    VM_NEXT_AFTER_PUSH();
}
// The own member `found` of `holder` for the member read (push.v stacktop.name) at `at`,
// instruction `at_index`: through its member site, the name decoded only when the site misses.
// A holder without a member map (a function record's members may still be to make), or without
// the member, goes to the general read, as does a global object that numbers its globals apart
// (its members are not at their names' member slots). No site remembers its map: the library's
// members alone take it past the shared shapes' member limit, onto an own shape.
#define VM_OWN_MEMBER(holder, at, at_index, found)                                                          \
    do {                                                                                                    \
        const CVariableMap* const memberMap = (holder) ? (holder)->variableMap : nullptr;                   \
        if (!memberMap) goto general;                                                                       \
        VMMemberSite* const memberSite = VM_MEMBER_SITE(at_index);                                          \
        if (memberMap->Shape() == memberSite->shape) [[likely]] {                                           \
            (found) = memberMap->ValueAtPosition(memberSite->position);                                     \
        } else {                                                                                            \
            const int32_t member = static_cast<int32_t>(VM_Load<uint32_t>((at) + 4) & 0x0FFFFFFFu) -   \
                                   VARIABLE_SLOT_BASE;                                                      \
            if (member < 0 || Code_Variable_NumbersApart(holder)) goto general;                             \
            (found) = memberMap->ValueAtIfKey(slotHints[at_index], member);                                 \
            if (!(found) && !((found) = VM_SearchVariableSlot(memberMap, member, &slotHints[at_index])))      \
                goto general;                                                                               \
            VM_RememberMember(memberMap, slotHints[at_index], memberSite);                                  \
        }                                                                                                   \
    } while (0)
// A member read's value onto the stack entry at `to`: a number as it is; an object (a method) as
// a copy; accessors, inherited members and the rest go to the routine (`undo` first).
#define VM_PUT_MEMBER(to, found, undo)                                                                      \
    do {                                                                                                    \
        if ((found)->Kind() == KIND_NUMBER) {                                                               \
            VM_StoreValue((to), *(found));                                                                  \
        } else if ((found)->Kind() == KIND_OBJECT && (found)->obj && (found)->obj->objectKind != OBJECT_KIND_ACCESSOR) { \
            VM_StoreObjectCopy((to), (found));                                                 \
        } else {                                                                                            \
            undo;                                                                                           \
            goto general;                                                                                   \
        }                                                                                                   \
        ClearNotFound();                                                                                    \
        ClearBoundsFailure();                                                                               \
    } while (0)
push_member: {  // push.v stacktop.name: an own member of the object on top takes its place
    if (VM_EntryKind(sp) != KIND_OBJECT) goto general;
    const RValue* found;
    VM_OWN_MEMBER(VM_LoadValue(sp).obj, pos, index, found);
    // The object value it replaces holds no count.
    VM_PUT_MEMBER(sp, found, (void)0);
    pos += 8;
    ++index;
    // A method taken for the call right after it (the usual case): the call at once.
    if (VM_RUNS_AS(index, call_value)) goto call_value;
    VM_NEXT();
}
push_local_member: {  // push.v local.x; push.v stacktop.name: a member of the object in a local
    const RValue* object = locals.At(LocalId(VM_OPERAND));
    if (!object || object->Kind() != KIND_OBJECT) goto general;
    const RValue* found;
    VM_OWN_MEMBER(object->obj, pos + 8, index + 1, found);
    sp -= 16;
    VM_PUT_MEMBER(sp, found, sp += 16);
    pos += 16;
    index += 2;
    if (__builtin_expect(sp < limit, 0)) goto overflow;
    if (VM_RUNS_AS(index, call_value)) goto call_value;
    VM_NEXT();
}
push_local_method: {  // push.v local.x twice, push.v stacktop.name: x as the self of its method
    const RValue* object = locals.At(LocalId(VM_OPERAND));
    if (!object || object->Kind() != KIND_OBJECT) goto general;
    const RValue* found;
    VM_OWN_MEMBER(object->obj, pos + 16, index + 2, found);
    VM_StoreObjectCopy(sp - 16, object);
    sp -= 32;
    VM_PUT_MEMBER(sp, found, sp += 32);
    pos += 24;
    index += 3;
    if (__builtin_expect(sp < limit, 0)) goto overflow;
    if (VM_RUNS_AS(index, call_value)) goto call_value;
    VM_NEXT();
}
#undef VM_PUT_MEMBER
#undef VM_OWN_MEMBER
pop_variable: {
    VMMemberSite* const site = VM_MEMBER_SITE(index);
    RValue* slot = DirectSlot(pos, ctx, &slotHints[index], site);
    if (!slot || KindAt(sp + 12) != KIND_NUMBER || Value_NeedsRelease(slot)) goto general;
    if (site->scope == -5) [[unlikely]] {
        // A global keeps its slot's flags (and a fresh slot takes its own): a number over a number
        // changes the number alone, everything else goes to the routine.
        if (slot->Kind() != KIND_NUMBER) goto general;
        slot->val = VM_Load<double>(sp);
    } else {
        *slot = VM_LoadValue(sp);
    }
    ClearBoundsFailure();
    sp += 16;
    pos += 8;
    ++index;
    VM_NEXT();
}
// A variable of the instance named on the stack (by id, or self, other, global for reads), read
// or stored as push_variable and pop_variable do for self and other, and its number elements as
// push_element and pop_element do for locals. The member is found through the site's shape, the
// instance by its id; everything else (no such instance, an object index, a member not made yet,
// a value that is no number, an array to copy on write) goes to the routine.
stack_variable:  // (every such instruction runs as the shape of its form: see below)
    switch (VM_MEMBER_SITE(index)->scope) {
    case VM_STACK_PUSH: goto stack_push;
    case VM_STACK_PUSH_ELEMENT: goto stack_push_element;
    case VM_STACK_POP: goto stack_pop;
    case VM_STACK_POP_ELEMENT: goto stack_pop_element;
    case VM_STACK_POP_VALUE_FIRST: goto stack_pop_value_first;
    case VM_STACK_POP_ELEMENT_VALUE_FIRST: goto stack_pop_element_value_first;
    default: goto general;
    }
// One shape per form (VMStackForm), chosen at load: the form is known without a look at the site.
// The holder of a stack form's variable (see StackScopeHolder) as `holder`; an id its site does
// not remember under the current stamp is looked up out of the shape's way (stack_site_lookup).
#define VM_STACK_HOLDER(holder, target, store)                                          \
    JXObjectBase* holder;                                                               \
    if ((target) >= 100000) {                                                           \
        if (!SiteRemembers((target), site)) [[unlikely]] goto stack_site_lookup;        \
        holder = RememberedLiveInstance(site);                                          \
    } else {                                                                            \
        holder = StackScopeHolder((target), ctx, (store));                              \
    }
stack_push: {
    VMMemberSite* const site = VM_MEMBER_SITE(index);
    const int32_t target = VM_Load<int32_t>(sp);
    VM_STACK_HOLDER(holder, target, false)
    const RValue* slot = VM_SiteVariableSlot(holder, LocalId(VM_OPERAND), &slotHints[index], site, target == -5);
    if (!slot || slot->Kind() != KIND_NUMBER) goto general;
    ClearNotFound();
    ClearBoundsFailure();
    sp -= 12;
    VM_StoreValue(sp, *slot);
    pos += 8;
    ++index;
    VM_NEXT_AFTER_PUSH();
}
// An element of a local whose scope a compiler pushes as the instance (-7: its arrays are
// written as `push.e -7`, the index, then the element): the running call's slot.
#define VM_STACK_ELEMENT_SLOT(slot, target, store)                                                        \
    RValue* slot;                                                                                         \
    if ((target) == VARIABLE_SCOPE_LOCAL) {                                                               \
        slot = StackLocalSlot(ctx->locals, LocalId(VM_OPERAND));                                          \
    } else {                                                                                              \
        VMMemberSite* const site = VM_MEMBER_SITE(index);                                                 \
        VM_STACK_HOLDER(holder, (target), (store))                                                        \
        slot = VM_SiteVariableSlot(holder, LocalId(VM_OPERAND), &slotHints[index], site, (target) == -5); \
    }
// The number element at the index on the stack of the array in `slot` (null: none) in place of
// the index and the instance above it.
#define VM_STACK_PUSH_ELEMENT_OF(slot)                                                \
    {                                                                                 \
        const RValue* element = (slot) ? VM_NumberElement((slot), VM_Load<int32_t>(sp)) : nullptr; \
        if (!element) goto general;                                                   \
        ClearNotFound();                                                              \
        ClearBoundsFailure();                                                         \
        sp -= 8;                                                                      \
        VM_StoreValue(sp, *element);                                                  \
        pos += 8;                                                                     \
        ++index;                                                                      \
        VM_NEXT_AFTER_PUSH();                                                         \
    }
stack_push_element: {
    VM_STACK_ELEMENT_SLOT(slot, VM_Load<int32_t>(sp + 4), false)
    VM_STACK_PUSH_ELEMENT_OF(slot)
}
// The same where preparation found the id among the code's local slots and the running Locals
// record holds every slot the code names (the handlers without range tests): the local scope's
// element through the loop's own slots, without the record's look-up.
stack_local_push_element: {
    if (VM_Load<int32_t>(sp + 4) != VARIABLE_SCOPE_LOCAL) goto stack_push_element;
    RValue* const slot = locals.At(LocalId(VM_OPERAND));
    VM_STACK_PUSH_ELEMENT_OF(slot)
}
#undef VM_STACK_PUSH_ELEMENT_OF
// A number into a whole variable holding nothing counted; the instance above the value
// (pop.v.v) or below it (pop.i.v, `valueFirst`). A holder on the shape its site remembers is
// stored into in line; any other is looked up out of line (StackPopLookedUp), so that the look-up's
// values take no registers from the usual path.
#define VM_STACK_POP_SHAPE(valueFirst)                                                                            \
    {                                                                                                             \
        VMMemberSite* const site = VM_MEMBER_SITE(index);                                                         \
        const uint8_t* const value = (valueFirst) ? sp : sp + 4;                                                  \
        VM_STACK_HOLDER(holder, VM_Load<int32_t>((valueFirst) ? sp + 16 : sp), true)                              \
        RValue* const slot = SiteShapeSlot(holder, site);                                                         \
        if (!slot) [[unlikely]] {                                                                                 \
            if (!StackPopLookedUp(holder, LocalId(VM_OPERAND), &slotHints[index], site, value)) goto general;     \
        } else {                                                                                                  \
            if (VM_EntryKind(value) != KIND_NUMBER || VM_EntryNeedsRelease(slot)) goto general;                   \
            ClearBoundsFailure();                                                                                 \
            *slot = VM_LoadValue(value);                                                                          \
        }                                                                                                         \
        sp += 20;                                                                                                 \
        pos += 8;                                                                                                 \
        ++index;                                                                                                  \
        VM_NEXT();                                                                                                \
    }
// A number into an existing number element of an array the variable owns alone; the index (with
// the instance above it) above the value or below it.
// On the handlers without range tests (see stack_local_push_element) an element of the local
// scope takes the loop's own slot, and any other instance the form's shape (`otherwise`).
#define VM_STACK_POP_ELEMENT_SHAPE(valueFirst, ownSlots, otherwise)                                               \
    {                                                                                                             \
        const uint8_t* const ref = (valueFirst) ? sp + 16 : sp;                                                   \
        const uint8_t* const value = (valueFirst) ? sp : sp + 8;                                                  \
        RValue* slot;                                                                                             \
        if (ownSlots) {                                                                                           \
            if (VM_Load<int32_t>(ref + 4) != VARIABLE_SCOPE_LOCAL) goto otherwise;                               \
            slot = locals.At(LocalId(VM_OPERAND));                                                                \
        } else {                                                                                                  \
            VM_STACK_ELEMENT_SLOT(found, VM_Load<int32_t>(ref + 4), true)                                         \
            slot = found;                                                                                         \
        }                                                                                                         \
        if (!slot || KindAt(value + 12) != KIND_NUMBER ||                                                         \
            !VM_StoreNumberElement(slot, VM_Load<int32_t>(ref), VM_LoadValue(value)))                             \
            goto general;                                                                                         \
        ClearBoundsFailure();                                                                                     \
        sp += 24;                                                                                                 \
        pos += 8;                                                                                                 \
        ++index;                                                                                                  \
        VM_NEXT();                                                                                                \
    }
stack_pop:
    VM_STACK_POP_SHAPE(false)
stack_pop_value_first:
    VM_STACK_POP_SHAPE(true)
stack_pop_element:
    VM_STACK_POP_ELEMENT_SHAPE(false, false, general)
stack_pop_element_value_first:
    VM_STACK_POP_ELEMENT_SHAPE(true, false, general)
stack_local_pop_element:
    VM_STACK_POP_ELEMENT_SHAPE(false, true, stack_pop_element)
stack_local_pop_element_value_first:
    VM_STACK_POP_ELEMENT_SHAPE(true, true, stack_pop_element_value_first)
#undef VM_STACK_POP_SHAPE
#undef VM_STACK_ELEMENT_SLOT
#undef VM_STACK_POP_ELEMENT_SHAPE
#undef VM_STACK_HOLDER
// A stack form's site that does not remember its id under the current stamp: the instance looked
// up and remembered (or none), then the same instruction again, which finds it remembered.
stack_site_lookup: {
    VMMemberSite* const site = VM_MEMBER_SITE(index);
    const int32_t form = site->scope;
    if (form < VM_STACK_PUSH || form > VM_STACK_POP_ELEMENT_VALUE_FIRST) goto general;
    FindSiteInstance(VM_Load<int32_t>(sp + kStackFormIdAt[form - VM_STACK_PUSH]), site);
    VM_NEXT();
}
push_argument: {
    const auto n = static_cast<uint32_t>(slotHints[index]);  // (see ArgumentNumber)
    if (n >= static_cast<uint32_t>(g_ScriptArguments.count)) goto general;
    const uint8_t* entry = reinterpret_cast<const uint8_t*>(g_ScriptArguments.values) + 16 * n;
    if (VM_EntryKind(entry) != KIND_NUMBER) goto general;
    sp -= 16;
    // In halves: the caller wrote the entry so just before the call (see VM_LoadValue).
    VM_StoreValue(sp, VM_LoadValue(entry));
    pos += 8;
    ++index;
    VM_NEXT_AFTER_PUSH();
}
// ----- variable reads and stores whose target preparation resolved -----
pop_real_local: {  // as the general store: the number, without flags, over a number or nothing
    RValue* slot = locals.At(LocalId(VM_OPERAND));
    if (slot->Kind() != KIND_NUMBER && slot->Kind() != KIND_UNSET) goto general;
    ClearBoundsFailure();
    RValue v;
    v.val = VM_Load<double>(sp);
    v.flags = 0;
    v.kind = KIND_NUMBER;
    VM_StoreValue(slot, v);
    sp += 8;
    pos += 8;
    ++index;
    VM_NEXT();
}
pop_real_variable: {  // a real into an existing whole variable of self, other or global
    VMMemberSite* const site = VM_MEMBER_SITE(index);
    RValue* slot = DirectSlot(pos, ctx, &slotHints[index], site);
    if (!slot || Value_NeedsRelease(slot)) goto general;
    if (site->scope == -5) [[unlikely]] {
        // A global keeps its slot's flags: a number over a number changes the number alone.
        if (slot->Kind() != KIND_NUMBER) goto general;
        slot->val = VM_Load<double>(sp);
    } else {
        RValue v;
        v.val = VM_Load<double>(sp);
        v.flags = 0;
        v.kind = KIND_NUMBER;
        VM_StoreValue(slot, v);
    }
    ClearBoundsFailure();
    sp += 8;
    pos += 8;
    ++index;
    VM_NEXT();
}
pop_argument: {  // a number, whole with its flags, over argument n holding nothing counted
    const auto n = static_cast<uint32_t>(slotHints[index]);  // decided at load
    if (n >= static_cast<uint32_t>(g_ScriptArguments.count) || KindAt(sp + 12) != KIND_NUMBER) [[unlikely]] goto general;
    uint8_t* const entry = reinterpret_cast<uint8_t*>(g_ScriptArguments.values) + 16 * n;
    // A number there answers at once; anything else counted (Value_NeedsRelease) to the routine.
    if (KindAt(entry + 12) != KIND_NUMBER && ((KindAt(entry + 12) - 1) & KIND_MASK) < 4) [[unlikely]] goto general;
    VM_StoreValue(entry, VM_LoadValue(sp));
    ClearBoundsFailure();
    sp += 16;
    pos += 8;
    ++index;
    VM_NEXT();
}
// Two labels apart (the store's test first), one body: the body tells them by their handlers.
builtin_store:  // a number through its setter
    if (KindAt(sp + 12) != KIND_NUMBER) goto general;
    goto builtin_read;
builtin_read: {  // a built-in variable through the getter of the record resolved at load
    const bool store = VM_RUNS_AS(index, builtin_store);
    VM_SyncContext(ctx);
    ctx->currentPosition = VM_POSITION;
    ctx->position = VM_POSITION + 8;
    ctx->instructionIndex = index + 1;
    g_VMBranchCounter = branches;
    JXScriptObject* const localsBefore = ctx->locals;
    sp = store ? StoreBuiltInVariable(VM_MEMBER_SITE(index), VM_OPERAND, sp, ctx)
               : ReadBuiltInVariable(VM_MEMBER_SITE(index), VM_OPERAND, sp, ctx);
    branches = g_VMBranchCounter;
    if (*pending || ctx->bytecode != bytecode || ctx->locals != localsBefore || ctx->position != VM_POSITION + 8) goto general_returned;
    limit = ctx->stackBlock + kStackGuard;
    pos += 8;
    ++index;
    VM_NEXT_AFTER_PUSH();
}
element_read: {  // a number element of a variable of self, other or global, the index on top
    VMMemberSite* const site = VM_MEMBER_SITE(index);
    RValue* slot = VM_SiteVariableSlot(RunHolder(site->scope, ctx), LocalId(VM_OPERAND), &slotHints[index], site, site->scope == -5);
    const RValue* element = slot ? VM_NumberElement(slot, VM_Load<int32_t>(sp)) : nullptr;
    if (!element) goto general;
    ClearNotFound();
    ClearBoundsFailure();
    sp -= 12;
    VM_StoreValue(sp, *element);
    pos += 8;
    ++index;
    VM_NEXT_AFTER_PUSH();
}
element_store: {  // a number into such an element of self or other, the value under the index
    VMMemberSite* const site = VM_MEMBER_SITE(index);
    RValue* slot = VM_SiteVariableSlot(site->scope == -2 ? ctx->other : ctx->self, LocalId(VM_OPERAND), &slotHints[index], site, false);
    if (!slot || KindAt(sp + 16) != KIND_NUMBER || !VM_StoreNumberElement(slot, VM_Load<int32_t>(sp), VM_LoadValue(sp + 4)))
        goto general;
    ClearBoundsFailure();
    sp += 20;
    pos += 8;
    ++index;
    VM_NEXT();
}
// An own data member holding a number, writable: the general store writes the number in place and
// the member keeps its attributes. (The object value holds no count.) Anything else goes to the
// routine.
#define VM_MEMBER_STORE_INTO(slot)                                                        \
    do {                                                                                  \
        if (KindAt(reinterpret_cast<const uint8_t*>(slot) + 12) & KIND_MASK) goto general; \
        if (!((slot)->flags & PROP_WRITABLE)) goto general;                               \
        std::memcpy((slot), sp + 16, 8);                                                  \
        ClearBoundsFailure();                                                             \
        sp += 32;                                                                         \
        pos += 8;                                                                         \
        ++index;                                                                          \
        VM_NEXT();                                                                        \
    } while (0)
member_store: {  // pop.v.v stacktop.name: the object on top, the number under it
    if (VM_EntryKind(sp) != KIND_OBJECT || VM_EntryKind(sp + 16) != KIND_NUMBER) goto general;
    JXObjectBase* const holder = VM_Load<JXObjectBase*>(sp);
    const VMMemberSite* const site = VM_MEMBER_SITE(index);
    const CVariableMap* const map = holder ? holder->variableMap : nullptr;
    // A holder on the shape the site met, of the class it met (or an instance): the member at the
    // remembered position. Anything else is looked up out of this path.
    if (!map || map->Shape() != site->shape) [[unlikely]]
        goto member_store_lookup;
    if (holder->objectClass != site->holderClass) [[unlikely]] {
        if (!holder->IsInstance()) goto member_store_lookup;
    }
    RValue* const slot = map->ValueAtPosition(site->position);
    VM_MEMBER_STORE_INTO(slot);
}
member_store_lookup: {
    RValue* const slot = InPlaceMemberSlot(VM_Load<JXObjectBase*>(sp), LocalId(VM_OPERAND), &slotHints[index], VM_MEMBER_SITE(index));
    if (!slot) goto general;
    VM_MEMBER_STORE_INTO(slot);
}
#undef VM_MEMBER_STORE_INTO
// Add, sub and mul of a real with a number variable or another real (the opcode says which).
arith_vd:  // left variable at sp + 8, right real on top: the result takes the variable's place
    if (KindAt(sp + 20) != KIND_NUMBER) goto general;
    VM_StoreComputedNumber(sp + 8, Arith(VM_WORD, VM_Load<double>(sp + 8), VM_Load<double>(sp)));
    sp += 8;
    pos += 4;
    ++index;
    VM_NEXT();
arith_dv: {  // left real at sp + 16, right variable on top
    if (KindAt(sp + 12) != KIND_NUMBER) goto general;
    RValue v;
    v.val = Arith(VM_WORD, VM_Load<double>(sp + 16), VM_Load<double>(sp));
    v.flags = 0;
    v.kind = KIND_NUMBER;
    VM_StoreValue(sp + 8, v);
    sp += 8;
    pos += 4;
    ++index;
    VM_NEXT();
}
set_ii:
    VM_Store<int32_t>(sp + 4, VM_CompareInt32s(VM_Mode(VM_WORD), VM_Load<int32_t>(sp + 4), VM_Load<int32_t>(sp)) ? 1 : 0);
    sp += 4;
    pos += 4;
    ++index;
    VM_NEXT();
conv_var_int:
    if (KindAt(sp + 12) != KIND_NUMBER) goto general;
    VM_Store<int32_t>(sp + 12, TruncInt32(VM_Load<double>(sp)));
    sp += 12;
    pos += 4;
    ++index;
    VM_NEXT();
conv_int_real:
    VM_Store<double>(sp - 4, static_cast<double>(VM_Load<int32_t>(sp)));
    sp -= 4;
    pos += 4;
    ++index;
    VM_NEXT_AFTER_PUSH();
dup_plain: {  // dup of the n + 1 entries on top, plain bytes: copied as they stand
    const intptr_t bytes = DupBytes(VM_WORD);
    // The routine's own stack check is wider than the loop's.
    if (sp - bytes < limit + 1024 - kStackGuard) goto general;
    // Values are copied alone only when they hold numbers (the routine counts the rest).
    if (bytes >= 16 && !AllNumbers(sp, bytes)) goto general;
    // In the widths the entries were pushed in (8-byte words for values and reals): a word read
    // in halves, or a copy read back wider than it was written, waits for its store.
    if (DupEntrySize(VM_WORD) >= 8) {
        for (intptr_t k = 0; k < bytes; k += 8) VM_Store<uint64_t>(sp - bytes + k, VM_Load<uint64_t>(sp + k));
    } else {
        for (intptr_t k = 0; k < bytes; k += 4) VM_Store<uint32_t>(sp - bytes + k, VM_Load<uint32_t>(sp + k));
    }
    sp -= bytes;
    pos += 4;
    ++index;
    VM_NEXT();
}
popz_4:
    sp += 4;
    pos += 4;
    ++index;
    VM_NEXT();
popz_8:
    sp += 8;
    pos += 4;
    ++index;
    VM_NEXT();
popz_value: {
    // Unset goes to the routine, which reports it; a text's reference is dropped here (out of
    // line), other counted values go to the routine for their release. The kind is read in the
    // 8-byte word the push before has just written it in (see KindAt): the drop of a value pushed
    // by the instruction before is the usual case, and the shape waited on that read.
    const uint32_t kind = VM_EntryKind(sp) & KIND_MASK;
    if (kind != KIND_NUMBER) [[unlikely]] goto popz_value_other;
    sp += 16;
    pos += 4;
    ++index;
    VM_NEXT();
popz_value_other:
    // A bool (a flag dropped) goes on from here, with no jump back.
    if (kind == KIND_STRING) {
        DropTextValue(sp);
    } else if (kind == KIND_UNSET || ((kind - 1) & KIND_MASK) < 4) {
        goto general;
    }
    sp += 16;
    pos += 4;
    ++index;
    VM_NEXT();
}
mod_ii: {
    const int32_t r = VM_Load<int32_t>(sp);
    if (r == 0) goto general;  // the routine reports the division by zero
    VM_Store<int32_t>(sp + 4, valueops::Rem32(VM_Load<int32_t>(sp + 4), r));
    sp += 4;
    pos += 4;
    ++index;
    VM_NEXT();
}
push_element: {
    const RValue* element = VM_NumberElement(locals.At(LocalId(VM_OPERAND)), VM_Load<int32_t>(sp));
    if (!element) goto general;
    ClearNotFound();
    ClearBoundsFailure();
    sp = sp + 4 - 16;
    VM_StoreValue(sp, *element);
    pos += 8;
    ++index;
    VM_NEXT_AFTER_PUSH();
}
pop_element: {
    RValue* slot = locals.At(LocalId(VM_OPERAND));
    if (!slot || KindAt(sp + 16) != KIND_NUMBER || !VM_StoreNumberElement(slot, VM_Load<int32_t>(sp), VM_LoadValue(sp + 4)))
        goto general;
    sp += 20;
    pos += 8;
    ++index;
    VM_NEXT();
}
// The fused runs that leave a result on the stack check for the room their parts would push, so
// that a run near the stack's end goes through its parts and reports the overflow where they
// would. Runs that leave the stack as it was (a store into a local, a test) or shorter write
// nothing below its top and take no check: their parts' pushes would be taken back at once.
// The fused compare-and-branch runs: each with the comparison read from its set word and the
// test from its shape, and as twelve shapes more with both fixed by preparation (labels shape_1
// to shape_6: comparisons 1-6 ending in bf; shape_7 to shape_12: the same ending in bt).
#define VM_COMPARISON_SHAPES(shape, body)                                                          \
    shape:                                                                                         \
    body(VM_Mode(VM_Load<uint32_t>(pos + SHAPE_SET_AT)), -1)                                \
    shape##_1 : body(1, 0) shape##_2 : body(2, 0) shape##_3 : body(3, 0) shape##_4 : body(4, 0)    \
    shape##_5 : body(5, 0) shape##_6 : body(6, 0) shape##_7 : body(1, 1) shape##_8 : body(2, 1)    \
    shape##_9 : body(3, 1) shape##_10 : body(4, 1) shape##_11 : body(5, 1) shape##_12 : body(6, 1)
#define LOCAL_CMP_BRANCH(mode, sense)                                                                   \
    {  /* push.l.v a; push.d c; set.d.v; bt/bf */                                                \
        const RValue* a = locals.At(LocalId(VM_OPERAND));                                         \
        if (!a || a->Kind() != KIND_NUMBER) goto general;                     \
        const bool truth = VM_CompareReals((mode), a->val, VM_Load<double>(pos + 12));    \
        VM_FUSED_TEST(pos + 24, index + 3, truth, 0, sense);                                            \
    }
#define CONST_CMP_BRANCH(mode, sense)                                                                          \
    {  /* push.d c; set.d.v; bt/bf with the variable on top */                                          \
        if (KindAt(sp + 12) != KIND_NUMBER) goto general;                             \
        const bool truth = VM_CompareReals((mode), VM_Load<double>(sp), VM_Load<double>(VM_OPERAND));      \
        VM_FUSED_TEST(pos + 16, index + 2, truth, 16, sense);                                                  \
    }
#define SHAPE_SET_AT 20
VM_COMPARISON_SHAPES(local_cmp_branch, LOCAL_CMP_BRANCH)
#undef SHAPE_SET_AT
#define SHAPE_SET_AT 12
VM_COMPARISON_SHAPES(const_cmp_branch, CONST_CMP_BRANCH)
#undef SHAPE_SET_AT
#undef LOCAL_CMP_BRANCH
#undef CONST_CMP_BRANCH
local_arith_local: {  // push.l.v a; push.l.v b; add/sub/mul.v.v; pop.v.v c
    const RValue* a = locals.At(LocalId(VM_OPERAND));
    const RValue* b = locals.At(LocalId(pos + 12));
    RValue* c = locals.At(LocalId(pos + 24));
    if (!a || !b || !c || a->Kind() != KIND_NUMBER || b->Kind() != KIND_NUMBER || !IsPlainStoreTarget(c))
        goto general;
    // As the pop: the slot keeps its flags.
    VM_StoreNumberKeepingFlags(c, Arith(VM_Load<uint32_t>(pos + 16), a->val, b->val));
    pos += 28;
    index += 4;
    VM_NEXT();
}
// The same runs with the operation fixed by preparation (opcode 12 add, 13 sub, 8 mul).
#define LOCAL_ARITH_LOCAL(opcode)                                                                     \
    {  /* push.l.v a; push.l.v b; add/sub/mul.v.v; pop.v.v c */                                        \
        const RValue* a = locals.At(LocalId(VM_OPERAND));                                            \
        const RValue* b = locals.At(LocalId(pos + 12));                                       \
        RValue* c = locals.At(LocalId(pos + 24));                                             \
        if (!a || !b || !c || a->Kind() != KIND_NUMBER || b->Kind() != KIND_NUMBER || !IsPlainStoreTarget(c)) \
            goto general;                                                                              \
        VM_StoreNumberKeepingFlags(c, Arith(static_cast<uint32_t>(opcode) << 24, a->val, b->val));     \
        pos += 28;                                                                                     \
        index += 4;                                                                                    \
        VM_NEXT();                                                                                     \
    }
local_add_local: LOCAL_ARITH_LOCAL(12)
local_sub_local: LOCAL_ARITH_LOCAL(13)
local_mul_local: LOCAL_ARITH_LOCAL(8)
#undef LOCAL_ARITH_LOCAL
// `push` the size of the push.i (4 immediate, 8 with its operand).
#define LOCAL_ARITH_CONSTANT(opcode, push)                                                             \
    {  /* push.l.v a; push.i k; conv.i.v; add/sub/mul.v.v; pop.v.v c */                                \
        const RValue* a = locals.At(LocalId(VM_OPERAND));                                            \
        RValue* c = locals.At(LocalId(pos + 20 + (push)));                                    \
        if (!a || !c || a->Kind() != KIND_NUMBER || !IsPlainStoreTarget(c)) goto general; \
        const int32_t k = (push) == 4 ? VM_Immediate(VM_Load<uint32_t>(pos + 8)) : VM_Load<int32_t>(pos + 12); \
        VM_StoreNumberKeepingFlags(c, Arith(static_cast<uint32_t>(opcode) << 24, a->val, static_cast<double>(k))); \
        pos += 24 + (push);                                                                            \
        index += 5;                                                                                    \
        VM_NEXT();                                                                                     \
    }
local_add_immediate: LOCAL_ARITH_CONSTANT(12, 4)
local_sub_immediate: LOCAL_ARITH_CONSTANT(13, 4)
local_mul_immediate: LOCAL_ARITH_CONSTANT(8, 4)
local_add_int: LOCAL_ARITH_CONSTANT(12, 8)
local_sub_int: LOCAL_ARITH_CONSTANT(13, 8)
local_mul_int: LOCAL_ARITH_CONSTANT(8, 8)
#undef LOCAL_ARITH_CONSTANT
local_arith_int: {  // push.l.v a; push.i k (immediate or operand); conv.i.v; add/sub/mul.v.v; pop.v.v c
    // From the push's word: its shape may be another (the fused push of a value, for a branch
    // landing on it).
    const bool immediate = (VM_Load<uint32_t>(pos + 8) & VM_OPERAND_BIT) == 0;
    const int32_t k = immediate ? VM_Immediate(VM_Load<uint32_t>(pos + 8)) : VM_Load<int32_t>(pos + 12);
    const uint8_t* const arith = pos + (immediate ? 16 : 20);
    const RValue* a = locals.At(LocalId(VM_OPERAND));
    RValue* c = locals.At(LocalId(arith + 8));
    if (!a || !c || a->Kind() != KIND_NUMBER || !IsPlainStoreTarget(c)) goto general;
    VM_StoreNumberKeepingFlags(c, Arith(VM_Load<uint32_t>(arith), a->val, static_cast<double>(k)));
    pos = arith + 12;
    index += 5;
    VM_NEXT();
}
const_arith:  // push.d c; add/sub/mul/div.d.v with the variable on top: the result takes its place
    if (KindAt(sp + 12) != KIND_NUMBER) goto general;
    VM_StoreComputedNumber(sp, Arith(VM_Load<uint32_t>(pos + 12), VM_Load<double>(sp), VM_Load<double>(VM_OPERAND)));
    pos += 16;
    index += 2;
    VM_NEXT();
int_const_arith: {  // push.i k; add/sub/mul/mod.i.i: the result takes the place of the int32 on top
    const bool operandForm = (VM_WORD & VM_OPERAND_BIT) != 0;
    const int32_t k = operandForm ? VM_Load<int32_t>(VM_OPERAND) : VM_Immediate(VM_WORD);
    const uint8_t* const at = pos + (operandForm ? 8 : 4);
    const int32_t l = VM_Load<int32_t>(sp);
    int32_t r;
    switch (VM_OpcodeIndex(VM_Load<uint32_t>(at))) {
    case 12: r = valueops::Wrap32Add(l, k); break;
    case 13: r = valueops::Wrap32Sub(l, k); break;
    case 11: r = valueops::Rem32(l, k); break;  // k is not 0 (the preparation saw to it)
    default: r = valueops::Wrap32Mul(l, k); break;
    }
    VM_Store<int32_t>(sp, r);
    pos = at + 4;
    index += 2;
    VM_NEXT();
}
// The same with the constant in the push's operand and the operation fixed by preparation.
#define INT_CONST_OPERATION(result)                     \
    {                                                   \
        const int32_t k = VM_Load<int32_t>(VM_OPERAND); \
        const int32_t l = VM_Load<int32_t>(sp);         \
        VM_Store<int32_t>(sp, (result));                \
        pos += 12;                                      \
        index += 2;                                     \
        VM_NEXT();                                      \
    }
int_const_add: INT_CONST_OPERATION(valueops::Wrap32Add(l, k))
int_const_sub: INT_CONST_OPERATION(valueops::Wrap32Sub(l, k))
int_const_mul: INT_CONST_OPERATION(valueops::Wrap32Mul(l, k))
int_const_mod: INT_CONST_OPERATION(valueops::Rem32(l, k))  // k is not 0 (the preparation saw to it)
#undef INT_CONST_OPERATION
#define INT_CONST_CMP_BRANCH(mode, sense)                                                      \
    {  /* push.i k; set.i.i; bt/bf with the int32 on top */                             \
        const bool operandForm = (VM_WORD & VM_OPERAND_BIT) != 0;                          \
        const int32_t k = operandForm ? VM_Load<int32_t>(VM_OPERAND) : VM_Immediate(VM_WORD); \
        const uint8_t* const at = pos + (operandForm ? 8 : 4);                                 \
        const bool truth = VM_CompareInt32s((mode), VM_Load<int32_t>(sp), k);           \
        VM_FUSED_TEST(at + 4, index + 2, truth, 4, sense);                                     \
    }
// The set word follows the push, whose size is read from its word.
#define SHAPE_SET_AT ((VM_WORD & VM_OPERAND_BIT) ? 8 : 4)
VM_COMPARISON_SHAPES(int_const_cmp_branch, INT_CONST_CMP_BRANCH)
#undef SHAPE_SET_AT
#undef INT_CONST_CMP_BRANCH
local_int: {  // push.l.v a; conv.v.i
    const RValue* a = locals.At(LocalId(VM_OPERAND));
    if (!a || a->Kind() != KIND_NUMBER || sp - 16 < limit) goto general;
    sp -= 4;
    VM_Store<int32_t>(sp, TruncInt32(a->val));
    pos += 12;
    index += 2;
    VM_NEXT();
}
const_arith_dd:  // push.d c; add/sub/mul/div.d.d with a real on top: the result takes its place
    VM_Store<double>(sp, Arith(VM_Load<uint32_t>(pos + 12), VM_Load<double>(sp), VM_Load<double>(VM_OPERAND)));
    pos += 16;
    index += 2;
    VM_NEXT();
local_const_arith: {  // push.l.v a; push.d c; add/sub/mul/div.d.v: a op c pushed
    const RValue* a = locals.At(LocalId(VM_OPERAND));
    if (!a || a->Kind() != KIND_NUMBER || sp - 24 < limit) goto general;
    sp -= 16;
    VM_Store<double>(sp, Arith(VM_Load<uint32_t>(pos + 20), a->val, VM_Load<double>(pos + 12)));
    VM_Store<uint64_t>(sp + 8, static_cast<uint64_t>(KIND_NUMBER) << 32);  // a computed number carries no property flags
    pos += 24;
    index += 3;
    VM_NEXT();
}
local_const_arith_local: {  // push.l.v a; push.d c; add/sub/mul/div.d.v; pop.v.v b
    const RValue* a = locals.At(LocalId(VM_OPERAND));
    RValue* b = locals.At(LocalId(pos + 28));
    if (!a || !b || a->Kind() != KIND_NUMBER || !IsPlainStoreTarget(b)) goto general;
    // As the pop: the slot keeps its flags.
    VM_StoreNumberKeepingFlags(b, Arith(VM_Load<uint32_t>(pos + 20), a->val, VM_Load<double>(pos + 12)));
    pos += 32;
    index += 4;
    VM_NEXT();
}
local_index_push: {  // push.l.v i; conv.v.i; push.v local.a[]: a[i] pushed
    const RValue* i = locals.At(LocalId(VM_OPERAND));
    if (!i || i->Kind() != KIND_NUMBER || sp - 20 < limit) goto general;
    const RValue* element = VM_NumberElement(locals.At(LocalId(pos + 16)), TruncInt32(i->val));
    if (!element) goto general;
    ClearNotFound();
    ClearBoundsFailure();
    sp -= 16;
    VM_StoreValue(sp, *element);
    pos += 20;
    index += 3;
    VM_NEXT();
}
local_index_pop: {  // push.l.v i; conv.v.i; pop.v.v local.a[]: the number on top stored into a[i]
    const RValue* i = locals.At(LocalId(VM_OPERAND));
    RValue* slot = locals.At(LocalId(pos + 16));
    if (!i || !slot || i->Kind() != KIND_NUMBER || KindAt(sp + 12) != KIND_NUMBER || 
        !VM_StoreNumberElement(slot, TruncInt32(i->val), VM_LoadValue(sp)))
        goto general;
    sp += 16;
    pos += 20;
    index += 3;
    VM_NEXT();
}
local_arith_element: {  // push.l.v a; push.l.v i; conv.v.i; push.v local.arr[]; add/sub/mul.v.v; pop.v.v c
    const RValue* a = locals.At(LocalId(VM_OPERAND));
    const RValue* i = locals.At(LocalId(pos + 12));
    RValue* c = locals.At(LocalId(pos + 36));
    if (!a || !i || !c || a->Kind() != KIND_NUMBER || i->Kind() != KIND_NUMBER || !IsPlainStoreTarget(c))
        goto general;
    const RValue* element = VM_NumberElement(locals.At(LocalId(pos + 24)), TruncInt32(i->val));
    if (!element) goto general;
    ClearNotFound();
    ClearBoundsFailure();
    // As the pop: the slot keeps its flags.
    VM_StoreNumberKeepingFlags(c, Arith(VM_Load<uint32_t>(pos + 28), a->val, element->val));
    pos += 40;
    index += 6;
    VM_NEXT();
}
local_store_element: {  // push.l.v v; push.l.v i; conv.v.i; pop.v.v local.arr[]: arr[i] = v
    const RValue* v = locals.At(LocalId(VM_OPERAND));
    const RValue* i = locals.At(LocalId(pos + 12));
    RValue* slot = locals.At(LocalId(pos + 24));
    if (!v || !i || !slot || v->Kind() != KIND_NUMBER || i->Kind() != KIND_NUMBER || 
        !VM_StoreNumberElement(slot, TruncInt32(i->val), *v))
        goto general;
    pos += 28;
    index += 4;
    VM_NEXT();
}
// The runs over direct variables leave behind what their reads and writes leave.
var_arith_var_store: {  // push.v a; push.v b; add/sub/mul.v.v; pop.v.v c
    RValue* a = DirectSlot(pos, ctx, &slotHints[index], VM_MEMBER_SITE(index));
    const RValue* b = DirectSlot(pos + 8, ctx, &slotHints[index + 1], VM_MEMBER_SITE(index + 1));
    // x = x op y, the usual form: the store goes to the slot the first read found (the same
    // instance and variable: the same instance in the word, the same reference).
    const bool storeToFirst = ((VM_Load<uint32_t>(pos) ^ VM_Load<uint32_t>(pos + 20)) & 0xFFFF) == 0 &&
                              VM_Load<uint32_t>(pos + 4) == VM_Load<uint32_t>(pos + 24);
    RValue* c = storeToFirst ? a : DirectSlot(pos + 20, ctx, &slotHints[index + 3], VM_MEMBER_SITE(index + 3));
    if (!a || !b || !c || a->Kind() != KIND_NUMBER || b->Kind() != KIND_NUMBER || Value_NeedsRelease(c))
        goto general;
    ClearNotFound();
    ClearBoundsFailure();
    RValue v;
    v.val = Arith(VM_Load<uint32_t>(pos + 16), a->val, b->val);
    v.flags = 0;  // a computed number carries no property flags
    v.kind = KIND_NUMBER;
    VM_StoreValue(c, v);
    pos += 28;
    index += 4;
    VM_NEXT();
}
#define VAR_CMP_BRANCH(mode, sense)                                                                  \
    {  /* push.v a; push.d c; set.d.v; bt/bf */                                               \
        const RValue* a = DirectSlot(pos, ctx, &slotHints[index], VM_MEMBER_SITE(index)); \
        if (!a || a->Kind() != KIND_NUMBER) goto general;                  \
        ClearNotFound();                                                   \
        ClearBoundsFailure();                                              \
        const bool truth = VM_CompareReals((mode), a->val, VM_Load<double>(pos + 12)); \
        VM_FUSED_TEST(pos + 24, index + 3, truth, 0, sense);                                         \
    }
#define SHAPE_SET_AT 20
VM_COMPARISON_SHAPES(var_cmp_branch, VAR_CMP_BRANCH)
#undef SHAPE_SET_AT
#undef VAR_CMP_BRANCH
var_const_arith: {  // push.v a; push.d c; add/sub/mul/div.d.v: a op c pushed
    const RValue* a = DirectSlot(pos, ctx, &slotHints[index], VM_MEMBER_SITE(index));
    if (!a || a->Kind() != KIND_NUMBER || sp - 24 < limit) goto general;
    ClearNotFound();
    ClearBoundsFailure();
    sp -= 16;
    VM_Store<double>(sp, Arith(VM_Load<uint32_t>(pos + 20), a->val, VM_Load<double>(pos + 12)));
    VM_Store<uint64_t>(sp + 8, static_cast<uint64_t>(KIND_NUMBER) << 32);
    pos += 24;
    index += 3;
    VM_NEXT();
}
arg_const_arith: {  // push.v arg.n; push.d c; add/sub/mul/div.d.v: arg.n op c pushed
    const uint8_t* entry = ArgumentNumber(slotHints[index]);
    if (!entry || sp - 24 < limit) goto general;
    sp -= 16;
    VM_Store<double>(sp, Arith(VM_Load<uint32_t>(pos + 20), VM_Load<double>(entry), VM_Load<double>(pos + 12)));
    VM_Store<uint64_t>(sp + 8, static_cast<uint64_t>(KIND_NUMBER) << 32);  // a computed number carries no property flags
    pos += 24;
    index += 3;
    VM_NEXT();
}
#define ARG_CMP_BRANCH(mode, sense)                                                                               \
    {  /* push.v arg.n; push.d c; set.d.v; bt/bf */                                                        \
        const uint8_t* entry = ArgumentNumber(slotHints[index]);                                                    \
        if (!entry) goto general;                                                       \
        const bool truth = VM_CompareReals((mode), VM_Load<double>(entry), VM_Load<double>(pos + 12)); \
        VM_FUSED_TEST(pos + 24, index + 3, truth, 0, sense);                                                      \
    }
#define SHAPE_SET_AT 20
VM_COMPARISON_SHAPES(arg_cmp_branch, ARG_CMP_BRANCH)
#undef SHAPE_SET_AT
#undef ARG_CMP_BRANCH
#undef VM_COMPARISON_SHAPES
// Two numbers: both kind words 0, tested at once.
add_vv:
    if (!TopTwoNumbers(sp)) goto add_texts;
    VM_StoreComputedNumber(sp + 16, VM_Load<double>(sp + 16) + VM_Load<double>(sp));
    sp += 16;
    pos += 4;
    ++index;
    VM_NEXT();
sub_vv:
    if (!TopTwoNumbers(sp)) goto general;
    VM_StoreComputedNumber(sp + 16, VM_Load<double>(sp + 16) - VM_Load<double>(sp));
    sp += 16;
    pos += 4;
    ++index;
    VM_NEXT();
mul_vv:
    if (!TopTwoNumbers(sp)) goto general;
    VM_StoreComputedNumber(sp + 16, VM_Load<double>(sp + 16) * VM_Load<double>(sp));
    sp += 16;
    pos += 4;
    ++index;
    VM_NEXT();
set_vd:  // left variable, right real
    if (KindAt(sp + 20) != KIND_NUMBER) goto general;
    VM_Store<int32_t>(sp + 20, VM_CompareReals(VM_Mode(VM_WORD), VM_Load<double>(sp + 8), VM_Load<double>(sp)) ? 1 : 0);
    sp += 20;
    pos += 4;
    ++index;
    VM_NEXT();
set_dv:  // left real, right variable
    if (KindAt(sp + 12) != KIND_NUMBER) goto general;
    VM_Store<int32_t>(sp + 20, VM_CompareReals(VM_Mode(VM_WORD), VM_Load<double>(sp + 16), VM_Load<double>(sp)) ? 1 : 0);
    sp += 20;
    pos += 4;
    ++index;
    VM_NEXT();
set_vv:
    if (!TopTwoNumbers(sp)) goto general;
    VM_Store<int32_t>(sp + 28, VM_CompareReals(VM_Mode(VM_WORD), VM_Load<double>(sp + 16), VM_Load<double>(sp)) ? 1 : 0);
    sp += 28;
    pos += 4;
    ++index;
    VM_NEXT();
set_dd:
    VM_Store<int32_t>(sp + 12, VM_CompareReals(VM_Mode(VM_WORD), VM_Load<double>(sp + 8), VM_Load<double>(sp)) ? 1 : 0);
    sp += 12;
    pos += 4;
    ++index;
    VM_NEXT();
// Branches with a bad target keep their routine (see VMBuffer::Prepare).
branch:
    VM_COUNT_BRANCH();
    pos = code + branchIndexes[2 * index + 1];
    index = branchIndexes[2 * index];
    VM_NEXT();
// bt and bf at labels of their own: the fused tests tell them apart by their handlers.
#define VM_BRANCH_ON(sense)                              \
    do {                                                 \
        VM_COUNT_BRANCH();                               \
        const bool truth = VM_Load<int32_t>(sp) != 0;    \
        sp += 4;                                         \
        if (truth == (sense)) {                          \
            pos = code + branchIndexes[2 * index + 1];          \
            index = branchIndexes[2 * index];            \
        } else {                                         \
            pos += 4;                                    \
            ++index;                                     \
        }                                                \
        VM_NEXT();                                       \
    } while (0)
branch_true:
    VM_BRANCH_ON(true);
branch_false:
    VM_BRANCH_ON(false);
#undef VM_BRANCH_ON
// A call of a script with prepared bytecode, as VM_CallScript makes it: the frame below the
// arguments, the callee's code taken up here. Anything unusual (no bytecode yet, a stack that
// must grow, a bad entry point) goes to the routine.
call_script: {
    VMCallTarget* resolved = &bytecode->callTargets[slotHints[index]];
    if (resolved->generation != g_ScriptTableGeneration && !ResolveCallTarget(VM_Load<int32_t>(VM_OPERAND), resolved))
        goto general;
    if (sp - limit < VM_ENSURE_MARGIN - kStackGuard) goto general;
    CCode* callee = resolved->code;
    VMBuffer* target = resolved->bytecode;
    const int32_t argc = static_cast<int32_t>(VM_WORD & 0xFFFF);
    uint8_t* frameAt = VM_WriteLeanCallFrame(ctx, sp, VM_POSITION + 8, index + 1, bytecode, handlers, argc);
    ctx->code = callee;
    VM_LEAVE_CONTEXT_STALE(target);
    // As VM_GiveCallLocals, with the callee's rule taken when the call was resolved.
    const uint32_t localsRule = resolved->localsRule;
    uint32_t slotCount = 0;
    // Rule 2 always, rule 1 unless the generational option (1) asks for an object: one test.
    if (localsRule > static_cast<uint32_t>(g_CodeFormat.generational)) {
        ctx->locals = nullptr;
        ctx->localsGiven = 1;
        locals = LocalSlots(static_cast<RValue*>(nullptr));
    } else {
        // Rule 0 (the callee's slots), or rule 1 under the generational option (a record of none):
        // the record read where it was taken, not again through the context. One whose slots were
        // refused has none.
        JXScriptObject* const callLocals = VM_TakeSpareLocals(ctx, callee->locals);
        ctx->locals = callLocals;
        ctx->localsGiven = 0;
        locals = LocalSlots(callLocals->slots);
        slotCount = static_cast<uint32_t>(callLocals->slotCount);
    }
    ++ctx->depth;
    sp = frameAt;
    VM_TAKE_CODE(target, resolved->entryPosition, resolved->entryIndex, VM_SHAPES_FOR(slotCount));
    VM_NEXT();
}
// A call of a script function value (a method): as the routine does it, and the callee entered
// without leaving the loop. Its frame is a method frame that keeps the caller's self (the callee
// runs on its own self, which the return restores; other stays the caller's), or a lean one when
// that self is the caller's own.
call_value: {
    // The site's memo answers for a value like the last one; anything else is looked at whole, out
    // of the way (call_value_resolve), which comes back with the memo set for this call.
    valueMemo = &bytecode->callTargets[slotHints[index]];
    valueSelf = VM_MemoValueSelf(sp, static_cast<int32_t>(VM_WORD & 0xFFFF), valueMemo);
    if (!valueSelf) [[unlikely]] goto call_value_resolve;
call_value_enter:
    if (sp - limit < VM_ENSURE_MARGIN - kStackGuard) goto general;
    {
        const VMCallTarget* const memo = valueMemo;
        CCode* const callee = memo->code;
        VMBuffer* const target = memo->bytecode;
        const uint32_t slots = memo->valueLocals;
        const auto argc = static_cast<int32_t>(VM_WORD & 0xFFFF);
        // The context in a register of this block's own: the loop keeps it in memory, and the
        // entry writes a dozen of its fields.
        VMExecContext* c = ctx;
        asm("" : "+r"(c));
        // The function and self values are consumed; the frame takes their place below the
        // arguments. The caller's next instruction kept in the frame: the return needs no look-up.
        // A callee that runs on the caller's own self (a function value called on @@This@@) leaves
        // nothing to give back: its frame is a lean one, as a script's call writes it. The
        // callee's self is taken up first (the frame's other words do not hold it), which leaves
        // it no longer live across them.
        const bool ownSelf = reinterpret_cast<CInstance*>(valueSelf) == c->self;
        if (!ownSelf) {
            VM_FRAME_SET(sp + 32 - VM_FRAME_BYTES, self, c->self);
            c->self = reinterpret_cast<CInstance*>(valueSelf);
        }
        const auto next = static_cast<int32_t>(index) + 1;
        uint8_t* frameAt = VM_WriteLeanCallFrame(c, sp + 32, VM_POSITION + 4, ownSelf ? next : VM_FullFrameIndex(next),
                                                 bytecode, handlers, argc);
        c->code = callee;
        c->bytecode = target;  // as VM_LEAVE_CONTEXT_STALE, through the block's register
        c->codeBytes = nullptr;
        // The Locals object of the slot count the memo worked out (VM_ValueCallLocalsSlots). A
        // record from the cache has exactly that many slots; a new one whose slots were refused has
        // none.
        uint32_t slotCount = 0;
        if (slots) {
            JXScriptObject* const callLocals = VM_TakeSpareLocals(c, slots);
            c->locals = callLocals;
            c->localsGiven = 0;
            locals = LocalSlots(callLocals->slots);
            slotCount = static_cast<uint32_t>(callLocals->slotCount);
        } else {
            c->locals = nullptr;
            c->localsGiven = 1;
            locals = LocalSlots(static_cast<RValue*>(nullptr));
        }
        ++c->depth;
        sp = frameAt;
        // The callee's code read back from the context: held from the memo's read to here it
        // would live across the Locals object's making, a call, and be kept in memory for it.
        VMBuffer* const taken = *static_cast<VMBuffer* volatile*>(&c->bytecode);
        VM_TAKE_CODE(taken, 0, 0, VM_SHAPES_FOR(slotCount));
        VM_NEXT();
    }
}
// A call.v its site's memo did not answer for: the value looked at whole, and the memo set for it
// (remembered for the next call when the value's member shape allows). Calls that need more (a
// native routine, bound or missing arguments, a Locals object the callee keeps) go to the
// routine, and so does a self value that holds a count (a pointer it owns, or a bound function's
// named value): the routine releases it, where a release here would hold the callee, its code and
// the count across its call.
call_value_resolve: {
    // Its own word for the answer: the entry's never has its address taken. The memo is found
    // again after the call, so that nothing the entry reads lives across it.
    JXObjectBase* resolved = nullptr;
    if (!VM_ResolveValueCall(sp, static_cast<int32_t>(VM_WORD & 0xFFFF), &resolved, &bytecode->callTargets[slotHints[index]]) ||
        VM_EntryNeedsRelease(sp + 16))
        goto general;
    valueMemo = &bytecode->callTargets[slotHints[index]];
    valueSelf = resolved;
    goto call_value_enter;
}
// A built-in's all-number call its number entry takes, in place: no frame, the arguments read
// where they lie, the result in the last one's place. Everything else goes to the routine, called
// straight with the context as the general path leaves it for a routine; only a call that did
// more than answer (an exception, a stopped run, another code or Locals object) goes back the
// general path's way. While the profiler measures, every built-in call takes the general path,
// whose routine opens the built-in's marker.
call_builtin: {
    if (g_ProfilerActive) [[unlikely]]
        goto general;
    const int32_t builtinId = VM_Load<int32_t>(VM_OPERAND);
    const auto builtinArgc = static_cast<int32_t>(VM_WORD & 0xFFFF);
    uint8_t* top = VM_CallNumberEntryInPlace(builtinId, builtinArgc, sp);
    if (!top && slotHints[index] > 0) top = PushFrameValue(sp, builtinId, slotHints[index], ctx);
    if (top) {
        sp = top;
        pos += 8;
        ++index;
        VM_NEXT_AFTER_PUSH();
    }
    VM_SyncContext(ctx);
    ctx->currentPosition = VM_POSITION;
    ctx->position = VM_POSITION + 8;
    ctx->instructionIndex = index + 1;
    g_VMBranchCounter = branches;
    JXScriptObject* const localsBefore = ctx->locals;
    sp = VM_CallBuiltinFull(builtinId, builtinArgc, sp, ctx);
    branches = g_VMBranchCounter;
    if (*pending || ctx->bytecode != bytecode || ctx->locals != localsBefore || ctx->position != VM_POSITION + 8) goto general_returned;
    limit = ctx->stackBlock + kStackGuard;
    pos += 8;
    ++index;
    VM_NEXT_AFTER_PUSH();
}
// The return of a value from a called script whose frame is all there is to end (no try or
// with records), to a position inside the caller's code: as DoRet and the frame's pop. `valueAt`
// the value returned. `stopped` true when the run ends here instead: a run stopped by a routine
// is set to depth 0 and the end of its code wherever it stood, so only the end of code asks; a
// return the code itself reaches at depth 0 meets the run's base record, which names no caller.
// `thenInCaller` runs in the caller's code, before its next instruction.
#define VM_RETURN_VALUE_AT(valueAt, otherwise, stopped, thenInCaller)                                 \
    {                                                                                                 \
        if ((stopped) || !ctx->withMarks.empty()) goto otherwise;                                     \
        {                                                                                             \
            const uint8_t* const endingFrame = ctx->frameBase;                                        \
            const VMBuffer* const backCheck = VM_FRAME_GET(endingFrame, bytecode);                    \
            if (!backCheck || VM_FRAME_GET(endingFrame, tryRecord)) goto otherwise;                   \
            /* A full frame: its position checked (looked up again below). A call made while */       \
            /* the profiler measured (always a full frame) has its marker closed by the routine. */   \
            if (VM_FRAME_GET(endingFrame, returnIndex) == -1) [[unlikely]] {                          \
                const int64_t at = VM_FRAME_GET(endingFrame, position);                               \
                if (!backCheck->routines || at < 0 || at >= backCheck->length || (at & 3) ||          \
                    (backCheck->offsetMap[at / 4] == 0 && at != 0) || ctx->profileMarks)              \
                    goto otherwise;                                                                   \
            }                                                                                         \
        }                                                                                             \
        /* Nothing stops the return now. The callee's own Locals object ends first, while no word */ \
        /* of the frame is held: read after the call, they stay in registers. */                      \
        if (!ctx->localsGiven && ctx->locals) VM_EndCallLocals(ctx, ctx->locals);                     \
        uint8_t* frameAt = ctx->frameBase;                                                            \
        VMBuffer* back = VM_FRAME_GET(frameAt, bytecode);                                             \
        int32_t backIndex = VM_FRAME_GET(frameAt, returnIndex);                                       \
        uint8_t* backFrame;                                                                           \
        RValue* argumentBlock;                                                                        \
        /* The caller's shapes as its call left them (lean and method frames), else chosen anew. */  \
        void* const* backShapes = nullptr;                                                            \
        if (__builtin_expect(backIndex >= 0, 1)) {                                                    \
            /* A lean frame (the loop's own call, see VMCallFrame): the index of the instruction */  \
            /* after the call, self and other unchanged, the caller's arguments above its frame. */   \
            backFrame = frameAt + VM_FRAME_GET(frameAt, frameBase);                                   \
            argumentBlock = reinterpret_cast<RValue*>(backFrame + VM_FRAME_BYTES);                    \
            backShapes = VM_FRAME_GET(frameAt, callerHandlers);                                         \
        } else if (backIndex < -1) {                                                                  \
            /* A method frame: a lean one that keeps the caller's self and codes its next index. */  \
            backIndex = VM_FullFrameIndex(backIndex);                                                 \
            ctx->self = VM_FRAME_GET(frameAt, self);                                                  \
            backFrame = frameAt + VM_FRAME_GET(frameAt, frameBase);                                   \
            argumentBlock = reinterpret_cast<RValue*>(backFrame + VM_FRAME_BYTES);                    \
            backShapes = VM_FRAME_GET(frameAt, callerHandlers);                                         \
        } else {                                                                                      \
            /* A full frame (its position checked above). */                                          \
            backIndex = back->offsetMap[VM_FRAME_GET(frameAt, position) / 4];                         \
            ctx->other = VM_FRAME_GET(frameAt, other);                                                \
            ctx->self = VM_FRAME_GET(frameAt, self);                                                  \
            backFrame = VM_CallerFrameBase(frameAt);                                                  \
            argumentBlock = VM_CallerArgumentBlock(frameAt);                                          \
        }                                                                                             \
        uint8_t* args = frameAt + VM_FRAME_BYTES;                                                     \
        const int32_t n = g_ScriptArguments.count;                                                    \
        --ctx->depth;                                                                                 \
        if (const CCode* backCode = VM_FRAME_GET(frameAt, code); __builtin_expect(backCode != nullptr, 1)) { \
            ctx->code = backCode;                                                                     \
        } else {                                                                                      \
            /* A caller made without a code entry keeps the names the context holds: the callee's. */ \
            VM_SyncContext(ctx);                                                                      \
            ctx->code = nullptr;                                                                      \
        }                                                                                             \
        ctx->frameBase = backFrame;                                                                   \
        JXScriptObject* const backLocals = VM_FRAME_GET(frameAt, locals);                             \
        ctx->locals = backLocals;                                                                     \
        locals = LocalSlots(backLocals);                                                              \
        ctx->localsGiven = static_cast<int32_t>(VM_FRAME_GET(frameAt, localsGiven));                  \
        g_ScriptArguments.count = static_cast<int32_t>(VM_FRAME_GET(frameAt, argumentCount));         \
        g_ScriptArguments.values = argumentBlock;                                                     \
        VM_LEAVE_CONTEXT_STALE(back);                                                                 \
        if (__builtin_expect(!ArgumentsAllNumbers(args, n), 0))                                    \
            ReleaseArgumentsNotNumbers(args, n);                                                      \
        /* Read last (fewer values live across the above): a number argument returned is not */      \
        /* released, and a value on the callee's stack lies below the frame. */                       \
        const RValue value = VM_LoadValue(valueAt);                                                   \
        sp = args + 16 * n - 16;                                                                      \
        VM_StoreValue(sp, value);                                                                     \
        VM_TAKE_CODE(back, static_cast<int32_t>(VM_FRAME_GET(frameAt, position)), backIndex,          \
                     backShapes ? backShapes : VM_SHAPES_FOR(LocalsSlotCount(backLocals)));             \
        thenInCaller;                                                                                 \
        VM_NEXT();                                                                                    \
    }
return_value:
    if ((VM_EntryKind(sp) & KIND_MASK) == KIND_ARRAY) goto general;
    VM_RETURN_VALUE_AT(sp, general, false, (void)0)
arg_return: {  // push.v arg.n; ret.v with a number in the argument
    const uint8_t* entry = ArgumentNumber(slotHints[index]);
    if (!entry || sp - 16 < limit) goto general;
    VM_RETURN_VALUE_AT(entry, general, false, (void)0)
}
// Running off the end of a called script returns the real 0 (an entry of zero bytes: number 0,
// no flags) to the caller; the rest (the run's own end, a frame with more to end) below. A call
// made as a statement drops that 0 at once (its popz.v, which a number needs nothing from, is
// passed over).
left_code: {
    alignas(16) static constexpr uint8_t kRealZero[16] = {};
    static_assert(KIND_NUMBER == 0, "zero bytes are the real 0");
    VM_RETURN_VALUE_AT(kRealZero, leave_code, ctx->depth <= 0, if (VM_RUNS_AS(index, popz_value)) {
        sp += 16;
        pos += 4;
        ++index;
    })
}
// ----- calls, returns and with-statements of their own shapes -----
// exit of a called script: the real 0 returned as running off its end returns it (a popz.v right
// after the call passed over). The run's own end, and a call with open with or try records, go
// to the routine.
exit_call: {
    alignas(16) static constexpr uint8_t kExitZero[16] = {};
    VM_RETURN_VALUE_AT(kExitZero, general, ctx->depth <= 0, if (VM_RUNS_AS(index, popz_value)) {
        sp += 16;
        pos += 4;
        ++index;
    })
}
// call.i of @@This@@ (slot hint 1) or @@Other@@ (2): the frame's instance pushed as the routine
// pushes it. Preparation saw the built-in's routine under the table's replacement stamp; once a
// routine was replaced (or the table freed) the call is any other built-in's, whose path pushes
// the frame value after checking the routine again; so is it while the profiler measures.
frame_value: {
    if (bytecode->functionTableStamp != g_FunctionTable.replacements || g_ProfilerActive) [[unlikely]]
        goto call_builtin;
    RValue frameValue;
    frameValue.obj = JS_AsObject(slotHints[index] == 1 ? ctx->self : ctx->other);
    frameValue.flags = 0;
    frameValue.kind = KIND_OBJECT;
    sp -= 16;
    VM_StoreValue(sp, frameValue);
    pos += 8;
    ++index;
    VM_NEXT_AFTER_PUSH();
}
// pushenv of self, other or one live instance by its id, and the popenv that ends its record:
// out of line (the record's mark), without the general path's context sync. Every other target
// or record goes to the routine.
push_env: {
    uint8_t* const withTop = VM_PushEnvSingle(sp, ctx);
    if (!withTop) goto general;
    sp = withTop;
    pos += 4;
    ++index;
    VM_NEXT_AFTER_PUSH();
}
pop_env: {
    uint8_t* const withTop = VM_PopEnvSingle(sp, ctx);
    if (!withTop) goto general;
    sp = withTop;
    pos += 4;
    ++index;
    VM_NEXT();
}
// ----- built-in variables that are float fields of the instance record -----
// Of self or other (the site's scope), the field kept by the site; without an instance (none, or
// another script object: the global object, a struct) the routine answers (a read fails and is
// reported, a store does nothing).
field_read: {  // the field as a real, as its getter answers it
    const VMMemberSite* const site = VM_MEMBER_SITE(index);
    const CInstance* const inst = site->scope == -2 ? ctx->other : ctx->self;
    if (!inst || !inst->IsInstance()) [[unlikely]]
        goto general;
    ClearNotFound();
    ClearBoundsFailure();
    RValue v;
    v.val = inst->*static_cast<const InstanceField*>(site->shape)->field;
    v.flags = 0;
    v.kind = KIND_NUMBER;
    sp -= 16;
    VM_StoreValue(sp, v);
    pos += 8;
    ++index;
    VM_NEXT_AFTER_PUSH();
}
field_store: {  // a number into the field as a float
    if (KindAt(sp + 12) != KIND_NUMBER) goto general;
    const VMMemberSite* const site = VM_MEMBER_SITE(index);
    CInstance* const inst = site->scope == -2 ? ctx->other : ctx->self;
    if (!inst || !inst->IsInstance()) [[unlikely]]
        goto general;
    ClearBoundsFailure();
    inst->*static_cast<const InstanceField*>(site->shape)->field = static_cast<float>(VM_Load<double>(sp));
    sp += 16;
    pos += 8;
    ++index;
    VM_NEXT();
}
position_store: {  // a number into x or y: the instance moves
    if (KindAt(sp + 12) != KIND_NUMBER) goto general;
    const VMMemberSite* const site = VM_MEMBER_SITE(index);
    CInstance* const inst = site->scope == -2 ? ctx->other : ctx->self;
    if (!inst || !inst->IsInstance()) [[unlikely]]
        goto general;
    ClearBoundsFailure();
    const auto* const field = static_cast<const InstanceField*>(site->shape);
    const float v = static_cast<float>(VM_Load<double>(sp));
    // Where it stands already (both coordinates compared, as SetPosition compares them: a NaN one
    // moves), with no pose to make: nothing changes. Every other store moves it out of line.
    if (v != inst->*field->field || inst->x != inst->x || inst->y != inst->y || !inst->SkeletonFree())
        InstanceField_Store(inst, field, v);
    sp += 16;
    pos += 8;
    ++index;
    VM_NEXT();
}

// A variable operand of a run: read as push.v reads it (through the run's own slot hint), leaving
// behind what that read leaves.
#define RUN_VARIABLE_OPERAND(run, k, out)                                                          \
    do {                                                                                           \
        const RValue* variableSlot = RunVariableSlot((run), (k), ctx, slotHints);                  \
        if (!variableSlot || variableSlot->Kind() != KIND_NUMBER) goto general;                    \
        ClearNotFound();                                                                           \
        ClearBoundsFailure();                                                                      \
        (out) = variableSlot->val;                                                                 \
    } while (0)
// The operand runs (VMOperandRun): both operands read where they lie, numbers only; anything else
// (and a stack too near its end for the parts' pushes) goes to the first part's routine.
// One operand of source `source` (0-4), read through operand k's fields.
#define RUN_SOURCE_OPERAND(source, run, k, out)                                                    \
    do {                                                                                           \
        if ((source) == 0) {                                                                       \
            (out) = (run).constant[k];                                                             \
        } else if ((source) == 1) {                                                                \
            const RValue* operandSlot = locals.At((run).id[k]);                                  \
            if (!operandSlot || operandSlot->Kind() != KIND_NUMBER) goto run_not_numbers;          \
            (out) = operandSlot->val;                                                              \
        } else if ((source) == 3) {                                                                \
            if (VM_EntryKind(sp) != KIND_NUMBER) goto run_not_numbers;                             \
            (out) = VM_Load<double>(sp);                                                           \
        } else if ((source) == 4) {                                                                \
            RUN_VARIABLE_OPERAND(run, k, out);                                                     \
        } else {                                                                                   \
            if ((run).id[k] >= g_ScriptArguments.count) goto general;                              \
            const uint8_t* entry = reinterpret_cast<const uint8_t*>(g_ScriptArguments.values) + 16 * (run).id[k]; \
            if (VM_EntryKind(entry) != KIND_NUMBER) goto general;                                  \
            (out) = VM_Load<double>(entry);                                                        \
        }                                                                                          \
    } while (0)
// The run starting at the current instruction: its step's first word is the run's byte offset
// among the runs (no multiplication by the run's size on every pass).
#define RUN_AT_INDEX() \
    (*reinterpret_cast<const VMOperandRun*>(reinterpret_cast<const uint8_t*>(runs) + runSteps[VM_RUN_STEP_WORDS * index]))
// Operand k of a run; a computed one (source 5) is its value combined with its constant.
#define RUN_OPERAND(run, k, out)                                                                   \
    do {                                                                                           \
        if ((run).source[k] == 5) {                                                                \
            double innerValue;                                                                     \
            RUN_SOURCE_OPERAND((run).innerSource[k], run, k, innerValue);                          \
            (out) = Arith(static_cast<uint32_t>((run).innerOpcode[k]) << 24, innerValue, (run).constant[k]); \
        } else {                                                                                   \
            RUN_SOURCE_OPERAND((run).source[k], run, k, out);                                      \
        }                                                                                          \
    } while (0)
// The room checked by the runs that push covers what their parts would push (two computed
// operands: 48 bytes).
// A run goes on where its step says (see VM_RunSteps); a test run's bt/bf takes its branch, to
// where the step says too, on `truth` (`sense` 1 for bt, 0 for bf) after `popped` bytes leave the
// stack.
#define RUN_GO_ON()                                      \
    do {                                                 \
        const int32_t* const goOn = runSteps + VM_RUN_STEP_WORDS * index; \
        pos += goOn[2];                                  \
        index = goOn[1];                                 \
        VM_NEXT();                                       \
    } while (0)
// RUN_GO_ON for a run that goes on right after its instructions (no b of its own). The usual
// extent of its shape (`usualCount` instructions of `usualBytes` bytes) steps the index and the
// position by constants behind a test the branch predictor answers: the next instruction then
// never waits on the loads of the run's step, which otherwise sit in the way of every
// instruction after it.
#define RUN_GO_ON_PAST(run, usualCount, usualBytes)                      \
    do {                                                                 \
        if ((run).count == (usualCount) && (run).bytes == (usualBytes)) [[likely]] { \
            pos += (usualBytes);                                         \
            index += (usualCount);                                       \
            VM_NEXT();                                                   \
        }                                                                \
        RUN_GO_ON();                                                     \
    } while (0)
#define RUN_TEST(truth, popped, sense)                                   \
    do {                                                                 \
        VM_COUNT_BRANCH();                                               \
        RUN_TEST_COUNTED(truth, popped, sense);                          \
    } while (0)
// RUN_TEST with the branch counted already.
#define RUN_TEST_COUNTED(truth, popped, sense)                           \
    do {                                                                 \
        sp += (popped);                                                  \
        const int32_t* const goOn = runSteps + VM_RUN_STEP_WORDS * index;                \
        if ((truth) == ((sense) != 0)) {                                 \
            pos += goOn[4];                                              \
            index = goOn[3];                                             \
        } else {                                                         \
            pos += goOn[2];                                              \
            index = goOn[1];                                             \
        }                                                                \
        VM_NEXT();                                                       \
    } while (0)
run_arith: {
    const VMOperandRun& run = RUN_AT_INDEX();
    double l, r;
    RUN_OPERAND(run, 0, l);
    RUN_OPERAND(run, 1, r);
    if (run.store < 0 && sp - 48 < limit) goto general;
    // mod reports a divisor of (nearly) 0.
    if (run.opcode == 11 && std::fabs(r) < 1e-10) goto general;
    RValue* c = nullptr;
    if (run.store >= 0 && (!(c = locals.At(run.store)) || !IsPlainStoreTarget(c))) goto general;
    const double v = Arith(static_cast<uint32_t>(run.opcode) << 24, l, r);
    // The stack's value was the first operand: the result takes its place.
    if (run.source[0] == 3) sp += 16;
    if (c) {
        // As the pop: the slot keeps its flags.
        VM_StoreNumberKeepingFlags(c, v);
    } else {
        sp = VM_PushReal(sp, v);  // a computed number carries no property flags
    }
    if (run.thenBranch >= 0) VM_COUNT_BRANCH();
    RUN_GO_ON();
}
// A run whose number is returned: it goes to the caller as ret.v would take it from the stack.
// Nothing changes before the return is known to be done in place: otherwise the run's first
// instruction goes to its routine, and the rest (ret.v too) follow one by one.
run_return: {
    const VMOperandRun& run = RUN_AT_INDEX();
    double l, r;
    RUN_OPERAND(run, 0, l);
    RUN_OPERAND(run, 1, r);
    if (run.opcode == 11 && std::fabs(r) < 1e-10) goto general;
    RValue result;
    result.val = Arith(static_cast<uint32_t>(run.opcode) << 24, l, r);
    result.flags = 0;
    result.kind = KIND_NUMBER;
    VM_RETURN_VALUE_AT(&result, general, false, (void)0)
}
// The number of a run's one operand moved as it stands (opcode 0), read as its push reads it and
// with the flags its source holds (a constant made a value has none), as the two 8-byte words a
// value entry is written in (`payload`; `tag`: flags, then the kind word); anything else goes to
// the run's first part. Held as two words, not an RValue: one is kept in memory by the compiler
// where it crosses the source's cases, its kind then written as 4 bytes and read back as 8, and
// that read waits for the store.
#define RUN_MOVED_WORDS(run, payload, tag)                                                           \
    do {                                                                                             \
        switch ((run).source[0]) {                                                                   \
        case 0:                                                                                      \
            std::memcpy(&(payload), &(run).constant[0], 8);                                          \
            (tag) = 0;                                                                               \
            break;                                                                                   \
        case 1: {                                                                                    \
            const uint8_t* const movedLocal = reinterpret_cast<const uint8_t*>(locals.At((run).id[0])); \
            /* Kept apart from the flags: one 8-byte read of both waits on a 4-byte kind store. */ \
            uint32_t movedKind = KindAt(movedLocal + 12);                                            \
            asm("" : "+r"(movedKind));                                                               \
            if (movedKind & KIND_MASK) goto general;                                                 \
            (payload) = VM_Load<uint64_t>(movedLocal);                                               \
            (tag) = VM_Load<uint32_t>(movedLocal + 8) | static_cast<uint64_t>(movedKind) << 32;      \
            break;                                                                                   \
        }                                                                                            \
        case 2: {                                                                                    \
            if ((run).id[0] >= g_ScriptArguments.count) goto general;                                \
            const uint8_t* movedEntry = reinterpret_cast<const uint8_t*>(g_ScriptArguments.values) + 16 * (run).id[0]; \
            /* The caller pushed the entry as two 8-byte words just before the call. */             \
            (tag) = VM_Load<uint64_t>(movedEntry + 8);                                               \
            asm("" : "+r"(tag));                                                                     \
            if ((tag) >> 32 != KIND_NUMBER) goto general;                                            \
            (payload) = VM_Load<uint64_t>(movedEntry);                                               \
            break;                                                                                   \
        }                                                                                            \
        default: {                                                                                   \
            const RValue* const movedVariable = RunVariableSlot((run), 0, ctx, slotHints);           \
            if (!movedVariable) goto general;                                                        \
            const auto* const movedAt = reinterpret_cast<const uint8_t*>(movedVariable);             \
            uint32_t movedKind = KindAt(movedAt + 12);                                               \
            asm("" : "+r"(movedKind));                                                               \
            if (movedKind & KIND_MASK) goto general;                                                 \
            ClearNotFound();                                                                         \
            ClearBoundsFailure();                                                                    \
            (payload) = VM_Load<uint64_t>(movedAt);                                                  \
            (tag) = VM_Load<uint32_t>(movedAt + 8) | static_cast<uint64_t>(movedKind) << 32;         \
        }                                                                                            \
        }                                                                                            \
    } while (0)
// A value entry of the two words at `to`.
#define RUN_STORE_WORDS(to, payload, tag)                      \
    do {                                                       \
        std::memcpy((to), &(payload), 8);                      \
        std::memcpy(reinterpret_cast<uint8_t*>(to) + 8, &(tag), 8); \
    } while (0)
// A value returned as it stands: copied out before the return frees the Locals object it may lie in.
run_value_return: {
    const VMOperandRun& run = RUN_AT_INDEX();
    // The push would meet the stack's guard: the parts grow the stack as they go.
    if (sp - 16 < limit) goto general;
    uint64_t payload, tag;
    RUN_MOVED_WORDS(run, payload, tag);
    RValue result;
    RUN_STORE_WORDS(&result, payload, tag);
    VM_RETURN_VALUE_AT(&result, value_return_parts, false, (void)0)
value_return_parts:
    // No return in place (the run's own end, an open with or try): the value pushed as its parts
    // push it, and the ret.v run as it is.
    sp -= 16;
    RUN_STORE_WORDS(sp, payload, tag);
    pos += run.bytes - 4;
    index += run.count - 1;
    VM_NEXT();
}
#undef VM_RETURN_VALUE_AT
// The variable a run stores its result into (VMOperandRun::storeVariable) when it exists: through
// the pop's own slot hint and the run's member site.
#define RUN_STORE_SLOT(run)                                                                           \
    VM_SiteVariableSlot(RunHolder((run).storeScope, ctx), (run).storeId, &slotHints[index + (run).count - 1], \
                        &(run).storeSite, (run).storeScope == -5)
// The result into a whole variable of self, other or global, as the pop's own shape stores it
// (an existing variable holding nothing counted; anything else goes to the run's first part).
run_arith_store_variable: {
    const VMOperandRun& run = RUN_AT_INDEX();
    double l, r;
    RUN_OPERAND(run, 0, l);
    RUN_OPERAND(run, 1, r);
    if (run.opcode == 11 && std::fabs(r) < 1e-10) goto general;
    RValue* c = RUN_STORE_SLOT(run);
    if (!c || Value_NeedsRelease(c)) goto general;
    ClearBoundsFailure();
    RValue v;
    v.val = Arith(static_cast<uint32_t>(run.opcode) << 24, l, r);
    v.flags = 0;
    v.kind = KIND_NUMBER;
    VM_StoreValue(c, v);
    if (run.source[0] == 3) sp += 16;
    RUN_GO_ON();
}
// A value moved into a whole local (which keeps its flags, as the pop leaves them) or a whole
// variable of self or other, as the pops' own shapes store it.
// A move goes on right after its instructions. The usual one (a push and a pop of 8 bytes each)
// steps by constants behind a test the branch predictor answers: the next instruction's index
// then never waits on the loads of the run's fields.
#define RUN_MOVE_GO_ON(run)                                   \
    do {                                                      \
        if ((run).count == 2 && (run).bytes == 16) [[likely]] { \
            pos += 16;                                        \
            index += 2;                                       \
            VM_NEXT();                                        \
        }                                                     \
        pos += (run).bytes;                                   \
        index += (run).count;                                 \
        VM_NEXT();                                            \
    } while (0)
run_move: {
    const VMOperandRun& run = RUN_AT_INDEX();
    uint64_t payload, tag;
    RUN_MOVED_WORDS(run, payload, tag);
    if (run.store >= 0) {
        RValue* const c = locals.At(run.store);
        if (IsPlainStoreTarget(c)) [[likely]] {
            // The local keeps its flags word; its payload and kind word are written as the
            // local's other stores write them.
            const uint32_t numberKind = KIND_NUMBER;
            std::memcpy(c, &payload, 8);
            std::memcpy(reinterpret_cast<uint8_t*>(c) + 12, &numberKind, 4);
            RUN_MOVE_GO_ON(run);
        }
    } else if (RValue* const c = RUN_STORE_SLOT(run); c && !Value_NeedsRelease(c)) [[likely]] {
        ClearBoundsFailure();
        RUN_STORE_WORDS(c, payload, tag);
        RUN_MOVE_GO_ON(run);
    }
    // A store the pop's shape does not make either (a new variable, a counted value to release):
    // the value pushed as its parts push it, and the pop run as it is.
    if (sp - 16 < limit) goto general;
    sp -= 16;
    RUN_STORE_WORDS(sp, payload, tag);
    pos += run.bytes - 8;
    index += run.count - 1;
    VM_NEXT();
}
// ----- value moves by their source and target -----
// A whole local into a whole local, a number over a number (both kind words 0): the payload alone,
// the target keeping its flags and kind word as the run's store leaves them. Anything else as
// run_move does it.
run_move_local_local: {
    const uint8_t* const from = reinterpret_cast<const uint8_t*>(locals.At(LocalId(VM_OPERAND)));
    uint8_t* const to = reinterpret_cast<uint8_t*>(locals.At(LocalId(pos + 12)));
    if (KindAt(from + 12) | KindAt(to + 12)) [[unlikely]] goto run_move;
    std::memcpy(to, from, 8);
    pos += 16;
    index += 2;
    VM_NEXT();
}
// A value into argument n of the running call, whole with its flags, as the pop's shape stores it:
// an argument passed that holds nothing counted. Anything else pushed as the run's parts push it,
// and the pop run as it is.
run_move_argument: {
    const VMOperandRun& run = RUN_AT_INDEX();
    uint64_t payload, tag;
    RUN_MOVED_WORDS(run, payload, tag);
    if (const auto n = static_cast<uint32_t>(run.storeArgument); n < static_cast<uint32_t>(g_ScriptArguments.count)) [[likely]] {
        uint8_t* const entry = reinterpret_cast<uint8_t*>(g_ScriptArguments.values) + 16 * n;
        const uint32_t held = KindAt(entry + 12);
        if (held == KIND_NUMBER || ((held - 1) & KIND_MASK) >= 4) [[likely]] {
            ClearBoundsFailure();
            RUN_STORE_WORDS(entry, payload, tag);
            RUN_MOVE_GO_ON(run);
        }
    }
    if (sp - 16 < limit) goto general;
    sp -= 16;
    RUN_STORE_WORDS(sp, payload, tag);
    pos += run.bytes - 8;
    index += run.count - 1;
    VM_NEXT();
}
// A number in a whole local into argument n (the pop's operand), as run_move_argument stores it;
// anything else as that shape does it.
run_move_local_argument: {
    const uint8_t* const from = reinterpret_cast<const uint8_t*>(locals.At(LocalId(VM_OPERAND)));
    const uint32_t n = VM_Load<uint32_t>(pos + 12) & 0xFF;
    uint32_t movedKind = KindAt(from + 12);
    asm("" : "+r"(movedKind));  // read apart from the flags (see RUN_MOVED_WORDS)
    if (n >= static_cast<uint32_t>(g_ScriptArguments.count) || (movedKind & KIND_MASK)) [[unlikely]] goto run_move_argument;
    uint8_t* const entry = reinterpret_cast<uint8_t*>(g_ScriptArguments.values) + 16 * n;
    const uint32_t held = KindAt(entry + 12);
    if (held != KIND_NUMBER && ((held - 1) & KIND_MASK) < 4) [[unlikely]] goto run_move_argument;
    ClearBoundsFailure();
    // The local's words at the widths they are stored in (its kind word may be a 4-byte store).
    const uint64_t tag = VM_Load<uint32_t>(from + 8) | static_cast<uint64_t>(movedKind) << 32;
    std::memcpy(entry, from, 8);
    std::memcpy(entry + 8, &tag, 8);
    pos += 16;
    index += 2;
    VM_NEXT();
}
#undef RUN_MOVED_WORDS
#undef RUN_STORE_WORDS
// ----- a call's arguments into its locals -----
// An argument moved into a whole local: a number over a number or nothing, in place. Anything
// else (an argument not passed, not a number, a counted value in the local) as run_move does it.
run_move_arg_local: {
    const VMOperandRun& run = RUN_AT_INDEX();
    const int32_t argumentAt = run.id[0];
    if (argumentAt >= g_ScriptArguments.count) goto run_move;
    const uint8_t* const argument = reinterpret_cast<const uint8_t*>(g_ScriptArguments.values) + 16 * argumentAt;
    RValue* const kept = locals.At(run.store);
    // The local holds a number or nothing yet (a call's first store into it): its kind plus one is
    // 1 or 0, one test for both.
    static_assert(KIND_NUMBER == 0 && KIND_UNSET == KIND_MASK, "a number's kind is 0, unset's the mask");
    if (VM_EntryKind(argument) != KIND_NUMBER || ((kept->kind + 1) & KIND_MASK) > 1) goto run_move;
    VM_StoreNumberKeepingFlags(kept, VM_Load<double>(argument));
    // Chosen only for two instructions of 8 bytes (see MoveRunShape).
    pos += 16;
    index += 2;
    VM_NEXT();
}
run_cmp_branch: {
    const VMOperandRun& run = RUN_AT_INDEX();
    double l, r;
    RUN_OPERAND(run, 0, l);
    RUN_OPERAND(run, 1, r);
    const bool truth = VM_CompareReals(run.mode, l, r);
    RUN_TEST(truth, run.source[0] == 3 ? 16 : 0, run.onTrue);
}
// The specialised runs: the operand sources (0 constant, 1 local, 2 argument) and the operation
// fixed, so that the reads and the operation are straight-line code.
#define RUN_ARITH_FIXED(source0, source1, opcode)                                  \
    {                                                                              \
        const VMOperandRun& run = RUN_AT_INDEX();                          \
        double l, r;                                                               \
        RUN_FIXED_OPERAND(run, 0, source0, l);                                     \
        RUN_FIXED_OPERAND(run, 1, source1, r);                                     \
        RValue* c = locals.At(run.store);                                        \
        if (!c || !IsPlainStoreTarget(c)) goto general;         \
        VM_StoreNumberKeepingFlags(c, Arith(static_cast<uint32_t>(opcode) << 24, l, r)); \
        if (run.thenBranch >= 0) {                                                 \
            VM_COUNT_BRANCH();                                                     \
            RUN_GO_ON();                                                           \
        }                                                                          \
        RUN_GO_ON_PAST(run, 4, (source1) == 0 ? 24 : 28);                          \
    }
#define RUN_FIXED_OPERAND(run, k, source, out)                                                          \
    do {                                                                                                \
        if ((source) == 0) {                                                                            \
            (out) = (run).constant[k];                                                                  \
        } else if ((source) == 1) {                                                                     \
            const RValue* operandSlot = locals.At((run).id[k]);                                       \
            if (!operandSlot || operandSlot->Kind() != KIND_NUMBER) goto run_not_numbers;               \
            (out) = operandSlot->val;                                                                   \
        } else if ((source) == 3) {                                                                     \
            if (VM_EntryKind(sp) != KIND_NUMBER) goto run_not_numbers;                                  \
            (out) = VM_Load<double>(sp);                                                                \
        } else if ((source) == 4) {                                                                     \
            RUN_VARIABLE_OPERAND(run, k, out);                                                          \
        } else {                                                                                        \
            if ((run).id[k] >= g_ScriptArguments.count) goto general;                                   \
            const uint8_t* entry = reinterpret_cast<const uint8_t*>(g_ScriptArguments.values) + 16 * (run).id[k]; \
            if (VM_EntryKind(entry) != KIND_NUMBER) goto general;                                       \
            (out) = VM_Load<double>(entry);                                                             \
        }                                                                                               \
    } while (0)
// The runs that push their result: a first operand of a fixed source, a constant second, the
// operation fixed. mod reports a divisor of (nearly) 0 through its routine.
#define RUN_PUSH_FIXED(source0, opcode)                                           \
    {                                                                             \
        const VMOperandRun& run = RUN_AT_INDEX();                         \
        double l;                                                                 \
        RUN_FIXED_OPERAND(run, 0, source0, l);                                    \
        const double r = run.constant[1];                                         \
        if (sp - 32 < limit || ((opcode) == 11 && std::fabs(r) < 1e-10)) goto general; \
        /* The stack's value was the first operand: the result takes its place. */ \
        if ((source0) == 3) sp += 16;                                             \
        sp = VM_PushReal(sp, Arith(static_cast<uint32_t>(opcode) << 24, l, r));   \
        /* The constant pushed as an immediate (push.e), the usual small integer. */ \
        RUN_GO_ON_PAST(run, (source0) == 3 ? 2 : 3, (source0) == 3 ? 8 : 16);   \
    }
run_push_lc_12: RUN_PUSH_FIXED(1, 12)
run_push_lc_13: RUN_PUSH_FIXED(1, 13)
run_push_lc_8: RUN_PUSH_FIXED(1, 8)
run_push_lc_9: RUN_PUSH_FIXED(1, 9)
run_push_lc_11: RUN_PUSH_FIXED(1, 11)
run_push_ac_12: RUN_PUSH_FIXED(2, 12)
run_push_ac_13: RUN_PUSH_FIXED(2, 13)
run_push_ac_8: RUN_PUSH_FIXED(2, 8)
run_push_ac_9: RUN_PUSH_FIXED(2, 9)
run_push_ac_11: RUN_PUSH_FIXED(2, 11)
run_push_sc_12: RUN_PUSH_FIXED(3, 12)
run_push_sc_13: RUN_PUSH_FIXED(3, 13)
run_push_sc_8: RUN_PUSH_FIXED(3, 8)
run_push_sc_9: RUN_PUSH_FIXED(3, 9)
run_push_sc_11: RUN_PUSH_FIXED(3, 11)
run_push_vc_12: RUN_PUSH_FIXED(4, 12)
run_push_vc_13: RUN_PUSH_FIXED(4, 13)
run_push_vc_8: RUN_PUSH_FIXED(4, 8)
run_push_vc_9: RUN_PUSH_FIXED(4, 9)
run_push_vc_11: RUN_PUSH_FIXED(4, 11)
#undef RUN_PUSH_FIXED
// The runs over a whole variable and a second operand of a fixed source (VM_FAST_RUN_STORE_VV...):
// no operand decoded again; the reads leave behind what push.v leaves, once for both.
#define RUN_VARIABLE_NUMBER(run, k, out)                                                      \
    do {                                                                                      \
        const RValue* variableSlot = RunVariableSlot((run), (k), ctx, slotHints);             \
        if (!variableSlot || variableSlot->Kind() != KIND_NUMBER) goto general;               \
        (out) = variableSlot->val;                                                            \
    } while (0)
#define RUN_VARIABLE_FIRST_OPERANDS(run, source1, l, r)                                       \
    double l, r;                                                                              \
    const RValue* const firstSlot = RunVariableSlot((run), 0, ctx, slotHints);                \
    if (!firstSlot || firstSlot->Kind() != KIND_NUMBER) goto general;                         \
    l = firstSlot->val;                                                                       \
    if ((source1) == 4)                                                                       \
        RUN_VARIABLE_NUMBER(run, 1, r);                                                       \
    else                                                                                      \
        RUN_FIXED_OPERAND(run, 1, source1, r);                                                \
    if ((run).opcode == 11 && std::fabs(r) < 1e-10) goto general;                             \
    ClearNotFound();                                                                          \
    ClearBoundsFailure()
#define RUN_STORE_FIXED(source1)                                                              \
    {                                                                                         \
        const VMOperandRun& run = RUN_AT_INDEX();                                             \
        RUN_VARIABLE_FIRST_OPERANDS(run, source1, l, r);                                      \
        /* x = x op y: the slot just read, a number. */                                        \
        RValue* c = const_cast<RValue*>(firstSlot);                                           \
        if (!run.storeIsFirst) {                                                              \
            if (run.store >= 0) {                                                             \
                /* Into a whole local, as the pop: the slot keeps its flags. */                \
                RValue* const local = locals.At(run.store);                                   \
                if (!IsPlainStoreTarget(local)) goto general;                                 \
                VM_StoreNumberKeepingFlags(local, Arith(static_cast<uint32_t>(run.opcode) << 24, l, r)); \
                RUN_GO_ON_PAST(run, 4, (source1) == 0 ? 24 : 28);                            \
            }                                                                                 \
            c = RUN_STORE_SLOT(run);                                                          \
            /* A number there, the usual case: nothing to release. */                         \
            if (!c || (c->Kind() != KIND_NUMBER && Value_NeedsRelease(c))) goto general;      \
        }                                                                                     \
        RValue v;                                                                             \
        v.val = Arith(static_cast<uint32_t>(run.opcode) << 24, l, r);                         \
        v.flags = 0;                                                                          \
        v.kind = KIND_NUMBER;                                                                 \
        VM_StoreValue(c, v);                                                                  \
        RUN_GO_ON_PAST(run, 4, (source1) == 0 ? 24 : 28);                                    \
    }
#define RUN_PUSH_VARIABLE_FIRST(source1)                                                      \
    {                                                                                         \
        const VMOperandRun& run = RUN_AT_INDEX();                                             \
        if (sp - 32 < limit) goto general;                                                    \
        RUN_VARIABLE_FIRST_OPERANDS(run, source1, l, r);                                      \
        sp = VM_PushReal(sp, Arith(static_cast<uint32_t>(run.opcode) << 24, l, r));           \
        RUN_GO_ON_PAST(run, 3, 20);                                                       \
    }
run_store_vv: RUN_STORE_FIXED(4)
run_store_va: RUN_STORE_FIXED(2)
run_store_vc: RUN_STORE_FIXED(0)
run_store_vl: RUN_STORE_FIXED(1)
run_push_vv: RUN_PUSH_VARIABLE_FIRST(4)
run_push_va: RUN_PUSH_VARIABLE_FIRST(2)
run_push_vl: RUN_PUSH_VARIABLE_FIRST(1)
#undef RUN_PUSH_VARIABLE_FIRST
#undef RUN_STORE_FIXED
#undef RUN_VARIABLE_FIRST_OPERANDS
#undef RUN_VARIABLE_NUMBER
run_arith_ll_12: RUN_ARITH_FIXED(1, 1, 12)
run_arith_ll_13: RUN_ARITH_FIXED(1, 1, 13)
run_arith_ll_8: RUN_ARITH_FIXED(1, 1, 8)
run_arith_ll_9: RUN_ARITH_FIXED(1, 1, 9)
run_arith_lc_12: RUN_ARITH_FIXED(1, 0, 12)
run_arith_lc_13: RUN_ARITH_FIXED(1, 0, 13)
run_arith_lc_8: RUN_ARITH_FIXED(1, 0, 8)
run_arith_lc_9: RUN_ARITH_FIXED(1, 0, 9)
#undef RUN_ARITH_FIXED
#define RUN_CMP_FIXED(mode, sense)                                                              \
    {                                                                                           \
        const VMOperandRun& run = RUN_AT_INDEX();                                       \
        double l, r;                                                                            \
        RUN_FIXED_OPERAND(run, 0, RUN_SOURCE0, l);                                              \
        RUN_FIXED_OPERAND(run, 1, RUN_SOURCE1, r);                                              \
        const bool truth = VM_CompareReals((mode), l, r);                                       \
        RUN_TEST(truth, RUN_SOURCE0 == 3 ? 16 : 0, sense);                                      \
    }
// The twelve shapes of a family, as VM_COMPARISON_SHAPES without the one reading its comparison.
#define RUN_COMPARISON_SHAPES(shape, body)                                                         \
    shape##_1 : body(1, 0) shape##_2 : body(2, 0) shape##_3 : body(3, 0) shape##_4 : body(4, 0)    \
    shape##_5 : body(5, 0) shape##_6 : body(6, 0) shape##_7 : body(1, 1) shape##_8 : body(2, 1)    \
    shape##_9 : body(3, 1) shape##_10 : body(4, 1) shape##_11 : body(5, 1) shape##_12 : body(6, 1)
#define RUN_SOURCE0 1
#define RUN_SOURCE1 0
RUN_COMPARISON_SHAPES(run_cmp_lc, RUN_CMP_FIXED)
#undef RUN_SOURCE1
#define RUN_SOURCE1 1
RUN_COMPARISON_SHAPES(run_cmp_ll, RUN_CMP_FIXED)
#undef RUN_SOURCE0
#undef RUN_SOURCE1
#define RUN_SOURCE0 2
#define RUN_SOURCE1 0
RUN_COMPARISON_SHAPES(run_cmp_ac, RUN_CMP_FIXED)
#undef RUN_SOURCE0
#define RUN_SOURCE0 3
RUN_COMPARISON_SHAPES(run_cmp_sc, RUN_CMP_FIXED)
#undef RUN_SOURCE0
#define RUN_SOURCE0 4
RUN_COMPARISON_SHAPES(run_cmp_vc, RUN_CMP_FIXED)
#undef RUN_SOURCE0
// A loop's step and its test (VMOperandRun::thenTest): the step as the arithmetic runs into a
// local do it (an addition: preparation makes a step's subtraction the addition of the negated
// constant, the same value), and the test of the value stored against the test's other operand,
// going on as the test does (the step's own next position is the test's), both branches counted;
// when that operand holds no number, the test's own shape takes over at its start.
#define RUN_STEP_TEST(mode, sense)                                                                 \
    {                                                                                              \
        const VMOperandRun& run = RUN_AT_INDEX();                       \
        const RValue* a = locals.At(run.id[0]);                                                    \
        RValue* c = locals.At(run.store);                                                          \
        if (a->Kind() != KIND_NUMBER || !IsPlainStoreTarget(c)) goto general;                      \
        const double v = a->val + run.constant[1];                                                 \
        VM_StoreNumberKeepingFlags(c, v);                                                          \
        bool truth;                                                                                \
        if (run.testSource == 1) {                                                                 \
            const RValue* other = locals.At(run.testId);                                           \
            if (other->Kind() != KIND_NUMBER) {                                                    \
                VM_COUNT_BRANCH();                                                                 \
                pos = code + branchIndexes[2 * run.thenBranch + 1];                                       \
                index = run.thenTest;                                                              \
                VM_NEXT();                                                                         \
            }                                                                                      \
            truth = VM_CompareReals((mode), v, other->val);                                        \
        } else {                                                                                   \
            truth = VM_CompareReals((mode), v, run.testConstant);                                  \
        }                                                                                          \
        VM_COUNT_TWO_BRANCHES();                                                                   \
        RUN_TEST_COUNTED(truth, 0, sense);                                                         \
    }
RUN_COMPARISON_SHAPES(run_step_test, RUN_STEP_TEST)
#undef RUN_STEP_TEST
// The runs over operands computed from a local: each such operand the local's number combined with
// its constant, without reading what the operand's source is.
#define RUN_LOCAL_COMPUTED(run, k, out)                                                              \
    do {                                                                                             \
        const RValue* computedFrom = locals.At((run).id[k]);                                       \
        if (!computedFrom || computedFrom->Kind() != KIND_NUMBER) goto run_not_numbers;              \
        (out) = Arith(static_cast<uint32_t>((run).innerOpcode[k]) << 24, computedFrom->val, (run).constant[k]); \
    } while (0)
#define RUN_ARITH_COMPUTED(bothComputed)                                                             \
    {                                                                                                \
        const VMOperandRun& run = RUN_AT_INDEX();                         \
        double l, r = run.constant[1];                                                               \
        RUN_LOCAL_COMPUTED(run, 0, l);                                                               \
        if (bothComputed) RUN_LOCAL_COMPUTED(run, 1, r);                                             \
        if (run.store < 0 && sp - 48 < limit) goto general;                                          \
        /* mod reports a divisor of (nearly) 0. */                                                   \
        if (run.opcode == 11 && std::fabs(r) < 1e-10) goto general;                                  \
        RValue* c = nullptr;                                                                         \
        if (run.store >= 0 && (!(c = locals.At(run.store)) || !IsPlainStoreTarget(c))) goto general; \
        const double v = Arith(static_cast<uint32_t>(run.opcode) << 24, l, r);                       \
        if (c) {                                                                                     \
            /* As the pop: the slot keeps its flags. */                                              \
            VM_StoreNumberKeepingFlags(c, v);                                                        \
        } else {                                                                                     \
            sp = VM_PushReal(sp, v);                                                                 \
        }                                                                                            \
        if (run.thenBranch >= 0) VM_COUNT_BRANCH();                                                  \
        RUN_GO_ON();                                                                                 \
    }
run_arith_kc: RUN_ARITH_COMPUTED(false)
run_arith_kk: RUN_ARITH_COMPUTED(true)
#undef RUN_ARITH_COMPUTED
run_cmp_kc: {
    const VMOperandRun& run = RUN_AT_INDEX();
    double l;
    RUN_LOCAL_COMPUTED(run, 0, l);
    RUN_TEST(VM_CompareReals(run.mode, l, run.constant[1]), 0, run.onTrue);
}
// A number constant pushed and made a value at once (its two instructions as one).
push_real_value: {
    RValue v;
    v.val = VM_Load<double>(VM_OPERAND);
    v.flags = 0;
    v.kind = KIND_NUMBER;
    sp -= 16;
    VM_StoreValue(sp, v);
    pos += 16;
    index += 2;
    VM_NEXT_AFTER_PUSH();
}
// An int32 constant made a value: its push (the constant in its operand, or in its word for the
// immediate form) and the conv.i.v after it.
#define VM_PUSH_INT_VALUE(constant, bytes)  \
    {                                       \
        RValue v;                           \
        v.val = (constant);                 \
        v.flags = 0;                        \
        v.kind = KIND_NUMBER;               \
        sp -= 16;                           \
        VM_StoreValue(sp, v);               \
        pos += (bytes);                     \
        index += 2;                         \
        VM_NEXT_AFTER_PUSH();               \
    }
push_int_value: VM_PUSH_INT_VALUE(VM_Load<int32_t>(VM_OPERAND), 12)
push_int_value_immediate: VM_PUSH_INT_VALUE(VM_Immediate(VM_WORD), 8)
#undef VM_PUSH_INT_VALUE
// The runs of two locals whose result goes onto the stack, the operation fixed (add, sub, mul,
// div, mod): both read where they lie, as the runs of a local and a constant read theirs.
#define RUN_PUSH_LOCALS(opcode)                                                   \
    {                                                                             \
        const VMOperandRun& run = RUN_AT_INDEX();                                 \
        double l, r;                                                              \
        RUN_FIXED_OPERAND(run, 0, 1, l);                                          \
        RUN_FIXED_OPERAND(run, 1, 1, r);                                          \
        if (sp - 32 < limit || ((opcode) == 11 && std::fabs(r) < 1e-10)) goto general; \
        sp = VM_PushReal(sp, Arith(static_cast<uint32_t>(opcode) << 24, l, r));   \
        RUN_GO_ON_PAST(run, 3, 20);                                           \
    }
run_push_ll_12: RUN_PUSH_LOCALS(12)
run_push_ll_13: RUN_PUSH_LOCALS(13)
run_push_ll_8: RUN_PUSH_LOCALS(8)
run_push_ll_9: RUN_PUSH_LOCALS(9)
run_push_ll_11: RUN_PUSH_LOCALS(11)
#undef RUN_PUSH_LOCALS
#undef RUN_LOCAL_COMPUTED
#undef RUN_SOURCE1
#undef RUN_COMPARISON_SHAPES
#undef RUN_CMP_FIXED
#undef RUN_FIXED_OPERAND
#undef RUN_OPERAND
#undef RUN_GO_ON
#undef RUN_GO_ON_PAST
#undef RUN_MOVE_GO_ON
#undef RUN_TEST
#undef RUN_TEST_COUNTED
#undef RUN_SOURCE_OPERAND
#undef RUN_VARIABLE_OPERAND

// ----- single value operations: the plain operands in place, everything else to the routine -----
// Two int32 entries: the int32 result takes the left one's place.
#define VM_INT32_OPERATION(result)                                                    \
    {                                                                                 \
        const int32_t l = VM_Load<int32_t>(sp + 4), r = VM_Load<int32_t>(sp);        \
        VM_Store<int32_t>(sp + 4, (result));                                          \
        sp += 4;                                                                      \
        pos += 4;                                                                     \
        ++index;                                                                      \
        VM_NEXT();                                                                    \
    }
and_ii: VM_INT32_OPERATION(l & r)
or_ii: VM_INT32_OPERATION(l | r)
xor_ii: VM_INT32_OPERATION(l ^ r)
shl_ii: VM_INT32_OPERATION(static_cast<int32_t>(static_cast<uint32_t>(l) << (static_cast<uint32_t>(r) & 31)))
shr_ii: VM_INT32_OPERATION(l >> (static_cast<uint32_t>(r) & 31))  // a shr keeping the sign (see ValueFormShape)
rem_ii:
    // The routine reports the division by zero, and wraps the lowest integer divided by -1.
    if (static_cast<uint32_t>(VM_Load<int32_t>(sp)) + 1u <= 1u) goto general;
    VM_INT32_OPERATION(l / r)
#undef VM_INT32_OPERATION
// Two number values, each truncated to 64 bits: the real result, a number without property
// flags, takes the left one's place.
#define VM_INT64_OPERATION(result)                                                    \
    {                                                                                 \
        if (!TopTwoNumbers(sp)) goto general;        \
        const int64_t l = TruncInt64(VM_Load<double>(sp + 16)), r = TruncInt64(VM_Load<double>(sp)); \
        VM_StoreComputedNumber(sp + 16, static_cast<double>(result));                \
        sp += 16;                                                                     \
        pos += 4;                                                                     \
        ++index;                                                                      \
        VM_NEXT();                                                                    \
    }
and_vv: VM_INT64_OPERATION(l & r)
or_vv: VM_INT64_OPERATION(l | r)
xor_vv: VM_INT64_OPERATION(l ^ r)
shl_vv: VM_INT64_OPERATION(VM_Shl64(l, static_cast<uint32_t>(r) & 0xFF))
// Keeping the sign (see ValueFormShape); the bits read back as an unsigned integer.
shr_vv: VM_INT64_OPERATION(static_cast<uint64_t>(VM_Sar64(l, static_cast<uint32_t>(r) & 0xFF)))
rem_vv: {
    if (!TopTwoNumbers(sp)) goto general;
    const int64_t l = TruncInt64(VM_Load<double>(sp + 16)), r = TruncInt64(VM_Load<double>(sp));
    // The routine reports the division by zero, and wraps the lowest integer divided by -1.
    if (static_cast<uint64_t>(r) + 1u <= 1u) goto general;
    VM_StoreComputedNumber(sp + 16, static_cast<double>(l / r));
    sp += 16;
    pos += 4;
    ++index;
    VM_NEXT();
}
#undef VM_INT64_OPERATION
mod_vv:
    if (!TopTwoNumbers(sp) || VM_ModDivisorTooSmall(VM_Load<double>(sp))) goto general;
    VM_StoreComputedNumber(sp + 16, NumberMod(VM_Load<double>(sp + 16), VM_Load<double>(sp)));
    sp += 16;
    pos += 4;
    ++index;
    VM_NEXT();
div_vv:
    if (!TopTwoNumbers(sp)) goto general;
    VM_StoreComputedNumber(sp + 16, VM_Load<double>(sp + 16) / VM_Load<double>(sp));
    sp += 16;
    pos += 4;
    ++index;
    VM_NEXT();
set_iv:  // the truth in the value's last word
    if (KindAt(sp + 16) != KIND_NUMBER) goto general;
    VM_Store<int32_t>(sp + 16, VM_CompareDifference(VM_Mode(VM_WORD), VM_Load<double>(sp + 4) -
                                                                          static_cast<double>(VM_Load<int32_t>(sp))) ? 1 : 0);
    sp += 16;
    pos += 4;
    ++index;
    VM_NEXT();
// The unary operations keep the value's kind and flags. A number (its whole kind word 0) runs
// without a taken branch; a bool, read by its real as well, in a block of its own after it.
#define VM_UNARY_ON_REAL(shape, body)                  \
    shape:                                             \
    if (KindAt(sp + 12) != KIND_NUMBER) [[unlikely]] goto shape##_bool; \
    body;                                              \
    shape##_bool:                                      \
    if (KindAt(sp + 12) != KIND_BOOL) goto general;    \
    body;
#define VM_UNARY_NEXT(popped) \
    do {                      \
        sp += (popped);       \
        pos += 4;             \
        ++index;              \
        VM_NEXT();            \
    } while (0)
conv_var_bool:  // true above one half; a flag (a bool) as often as a number
    if (!NumberOrBoolKind(KindAt(sp + 12))) goto general;
    VM_Store<int32_t>(sp + 12, VM_Load<double>(sp) > 0.5 ? 1 : 0);
    VM_UNARY_NEXT(12);
not_bool:
    VM_Store<int32_t>(sp, VM_Load<int32_t>(sp) == 0 ? 1 : 0);
    pos += 4;
    ++index;
    VM_NEXT();
// not.v.v: the complement of the real's 64-bit integer
VM_UNARY_ON_REAL(not_var, VM_Store<double>(sp, static_cast<double>(~TruncInt64(VM_Load<double>(sp)))); VM_UNARY_NEXT(0))
VM_UNARY_ON_REAL(neg_var, VM_Store<double>(sp, -VM_Load<double>(sp)); VM_UNARY_NEXT(0))
#undef VM_UNARY_NEXT
#undef VM_UNARY_ON_REAL
neg_real:
    VM_Store<double>(sp, -VM_Load<double>(sp));
    pos += 4;
    ++index;
    VM_NEXT();
dup_value:
    // The routine's room check; in halves, as the push before it wrote the entry (see VM_LoadValue).
    if (KindAt(sp + 12) != KIND_NUMBER || sp - 16 < limit + 1024 - kStackGuard) goto general;
    VM_StoreValue(sp - 16, VM_LoadValue(sp));
    sp -= 16;
    pos += 4;
    ++index;
    VM_NEXT();
// The comparisons with their code fixed by the shape: each keeps only its own tests.
#define VM_SET_IV_CODE(code)                                                                           \
    if (KindAt(sp + 16) != KIND_NUMBER) goto general;                                                  \
    VM_Store<int32_t>(sp + 16, VM_CompareDifference((code), VM_Load<double>(sp + 4) -                  \
                                                                static_cast<double>(VM_Load<int32_t>(sp))) ? 1 : 0); \
    sp += 16;                                                                                          \
    pos += 4;                                                                                          \
    ++index;                                                                                           \
    VM_NEXT();
#define VM_SET_VV_CODE(code)                                                                           \
    if (!TopTwoNumbers(sp)) goto general;                              \
    VM_Store<int32_t>(sp + 28, VM_CompareReals((code), VM_Load<double>(sp + 16), VM_Load<double>(sp)) ? 1 : 0); \
    sp += 28;                                                                                          \
    pos += 4;                                                                                          \
    ++index;                                                                                           \
    VM_NEXT();
set_iv_1: VM_SET_IV_CODE(1)
set_iv_2: VM_SET_IV_CODE(2)
set_iv_3: VM_SET_IV_CODE(3)
set_iv_4: VM_SET_IV_CODE(4)
set_iv_5: VM_SET_IV_CODE(5)
set_iv_6: VM_SET_IV_CODE(6)
set_vv_1: VM_SET_VV_CODE(1)
set_vv_2: VM_SET_VV_CODE(2)
set_vv_3: VM_SET_VV_CODE(3)
set_vv_4: VM_SET_VV_CODE(4)
set_vv_5: VM_SET_VV_CODE(5)
set_vv_6: VM_SET_VV_CODE(6)
#undef VM_SET_IV_CODE
#undef VM_SET_VV_CODE
// The arithmetic of a value and an int32, of two reals and of two int32s, one shape per operation.
// Preparation turns every shared shape (VM_FAST_ARITH_IV, _DD, _II: what the operand runs look
// for) into its operation's own (OperationShape), so the shared ones never run; their entries in
// the label table lead to the routine all the same.
shared_arith:
    goto general;
#define VM_ARITH_IV_SHAPE(op)                                                                           \
    if (KindAt(sp + 16) != KIND_NUMBER) goto general;                                                   \
    VM_StoreComputedNumber(sp + 4, VM_Load<double>(sp + 4) op static_cast<double>(VM_Load<int32_t>(sp))); \
    sp += 4;                                                                                            \
    pos += 4;                                                                                           \
    ++index;                                                                                            \
    VM_NEXT();
add_iv: VM_ARITH_IV_SHAPE(+)
sub_iv: VM_ARITH_IV_SHAPE(-)
mul_iv: VM_ARITH_IV_SHAPE(*)
div_iv: VM_ARITH_IV_SHAPE(/)
#undef VM_ARITH_IV_SHAPE
#define VM_ARITH_DD_SHAPE(op)                                                        \
    VM_Store<double>(sp + 8, VM_Load<double>(sp + 8) op VM_Load<double>(sp));        \
    sp += 8;                                                                         \
    pos += 4;                                                                        \
    ++index;                                                                         \
    VM_NEXT();
add_dd: VM_ARITH_DD_SHAPE(+)
sub_dd: VM_ARITH_DD_SHAPE(-)
mul_dd: VM_ARITH_DD_SHAPE(*)
div_dd: VM_ARITH_DD_SHAPE(/)
#undef VM_ARITH_DD_SHAPE
#define VM_ARITH_II_SHAPE(wrapped)                                                           \
    VM_Store<int32_t>(sp + 4, valueops::wrapped(VM_Load<int32_t>(sp + 4), VM_Load<int32_t>(sp))); \
    sp += 4;                                                                                 \
    pos += 4;                                                                                \
    ++index;                                                                                 \
    VM_NEXT();
add_ii: VM_ARITH_II_SHAPE(Wrap32Add)
sub_ii: VM_ARITH_II_SHAPE(Wrap32Sub)
mul_ii: VM_ARITH_II_SHAPE(Wrap32Mul)
#undef VM_ARITH_II_SHAPE
branch_next:  // a jump to where the code goes on anyway: no loop can close through it
    pos += 4;
    ++index;
    VM_NEXT();

// ----- texts -----
push_text:
    sp -= 4;
    VM_Store<uint32_t>(sp, VMString_Constant(VM_Load<uint32_t>(VM_OPERAND)));
    pos += 8;
    ++index;
    VM_NEXT_AFTER_PUSH();
popz_text: {
    const uint32_t handle = VM_Load<uint32_t>(sp);
    // Neither a constant's handle nor 0 (the null text): one test for both.
    if (handle - 1u < VM_CONSTANT_TEXT_HANDLE - 1u) DropTextEntry(handle);
    sp += 4;
    pos += 4;
    ++index;
    VM_NEXT();
}
pop_local_text: {  // pop.v.v of a text into a whole local holding a number, nothing or a text
    RValue* slot = locals.At(LocalId(VM_OPERAND));
    if (!slot || KindAt(sp + 12) != KIND_STRING || !(IsPlainStoreTarget(slot) || slot->Kind() == KIND_STRING)) goto general;
    MoveTextValue(slot, sp);
    sp += 16;
    pos += 8;
    ++index;
    VM_NEXT();
}
run_not_numbers:  // an operand run over a local or the stack's value holding no number: its first
                  // instruction alone, on the local push's shape when it is one, else its routine
    if (!RUN_AT_INDEX().firstPushesLocal) goto general;
    goto push_local;
#undef RUN_AT_INDEX
add_texts:  // add.v.v of two texts (anything else not two numbers: the routine)
    if (KindAt(sp + 12) != KIND_STRING || KindAt(sp + 28) != KIND_STRING) goto general;
    sp = AddTexts(sp);
    pos += 4;
    ++index;
    VM_NEXT();
add_text_entry:  // add.s.v of a text value and a text entry (any other left operand: the routine)
    if (KindAt(sp + 16) != KIND_STRING) goto general;
    sp = AddTextEntry(sp, false);
    pos += 4;
    ++index;
    VM_NEXT();
add_entry_text:  // add.v.s of a text entry and a text value
    if (KindAt(sp + 12) != KIND_STRING) goto general;
    sp = AddTextEntry(sp, true);
    pos += 4;
    ++index;
    VM_NEXT();

general:
    VM_SyncContext(ctx);
    ctx->currentPosition = VM_POSITION;
    ctx->position = VM_POSITION + VM_InstructionSize(VM_WORD);
    ctx->instructionIndex = index + 1;
    g_VMBranchCounter = branches;
    // The routine table read here only: the calls and returns that change the code keep it out of their work.
    sp = reinterpret_cast<VMRoutine*>(bytecode->routines)[index](VM_WORD, sp, VM_OPERAND, ctx);
    branches = g_VMBranchCounter;
general_returned:
    if (*pending) {
        if (ctx == JS_Exception().catchContext) {
            // The dispatcher chose a handler in this context and moved its position there: the
            // handler starts with the exception on a stack cut back to the try's frame.
            sp = ResumeAtHandler(ctx);
        } else {
            // The exception dispatcher has left this context's calls: the run ends here.
            VM_AbortRun(ctx);
        }
    }
    if (ctx->bytecode != bytecode) {
        bytecode = ctx->bytecode;
        code = ctx->codeBytes;
        branchIndexes = bytecode->branchIndexes;
        slotHints = VM_SlotHints(bytecode);
        runSteps = VM_RunSteps(bytecode);
        runs = bytecode->operandRuns;
    }
    // A call may have moved the stack to a larger block, or changed the Locals object.
    limit = ctx->stackBlock + kStackGuard;
    locals = LocalSlots(ctx->locals);
    handlers = VM_SHAPES_FOR(LocalsSlotCount(ctx->locals));
    pos = code + ctx->position;
    index = ctx->instructionIndex;
    VM_NEXT_AFTER_PUSH();

overflow:
    VM_SyncContext(ctx);
    // Past the instruction that pushed (what a stopped run releases is read from there).
    ctx->position = VM_POSITION;
    g_VMBranchCounter = branches;
    if (uint8_t* grown = VM_GrowAtGuard(sp, ctx)) {
        sp = grown;
        limit = ctx->stackBlock + kStackGuard;
        VM_NEXT();
    }
    return sp;

leave_code:
    g_VMBranchCounter = branches;
    ctx->position = VM_POSITION;
    ctx->instructionIndex = index;
    // The run ends with its own code: nothing reads the context's code fields after it.
    if (ctx->depth <= 0) return sp;
    VM_SyncContext(ctx);
    // Running off the end of a called script returns the real 0 to the caller.
    sp = VM_PopCallFrame(sp, ctx);
    sp = VM_PushReal(sp, 0.0);
    goto enter;
#undef VM_NEXT
#undef VM_WORD
#undef VM_OPERAND
#undef VM_POSITION
#undef VM_COUNT_BRANCH
#undef VM_TAKE_CODE
#undef VM_SHAPES_FOR
#undef VM_RUNS_AS
#undef VM_NEXT_AFTER_PUSH
#undef VM_FUSED_TEST
#undef VM_FUSED_TEST_TAIL
#undef VM_MEMBER_SITE
#undef VM_COUNT_TWO_BRANCHES
}

void* const* VM_LoopLabels() {
    // Asked of the loop once, before the first code is prepared; the static's start is thread-safe.
    static void* const* const labels = reinterpret_cast<void* const*>(VM_ExecLoop(nullptr, nullptr));
    return labels;
}

namespace {

// The context of one run, made in place and ended on every way out of the run. Made without
// clearing: every field has its own initial value, and the run sets the rest.
class RunContext {
public:
    RunContext() = default;
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;
    ~RunContext() {
        if (m_ctx) m_ctx->~VMExecContext();
    }
    VMExecContext& Start(uint8_t* baseRecord) {
        // The base record: no caller to restore (a distance of 0, no bytecode), no try records,
        // no Locals object for the collector's walk. Nothing reads its other words.
        VM_FRAME_SET(baseRecord, frameBase, 0);
        VM_FRAME_SET(baseRecord, bytecode, nullptr);
        VM_FRAME_SET(baseRecord, tryRecord, nullptr);
        VM_FRAME_SET(baseRecord, locals, nullptr);
        m_ctx = new (m_storage) VMExecContext;
        return *m_ctx;
    }

private:
    alignas(VMExecContext) unsigned char m_storage[sizeof(VMExecContext)];
    VMExecContext* m_ctx = nullptr;
};

// Whether the machine stack below `frame` (a run's entry) is too short for another run: see
// g_largestNestingStep.
bool MachineStackShort(uintptr_t frame) {
    if (g_innermostRunFrame > frame) g_largestNestingStep = std::max(g_largestNestingStep, size_t(g_innermostRunFrame - frame));
    return MachineStack_LeftBelow(reinterpret_cast<const void*>(frame)) < 2 * g_largestNestingStep + kOverflowReportStack;
}

// The trace and listing of a run's start (debugging options).
[[gnu::noinline]] void TraceRun(CCode* code, const char* name) {
    if (g_trace) DebugConsole->Output("script = %s\n", name);
    if (g_listing) VM_Disassemble(name, code->bytecode, DebugConsole);
}

}  // namespace

void VM_ExecuteCode(CCode* code, CInstance* self, CInstance* other, RValue* result, JXScriptObject* locals,
                                        int32_t argc, RValue* args, int /*eventFlag*/, JXObjectBase* argumentsObject) {
    // While an exception travels to its handler every run on its way only returns: a run started
    // now (an event, a callback of the native code being left) would stop at its first call,
    // having done part of its work.
    if (!code || !code->bytecode || VM_ExceptionPending()) return;
    // Most runs start by reading self's variables, through the kind and member map of its
    // record: bring those in while the run is being set up (an event run over many instances
    // finds each record out of the cache).
    if (self) {
        JXObjectBase* const record = self;
        __builtin_prefetch(&record->variableMap);
        __builtin_prefetch(&record->objectKind);
    }
    const auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (g_nestedRuns >= VM_MAX_NESTED_RUNS || MachineStackShort(frame)) {
        Error_Runtime("Stack overflow detected - %s", code->name ? code->name : "");
        return;
    }
    if (g_trace || g_listing) [[unlikely]]
        TraceRun(code, code->name ? code->name : "");

    if (argc < 0 || !args) argc = 0;
    // A call with more arguments than the block can hold is a stack overflow, not a write past it.
    if (static_cast<int64_t>(argc) * 16 + 16 + VM_FRAME_BYTES + 2 * kStackGuard > kStackBlockBytes) {
        Error_Runtime("Stack overflow detected - %s", code->name ? code->name : "");
        return;
    }
    uint8_t* block = TakeStackBlock();
    uint8_t* end = block + kStackBlockBytes - 16;
    uint8_t* argBlock = end - 16 * argc;
    uint8_t* base = argBlock - VM_FRAME_BYTES;
    RunContext run;
    VMExecContext& ctx = run.Start(base);
    ctx.stackBlock = block;
    ctx.stackSize = kStackBlockBytes;
    // The run holds its own references: a store into an argument must not release the caller's.
    for (int32_t i = 0; i < argc; ++i) {
        RValue copy;
        Value_CopyConstruct(&copy, &args[i]);
        VM_StoreValue(argBlock + 16 * i, copy);
    }
    ctx.callerArguments = g_ScriptArguments;
    g_ScriptArguments.values = reinterpret_cast<RValue*>(argBlock);
    g_ScriptArguments.count = argc;

    ctx.self = self;
    ctx.other = other;
    ctx.code = code;
    ctx.frameBase = base;
    // Native code that started this run is not innermost while it runs (native_frame.h).
    const NativeScriptRun scriptRun;
    ctx.outer = g_VMCurrent;
    if (g_VMCurrent) g_VMCurrent->inner = &ctx;
    g_VMCurrent = &ctx;
    ++g_nestedRuns;
    const uintptr_t outerRunFrame = g_innermostRunFrame;
    g_innermostRunFrame = frame;
    VMBuffer* bytecode = code->bytecode;
    if (code->entryOffset == 0 && bytecode->routines && bytecode->length > 0) {
        // The common entry, the start of prepared code: nothing to look up or check. The fields
        // that follow from the bytecode and the code entry (code bytes, names...) are left stale,
        // as the loop's own calls leave them, and written when code outside the loop may look.
        ctx.bytecode = bytecode;
    } else {
        VM_TakeCodeNames(&ctx, code);
        VM_SwitchCode(&ctx, bytecode, static_cast<int32_t>(code->entryOffset));
    }

    if (locals) {
        ctx.locals = locals;
        ctx.localsGiven = 1;
    } else if (!VM_CodeNeedsLocals(code->locals) || bytecode->localsElided) {
        ctx.locals = nullptr;
        ctx.localsGiven = 1;
    } else {
        const int32_t slots = static_cast<int32_t>(g_CodeChunks.variMaxLocals);
        ctx.locals = VM_NewLocalsObject(slots > 0 ? slots : 1);
        ctx.localsGiven = 0;
    }
    if (g_CodeFormat.generational && ctx.locals && ctx.locals->slotCount > 0) {
        GC_PushContext(ctx.locals);
        RValue* slot0 = ctx.locals->GetVariableSlot(0);
        RValue arguments;
        Value_InitUndefined(&arguments);
        arguments.obj = argumentsObject;
        arguments.kind = KIND_OBJECT;
        arguments.flags = 5;
        Value_Assign(slot0, &arguments);
        GC_PopContext();
    }

    // With a debugger attached the run goes through the checking loop (break words, steps).
    uint8_t* sp = VM_DebuggerAttached() ? VM_ExecLoopChecked(&ctx, base) : VM_ExecLoop(&ctx, base);
    if (ctx.aborted) [[unlikely]] {
        VM_ReleaseStoppedStack(&ctx, sp);
        // Only a stop leaves calls unreturned: their profiler markers close with the run.
        VM_CloseCallMarks(&ctx);
    }
    // The block may have grown: the base record and the run's arguments keep their distance from its end.
    uint8_t* runArgs = ctx.stackBlock + ctx.stackSize - 16 - 16 * argc;
    // Try blocks the run's own code left open (a return from inside one) end with the run.
    if (VM_FRAME_GET(runArgs - VM_FRAME_BYTES, tryRecord))
        JS_FreeTryHooks(reinterpret_cast<TryHook**>(runArgs - VM_FRAME_BYTES + offsetof(VMCallFrame, tryRecord)));
    FinishRun(&ctx, sp, result, runArgs - VM_FRAME_BYTES);
    for (int32_t i = 0; i < argc; ++i) VM_ReleaseEntry(runArgs + 16 * i);

    if (!ctx.withMarks.empty()) VM_DropWithRecords(&ctx, 0);
    g_ScriptArguments = ctx.callerArguments;
    --g_nestedRuns;
    g_innermostRunFrame = outerRunFrame;
    g_VMCurrent = ctx.outer;
    if (g_VMCurrent) g_VMCurrent->inner = nullptr;
    ReturnStackBlock(&ctx);
    if (!ctx.localsGiven && ctx.locals) VM_FreeLocalsObject(ctx.locals);
    VM_FreeSpareLocals(&ctx);
    if (!g_VMCurrent) ScratchText_Reset();
}

#undef VM_LOOP_DISPATCH
