// builtins_collision.cpp - the built-ins that ask where instances are and what they touch: the
// collision shapes and their list forms, place and position tests, instance picking and counting,
// distances, and the point and rectangle geometry tests.
#include "world/collision/builtins_collision.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "data/ds/ds_list.h"
#include "data/ds/ds_tables.h"
#include "data/builtins/builtin_table.h"
#include "runtime/code/function_registry.h"
#include "runtime/instance/instance.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"
#include "world/collision/instance_iteration.h"
#include "world/run_command.h"
#include "world/compiled_entries.h"
#include "world/world_state.h"

namespace {

// Answers script questions about where instances are, what they touch and how simple shapes
// overlap. Each handler reads its arguments in order, hands them to a query and stores any answer
// in the result; the registration at the end ties script names to handlers. The list forms check
// the script's list first, let the query fill a local vector, then pass it to one shared helper
// that sorts it if asked and appends the ids. Walks with the instance iterator skip instances that
// are not live. The geometry tests are plain functions on floats and touch no instance or world
// state.
#define BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)

// No instance becomes TARGET_NOONE, so a script always gets a number it can compare.
void SetId(RValue* result, const CInstance* inst) { Value_SetReal(result, inst ? inst->id : TARGET_NOONE); }

// Appends the found instances' ids to a script's ds list, nearest the reference point first when
// asked; the count found, or -1 when the list does not exist (the result then stays unset).
void FinishList(RValue* result, int32_t listIndex, std::vector<CInstance*>& found, bool ordered, float rx, float ry) {
    // The list is fetched by index here, after the query has run, instead of being carried over
    // from the caller's earlier check.
    CDS_List* list = DsList_Get(listIndex);
    if (!list) return;
    if (ordered) {
        std::vector<std::pair<float, CInstance*>> keyed;
        keyed.reserve(found.size());
        for (CInstance* inst : found) {
            const float dx = inst->x - rx, dy = inst->y - ry;
            // The key is the squared distance, which sorts the same as the real one and saves a
            // square root. From (0, 0), instances at (3, 4) and (1, 1) get keys 25 and 2, so the
            // second comes first.
            keyed.emplace_back(dx * dx + dy * dy, inst);
        }
        // Only the distance is compared, and std::sort is not stable, so instances equally far
        // away may come out in either order.
        std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < keyed.size(); ++i) found[i] = keyed[i].second;
    }
    // Ids are appended, so entries already in the list stay in front of the new ones, even when
    // sorting was asked for.
    for (CInstance* inst : found) {
        RValue v;
        Value_InitUndefined(&v);
        Value_SetReal(&v, inst->id);
        list->Add(&v);
    }
    // The count covers this query alone, not the list's full length; a search that finds nothing
    // writes 0.
    Value_SetReal(result, double(found.size()));
}

// The list forms check their list before querying.
bool ListExists(int32_t index) { return DsList_Get(index) != nullptr; }

// Turns the self and other keywords into the id of that instance, or into TARGET_NOONE when it is
// null. Other targets pass through unchanged, so a caller has to test for TARGET_NOONE afterwards.
int32_t ResolveSelfOther(int32_t target, CInstance* self, CInstance* other) {
    if (target == TARGET_SELF) return self ? self->id : TARGET_NOONE;
    if (target == TARGET_OTHER) return other ? other->id : TARGET_NOONE;
    return target;
}

// ---- shapes ----

BUILTIN(F_CollisionPoint) {
    (void)other, (void)argc;
    // Reading into locals fixes the order in which the arguments are converted; inside the call
    // itself C++ would leave that order open.
    const float arg0 = JXGF(args, 0);
    const float arg1 = JXGF(args, 1);
    const int32_t arg2 = JXGI32(args, 2);
    const bool arg3 = JXGB(args, 3);
    const bool arg4 = JXGB(args, 4);
    // A null vector selects the single form, where the returned instance is the answer. The list
    // forms pass a vector and ignore the return value.
    SetId(result, Collision_Point(self, arg0, arg1, arg2, arg3, arg4, nullptr));
}
BUILTIN(F_CollisionPointList) {
    (void)other, (void)argc;
    const float x = JXGF(args, 0), y = JXGF(args, 1);
    const int32_t arg2 = JXGI32(args, 2);
    const bool arg3 = JXGB(args, 3);
    const bool arg4 = JXGB(args, 4);
    const int32_t arg5 = JXGI32(args, 5);
    const bool arg6 = JXGB(args, 6);
    // Checked after the arguments are read but before the search, so a missing list costs no query
    // and leaves the result untouched.
    if (!ListExists(arg5)) return;
    std::vector<CInstance*> found;
    Collision_Point(self, x, y, arg2, arg3, arg4, &found);
    FinishList(result, arg5, found, arg6, x, y);
}

