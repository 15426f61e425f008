// skeleton_data.h - the setup of a skeleton as read from its JSON description: bones, slots, skins
// with their attachments, events and animations. Shared (read-only) by every posed skeleton.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "draw/skeleton/kit/attachments.h"

namespace skel {

class Animation;

enum class Inherit : int32_t { Normal, OnlyTranslation, NoRotationOrReflection, NoScale, NoScaleOrReflection };
enum class BlendMode : int32_t { Normal = 0, Additive = 1, Multiply = 2, Screen = 3 };

struct BoneData {
    int32_t index = 0;
    std::string name;
    int32_t parent = -1;
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    Inherit inherit = Inherit::Normal;
    bool skinRequired = false;
};

// Constraints run in `order` across their kinds, each after the bones it reads are posed.
struct IkConstraintData {
    std::string name;
    int32_t order = 0;
    bool skinRequired = false;  // runs only while a skin listing it is active
    std::vector<int32_t> bones;  // one, or a parent and its child
    int32_t target = 0;
    float mix = 1, softness = 0;
    int32_t bendDirection = 1;
    bool compress = false, stretch = false, uniform = false;
};

struct TransformConstraintData {
    std::string name;
    int32_t order = 0;
    bool skinRequired = false;  // runs only while a skin listing it is active
    std::vector<int32_t> bones;
    int32_t target = 0;
    float mixRotate = 1, mixX = 1, mixY = 1, mixScaleX = 1, mixScaleY = 1, mixShearY = 1;
    float offsetRotation = 0, offsetX = 0, offsetY = 0, offsetScaleX = 0, offsetScaleY = 0, offsetShearY = 0;
    bool local = false, relative = false;
};

enum class PositionMode : int32_t { Fixed, Percent };
enum class SpacingMode : int32_t { Length, Fixed, Percent, Proportional };
enum class RotateMode : int32_t { Tangent, Chain, ChainScale };

struct PathConstraintData {
    std::string name;
    int32_t order = 0;
    bool skinRequired = false;  // runs only while a skin listing it is active
    std::vector<int32_t> bones;
    int32_t target = 0;  // a slot showing a path attachment
    PositionMode positionMode = PositionMode::Percent;
    SpacingMode spacingMode = SpacingMode::Length;
    RotateMode rotateMode = RotateMode::Tangent;
    float offsetRotation = 0, position = 0, spacing = 0, mixRotate = 1, mixX = 1, mixY = 1;
};

struct SlotData {
    int32_t index = 0;
    std::string name;
    int32_t bone = 0;
    Color color;
    bool hasDark = false;
    Color dark{0, 0, 0, 0};
    bool hasAttachment = false;
    std::string attachmentName;
    BlendMode blend = BlendMode::Normal;
};

struct EventData {
    std::string name;
    int32_t intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    std::string audioPath;
    float volume = 1, balance = 0;
};

class Skin {
public:
    explicit Skin(std::string name) : m_name(std::move(name)) {}
    const std::string& Name() const { return m_name; }
    // Takes ownership; a second attachment under the same slot and name replaces the first.
    void SetAttachment(int32_t slot, const std::string& name, std::unique_ptr<Attachment> attachment);
    Attachment* GetAttachment(int32_t slot, const std::string& name) const;
    // Every (slot, name, attachment) in slot order.
    const std::map<std::pair<int32_t, std::string>, std::unique_ptr<Attachment>>& Attachments() const {
        return m_attachments;
    }
    std::vector<int32_t> bones;  // bones this skin makes active
    std::vector<int32_t> ikConstraints, transformConstraints, pathConstraints;  // constraints it makes active

private:
    std::string m_name;
    std::map<std::pair<int32_t, std::string>, std::unique_ptr<Attachment>> m_attachments;
};

class SkeletonData {
public:
    SkeletonData();
    ~SkeletonData();
    std::string hash, version, imagesPath, audioPath;
    float x = 0, y = 0, width = 0, height = 0, fps = 30;
    std::vector<BoneData> bones;
    std::vector<SlotData> slots;
    std::vector<std::unique_ptr<Skin>> skins;
    Skin* defaultSkin = nullptr;
    std::vector<std::unique_ptr<EventData>> events;
    std::vector<std::unique_ptr<Animation>> animations;
    std::vector<IkConstraintData> ikConstraints;
    std::vector<TransformConstraintData> transformConstraints;
    std::vector<PathConstraintData> pathConstraints;

    int32_t FindBone(const std::string& name) const;
    int32_t FindSlot(const std::string& name) const;
    Skin* FindSkin(const std::string& name) const;
    EventData* FindEvent(const std::string& name) const;
    Animation* FindAnimation(const std::string& name) const;
};

}  // namespace skel
