// skeleton_collision.cpp - collision tests against the bounding-box polygons of a posed skeleton:
// its enclosing box, points, lines, rectangles, ellipses, other skeletons and precise sprite masks.
#include <algorithm>
#include <cmath>

#include "draw/skeleton/skeleton_instance.h"
#include "draw/sprite/sprite.h"
#include "runtime/instance/instance.h"

namespace {

// Makes `inst` the current instance for the duration of a test.
class CurrentInstance {
public:
    // The old instance is read in the initialiser, before the body replaces it; the other way
    // round, the destructor would only restore `inst`.
    explicit CurrentInstance(CInstance* inst) : m_saved(Skeleton_CurrentInstance()) { Skeleton_SetCurrentInstance(inst); }
    ~CurrentInstance() { Skeleton_SetCurrentInstance(m_saved); }

private:
    CInstance* m_saved;
};

// A whole pixel position from any float: NaN as 0, and held to a range every sum stays inside.
int32_t PixelOf(float v) {
    // Only NaN differs from itself. It is caught here because std::clamp lets it through, and
    // converting it to an integer is undefined.
    if (!(v == v)) return 0;
    // Truncation goes toward zero: 2.7 gives 2 and -2.7 gives -2. Two results added together reach
    // at most 2,000,000,000, still below the int32_t limit of 2,147,483,647.
    return static_cast<int32_t>(std::trunc(std::clamp(v, -1.0e9f, 1.0e9f)));
}

// The pixel scans of the ellipse and mask tests stop after this many pixels (a skeleton scaled
// to a huge size would otherwise hold the game for minutes).
constexpr int64_t kMaxScannedPixels = int64_t(1) << 22;

}  // namespace

// Each test updates the pose with the current instance, whose "Animation Update" may give this pose
// (or the other one) up or release its sprite: a SkeletonPoseUse keeps them until the test is done.

bool CSkeletonInstance::GetBoundingBox(float frame, float x, float y, float xscale, float yscale, float angle,
                                       InstanceBox* out) {
    const SkeletonPoseUse use;
    if (!m_bounds || m_bounds->Polygons().empty()) return false;
    Update(frame, x, y, xscale, yscale, angle, Skeleton_CurrentInstance(), nullptr);
    // Adding a half before truncating rounds positive edges to the nearest pixel: 10.4 becomes 10
    // and 10.6 becomes 11.
    out->left = PixelOf(m_bounds->minX + 0.5f);
    out->top = PixelOf(m_bounds->minY + 0.5f);
    out->right = PixelOf(m_bounds->maxX + 0.5f);
    out->bottom = PixelOf(m_bounds->maxY + 0.5f);
    return true;
}

bool CSkeletonInstance::CollidePoint(float frame, float x, float y, float xscale, float yscale, float angle, float px,
                                     float py) {
    const SkeletonPoseUse use;
    // Only the skeleton is tested, here and in the other Collide methods, yet m_bounds is used
    // right after: whatever sets m_skeleton must set m_bounds with it.
    if (!m_skeleton) return false;
    Update(frame, x, y, xscale, yscale, angle, Skeleton_CurrentInstance(), nullptr);
    return m_bounds->ContainsPoint(px, py) != nullptr;
}

bool CSkeletonInstance::CollideLine(float frame, float x, float y, float xscale, float yscale, float angle, float x1,
                                    float y1, float x2, float y2) {
    const SkeletonPoseUse use;
    if (!m_skeleton) return false;
    Update(frame, x, y, xscale, yscale, angle, Skeleton_CurrentInstance(), nullptr);
    return m_bounds->IntersectsSegment(x1, y1, x2, y2) != nullptr;
}

bool CSkeletonInstance::CollideRectangle(float frame, float x, float y, float xscale, float yscale, float angle,
                                         float x1, float y1, float x2, float y2) {
    const SkeletonPoseUse use;
    if (!m_skeleton) return false;
    Update(frame, x, y, xscale, yscale, angle, Skeleton_CurrentInstance(), nullptr);
    // The diagonal comes first, then the four sides. The diagonal can find a polygon that lies
    // inside the rectangle and touches no side.
    const float lines[5][4] = {{x1, y1, x2, y2}, {x1, y1, x2, y1}, {x2, y1, x2, y2}, {x2, y2, x1, y2}, {x1, y2, x1, y1}};
    for (const auto& l : lines)
        if (m_bounds->IntersectsSegment(l[0], l[1], l[2], l[3])) return true;
    return false;
}

