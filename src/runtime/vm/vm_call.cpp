// vm_call.cpp - calls of the interpreter: built-ins, scripts and function objects, the call frames
// on the value stack, returns and exits, the growth of the stack, the bridges of compiled code and
// the debug_get_callstack built-in.
#include <algorithm>
#include <cstddef>
#include <exception>
#include <string>
#include <vector>

#include "runtime/code/code.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/code_format.h"
#include "runtime/code/code_link.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/script.h"
#include "runtime/code/script_frame.h"
#include "runtime/script/script_convert.h"
#include "runtime/script/script_exception.h"
#include "runtime/script/script_function.h"
#include "runtime/script/script_property.h"
#include "runtime/code/variable_names.h"
#include "runtime/gc/gc.h"
#include "runtime/object/object.h"
#include "runtime/object/script_ref.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/profile_marks.h"
#include "runtime/support/scratch_text.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/builtin_current.h"
#include "runtime/value/native_frame.h"
#include "runtime/vm/vm_call_builtin.h"
#include "runtime/vm/vm_internal.h"

namespace {

constexpr int32_t kGrowBytes = 16384;
constexpr int32_t kEnsureMargin = VM_ENSURE_MARGIN;
constexpr int32_t kScriptExecuteId = FUNCTION_ID_EXTENSION_BASE - 1;
constexpr uint32_t kCodeFlagKeepLocals = VM_CODE_FLAG_KEEP_LOCALS, kCodeFlagNoLocals = VM_CODE_FLAG_NO_LOCALS;
constexpr int32_t kInlineArgs = 16;

// A C++ exception that left a built-in (a failed allocation, a library's length check) would end
// the process through std::terminate with no report: it becomes a runtime error naming the
// built-in. The exits that tests throw through their exit hook are no std::exception.
void ReportEscaped(const char* name, VMExecContext* ctx, const std::exception& e) {
    if (!name) name = "<function>";
    if (ctx)
        VM_Error(ctx, "%s: %s", name, e.what());
    else
        Error_Runtime("%s: %s", name, e.what());
}

// Runs a built-in's routine under that guard, in a native frame of its own over its arguments
// (run again after a conversion that ran script, left at a pending exception: native_frame.h);
// the try blocks cost nothing while nothing throws.
// The same without a frame, for compiled code's calls that cannot run script.
template <class Call>
void PlainRoutine(const char* name, Call&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        ReportEscaped(name, nullptr, e);
    }
}

template <class Call>
void GuardedRoutine(const char* name, VMExecContext* ctx, RValue* result, const RValue* args, int32_t argc, Call&& call) {
    try {
        NativeFrame_Run(result, args, argc, call);
    } catch (const std::exception& e) {
        ReportEscaped(name, ctx, e);
    }
}


// The registered name of a routine reached through a function object (a built-in taken as a
// method); null for routines of the standard objects, which are not registered by name.
const char* RoutineName(JSNativeRoutine routine) {
    for (int32_t i = 0, count = Code_Function_Count(); i < count; ++i) {
        RFunction* record = nullptr;
        TRoutine candidate = nullptr;
        Code_Function_Get(i, &record, &candidate, nullptr);
        if (record && candidate == routine) return record->Name();
    }
    return nullptr;
}

// Stores a value that moves onto the stack; an array it owned now names its stack slot.
void StoreMoved(uint8_t* p, RValue v, const RValue* from) {
    if (v.Kind() == KIND_ARRAY && v.arr && v.arr->owner == from) v.arr->owner = reinterpret_cast<RValue*>(p);
    VM_StoreValue(p, v);
}

// A typed entry as a 16-byte value (int32 and float read as reals, int64 kept, bool as bool).
uint8_t* EntryToValue(int32_t type, uint8_t* sp, RValue* out) {
    Value_InitUndefined(out);
    switch (type) {
    case VM_TYPE_REAL: out->val = VM_Load<double>(sp); out->kind = KIND_NUMBER; return sp + 8;
    case VM_TYPE_FLOAT: out->val = VM_Load<float>(sp); out->kind = KIND_NUMBER; return sp + 4;
    case VM_TYPE_INT32: out->val = VM_Load<int32_t>(sp); out->kind = KIND_NUMBER; return sp + 4;
    case VM_TYPE_INT64: out->v64 = VM_Load<int64_t>(sp); out->kind = KIND_INT64; return sp + 8;
    case VM_TYPE_BOOL: out->val = VM_Load<int32_t>(sp) ? 1.0 : 0.0; out->kind = KIND_BOOL; return sp + 4;
    case VM_TYPE_STRING: VMString_ToValue(VM_Load<uint32_t>(sp), out); return sp + 4;
    case VM_TYPE_VARIABLE: *out = VM_LoadValue(sp); return sp + 16;
    default: return sp;
    }
}

// Releases n argument values starting at p.
void ReleaseArguments(uint8_t* p, int32_t n) {
    for (int32_t i = 0; i < n; ++i) VM_ReleaseEntry(p + 16 * i);
}

// An aligned array of n argument values for a built-in: inline for the common counts.
class AlignedArguments {
public:
    explicit AlignedArguments(int32_t n) {
        if (n > kInlineArgs) {
            m_heap.resize(static_cast<size_t>(n));
            m_values = m_heap.data();
        }
    }
    RValue* Values() { return m_values; }

private:
    RValue m_inline[kInlineArgs];
    std::vector<RValue> m_heap;
    RValue* m_values = m_inline;
};