using ShapeQuery = CInstance* (*)(CInstance*, float, float, float, float, int32_t, bool, bool, std::vector<CInstance*>*);

// Shared body of the rectangle, ellipse and line forms: four coordinates, the target, then two
// flags handed on unchanged. A query fits here only if it matches the ShapeQuery signature
// exactly.
void ShapeSingle(RValue* result, CInstance* self, RValue* args, ShapeQuery query) {
    const float arg0 = JXGF(args, 0);
    const float arg1 = JXGF(args, 1);
    const float arg2 = JXGF(args, 2);
    const float arg3 = JXGF(args, 3);
    const int32_t arg4 = JXGI32(args, 4);
    const bool arg5 = JXGB(args, 5);
    const bool arg6 = JXGB(args, 6);
    SetId(result, query(self, arg0, arg1, arg2, arg3, arg4, arg5, arg6, nullptr));
}
void ShapeList(RValue* result, CInstance* self, RValue* args, ShapeQuery query, bool centre) {
    const float x1 = JXGF(args, 0), y1 = JXGF(args, 1), x2 = JXGF(args, 2), y2 = JXGF(args, 3);
    const int32_t arg4 = JXGI32(args, 4);
    const bool arg5 = JXGB(args, 5);
    const bool arg6 = JXGB(args, 6);
    const int32_t arg7 = JXGI32(args, 7);
    const bool arg8 = JXGB(args, 8);
    if (!ListExists(arg7)) return;
    std::vector<CInstance*> found;
    query(self, x1, y1, x2, y2, arg4, arg5, arg6, &found);
    // Sorting measures from the middle of the box or from the first point. For (0, 0) to (10, 20)
    // that is (5, 10) with centre set and (0, 0) without.
    const float rx = centre ? (x1 + x2) / 2 : x1, ry = centre ? (y1 + y2) / 2 : y1;
    FinishList(result, arg7, found, arg8, rx, ry);
}

BUILTIN(F_CollisionRectangle) { (void)other, (void)argc, ShapeSingle(result, self, args, Collision_Rectangle); }
BUILTIN(F_CollisionRectangleList) { (void)other, (void)argc, ShapeList(result, self, args, Collision_Rectangle, true); }
BUILTIN(F_CollisionEllipse) { (void)other, (void)argc, ShapeSingle(result, self, args, Collision_Ellipse); }
BUILTIN(F_CollisionEllipseList) { (void)other, (void)argc, ShapeList(result, self, args, Collision_Ellipse, true); }
BUILTIN(F_CollisionLine) { (void)other, (void)argc, ShapeSingle(result, self, args, Collision_Line); }
// With centre false, the ordered ids run outward from the line's first point, so swapping the end
// points can change the order.
BUILTIN(F_CollisionLineList) { (void)other, (void)argc, ShapeList(result, self, args, Collision_Line, false); }

BUILTIN(F_CollisionCircle) {
    (void)other, (void)argc;
    const float x = JXGF(args, 0), y = JXGF(args, 1), r = JXGF(args, 2);
    const int32_t arg3 = JXGI32(args, 3);
    const bool arg4 = JXGB(args, 4);
    const bool arg5 = JXGB(args, 5);
    // A circle is run as the ellipse that fills its bounding square: centre (50, 40) with radius
    // 10 becomes the box (40, 30) to (60, 50).
    SetId(result, Collision_Ellipse(self, x - r, y - r, x + r, y + r, arg3, arg4, arg5, nullptr));
}
BUILTIN(F_CollisionCircleList) {
    (void)other, (void)argc;
    const float x = JXGF(args, 0), y = JXGF(args, 1), r = JXGF(args, 2);
    const int32_t arg3 = JXGI32(args, 3);
    const bool arg4 = JXGB(args, 4);
    const bool arg5 = JXGB(args, 5);
    const int32_t arg6 = JXGI32(args, 6);
    const bool arg7 = JXGB(args, 7);
    if (!ListExists(arg6)) return;
    std::vector<CInstance*> found;
    Collision_Ellipse(self, x - r, y - r, x + r, y + r, arg3, arg4, arg5, &found);
    // Distances are taken from the centre the script gave, so it need not be worked out again from
    // the box.
    FinishList(result, arg6, found, arg7, x, y);
}

