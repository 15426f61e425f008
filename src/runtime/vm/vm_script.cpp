// vm_script.cpp - the interpreter's side of script exceptions: the unwinder the exception
// dispatcher walks (contexts, call frames and their try records) and the hooks that let the
// interpreter raise TypeError / ReferenceError and see the pending flag.
#include <cstddef>

#include "runtime/script/script_exception.h"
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

void* PopFrame(void* ctx) {
    VMExecContext* c = Ctx(ctx);
    // A frame left by the unwinder may still hold records of finished try blocks.
    JS_FreeInnermostTryHook(TryRecord(ctx));
    return VM_PopCallFrame(c->frameBase, c);
}

void* FrameBase(void* ctx) { return Ctx(ctx)->frameBase; }
void JumpTo(void* ctx, int32_t position) { VM_JumpTo(Ctx(ctx), position); }

void ThrowError(int kind, const char* text) {
    if (kind == 1)
        JS_ThrowReferenceError(text);
    else
        JS_ThrowTypeError(text);
}

}  // namespace

void VM_InstallScriptCore() {
    ScriptUnwinder unwinder;
    unwinder.currentContext = CurrentContext;
    unwinder.outerContext = OuterContext;
    unwinder.hasFrame = HasFrame;
    unwinder.tryRecord = TryRecord;
    unwinder.canPopFrame = HasFrame;
    unwinder.popFrame = PopFrame;
    unwinder.frameBase = FrameBase;
    unwinder.jumpTo = JumpTo;
    JS_SetUnwinder(&unwinder);
    VMScriptHooks hooks;
    hooks.throwError = ThrowError;
    hooks.exceptionPending = &JS_Exception().pending;
    VM_SetScriptHooks(&hooks);
}

void VM_RemoveScriptCore() {
    JS_SetUnwinder(nullptr);
    VM_SetScriptHooks(nullptr);
}
