// native_frame.cpp - the frames of running native routines: kept argument conversions, restarts
// and abandons.
#include "runtime/value/native_frame.h"

#include <vector>

#include "runtime/value/value_script_hooks.h"

NativeFrame* g_NativeFrame = nullptr;

struct NativeConversions {
    std::vector<NativeConversion> kept;
};

void NativeFrame::ReleaseConversions() {
    for (NativeConversion& c : conversions_->kept) Value_Free(&c.value);
    delete conversions_;
    conversions_ = nullptr;
}

const RValue* NativeFrame::Converted(const RValue* slot, bool text) const {
    if (!conversions_) return nullptr;
    for (const NativeConversion& c : conversions_->kept)
        if (c.slot == slot && c.text == text) return &c.value;
    return nullptr;
}

void NativeFrame::Keep(const RValue* slot, bool text, RValue* value) {
    if (!conversions_) conversions_ = new NativeConversions;
    conversions_->kept.push_back(NativeConversion{slot, text, *value});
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
