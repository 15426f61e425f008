// builtins_path.cpp - the path built-ins of the resource family: the table, the control points,
// the settings, the transforms and the samplers.
#include <cmath>
#include <tuple>

#include "data/builtins/builtin_table.h"
#include "runtime/instance/instance.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"
#include "world/motion/builtins_motion.h"
#include "world/motion/path.h"

namespace {

// Lets scripts create, query, edit and delete paths by integer index. Queries go through Query,
// which supplies a fallback number when the path does not exist; edits go through Change, which
// then does nothing. Handlers that create, copy or remove whole paths call the path table
// directly, and some report an error for a missing path. The handlers hold no state themselves, so
// an edit is seen by the next query of the same path.
#define BUILTIN(name)                                                                                 \
    void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
              [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

// Looks up the path named by the first argument; null when there is none, which Query and Change
// both handle.
CPath* PathArg(RValue* args) { return Path_Get(JXGI32(args, 0)); }

// A query of the path, `missing` without one.
template <typename Fn>
void Query(RValue* result, const CPath* p, double missing, Fn fn) {
    // The function runs only when the path exists, so the lambdas may use the reference freely.
    // Its result, whether an int or a float, is widened to double for the script value.
    Value_SetReal(result, p ? double(fn(*p)) : missing);
}
template <typename Fn>
void Query(RValue* result, RValue* args, double missing, Fn fn) {
    // The form for queries whose only argument is the path. Handlers with further arguments read
    // those first and call the other overload with the path already found; the type of the second
    // parameter picks between the two.
    Query(result, PathArg(args), missing, fn);
}

// Asks the table rather than using Query, so a missing path is an ordinary 0 here.
BUILTIN(F_Exists) { Value_SetReal(result, Path_Exists(JXGI32(args, 0)) ? 1 : 0); }
BUILTIN(F_Name) { Value_SetString(result, Path_GetName(JXGI32(args, 0))); }
BUILTIN(F_Length) { Query(result, args, -1, [](const CPath& p) { return p.Length(); }); }
BUILTIN(F_Time) {
    const int32_t path = JXGI32(args, 0);
    // Scales the time of the whole path: with a time of 120 and a position of 0.25 the result is
    // 30. The finite test has to come before the multiplication, since infinity times 0 would give
    // NaN.
    const float pos = JXGF(args, 1);
    // A path that is never finished (a leg between points of speed 0) has no time: -1, as for no path.
    Query(result, Path_Get(path), -1, [pos](const CPath& p) { return std::isfinite(p.Time()) ? p.Time() * pos : -1.0f; });
}
BUILTIN(F_Kind) { Query(result, args, -1, [](const CPath& p) { return p.Kind(); }); }
// The fallback is 0 here and not -1, so a missing path reads as not closed and the answer stays a
// plain 0 or 1.
BUILTIN(F_Closed) { Query(result, args, 0, [](const CPath& p) { return p.Closed() ? 1 : 0; }); }
BUILTIN(F_Precision) { Query(result, args, -1, [](const CPath& p) { return p.Precision(); }); }
BUILTIN(F_Number) { Query(result, args, -1, [](const CPath& p) { return p.PointCount(); }); }
BUILTIN(F_PointX) {
    const int32_t path = JXGI32(args, 0);
    // An integer index of a control point, handed to GetPoint without a range check here. The
    // samplers F_X, F_Y and F_Speed take a float position instead.
    const int32_t n = JXGI32(args, 1);
    Query(result, Path_Get(path), -1, [n](const CPath& p) { return p.GetPoint(n).x; });
}
BUILTIN(F_PointY) {
    const int32_t path = JXGI32(args, 0);
    const int32_t n = JXGI32(args, 1);
    Query(result, Path_Get(path), -1, [n](const CPath& p) { return p.GetPoint(n).y; });
}
BUILTIN(F_PointSpeed) {
    const int32_t path = JXGI32(args, 0);
    const int32_t n = JXGI32(args, 1);
    Query(result, Path_Get(path), -1, [n](const CPath& p) { return p.GetPoint(n).speed; });
}
BUILTIN(F_X) {
    const int32_t path = JXGI32(args, 0);
    // Captured by value in the lambda, like the point index in the handlers above.
    const float t = JXGF(args, 1);
    Query(result, Path_Get(path), -1, [t](const CPath& p) { return p.GetX(t); });
}
BUILTIN(F_Y) {
    const int32_t path = JXGI32(args, 0);
    const float t = JXGF(args, 1);
    Query(result, Path_Get(path), -1, [t](const CPath& p) { return p.GetY(t); });
}
BUILTIN(F_Speed) {
    const int32_t path = JXGI32(args, 0);
    const float t = JXGF(args, 1);
    Query(result, Path_Get(path), -1, [t](const CPath& p) { return p.GetSpeed(t); });
}

BUILTIN(F_Add) { Value_SetReal(result, Path_Add()); }
BUILTIN(F_Duplicate) {
    const int32_t index = JXGI32(args, 0);
    if (!Path_Exists(index)) {
        // The missing path is reported and 0 returned; Path_Duplicate is not called.
        Error_Report("Trying to duplicate non-existing path.", false);
        Value_SetReal(result, 0);
        return;
    }
    Value_SetReal(result, Path_Duplicate(index));
}
BUILTIN(F_Assign) {
    // The braces of the tuple make the two arguments evaluate left to right, which a direct call
    // would not guarantee. The target index comes first and the source second, passed on to
    // Path_Assign in that order.
    if (!std::apply(Path_Assign, std::tuple{JXGI32(args, 0), JXGI32(args, 1)})) Error_Report("Error assigning a path.", false);
}
BUILTIN(F_Append) {
    CPath* target = Path_Get(JXGI32(args, 0));
    const CPath* source = Path_Get(JXGI32(args, 1));
    // The two paths are tested separately, so a call with both missing reports both errors; points
    // are appended only when both exist.
    if (!target) Error_Report("Appending to non-existing path.", false);
    if (!source) Error_Report("Appending a non-existing path.", false);
    if (target && source) target->Append(source);
}
BUILTIN(F_Delete) {
    const int32_t index = JXGI32(args, 0);
    // Tested before deletion so that a missing path gives an error and 0. Otherwise the result
    // tells whether Path_Delete succeeded.
    if (!Path_Exists(index)) {
        Error_Report("Trying to delete non-existing path.", false);
        Value_SetReal(result, 0);
        return;
    }
    Value_SetReal(result, Path_Delete(index) ? 1 : 0);
}

// A change of an existing path; a missing one is ignored.
template <typename Fn>
void Change(RValue* args, Fn fn) {
    // With no path the function is not called, so the remaining arguments are not even read.
    if (CPath* p = PathArg(args)) fn(*p);
}

BUILTIN(F_AddPoint) {
    // Capturing the args pointer is enough because Change calls the lambda at once and does not
    // store it.
    Change(args, [args](CPath& p) {
        const float arg1 = JXGF(args, 1);
        const float arg2 = JXGF(args, 2);
        const float arg3 = JXGF(args, 3);
        p.AddPoint(arg1, arg2, arg3);
    });
}
BUILTIN(F_InsertPoint) {
    Change(args, [args](CPath& p) {
        // The index comes before the three point values here and in F_ChangePoint; F_AddPoint has
        // no index, so its values start one argument earlier.
        const int32_t arg1 = JXGI32(args, 1);
        const float arg2 = JXGF(args, 2);
        const float arg3 = JXGF(args, 3);
        const float arg4 = JXGF(args, 4);
        p.InsertPoint(arg1, arg2, arg3, arg4);
    });
}
BUILTIN(F_ChangePoint) {
    Change(args, [args](CPath& p) {
        const int32_t arg1 = JXGI32(args, 1);
        const float arg2 = JXGF(args, 2);
        const float arg3 = JXGF(args, 3);
        const float arg4 = JXGF(args, 4);
        p.ChangePoint(arg1, arg2, arg3, arg4);
    });
}
BUILTIN(F_DeletePoint) {
    Change(args, [args](CPath& p) { p.DeletePoint(JXGI32(args, 1)); });
}
BUILTIN(F_ClearPoints) {
    Change(args, [](CPath& p) { p.Clear(); });
}
BUILTIN(F_SetKind) {
    Change(args, [args](CPath& p) { p.SetKind(JXGI32(args, 1)); });
}
BUILTIN(F_SetClosed) {
    // Read as a boolean, while the kind and the precision are read as integers.
    Change(args, [args](CPath& p) { p.SetClosed(JXGB(args, 1)); });
}
BUILTIN(F_SetPrecision) {
    Change(args, [args](CPath& p) { p.SetPrecision(JXGI32(args, 1)); });
}
BUILTIN(F_Reverse) {
    Change(args, [](CPath& p) { p.Reverse(); });
}
BUILTIN(F_Shift) {
    Change(args, [args](CPath& p) {
        // Locals fix the reading order, as C++ does not define the order in which call arguments
        // are evaluated.
        const float arg1 = JXGF(args, 1);
        const float arg2 = JXGF(args, 2);
        p.Shift(arg1, arg2);
    });
}
BUILTIN(F_Rescale) {
    Change(args, [args](CPath& p) {
        const float arg1 = JXGF(args, 1);
        const float arg2 = JXGF(args, 2);
        p.Scale(arg1, arg2);
    });
}
BUILTIN(F_Rotate) {
    Change(args, [args](CPath& p) { p.Rotate(JXGF(args, 1)); });
}
BUILTIN(F_Mirror) {
    Change(args, [](CPath& p) { p.Mirror(); });
}
BUILTIN(F_Flip) {
    Change(args, [](CPath& p) { p.Flip(); });
}

// Each count includes the path argument: path_insert_point takes the path, an index and three
// values, which makes 5. Two names, path_get_name and path_name, share one handler. A handler
// trusts its count and does not test argc.
constexpr BuiltinEntry kPaths[] = {
    {"path_exists", F_Exists, 1},
    {"path_get_name", F_Name, 1},
    {"path_name", F_Name, 1},
    {"path_get_length", F_Length, 1},
    {"path_get_time", F_Time, 2},
    {"path_get_kind", F_Kind, 1},
    {"path_get_closed", F_Closed, 1},
    {"path_get_precision", F_Precision, 1},
    {"path_get_number", F_Number, 1},
    {"path_get_point_x", F_PointX, 2},
    {"path_get_point_y", F_PointY, 2},
    {"path_get_point_speed", F_PointSpeed, 2},
    {"path_get_x", F_X, 2},
    {"path_get_y", F_Y, 2},
    {"path_get_speed", F_Speed, 2},
    {"path_add", F_Add, 0},
    {"path_duplicate", F_Duplicate, 1},
    {"path_assign", F_Assign, 2},
    {"path_append", F_Append, 2},
    {"path_delete", F_Delete, 1},
    {"path_add_point", F_AddPoint, 4},
    {"path_insert_point", F_InsertPoint, 5},
    {"path_change_point", F_ChangePoint, 5},
    {"path_delete_point", F_DeletePoint, 2},
    {"path_clear_points", F_ClearPoints, 1},
    {"path_set_kind", F_SetKind, 2},
    {"path_set_closed", F_SetClosed, 2},
    {"path_set_precision", F_SetPrecision, 2},
    {"path_reverse", F_Reverse, 1},
    {"path_shift", F_Shift, 3},
    {"path_rescale", F_Rescale, 3},
    {"path_rotate", F_Rotate, 2},
    {"path_mirror", F_Mirror, 1},
    {"path_flip", F_Flip, 1},
};

}  // namespace

// No self mode is named, unlike for the grids, because none of these handlers uses self or other.
void Builtins_RegisterPaths() { Builtins_AddTable<kPaths>(); }

#undef BUILTIN
