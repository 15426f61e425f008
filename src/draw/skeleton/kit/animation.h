// animation.h - animations and their timelines: keyed values over time for bones (rotate,
// translate, scale, shear), slots (colour, two-colour, attachment, deform), the draw order and
// events. Keys are linear, stepped or shaped by a cubic curve.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "draw/skeleton/kit/skeleton.h"

namespace skel {

struct Event {
    const EventData* data = nullptr;
    float time = 0;
    int32_t intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    bool hasString = false;
    float volume = 1, balance = 0;
};

// Setup: the property was put to its setup value and each application adds its weighted
// difference from setup (the lowest track, so that cross-fades interpolate). Replace: moves the
// current value toward the keyed one by alpha (higher tracks).
enum class MixBlend { Setup, Replace };

class Timeline {
public:
    virtual ~Timeline() = default;
    // Puts what this timeline keys back to the setup values (before a Setup blend).
    virtual void Reset(Skeleton& skeleton) const { (void)skeleton; }
    // `attachments`: attachment and draw-order keys apply (they do not blend).
    virtual void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event>* events, float alpha,
                       MixBlend blend, bool attachments) const = 0;
    std::vector<float> times;
    // The key at or before `time`; -1 before the first.
    int32_t Search(float time) const;
};

enum CurveKind : uint8_t { CURVE_LINEAR = 0, CURVE_STEPPED = 1, CURVE_BEZIER = 2 };

// Timelines of numbers: `channels` values per key, each key's curve shaping the way to the next.
class CurveTimeline : public Timeline {
public:
    explicit CurveTimeline(int32_t channels) : channels(channels) {}
    int32_t channels;
    std::vector<float> values;        // keys x channels
    std::vector<uint8_t> curves;      // per key
    std::vector<float> bezier;        // per key and channel: cx1, cy1, cx2, cy2 in (time, value) units
    // Grows the key arrays for a new key.
    void AddKey(float time, const float* keyValues);
    float Value(int32_t key, int32_t channel, float time) const;
};

enum class BoneProperty { Rotate, X, Y, ScaleX, ScaleY, ShearX, ShearY };

class BoneTimeline final : public CurveTimeline {
public:
    BoneTimeline(int32_t bone, std::vector<BoneProperty> properties)
        : CurveTimeline(static_cast<int32_t>(properties.size())), bone(bone), properties(std::move(properties)) {}
    int32_t bone;
    std::vector<BoneProperty> properties;
    void Reset(Skeleton& skeleton) const override;
    void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event>* events, float alpha, MixBlend blend,
               bool attachments) const override;
};

enum class ColorChannel { R, G, B, A, DarkR, DarkG, DarkB };

class ColorTimeline final : public CurveTimeline {
public:
    ColorTimeline(int32_t slot, std::vector<ColorChannel> channelList)
        : CurveTimeline(static_cast<int32_t>(channelList.size())), slot(slot), channelList(std::move(channelList)) {}
    int32_t slot;
    std::vector<ColorChannel> channelList;
    void Reset(Skeleton& skeleton) const override;
    void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event>* events, float alpha, MixBlend blend,
               bool attachments) const override;
};

class AttachmentTimeline final : public Timeline {
public:
    explicit AttachmentTimeline(int32_t slot) : slot(slot) {}
    int32_t slot;
    std::vector<std::string> names;
    std::vector<uint8_t> hasName;  // 0: the key empties the slot
    void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event>* events, float alpha, MixBlend blend,
               bool attachments) const override;
};

class DeformTimeline final : public CurveTimeline {
public:
    DeformTimeline(int32_t slot, const VertexAttachment* attachment) : CurveTimeline(1), slot(slot), attachment(attachment) {}
    int32_t slot;
    const VertexAttachment* attachment;
    std::vector<std::vector<float>> frames;  // per key: full vertices (unweighted) or offsets (weighted)
    void Reset(Skeleton& skeleton) const override;
    void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event>* events, float alpha, MixBlend blend,
               bool attachments) const override;

private:
    bool Shows(const Slot& slot) const;
};

class DrawOrderTimeline final : public Timeline {
public:
    std::vector<std::vector<int32_t>> orders;  // per key: slot indexes in draw order; empty = setup
    void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event>* events, float alpha, MixBlend blend,
               bool attachments) const override;
};

class EventTimeline final : public Timeline {
public:
    std::vector<Event> keyed;
    // Fires the keys with lastTime < key time <= time.
    void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event>* events, float alpha, MixBlend blend,
               bool attachments) const override;
};

// IK keys: mix and softness (curved), bend direction, compress and stretch (held from each key).
class IkConstraintTimeline final : public CurveTimeline {
public:
    explicit IkConstraintTimeline(int32_t constraint) : CurveTimeline(2), constraint(constraint) {}
    int32_t constraint;
    std::vector<int8_t> bendDirections;
    std::vector<uint8_t> compress, stretch;
    void Reset(Skeleton& skeleton) const override;
    void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event>* events, float alpha, MixBlend blend,
               bool attachments) const override;
};

// Transform-constraint mixes: rotate, x, y, scale x, scale y, shear y.
class TransformConstraintTimeline final : public CurveTimeline {
public:
    explicit TransformConstraintTimeline(int32_t constraint) : CurveTimeline(6), constraint(constraint) {}
    int32_t constraint;
    void Reset(Skeleton& skeleton) const override;
    void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event>* events, float alpha, MixBlend blend,
               bool attachments) const override;
};

enum class PathProperty { Position, Spacing, Mix };

// Path-constraint keys: the position, the spacing, or the mixes (rotate, x, y).
class PathConstraintTimeline final : public CurveTimeline {
public:
    PathConstraintTimeline(int32_t constraint, PathProperty property)
        : CurveTimeline(property == PathProperty::Mix ? 3 : 1), constraint(constraint), property(property) {}
    int32_t constraint;
    PathProperty property;
    void Reset(Skeleton& skeleton) const override;
    void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event>* events, float alpha, MixBlend blend,
               bool attachments) const override;
};

// What a bone inherits from its parent, switched at each key.
class InheritTimeline final : public Timeline {
public:
    explicit InheritTimeline(int32_t bone) : bone(bone) {}
    int32_t bone;
    std::vector<Inherit> modes;
    void Reset(Skeleton& skeleton) const override;
    void Apply(Skeleton& skeleton, float lastTime, float time, std::vector<Event>* events, float alpha, MixBlend blend,
               bool attachments) const override;
};

class Animation {
public:
    Animation(std::string name, float duration) : m_name(std::move(name)), m_duration(duration) {}
    const std::string& Name() const { return m_name; }
    float Duration() const { return m_duration; }
    std::vector<std::unique_ptr<Timeline>> timelines;

    void Reset(Skeleton& skeleton) const;
    // Poses the skeleton at `time` (seconds; wrapped when looping). `events` (may be null) gets
    // the keyed events passed since `lastTime` (-1 before the first application), across the loop.
    void Apply(Skeleton& skeleton, float lastTime, float time, bool loop, std::vector<Event>* events, float alpha,
               MixBlend blend, bool attachments) const;

private:
    std::string m_name;
    float m_duration;
};

// x - floor(x / m) * m for m > 0; x itself otherwise.
float Skeleton_Wrap(float x, float m);

}  // namespace skel