// Runs the call over the copied arguments (`reads` of them, those past the n given undefined),
// releases them and puts the result in their place.
template <typename Call>
inline uint8_t* FinishCall(uint8_t* args, int32_t reads, uint8_t* consumedEnd, RValue* copy, Call& call) {
    RValue result;
    Value_InitUndefined(&result);
    result.kind = KIND_NUMBER;
    call(&result, copy);
    // The call consumed its arguments whether or not it threw.
    for (int32_t i = 0; i < reads; ++i) Value_Free(&copy[i]);
    if (VM_ExceptionPending()) {
        Value_Free(&result);
        return args;
    }
    uint8_t* at = consumedEnd - 16;
    StoreMoved(at, result, &result);
    return at;
}

// Calls a routine with an aligned copy of the n arguments at `args`; releases them and puts the
// result in their place (the 16 bytes below their end). Returns the new stack top. A routine that
// reads `reads` arguments is given that many whatever the call passed: those it was not given
// read as undefined, never as whatever lies beyond the given ones.
template <typename Call>
uint8_t* CallWithArguments(uint8_t* args, int32_t n, uint8_t* consumedEnd, Call call, int32_t reads = 0) {
    if (reads < n) reads = n;
    // The common counts copy into an array of the frame's own, entry by entry (no library call,
    // no heap vector to make and drop).
    if (reads <= kInlineArgs) {
        RValue copy[kInlineArgs];
        for (int32_t i = 0; i < n; ++i) copy[i] = VM_LoadValue(args + 16 * i);
        for (int32_t i = n; i < reads; ++i) Value_InitUndefined(&copy[i]);
        return FinishCall(args, reads, consumedEnd, copy, call);
    }
    AlignedArguments aligned(reads);
    RValue* copy = aligned.Values();
    std::memcpy(static_cast<void*>(copy), args, 16 * static_cast<size_t>(n));
    for (int32_t i = n; i < reads; ++i) Value_InitUndefined(&copy[i]);
    return FinishCall(args, reads, consumedEnd, copy, call);
}

// A call whose arguments are all plain numbers but lie off the alignment of values (a 4-byte
// entry below them), through the built-in's number entry over an aligned copy; the result takes
// the last argument's place. Null when it does not apply or the entry declines (nothing changed):
// the routine then takes the call.
uint8_t* CallNumberEntryCopied(TNumberEntry entry, int32_t n, uint8_t* sp) {
    if (n > VM_NUMBER_ENTRY_ARGS || reinterpret_cast<uintptr_t>(sp) % alignof(RValue) == 0) return nullptr;
    for (int32_t i = 0; i < n; ++i)
        if ((VM_Load<uint32_t>(sp + 16 * i + 12) & KIND_MASK) != KIND_NUMBER) return nullptr;
    RValue copy[VM_NUMBER_ENTRY_ARGS];
    for (int32_t i = 0; i < n; ++i) copy[i] = VM_LoadValue(sp + 16 * i);
    RValue result;
    Value_InitUndefined(&result);
    if (!entry(&result, copy, n)) return nullptr;
    uint8_t* at = sp + 16 * n - 16;
    VM_StoreValue(at, result);
    return at;
}

// Runs a built-in's routine over `args` as the interpreter's call does. A built-in runs without
// a collector context of its own: what it writes into an object's members it writes under that
// object's context, and its result lands on the value stack. An outer context (the container an
// enclosing store or call pushed) would make the barrier take every object the built-in makes
// for one stored in that container.
inline void RunRoutine(const RFunction* fn, TRoutine routine, int32_t n, RValue* result, RValue* args, VMExecContext* ctx) {
    const char* previous = Builtin_SetCurrentName(fn->Name());
    GC_PushContext(nullptr);
    GuardedRoutine(fn->Name(), ctx, result, args, n, [&] { routine(result, ctx->self, ctx->other, n, args); });
    GC_PopContext();
    Builtin_SetCurrentName(previous);
    g_VMCurrent = ctx;
    ScratchText_Reset();
}

// Whether a routine may read the n entries at `sp` where they lie: aligned as values, all it
// reads, and no array among them (an array keeps the address of the value that owns it, and
// stays where the copying call always put it: with the copy's owner the stack entry).
// `objects` tells whether any of them is a script object: only such an argument's conversion can
// run script (the routine then needs its native frame).
bool ArgumentsReadInPlace(const uint8_t* sp, int32_t n, int32_t reads, bool* objects) {
    if (reads > n || reinterpret_cast<uintptr_t>(sp) % alignof(RValue) != 0) return false;
    bool anyObject = false;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t kind = VM_Load<uint32_t>(sp + 16 * i + 12) & KIND_MASK;
        if (kind == KIND_ARRAY) return false;
        anyObject |= kind == KIND_OBJECT;
    }
    *objects = anyObject;
    return true;
}

// The routine's call over the stack entries themselves: no copy made, the entries released where
// they lie (whether or not the routine threw) and the result put in the last one's place. Written
// out in full (not through RunRoutine's closures): this is the cost of every such call.
inline uint8_t* CallRoutineInPlace(const RFunction* fn, TRoutine routine, int32_t n, uint8_t* sp, VMExecContext* ctx, bool objects) {
    auto* args = reinterpret_cast<RValue*>(sp);
    RValue result;
    Value_InitUndefined(&result);
    result.kind = KIND_NUMBER;
    const char* name = fn->Name();
    const char* previous = Builtin_SetCurrentName(name);
    GC_PushContext(nullptr);
    try {
        // Without an object among the arguments no conversion runs script, and the interpreter's
        // run left no native frame innermost: the routine runs as it is, framed only when needed.
        if (objects) [[unlikely]]
            NativeFrame_Run(&result, args, n, [&] { routine(&result, ctx->self, ctx->other, n, args); });
        else
            routine(&result, ctx->self, ctx->other, n, args);
    } catch (const std::exception& e) {
        ReportEscaped(name, ctx, e);
    }
    GC_PopContext();
    Builtin_SetCurrentName(previous);
    g_VMCurrent = ctx;
    ScratchText_Reset();
    for (int32_t i = 0; i < n; ++i)
        if (Value_NeedsRelease(&args[i])) Value_Release(&args[i]);
    if (VM_ExceptionPending()) [[unlikely]] {
        Value_Free(&result);
        return sp;
    }
    uint8_t* at = sp + 16 * n - 16;
    StoreMoved(at, result, &result);
    return at;
}