// ---- place and position ----

BUILTIN(F_InstancePosition) {
    (void)self, (void)other, (void)argc;
    const float arg0 = JXGF(args, 0);
    const float arg1 = JXGF(args, 1);
    const int32_t arg2 = JXGI32(args, 2);
    // The calling instance is not passed on, so the answer depends only on the point and the
    // target.
    SetId(result, Instance_Position(arg0, arg1, arg2, nullptr));
}
BUILTIN(F_InstancePositionList) {
    (void)self, (void)other, (void)argc;
    const float x = JXGF(args, 0), y = JXGF(args, 1);
    const int32_t arg2 = JXGI32(args, 2);
    const int32_t arg3 = JXGI32(args, 3);
    const bool arg4 = JXGB(args, 4);
    if (!ListExists(arg3)) return;
    std::vector<CInstance*> found;
    Instance_Position(x, y, arg2, &found);
    FinishList(result, arg3, found, arg4, x, y);
}
BUILTIN(F_InstancePlace) {
    (void)other, (void)argc;
    const float arg0 = JXGF(args, 0);
    const float arg1 = JXGF(args, 1);
    const int32_t arg2 = JXGI32(args, 2);
    // Unlike the position form, this one passes the calling instance to the query along with the
    // coordinates.
    SetId(result, Instance_Place(self, arg0, arg1, arg2, nullptr));
}
BUILTIN(F_InstancePlaceList) {
    (void)other, (void)argc;
    const float x = JXGF(args, 0), y = JXGF(args, 1);
    const int32_t arg2 = JXGI32(args, 2);
    const int32_t arg3 = JXGI32(args, 3);
    const bool arg4 = JXGB(args, 4);
    if (!ListExists(arg3)) return;
    std::vector<CInstance*> found;
    Instance_Place(self, x, y, arg2, &found);
    FinishList(result, arg3, found, arg4, x, y);
}
BUILTIN(F_PlaceFree) {
    (void)other, (void)argc;
    const float arg0 = JXGF(args, 0);
    const float arg1 = JXGF(args, 1);
    Value_SetReal(result, Instance_PlaceFree(self, arg0, arg1) ? 1 : 0);
}
BUILTIN(F_PlaceEmpty) {
    (void)other;
    const float arg0 = JXGF(args, 0);
    const float arg1 = JXGF(args, 1);
    // The third argument is optional, so argc is checked before args[2] is read; with two
    // arguments, all instances are tested.
    const int32_t target = argc > 2 ? JXGI32(args, 2) : TARGET_ALL;
    Value_SetReal(result, Instance_PlaceEmpty(self, arg0, arg1, target) ? 1 : 0);
}
BUILTIN(F_PlaceMeeting) {
    (void)argc;
    const float arg0 = JXGF(args, 0);
    const float arg1 = JXGF(args, 1);
    const int32_t target = ResolveSelfOther(JXGI32(args, 2), self, other);
    // Catches both a target given as noone and a self or other that is null; the answer is 0 and
    // no query runs.
    if (target == TARGET_NOONE) {
        Value_SetReal(result, 0);
        return;
    }
    Value_SetReal(result, Instance_PlaceMeeting(self, arg0, arg1, target) ? 1 : 0);
}
BUILTIN(F_PositionEmpty) {
    (void)self, (void)other, (void)argc;
    const float arg0 = JXGF(args, 0);
    const float arg1 = JXGF(args, 1);
    // The answer is inverted: 1 means that no instance meets the point.
    Value_SetReal(result, Instance_PositionMeeting(arg0, arg1, TARGET_ALL) ? 0 : 1);
}
BUILTIN(F_PositionMeeting) {
    (void)argc;
    const float arg0 = JXGF(args, 0);
    const float arg1 = JXGF(args, 1);
    const int32_t arg2 = JXGI32(args, 2);
    // The target goes in unresolved, together with self and other, where place_meeting turns the
    // keywords into ids first. The answer is stored as a boolean, not as a 1 or 0 number.
    Value_SetBool(result, Instance_PointCollides(self, other, arg0, arg1, arg2));
}
BUILTIN(F_PositionDestroy) {
    (void)self, (void)other, (void)argc, (void)result;
    // The tuple's braces keep the reads in order, x before y. The result is left alone.
    std::apply(Position_Destroy, std::tuple{JXGF(args, 0), JXGF(args, 1)});
}
BUILTIN(F_PositionChange) {
    (void)self, (void)other, (void)argc, (void)result;
    std::apply(Position_Change, std::tuple{JXGF(args, 0), JXGF(args, 1), JXGI32(args, 2), JXGB(args, 3)});
}

