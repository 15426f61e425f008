// constraints.cpp - the constraints a skeleton applies while it poses its bones: IK (a bone or a
// parent and child turned to reach a target), transform (bones following another bone's world or
// local transform) and path (bones placed along a path attachment).
#include <algorithm>
#include <cmath>

#include "draw/skeleton/kit/skeleton.h"

namespace skel {

namespace {

constexpr float kConstraintDegRad = 3.14159265358979323846f / 180.0f;

float ConstraintAtan2(float y, float x) { return std::atan2(y, x) / kConstraintDegRad; }
float ConstraintWrap180(float degrees) { return degrees - std::floor(degrees / 360.0f + 0.5f) * 360.0f; }

// A world point in the space a bone's local transform lives in (its parent's, as the bone inherits it).
struct ParentSpace {
    float ia, ib, ic, id, ox, oy;
    void ToLocal(float wx, float wy, float* lx, float* ly) const {
        const float dx = wx - ox, dy = wy - oy;
        *lx = ia * dx + ib * dy;
        *ly = ic * dx + id * dy;
    }
};

ParentSpace MakeParentSpace(float pa, float pb, float pc, float pd, float ox, float oy) {
    const float det = pa * pd - pb * pc, inv = det != 0 ? 1 / det : 0;
    return {pd * inv, -pb * inv, -pc * inv, pa * inv, ox, oy};
}

// Rotates a bone's world axes by `degrees`.
void TurnAxes(Bone& b, float degrees) {
    const float cs = std::cos(degrees * kConstraintDegRad), sn = std::sin(degrees * kConstraintDegRad);
    const float a = b.a, c = b.c, bb = b.b, d = b.d;
    b.a = cs * a - sn * c, b.c = sn * a + cs * c;
    b.b = cs * bb - sn * d, b.d = sn * bb + cs * d;
}

constexpr int32_t kPathSamples = 16;  // straight pieces per curve when measuring a path

// A cubic curve point and its tangent at parameter t (p: 8 floats, point, out-handle, in-handle, point).
void PathCurveAt(const float* p, float t, float* x, float* y, float* tx, float* ty) {
    const float r = 1 - t;
    *x = r * r * r * p[0] + 3 * r * r * t * p[2] + 3 * r * t * t * p[4] + t * t * t * p[6];
    *y = r * r * r * p[1] + 3 * r * r * t * p[3] + 3 * r * t * t * p[5] + t * t * t * p[7];
    *tx = 3 * r * r * (p[2] - p[0]) + 6 * r * t * (p[4] - p[2]) + 3 * t * t * (p[6] - p[4]);
    *ty = 3 * r * r * (p[3] - p[1]) + 6 * r * t * (p[5] - p[3]) + 3 * t * t * (p[7] - p[5]);
}

}  // namespace

void Skeleton::ApplyPath(const PathConstraint& c) {
    const PathConstraintData& d = *c.data;
    if (c.mixRotate == 0 && c.mixX == 0 && c.mixY == 0) return;
    const Slot& slot = m_slots[static_cast<size_t>(d.target)];
    const Attachment* att = slot.GetAttachment();
    if (!att || att->Type() != AttachmentType::Path || !slot.GetBone().active) return;
    const auto& path = static_cast<const PathAttachment&>(*att);
    const int32_t vertexCount = path.worldVerticesLength / 6;
    const int32_t curves = path.closed ? vertexCount : vertexCount - 1;
    if (curves < 1) return;
    m_pathWorld.resize(static_cast<size_t>(path.worldVerticesLength) + 2);
    path.ComputeWorldVertices(*this, slot, 0, path.worldVerticesLength, m_pathWorld.data(), 0, 2);
    // Curve i runs from point i (float 6i+2) by its out-handle and the next in-handle to the next point.
    const auto curvePoints = [&](int32_t i, float* out) {
        const float* w = m_pathWorld.data();
        const int32_t j = (i + 1) % vertexCount;
        out[0] = w[i * 6 + 2], out[1] = w[i * 6 + 3], out[2] = w[i * 6 + 4], out[3] = w[i * 6 + 5];
        out[4] = w[j * 6], out[5] = w[j * 6 + 1], out[6] = w[j * 6 + 2], out[7] = w[j * 6 + 3];
    };
    // Measured in world units: sample points (x, y, t, distance from the start).
    const size_t sampleCount = static_cast<size_t>(curves) * kPathSamples + 1;
    m_pathSamples.resize(sampleCount * 4);
    float total = 0, cp[8], tx, ty;
    for (int32_t i = 0; i < curves; ++i) {
        curvePoints(i, cp);
        for (int32_t k = i == 0 ? 0 : 1; k <= kPathSamples; ++k) {
            float* s = &m_pathSamples[(static_cast<size_t>(i) * kPathSamples + static_cast<size_t>(k)) * 4];
            const float t = static_cast<float>(k) / kPathSamples;
            PathCurveAt(cp, t, &s[0], &s[1], &tx, &ty);
            s[2] = static_cast<float>(i) + t;
            if (i > 0 || k > 0) total += std::sqrt((s[0] - s[-4]) * (s[0] - s[-4]) + (s[1] - s[-3]) * (s[1] - s[-3]));
            s[3] = total;
        }
    }
    // A path with no length, or one whose points lie so far out that its length is not a finite
    // number, gives the bones no place: the pose stays as it was.
    if (!(total > 0 && std::isfinite(total))) return;
    // Without constant speed a distance picks a curve by the stored lengths and moves evenly in its parameter.
    const bool byParameter = !path.constantSpeed && path.lengths.size() >= static_cast<size_t>(curves);
    const float storedTotal = byParameter ? path.lengths[static_cast<size_t>(curves) - 1] : 0;
    // The point and direction at a distance along the path; open paths go on straight past their ends.
    const auto pointAt = [&](float dist, float* x, float* y, float* angle) {
        if (path.closed) dist = dist - std::floor(dist / total) * total;
        float extra = 0, param;
        if (dist < 0) extra = dist, dist = 0;
        if (dist > total) extra = dist - total, dist = total;
        if (byParameter && storedTotal > 0) {
            const float want = dist / total * storedTotal;
            int32_t i = 0;
            while (i + 1 < curves && path.lengths[static_cast<size_t>(i)] < want) ++i;
            const float from = i > 0 ? path.lengths[static_cast<size_t>(i) - 1] : 0, span = path.lengths[static_cast<size_t>(i)] - from;
            param = static_cast<float>(i) + (span > 0 ? (want - from) / span : 0);
        } else {
            size_t lo = 0, hi = sampleCount - 1;
            while (hi - lo > 1) {
                const size_t mid = (lo + hi) / 2;
                (m_pathSamples[mid * 4 + 3] < dist ? lo : hi) = mid;
            }
            const float* a = &m_pathSamples[lo * 4];
            const float* b = &m_pathSamples[hi * 4];
            const float f = b[3] > a[3] ? (dist - a[3]) / (b[3] - a[3]) : 0;
            param = a[2] + (b[2] - a[2]) * f;
        }
        // Stored lengths from the file may be anything: the parameter stays on the path's curves.
        if (!(param >= 0)) param = 0;
        if (param > static_cast<float>(curves)) param = static_cast<float>(curves);
        const int32_t curve = std::min(static_cast<int32_t>(param), curves - 1);
        curvePoints(curve, cp);
        float dx, dy;
        PathCurveAt(cp, param - static_cast<float>(curve), x, y, &dx, &dy);
        if (dx == 0 && dy == 0) dx = cp[6] - cp[0], dy = cp[7] - cp[1];
        const float len = std::sqrt(dx * dx + dy * dy);
        *angle = std::atan2(dy, dx);
        if (extra != 0 && len > 0) *x += dx / len * extra, *y += dy / len * extra;
    };

    const size_t boneCount = d.bones.size();
    float spacing = c.spacing, position = c.position;
    if (d.positionMode == PositionMode::Percent) position *= total;
    if (d.spacingMode == SpacingMode::Percent) spacing *= total;
    float lengthSum = 0;
    for (int32_t index : d.bones) {
        const Bone& b = m_bones[static_cast<size_t>(index)];
        lengthSum += b.Data().length * std::sqrt(b.a * b.a + b.c * b.c);
    }
    // Points (x, y, tangent angle) for every bone's origin and the end of the last bone.
    m_pathPoints.resize((boneCount + 1) * 3);
    float at = position;
    for (size_t i = 0; i <= boneCount; ++i) {
        // A position or spacing that ran past the float range puts no bone anywhere.
        if (!std::isfinite(at)) return;
        pointAt(at, &m_pathPoints[i * 3], &m_pathPoints[i * 3 + 1], &m_pathPoints[i * 3 + 2]);
        if (i == boneCount) break;
        const Bone& b = m_bones[static_cast<size_t>(d.bones[i])];
        const float length = b.Data().length * std::sqrt(b.a * b.a + b.c * b.c);
        switch (d.spacingMode) {
        case SpacingMode::Length: at += length + spacing; break;
        case SpacingMode::Proportional: at += lengthSum > 0 ? length / lengthSum * total : 0; break;
        default: at += spacing; break;
        }
    }
    const bool chain = d.rotateMode != RotateMode::Tangent;
    for (size_t i = 0; i < boneCount; ++i) {
        Bone& b = m_bones[static_cast<size_t>(d.bones[i])];
        const float* p = &m_pathPoints[i * 3];
        const float* next = &m_pathPoints[(i + 1) * 3];
        b.worldX += (p[0] - b.worldX) * c.mixX;
        b.worldY += (p[1] - b.worldY) * c.mixY;
        if (c.mixRotate != 0) {
            const float dx = next[0] - p[0], dy = next[1] - p[1];
            if (d.rotateMode == RotateMode::ChainScale) {
                const float length = b.Data().length * std::sqrt(b.a * b.a + b.c * b.c);
                if (length > 0.0001f) {
                    const float s = (std::sqrt(dx * dx + dy * dy) / length - 1) * c.mixRotate + 1;
                    b.a *= s, b.c *= s;
                }
            }
            const float want = (chain ? ConstraintAtan2(dy, dx) : p[2] / kConstraintDegRad) + d.offsetRotation;
            TurnAxes(b, ConstraintWrap180(want - ConstraintAtan2(b.c, b.a)) * c.mixRotate);
        }
        UpdateBoneApplied(b);
    }
}

void Skeleton::ApplyIk(const IkConstraint& c) {
    if (c.mix == 0 || c.data->bones.empty()) return;
    const Bone& target = m_bones[static_cast<size_t>(c.data->target)];
    Bone& first = m_bones[static_cast<size_t>(c.data->bones[0])];
    if (!first.active || !target.active) return;
    float pa, pb, pc, pd;
    ParentMatrix(first, &pa, &pb, &pc, &pd);
    const ParentSpace space = MakeParentSpace(pa, pb, pc, pd, first.worldX, first.worldY);
    float tx, ty;
    space.ToLocal(target.worldX, target.worldY, &tx, &ty);
    const float dist = std::sqrt(tx * tx + ty * ty);

    Bone* child = c.data->bones.size() > 1 ? &m_bones[static_cast<size_t>(c.data->bones[1])] : nullptr;
    const float childLength = child ? child->Data().length * std::fabs(child->ascaleX) : 0;
    if (!child || childLength < 0.0001f) {
        // One bone: point its X axis at the target, stretched or squashed to reach it when asked.
        float turn = ConstraintAtan2(ty, tx) - first.ashearX - first.arotation;
        if (first.ascaleX < 0) turn += 180;
        first.arotation += ConstraintWrap180(turn) * c.mix;
        const float length = first.Data().length * std::fabs(first.ascaleX);
        if (length > 0.0001f && ((c.compress && dist < length) || (c.stretch && dist > length))) {
            const float s = (dist / length - 1) * c.mix + 1;
            first.ascaleX *= s;
            if (c.data->uniform) first.ascaleY *= s;
        }
        UpdateBoneWorld(first);
        if (child) UpdateBoneWorld(*child);
        return;
    }

    // Two bones: the triangle parent origin, child origin, target (law of cosines).
    float cx, cy, tipX, tipY, wx, wy;
    space.ToLocal(child->worldX, child->worldY, &cx, &cy);
    child->LocalToWorld(child->Data().length, 0, &wx, &wy);
    space.ToLocal(wx, wy, &tipX, &tipY);
    float l1 = std::sqrt(cx * cx + cy * cy), l2 = std::sqrt((tipX - cx) * (tipX - cx) + (tipY - cy) * (tipY - cy));
    if (l1 < 0.0001f) return;
    float reach = dist;
    if (c.stretch && dist > l1 + l2) {
        // The chain ends straight: stretching the parent's X axis carries the child along it.
        const float s = (dist / (l1 + l2) - 1) * c.mix + 1;
        first.ascaleX *= s;
        if (c.data->uniform) first.ascaleY *= s;
        l1 *= s, l2 *= s;
    } else if (c.softness > 0 && dist > l1 + l2 - c.softness) {
        // Softness eases the last stretch of the reach so the chain does not snap straight.
        const float start = l1 + l2 - c.softness;
        reach = start + c.softness * (1 - std::exp(-(dist - start) / c.softness));
    }
    float cosBend = (reach * reach - l1 * l1 - l2 * l2) / (2 * l1 * l2);
    cosBend = cosBend < -1 ? -1 : cosBend > 1 ? 1 : cosBend;
    const float bend = std::acos(cosBend) / kConstraintDegRad * static_cast<float>(c.bendDirection >= 0 ? 1 : -1);
    const float bendRad = bend * kConstraintDegRad;
    const float parentAngle =
        ConstraintAtan2(ty, tx) - ConstraintAtan2(l2 * std::sin(bendRad), l1 + l2 * std::cos(bendRad));
    const float nowParent = ConstraintAtan2(cy, cx), nowBend = ConstraintAtan2(tipY - cy, tipX - cx) - nowParent;
    // The child turns in the parent's space: mirrored when the parent is.
    const float mirror = first.ascaleX * first.ascaleY < 0 ? -1.0f : 1.0f;
    first.arotation += ConstraintWrap180(parentAngle - nowParent) * c.mix;
    child->arotation += ConstraintWrap180(bend - nowBend) * mirror * c.mix;
    UpdateBoneWorld(first);
    UpdateBoneWorld(*child);
}

void Skeleton::ApplyTransform(const TransformConstraint& c) {
    const TransformConstraintData& d = *c.data;
    const Bone& target = m_bones[static_cast<size_t>(d.target)];
    if (!target.active) return;
    for (int32_t index : d.bones) {
        Bone& b = m_bones[static_cast<size_t>(index)];
        if (!b.active) continue;
        if (d.local) {
            if (d.relative) {
                b.arotation += (target.arotation + d.offsetRotation) * c.mixRotate;
                b.ax += (target.ax + d.offsetX) * c.mixX;
                b.ay += (target.ay + d.offsetY) * c.mixY;
                b.ascaleX *= (target.ascaleX - 1 + d.offsetScaleX) * c.mixScaleX + 1;
                b.ascaleY *= (target.ascaleY - 1 + d.offsetScaleY) * c.mixScaleY + 1;
                b.ashearY += (target.ashearY + d.offsetShearY) * c.mixShearY;
            } else {
                b.arotation += ConstraintWrap180(target.arotation - b.arotation + d.offsetRotation) * c.mixRotate;
                b.ax += (target.ax - b.ax + d.offsetX) * c.mixX;
                b.ay += (target.ay - b.ay + d.offsetY) * c.mixY;
                if (b.ascaleX != 0) b.ascaleX += (target.ascaleX - b.ascaleX + d.offsetScaleX) * c.mixScaleX;
                if (b.ascaleY != 0) b.ascaleY += (target.ascaleY - b.ascaleY + d.offsetScaleY) * c.mixScaleY;
                b.ashearY += ConstraintWrap180(target.ashearY - b.ashearY + d.offsetShearY) * c.mixShearY;
            }
            UpdateBoneWorld(b);
            continue;
        }
        // World space: the bone's axes and position move toward (or by) the target's.
        const float targetRot = ConstraintAtan2(target.c, target.a);
        if (c.mixRotate != 0) {
            const float turn = d.relative ? targetRot + d.offsetRotation
                                          : ConstraintWrap180(targetRot - ConstraintAtan2(b.c, b.a) + d.offsetRotation);
            TurnAxes(b, turn * c.mixRotate);
        }
        if (c.mixX != 0 || c.mixY != 0) {
            float tx, ty;
            target.LocalToWorld(d.offsetX, d.offsetY, &tx, &ty);
            b.worldX += (d.relative ? tx : tx - b.worldX) * c.mixX;
            b.worldY += (d.relative ? ty : ty - b.worldY) * c.mixY;
        }
        const float tsx = std::sqrt(target.a * target.a + target.c * target.c);
        const float tsy = std::sqrt(target.b * target.b + target.d * target.d);
        if (c.mixScaleX != 0) {
            const float s = std::sqrt(b.a * b.a + b.c * b.c);
            const float k = d.relative ? (tsx - 1 + d.offsetScaleX) * c.mixScaleX + 1
                            : s > 0.00001f ? (s + (tsx - s + d.offsetScaleX) * c.mixScaleX) / s : 1;
            b.a *= k, b.c *= k;
        }
        if (c.mixScaleY != 0) {
            const float s = std::sqrt(b.b * b.b + b.d * b.d);
            const float k = d.relative ? (tsy - 1 + d.offsetScaleY) * c.mixScaleY + 1
                            : s > 0.00001f ? (s + (tsy - s + d.offsetScaleY) * c.mixScaleY) / s : 1;
            b.b *= k, b.d *= k;
        }
        if (c.mixShearY != 0) {
            // The angle from the X axis to the Y axis, moved toward the target's.
            const float by = ConstraintAtan2(b.d, b.b), bx = ConstraintAtan2(b.c, b.a);
            const float targetShear = ConstraintAtan2(target.d, target.b) - targetRot;
            const float turn = d.relative ? ConstraintWrap180(targetShear - 90) + d.offsetShearY
                                          : ConstraintWrap180(targetShear - (by - bx)) + d.offsetShearY;
            const float r = (by + turn * c.mixShearY) * kConstraintDegRad, s = std::sqrt(b.b * b.b + b.d * b.d);
            b.b = std::cos(r) * s, b.d = std::sin(r) * s;
        }
        UpdateBoneApplied(b);
    }
}

}  // namespace skel
