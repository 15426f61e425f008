// instance_collision.cpp - does an instance meet a point, rectangle, line, ellipse or another
// instance: the integer box first, then the rotated rectangle, then the per-pixel mask.
#include <algorithm>
#include <cmath>

#include "runtime/instance/instance.h"

namespace {

int32_t RoundNearest(float v) { return Instance_RoundCoordinate(v); }

bool HasFrames(const IMaskSprite* s) { return s && s->FrameCount() > 0; }

// Reads the stored box as it is, so the box must be brought up to date before this is called. The
// frame drops its fraction: image_index 2.9 selects frame 2.
MaskPlacement PlacementOf(const CInstance* inst, bool truncate) {
    MaskPlacement at;
    at.frame = Instance_TruncateCoordinate(inst->image_index);
    at.box = inst->Box();
    at.x = truncate ? Instance_TruncateCoordinate(inst->x) : RoundNearest(inst->x);
    at.y = truncate ? Instance_TruncateCoordinate(inst->y) : RoundNearest(inst->y);
    at.xscale = inst->ImageXScale();
    at.yscale = inst->ImageYScale();
    at.angle = inst->ImageAngle();
    return at;
}

// Projection of the four corners of a box on an axis.
void Project(const OrientedBox& b, const float axis[2], double* lo, double* hi) {
    *lo = *hi = b.x[0] * axis[0] + b.y[0] * axis[1];
    for (int i = 1; i < 4; ++i) {
        const double p = b.x[i] * axis[0] + b.y[i] * axis[1];
        *lo = std::min(*lo, p);
        *hi = std::max(*hi, p);
    }
}

// Spans that merely touch count as separated: 0..10 and 10..20 do not overlap.
bool SeparatedOn(const OrientedBox& a, const OrientedBox& b, const float axis[2]) {
    double aLo, aHi, bLo, bHi;
    Project(a, axis, &aLo, &aHi);
    Project(b, axis, &bLo, &bHi);
    return aHi <= bLo || aLo >= bHi;
}

// Corners run around the rectangle, so that consecutive ones share an edge as OrientedBox_Axes
// requires. The two x values, or the two y values, may come in either order, because projections
// take the minimum and maximum.
OrientedBox RectangleBox(double x1, double y1, double x2, double y2) {
    return OrientedBox{{x1, x2, x2, x1}, {y1, y1, y2, y2}};
}

}  // namespace

// ----- oriented rectangles -----

void OrientedBox_Axes(const OrientedBox& box, float axes[2][2]) {
    // Two adjacent edges are enough, as the opposite ones are parallel to them. Each axis is the
    // edge's unit normal: an edge from (0, 0) to (4, 0) has dx 4 and dy 0 and yields the vertical
    // axis (0, 1).
    for (int e = 0; e < 2; ++e) {
        const float dx = static_cast<float>(box.x[e + 1] - box.x[e]);
        const float dy = static_cast<float>(box.y[e + 1] - box.y[e]);
        const float len = std::sqrt(dx * dx + dy * dy);
        axes[e][0] = -dy / len;
        axes[e][1] = dx / len;
    }
}

// Separating axis test: two convex shapes are apart exactly when their projections are apart on
// the normal of some edge. Two rectangles have four such normals to try, and the first gap found
// settles the answer.
bool OrientedBox_Overlap(const OrientedBox& a, const OrientedBox& b) {
    float axesA[2][2], axesB[2][2];
    OrientedBox_Axes(a, axesA);
    OrientedBox_Axes(b, axesB);
    for (const auto& axis : axesA)
        if (SeparatedOn(a, b, axis)) return false;
    for (const auto& axis : axesB)
        if (SeparatedOn(a, b, axis)) return false;
    return true;
}

bool OrientedBox_ContainsPoint(const OrientedBox& a, double px, double py) {
    float axes[2][2];
    OrientedBox_Axes(a, axes);
    for (const auto& axis : axes) {
        double lo, hi;
        Project(a, axis, &lo, &hi);
        const double p = px * axis[0] + py * axis[1];
        // Strict on both sides, so a point lying on an edge is outside. Written as a negated
        // conjunction, the test also turns away NaN, which an edge of no length produces in its
        // axis.
        if (!(p > lo && p < hi)) return false;
    }
    return true;
}