// ---- picking and counting ----

BUILTIN(F_InstanceNearest) {
    (void)self, (void)other, (void)argc;
    SetId(result, std::apply(Instance_Nearest, std::tuple{JXGF(args, 0), JXGF(args, 1), JXGI32(args, 2)}));
}
BUILTIN(F_InstanceFurthest) {
    (void)self, (void)other, (void)argc;
    SetId(result, std::apply(Instance_Furthest, std::tuple{JXGF(args, 0), JXGF(args, 1), JXGI32(args, 2)}));
}
// Finds the n-th live instance of the target, counting from 0. With n = 1 and instances A (live),
// B (not live) and C (live), A lowers n to 0, B is skipped without counting, and C is the answer.
// Too large an n gives noone.
BUILTIN(F_InstanceFind) {
    (void)argc;
    const int32_t target = JXGI32(args, 0);
    int32_t n = JXGI32(args, 1);
    CInstance* found = nullptr;
    // The countdown matches at 0, so a negative n is turned away before the walk and gives noone.
    if (n >= 0) {
        CInstanceIterator it;
        it.Init(target, self, other, false);
        for (CInstance* inst; (inst = it.Current()) != nullptr; it.Next()) {
            if (!inst->IsLive()) continue;
            if (n-- == 0) {
                found = inst;
                break;
            }
        }
    }
    // The id, never the instance object: built-ins read instance targets as numbers (see the
    // instance creators).
    SetId(result, found);
}
BUILTIN(F_InstanceExists) {
    (void)argc;
    CInstanceIterator it;
    it.Init(JXGI32(args, 0), self, other, false);
    bool exists = false;
    // The walk stops at the first live instance, since one is enough for a yes.
    for (CInstance* inst; !exists && (inst = it.Current()) != nullptr; it.Next()) exists = inst->IsLive();
    Value_SetReal(result, exists ? 1 : 0);
}
BUILTIN(F_InstanceNumber) {
    (void)argc;
    const int32_t target = JXGI32(args, 0);
    // Instance_Number receives only the target and no calling instances, so the two keywords are
    // answered here: 1 if that instance is present and live, otherwise 0.
    if (target == TARGET_SELF || target == TARGET_OTHER) {
        const CInstance* inst = target == TARGET_SELF ? self : other;
        Value_SetReal(result, inst && inst->IsLive() ? 1 : 0);
        return;
    }
    Value_SetReal(result, Instance_Number(target));
}
BUILTIN(F_InstanceIdGet) {
    (void)self, (void)other, (void)argc;
    int32_t n = JXGI32(args, 0);
    CInstance* found = nullptr;
    // The index counts from 0 along the room's active list as it stands, with no liveness test, so
    // it can differ from an instance_find count. A negative index or a missing list gives noone.
    if (n >= 0 && g_World.activeList)
        for (CInstance* inst = g_World.activeList->first; inst; inst = inst->roomNext)
            if (n-- == 0) {
                found = inst;
                break;
            }
    SetId(result, found);
}

// ---- distances ----

void FreshBox(CInstance* inst) {
    // Boxes are recomputed only when marked dirty. Code that reads the bbox fields directly must
    // call this first, or it may measure from an old position.
    if (inst->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) inst->ComputeBoundingBox(true);
}

