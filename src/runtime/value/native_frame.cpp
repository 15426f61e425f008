// native_frame.cpp - the frames of running native routines: kept argument conversions, restarts
// and abandons.
#include "runtime/value/native_frame.h"

#include <vector>

#include "runtime/value/value_script_hooks.h"

// Script conversions of a native routine's arguments are made once and kept here, so a rerun finds
// them instead of running script again. The readers ask Converted first; on a miss they convert,
// hand the result to Keep and throw NativeRestart, which makes NativeFrame_Run call the routine
// anew. The frame outlives those reruns, and its destructor frees what was kept.
NativeFrame* g_NativeFrame = nullptr;

// The kept conversions by argument position: a routine over many object arguments finds each
// one at once, however many are kept.
struct NativeConversions {
    struct Kept {
        RValue value[2];  // the number, the text; owned
        bool held[2] = {false, false};
    };
    std::vector<Kept> byArgument;
};

void NativeFrame::ReleaseConversions() {
    for (NativeConversions::Kept& k : conversions_->byArgument)
        for (int kind = 0; kind < 2; ++kind)
            if (k.held[kind]) Value_Free(&k.value[kind]);
    delete conversions_;
    conversions_ = nullptr;
}

const RValue* NativeFrame::Converted(const RValue* slot, bool text) const {
    if (!conversions_) return nullptr;
    // Unchecked index: callers test Holds first. A slot at args_ + 2 reads entry 2.
    const NativeConversions::Kept& k = conversions_->byArgument[size_t(slot - args_)];
    return k.held[text] ? &k.value[text] : nullptr;
}

void NativeFrame::Keep(const RValue* slot, bool text, RValue* value) {
    if (!conversions_) {
        conversions_ = new NativeConversions;
        // Sized once for the frame's life, so pointers given out by Converted stay valid while
        // later arguments are kept.
        conversions_->byArgument.resize(size_t(argc_));
    }
    NativeConversions::Kept& k = conversions_->byArgument[size_t(slot - args_)];
    k.value[text] = *value;
    k.held[text] = true;
    // The bits were moved, not copied: resetting the source leaves the frame as sole owner.
    Value_InitUndefined(value);
}

void NativeFrame_ExceptionRaised() {
    if (g_NativeFrame) throw NativeAbandon{};
}

int NativeFrame_ArgToNumber(const RValue* v, RValue* scratch, const RValue** out) {
    NativeFrame* frame = g_NativeFrame;
    const bool keep = frame && v->Kind() == KIND_OBJECT && frame->Holds(v);
    if (keep)
        if (const RValue* kept = frame->Converted(v, false)) {
            *out = kept;
            return 0;
        }
    const int status = Value_HookToNumber(scratch, v);
    if (status == 2) {
        NativeFrame_ExceptionRaised();
        // Reached only without a frame; inside one the call above throws.
        return 2;
    }
    if (status == 1) return 1;
    if (keep) {
        frame->Keep(v, false, scratch);
        throw NativeRestart{};
    }
    *out = scratch;
    return 0;
}

bool NativeFrame_ObjectToNumberAhead(const RValue* v) {
    NativeFrame* frame = g_NativeFrame;
    // An argument already kept answers false, so the rerun reports no script and the restarts end.
    if (!frame->Holds(v) || frame->Converted(v, false)) return false;
    RValue number;
    Value_InitUndefined(&number);
    const int status = Value_HookToNumber(&number, v);
    if (status == 2) {
        Value_Free(&number);
        NativeFrame_ExceptionRaised();
    }
    if (status != 0) {
        Value_Free(&number);
        return false;  // not convertible: the reader reports the argument's kind
    }
    frame->Keep(v, false, &number);
    return true;
}

void NativeFrame_ObjectsToNumbers(const RValue* args, int32_t from, int32_t to) {
    bool ran = false;
    // The call stands left of || so that it runs even once `ran` is true. Three unconverted
    // objects thus cost one restart, not three.
    for (int32_t i = from; i < to; ++i) ran = NativeFrame_ArgToNumberAhead(&args[i]) || ran;
    NativeFrame_RestartIfConverted(ran);
}

const char* NativeFrame_ArgToText(const RValue* v, const char* (*make)(const RValue* v)) {
    NativeFrame* frame = g_NativeFrame;
    if (!frame || !frame->Holds(v)) return make(v);
    if (const RValue* kept = frame->Converted(v, true)) {
        const char* text = Value_StringTextOrNull(kept);
        return text ? text : "";
    }
    RValue text;
    Value_InitUndefined(&text);
    Value_SetString(&text, make(v));
    frame->Keep(v, true, &text);
    throw NativeRestart{};
}
