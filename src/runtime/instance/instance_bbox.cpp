// instance_bbox.cpp - the integer bounding box of an instance, recomputed lazily from its mask
// sprite, position, scales and angle.
#include <algorithm>
#include <cmath>

#include "runtime/instance/instance.h"

namespace {

// Round to nearest (ties to even) unless the collision tree is on without the rounding option,
// in which case the box truncates toward zero.
int32_t BoxRound(float v) {
    const InstanceOptions& o = Instance_Options();
    if (o.collisionTree && !o.rounding) return Instance_TruncateCoordinate(v);
    return Instance_RoundCoordinate(v);
}

}  // namespace

// NaN becomes 0 first, because std::clamp would hand it back unchanged and converting NaN to an
// integer is undefined. Infinities stop at the limit. Both integer conversions below rely on this.
float Instance_ClampCoordinate(float v) {
    if (std::isnan(v)) return 0.0f;
    return std::clamp(v, -INSTANCE_COORDINATE_LIMIT, INSTANCE_COORDINATE_LIMIT);
}

int32_t Instance_TruncateCoordinate(float v) { return static_cast<int32_t>(Instance_ClampCoordinate(v)); }

// With the default rounding mode ties go to even: 2.5 gives 2 and 3.5 gives 4, where truncation
// gives 2 and 3.
int32_t Instance_RoundCoordinate(float v) { return static_cast<int32_t>(std::lrintf(Instance_ClampCoordinate(v))); }

// The far edges are exclusive, hence the extra 1: left 0, right 15, origin 8 and scale 2 give -16
// and 16. A negative scale leaves left above right, so callers must not assume an order.
MaskEdges Instance_MaskEdges(const InstanceBox& b, int32_t ox, int32_t oy, float sx, float sy) {
    return {sx * static_cast<float>(int64_t(std::min(b.left, b.right)) - ox),
            sx * static_cast<float>(int64_t(std::max(b.left, b.right)) - ox + 1),
            sy * static_cast<float>(int64_t(std::min(b.top, b.bottom)) - oy),
            sy * static_cast<float>(int64_t(std::max(b.top, b.bottom)) - oy + 1)};
}

const IMaskSprite* CInstance::MaskSprite() const {
    const InstanceServices& s = Instance_Services();
    if (!s.sprites) return nullptr;
    return s.sprites->Get(MaskIndex() >= 0 ? MaskIndex() : sprite_index);
}

void CInstance::ComputeBoundingBox(bool updateTree) {
    const InstanceProfileMark mark(PROFILE_KIND_INSTANCE, PROFILE_ID_BBOX);
    // Read before the fields are overwritten, since the collision tree is handed the previous box
    // at the end.
    const InstanceBox old = Box();
    const IMaskSprite* sprite = MaskSprite();
    if (!sprite) {
        bbox_left = bbox_right = Instance_TruncateCoordinate(x);
        bbox_top = bbox_bottom = Instance_TruncateCoordinate(y);
        instanceFlags &= ~(INSTANCE_FLAG_PRECISE | INSTANCE_FLAG_BBOX_DIRTY);
        return;
    }
    const InstanceBox b = sprite->Box();
    const int32_t ox = sprite->XOrigin(), oy = sprite->YOrigin();
    const float sx = ImageXScale(), sy = ImageYScale();
    if (ImageAngle() == 0.0f) {
        // Widths and offsets in 64 bits: the box and the origin may lie at opposite ends of int32.
        const int64_t w = int64_t(b.right) - b.left + 1, h = int64_t(b.bottom) - b.top + 1;
        int32_t left = BoxRound(static_cast<float>(int64_t(b.left) - ox) * sx + x);
        // Right is measured from the already rounded left. Box 0..15, origin 8, scale 1 and x
        // 100.4 give 92 and 108, stored as the inclusive 92..107. Scale -1 gives 108 and 92, which
        // must be swapped before the 1 is taken off.
        int32_t right = BoxRound(static_cast<float>(w) * sx + static_cast<float>(left));
        if (right < left) std::swap(left, right);
        int32_t top = BoxRound(static_cast<float>(int64_t(b.top) - oy) * sy + y);
        int32_t bottom = BoxRound(static_cast<float>(h) * sy + static_cast<float>(top));
        if (bottom < top) std::swap(top, bottom);
        bbox_left = left;
        bbox_right = right - 1;
        bbox_top = top;
        bbox_bottom = bottom - 1;
    } else {
        const MaskEdges e = Instance_MaskEdges(b, ox, oy, sx, sy);
        const float L = e.left, R = e.right, T = e.top, B = e.bottom;
        const float c = Motion_Cos(ImageAngle()), s = Motion_Sin(ImageAngle());
        // The extremes of the four rotated corners, found term by term. With c 0, s 1, edges -8..8
        // by -4..4 and position (100, 50), the box is 96..103 by 42..57.
        bbox_left = BoxRound(x + std::min(c * L, c * R) + std::min(s * T, s * B));
        bbox_right = BoxRound(x + std::max(c * L, c * R) + std::max(s * T, s * B)) - 1;
        bbox_top = BoxRound(y + std::min(c * T, c * B) - std::max(s * L, s * R));
        bbox_bottom = BoxRound(y + std::max(c * T, c * B) - std::min(s * L, s * R)) - 1;
    }
    SetInstanceFlag(INSTANCE_FLAG_PRECISE, sprite->CollisionKind() == SPRITE_COLLISION_PRECISE);
    instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    const InstanceServices& s = Instance_Services();
    if (updateTree && s.collision) s.collision->UpdateInstance(this, old);
}