BUILTIN(F_DistanceToPoint) {
    (void)other, (void)argc;
    // Without a calling instance there is no box to measure from, and the answer is 0.
    if (!self) {
        Value_SetReal(result, 0);
        return;
    }
    FreshBox(self);
    const double x = JXGF(args, 0), y = JXGF(args, 1);
    double dx = 0, dy = 0;
    // Each axis adds distance only when the point lies beyond the box on that side, so a point
    // inside gives 0. For a box from (10, 10) to (20, 20) and the point (23, 24), dx is 3, dy is 4
    // and the result is 5.
    if (x < self->bbox_left) dx = x - self->bbox_left;
    else if (x > self->bbox_right) dx = x - self->bbox_right;
    if (y < self->bbox_top) dy = y - self->bbox_top;
    else if (y > self->bbox_bottom) dy = y - self->bbox_bottom;
    Value_SetReal(result, std::sqrt(dx * dx + dy * dy));
}

BUILTIN(F_DistanceToObject) {
    (void)argc;
    // Doubles as the answer when there is no caller or no other live target, and as an upper
    // limit, because only smaller distances replace it.
    float best = 1000000.0f;
    if (self) {
        FreshBox(self);
        CInstanceIterator it;
        it.Init(JXGI32(args, 0), self, other, false);
        for (CInstance* inst; (inst = it.Current()) != nullptr; it.Next()) {
            // The caller is skipped, or asking for the distance to its own object would find
            // itself at 0.
            if (inst == self || !inst->IsLive()) continue;
            FreshBox(inst);
            float dx = 0, dy = 0;
            // Takes the gap between the facing edges; spans that overlap on an axis leave it at 0.
            // If the caller covers x 0 to 10 and the other 13 to 20, dx is 3; with a vertical gap
            // of 4 the distance is 5. The sign does not matter, as the gaps are squared.
            if (inst->bbox_left > self->bbox_right) dx = float(inst->bbox_left - self->bbox_right);
            else if (inst->bbox_right < self->bbox_left) dx = float(inst->bbox_right - self->bbox_left);
            if (inst->bbox_top > self->bbox_bottom) dy = float(inst->bbox_top - self->bbox_bottom);
            else if (inst->bbox_bottom < self->bbox_top) dy = float(inst->bbox_bottom - self->bbox_top);
            best = std::min(best, std::sqrt(dx * dx + dy * dy));
        }
    }
    Value_SetReal(result, best);
}

// ---- geometry ----

BUILTIN(F_PointInRectangle) {
    (void)self, (void)other, (void)argc;
    Value_SetReal(result, std::apply(Geometry_PointInRectangle, std::tuple{JXGF(args, 0), JXGF(args, 1), JXGF(args, 2),
                                                                           JXGF(args, 3), JXGF(args, 4), JXGF(args, 5)}));
}
BUILTIN(F_PointInCircle) {
    (void)self, (void)other, (void)argc;
    Value_SetReal(result, std::apply(Geometry_PointInCircle,
                                     std::tuple{JXGF(args, 0), JXGF(args, 1), JXGF(args, 2), JXGF(args, 3), JXGF(args, 4)}));
}
BUILTIN(F_PointInTriangle) {
    (void)self, (void)other, (void)argc;
    // This test returns a bool, so it is turned into 1 or 0 here; the other geometry tests already
    // return a number.
    Value_SetReal(result,
                  std::apply(Geometry_PointInTriangle, std::tuple{JXGF(args, 0), JXGF(args, 1), JXGF(args, 2), JXGF(args, 3),
                                                                  JXGF(args, 4), JXGF(args, 5), JXGF(args, 6), JXGF(args, 7)})
                      ? 1
                      : 0);
}
BUILTIN(F_RectangleInRectangle) {
    (void)self, (void)other, (void)argc;
    Value_SetReal(result, std::apply(Geometry_RectangleInRectangle,
                                     std::tuple{JXGF(args, 0), JXGF(args, 1), JXGF(args, 2), JXGF(args, 3), JXGF(args, 4),
                                                JXGF(args, 5), JXGF(args, 6), JXGF(args, 7)}));
}
BUILTIN(F_RectangleInCircle) {
    (void)self, (void)other, (void)argc;
    Value_SetReal(result,
                  std::apply(Geometry_RectangleInCircle, std::tuple{JXGF(args, 0), JXGF(args, 1), JXGF(args, 2), JXGF(args, 3),
                                                                    JXGF(args, 4), JXGF(args, 5), JXGF(args, 6)}));
}
BUILTIN(F_RectangleInTriangle) {
    (void)self, (void)other, (void)argc;
    Value_SetReal(result, std::apply(Geometry_RectangleInTriangle,
                                     std::tuple{JXGF(args, 0), JXGF(args, 1), JXGF(args, 2), JXGF(args, 3), JXGF(args, 4),
                                                JXGF(args, 5), JXGF(args, 6), JXGF(args, 7), JXGF(args, 8), JXGF(args, 9)}));
}

