// vm_abort.cpp - what a run stopped by an error leaves on its stack, released. The stack holds
// entries of several widths without type tags (raw numbers, string handles, counted values), so
// the verifier's model of each code says what lies where: for every call level of the run, from
// the innermost out, the entries its current instruction leaves in place, counted from the
// level's frame up (their addresses do not depend on how far the interrupted instruction got),
// the arguments above each call frame, and the Locals objects and try records the frames keep.
#include <cstdint>
#include <vector>

#include "runtime/object/object.h"
#include "runtime/script/script_exception.h"
#include "runtime/vm/vm_internal.h"
#include "runtime/vm/vm_verify.h"

namespace {

// The start of the instruction that ends at `end` in the bytecode (a call's return position);
// -1 when none does.
int32_t InstructionEndingAt(const VMBuffer* bytecode, int64_t end) {
    for (int32_t pos = 0; pos + 4 <= bytecode->length;) {
        const int32_t next = pos + VM_InstructionSize(VM_Load<uint32_t>(bytecode->code + pos));
        if (next == end) return pos;
        if (next > end) return -1;
        pos = next;
    }
    return -1;
}

// Releases one entry of the model's kind at p: a counted value or a string handle; raw numbers
// hold nothing.
void ReleaseEntryOfKind(uint8_t kind, uint8_t* p) {
    if (kind == VM_TYPE_VARIABLE) {
        VM_ReleaseEntry(p);
    } else if (kind == VM_TYPE_STRING) {
        VMString_Drop(VM_Load<uint32_t>(p));
        VM_Store<uint32_t>(p, 0);
    }
}

// The model of the last level asked about: a deep recursion stopped asks the same at every level.
struct ShapeCache {
    const uint8_t* code = nullptr;
    int32_t entry = -1, position = -1;
    bool known = false;
    std::vector<uint8_t> kinds;
    int32_t untouched = 0;
};

// The entries of one level that its instruction at `position` leaves in place, laid from
// `bottom` (the level's frame) down to no lower than `top`, released. Nothing when the code's
// model is not known there or does not fit the bytes the level holds.
void ReleaseLevel(ShapeCache& cache, const VMBuffer* bytecode, const CCode* code, int32_t position, uint8_t* top,
                  uint8_t* bottom) {
    if (!bytecode || !code || !bytecode->code || position < 0 || bottom <= top) return;
    const auto entry = static_cast<int32_t>(code->entryOffset);
    if (cache.code != bytecode->code || cache.entry != entry || cache.position != position) {
        cache.code = bytecode->code;
        cache.entry = entry;
        cache.position = position;
        cache.known = VM_StackShapeAt(bytecode->code, bytecode->length, entry, position, VM_VerifyEnvOfLoadedGame(),
                                      &cache.kinds, &cache.untouched);
    }
    if (!cache.known) return;
    const std::vector<uint8_t>& kinds = cache.kinds;
    const int32_t untouched = cache.untouched;
    // Widths first: every entry released must lie inside the level's bytes.
    int64_t used = 0;
    int32_t count = 0;
    for (; count < untouched; ++count) {
        // A with-record's width depends on its form: the entries above it are not placed surely.
        if (kinds[static_cast<size_t>(count)] == VM_VERIFY_WITH_RECORD) break;
        const int32_t width = VM_StackSize(kinds[static_cast<size_t>(count)]);
        if (width <= 0 || used + width > bottom - top) break;
        used += width;
    }
    uint8_t* at = bottom;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t kind = kinds[static_cast<size_t>(i)];
        at -= VM_StackSize(kind);
        ReleaseEntryOfKind(kind, at);
    }
}

}  // namespace

void VM_ReleaseStoppedStack(VMExecContext* ctx, uint8_t* sp) {
    uint8_t* frame = ctx->frameBase;
    if (!frame) return;
    // A stop that left the top anywhere else (a call that could not grow the block) bounds the
    // innermost level by the block itself: its entries are placed from its frame up all the same.
    if (!sp || sp > frame || sp < ctx->stackBlock) sp = ctx->stackBlock;
    ShapeCache cache;
    const VMBuffer* bytecode = ctx->bytecode;
    const CCode* code = ctx->code;
    int32_t position = bytecode ? InstructionEndingAt(bytecode, ctx->stoppedPosition) : -1;
    int32_t argumentCount = g_ScriptArguments.count;
    uint8_t* top = sp;
    for (;;) {
        ReleaseLevel(cache, bytecode, code, position, top, frame);
        // The run's base record: its arguments and try records are the run's own to end.
        VMBuffer* callerCode = VM_FRAME_GET(frame, bytecode);
        if (!callerCode) break;
        uint8_t* args = frame + VM_FRAME_BYTES;
        for (int32_t i = 0; i < argumentCount; ++i) VM_ReleaseEntry(args + 16 * i);
        if (VM_FRAME_GET(frame, tryRecord)) JS_FreeTryHooks(reinterpret_cast<TryHook**>(frame + offsetof(VMCallFrame, tryRecord)));
        // The caller's Locals object, unless it was given to the caller by its own caller.
        JXScriptObject* callerLocals = VM_FRAME_GET(frame, locals);
        if (!VM_FRAME_GET(frame, localsGiven) && callerLocals) VM_FreeLocalsObject(callerLocals);
        VM_FRAME_SET(frame, locals, static_cast<JXScriptObject*>(nullptr));
        uint8_t* caller = VM_CallerFrameBase(frame);
        if (!caller || caller <= frame) break;
        bytecode = callerCode;
        code = VM_FRAME_GET(frame, code);
        position = InstructionEndingAt(callerCode, VM_FRAME_GET(frame, position));
        top = args + 16 * argumentCount;
        argumentCount = static_cast<int32_t>(VM_FRAME_GET(frame, argumentCount));
        frame = caller;
    }
}