// The routine's call over an aligned copy of the arguments (see ArgumentsReadInPlace).
[[gnu::noinline]] uint8_t* CallRoutineCopied(const RFunction* fn, TRoutine routine, int32_t n, uint8_t* sp, VMExecContext* ctx) {
    ScriptStackFrame frame(fn->Name(), -1);
    return CallWithArguments(sp, n, sp + 16 * n, [&](RValue* result, RValue* args) {
        RunRoutine(fn, routine, n, result, args, ctx);
    }, fn->argc);
}

// An extension function: the result starts as the real 0, which stays when no function answers.
[[gnu::noinline]] uint8_t* CallExtension(int32_t index, int32_t n, uint8_t* sp, VMExecContext* ctx) {
    return CallWithArguments(sp, n, sp + 16 * n, [&](RValue* result, RValue* args) {
        Value_SetReal(result, 0);
        Code_Function_CallExtension(index, n, args, result);
        g_VMCurrent = ctx;
        ScratchText_Reset();
    });
}

// The argument count of a call: the 16-bit immediate.
int32_t ArgumentCount(uint32_t word) { return static_cast<int32_t>(word & 0xFFFF); }

// Restores the caller from the frame at the frame base; returns the address just above the
// callee's released arguments.
VM_NARROW_MOVES uint8_t* PopFrame(VMExecContext* ctx) {
    uint8_t* frameAt = ctx->frameBase;
    uint8_t* args = frameAt + VM_FRAME_BYTES;
    const int32_t n = g_ScriptArguments.count;
    VMBuffer* bytecode = VM_FRAME_GET(frameAt, bytecode);
    if (!bytecode) return args;
    if (VM_FRAME_GET(frameAt, tryRecord)) JS_FreeTryHooks(reinterpret_cast<TryHook**>(frameAt + offsetof(VMCallFrame, tryRecord)));
    if (VM_IsLeanFrame(frameAt)) {
        // The caller's self and other: the callee's own unless one of its with-statements is
        // still open, whose first record keeps them.
        for (const VMWithMark& mark : ctx->withMarks) {
            if (mark.depth >= ctx->depth) {
                ctx->self = mark.savedSelf;
                ctx->other = mark.savedOther;
                break;
            }
        }
        // A call that ran on another self (a method) kept the caller's.
        if (VM_FrameKeepsSelf(frameAt)) ctx->self = VM_FRAME_GET(frameAt, self);
    } else {
        ctx->self = VM_FRAME_GET(frameAt, self);
        ctx->other = VM_FRAME_GET(frameAt, other);
    }
    if (!ctx->withMarks.empty()) VM_DropWithRecords(ctx, ctx->depth);
    if (ctx->profileMarks) [[unlikely]]
        VM_CloseCallMark(ctx);
    --ctx->depth;
    VM_RestoreCodeNames(ctx, frameAt);
    ctx->frameBase = VM_CallerFrameBase(frameAt);
    if (!ctx->localsGiven && ctx->locals) VM_FreeLocalsObject(ctx->locals);
    ctx->locals = VM_FRAME_GET(frameAt, locals);
    ctx->localsGiven = static_cast<int32_t>(VM_FRAME_GET(frameAt, localsGiven));
    RValue* argumentBlock = VM_CallerArgumentBlock(frameAt);
    const int64_t argumentCount = VM_FRAME_GET(frameAt, argumentCount);
    VM_SwitchCode(ctx, bytecode, static_cast<int32_t>(VM_FRAME_GET(frameAt, position)));
    ReleaseArguments(args, n);
    g_ScriptArguments.values = argumentBlock;
    g_ScriptArguments.count = static_cast<int32_t>(argumentCount);
    return args + 16 * n;
}

// The object a value stands for as self: an object or pointer value directly.
JXObjectBase* SelfObjectOf(const RValue& v) {
    if ((v.Kind() == KIND_OBJECT || v.Kind() == KIND_PTR) && v.obj) return v.obj;
    return nullptr;
}

// A fixed member name of function objects: its number, remembered while the name tables stand,
// and where in a member map it was found last (function objects made alike keep it there).
struct FunctionMemberName {
    const char* name;
    CodeVariableMemo memo;
    int32_t hint = -1;
};

// A member of a function object by a fixed name, as FindVariable finds it (every call of a
// function value reads one or two of them).
const RValue* FunctionMember(CScriptRef* fn, FunctionMemberName* member) {
    const int32_t n = Code_Variable_MapFindMemo(member->name, &member->memo);
    if (n < 0) return nullptr;
    const CVariableMap* map = CScriptRef_BirthMembers(fn);
    if (!map) return nullptr;
    if (RValue* v = map->ValueAtIfKey(member->hint, n)) return v;
    return VM_SearchVariableSlot(map, n, &member->hint);
}

FunctionMemberName g_lengthMember{"length", {}};

