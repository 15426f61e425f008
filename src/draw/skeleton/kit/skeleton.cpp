// skeleton.cpp - bone world transforms (parents first), setup pose, skins and slot lookups.
#include "draw/skeleton/kit/skeleton.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace skel {

namespace {

// Turns setup data into a posed skeleton. Values pass through three stages on each bone: the local
// pose, the applied copy that constraints may change, and the world matrix. The constructor fixes
// the order of bones and constraints once in m_updateCache, and UpdateWorldTransform replays that
// list, so pose or skin changes show in the world transforms only after it runs again. Skins
// supply the slots' attachments and decide which skin-required bones and constraints are active.
bool g_yDown = false;

// Multiply by it to turn degrees into radians, divide by it to go back; rotations and shears are
// kept in degrees throughout.
constexpr float kDegRad = 3.14159265358979323846f / 180.0f;

float SkelCos(float deg) { return std::cos(deg * kDegRad); }
float SkelSin(float deg) { return std::sin(deg * kDegRad); }

// The bone's local matrix from its applied rotation, scale and shear.
void LocalAxes(const Bone& bone, float* la, float* lb, float* lc, float* ld) {
    // (la, lc) is the X axis and (lb, ld) the Y axis. With rotation 90, scaleX 2 and scaleY 1, X
    // becomes about (0, 2) and Y about (-1, 0).
    if (bone.ashearX == 0 && bone.ashearY == 0) {
        // Unsheared: the Y axis is the X axis turned a right angle (one sine and cosine).
        const float cs = SkelCos(bone.arotation), sn = SkelSin(bone.arotation);
        *la = cs * bone.ascaleX;
        *lc = sn * bone.ascaleX;
        *lb = -sn * bone.ascaleY;
        *ld = cs * bone.ascaleY;
        return;
    }
    // Each axis gets its own angle: rotation 0 with shearY 30 leaves X at 0 degrees and puts Y at
    // 120.
    const float rx = bone.arotation + bone.ashearX, ry = bone.arotation + 90 + bone.ashearY;
    *la = SkelCos(rx) * bone.ascaleX;
    *lc = SkelSin(rx) * bone.ascaleX;
    *lb = SkelCos(ry) * bone.ascaleY;
    *ld = SkelSin(ry) * bone.ascaleY;
}

}  // namespace

// One flag serves all skeletons. ParentMatrix reads it on each call, so world transforms already
// computed keep the old direction until the next update.
void Skeleton_SetYDown(bool down) { g_yDown = down; }

void Bone::SetToSetupPose() {
    x = m_data->x;
    y = m_data->y;
    rotation = m_data->rotation;
    scaleX = m_data->scaleX;
    scaleY = m_data->scaleY;
    shearX = m_data->shearX;
    shearY = m_data->shearY;
    inherit = m_data->inherit;
}

// Angles come from the world axes in degrees, from -180 to 180: a = 0 and c = 2 give 90.
float Bone::WorldRotationX() const { return std::atan2(c, a) / kDegRad; }
float Bone::WorldRotationY() const { return std::atan2(d, b) / kDegRad; }
// Scales are axis lengths, so they are never negative and do not reveal mirroring.
float Bone::WorldScaleX() const { return std::sqrt(a * a + c * c); }
float Bone::WorldScaleY() const { return std::sqrt(b * b + d * d); }

void Slot::SetAttachment(Attachment* attachment) {
    // Setting the same attachment again keeps its deform, so a caller that wants the deform gone
    // must clear it itself.
    if (attachment == m_attachment) return;
    m_attachment = attachment;
    deform.clear();
}

// Slots keep pointers into m_bones, so the bones must all be in place before the slots are made,
// and the vector must not reallocate afterwards.
Skeleton::Skeleton(const SkeletonData* data) : m_data(data) {
    m_bones.reserve(data->bones.size());
    for (const BoneData& b : data->bones) m_bones.emplace_back(&b, b.parent);
    m_slots.reserve(data->slots.size());
    for (const SlotData& s : data->slots) m_slots.emplace_back(&s, &m_bones[static_cast<size_t>(s.bone)]);
    for (const IkConstraintData& c : data->ikConstraints) m_ik.emplace_back(&c);
    for (const TransformConstraintData& c : data->transformConstraints) m_transform.emplace_back(&c);
    for (const PathConstraintData& c : data->pathConstraints) m_path.emplace_back(&c);
    // With no skin set yet, constraints that require one start inactive.
    for (IkConstraint& c : m_ik) c.active = !c.data->skinRequired;
    for (TransformConstraint& c : m_transform) c.active = !c.data->skinRequired;
    for (PathConstraint& c : m_path) c.active = !c.data->skinRequired;
    BuildUpdateCache();
    SetToSetupPose();
}