bool CSkeletonInstance::CollideEllipse(float frame, float x, float y, float xscale, float yscale, float angle,
                                       int32_t l, int32_t t, int32_t r, int32_t b) {
    const SkeletonPoseUse use;
    if (!m_skeleton) return false;
    Update(frame, x, y, xscale, yscale, angle, Skeleton_CurrentInstance(), nullptr);
    const skel::SkeletonBounds& bd = *m_bounds;
    // Integer halves: l = 10 and r = 21 give cx = 15 and rx = 5. The caller must pass l <= r and t
    // <= b, or the scan below covers no pixel.
    const int32_t cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
    // A box less than two pixels wide or high has a zero radius, which the loop would divide by,
    // so it never collides.
    if (rx == 0 || ry == 0) return false;
    const float boxW = bd.maxX - bd.minX, boxH = bd.maxY - bd.minY;
    const bool plain = xscale == 1 && yscale == 1 && std::fabs(angle) < 0.0001f;
    const float rad = -angle * 3.14159265f / 180.0f, cs = std::cos(rad), sn = std::sin(rad);
    // Only the overlap of the two boxes is scanned, both ends included. When they lie a pixel or
    // more apart, a start exceeds its end and nothing is visited.
    const int32_t x0 = PixelOf(std::max(bd.minX, float(l))), x1 = PixelOf(std::min(bd.maxX, float(r)));
    const int32_t y0 = PixelOf(std::max(bd.minY, float(t))), y1 = PixelOf(std::min(bd.maxY, float(b)));
    // Whole-pixel origin for the plain path. With x and the skeleton's x both 100 and minX = 80,
    // ox is trunc(79.5) = 79, so pixel 80 gets ix = 1.
    const float ox = std::trunc(x - (m_skeleton->x - bd.minX) - 0.5f), oy = std::trunc(y - (m_skeleton->y - bd.minY) - 0.5f);
    int64_t scanned = 0;
    for (int32_t py = y0; py <= y1; ++py)
        for (int32_t px = x0; px <= x1; ++px) {
            // Pixels are counted before the ellipse test, so rejected ones use up the limit too.
            // Past 4,194,304 pixels, the area of a 2048 by 2048 square, the answer is no hit.
            if (++scanned > kMaxScannedPixels) return false;
            // Dividing by the radii turns the ellipse into a unit circle: 4 pixels right of the
            // centre with rx = 5 gives 0.8, which adds 0.64 to the sum.
            const float ex = float(px - cx) / float(rx), ey = float(py - cy) / float(ry);
            if (ex * ex + ey * ey > 1) continue;
            float ix, iy;
            if (plain) {
                ix = float(px) - ox, iy = float(py) - oy;
            } else {
                // The offset from the skeleton's position is rotated by the negated angle, divided
                // by the scales, then shifted so that it counts from the corner of the bounds.
                const float dx = float(px) - x, dy = float(py) - y;
                ix = std::floor((dx * cs - dy * sn) / xscale + (m_skeleton->x - bd.minX));
                iy = std::floor((dx * sn + dy * cs) / yscale + (m_skeleton->y - bd.minY));
            }
            if (ix < 0 || ix >= boxW || iy < 0 || iy >= boxH) continue;
            if (bd.ContainsPoint(float(px), float(py))) return true;
        }
    return false;
}

bool CSkeletonInstance::CollideSkeleton(float frame, float x, float y, float xscale, float yscale, float angle,
                                        CSkeletonInstance* other, float otherFrame, float ox, float oy, float oxscale,
                                        float oyscale, float oangle) {
    const SkeletonPoseUse use;
    if (!m_skeleton || !other || !other->m_skeleton) return false;
    Update(frame, x, y, xscale, yscale, angle, Skeleton_CurrentInstance(), nullptr);
    // Both poses must be up to date before the loop, which tests one skeleton's edges against the
    // other's bounds. This second update is given no instance.
    other->Update(otherFrame, ox, oy, oxscale, oyscale, oangle, nullptr, nullptr);
    for (const skel::BoundsPolygon& p : other->m_bounds->Polygons()) {
        const size_t n = p.vertices.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            // The modulo closes the polygon: with n = 4 the last edge runs from corner 3 back to
            // corner 0.
            const size_t j = (i + 1) % n;
            if (m_bounds->IntersectsSegment(p.vertices[i * 2], p.vertices[i * 2 + 1], p.vertices[j * 2], p.vertices[j * 2 + 1]))
                return true;
        }
    }
    return false;
}

