// skeleton_instance.h - CSkeletonInstance, the animation state of one instance showing a skeleton
// sprite (or of a temporary pose made for drawing): the posed skeleton, its tracks and mix table,
// its bounds, the engine frame last applied, custom attachments made from sprites, and the
// collision tests on its bounding-box polygons. It is the instance's skeleton pose.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "draw/skeleton/kit/animation_state.h"
#include "draw/skeleton/kit/atlas.h"
#include "draw/skeleton/kit/bounds.h"
#include "runtime/instance/instance_services.h"

class CInstance;
class CSprite;
class CSkeletonSprite;

class CSkeletonInstance final : public ISkeletonPose {
public:
    explicit CSkeletonInstance(const CSkeletonSprite* sprite);
    ~CSkeletonInstance() override;
    CSkeletonInstance(const CSkeletonInstance&) = delete;
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

    // The same sprite, animation, skin, custom attachments, slot attachments, mixes and pose.
    void CopyFrom(const CSkeletonInstance& other);

    // ---- animation ----
    void SetAnimation(const char* name);
    bool SetAnimationOnTrack(const char* name, int32_t track);
    void ClearTrack(int32_t track);
    std::string GetAnimationName(int32_t track) const;
    void SetMix(const char* from, const char* to, float duration);
    float GetDuration(const char* name) const;
    int32_t GetFrames(const char* name) const;
    float GetFrameCount(const CSprite* sprite, int32_t track) const;
    float GetFrame(int32_t track) const;
    void SetFrame(int32_t track, float frame);

    // ---- pose ----
    // Applies the animation at engine frame `frame` and places the skeleton; `inst` (may be null)
    // gets "Animation Update" before the world transforms are computed.
    void Update(float frame, float x, float y, float xscale, float yscale, float angle, CInstance* inst,
                const CSprite* sprite);
    void UpdateByTime(float time, float x, float y, float xscale, float yscale, float angle);

    // ---- skins, attachments, slots, bones ----
    void SetSkin(const char* name);
    std::string GetSkinName() const;
    std::string GetAttachmentName(const char* slot) const;
    bool SetAttachment(const char* slot, const char* attachment, bool customOnly);
    const char* HasAttachment(const char* slot, const char* attachment) const;
    void CreateAttachment(const char* name, const CSprite* sprite, int32_t frame, float xoffset, float yoffset,
                          float xscale, float yscale, float rotation, uint32_t colour, float alpha);
    float GetSlotAlpha(const char* slot) const;
    int64_t GetSlotColour(const char* slot) const;
    void SetSlotColourRGB(const char* slot, uint32_t colour);
    void SetSlotAlpha(const char* slot, float alpha);
    bool GetBoneData(const char* bone, int32_t map) const;
    bool GetBoneState(const char* bone, int32_t map) const;
    bool SetBoneData(const char* bone, int32_t map);
    bool SetBoneState(const char* bone, int32_t map);
    void ListSlots(int32_t list) const;

    // ---- collisions (each updates first) ----
    bool GetBoundingBox(float frame, float x, float y, float xscale, float yscale, float angle, InstanceBox* out);
    bool CollidePoint(float frame, float x, float y, float xscale, float yscale, float angle, float px, float py);
    bool CollideLine(float frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                     float x2, float y2);
    bool CollideRectangle(float frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                          float x2, float y2);
    bool CollideEllipse(float frame, float x, float y, float xscale, float yscale, float angle, int32_t l, int32_t t,
                        int32_t r, int32_t b);
    bool CollideSkeleton(float frame, float x, float y, float xscale, float yscale, float angle,
                         CSkeletonInstance* other, float otherFrame, float ox, float oy, float oxscale, float oyscale,
                         float oangle);
    bool CollideMask(float frame, float x, float y, float xscale, float yscale, float angle, const CSprite* sprite,
                     int32_t frameIndex, InstanceBox rect, float sx, float sy, float sxscale, float syscale,
                     float sangle);