// Gives the matrix a bone's local axes are multiplied by. A root gets just the skeleton's scale:
// scaleY 1 with y down yields (1, 0, 0, -1).
void Skeleton::ParentMatrix(const Bone& bone, float* oa, float* ob, float* oc, float* od) const {
    const float sx = scaleX, sy = g_yDown ? -scaleY : scaleY;
    if (bone.parent < 0) {
        *oa = sx, *ob = 0, *oc = 0, *od = sy;
        return;
    }
    const Bone& p = m_bones[static_cast<size_t>(bone.parent)];
    // The parent's matrix as this bone inherits it.
    float pa = p.a, pb = p.b, pc = p.c, pd = p.d;
    switch (bone.inherit) {
    case Inherit::Normal:
        break;
    case Inherit::OnlyTranslation:
        // The same matrix as a root's, so the parent affects only the position, which
        // UpdateBoneWorld works out separately.
        pa = sx, pb = 0, pc = 0, pd = sy;
        break;
    case Inherit::NoRotationOrReflection: {
        // Keep the parent's axis lengths, drop its turn (and any mirroring).
        const float psx = std::sqrt(p.a * p.a + p.c * p.c), psy = std::sqrt(p.b * p.b + p.d * p.d);
        // Lengths lose their sign, so the skeleton's own flips are put back here. A parent X axis
        // of (0, 2) with positive sx becomes (2, 0).
        pa = psx * (sx < 0 ? -1.0f : 1.0f), pb = 0, pc = 0, pd = psy * (sy < 0 ? -1.0f : 1.0f);
        break;
    }
    case Inherit::NoScale:
    case Inherit::NoScaleOrReflection: {
        const float lx = std::sqrt(p.a * p.a + p.c * p.c), ly = std::sqrt(p.b * p.b + p.d * p.d);
        // Divide each axis by its length to leave only direction: (0, 2) becomes (0, 1). An axis
        // of zero length falls back to the unit axis instead of dividing by zero.
        pa = lx > 0 ? p.a / lx : 1, pc = lx > 0 ? p.c / lx : 0;
        pb = ly > 0 ? p.b / ly : 0, pd = ly > 0 ? p.d / ly : 1;
        if (bone.inherit == Inherit::NoScaleOrReflection && pa * pd - pb * pc < 0) {
            // Only the parent's turn: rebuild the Y axis a right angle from X, mirrored as the skeleton is.
            const float flip = (sx < 0) != (sy < 0) ? -1.0f : 1.0f;
            pb = -pc * flip, pd = pa * flip;
        }
        break;
    }
    }
    *oa = pa, *ob = pb, *oc = pc, *od = pd;
}

// Reads the parent's world matrix as it stands, so the parent must have been updated first; the
// update cache guarantees that order.
void Skeleton::UpdateBoneWorld(Bone& bone) {
    float la, lb, lc, ld, pa, pb, pc, pd;
    LocalAxes(bone, &la, &lb, &lc, &ld);
    ParentMatrix(bone, &pa, &pb, &pc, &pd);
    if (bone.parent < 0) {
        // A root's matrix is diagonal, so pb and pc can be left out.
        bone.worldX = pa * bone.ax + x;
        bone.worldY = pd * bone.ay + y;
    } else {
        // The position follows the parent's full matrix whatever the bone inherits.
        const Bone& p = m_bones[static_cast<size_t>(bone.parent)];
        bone.worldX = p.a * bone.ax + p.b * bone.ay + p.worldX;
        bone.worldY = p.c * bone.ax + p.d * bone.ay + p.worldY;
    }
    // World matrix = inherited parent matrix x local matrix.
    bone.a = pa * la + pb * lc;
    bone.b = pa * lb + pb * ld;
    bone.c = pc * la + pd * lc;
    bone.d = pc * lb + pd * ld;
}