bool OrientedBox_OverlapLine(const OrientedBox& a, double x1, double y1, double x2, double y2) {
    float axes[3][2];
    OrientedBox_Axes(a, axes);
    const float dx = static_cast<float>(x2 - x1), dy = static_cast<float>(y2 - y1);
    const float len = std::sqrt(dx * dx + dy * dy);
    axes[2][0] = -dy / len;
    axes[2][1] = dx / len;
    // A line of no length has no normal of its own; the box's two axes decide.
    const int axisCount = len > 0.0f ? 3 : 2;
    for (int i = 0; i < axisCount; ++i) {
        double lo, hi;
        Project(a, axes[i], &lo, &hi);
        const double p1 = x1 * axes[i][0] + y1 * axes[i][1];
        const double p2 = x2 * axes[i][0] + y2 * axes[i][1];
        // On the line's own normal both ends project to the same value, so that axis tells whether
        // the line passes beside the box; the box's axes tell whether the segment stops short of
        // it. A segment along y 0 against a box spanning y 2 to 5 fails because 0 is not above 2.
        if (!(std::max(p1, p2) > lo && std::min(p1, p2) < hi)) return false;
    }
    return true;
}

bool OrientedBox_OverlapEllipse(const OrientedBox& a, double cx, double cy, double rx, double ry) {
    // Squash x so the ellipse becomes a circle of radius |ry|.
    const double k = std::fabs(ry / rx);
    OrientedBox scaled = a;
    for (double& v : scaled.x) v *= k;
    const double radius = std::fabs(ry);
    const double scx = cx * k;
    float axes[2][2];
    // The axes are taken from the squashed box, not the original, because unequal scaling changes
    // the directions of the edge normals.
    OrientedBox_Axes(scaled, axes);
    for (const auto& axis : axes) {
        double lo, hi;
        Project(scaled, axis, &lo, &hi);
        const double c = scx * axis[0] + cy * axis[1];
        if (c - radius >= hi || c + radius <= lo) return false;
    }
    return true;
}

// The rim counts as inside. For an ellipse box 0..10 by 0..6 the centre is (5, 3) and the radii
// are 5 and 3; point (8, 5) gives 0.36 + 0.44 = 0.8, which is inside. The halves are integer
// divisions, so 0..11 also has centre 5 and radius 5.
bool Collision_PointInEllipse(const InstanceBox& e, double px, double py) {
    const int32_t cx = (e.left + e.right) / 2, cy = (e.top + e.bottom) / 2;
    const int32_t hx = (e.right - e.left) / 2, hy = (e.bottom - e.top) / 2;
    const double tx = (px - cx) / hx, ty = (py - cy) / hy;
    return tx * tx + ty * ty <= 1.0;
}

// Built afresh from the mask sprite, position, scales and angle on each call; the stored integer
// box and its dirty flag play no part. Without a sprite all corners are zero.
OrientedBox CInstance::GetOrientedBox() const {
    OrientedBox box{};
    const IMaskSprite* sprite = MaskSprite();
    if (!sprite) return box;
    const InstanceBox b = sprite->Box();
    const int32_t ox = sprite->XOrigin(), oy = sprite->YOrigin();
    const float sx = ImageXScale(), sy = ImageYScale();
    const MaskEdges e = Instance_MaskEdges(b, ox, oy, sx, sy);
    const float L = e.left, R = e.right, T = e.top, B = e.bottom;
    // The angle is negated because y grows downward, which makes this rotation agree with the
    // signs used in ComputeBoundingBox.
    const float theta = -ImageAngle() * 3.1415927f / 180.0f;
    const float c = static_cast<float>(std::cos(static_cast<double>(theta)));
    const float s = static_cast<float>(std::sin(static_cast<double>(theta)));
    // The half pixel puts the edges between pixel centres. An unrotated mask 16 wide with origin 8
    // at x 100 spans 91.5 to 107.5, so exactly the whole coordinates 92 to 107 lie strictly
    // inside, matching the integer box.
    const double px = static_cast<double>(x) - 0.5, py = static_cast<double>(y) - 0.5;
    const float cornerX[4] = {L, R, R, L}, cornerY[4] = {T, T, B, B};
    for (int i = 0; i < 4; ++i) {
        box.x[i] = static_cast<double>(c * cornerX[i]) - static_cast<double>(s * cornerY[i]) + px;
        box.y[i] = static_cast<double>(c * cornerY[i]) + static_cast<double>(s * cornerX[i]) + py;
    }
    return box;
}

