// skeleton.cpp - bone world transforms (parents first), setup pose, skins and slot lookups.
#include "draw/skeleton/kit/skeleton.h"

#include <cmath>

namespace skel {

namespace {

bool g_yDown = false;

constexpr float kDegRad = 3.14159265358979323846f / 180.0f;

float SkelCos(float deg) { return std::cos(deg * kDegRad); }
float SkelSin(float deg) { return std::sin(deg * kDegRad); }

// The bone's local matrix from rotation, scale and shear.
void LocalAxes(const Bone& bone, float* la, float* lb, float* lc, float* ld) {
    if (bone.shearX == 0 && bone.shearY == 0) {
        // Unsheared: the Y axis is the X axis turned a right angle (one sine and cosine).
        const float cs = SkelCos(bone.rotation), sn = SkelSin(bone.rotation);
        *la = cs * bone.scaleX;
        *lc = sn * bone.scaleX;
        *lb = -sn * bone.scaleY;
        *ld = cs * bone.scaleY;
        return;
    }
    const float rx = bone.rotation + bone.shearX, ry = bone.rotation + 90 + bone.shearY;
    *la = SkelCos(rx) * bone.scaleX;
    *lc = SkelSin(rx) * bone.scaleX;
    *lb = SkelCos(ry) * bone.scaleY;
    *ld = SkelSin(ry) * bone.scaleY;
}

}  // namespace

void Skeleton_SetYDown(bool down) { g_yDown = down; }
bool Skeleton_YDown() { return g_yDown; }

void Bone::SetToSetupPose() {
    x = m_data->x;
    y = m_data->y;
    rotation = m_data->rotation;
    scaleX = m_data->scaleX;
    scaleY = m_data->scaleY;
    shearX = m_data->shearX;
    shearY = m_data->shearY;
}

float Bone::WorldRotationX() const { return std::atan2(c, a) / kDegRad; }
float Bone::WorldRotationY() const { return std::atan2(d, b) / kDegRad; }
float Bone::WorldScaleX() const { return std::sqrt(a * a + c * c); }
float Bone::WorldScaleY() const { return std::sqrt(b * b + d * d); }

void Slot::SetAttachment(Attachment* attachment) {
    if (attachment == m_attachment) return;
    m_attachment = attachment;
    deform.clear();
}

Skeleton::Skeleton(const SkeletonData* data) : m_data(data) {
    m_bones.reserve(data->bones.size());
    for (const BoneData& b : data->bones) m_bones.emplace_back(&b, b.parent);
    m_slots.reserve(data->slots.size());
    for (const SlotData& s : data->slots) m_slots.emplace_back(&s, &m_bones[static_cast<size_t>(s.bone)]);
    SetToSetupPose();
}

void Skeleton::UpdateWorldTransform() {
    const float sx = scaleX, sy = g_yDown ? -scaleY : scaleY;
    for (Bone& bone : m_bones) {
        float la, lb, lc, ld;
        LocalAxes(bone, &la, &lb, &lc, &ld);
        if (bone.parent < 0) {
            bone.a = la * sx;
            bone.b = lb * sx;
            bone.c = lc * sy;
            bone.d = ld * sy;
            bone.worldX = bone.x * sx + x;
            bone.worldY = bone.y * sy + y;
            continue;
        }
        const Bone& p = m_bones[static_cast<size_t>(bone.parent)];
        bone.worldX = p.a * bone.x + p.b * bone.y + p.worldX;
        bone.worldY = p.c * bone.x + p.d * bone.y + p.worldY;
        // The parent's matrix as this bone inherits it.
        float pa = p.a, pb = p.b, pc = p.c, pd = p.d;
        switch (bone.Data().inherit) {
        case Inherit::Normal:
            break;
        case Inherit::OnlyTranslation:
            pa = sx, pb = 0, pc = 0, pd = sy;
            break;
        case Inherit::NoRotationOrReflection: {
            // Keep the parent's axis lengths, drop its turn (and any mirroring).
            const float psx = std::sqrt(p.a * p.a + p.c * p.c), psy = std::sqrt(p.b * p.b + p.d * p.d);
            pa = psx * (sx < 0 ? -1.0f : 1.0f), pb = 0, pc = 0, pd = psy * (sy < 0 ? -1.0f : 1.0f);
            break;
        }
        case Inherit::NoScale:
        case Inherit::NoScaleOrReflection: {
            const float lx = std::sqrt(p.a * p.a + p.c * p.c), ly = std::sqrt(p.b * p.b + p.d * p.d);
            pa = lx > 0 ? p.a / lx : 1, pc = lx > 0 ? p.c / lx : 0;
            pb = ly > 0 ? p.b / ly : 0, pd = ly > 0 ? p.d / ly : 1;
            if (bone.Data().inherit == Inherit::NoScaleOrReflection && pa * pd - pb * pc < 0) {
                // Only the parent's turn: rebuild the Y axis a right angle from X, mirrored as the skeleton is.
                const float flip = (sx < 0) != (sy < 0) ? -1.0f : 1.0f;
                pb = -pc * flip, pd = pa * flip;
            }
            break;
        }
        }
        bone.a = pa * la + pb * lc;
        bone.b = pa * lb + pb * ld;
        bone.c = pc * la + pd * lc;
        bone.d = pc * lb + pd * ld;
    }
}

void Skeleton::SetToSetupPose() {
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

void Skeleton::SetBonesToSetupPose() {
    for (Bone& b : m_bones) b.SetToSetupPose();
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
        slot.SetAttachment(d.hasAttachment ? GetAttachment(d.index, d.attachmentName) : nullptr);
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
    if (m_skin)
        if (Attachment* a = m_skin->GetAttachment(slot, name)) return a;
    return m_data->defaultSkin ? m_data->defaultSkin->GetAttachment(slot, name) : nullptr;
}

bool Skeleton::SetSkin(const std::string& name) {
    if (name.empty()) {
        SetSkin(nullptr);
        return true;
    }
    Skin* skin = m_data->FindSkin(name);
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
                if (slot.GetAttachment() != old.get()) continue;
                if (Attachment* a = skin->GetAttachment(key.first, key.second)) slot.SetAttachment(a);
            }
        } else {
            for (Slot& slot : m_slots) {
                const SlotData& d = slot.Data();
                if (!d.hasAttachment) continue;
                if (Attachment* a = skin->GetAttachment(d.index, d.attachmentName)) slot.SetAttachment(a);
            }
        }
    }
    m_skin = skin;
    // Bones a skin requires are active only while a skin listing them is.
    for (Bone& b : m_bones) b.active = !b.Data().skinRequired;
    if (skin)
        for (int32_t i : skin->bones)
            if (i >= 0 && static_cast<size_t>(i) < m_bones.size()) m_bones[static_cast<size_t>(i)].active = true;
}

}  // namespace skel
