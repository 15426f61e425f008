// vm_script.cpp - the interpreter's side of script exceptions: the unwinder the exception
// dispatcher walks (contexts, call frames and their try records) and the hooks that let the
// interpreter raise TypeError / ReferenceError and see the pending flag, and the runner that
// native code uses to call function objects with a script.
#include <cstddef>

#include "runtime/code/code.h"
#include "runtime/code/code_chunks.h"
#include "runtime/gc/gc.h"
#include "runtime/object/object.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_exception.h"
#include "runtime/script/script_function.h"
#include "runtime/vm/vm_internal.h"

namespace {

VMExecContext* Ctx(void* ctx) { return static_cast<VMExecContext*>(ctx); }

void* CurrentContext() { return g_VMCurrent; }
void* OuterContext(void* ctx) { return Ctx(ctx)->outer; }
bool HasFrame(void* ctx) { return Ctx(ctx)->depth > 0 && Ctx(ctx)->frameBase; }

// The try-record word lives inside the frame on the value stack; the base frame of a run holds
// the records of its outermost code.
TryHook** TryRecord(void* ctx) {
    uint8_t* base = Ctx(ctx)->frameBase;
    if (!base) return nullptr;
    return reinterpret_cast<TryHook**>(base + offsetof(VMCallFrame, tryRecord));
}

// The frame's pop deletes the try records it still holds. A context that started a run still
// going on keeps its argument state in that run: the pop works on that state, not the innermost
// run's.
void* ScriptPopFrame(void* ctx) {
    VMExecContext* c = Ctx(ctx);
    ScriptArguments* own = c->inner ? &c->inner->callerArguments : &g_ScriptArguments;
    const ScriptArguments running = g_ScriptArguments;
    g_ScriptArguments = *own;
    void* position = VM_PopCallFrame(c->frameBase, c);
    *own = g_ScriptArguments;
    if (own != &g_ScriptArguments) g_ScriptArguments = running;
    return position;
}

void* FrameBase(void* ctx) { return Ctx(ctx)->frameBase; }
void JumpTo(void* ctx, int32_t position) { VM_JumpTo(Ctx(ctx), position); }
void StopRun(void* ctx) { VM_AbortRun(Ctx(ctx)); }

void ThrowError(int kind, const char* text) {
    if (kind == 1)
        JS_ThrowReferenceError(text);
    else
        JS_ThrowTypeError(text);
}

// Code flag bits of a function's code: it reads its Arguments object; its Locals object outlives
// the call (function values captured it).
constexpr uint32_t kFlagArguments = 1, kFlagKeepLocals = 2;

// Native code's call of a function object with a script: a Locals object under the function's
// scope, the Arguments object when the code reads it, one run of the code with self as self and other.
void RunScriptFunction(CScriptRef* fn, JXObjectBase* self, RValue* result, int32_t argc, RValue* args) {
    CCode* code = fn->code;
    if (!code) return;
    const uint32_t flags = code->codeFlags;
    const int32_t slots = static_cast<int32_t>(g_CodeChunks.variMaxLocals);
    JXScriptObject* locals = VM_NewLocalsObject(slots > 0 ? slots : 1);
    if (fn->scopeValue.Kind() == KIND_OBJECT && fn->scopeValue.obj) locals->outerScope = fn->scopeValue.obj;
    RValue arguments;
    Value_InitUndefined(&arguments);
    GC_PushContext(locals);
    if (flags & kFlagArguments) JS_NewArgumentsObject(&arguments, fn, argc, args, false);
    JXObjectBase* argumentsObject = arguments.Kind() == KIND_OBJECT ? arguments.obj : nullptr;
    GC_PushContext(self);
    VM_ExecuteCode(code, JS_AsInstance(self), JS_AsInstance(self), result, locals, argc, args, 0, argumentsObject);
    GC_PopContext();
    GC_PopContext();
    if (flags & (kFlagArguments | kFlagKeepLocals))
        VM_KeepLocalsObject(locals);
    else
        VM_FreeLocalsObject(locals);
}

// A function value made inside a run captures the run's Locals object: whoever made it (the run,
// a call, or native code running a function) must not free it.
JXObjectBase* CaptureLocals() {
    VMExecContext* ctx = g_VMCurrent;
    if (!ctx || !ctx->locals) return nullptr;
    VM_KeepLocalsObject(ctx->locals);
    return ctx->locals;
}

}  // namespace

void VM_InstallScriptCore() {
    JS_SetScriptRunner(RunScriptFunction);
    JS_SetLocalsCapture(CaptureLocals);
    ScriptUnwinder unwinder;
    unwinder.currentContext = CurrentContext;
    unwinder.outerContext = OuterContext;
    unwinder.hasFrame = HasFrame;
    unwinder.tryRecord = TryRecord;
    unwinder.canPopFrame = HasFrame;
    unwinder.popFrame = ScriptPopFrame;
    unwinder.frameBase = FrameBase;
    unwinder.jumpTo = JumpTo;
    unwinder.stopRun = StopRun;
    JS_SetUnwinder(&unwinder);
    VMScriptHooks hooks;
    hooks.throwError = ThrowError;
    hooks.exceptionPending = &JS_Exception().pending;
    VM_SetScriptHooks(&hooks);
}

void VM_RemoveScriptCore() {
    JS_SetScriptRunner(nullptr);
    JS_SetLocalsCapture(nullptr);
    JS_SetUnwinder(nullptr);
    VM_SetScriptHooks(nullptr);
}