#undef BUILTIN

// Both ends are included. If lo is greater than hi, nothing fits.
bool Within(float v, float lo, float hi) { return v >= lo && v <= hi; }

}  // namespace

// Points on the border count as inside. The corners are not sorted here, so x1 and y1 must be the
// smaller ones: with x1 = 10 and x2 = 0 the answer is 0 for every point.
int32_t Geometry_PointInRectangle(float px, float py, float x1, float y1, float x2, float y2) {
    return Within(px, x1, x2) && Within(py, y1, y2) ? 1 : 0;
}

// The rim belongs to the circle: (3, 4) lies exactly 5 from the origin, so radius 5 gives 1. A
// negative radius gives 0.
int32_t Geometry_PointInCircle(float px, float py, float cx, float cy, float r) {
    const float dx = px - cx, dy = py - cy;
    return std::sqrt(dx * dx + dy * dy) <= r ? 1 : 0;
}

// Writes the point as corner 1 plus u times the edge to corner 2 plus v times the edge to corner
// 3; both weights must be at least 0 and their sum below 1. The corners may run in either
// direction.
bool Geometry_PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3) {
    const float e1x = x2 - x1, e1y = y2 - y1, e2x = x3 - x1, e2y = y3 - y1, qx = px - x1, qy = py - y1;
    const float e11 = e1x * e1x + e1y * e1y, e22 = e2x * e2x + e2y * e2y, e12 = e1x * e2x + e1y * e2y;
    const float p1 = qx * e1x + qy * e1y, p2 = qx * e2x + qy * e2y;
    // The divisor is 0 when the corners lie on one line. The weights then become infinite or NaN,
    // fail the comparisons below, and the answer is false.
    const float d = 1.0f / (e11 * e22 - e12 * e12);
    const float v = (e11 * p2 - p1 * e12) * d;
    const float u = (e22 * p1 - p2 * e12) * d;
    // With corners (0, 0), (4, 0) and (0, 4), the point (1, 1) gives u = v = 0.25 and is inside.
    // The point (2, 2) gives 0.5 each, a sum of 1, so a point on the edge from corner 2 to corner
    // 3 counts as outside, while the other two edges count as inside.
    return v >= 0 && u >= 0 && u + v < 1;
}

// Returns 1 when the source rectangle lies wholly in the destination, 2 when they only partly
// overlap and 0 when they are apart. The order matters: a destination lying inside a larger source
// gives 2, not 1.
int32_t Geometry_RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2,
                                      float dy2) {
    // Either rectangle may be given by any two opposite corners; the range tests below need the
    // smaller value first.
    if (sx1 > sx2) std::swap(sx1, sx2);
    if (sy1 > sy2) std::swap(sy1, sy2);
    if (dx1 > dx2) std::swap(dx1, dx2);
    if (dy1 > dy2) std::swap(dy1, dy2);
    const auto inDest = [&](float x, float y) { return Within(x, dx1, dx2) && Within(y, dy1, dy2); };
    const auto inSource = [&](float x, float y) { return Within(x, sx1, sx2) && Within(y, sy1, sy2); };
    // Each test adds 0 or 1, which gives the number of source corners in the destination. Four
    // corners mean the whole rectangle, as both shapes are convex.
    const int32_t inside = inDest(sx1, sy1) + inDest(sx2, sy1) + inDest(sx1, sy2) + inDest(sx2, sy2);
    if (inside == 4) return 1;
    if (inside > 0) return 2;
    if (inSource(dx1, dy1) || inSource(dx2, dy1) || inSource(dx1, dy2) || inSource(dx2, dy2)) return 2;
    // Crossing edges (a plus sign): no corner of either lies in the other.
    for (float x : {dx1, dx2})
        for (float y : {sy1, sy2})
            if (inDest(x, y) && inSource(x, y)) return 2;
    // Covers the other way of crossing, a tall source over a wide destination. Source (4, 0) to
    // (6, 10) and destination (0, 4) to (10, 6) meet at (4, 4), which only this pairing of source
    // x with destination y finds.
    for (float x : {sx1, sx2})
        for (float y : {dy1, dy2})
            if (inDest(x, y) && inSource(x, y)) return 2;
    // Borders are included throughout, so rectangles that merely share an edge or a corner have
    // already returned 2.
    return 0;
}