    // ---- ISkeletonPose ----
    ISkeletonPose* Copy() const override;
    // While skeleton code is running (a SkeletonPoseUse is held) the pose is kept until it returns.
    void Release() override;
    float FramePosition() const override { return m_frame; }
    void SetFramePosition(float frame) override { m_frame = frame; }
    bool BoundingBox(CInstance* inst, InstanceBox* out, float frame, float x, float y, float xscale, float yscale,
                     float angle) override;
    bool CollisionPoint(CInstance* inst, float px, float py) override;
    bool CollisionRectangle(CInstance* inst, float x1, float y1, float x2, float y2) override;
    bool CollisionLine(CInstance* inst, float x1, float y1, float x2, float y2) override;
    bool CollisionEllipse(CInstance* inst, float x1, float y1, float x2, float y2) override;
    bool CollisionSkeleton(CInstance* inst, ISkeletonPose* other, CInstance* otherInst) override;
    bool CollisionSprite(CInstance* inst, const IMaskSprite* sprite, const MaskPlacement& at) override;

    // ---- parts read by drawing and the built-ins ----
    skel::Skeleton* Skeleton() const { return m_skeleton.get(); }
    skel::SkeletonBounds* Bounds() const { return m_bounds.get(); }
    skel::AnimationState* State() const { return m_state.get(); }
    const CSkeletonSprite* Sprite() const { return m_sprite; }
    bool drawCollision = false;
    void ForceUpdate() { m_force = true; }

    // The kit's listener: user events become "Animation Event" on the current instance.
    static void OnAnimationEvent(skel::AnimationState* state, skel::EventKind kind, skel::TrackEntry* entry,
                                 const skel::Event* event);

private:
    void Init(const CSkeletonSprite* sprite);
    void Free();
    void UpdateBounds();
    // The instance's own pose arguments.
    bool UpdateFor(CInstance* inst);

    const CSkeletonSprite* m_sprite = nullptr;
    float m_frame = 0;
    int32_t m_direction = 0;
    bool m_force = false;
    float m_baseXScale = 1, m_baseYScale = 1;
    // The arguments of the last update (a repeat with equal ones does not pose again).
    float m_x = 0, m_y = 0, m_rootXScale = 0, m_rootYScale = 0, m_xSign = 0, m_ySign = 0, m_rotation = 0;
    bool m_posed = false;
    struct Custom {
        std::unique_ptr<skel::Atlas> atlas;
        std::unique_ptr<skel::RegionAttachment> attachment;
        const CSprite* sprite = nullptr;
        int32_t frame = 0;
    };
    std::vector<Custom> m_custom;
    std::unique_ptr<skel::Skeleton> m_skeleton;
    std::unique_ptr<skel::SkeletonBounds> m_bounds;
    const skel::Animation* m_track0 = nullptr;
    std::unique_ptr<skel::AnimationStateData> m_mix;
    std::unique_ptr<skel::AnimationState> m_state;
};

// Held while skeleton code works on poses and may run scripts ("Animation Update", "Animation
// Event"). A script may give up the pose being worked on (its instance changes sprite) or another
// one the code holds: poses released meanwhile are deleted only when the outermost use ends.
class SkeletonPoseUse {
public:
    SkeletonPoseUse();
    ~SkeletonPoseUse();
    SkeletonPoseUse(const SkeletonPoseUse&) = delete;
    SkeletonPoseUse& operator=(const SkeletonPoseUse&) = delete;
};

// Whether skeleton code is working on poses now (a SkeletonPoseUse is held).
bool Skeleton_PosesInUse();
// Keeps a sprite deleted by a script while skeleton code works on poses (a collision test may
// still read its masks) until that code is done.
void Skeleton_KeepUntilPosesDone(std::unique_ptr<CSprite> sprite);

// The highest animation track an instance may use: tracks are held in a list sized by the
// highest one set.
constexpr int32_t SKELETON_MAX_TRACK = 1023;

// The instance whose skeleton state is used and which receives the skeleton events (set around
// every draw and collision test of an instance).
CInstance* Skeleton_CurrentInstance();
void Skeleton_SetCurrentInstance(CInstance* inst);