// The inverse of UpdateBoneWorld, using the same parent matrices: the position is undone with the
// parent's full matrix, the axes with the inherited one.
void Skeleton::UpdateBoneApplied(Bone& bone) {
    float pa, pb, pc, pd;
    ParentMatrix(bone, &pa, &pb, &pc, &pd);
    if (bone.parent < 0) {
        // A skeleton scale of zero cannot be undone, so the applied position becomes 0 rather than
        // infinite.
        bone.ax = pa != 0 ? (bone.worldX - x) / pa : 0;
        bone.ay = pd != 0 ? (bone.worldY - y) / pd : 0;
    } else {
        const Bone& p = m_bones[static_cast<size_t>(bone.parent)];
        const float det = p.a * p.d - p.b * p.c;
        // A parent with no area has no inverse; inv = 0 then makes ax and ay zero.
        const float inv = det != 0 ? 1 / det : 0, dx = bone.worldX - p.worldX, dy = bone.worldY - p.worldY;
        bone.ax = (dx * p.d - dy * p.b) * inv;
        bone.ay = (dy * p.a - dx * p.c) * inv;
    }
    const float pdet = pa * pd - pb * pc, pinv = pdet != 0 ? 1 / pdet : 0;
    // Local matrix = inverse(parent) x world.
    const float la = (pd * bone.a - pb * bone.c) * pinv, lb = (pd * bone.b - pb * bone.d) * pinv;
    const float lc = (pa * bone.c - pc * bone.a) * pinv, ld = (pa * bone.d - pc * bone.b) * pinv;
    const float det = la * ld - lb * lc;
    // Shear X is folded into the rotation, so the applied values may differ from those the bone
    // began with while describing the same matrix.
    bone.ashearX = 0;
    bone.ascaleX = std::sqrt(la * la + lc * lc);
    // An X axis this short has no dependable direction, so it is not used for the angle.
    if (bone.ascaleX > 0.0001f) {
        bone.arotation = std::atan2(lc, la) / kDegRad;
        // Any mirroring is carried by the Y scale.
        const float dot = la * lb + lc * ld;
        bone.ascaleY = std::sqrt(lb * lb + ld * ld) * (det < 0 ? -1.0f : 1.0f);
        // Measures how far Y is from a right angle to X. X = (1, 0) and Y = (-0.5, 0.866) give dot
        // -0.5 and det 0.866, so shear 30. For a mirrored bone both signs are turned, as the
        // negative Y scale already holds the flip.
        bone.ashearY = (det >= 0 ? std::atan2(-dot, det) : std::atan2(dot, -det)) / kDegRad;
    } else {
        bone.ascaleX = 0;
        bone.ascaleY = std::sqrt(lb * lb + ld * ld);
        bone.ashearY = 0;
        bone.arotation = 90 - std::atan2(ld, lb) / kDegRad;
    }
}

