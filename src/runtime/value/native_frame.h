// native_frame.h - the frame of a native routine (a built-in, or a native of the script object
// library) while it runs, and the two early ways out of it.
//
// A routine looks its resource up (a container, a buffer, a file, its receiver's length) and then
// reads its other arguments. Reading an argument that is a script object converts it by running
// the object's valueOf or toString: script that may destroy, close, resize or change the very
// thing the routine holds, or throw. So:
//   - a conversion of one of the routine's own arguments is made once per frame, kept by the
//     frame, and the routine is then run again from its start (NativeRestart): the second run
//     finds the converted value already there and looks everything up afresh;
//   - a routine over many number arguments converts them all first, in argument order, and is
//     run again once for all of them (NativeFrame_ArgsToNumbers): its cost stays linear in the
//     number of object arguments instead of one run per converted argument;
//   - a script exception that becomes pending while native code runs leaves the routine at once
//     (NativeAbandon), so nothing more is changed and the exception reaches the script's catch.
// While script runs (an interpreter run entered from native code) no native frame is innermost:
// the script's own throws are the interpreter's business.
#pragma once

#include <cstdint>

#include "runtime/gc/gc.h"
#include "runtime/value/value.h"

// Thrown by an argument reader after a conversion that ran script: run the routine again.
struct NativeRestart {};
// Thrown when a script exception became pending in native code: leave the routine now.
struct NativeAbandon {};

struct NativeConversions;

class NativeFrame {
public:
    NativeFrame(const RValue* args, int32_t argc);
    ~NativeFrame();
    NativeFrame(const NativeFrame&) = delete;
    NativeFrame& operator=(const NativeFrame&) = delete;

    // Whether `slot` is one of the routine's own arguments.
    bool Holds(const RValue* slot) const { return slot >= args_ && slot < args_ + argc_; }
    // The kept conversion of `slot`, or null.
    const RValue* Converted(const RValue* slot, bool text) const;
    // Keeps `value` (moved in) as the conversion of `slot`.
    void Keep(const RValue* slot, bool text, RValue* value);

private:
    void ReleaseConversions();

    NativeFrame* outer_;
    const RValue* args_;
    int32_t argc_;
    NativeConversions* conversions_ = nullptr;
};

// The innermost frame of native code now running; null while script runs (or nothing does).
// Main thread only, as scripts are.
extern NativeFrame* g_NativeFrame;

inline NativeFrame::NativeFrame(const RValue* args, int32_t argc) : outer_(g_NativeFrame), args_(args), argc_(argc < 0 ? 0 : argc) {
    g_NativeFrame = this;
}

inline NativeFrame::~NativeFrame() {
    g_NativeFrame = outer_;
    if (conversions_) [[unlikely]] ReleaseConversions();
}

// An interpreter run, for its whole life: no native frame is innermost while it runs. An
// exception the run leaves pending reaches the native code that started it through the calls that
// ran it (NativeFrame_LeaveIfPending).
struct NativeScriptRun {
    NativeFrame* const native = g_NativeFrame;
    NativeScriptRun() { g_NativeFrame = nullptr; }
    ~NativeScriptRun() { g_NativeFrame = native; }
    NativeScriptRun(const NativeScriptRun&) = delete;
    NativeScriptRun& operator=(const NativeScriptRun&) = delete;
};

// Native code raised a script exception, or saw one pending after script it called: inside a
// native frame this leaves the routine (throws NativeAbandon); elsewhere it does nothing.
void NativeFrame_ExceptionRaised();
// NativeFrame_ExceptionRaised when `pending` (a script call's answer of an exception).
inline void NativeFrame_LeaveIfPending(bool pending) {
    if (pending && g_NativeFrame) NativeFrame_ExceptionRaised();
}

// What the frame's runner restores when a routine is left by a throw: the collector's context and
// value-root stacks, which the routine's frames may have pushed without popping.
inline void NativeFrame_Unwound(const GCRootDepths& depths) { GC_TrimRoots(depths); }

// Runs `call` (a native routine over `args`, writing `result`) in a frame of its own: again after
// each restart, with the result as it was on entry, and not past an abandon.
template <class Call>
inline void NativeFrame_Run(RValue* result, const RValue* args, int32_t argc, Call&& call) {
    NativeFrame frame(args, argc);
    const RValue initial = *result;
    const GCRootDepths marks = GC_RootDepths();
    for (;;) {
        try {
            call();
            return;
        } catch (const NativeRestart&) {
            NativeFrame_Unwound(marks);
            // The first run's partial answer goes; an entry value that owns something is the
            // caller's and stays (a routine overwrites it as it would have).
            if (!Value_NeedsRelease(&initial)) {
                if (Value_NeedsRelease(result)) Value_Release(result);
                *result = initial;
            }
        } catch (const NativeAbandon&) {
            NativeFrame_Unwound(marks);
            return;
        }
    }
}

// The script number conversion of argument `v` for the argument readers: 0 converted (*out then
// points at the number), 1 not convertible. A conversion inside a frame that holds `v` is made
// once; making it restarts the routine. A conversion that throws leaves the routine.
int NativeFrame_ArgToNumber(const RValue* v, RValue* scratch, const RValue** out);
// The out-of-line half of NativeFrame_ArgToNumberAhead, for an object while a frame runs.
bool NativeFrame_ObjectToNumberAhead(const RValue* v);
// Converts argument `v` to a number now when it is an object of the innermost frame not yet
// converted, keeping the number and without restarting: answers whether script ran (the caller
// then restarts, NativeFrame_RestartIfConverted, once it has converted the rest). A conversion
// that throws leaves the routine.
inline bool NativeFrame_ArgToNumberAhead(const RValue* v) {
    return g_NativeFrame && v->Kind() == KIND_OBJECT && NativeFrame_ObjectToNumberAhead(v);
}
inline void NativeFrame_RestartIfConverted(bool ran) {
    if (ran) throw NativeRestart{};
}
// The out-of-line half of NativeFrame_ArgsToNumbers, while a frame runs.
void NativeFrame_ObjectsToNumbers(const RValue* args, int32_t from, int32_t to);
// The objects among args[from, to) converted to numbers in argument order before the routine
// reads any of them, then one restart when any ran script: for routines that read all of those
// arguments as numbers, at their start. Without a frame no argument is an object: nothing to do.
inline void NativeFrame_ArgsToNumbers(const RValue* args, int32_t from, int32_t to) {
    if (g_NativeFrame) [[unlikely]] NativeFrame_ObjectsToNumbers(args, from, to);
}
// The display text of argument `v` (an object) for the text reader: the frame's kept text when it
// holds `v` (making it restarts the routine), else `make`'s text.
const char* NativeFrame_ArgToText(const RValue* v, const char* (*make)(const RValue* v));