// The bound arguments of a function object: its "[[BoundArgs]]" member, an Array of them.
JXObjectBase* BoundArguments(CScriptRef* fn) {
    if (!(fn->flags & OBJECT_FLAG_BOUND_ARGUMENTS)) return nullptr;
    static FunctionMemberName boundArgs{"[[BoundArgs]]", {}};
    const RValue* bound = FunctionMember(fn, &boundArgs);
    if (!bound || bound->Kind() != KIND_OBJECT || !bound->obj) return nullptr;
    // The values are the elements of an Array: its element store, under the store's own member
    // id (never the slot of a name, which is another member whatever names the game has).
    const CVariableMap* members = CScriptRef_BirthMembers(bound->obj);
    const RValue* inner = members ? members->FindEntry(JS_MEMBER_ELEMENTS) : nullptr;
    return inner && inner->Kind() == KIND_OBJECT ? inner->obj : nullptr;
}

}  // namespace

namespace {

// What a code's references show about the Locals object of its call, found once per bytecode:
// kScopeOwnLocals, a local of its own (a local or local-or-self reference, push.l); kScopePastLocals,
// more than its own slots: the scope chain, an argument of an outer call, a reference whose scope
// comes from the stack (or is left to the word), or a function value made by it (which keeps the
// Locals object as its scope).
constexpr int8_t kScopeOwnLocals = 1, kScopePastLocals = 2;

int8_t CodeScopeUse(VMBuffer* bytecode) {
    if (bytecode->readsScope >= 0) return bytecode->readsScope;
    int scriptRef = -1;
    Code_Function_Find("@@script_ref@@", &scriptRef);
    int8_t use = 0;
    const int32_t length = bytecode->length;
    // A reference of an instruction at `pos` whose scope looks past the call's own slots, or at them.
    const auto note = [&](int32_t pos, uint32_t word, bool outerArguments) {
        const uint32_t bits = VM_Load<uint32_t>(bytecode->code + pos + 4);
        const int32_t scope = VM_Immediate(word);
        if (!(bits & VM_REF_IMMEDIATE) || scope == -12 || (scope == -13 && outerArguments))
            use |= kScopePastLocals;
        else if (scope == -7 || scope == -8)
            use |= kScopeOwnLocals;
    };
    for (int32_t pos = 0; pos + 4 <= length && !(use & kScopePastLocals);) {
        const uint32_t word = VM_Load<uint32_t>(bytecode->code + pos);
        const int32_t size = VM_InstructionSize(word);
        if (size > length - pos) break;
        const uint32_t op = VM_OpcodeIndex(word);
        const bool operand = (word & VM_OPERAND_BIT) != 0;
        if (op == 1) use |= kScopeOwnLocals;  // push.l: a local
        if ((op == 0 || op == 5) && VM_Type1(word) == VM_TYPE_VARIABLE) {
            if (!operand)
                use |= kScopePastLocals;
            else
                note(pos, word, ((VM_Load<uint32_t>(bytecode->code + pos + 4) >> 8) & 0xFF) != 0);
        }
        // pop.v.v with the value first (type pair i/v... the reference form is the same word).
        if (op == 5 && VM_Type1(word) == VM_TYPE_INT32 && operand) note(pos, word, true);
        if (op == 25 && operand && VM_Type1(word) == VM_TYPE_INT32 && scriptRef >= 0 &&
            VM_Load<int32_t>(bytecode->code + pos + 4) == scriptRef)
            use |= kScopePastLocals;
        pos += size;
    }
    bytecode->readsScope = use;
    return use;
}

}  // namespace

bool VM_CodeReadsScope(VMBuffer* bytecode) { return CodeScopeUse(bytecode) != 0; }

bool VM_CodeLooksPastLocals(VMBuffer* bytecode) { return (CodeScopeUse(bytecode) & kScopePastLocals) != 0; }

CCode* VM_InPlaceValueCallee(const uint8_t* sp, int32_t n, JXObjectBase** self) {
    // A traced call goes the routine's way, which prints it; a profiled one, which opens its marker.
    if (VM_TraceOn() || g_ProfilerActive) return nullptr;
    const RValue fnValue = VM_LoadValue(sp);
    if (fnValue.Kind() != KIND_OBJECT || !fnValue.obj || fnValue.obj->objectKind != OBJECT_KIND_FUNCTION) return nullptr;
    auto* fn = static_cast<CScriptRef*>(fnValue.obj);
    if (fn->nativeRoutine || !fn->script) return nullptr;
    CCode* code = fn->script->GetCode();
    VMBuffer* target = code ? code->bytecode : nullptr;
    if (!target || !target->routines || target->length <= 0 || code->entryOffset != 0) return nullptr;
    // A Locals object of the code's own slots is made at entry (VM_ValueCallLocalsSlots): not for a
    // code that keeps it past the call, looks past its own slots, or wants the arguments object.
    if (g_CodeFormat.generational || (code->codeFlags & kCodeFlagKeepLocals) || VM_CodeLooksPastLocals(target)) return nullptr;
    JXObjectBase* on = SelfObjectOf(fn->boundSelf);
    if (!on) on = SelfObjectOf(VM_LoadValue(sp + 16));
    if (!on || BoundArguments(fn)) return nullptr;
    if (const RValue* length = FunctionMember(fn, &g_lengthMember); length && length->Kind() == KIND_NUMBER && length->val > n)
        return nullptr;
    *self = on;
    return code;
}

