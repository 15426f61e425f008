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

class Bone {
public:
    Bone(const BoneData* data, int32_t parentIndex) : parent(parentIndex), m_data(data) { SetToSetupPose(); }
    const BoneData& Data() const { return *m_data; }
    void SetToSetupPose();

    int32_t parent;
    // The local pose animations write.
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    Inherit inherit = Inherit::Normal;
    // The local values the world transform was made from (constraints change these, not the pose).
    float ax = 0, ay = 0, arotation = 0, ascaleX = 1, ascaleY = 1, ashearX = 0, ashearY = 0;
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

// Constraint state: the setup values from the data, changed by constraint timelines.
struct IkConstraint {
    explicit IkConstraint(const IkConstraintData* d) : data(d) { SetToSetupPose(); }
    void SetToSetupPose() {
        mix = data->mix, softness = data->softness, bendDirection = data->bendDirection;
        compress = data->compress, stretch = data->stretch;
    }
    const IkConstraintData* data;
    bool active = true;
    float mix = 1, softness = 0;
    int32_t bendDirection = 1;
    bool compress = false, stretch = false;
};

struct TransformConstraint {
    explicit TransformConstraint(const TransformConstraintData* d) : data(d) { SetToSetupPose(); }
    void SetToSetupPose() {
        mixRotate = data->mixRotate, mixX = data->mixX, mixY = data->mixY;
        mixScaleX = data->mixScaleX, mixScaleY = data->mixScaleY, mixShearY = data->mixShearY;
    }
    const TransformConstraintData* data;
    bool active = true;
    float mixRotate = 1, mixX = 1, mixY = 1, mixScaleX = 1, mixScaleY = 1, mixShearY = 1;
};

struct PathConstraint {
    explicit PathConstraint(const PathConstraintData* d) : data(d) { SetToSetupPose(); }
    void SetToSetupPose() {
        position = data->position, spacing = data->spacing;
        mixRotate = data->mixRotate, mixX = data->mixX, mixY = data->mixY;
    }
    const PathConstraintData* data;
    bool active = true;
    float position = 0, spacing = 0, mixRotate = 1, mixX = 1, mixY = 1;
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

    std::vector<IkConstraint>& IkConstraints() { return m_ik; }
    std::vector<TransformConstraint>& TransformConstraints() { return m_transform; }
    std::vector<PathConstraint>& PathConstraints() { return m_path; }

    // Poses every bone: local values, then the constraints in their order, each after what it reads.
    void UpdateWorldTransform();
    // One bone's world transform from its applied values and its parent's world transform.
    void UpdateBoneWorld(Bone& bone);
    // The applied values that give a bone's current world transform (after a constraint moved it).
    void UpdateBoneApplied(Bone& bone);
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
    std::vector<IkConstraint> m_ik;
    std::vector<TransformConstraint> m_transform;
    std::vector<PathConstraint> m_path;
    // Bones and constraints in the order they are updated: kind (0 bone, 1 ik, 2 transform, 3 path), index.
    std::vector<std::pair<uint8_t, int32_t>> m_updateCache;
    void BuildUpdateCache();
    void ParentMatrix(const Bone& bone, float* pa, float* pb, float* pc, float* pd) const;
    void ApplyIk(const IkConstraint& c);
    void ApplyTransform(const TransformConstraint& c);
    void ApplyPath(const PathConstraint& c);
    // Scratch of the path constraints, kept between frames so that posing does not allocate.
    std::vector<float> m_pathWorld, m_pathSamples, m_pathPoints;
};

}  // namespace skel