// Returns 0 for apart, 1 for a rectangle wholly inside the circle and 2 for a partial overlap.
// Nothing is sorted here, so sx1 and sy1 must be the smaller coordinates.
int32_t Geometry_RectangleInCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy, float r) {
    // Clamping the centre to the rectangle gives its nearest point. For (0, 0) to (10, 10) and a
    // centre at (13, 14) that is (10, 10), with a squared distance of 25, so radius 5 just touches
    // and the result is 2.
    const float nx = std::min(sx2, std::max(sx1, cx)), ny = std::min(sy2, std::max(sy1, cy));
    const float r2 = r * r;
    const auto d2 = [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy); };
    if (d2(nx, ny) > r2) return 0;
    // A circle is convex, so four corners within the radius mean the whole rectangle is.
    const bool all = d2(sx1, sy1) <= r2 && d2(sx2, sy1) <= r2 && d2(sx1, sy2) <= r2 && d2(sx2, sy2) <= r2;
    return all ? 1 : 2;
}

int32_t Geometry_RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2, float y2,
                                     float x3, float y3) {
    const float cx[4] = {sx1, sx2, sx1, sx2}, cy[4] = {sy1, sy1, sy2, sy2};
    int32_t inside = 0;
    // Corners are counted with the point test, so one lying on the edge from corner 2 to corner 3
    // is not counted.
    for (int i = 0; i < 4; ++i) inside += Geometry_PointInTriangle(cx[i], cy[i], x1, y1, x2, y2, x3, y3);
    if (inside == 4) return 1;
    if (inside > 0) return 2;
    const float tx[3] = {x1, x2, x3}, ty[3] = {y1, y2, y3};
    // With no corner inside, overlap is settled by looking for an axis that separates the shapes:
    // the two rectangle directions, then the normals of the three triangle edges. The normals need
    // no unit length, because both shapes are measured on the same axis.
    const float axes[5][2] = {{0, 1}, {1, 0}, {-(y2 - y1), x2 - x1}, {-(y3 - y2), x3 - x2}, {-(y1 - y3), x1 - x3}};
    for (const auto& a : axes) {
        float rmin = 0, rmax = 0, tmin = 0, tmax = 0;
        for (int i = 0; i < 4; ++i) {
            const float p = cx[i] * a[0] + cy[i] * a[1];
            // The first corner sets both limits, so the zeros they start with never enter the
            // range.
            rmin = i == 0 ? p : std::min(rmin, p);
            rmax = i == 0 ? p : std::max(rmax, p);
        }
        for (int i = 0; i < 3; ++i) {
            const float p = tx[i] * a[0] + ty[i] * a[1];
            tmin = i == 0 ? p : std::min(tmin, p);
            tmax = i == 0 ? p : std::max(tmax, p);
        }
        // Ranges that only touch count as apart: a rectangle ending at x = 4 and a triangle
        // starting at x = 4 give 0 here. One separating axis is enough.
        if (rmax <= tmin || rmin >= tmax) return 0;
    }
    // No axis separates the shapes, so they overlap without a rectangle corner inside, as when the
    // triangle lies within the rectangle.
    return 2;
}