CCode* VM_ResolveValueCall(const uint8_t* sp, int32_t n, JXObjectBase** self, VMCallTarget* memo) {
    memo->names = 0;
    CCode* code = VM_InPlaceValueCallee(sp, n, self);
    if (!code) return nullptr;
    // Read by this call's entry too, remembered or not (names 0 keeps them from the next call).
    memo->code = code;
    memo->bytecode = code->bytecode;
    memo->valueLocals = VM_ValueCallLocalsSlots(code);
    // Only a shared shape is remembered: it never changes, so "length" stays where it was found
    // (an own shape changes in place, and its block may go and another come at its address). A
    // value without members (none pending: the look-up above made those) has no "length".
    auto* fn = static_cast<CScriptRef*>(VM_LoadValue(sp).obj);
    const CVariableMap* map = fn->variableMap;
    if (map && !map->Shape()->IsShared()) return code;
    const int32_t length = map ? Code_Variable_MapFindMemo(g_lengthMember.name, &g_lengthMember.memo) : -1;
    memo->script = fn->script;
    memo->lengthShape = map ? map->Shape() : nullptr;
    const int32_t at = length >= 0 ? map->FindIndex(length) : -1;
    memo->lengthPosition = at >= 0 ? map->Shape()->PositionAt(at) : -1;
    memo->names = g_CodeVariableMapStamp;
    return code;
}

namespace {

uint8_t* CallValue(uint32_t word, uint8_t* sp, VMExecContext* ctx) {
    int32_t n = ArgumentCount(word);
    RValue fnValue = VM_LoadValue(sp);
    CScriptRef* fn = nullptr;
    if (fnValue.Kind() == KIND_OBJECT && fnValue.obj && fnValue.obj->objectKind == OBJECT_KIND_FUNCTION)
        fn = static_cast<CScriptRef*>(fnValue.obj);
    if (!fn) {
        if (fnValue.Kind() == KIND_UNSET) {
            VM_Throw(ctx, 1, "Invalid callv target");
        } else if (!g_VMBadRefsIgnored) {
            VM_Throw(ctx, 0, "Invalid callv target #2");
        } else {
            // An ignored bad target still consumes the whole call and leaves its one result
            // (undefined), so the code after it finds the stack it was checked against.
            ReleaseArguments(sp, n + 2);
            uint8_t* at = sp + 16 * (n + 1);
            RValue undefined;
            Value_InitUndefined(&undefined);
            VM_StoreValue(at, undefined);
            return at;
        }
        VM_ReleaseEntry(sp);
        return sp + 16;
    }
    if (!fn->script && !fn->nativeRoutine) {
        VM_Throw(ctx, 0, "Invalid callv target #1");
        return sp;
    }
    sp += 16;  // the function value is consumed; the callee keeps the function object alive
    RValue selfValue = VM_LoadValue(sp);
    JXObjectBase* self = SelfObjectOf(fn->boundSelf);
    if (!self) self = SelfObjectOf(selfValue);
    // A method called on a plain text, number or bool runs on its object form ("abc".indexOf(...)):
    // the String, Number or Boolean object lives as garbage until the next collection, which runs
    // between frames only.
    // Any other kind but an object or pointer goes through the same conversion: undefined and null
    // have no object form, and a kind it does not know (an engine array, unset) it reports itself.
    if (!self && selfValue.Kind() != KIND_OBJECT && selfValue.Kind() != KIND_PTR) {
        RValue boxed;
        Value_InitUndefined(&boxed);
        if (F_JS_ToObject(&boxed, &selfValue) == 0) self = SelfObjectOf(boxed);
        Value_Free(&boxed);
    }
    if (!self) {
        VM_Error(ctx, "could not convert rvalue of kind=%d to object", static_cast<int32_t>(selfValue.Kind()));
        Value_Free(&fnValue);
        return sp;
    }
    uint8_t* argsEnd = sp + 16 + 16 * n;
    Value_Free(&selfValue);
    VM_StoreValue(sp, selfValue);
    uint8_t* args = sp + 16;
    // Missing arguments up to the function's "length" read as undefined. They are counted before
    // the bound arguments go first: a bound function's "length" is what its target declares less
    // the bound ones, so the explicit arguments alone are measured against it.
    if (const RValue* length = fn->nativeRoutine ? nullptr : FunctionMember(fn, &g_lengthMember);
        length && length->Kind() == KIND_NUMBER && length->val > n && length->val < 65536) {
        const int32_t want = static_cast<int32_t>(length->val);
        const int32_t extra = want - n;
        if (args - ctx->stackBlock < 16 * extra + 2 * kEnsureMargin) {
            Error_Runtime("Stack overflow detected - %s", ctx->name);
            Value_Free(&fnValue);
            return sp;
        }
        std::memmove(args - 16 * extra, args, 16 * static_cast<size_t>(n));
        args -= 16 * extra;
        RValue undefined;
        Value_InitUndefined(&undefined);
        for (int32_t i = n; i < want; ++i) VM_StoreValue(args + 16 * i, undefined);
        n = want;
    }
    // Bound arguments come before the explicit ones: they take the self value's place and more.
    if (JXObjectBase* bound = BoundArguments(fn)) {
        const int32_t k = bound->SlotCount();
        if (args - ctx->stackBlock < 16 * k + 2 * kEnsureMargin) {
            Error_Runtime("Stack overflow detected - %s", ctx->name);
            Value_Free(&fnValue);
            return sp;
        }
        for (int32_t i = k - 1; i >= 0; --i) {
            RValue copy;
            Value_CopyConstruct(&copy, bound->GetVariableSlot(i));
            args -= 16;
            VM_StoreValue(args, copy);
        }
        n += k;
    }
    if (fn->nativeRoutine) {
        CInstance* other = ctx->other;
        JSNativeRoutine routine = fn->nativeRoutine;
        uint8_t* top = CallWithArguments(args, n, argsEnd, [&](RValue* result, RValue* a) {
            GC_PushContext(nullptr);
            try {
                NativeFrame_Run(result, a, n, [&] { routine(result, reinterpret_cast<CInstance*>(self), other, n, a); });
            } catch (const std::exception& e) {
                ReportEscaped(RoutineName(routine), ctx, e);
            }
            GC_PopContext();
            g_VMCurrent = ctx;
        });
        Value_Free(&fnValue);
        return top;
    }
    CScript* script = fn->script;
    CCode* code = script->GetCode();
    const uint32_t flags = code ? code->codeFlags : 0;
    JXScriptObject* locals = nullptr;
    // A code without locals of its own that never looks past them (the usual method) runs
    // without a Locals object, as a script called by id does: no object made and freed per call.
    const bool needsLocals = !code || !code->bytecode ||
                             ((VM_CodeNeedsLocals(code->locals) || VM_CodeReadsScope(code->bytecode)) && !code->bytecode->localsElided);
    if (!(flags & kCodeFlagNoLocals) && needsLocals) {
        const int32_t slots = static_cast<int32_t>(g_CodeChunks.variMaxLocals);
        locals = VM_NewLocalsObject(slots > 0 ? slots : 1);
        if (JXObjectBase* scope = SelfObjectOf(fn->scopeValue)) locals->outerScope = scope;
    }
    // A code that reads its `arguments` gets the Arguments object of this call's arguments (the
    // missing ones included); the Locals object holds it from slot 0, where arguments of an
    // enclosing call are read from too.
    RValue arguments;
    Value_InitUndefined(&arguments);
    if (flags & VM_CODE_FLAG_ARGUMENTS) {
        // Entries may lie off the alignment of values: the builder copies from an aligned view.
        std::vector<RValue> view(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) view[static_cast<size_t>(i)] = VM_LoadValue(args + 16 * i);
        GC_PushContext(locals);
        JS_NewArgumentsObject(&arguments, fn, n, view.data(), false);
        GC_PopContext();
    }
    JXObjectBase* argumentsObject = arguments.Kind() == KIND_OBJECT ? arguments.obj : nullptr;
    Value_Free(&fnValue);
    uint8_t* top = VM_CallScript(script, n, args, ctx, locals, argumentsObject);
    if (locals && !(flags & kCodeFlagKeepLocals))
        ctx->localsGiven = 0;
    else if (locals)
        VM_KeepLocalsObject(locals);
    ctx->self = reinterpret_cast<CInstance*>(self);
    return top;
}

}  // namespace