bool CSkeletonInstance::CollideMask(float frame, float x, float y, float xscale, float yscale, float angle,
                                    const CSprite* sprite, int32_t frameIndex, InstanceBox rect, float sx, float sy,
                                    float sxscale, float syscale, float sangle) {
    const SkeletonPoseUse use;
    if (!m_skeleton || !sprite) return false;
    Update(frame, x, y, xscale, yscale, angle, Skeleton_CurrentInstance(), nullptr);
    sprite->DecodeStoredMasks();
    // Without masks the pointer stays null, and the loop then treats the sprite's whole width by
    // height as solid. A mask with no data counts the same way.
    const SpriteMask* mask = sprite->MaskCount() > 0 ? sprite->Mask(frameIndex) : nullptr;
    const skel::SkeletonBounds& bd = *m_bounds;
    const int32_t x0 = std::max(rect.left, PixelOf(bd.minX)), x1 = std::min(rect.right, PixelOf(bd.maxX));
    const int32_t y0 = std::max(rect.top, PixelOf(bd.minY)), y1 = std::min(rect.bottom, PixelOf(bd.maxY));
    const float a = sangle * 3.14159265f / 180.0f, sn = std::sin(-a), cs = std::cos(-a);
    const int32_t w = sprite->Width(), h = sprite->Height();
    if (sxscale == 0 || syscale == 0) return false;
    int64_t scanned = 0;
    for (int32_t py = y0; py <= y1; ++py)
        for (int32_t px = x0; px <= x1; ++px) {
            if (++scanned > kMaxScannedPixels) return false;
            const float dx = float(px) - sx, dy = float(py) - sy;
            // The inverse of the sprite's placement. Unrotated, with sx = 100, sxscale = 2 and an
            // x origin of 8, pixel 110 is 10 away, or 5 sprite pixels, so ix = 13.
            const int32_t ix = PixelOf((1 / sxscale) * (dy * sn + dx * cs) + float(sprite->XOrigin()));
            const int32_t iy = PixelOf((1 / syscale) * (dy * cs - dx * sn) + float(sprite->YOrigin()));
            if (ix < 0 || iy < 0 || ix >= w || iy >= h) continue;
            // Entries lie row by row, `w` to a row: in a sprite 32 wide, pixel (3, 2) is entry 67.
            // A zero entry is a hole and the scan moves on.
            if (mask && !mask->data.empty() && !mask->data[size_t(iy) * size_t(w) + size_t(ix)]) continue;
            if (bd.ContainsPoint(float(px), float(py))) return true;
        }
    return false;
}

// ---- as an instance's pose ----

bool CSkeletonInstance::BoundingBox(CInstance* inst, InstanceBox* out, float frame, float x, float y, float xscale,
                                    float yscale, float angle) {
    const CurrentInstance current(inst);
    return GetBoundingBox(frame, x, y, xscale, yscale, angle, out);
}

// `inst` supplies both the current instance and the pose, so it must not be null, here and in the
// wrappers below.
bool CSkeletonInstance::CollisionPoint(CInstance* inst, float px, float py) {
    const CurrentInstance current(inst);
    return CollidePoint(inst->image_index, inst->x, inst->y, inst->ImageXScale(), inst->ImageYScale(), inst->ImageAngle(), px, py);
}

bool CSkeletonInstance::CollisionRectangle(CInstance* inst, float x1, float y1, float x2, float y2) {
    const CurrentInstance current(inst);
    return CollideRectangle(inst->image_index, inst->x, inst->y, inst->ImageXScale(), inst->ImageYScale(),
                            inst->ImageAngle(), x1, y1, x2, y2);
}

bool CSkeletonInstance::CollisionLine(CInstance* inst, float x1, float y1, float x2, float y2) {
    const CurrentInstance current(inst);
    return CollideLine(inst->image_index, inst->x, inst->y, inst->ImageXScale(), inst->ImageYScale(), inst->ImageAngle(),
                       x1, y1, x2, y2);
}

bool CSkeletonInstance::CollisionEllipse(CInstance* inst, float x1, float y1, float x2, float y2) {
    const CurrentInstance current(inst);
    // The corners are sorted because CollideEllipse needs left before right and top before bottom;
    // PixelOf keeps sums such as l + r inside int32_t.
    return CollideEllipse(inst->image_index, inst->x, inst->y, inst->ImageXScale(), inst->ImageYScale(),
                          inst->ImageAngle(), PixelOf(std::min(x1, x2)), PixelOf(std::min(y1, y2)),
                          PixelOf(std::max(x1, x2)), PixelOf(std::max(y1, y2)));
}

bool CSkeletonInstance::CollisionSkeleton(CInstance* inst, ISkeletonPose* other, CInstance* otherInst) {
    // The cast gives null for a null `other` as well as for another kind of pose; both count as no
    // collision.
    auto* theirs = dynamic_cast<CSkeletonInstance*>(other);
    if (!theirs || !otherInst) return false;
    const CurrentInstance current(inst);
    return CollideSkeleton(inst->image_index, inst->x, inst->y, inst->ImageXScale(), inst->ImageYScale(),
                           inst->ImageAngle(), theirs, otherInst->image_index, otherInst->x, otherInst->y,
                           otherInst->ImageXScale(), otherInst->ImageYScale(), otherInst->ImageAngle());
}

bool CSkeletonInstance::CollisionSprite(CInstance* inst, const IMaskSprite* sprite, const MaskPlacement& at) {
    const auto* s = dynamic_cast<const CSprite*>(sprite);
    if (!s) return false;
    const CurrentInstance current(inst);
    return CollideMask(inst->image_index, inst->x, inst->y, inst->ImageXScale(), inst->ImageYScale(), inst->ImageAngle(),
                       s, at.frame, at.box, float(at.x), float(at.y), at.xscale, at.yscale, at.angle);
}