// Lists bones and constraints so that each runs after what it reads. With bones 0, 1, 2 in a chain
// and one IK constraint on bone 1 targeting bone 0, the list is bone 0, bone 1, the constraint,
// bone 2. A bone can appear more than once when constraints above it move it again.
void Skeleton::BuildUpdateCache() {
    m_updateCache.clear();
    const size_t n = m_bones.size();
    std::vector<uint8_t> sorted(n, 0);
    // A bone goes in after its parent.
    std::vector<int32_t> chain;
    const auto sortBone = [&](int32_t i) {
        // Walk up to the first sorted ancestor, then add downward.
        chain.clear();
        for (int32_t j = i; j >= 0 && !sorted[static_cast<size_t>(j)]; j = m_bones[static_cast<size_t>(j)].parent)
            chain.push_back(j);
        // The chain was collected from child to ancestor, so it is added in reverse to put parents
        // first.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            sorted[static_cast<size_t>(*it)] = 1;
            m_updateCache.emplace_back(0, *it);
        }
    };
    // The bones below a constrained bone are posed again after the constraint.
    const auto resetChildren = [&](const std::vector<int32_t>& constrained) {
        for (size_t i = 0; i < n; ++i) {
            // Constrained bones themselves stay sorted: another UpdateBoneWorld would recompute
            // them from their applied values after the constraint ran.
            if (std::find(constrained.begin(), constrained.end(), static_cast<int32_t>(i)) != constrained.end()) continue;
            for (int32_t p = m_bones[i].parent; p >= 0; p = m_bones[static_cast<size_t>(p)].parent)
                if (std::find(constrained.begin(), constrained.end(), p) != constrained.end()) {
                    sorted[i] = 0;
                    break;
                }
        }
    };
    std::vector<std::tuple<int32_t, uint8_t, int32_t>> constraints;  // order, kind, index
    for (size_t i = 0; i < m_ik.size(); ++i) constraints.emplace_back(m_ik[i].data->order, 1, static_cast<int32_t>(i));
    for (size_t i = 0; i < m_transform.size(); ++i)
        constraints.emplace_back(m_transform[i].data->order, 2, static_cast<int32_t>(i));
    for (size_t i = 0; i < m_path.size(); ++i) constraints.emplace_back(m_path[i].data->order, 3, static_cast<int32_t>(i));
    // Stable, so constraints with equal order keep the sequence they were added in: IK, transform,
    // path, and by index within a kind.
    std::stable_sort(constraints.begin(), constraints.end(),
                     [](const auto& l, const auto& r) { return std::get<0>(l) < std::get<0>(r); });
    for (const auto& [order, kind, index] : constraints) {
        (void)order;
        const std::vector<int32_t>* bones = nullptr;
        if (kind == 1) {
            const IkConstraintData& d = *m_ik[static_cast<size_t>(index)].data;
            sortBone(d.target);
            bones = &d.bones;
        } else if (kind == 2) {
            const TransformConstraintData& d = *m_transform[static_cast<size_t>(index)].data;
            sortBone(d.target);
            bones = &d.bones;
        } else {
            const PathConstraintData& d = *m_path[static_cast<size_t>(index)].data;
            // The target here is a slot index, not a bone index as in the other two kinds, so its
            // bone is looked up first.
            sortBone(m_data->slots[static_cast<size_t>(d.target)].bone);
            // A weighted path is placed by every bone of the skeleton it names.
            for (int32_t b = 0; b < static_cast<int32_t>(n); ++b) sortBone(b);
            bones = &d.bones;
        }
        // The bones to be changed must have a world transform before the constraint runs.
        for (int32_t b : *bones) sortBone(b);
        m_updateCache.emplace_back(kind, index);
        resetChildren(*bones);
    }
    // Adds what is left: bones no constraint needed, and those reset by the last constraints above
    // them.
    for (size_t i = 0; i < n; ++i) sortBone(static_cast<int32_t>(i));
}

void Skeleton::UpdateWorldTransform() {
    // Starting again from the local pose keeps last frame's constraint changes from piling up.
    for (Bone& b : m_bones) {
        b.ax = b.x, b.ay = b.y, b.arotation = b.rotation, b.ascaleX = b.scaleX, b.ascaleY = b.scaleY;
        b.ashearX = b.shearX, b.ashearY = b.shearY;
    }
    // Inactive constraints stay in the list and are skipped here, so a skin change needs no
    // rebuild. Bones are posed whether active or not.
    for (const auto& [kind, index] : m_updateCache) {
        const size_t i = static_cast<size_t>(index);
        switch (kind) {
        case 0: UpdateBoneWorld(m_bones[i]); break;
        case 1: if (m_ik[i].active) ApplyIk(m_ik[i]); break;
        case 2: if (m_transform[i].active) ApplyTransform(m_transform[i]); break;
        default: if (m_path[i].active) ApplyPath(m_path[i]); break;
        }
    }
}