namespace {
// One growth of the block (its size doubled, by 16 KB at least); null past the largest stack.
[[gnu::noinline]] uint8_t* GrowStackBlock(uint8_t* sp, VMExecContext* ctx) {
    // Doubling keeps deep recursion linear; the contents keep their distance from the block end.
    const int64_t newSize = std::max<int64_t>(static_cast<int64_t>(ctx->stackSize) + kGrowBytes, 2ll * ctx->stackSize);
    if (newSize > VM_MAX_STACK_BYTES) {
        Error_Runtime("Stack overflow detected - %s", ctx->name);
        VM_AbortRun(ctx);
        return nullptr;
    }
    uint8_t* block = VM_NewStackBlock(static_cast<size_t>(newSize));
    const ptrdiff_t grow = static_cast<ptrdiff_t>(newSize - ctx->stackSize);
    std::memcpy(block + grow, ctx->stackBlock, static_cast<size_t>(ctx->stackSize));
    const ptrdiff_t move = (block + grow) - ctx->stackBlock;
    auto moved = [move](auto* p) { return p ? reinterpret_cast<decltype(p)>(reinterpret_cast<uint8_t*>(p) + move) : p; };
    ctx->frameBase = moved(ctx->frameBase);
    g_ScriptArguments.values = moved(g_ScriptArguments.values);
    // A pool block goes back to the pool; a grown one is freed.
    VM_ReturnStackBlock(ctx->stackBlock, ctx->stackSize);
    ctx->stackBlock = block;
    ctx->stackSize = static_cast<int32_t>(newSize);
    return sp + move;
}
}  // namespace

void VM_ObjectCopyBarrier(JXObjectBase* obj) { GC_WriteBarrier(GC_GetContext(), obj); }

uint8_t* VM_EnsureStack(uint8_t* sp, VMExecContext* ctx) { return VM_EnsureStackRoom(sp, ctx, 0); }

// Out of line: taken into the loop's overflow path it costs the loop's shapes registers.
[[gnu::noinline]] uint8_t* VM_EnsureStackRoom(uint8_t* sp, VMExecContext* ctx, int64_t bytes) {
    while (sp - ctx->stackBlock < bytes + kEnsureMargin)
        if (!(sp = GrowStackBlock(sp, ctx))) return nullptr;
    return sp;
}

uint8_t* VM_GrowAtGuard(uint8_t* sp, VMExecContext* ctx) { return VM_EnsureStack(sp, ctx); }

