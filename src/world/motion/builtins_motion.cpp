// builtins_motion.cpp - the motion built-ins of the game family: setting the motion, the direct
// moves (towards a point, snapped, wrapped, random, to contact, outside, bouncing), following a
// path, and the linear and potential planners.
#include "world/motion/builtins_motion.h"

#include <cmath>
#include <tuple>

#include "data/builtins/builtin_table.h"
#include "runtime/instance/instance.h"
#include "runtime/support/error.h"
#include "runtime/support/random.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"
#include "world/motion/motion_collision.h"
#include "world/motion/motion_planner.h"
#include "world/motion/mp_grid.h"
#include "world/motion/path.h"
#include "world/compiled_entries.h"
#include "world/world_state.h"

namespace {

// Implements the script built-ins for motion, path following and planning, mostly as thin
// adapters. Each converts its script arguments and passes them to the instance, to the collision
// subsystem's table of moves, or to a planner, while snapping tests, wrapping and random placement
// are worked out here. Registration publishes the functions through two tables, and the Inline
// entries let compiled code reach two of them with plain numbers. Functions that need an instance
// return without writing a result when self is null.
#define BUILTIN(name)                                                                                 \
    void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
              [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

// The nearest integer, halves to the even neighbour.
double Nearest(double v) { return std::nearbyint(v); }

// Measures the distance to the nearest multiple of snap and tolerates float error below 0.001.
// With snap 16, 32.0005 passes, while 33 rounds to 32 and fails by 1. Callers check that snap is
// above zero first, because it is a divisor.
bool Snapped(double v, double snap) { return std::fabs(v - Nearest(v / snap) * snap) < 0.001; }

// Runs one of the collision subsystem's moves when it is installed.
template <typename Fn, typename... Args>
void Move(Fn MotionCollision::*routine, Args... args) {
    // The routine is a member pointer into the table of moves. An entry that is not filled in is
    // null, and the move then does nothing.
    if (Fn fn = Motion_Collision().*routine) fn(args...);
}

BUILTIN(F_MotionSet) {
    if (!self) return;
    // Both are read before either is set: a speed whose conversion throws leaves the motion as it was.
    const float direction = JXGF(args, 0), speed = JXGF(args, 1);
    self->SetDirection(direction);
    self->SetSpeed(speed);
}

BUILTIN(F_MotionAdd) {
    if (self) {
        // Arguments are converted into locals first because C++ does not fix the order in which
        // call arguments are evaluated. Folding these reads into the call could change which
        // conversion runs, or throws, first. The other built-ins with several arguments follow the
        // same pattern.
        const float arg0 = JXGF(args, 0);
        const float arg1 = JXGF(args, 1);
        self->AddMotion(arg0, arg1);
    }
}

BUILTIN(F_MoveTowardsPoint) {
    if (self) {
        const float arg0 = JXGF(args, 0);
        const float arg1 = JXGF(args, 1);
        const float arg2 = JXGF(args, 2);
        Move(&MotionCollision::moveTowardsPoint, self, arg0, arg1, arg2);
    }
}

BUILTIN(F_MoveSnap) {
    if (self) {
        const float arg0 = JXGF(args, 0);
        const float arg1 = JXGF(args, 1);
        Move(&MotionCollision::moveSnap, self, arg0, arg1);
    }
}

BUILTIN(F_PlaceSnapped) {
    if (!self) return;
    const double hsnap = JXGF(args, 0), vsnap = JXGF(args, 1);
    bool snapped = true;
    // A snap of zero or less leaves its axis unchecked. The y axis is looked at only if x did not
    // already fail, and with both snaps off the answer is 1.
    if (hsnap > 0 && !Snapped(self->x, hsnap)) snapped = false;
    else if (vsnap > 0) snapped = Snapped(self->y, vsnap);
    Value_SetReal(result, snapped ? 1 : 0);
}

BUILTIN(F_MoveWrap) {
    if (!self) return;
    const bool hor = JXGB(args, 0), vert = JXGB(args, 1);
    const float margin = JXGF(args, 2);
    const float w = float(g_World.roomWidth), h = float(g_World.roomHeight);
    if (hor) {
        // The shift is the room size plus both margins, so the instance comes back in just inside
        // the opposite limit. With width 640 and margin 10, x = -15 becomes 645, which is under
        // the limit of 650, so the next test does not send it back. In the other direction 655
        // becomes -5. A position exactly on a limit stays put.
        if (self->x < -margin) self->SetPosition(w + self->x + 2 * margin, self->y);
        if (self->x > w + margin) self->SetPosition(self->x - w - 2 * margin, self->y);
    }
    if (vert) {
        if (self->y < -margin) self->SetPosition(self->x, h + self->y + 2 * margin);
        if (self->y > h + margin) self->SetPosition(self->x, self->y - h - 2 * margin);
    }
}

// A coordinate drawn from [lo, hi): an empty range (a box as wide as the room) gives lo.
float RandomIn(int64_t lo, int64_t hi, int32_t snap) {
    const uint64_t span = uint64_t(hi > lo ? hi - lo : lo - hi);
    // The word is drawn even when the span is zero, so each call advances the random sequence by
    // the same amount whatever the range. Moving the draw inside the condition would change later
    // random results.
    const uint32_t word = Random_Next();
    // Signed: a range that starts left of or above the room stays there rather than wrapping
    // round to four billion.
    float v = float(lo + (span ? int64_t(word % span) : 0));
    // Snapping rounds down, also below zero: with snap 16, 37 becomes 32 and -5 becomes -16. A
    // snap of zero or less leaves the value as drawn.
    if (snap > 0) v = float(snap) * std::floor(v / float(snap));
    return v;
}

}  // namespace

// Tries random positions until one is free and moves the instance there; if all tries fail, it
// stays where it was. Each try draws x before y, and swapping the two would give other positions
// for the same seed. It stands outside the unnamed namespace so that other sources can link to it.
void Motion_MoveRandom(CInstance* self, int32_t hsnap, int32_t vsnap, int32_t tries) {
    const int64_t w = g_World.roomWidth, h = g_World.roomHeight;
    int64_t x0 = 0, x1 = w, y0 = 0, y1 = h;
    ISpriteLibrary* sprites = Instance_Services().sprites;
    // Without a sprite or mask there is no box to keep inside the room, so the origin may land
    // anywhere from 0 to the room size.
    const bool shaped = sprites && (sprites->Get(self->sprite_index) || sprites->Get(self->MaskIndex()));
    if (shaped) {
        // The range below is computed from the box edges, so a stale box has to be refreshed
        // before they are read.
        if (self->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) self->ComputeBoundingBox(true);
        // Narrows the range so that the whole box, not just the origin, fits in the room. With x =
        // 100, a box from 92 to 108 and a room 640 wide, the origin may lie from 8 up to 632: at 8
        // the left edge is at 0, and at 632 the right edge is at 640.
        x0 = int64_t(Nearest(double(self->x) - self->bbox_left));
        x1 = int64_t(Nearest(double(w) + self->x - self->bbox_right));
        y0 = int64_t(Nearest(double(self->y) - self->bbox_top));
        y1 = int64_t(Nearest(double(h) + self->y - self->bbox_bottom));
    }
    for (int32_t i = 0; i < tries; ++i) {
        const float x = RandomIn(x0, x1, hsnap);
        const float y = RandomIn(y0, y1, vsnap);
        if (Motion_PlaceFree(self, x, y)) {
            self->SetPosition(x, y);
            return;
        }
    }
}

namespace {

BUILTIN(F_MoveRandom) {
    if (self) {
        const int32_t arg0 = JXGI32(args, 0);
        const int32_t arg1 = JXGI32(args, 1);
        // Gives up after 100 tries, so a crowded room cannot stall the step.
        Motion_MoveRandom(self, arg0, arg1, 100);
    }
}

// The solid and all variants of contact, outside and bounce share one routine each and differ in
// the last flag: false for solid, true for all.
BUILTIN(F_MoveContactSolid) {
    if (self) {
        const float arg0 = JXGF(args, 0);
        const float arg1 = JXGF(args, 1);
        Move(&MotionCollision::moveContact, self, arg0, arg1, false);
    }
}
BUILTIN(F_MoveContactAll) {
    if (self) {
        const float arg0 = JXGF(args, 0);
        const float arg1 = JXGF(args, 1);
        Move(&MotionCollision::moveContact, self, arg0, arg1, true);
    }
}
BUILTIN(F_MoveOutsideSolid) {
    if (self) {
        const float arg0 = JXGF(args, 0);
        const float arg1 = JXGF(args, 1);
        Move(&MotionCollision::moveOutside, self, arg0, arg1, false);
    }
}
BUILTIN(F_MoveOutsideAll) {
    if (self) {
        const float arg0 = JXGF(args, 0);
        const float arg1 = JXGF(args, 1);
        Move(&MotionCollision::moveOutside, self, arg0, arg1, true);
    }
}
BUILTIN(F_MoveContact) {
    if (!self) return;
    const float dir = JXGF(args, 0);
    // The present position decides the direction of work: a free instance moves up to contact,
    // while one already overlapping is moved out instead. Both calls pass -1 where the
    // two-argument variants pass the script's distance.
    if (Motion_PlaceFree(self, self->x, self->y)) Move(&MotionCollision::moveContact, self, dir, -1.0f, false);
    else Move(&MotionCollision::moveOutside, self, dir, -1.0f, false);
}
BUILTIN(F_MoveBounceSolid) {
    if (self) Move(&MotionCollision::bounce, self, JXGB(args, 0), false);
}
BUILTIN(F_MoveBounceAll) {
    if (self) Move(&MotionCollision::bounce, self, JXGB(args, 0), true);
}

BUILTIN(F_PathStart) {
    if (self) {
        const int32_t arg0 = JXGI32(args, 0);
        const float arg1 = JXGF(args, 1);
        const int32_t arg2 = JXGI32(args, 2);
        const bool arg3 = JXGB(args, 3);
        // The script's order differs from StartPath's: the third argument goes last and the fourth
        // goes in negated just before it. Since int and bool convert silently, a mix-up here would
        // still compile.
        self->StartPath(arg0, arg1, 1, 0, !arg3, arg2);
    }
}
BUILTIN(F_PathEnd) {
    // Ending a path goes through the same entry as starting one, with -1 as the path index.
    if (self) self->StartPath(-1, 0, 1, 0, false, 0);
}

// Answers go back to scripts as the real numbers 1 and 0, not as a boolean value.
void SetAnswer(RValue* result, bool answer) { Value_SetReal(result, answer ? 1 : 0); }

// The path a planner writes into; null after reporting a missing one.
CPath* TargetPath(RValue* args) {
    CPath* path = Path_Get(JXGI32(args, 0));
    // Callers test for null and then return with the result unwritten. They fetch the path before
    // converting the other arguments, so a missing path is reported first.
    if (!path) Error_Report("Trying to assign to a non-existing path.", false);
    return path;
}

BUILTIN(F_LinearStep) {
    if (self) {
        const float arg0 = JXGF(args, 0);
        const float arg1 = JXGF(args, 1);
        const float arg2 = JXGF(args, 2);
        const bool arg3 = JXGB(args, 3);
        SetAnswer(result, Planner_LinearStep(self, arg0, arg1, arg2, MOTION_TARGET_ALL, arg3));
    }
}
// The object variants of the planners pass the script's target and fix the last flag to true,
// whereas the plain ones pass MOTION_TARGET_ALL and take the flag from the script.
BUILTIN(F_LinearStepObject) {
    if (self) {
        const float arg0 = JXGF(args, 0);
        const float arg1 = JXGF(args, 1);
        const float arg2 = JXGF(args, 2);
        const int32_t arg3 = JXGI32(args, 3);
        SetAnswer(result, Planner_LinearStep(self, arg0, arg1, arg2, arg3, true));
    }
}
BUILTIN(F_LinearPath) {
    if (!self) return;
    if (CPath* path = TargetPath(args)) {
        const float arg1 = JXGF(args, 1);
        const float arg2 = JXGF(args, 2);
        const float arg3 = JXGF(args, 3);
        const bool arg4 = JXGB(args, 4);
        SetAnswer(result, Planner_LinearPath(self, path, arg1, arg2, arg3, MOTION_TARGET_ALL, arg4));
    }
}
BUILTIN(F_LinearPathObject) {
    if (!self) return;
    if (CPath* path = TargetPath(args)) {
        const float arg1 = JXGF(args, 1);
        const float arg2 = JXGF(args, 2);
        const float arg3 = JXGF(args, 3);
        const int32_t arg4 = JXGI32(args, 4);
        SetAnswer(result, Planner_LinearPath(self, path, arg1, arg2, arg3, arg4, true));
    }
}
BUILTIN(F_PotentialSettings) {
    // The braces matter: a braced list is evaluated left to right, so the conversions keep their
    // order without locals. The settings belong to no instance, hence no test of self.
    std::apply(Planner_SetPotentialSettings, std::tuple{JXGF(args, 0), JXGF(args, 1), JXGF(args, 2), JXGB(args, 3)});
}
BUILTIN(F_PotentialStep) {
    if (self) {
        const float arg0 = JXGF(args, 0);
        const float arg1 = JXGF(args, 1);
        const float arg2 = JXGF(args, 2);
        const bool arg3 = JXGB(args, 3);
        SetAnswer(result, Planner_PotentialStep(self, arg0, arg1, arg2, MOTION_TARGET_ALL, arg3));
    }
}
BUILTIN(F_PotentialStepObject) {
    if (self) {
        const float arg0 = JXGF(args, 0);
        const float arg1 = JXGF(args, 1);
        const float arg2 = JXGF(args, 2);
        const int32_t arg3 = JXGI32(args, 3);
        SetAnswer(result, Planner_PotentialStep(self, arg0, arg1, arg2, arg3, true));
    }
}
BUILTIN(F_PotentialPath) {
    if (!self) return;
    if (CPath* path = TargetPath(args)) {
        const float arg1 = JXGF(args, 1);
        const float arg2 = JXGF(args, 2);
        const float arg3 = JXGF(args, 3);
        const float arg4 = JXGF(args, 4);
        const bool arg5 = JXGB(args, 5);
        SetAnswer(result, Planner_PotentialPath(self, path, arg1, arg2, arg3, arg4, MOTION_TARGET_ALL, arg5));
    }
}
BUILTIN(F_PotentialPathObject) {
    if (!self) return;
    if (CPath* path = TargetPath(args)) {
        const float arg1 = JXGF(args, 1);
        const float arg2 = JXGF(args, 2);
        const float arg3 = JXGF(args, 3);
        const float arg4 = JXGF(args, 4);
        const int32_t arg5 = JXGI32(args, 5);
        SetAnswer(result, Planner_PotentialPath(self, path, arg1, arg2, arg3, arg4, arg5, true));
    }
}

// The number in each row is the argument count, one more than the highest index the function
// reads. Reading a further argument means raising it too. The table is constexpr because it is
// passed as a template argument at registration.
constexpr BuiltinEntry kMotion[] = {
    {"motion_set", F_MotionSet, 2},
    {"motion_add", F_MotionAdd, 2},
    {"move_towards_point", F_MoveTowardsPoint, 3},
    {"move_snap", F_MoveSnap, 2},
    {"place_snapped", F_PlaceSnapped, 2},
    {"move_wrap", F_MoveWrap, 3},
    {"move_random", F_MoveRandom, 2},
    {"move_contact", F_MoveContact, 1},
    {"move_contact_all", F_MoveContactAll, 2},
    {"move_contact_solid", F_MoveContactSolid, 2},
    {"move_outside_all", F_MoveOutsideAll, 2},
    {"move_outside_solid", F_MoveOutsideSolid, 2},
    {"move_bounce", F_MoveBounceSolid, 1},
    {"move_bounce_solid", F_MoveBounceSolid, 1},
    {"move_bounce_all", F_MoveBounceAll, 1},
    {"path_start", F_PathStart, 4},
    {"path_end", F_PathEnd, 0},
};

// The potential path rows take 6 because a further float sits between the step size and the final
// target or flag.
constexpr BuiltinEntry kPlanners[] = {
    {"mp_linear_step", F_LinearStep, 4},
    {"mp_linear_step_object", F_LinearStepObject, 4},
    {"mp_linear_path", F_LinearPath, 5},
    {"mp_linear_path_object", F_LinearPathObject, 5},
    {"mp_potential_settings", F_PotentialSettings, 4},
    {"mp_potential_step", F_PotentialStep, 4},
    {"mp_potential_step_object", F_PotentialStepObject, 4},
    {"mp_potential_path", F_PotentialPath, 6},
    {"mp_potential_path_object", F_PotentialPathObject, 6},
};

}  // namespace

void Builtins_RegisterMotion() {
    Builtins_AddTable<kMotion, BuiltinSelf::kInstanceAndOther>();
    Builtins_RegisterMotionGrids();
    Builtins_AddTable<kPlanners, BuiltinSelf::kInstanceAndOther>();
}

#undef BUILTIN

// Boxes the two numbers and goes through the same wrapper and function as a script call, so both
// routes behave alike. F_MotionSet reads them back as floats, so the extra precision of the
// doubles is lost. The values hold plain reals, which own nothing that needs releasing.
void Inline_MotionSet(CInstance* self, double direction, double speed) {
    RValue args[2], result;
    Value_InitUndefined(&result);
    for (RValue& a : args) Value_InitUndefined(&a);
    Value_SetReal(&args[0], direction);
    Value_SetReal(&args[1], speed);
    Builtin_OnInstance<F_MotionSet>(&result, self, nullptr, 2, args);
}

// Follows the same route for snapping, with null for other, which F_MoveSnap does not use.
void Inline_MoveSnap(CInstance* self, double hsnap, double vsnap) {
    RValue args[2], result;
    Value_InitUndefined(&result);
    for (RValue& a : args) Value_InitUndefined(&a);
    Value_SetReal(&args[0], hsnap);
    Value_SetReal(&args[1], vsnap);
    Builtin_OnInstance<F_MoveSnap>(&result, self, nullptr, 2, args);
}