void Skeleton::SetToSetupPose() {
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

// The active flags and the skeleton's own position and scale are left alone.
void Skeleton::SetBonesToSetupPose() {
    for (Bone& b : m_bones) b.SetToSetupPose();
    for (IkConstraint& c : m_ik) c.SetToSetupPose();
    for (TransformConstraint& c : m_transform) c.SetToSetupPose();
    for (PathConstraint& c : m_path) c.SetToSetupPose();
}

void Skeleton::SetSlotsToSetupPose() {
    m_drawOrder.resize(m_slots.size());
    for (size_t i = 0; i < m_slots.size(); ++i) {
        m_drawOrder[i] = static_cast<int32_t>(i);
        Slot& slot = m_slots[i];
        const SlotData& d = slot.Data();
        slot.color = d.color;
        slot.dark = d.dark;
        slot.hasDark = d.hasDark;
        // The name is looked up through the active skin first, so the result depends on the skin
        // set at this moment.
        slot.SetAttachment(d.hasAttachment ? GetAttachment(d.index, d.attachmentName) : nullptr);
        // Needed even after SetAttachment, which returns early and keeps the deform when the
        // attachment has not changed.
        slot.deform.clear();
    }
}

Bone* Skeleton::FindBone(const std::string& name) {
    const int32_t i = m_data->FindBone(name);
    return i < 0 ? nullptr : &m_bones[static_cast<size_t>(i)];
}

Slot* Skeleton::FindSlot(const std::string& name) {
    const int32_t i = m_data->FindSlot(name);
    return i < 0 ? nullptr : &m_slots[static_cast<size_t>(i)];
}

int32_t Skeleton::FindSlotIndex(const std::string& name) const { return m_data->FindSlot(name); }

Attachment* Skeleton::GetAttachment(int32_t slot, const std::string& name) const {
    // A name missing from the active skin falls through to the default skin; null means neither
    // has it.
    if (m_skin)
        if (Attachment* a = m_skin->GetAttachment(slot, name)) return a;
    return m_data->defaultSkin ? m_data->defaultSkin->GetAttachment(slot, name) : nullptr;
}

bool Skeleton::SetSkin(const std::string& name) {
    if (name.empty()) {
        // nullptr selects the Skin* overload, since a pointer conversion ranks above building a
        // std::string, so this does not call itself.
        SetSkin(nullptr);
        return true;
    }
    Skin* skin = m_data->FindSkin(name);
    // An unknown name leaves the current skin in place.
    if (!skin) return false;
    SetSkin(skin);
    return true;
}

void Skeleton::SetSkin(Skin* skin) {
    if (skin == m_skin) return;
    if (skin) {
        if (m_skin) {
            // Slots showing an attachment of the old skin take the new skin's of the same name.
            for (const auto& [key, old] : m_skin->Attachments()) {
                Slot& slot = m_slots[static_cast<size_t>(key.first)];
                // Compared by pointer, so a slot switched to some other attachment is left alone
                // even if its name matches.
                if (slot.GetAttachment() != old.get()) continue;
                if (Attachment* a = skin->GetAttachment(key.first, key.second)) slot.SetAttachment(a);
            }
        } else {
            for (Slot& slot : m_slots) {
                const SlotData& d = slot.Data();
                if (!d.hasAttachment) continue;
                // Asks the new skin directly, without the default skin fallback, so a slot it has
                // nothing for keeps what it shows.
                if (Attachment* a = skin->GetAttachment(d.index, d.attachmentName)) slot.SetAttachment(a);
            }
        }
    }
    // Assigned only now because the loop above still reads the old skin through m_skin.
    m_skin = skin;
    // Bones a skin requires are active only while a skin listing them is.
    for (Bone& b : m_bones) b.active = !b.Data().skinRequired;
    if (skin)
        for (int32_t i : skin->bones)
            if (i >= 0 && static_cast<size_t>(i) < m_bones.size()) m_bones[static_cast<size_t>(i)].active = true;
    // So are the constraints a skin requires.
    const auto activate = [](auto& list, const std::vector<int32_t>* listed) {
        // Flags are worked out afresh, which also switches off what only the previous skin had
        // enabled.
        for (auto& c : list) c.active = !c.data->skinRequired;
        if (listed)
            for (int32_t i : *listed)
                if (i >= 0 && static_cast<size_t>(i) < list.size()) list[static_cast<size_t>(i)].active = true;
    };
    activate(m_ik, skin ? &skin->ikConstraints : nullptr);
    activate(m_transform, skin ? &skin->transformConstraints : nullptr);
    activate(m_path, skin ? &skin->pathConstraints : nullptr);
}

}  // namespace skel