VM_NARROW_MOVES uint8_t* VM_CallScript(CScript* script, int32_t argc, uint8_t* sp, VMExecContext* ctx, JXScriptObject* locals,
                                       JXObjectBase* argumentsObject) {
    if (!script) {
        VM_Error(ctx, "call to non-existent script\n");
        return sp;
    }
    CCode* code = script->GetCode();
    if (!code || !code->bytecode) {
        // Nothing runs: the arguments are consumed and the real 0 takes their place.
        ReleaseArguments(sp, argc);
        uint8_t* at = sp + 16 * argc - 16;
        RValue zero;
        Value_InitUndefined(&zero);
        zero.kind = KIND_NUMBER;
        VM_StoreValue(at, zero);
        if (locals) VM_FreeLocalsObject(locals);
        return at;
    }
    if (VM_TraceOn()) [[unlikely]]
        DebugConsole->Output("script call = %s\n", script->name ? script->name : "");
    uint8_t* const arguments = sp;
    sp = VM_EnsureStack(sp, ctx);
    if (!sp) {
        // The stopped run's stack keeps what lies below the call's arguments: these are the call's.
        ReleaseArguments(arguments, argc);
        if (locals) VM_FreeLocalsObject(locals);
        return ctx->stackBlock + ctx->stackSize - 16;
    }
    uint8_t* frameAt = VM_EnterCallFrame(ctx, sp, ctx->position, ctx->bytecode, argc, code);
    VM_SwitchCode(ctx, code->bytecode, static_cast<int32_t>(code->entryOffset));

    const uint32_t flags = code->codeFlags;
    if (flags & kCodeFlagNoLocals) {
        if (locals) VM_FreeLocalsObject(locals);
        ctx->locals = nullptr;
        ctx->localsGiven = 1;
    } else if (locals) {
        ctx->locals = locals;
        ctx->localsGiven = 1;
        if (g_CodeFormat.generational && locals->slotCount > 0) {
            GC_PushContext(locals);
            RValue arguments;
            Value_InitUndefined(&arguments);
            arguments.obj = argumentsObject;
            arguments.kind = KIND_OBJECT;
            arguments.flags = 5;
            Value_Assign(locals->GetVariableSlot(0), &arguments);
            GC_PopContext();
        }
    } else {
        VM_GiveCallLocals(ctx, code->bytecode->localsElided, code->locals);
    }
    ++ctx->depth;
    if (g_ProfilerActive) [[unlikely]]
        VM_OpenCallMark(ctx, code);
    return frameAt;
}

uint8_t* VM_PopCallFrame(uint8_t*, VMExecContext* ctx) { return PopFrame(ctx); }

// ----- the call instruction -----

namespace {

// A built-in's call under the profiler's marker of that built-in: out of line, so that a call
// without profiling keeps only the flag's test.
[[gnu::noinline]] uint8_t* CallBuiltinProfiled(int32_t id, int32_t n, uint8_t* sp, VMExecContext* ctx) {
    const InstanceProfileMark mark(PROFILER_KIND_BUILTIN, id);
    return VM_CallBuiltinEntries(id, n, sp, ctx);
}

}  // namespace

uint8_t* DoCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx) {
    const int32_t type = VM_Type1(word);
    if (type == VM_TYPE_VARIABLE) return CallValue(word, sp, ctx);
    if (type != VM_TYPE_INT32) {
        VM_Error(ctx, "DoCall :: Execution Engine type error");
        return sp;
    }
    int32_t id = (word & VM_OPERAND_BIT) ? VM_Load<int32_t>(operand) : -1;
    int32_t n = ArgumentCount(word);
    if (id >= 0 && id < FUNCTION_ID_SCRIPT_BASE) {
        if (g_ProfilerActive) [[unlikely]]
            return CallBuiltinProfiled(id, n, sp, ctx);
        return VM_CallBuiltinEntries(id, n, sp, ctx);
    }
    if (id >= FUNCTION_ID_EXTENSION_BASE) return CallExtension(id - FUNCTION_ID_EXTENSION_BASE, n, sp, ctx);
    if (id == kScriptExecuteId) {
        if (n < 1) {
            VM_Error(ctx, "script_execute without a script");
            return sp;
        }
        RValue first = VM_LoadValue(sp);
        const int32_t index = JXGI32(&first, 0);
        Value_Free(&first);
        sp += 16;
        --n;
        id = index + FUNCTION_ID_SCRIPT_BASE;
    }
    return VM_CallScript(id >= FUNCTION_ID_SCRIPT_BASE ? Script_Get(id - FUNCTION_ID_SCRIPT_BASE) : nullptr, n, sp, ctx,
                         nullptr, nullptr);
}

uint8_t* VM_CallBuiltinFull(int32_t id, int32_t n, uint8_t* sp, VMExecContext* ctx) {
    // The table read in line (records are only appended): no look-up call per built-in call.
    const RFunction* fn = static_cast<uint32_t>(id) < static_cast<uint32_t>(g_FunctionTable.count) ? &g_FunctionTable.records[id]
                                                                                                   : nullptr;
    const TRoutine routine = fn ? fn->routine : nullptr;
    if (!routine) {
        VM_Error(ctx, "call to non-existent function %d", id);
        return sp;
    }
    if (fn->numberEntry)
        if (uint8_t* top = CallNumberEntryCopied(fn->numberEntry, n, sp)) return top;
    bool objects = false;
    if (!ArgumentsReadInPlace(sp, n, fn->argc, &objects)) return CallRoutineCopied(fn, routine, n, sp, ctx);
    ScriptStackFrame frame(fn->Name(), -1);
    return CallRoutineInPlace(fn, routine, n, sp, ctx, objects);
}

uint8_t* DoCallBuiltinFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx) {
    if (g_ProfilerActive) [[unlikely]]
        return CallBuiltinProfiled(VM_Load<int32_t>(operand), ArgumentCount(word), sp, ctx);
    return VM_CallBuiltinEntries(VM_Load<int32_t>(operand), ArgumentCount(word), sp, ctx);
}

uint8_t* DoCallScriptFast(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* ctx) {
    return VM_CallScript(Script_Get(VM_Load<int32_t>(operand) - FUNCTION_ID_SCRIPT_BASE), ArgumentCount(word), sp, ctx, nullptr,
                         nullptr);
}

uint8_t* DoRet(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* ctx) {
    const int32_t type = static_cast<int32_t>((word >> 16) & 0xFF);
    // A call always leaves a 16-byte value: a narrower returned entry is widened here.
    RValue value;
    if (type == VM_TYPE_IMMEDIATE)
        Value_InitUndefined(&value);
    else
        sp = EntryToValue(type, sp, &value);
    if (ctx->depth <= 0) {
        sp -= 16;
        StoreMoved(sp, value, reinterpret_cast<const RValue*>(sp));
        VM_StopRun(ctx);
        return sp;
    }
    uint8_t* top = PopFrame(ctx) - 16;
    StoreMoved(top, value, nullptr);
    return top;
}