bool CInstance::OrientedContainsPoint(float px, float py) const {
    return OrientedBox_ContainsPoint(GetOrientedBox(), px, py);
}
bool CInstance::OrientedOverlapRectangle(float x1, float y1, float x2, float y2) const {
    return OrientedBox_Overlap(GetOrientedBox(), RectangleBox(x1, y1, x2, y2));
}
bool CInstance::OrientedOverlapLine(float x1, float y1, float x2, float y2) const {
    return OrientedBox_OverlapLine(GetOrientedBox(), x1, y1, x2, y2);
}
bool CInstance::OrientedOverlapEllipse(float x1, float y1, float x2, float y2) const {
    // Turns opposite corners, in either order, into centre and radii: x 10 and 30 give centre 20
    // and radius 10. Widening to double comes before the arithmetic, so the sums are not rounded
    // to float.
    const double cx = (static_cast<double>(x1) + x2) / 2, cy = (static_cast<double>(y1) + y2) / 2;
    const double rx = std::fabs(static_cast<double>(x1) - x2) / 2, ry = std::fabs(static_cast<double>(y2) - y1) / 2;
    return OrientedBox_OverlapEllipse(GetOrientedBox(), cx, cy, rx, ry);
}
bool CInstance::OrientedOverlapInstance(const CInstance* other) const {
    return OrientedBox_Overlap(GetOrientedBox(), other->GetOrientedBox());
}

// ----- shape tests -----

// A pose that supplies a box makes it the instance's box, and the instance counts as precise.
void CInstance::TakePoseBox() {
    // The pose is made on demand: a loaded or copied instance may not have one yet.
    ISkeletonPose* pose = GetSkeletonInstance();
    if (!pose) return;
    InstanceBox b;
    // When the pose supplies no box, the stored box and the dirty flag stay as they were, and
    // callers then fall back on ComputeBoundingBox if the flag is set.
    if (pose->BoundingBox(this, &b, image_index, x, y, ImageXScale(), ImageYScale(), ImageAngle())) {
        bbox_left = b.left, bbox_top = b.top, bbox_right = b.right, bbox_bottom = b.bottom;
        instanceFlags = (instanceFlags | INSTANCE_FLAG_PRECISE) & ~INSTANCE_FLAG_BBOX_DIRTY;
    }
}

// The pose goes first: a box it supplies clears the dirty flag, which keeps the mask computation
// from overwriting it. The destroyed flag is read after that, since taking the pose's box can run
// script. A true result guarantees that MaskSprite() is not null and has frames, so the shape
// tests use it unchecked.
bool CInstance::CommonCollisionStart() {
    TakePoseBox();
    if (instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) ComputeBoundingBox(true);
    if (instanceFlags & INSTANCE_FLAG_DESTROYED) return false;
    return HasFrames(MaskSprite());
}

bool CInstance::CollisionPoint(float px, float py, bool precise) {
    if (!CommonCollisionStart()) return false;
    // The stored edges are inclusive pixels, hence the added 1: a box of 92..107 accepts px from
    // 92.0 up to, but not including, 108.0.
    if (px >= bbox_right + 1 || px < bbox_left || py >= bbox_bottom + 1 || py < bbox_top) return false;
    const IMaskSprite* sprite = MaskSprite();
    const SpriteCollisionKind kind = sprite->CollisionKind();
    if (kind == SPRITE_COLLISION_ROTATED_RECTANGLE && !OrientedContainsPoint(px, py)) return false;
    // This asks the sprite's own kind, whereas the rectangle, line and ellipse tests ask the
    // instance's precise flag, which a pose box can set for a sprite of another kind.
    if (!precise || kind != SPRITE_COLLISION_PRECISE) return true;
    if (ISkeletonPose* pose = CurrentSkeleton()) return pose->CollisionPoint(this, px, py);
    return sprite->CollisionPoint(PlacementOf(this, false), RoundNearest(px), RoundNearest(py));
}

bool CInstance::CollisionRectangle(float x1, float y1, float x2, float y2, bool precise) {
    if (!CommonCollisionStart()) return false;
    const float minx = std::min(x1, x2), maxx = std::max(x1, x2);
    const float miny = std::min(y1, y2), maxy = std::max(y1, y2);
    if (minx >= bbox_right + 1 || maxx < bbox_left || miny >= bbox_bottom + 1 || maxy < bbox_top) return false;
    const IMaskSprite* sprite = MaskSprite();
    if (sprite->CollisionKind() == SPRITE_COLLISION_ROTATED_RECTANGLE && !OrientedOverlapRectangle(x1, y1, x2, y2))
        return false;
    if (!precise || !(instanceFlags & INSTANCE_FLAG_PRECISE)) return true;
    // A current pose answers in place of the sprite's mask and receives the unrounded coordinates;
    // the mask works on rounded ones.
    if (ISkeletonPose* pose = CurrentSkeleton()) return pose->CollisionRectangle(this, x1, y1, x2, y2);
    return sprite->CollisionRectangle(PlacementOf(this, false), RoundNearest(minx), RoundNearest(miny),
                                      RoundNearest(maxx), RoundNearest(maxy));
}

