// script_exception.h - script exceptions without machine unwinding: the global exception state,
// the try-hook chain of each interpreter call frame, throw / finish_catch / finish_finally, the
// dispatcher that unwinds interpreter frames to the innermost handler, and the error objects.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/object/object.h"

class CInstance;

// One per active try block, chained from the try-record word of its interpreter call frame.
struct TryHook {
    TryHook* next;
    int32_t catchPosition;    // byte offset in the running code, -1 none
    int32_t finallyPosition;  // -1 none
};

// A frame's try-record word lives inside the frame on the interpreter's packed value stack, so it
// may sit at any 4-byte boundary: it is only ever read and written through these.
inline TryHook* JS_LoadTryRecord(TryHook* const* word) {
    TryHook* h;
    std::memcpy(&h, word, sizeof h);
    return h;
}
inline void JS_StoreTryRecord(TryHook** word, TryHook* h) { std::memcpy(word, &h, sizeof h); }

// What the dispatcher needs of the interpreter. Contexts are opaque; the interpreter installs it.
struct ScriptUnwinder {
    // The running interpreter context, and the one that started it; null at the end.
    void* (*currentContext)() = nullptr;
    void* (*outerContext)(void* ctx) = nullptr;
    // Whether the context has a call frame (depth above 0 and a frame base).
    bool (*hasFrame)(void* ctx) = nullptr;
    // The try-record word of the context's current frame (the base frame's at depth 0); null when none.
    TryHook** (*tryRecord)(void* ctx) = nullptr;
    // Whether a call can be left (depth above 0 and a frame base set).
    bool (*canPopFrame)(void* ctx) = nullptr;
    // Leaves the current call as a return would; answers the stack position it leaves.
    void* (*popFrame)(void* ctx) = nullptr;
    void* (*frameBase)(void* ctx) = nullptr;
    // Moves the context's position (and instruction index) to a byte offset of its code.
    void (*jumpTo)(void* ctx, int32_t position) = nullptr;
    // Ends the context's run where it stands: an exception no handler took has left its calls.
    void (*stopRun)(void* ctx) = nullptr;
};
void JS_SetUnwinder(const ScriptUnwinder* unwinder);

struct ScriptExceptionState {
    RValue current;           // JS_CurrentException
    bool thrown = false;      // JS_ExceptionThrown
    bool pending = false;     // JS_ExceptionPending
    void* catchContext = nullptr;
    void* catchStackTop = nullptr;
};
ScriptExceptionState& JS_Exception();
inline bool JS_ExceptionPending() { return JS_Exception().pending; }
// Clears the state (start-up, and the catching loop once it resumed).
void JS_ResetExceptionState();

void JS_Throw(const RValue* value);
void JS_DispatchException();
// The try built-ins (built-in routine signature).
void JS_TryHook(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_TryUnhook(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_ThrowBuiltin(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_FinishCatch(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_FinishFinally(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
// Deletes a frame's innermost try record ("@@try_unhook@@").
void JS_FreeInnermostTryHook(TryHook** record);
// Deletes every try record of a frame that is left (a return from inside try blocks, a frame the
// dispatcher pops): nothing reaches them once the frame is gone.
void JS_FreeTryHooks(TryHook** record);

void JS_CreateErrorObject(const char* name, JXObjectBase* prototype, RValue* result, CInstance* self,
                          CInstance* other, int argc, RValue* args);
void JS_Error_Construct(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_EvalError_Construct(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_RangeError_Construct(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_ReferenceError_Construct(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_SyntaxError_Construct(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_TypeError_Construct(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_URIError_Construct(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);

void JS_ThrowRangeError(const char* text);
void JS_ThrowReferenceError(const char* text);
void JS_ThrowSyntaxError(const char* text);
void JS_ThrowTypeError(const char* text);
