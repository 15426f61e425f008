// script_exception.cpp - script exceptions: one global thrown value, a pending flag, and a
// dispatcher that pops interpreter frames without handlers and points the catching context at its
// handler. Nothing here unwinds the C++ stack: every loop and routine returns when it sees the flag.
#include "runtime/script/script_exception.h"

#include <string>
#include <unordered_set>

#include "runtime/gc/gc.h"
#include "runtime/script/script_convert.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_function.h"
#include "runtime/script/script_property.h"
#include "runtime/support/error.h"
#include "runtime/support/seam_registry.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/native_frame.h"

namespace {

ScriptExceptionState g_state{};
Seam<ScriptUnwinder> g_unwinder{"JS_SetUnwinder"};
// Every try record not yet freed: a run that the process exit ended (a restart, a test) leaves its
// frames' records behind, and the reset frees them.
std::unordered_set<TryHook*> g_liveHooks;

}  // namespace

ScriptExceptionState& JS_Exception() { return g_state; }

void JS_SetUnwinder(const ScriptUnwinder* unwinder) { g_unwinder = unwinder ? *unwinder : ScriptUnwinder{}; }

void JS_ResetExceptionState() {
    for (TryHook* h : g_liveHooks) delete h;
    g_liveHooks.clear();
    Value_Free(&g_state.current);
    g_state.thrown = false;
    g_state.pending = false;
    g_state.catchContext = nullptr;
    g_state.catchStackTop = nullptr;
}

void JS_FreeInnermostTryHook(TryHook** record) {
    TryHook* h = record ? JS_LoadTryRecord(record) : nullptr;
    if (!h) return;
    JS_StoreTryRecord(record, h->next);
    g_liveHooks.erase(h);
    delete h;
}

void JS_FreeTryHooks(TryHook** record) {
    while (record && JS_LoadTryRecord(record)) JS_FreeInnermostTryHook(record);
}

void JS_Throw(const RValue* value) {
    // A counted copy: the thrown string or array lives on after the thrower releases its own.
    GC_PushContext(nullptr);
    Value_Assign(&g_state.current, value);
    GC_PopContext();
    g_state.thrown = true;
    JS_DispatchException();
    // A native routine that raised it (or the throw built-in) returns at once.
    NativeFrame_LeaveIfPending(g_state.pending);
}

namespace {

// Finds the innermost handler on the interpreter's frames; true when one was chosen.
bool DispatchToHandler() {
    if (!g_unwinder.currentContext) return false;
    for (void* ctx = g_unwinder.currentContext(); ctx; ctx = g_unwinder.outerContext(ctx)) {
        void* position = nullptr;
        bool popped = false;
        while (g_unwinder.canPopFrame(ctx)) {
            TryHook** rec = g_unwinder.tryRecord(ctx);
            if (rec && JS_LoadTryRecord(rec)) break;
            position = g_unwinder.popFrame(ctx);
            popped = true;
        }
        g_state.catchStackTop = popped ? position : g_unwinder.frameBase(ctx);
        g_state.pending = true;
        TryHook** rec = g_unwinder.tryRecord(ctx);
        if (const TryHook* h = rec ? JS_LoadTryRecord(rec) : nullptr) {
            const int32_t target = h->catchPosition != -1 ? h->catchPosition : h->finallyPosition;
            if (target != -1) {
                g_unwinder.jumpTo(ctx, target);
                g_state.catchContext = ctx;
                return true;
            }
        }
    }
    return false;
}

// An exception no handler takes has left every call of every run (the dispatcher popped their
// frames): none of them may go on from where it stands, with the throwing instruction's results
// missing from its stack. Normally the report below ends the process; when it returns (errors
// captured, a game launched by another) the runs end here instead.
void StopUnwoundRuns() {
    if (!g_unwinder.currentContext || !g_unwinder.stopRun) return;
    for (void* ctx = g_unwinder.currentContext(); ctx; ctx = g_unwinder.outerContext(ctx)) g_unwinder.stopRun(ctx);
}

}  // namespace

void JS_DispatchException() {
    if (DispatchToHandler()) return;
    g_state.pending = false;
    StopUnwoundRuns();
    RValue text;
    Value_InitUndefined(&text);
    const int32_t converted = F_JS_ToString(&text, &g_state.current);
    // A conversion that threw has reported its own exception. One that gave no text (an object
    // with neither valueOf nor toString) still ends the run: it is reported by its class.
    if (converted == 2) {
        Value_Free(&text);
        return;
    }
    if (converted != 0 || !Value_StringTextOrNull(&text)) {
        const JXObjectBase* obj = g_state.current.Kind() == KIND_OBJECT ? g_state.current.obj : nullptr;
        const char* cls = obj && obj->ClassName() ? obj->ClassName() : "Object";
        Value_AssignString(&text, (std::string("[object ") + cls + "]").c_str());
    }
    std::string callstack = "NO CALLSTACK";
    if (g_state.current.Kind() == KIND_OBJECT && g_state.current.obj) {
        JXObjectBase* obj = g_state.current.obj;
        if (obj->HasVariable("callstack")) {
            const char* cs = Value_StringTextOrNull(obj->FindVariable("callstack"));
            if (cs) callstack = cs;
        }
    }
    const std::string message = Value_StringTextOrNull(&text);
    Value_Free(&text);
    Error_Runtime("Unable to find a handler for exception %s\n%s\n", message.c_str(), callstack.c_str());
}

