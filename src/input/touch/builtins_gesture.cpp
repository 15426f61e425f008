// builtins_gesture.cpp - the gesture thresholds as scripts set and read them: times in seconds
// (kept in microseconds), distances in inches, speeds in inches per second, angles in degrees.
#include "data/builtins/builtin_table.h"
#include "input/touch/gesture.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"
#include "runtime/value/value_convert.h"

namespace {

// Setters leave result alone and getters read no arguments, so the parameters are marked as
// possibly unused to give both the same signature.
#define BUILTIN(name) \
    void name([[maybe_unused]] RValue* result, CInstance*, CInstance*, [[maybe_unused]] int argc, \
              [[maybe_unused]] RValue* args)

// The member pointer is a template argument, so each table row gets a plain function of its own.
// Seconds become whole microseconds: 0.25 is stored as 250000, and a value too large for 64 bits
// saturates instead of overflowing.
template <int64_t GestureSettings::*Field>
BUILTIN(F_SetTime) {
    g_GestureSettings.*Field = Number_SaturateInt64(JXGR(args, 0) * 1000000.0);
}
template <int64_t GestureSettings::*Field>
BUILTIN(F_GetTime) {
    Value_SetReal(result, double(g_GestureSettings.*Field) / 1000000.0);
}
// The argument is narrowed to float, so 0.1 reads back as the float nearest to it, not as the same
// double.
template <float GestureSettings::*Field>
BUILTIN(F_SetFloat) {
    g_GestureSettings.*Field = JXGF(args, 0);
}
template <float GestureSettings::*Field>
BUILTIN(F_GetFloat) {
    Value_SetReal(result, g_GestureSettings.*Field);
}
BUILTIN(F_SetTapCount) { g_GestureSettings.tapCount = JXGB(args, 0); }
// Reads back as the real 1 or 0, not as a boolean.
BUILTIN(F_GetTapCount) { Value_SetReal(result, g_GestureSettings.tapCount ? 1 : 0); }

using S = GestureSettings;
// The last number is the argument count, one for a setter and none for a getter, and a threshold
// needs a row for each. pinchOppositeAngle, which pinch detection also reads, has no row, so
// scripts can't change it through this table.
constexpr BuiltinEntry kGesture[] = {
    {"gesture_drag_time", F_SetTime<&S::dragTime>, 1},
    {"gesture_drag_distance", F_SetFloat<&S::dragDistance>, 1},
    {"gesture_flick_speed", F_SetFloat<&S::flickSpeed>, 1},
    {"gesture_double_tap_time", F_SetTime<&S::doubleTapTime>, 1},
    {"gesture_double_tap_distance", F_SetFloat<&S::doubleTapDistance>, 1},
    {"gesture_pinch_distance", F_SetFloat<&S::pinchDistance>, 1},
    {"gesture_pinch_angle_towards", F_SetFloat<&S::pinchAngleTowards>, 1},
    {"gesture_pinch_angle_away", F_SetFloat<&S::pinchAngleAway>, 1},
    {"gesture_rotate_time", F_SetTime<&S::rotateTime>, 1},
    {"gesture_rotate_angle", F_SetFloat<&S::rotateAngle>, 1},
    {"gesture_tap_count", F_SetTapCount, 1},
    {"gesture_get_drag_time", F_GetTime<&S::dragTime>, 0},
    {"gesture_get_drag_distance", F_GetFloat<&S::dragDistance>, 0},
    {"gesture_get_flick_speed", F_GetFloat<&S::flickSpeed>, 0},
    {"gesture_get_double_tap_time", F_GetTime<&S::doubleTapTime>, 0},
    {"gesture_get_double_tap_distance", F_GetFloat<&S::doubleTapDistance>, 0},
    {"gesture_get_pinch_distance", F_GetFloat<&S::pinchDistance>, 0},
    {"gesture_get_pinch_angle_towards", F_GetFloat<&S::pinchAngleTowards>, 0},
    {"gesture_get_pinch_angle_away", F_GetFloat<&S::pinchAngleAway>, 0},
    {"gesture_get_rotate_time", F_GetTime<&S::rotateTime>, 0},
    {"gesture_get_rotate_angle", F_GetFloat<&S::rotateAngle>, 0},
    {"gesture_get_tap_count", F_GetTapCount, 0},
};

}  // namespace

void Gesture_RegisterBuiltins() {
    // A run starts with the default thresholds.
    g_GestureSettings = GestureSettings{};
    Builtins_AddTable<kGesture>();
}

#undef BUILTIN