bool CInstance::CollisionLine(float x1, float y1, float x2, float y2, bool precise) {
    if (!CommonCollisionStart()) return false;
    if (std::min(x1, x2) >= bbox_right + 1 || std::max(x1, x2) < bbox_left || std::min(y1, y2) >= bbox_bottom + 1 ||
        std::max(y1, y2) < bbox_top)
        return false;
    // Both coordinates are swapped together, so the line stays the same while x1 becomes the
    // smaller. The clipping below depends on that order, which also keeps its divisor at 1 or
    // more.
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const float left = static_cast<float>(bbox_left), rightEdge = static_cast<float>(bbox_right + 1);
    // Clips the segment to the box's columns. From (0, 0) to (9, 19) with left 4, the slope is 20
    // / 10 = 2, so the start moves to (4, 8). With a right edge of 7 the slope is then 12 / 6 = 2
    // and the end moves to (7, 15).
    if (x1 < left) {
        y1 += (y2 - y1 + 1) / (x2 - x1 + 1) * (left - x1);
        x1 = left;
    }
    if (x2 > rightEdge) {
        y2 += (y2 - y1 + 1) / (x2 - x1 + 1) * (rightEdge - x2);
        x2 = rightEdge;
    }
    // Clipping may have moved both ends above or below the box, which the first rejection could
    // not see. The later tests receive the clipped ends.
    if ((y1 < bbox_top && y2 < bbox_top) || (y1 >= bbox_bottom + 1 && y2 >= bbox_bottom + 1)) return false;
    const IMaskSprite* sprite = MaskSprite();
    if (sprite->CollisionKind() == SPRITE_COLLISION_ROTATED_RECTANGLE && !OrientedOverlapLine(x1, y1, x2, y2))
        return false;
    if (!precise || !(instanceFlags & INSTANCE_FLAG_PRECISE)) return true;
    if (ISkeletonPose* pose = CurrentSkeleton()) return pose->CollisionLine(this, x1, y1, x2, y2);
    return sprite->CollisionLine(PlacementOf(this, false), RoundNearest(x1), RoundNearest(y1), RoundNearest(x2),
                                 RoundNearest(y2));
}

bool CInstance::CollisionEllipse(float x1, float y1, float x2, float y2, bool precise) {
    if (!CommonCollisionStart()) return false;
    const float minx = std::min(x1, x2), maxx = std::max(x1, x2);
    const float miny = std::min(y1, y2), maxy = std::max(y1, y2);
    if (minx >= bbox_right + 1 || maxx < bbox_left || miny >= bbox_bottom + 1 || maxy < bbox_top) return false;
    // An ellipse that rounds to no width or no height is tested as a rectangle, which keeps zero
    // radii out of the divisions further on.
    if (RoundNearest(x1) == RoundNearest(x2) || RoundNearest(y1) == RoundNearest(y2))
        return CollisionRectangle(x1, y1, x2, y2, precise);
    const InstanceBox e{RoundNearest(minx), RoundNearest(miny), RoundNearest(maxx), RoundNearest(maxy)};
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    const bool outsideX = cx < bbox_left || cx >= bbox_right + 1;
    const bool outsideY = cy < bbox_top || cy >= bbox_bottom + 1;
    // Only a centre beyond the box both ways can leave the shapes apart although their bounds
    // overlap; the ellipse must then contain a corner. For box 0..10 and ellipse 9..29 on both
    // axes, corner (10, 10) gives 0.81 + 0.81, above 1, so they miss.
    if (outsideX && outsideY) {
        const double corners[4][2] = {
            {double(bbox_left), double(bbox_top)}, {double(bbox_left), double(bbox_bottom)},
            {double(bbox_right), double(bbox_top)}, {double(bbox_right), double(bbox_bottom)}};
        bool any = false;
        for (const auto& c : corners)
            if (Collision_PointInEllipse(e, c[0], c[1])) {
                any = true;
                break;
            }
        if (!any) return false;
    }
    const IMaskSprite* sprite = MaskSprite();
    if (sprite->CollisionKind() == SPRITE_COLLISION_ROTATED_RECTANGLE && !OrientedOverlapEllipse(x1, y1, x2, y2))
        return false;
    if (!precise || !(instanceFlags & INSTANCE_FLAG_PRECISE)) return true;
    if (ISkeletonPose* pose = CurrentSkeleton()) return pose->CollisionEllipse(this, x1, y1, x2, y2);
    return sprite->CollisionEllipse(PlacementOf(this, false), e.left, e.top, e.right, e.bottom);
}