uint8_t* DoExit(uint32_t, uint8_t* sp, const uint8_t*, VMExecContext* ctx) {
    if (ctx->depth <= 0) {
        VM_StopRun(ctx);
        return sp;
    }
    return VM_PushReal(PopFrame(ctx), 0.0);
}

// ----- bridges of compiled code -----

namespace {

// The compiled code's call of a routine over `copy`, which holds the arguments given and room for
// those it reads beyond them (undefined).
// A compiled call given a script object or an array, in a frame of its own; else one made from
// inside another routine's frame (compiled code run by a routine), outside that frame.
[[gnu::noinline]] void CallCompiledFramed(const RFunction* fn, TRoutine routine, CInstance* self, CInstance* other, RValue* result,
                                          int32_t argc, RValue* copy, bool mayRunScript) {
    if (mayRunScript) {
        GuardedRoutine(fn->Name(), nullptr, result, copy, std::max(argc, fn->argc), [&] { routine(result, self, other, argc, copy); });
    } else {
        const NativeScriptRun outsideAnyFrame;
        PlainRoutine(fn->Name(), [&] { routine(result, self, other, argc, copy); });
    }
}

void CallCompiledRoutine(const RFunction* fn, TRoutine routine, CInstance* self, CInstance* other, RValue* result, int32_t argc,
                         RValue** args, RValue* copy) {
    // Only a script object's or an array's conversion runs script: a routine given one runs in a
    // native frame of its own (native_frame.h).
    bool mayRunScript = false;
    for (int32_t i = 0; i < argc; ++i) {
        std::memcpy(static_cast<void*>(&copy[i]), static_cast<const void*>(args[i]), sizeof(RValue));
        const uint32_t kind = copy[i].Kind();
        mayRunScript |= kind == KIND_OBJECT || kind == KIND_ARRAY;
    }
    for (int32_t i = argc; i < fn->argc; ++i) Value_InitUndefined(&copy[i]);
    const char* previous = Builtin_SetCurrentName(fn->Name());
    if (mayRunScript || g_NativeFrame) [[unlikely]]
        CallCompiledFramed(fn, routine, self, other, result, argc, copy, mayRunScript);
    else
        PlainRoutine(fn->Name(), [&] { routine(result, self, other, argc, copy); });
    Builtin_SetCurrentName(previous);
}

}  // namespace

RValue* VM_CallBuiltin(CInstance* self, CInstance* other, RValue* result, int32_t argc, int32_t index, RValue** args) {
    if (argc < 0) argc = 0;
    Value_Free(result);
    const RFunction* fn = static_cast<uint32_t>(index) < static_cast<uint32_t>(g_FunctionTable.count) ? &g_FunctionTable.records[index]
                                                                                                      : nullptr;
    const TRoutine routine = fn ? fn->routine : nullptr;
    if (!routine) return result;
    // The arguments the built-in reads beyond those given read as undefined. The common counts
    // copy into an array of the frame's own (no heap vector made and dropped per call).
    const int32_t reads = std::max(argc, fn->argc);
    if (reads <= kInlineArgs) {
        RValue copy[kInlineArgs];
        CallCompiledRoutine(fn, routine, self, other, result, argc, args, copy);
    } else {
        AlignedArguments aligned(reads);
        CallCompiledRoutine(fn, routine, self, other, result, argc, args, aligned.Values());
    }
    return result;
}

void VM_CallScriptIndex(CInstance* self, CInstance* other, RValue* result, int32_t argc, int32_t scriptIndex, RValue** args) {
    Value_Free(result);
    result->kind = KIND_NUMBER;
    result->val = 0.0;
    CScript* script = Script_Get(scriptIndex);
    if (!script) return;
    if (script->compiledEntry && script->compiledEntry->script) {
        script->compiledEntry->script(self, other, result, argc, args);
        return;
    }
    // A bytecode script: Script_Execute consumes its arguments, so it gets copies of the caller's.
    if (argc < 0 || !args) argc = 0;
    AlignedArguments aligned(argc);
    RValue* copy = aligned.Values();
    for (int32_t i = 0; i < argc; ++i) Value_CopyConstruct(&copy[i], args[i]);
    ScriptArgumentBlock block{argc, copy};
    Script_Execute(scriptIndex, self, other, argc, result, &block);
}

// ----- debug_get_callstack -----

namespace {

void DebugGetCallstack(RValue* result, CInstance*, CInstance*, int, RValue*) {
    Value_Free(result);
    int32_t count = 0;
    for (ScriptStackFrame* f = ScriptFrame_Head(); f; f = f->previous) ++count;
    int32_t i = 0;
    for (ScriptStackFrame* f = ScriptFrame_Head(); f; f = f->previous, ++i) {
        std::string text = f->name ? f->name : "";
        if (f->line >= 0) text += ":" + std::to_string(f->line + 1);
        RValue entry;
        Value_InitUndefined(&entry);
        Value_SetString(&entry, text.c_str());
        Value_AssignIndexed(result, &entry, i);
        Value_Free(&entry);
    }
    RValue zero;
    Value_InitUndefined(&zero);
    zero.kind = KIND_NUMBER;
    Value_AssignIndexed(result, &zero, count);
}

}  // namespace

void Builtins_RegisterVM() { Code_Function_Add("debug_get_callstack", DebugGetCallstack, 0, 1); }
