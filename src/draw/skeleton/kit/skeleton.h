// skeleton.h - a posed skeleton: bones with local values and world transforms, slots with their
// colour and attachment, the draw order and the active skin. Many skeletons share one data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "draw/skeleton/kit/skeleton_data.h"

namespace skel {

// Whether the world's y axis points down (set before skeletons are posed; flips world y).
void Skeleton_SetYDown(bool down);
bool Skeleton_YDown();

class Bone {
public:
    Bone(const BoneData* data, int32_t parentIndex) : parent(parentIndex), m_data(data) { SetToSetupPose(); }
    const BoneData& Data() const { return *m_data; }
    void SetToSetupPose();

    int32_t parent;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    // World transform: (a, c) is the world X axis, (b, d) the Y axis.
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
    bool active = true;

    float WorldRotationX() const;
    float WorldRotationY() const;
    float WorldScaleX() const;
    float WorldScaleY() const;
    // A point of the bone's space in the world.
    void LocalToWorld(float lx, float ly, float* wx, float* wy) const {
        *wx = a * lx + b * ly + worldX;
        *wy = c * lx + d * ly + worldY;
    }

private:
    const BoneData* m_data;
};

class Slot {
public:
    Slot(const SlotData* data, Bone* bone) : m_data(data), m_bone(bone) {}
    const SlotData& Data() const { return *m_data; }
    Bone& GetBone() const { return *m_bone; }
    Attachment* GetAttachment() const { return m_attachment; }
    // Changing the attachment drops the deform of the previous one.
    void SetAttachment(Attachment* attachment);

    Color color;
    Color dark{0, 0, 0, 0};
    bool hasDark = false;
    std::vector<float> deform;  // replaces the vertices of the current vertex attachment when not empty

private:
    const SlotData* m_data;
    Bone* m_bone;
    Attachment* m_attachment = nullptr;
};

class Skeleton {
public:
    explicit Skeleton(const SkeletonData* data);
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    const SkeletonData& Data() const { return *m_data; }
    std::vector<Bone>& Bones() { return m_bones; }
    const std::vector<Bone>& Bones() const { return m_bones; }
    std::vector<Slot>& Slots() { return m_slots; }
    const std::vector<Slot>& Slots() const { return m_slots; }
    // Slot indexes in the order they are drawn (first drawn first).
    std::vector<int32_t>& DrawOrder() { return m_drawOrder; }
    const std::vector<int32_t>& DrawOrder() const { return m_drawOrder; }

    void UpdateWorldTransform();
    void SetToSetupPose();
    void SetBonesToSetupPose();
    void SetSlotsToSetupPose();

    Bone* FindBone(const std::string& name);
    Slot* FindSlot(const std::string& name);
    int32_t FindSlotIndex(const std::string& name) const;
    // The active skin, then the default skin.
    Attachment* GetAttachment(int32_t slot, const std::string& name) const;
    // False when no skin has that name; an empty name removes the skin. Slots keep their
    // attachments except those the old skin gave, which the new one replaces when it has them
    // (all slots take the new skin's setup attachments when there was no skin).
    bool SetSkin(const std::string& name);
    void SetSkin(Skin* skin);
    Skin* GetSkin() const { return m_skin; }

    float x = 0, y = 0, scaleX = 1, scaleY = 1;
    Color color;

private:
    const SkeletonData* m_data;
    std::vector<Bone> m_bones;
    std::vector<Slot> m_slots;
    std::vector<int32_t> m_drawOrder;
    Skin* m_skin = nullptr;
};

}  // namespace skel