namespace {
// Sharing a single pixel column or row is enough: a right edge of 9 meets a left edge of 9 but not
// one of 10. Both boxes must already be up to date.
bool BoxesOverlap(const CInstance* a, const CInstance* b) {
    return b->bbox_left < a->bbox_right + 1 && b->bbox_right >= a->bbox_left && b->bbox_top < a->bbox_bottom + 1 &&
           b->bbox_bottom >= a->bbox_top;
}
}  // namespace

bool CInstance::CollisionInstance(CInstance* other, bool precise) {
    const InstanceProfileMark mark(PROFILE_KIND_INSTANCE, PROFILE_ID_COLLISION);
    if (other == this) return false;
    if ((instanceFlags & INSTANCE_FLAG_DESTROYED) || (other->instanceFlags & INSTANCE_FLAG_DESTROYED)) return false;
    // A skeleton counts only while no separate mask sprite is set. If just the other instance
    // qualifies, the roles are exchanged so that the one with the pose is always the receiver.
    if (MaskIndex() < 0 && GetSkeletonInstance()) return CollisionInstanceSkeleton(other, precise);
    if (other->MaskIndex() < 0 && other->GetSkeletonInstance()) return other->CollisionInstanceSkeleton(this, precise);
    if (other->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) other->ComputeBoundingBox(true);
    if (instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) ComputeBoundingBox(true);
    if (!BoxesOverlap(this, other)) return false;
    const IMaskSprite* mine = MaskSprite();
    const IMaskSprite* theirs = other->MaskSprite();
    if (!HasFrames(mine) || !HasFrames(theirs)) return false;
    const bool rotated = mine->CollisionKind() == SPRITE_COLLISION_ROTATED_RECTANGLE ||
                         theirs->CollisionKind() == SPRITE_COLLISION_ROTATED_RECTANGLE;
    const bool eitherPrecise = mine->CollisionKind() == SPRITE_COLLISION_PRECISE ||
                               theirs->CollisionKind() == SPRITE_COLLISION_PRECISE;
    // Precise pairs also pass through the rotated rectangles, which spares the per-pixel
    // comparison when these are already apart.
    if ((rotated || (precise && eitherPrecise)) && !OrientedOverlapInstance(other)) return false;
    if (!precise || !eitherPrecise) return true;
    const InstanceOptions& o = Instance_Options();
    // The same condition as in BoxRound, so the masks are placed with the rounding that the boxes
    // were made with.
    const bool truncate = o.collisionTree && !o.rounding;
    return mine->CollisionSprite(PlacementOf(this, truncate), theirs, PlacementOf(other, truncate));
}

bool CInstance::CollisionInstanceSkeleton(CInstance* other, bool precise) {
    // Both poses are asked before the dirty flags are read, so only a box that no pose supplied is
    // computed from the mask.
    TakePoseBox();
    other->TakePoseBox();
    if (instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) ComputeBoundingBox(true);
    if (other->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) other->ComputeBoundingBox(true);
    if (!BoxesOverlap(this, other)) return false;
    const IMaskSprite* theirs = other->MaskSprite();
    if (!HasFrames(theirs)) return false;
    const InstanceServices& s = Instance_Services();
    // The callers come here only when no mask sprite is set, so the instance's own sprite is
    // looked up directly. It may be null, which simply counts as not precise.
    const IMaskSprite* mine = s.sprites ? s.sprites->Get(sprite_index) : nullptr;
    const bool minePrecise = mine && mine->CollisionKind() == SPRITE_COLLISION_PRECISE;
    if (!precise || (!minePrecise && theirs->CollisionKind() != SPRITE_COLLISION_PRECISE)) return true;
    // Taking the boxes ran "Animation Update", whose script may have changed either sprite: a pose
    // given up there is not asked, and the boxes' overlap stands as the answer.
    ISkeletonPose* myPose = CurrentSkeleton();
    if (!myPose) return true;
    // Two poses are compared with each other; otherwise this pose is tested against the other's
    // mask, placed at its rounded position.
    if (ISkeletonPose* theirPose = other->CurrentSkeleton()) return myPose->CollisionSkeleton(this, theirPose, other);
    return myPose->CollisionSprite(this, theirs, PlacementOf(other, false));
}