// The first number is the script argument count, one more than the highest index the handler
// reads. Keep the two in step when a handler gains an argument; -1 marks a varying count, which
// the handler checks through argc.
void Builtins_RegisterCollision() {
    // The tests and moves of the calling instance take self and other as instances; the geometry
    // and the picking by position read neither.
    Code_Function_Add("collision_point", Builtin_OnInstance<F_CollisionPoint>, 5, 1);
    Code_Function_Add("collision_point_list", Builtin_OnInstance<F_CollisionPointList>, 7, 1);
    Code_Function_Add("collision_rectangle", Builtin_OnInstance<F_CollisionRectangle>, 7, 1);
    Code_Function_Add("collision_rectangle_list", Builtin_OnInstance<F_CollisionRectangleList>, 9, 1);
    Code_Function_Add("collision_circle", Builtin_OnInstance<F_CollisionCircle>, 6, 1);
    Code_Function_Add("collision_circle_list", Builtin_OnInstance<F_CollisionCircleList>, 8, 1);
    Code_Function_Add("collision_ellipse", Builtin_OnInstance<F_CollisionEllipse>, 7, 1);
    Code_Function_Add("collision_ellipse_list", Builtin_OnInstance<F_CollisionEllipseList>, 9, 1);
    Code_Function_Add("collision_line", Builtin_OnInstance<F_CollisionLine>, 7, 1);
    Code_Function_Add("collision_line_list", Builtin_OnInstance<F_CollisionLineList>, 9, 1);
    Code_Function_Add("instance_position", Builtin_OnInstance<F_InstancePosition>, 3, 1);
    Code_Function_Add("instance_position_list", Builtin_OnInstance<F_InstancePositionList>, 5, 1);
    Code_Function_Add("instance_place", Builtin_OnInstance<F_InstancePlace>, 3, 1);
    Code_Function_Add("instance_place_list", Builtin_OnInstance<F_InstancePlaceList>, 5, 1);
    Code_Function_Add("instance_nearest", F_InstanceNearest, 3, 1);
    Code_Function_Add("instance_furthest", F_InstanceFurthest, 3, 1);
    Code_Function_Add("instance_find", Builtin_OnInstance<F_InstanceFind>, 2, 1);
    Code_Function_Add("instance_exists", Builtin_OnInstance<F_InstanceExists>, 1, 1);
    Code_Function_Add("instance_number", Builtin_OnInstance<F_InstanceNumber>, 1, 1);
    Code_Function_Add("instance_id_get", F_InstanceIdGet, 1, 1);
    Code_Function_Add("distance_to_point", Builtin_OnInstance<F_DistanceToPoint>, 2, 1);
    Code_Function_Add("distance_to_object", Builtin_OnInstance<F_DistanceToObject>, 1, 1);
    Code_Function_Add("place_free", Builtin_OnInstance<F_PlaceFree>, 2, 1);
    // Two or three arguments: the object defaults to every instance.
    Code_Function_Add("place_empty", Builtin_OnInstance<F_PlaceEmpty>, -1, 1);
    Code_Function_Add("place_meeting", Builtin_OnInstance<F_PlaceMeeting>, 3, 1);
    Code_Function_Add("position_empty", Builtin_OnInstance<F_PositionEmpty>, 2, 1);
    Code_Function_Add("position_meeting", Builtin_OnInstance<F_PositionMeeting>, 3, 1);
    Code_Function_Add("position_destroy", Builtin_OnInstance<F_PositionDestroy>, 2, 1);
    Code_Function_Add("position_change", Builtin_OnInstance<F_PositionChange>, 4, 1);
    Code_Function_Add("point_in_rectangle", F_PointInRectangle, 6, 1);
    Code_Function_Add("point_in_circle", F_PointInCircle, 5, 1);
    Code_Function_Add("point_in_triangle", F_PointInTriangle, 8, 1);
    Code_Function_Add("rectangle_in_rectangle", F_RectangleInRectangle, 8, 1);
    Code_Function_Add("rectangle_in_circle", F_RectangleInCircle, 7, 1);
    Code_Function_Add("rectangle_in_triangle", F_RectangleInTriangle, 10, 1);
}

// Returns what Instance_Number gives, which can be above 1, so test it for nonzero, not for
// equality with 1. No calling instance is passed, so the self and other keywords belong to the
// variant below.
int32_t Inline_InstanceExists(int32_t target) { return Instance_Number(target); }

// Runs the script built-in itself on two local values, so compiled callers and scripts get the
// same answer, including for self and other. An int32_t fits a double exactly, so the target
// survives the conversion.
bool Inline_InstanceExistsFrom(CInstance* self, CInstance* other, int32_t target) {
    RValue result, arg;
    Value_InitUndefined(&result);
    Value_InitUndefined(&arg);
    Value_SetReal(&arg, target);
    F_InstanceExists(&result, self, other, 1, &arg);
    return result.val != 0;
}