void JS_TryHook(RValue*, CInstance*, CInstance*, int, RValue* args) {
    if (!g_unwinder.currentContext) return;
    void* ctx = g_unwinder.currentContext();
    TryHook** rec = ctx ? g_unwinder.tryRecord(ctx) : nullptr;
    if (!rec) return;
    auto* hook = new TryHook{JS_LoadTryRecord(rec), JXGI32(args, 0), JXGI32(args, 1)};
    g_liveHooks.insert(hook);
    JS_StoreTryRecord(rec, hook);
}

void JS_TryUnhook(RValue*, CInstance*, CInstance*, int, RValue*) {
    if (!g_unwinder.currentContext) return;
    void* ctx = g_unwinder.currentContext();
    if (ctx) JS_FreeInnermostTryHook(g_unwinder.tryRecord(ctx));
}

void JS_ThrowBuiltin(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    RValue undefined;
    Value_InitUndefined(&undefined);
    JS_Throw(argc > 0 ? &args[0] : &undefined);
}

void JS_FinishCatch(RValue*, CInstance*, CInstance*, int, RValue*) {
    g_state.thrown = false;
    g_state.catchContext = nullptr;
}

void JS_FinishFinally(RValue* result, CInstance*, CInstance*, int, RValue*) {
    if (!g_state.thrown) return;
    JS_DispatchException();
    // A counted copy: the caller releases its result, and the exception keeps its own reference.
    GC_PushContext(nullptr);
    Value_Assign(result, &g_state.current);
    GC_PopContext();
}

void JS_CreateErrorObject(const char* name, JXObjectBase* prototype, RValue* result, CInstance*, CInstance*,
                          int argc, RValue* args) {
    Value_Free(result);
    JXScriptObject* obj = JS_NewOrdinaryObject(result);
    GC_PushContext(obj);
    JS_MakeOrdinary(obj, prototype, "Error");
    obj->AddString("message", argc > 0 ? JXGS(args, 0) : "", 0);
    obj->AddString("name", name, 0);
    obj->AddString("callstack", VM_CurrentScriptName(), 0);
    JS_SetObjectMember(obj, JS_PrototypeMember(), JS_NewPrototypeHolder(obj, nullptr), 6);
    GC_PopContext();
}

#define JS_ERROR_CONSTRUCTOR(fn, name, field)                                                     \
    void fn(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {         \
        JS_CreateErrorObject(name, JS_Prototypes().field, result, self, other, argc, args);       \
    }
JS_ERROR_CONSTRUCTOR(JS_Error_Construct, "Error", errorPrototype)
JS_ERROR_CONSTRUCTOR(JS_EvalError_Construct, "EvalError", evalErrorPrototype)
JS_ERROR_CONSTRUCTOR(JS_RangeError_Construct, "RangeError", rangeErrorPrototype)
JS_ERROR_CONSTRUCTOR(JS_ReferenceError_Construct, "ReferenceError", referenceErrorPrototype)
JS_ERROR_CONSTRUCTOR(JS_SyntaxError_Construct, "SyntaxError", syntaxErrorPrototype)
JS_ERROR_CONSTRUCTOR(JS_TypeError_Construct, "TypeError", typeErrorPrototype)
JS_ERROR_CONSTRUCTOR(JS_URIError_Construct, "URIError", uriErrorPrototype)
#undef JS_ERROR_CONSTRUCTOR

namespace {

void ThrowNamed(const char* name, JXObjectBase* prototype, const char* text) {
    RValue message, error;
    Value_InitUndefined(&message);
    Value_InitUndefined(&error);
    Value_AssignString(&message, text);
    JS_CreateErrorObject(name, prototype, &error, nullptr, nullptr, 1, &message);
    // The message is copied into the error: released before the throw, which may not come back.
    Value_Free(&message);
    JS_Throw(&error);
    Value_Free(&error);
}

}  // namespace

void JS_ThrowRangeError(const char* text) { ThrowNamed("RangeError", JS_Prototypes().rangeErrorPrototype, text); }
void JS_ThrowReferenceError(const char* text) {
    ThrowNamed("ReferenceError", JS_Prototypes().referenceErrorPrototype, text);
}
void JS_ThrowSyntaxError(const char* text) { ThrowNamed("SyntaxError", JS_Prototypes().syntaxErrorPrototype, text); }
void JS_ThrowTypeError(const char* text) { ThrowNamed("TypeError", JS_Prototypes().typeErrorPrototype, text); }
