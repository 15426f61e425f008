// builtins_timeline.cpp - the time-line resource built-ins: existence, names, adding and deleting
// time lines, clearing them, moments added from scripts, sizes.
#include <tuple>

#include "world/builtins_timeline.h"

#include "data/builtins/builtin_table.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "world/timeline.h"

namespace {

// Gives scripts access to time lines. Each handler reads its arguments, calls the time-line module
// and writes any answer to the result, and one table ties the script names to the handlers.
// Handlers that only change something leave the result as they found it.
#define BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int, RValue* args)

void SetReal(RValue* result, double value) {
    // Whatever the result held is released before its value and kind are overwritten.
    Value_Free(result);
    result->val = value;
    result->kind = KIND_NUMBER;
}

BUILTIN(F_TimelineExists) { SetReal(result, TimeLine_Exists(JXGI32(args, 0)) ? 1 : 0); }

BUILTIN(F_TimelineGetName) { Value_AssignString(result, TimeLine_GetName(JXGI32(args, 0))); }

BUILTIN(F_TimelineAdd) {
    (void)args;
    SetReal(result, TimeLine_Add());
}

BUILTIN(F_TimelineDelete) {
    const int32_t index = JXGI32(args, 0);
    if (!TimeLine_Exists(index)) {
        // An unknown index is reported and answered with 0, so the delete call only runs on an
        // index that exists.
        Error_Report("Trying to delete non-existing timeline.", false);
        SetReal(result, 0);
        return;
    }
    SetReal(result, TimeLine_Delete(index) ? 1 : 0);
}

BUILTIN(F_TimelineClear) {
    (void)result;
    // An unknown index is silently ignored.
    if (CTimeLine* t = TimeLine_Get(JXGI32(args, 0))) t->Clear();
}

BUILTIN(F_TimelineMomentClear) {
    (void)result;
    if (CTimeLine* t = TimeLine_Get(JXGI32(args, 0))) t->ClearMoment(JXGI32(args, 1));
}

BUILTIN(F_TimelineMomentAddScript) {
    (void)result;
    // Braces make the argument reads run left to right, an order a plain call would not promise.
    std::apply(TimeLine_MomentAddScript, std::tuple{JXGI32(args, 0), JXGI32(args, 1), JXGI32(args, 2)});
}

BUILTIN(F_TimelineMomentAdd) {
    (void)result;
    (void)args;
    MainConsole->Output("timeline_moment_add :: deprecated function\n");
}

BUILTIN(F_TimelineSize) {
    const CTimeLine* t = TimeLine_Get(JXGI32(args, 0));
    // -1 means no such time line, while 0 means one without moments.
    SetReal(result, t ? t->GetMomentCount() : -1);
}

BUILTIN(F_TimelineMaxMoment) {
    const CTimeLine* t = TimeLine_Get(JXGI32(args, 0));
    if (!t) {
        SetReal(result, -1);
        return;
    }
    const int32_t n = t->GetMomentCount();
    // The last entry sits at n - 1, so an empty time line must be caught first; it answers 0.
    SetReal(result, n > 0 ? t->GetMomentTime(n - 1) : 0);
}

// The number is the script argument count. Two names share the name handler.
constexpr BuiltinEntry kTimelineBuiltins[] = {
    {"timeline_exists", F_TimelineExists, 1},
    {"timeline_name", F_TimelineGetName, 1},
    {"timeline_get_name", F_TimelineGetName, 1},
    {"timeline_add", F_TimelineAdd, 0},
    {"timeline_delete", F_TimelineDelete, 1},
    {"timeline_clear", F_TimelineClear, 1},
    {"timeline_moment_clear", F_TimelineMomentClear, 2},
    {"timeline_moment_add_script", F_TimelineMomentAddScript, 3},
    {"timeline_moment_add", F_TimelineMomentAdd, 3},
    {"timeline_size", F_TimelineSize, 1},
    {"timeline_max_moment", F_TimelineMaxMoment, 1},
};

}  // namespace

void Builtins_RegisterTimelines() { Builtins_AddTable<kTimelineBuiltins>(); }

#undef BUILTIN
