// animation.cpp - key search, curve evaluation and the timelines' application to a skeleton.
#include "draw/skeleton/kit/animation.h"

#include <algorithm>
#include <cmath>

namespace skel {

namespace {

// A cubic curve coordinate at parameter s.
float CubicAt(float p0, float p1, float p2, float p3, float s) {
    const float r = 1 - s;
    return r * r * r * p0 + 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s * p3;
}

float Wrap180(float degrees) { return degrees - std::floor(degrees / 360.0f + 0.5f) * 360.0f; }

float& BoneField(Bone& b, BoneProperty p) {
    switch (p) {
    case BoneProperty::Rotate: return b.rotation;
    case BoneProperty::X: return b.x;
    case BoneProperty::Y: return b.y;
    case BoneProperty::ScaleX: return b.scaleX;
    case BoneProperty::ScaleY: return b.scaleY;
    case BoneProperty::ShearX: return b.shearX;
    case BoneProperty::ShearY: return b.shearY;
    }
    return b.x;
}

float BoneSetup(const BoneData& d, BoneProperty p) {
    switch (p) {
    case BoneProperty::Rotate: return d.rotation;
    case BoneProperty::X: return d.x;
    case BoneProperty::Y: return d.y;
    case BoneProperty::ScaleX: return d.scaleX;
    case BoneProperty::ScaleY: return d.scaleY;
    case BoneProperty::ShearX: return d.shearX;
    case BoneProperty::ShearY: return d.shearY;
    }
    return 0;
}

bool IsScale(BoneProperty p) { return p == BoneProperty::ScaleX || p == BoneProperty::ScaleY; }

float& ColorField(Slot& s, ColorChannel c) {
    switch (c) {
    case ColorChannel::R: return s.color.r;
    case ColorChannel::G: return s.color.g;
    case ColorChannel::B: return s.color.b;
    case ColorChannel::A: return s.color.a;
    case ColorChannel::DarkR: return s.dark.r;
    case ColorChannel::DarkG: return s.dark.g;
    case ColorChannel::DarkB: return s.dark.b;
    }
    return s.color.r;
}

float ColorSetup(const SlotData& d, ColorChannel c) {
    switch (c) {
    case ColorChannel::R: return d.color.r;
    case ColorChannel::G: return d.color.g;
    case ColorChannel::B: return d.color.b;
    case ColorChannel::A: return d.color.a;
    case ColorChannel::DarkR: return d.dark.r;
    case ColorChannel::DarkG: return d.dark.g;
    case ColorChannel::DarkB: return d.dark.b;
    }
    return 0;
}

// Blends one value: Setup adds the weighted difference from setup, Replace moves toward it.
void BlendValue(float* value, float setup, float target, float alpha, MixBlend blend, bool angle) {
    if (blend == MixBlend::Setup) {
        *value += (target - setup) * alpha;
        return;
    }
    const float delta = angle ? Wrap180(target - *value) : target - *value;
    *value += delta * alpha;
}

}  // namespace

float Skeleton_Wrap(float x, float m) { return m > 0 ? x - std::floor(x / m) * m : x; }

int32_t Timeline::Search(float time) const {
    const auto it = std::upper_bound(times.begin(), times.end(), time);
    return static_cast<int32_t>(it - times.begin()) - 1;
}

void CurveTimeline::AddKey(float time, const float* keyValues) {
    times.push_back(time);
    values.insert(values.end(), keyValues, keyValues + channels);
    curves.push_back(CURVE_LINEAR);
    bezier.resize(bezier.size() + static_cast<size_t>(channels) * 4, 0.0f);
}

float CurveTimeline::Value(int32_t key, int32_t channel, float time) const {
    const size_t k = static_cast<size_t>(key), ch = static_cast<size_t>(channel), n = static_cast<size_t>(channels);
    const float v0 = values[k * n + ch];
    if (k + 1 >= times.size() || curves[k] == CURVE_STEPPED) return v0;
    const float t0 = times[k], t1 = times[k + 1], v1 = values[(k + 1) * n + ch];
    if (t1 <= t0) return v1;
    if (curves[k] == CURVE_LINEAR) return v0 + (time - t0) / (t1 - t0) * (v1 - v0);
    const float* c = &bezier[(k * n + ch) * 4];
    // Solve x(s) = time by bisection (x rises from t0 to t1 for curves made by the tool).
    float lo = 0, hi = 1;
    for (int i = 0; i < 40; ++i) {
        const float mid = (lo + hi) / 2;
        if (CubicAt(t0, c[0], c[2], t1, mid) < time) lo = mid;
        else hi = mid;
    }
    return CubicAt(v0, c[1], c[3], v1, (lo + hi) / 2);
}

// ---- bones ----

void BoneTimeline::Reset(Skeleton& skeleton) const {
    Bone& b = skeleton.Bones()[static_cast<size_t>(bone)];
    for (BoneProperty p : properties) BoneField(b, p) = BoneSetup(b.Data(), p);
}

void BoneTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<Event>*, float alpha, MixBlend blend,
                         bool) const {
    Bone& b = skeleton.Bones()[static_cast<size_t>(bone)];
    if (!b.active) return;
    const int32_t key = Search(time);
    if (key < 0) return;
    for (size_t i = 0; i < properties.size(); ++i) {
        const BoneProperty p = properties[i];
        const float setup = BoneSetup(b.Data(), p);
        const float v = Value(key, static_cast<int32_t>(i), time);
        const float target = IsScale(p) ? setup * v : setup + v;
        BlendValue(&BoneField(b, p), setup, target, alpha, blend, p == BoneProperty::Rotate);
    }
}

// ---- slots ----

void ColorTimeline::Reset(Skeleton& skeleton) const {
    Slot& s = skeleton.Slots()[static_cast<size_t>(slot)];
    for (ColorChannel c : channelList) ColorField(s, c) = ColorSetup(s.Data(), c);
}

void ColorTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<Event>*, float alpha, MixBlend blend,
                          bool) const {
    Slot& s = skeleton.Slots()[static_cast<size_t>(slot)];
    const int32_t key = Search(time);
    if (key < 0) return;
    for (size_t i = 0; i < channelList.size(); ++i) {
        const ColorChannel c = channelList[i];
        BlendValue(&ColorField(s, c), ColorSetup(s.Data(), c), Value(key, static_cast<int32_t>(i), time), alpha, blend,
                   false);
        if (c >= ColorChannel::DarkR) s.hasDark = true;
    }
}

void AttachmentTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<Event>*, float, MixBlend blend,
                               bool attachments) const {
    if (!attachments) return;
    Slot& s = skeleton.Slots()[static_cast<size_t>(slot)];
    const int32_t key = Search(time);
    if (key < 0) {
        if (blend == MixBlend::Setup) {
            const SlotData& d = s.Data();
            s.SetAttachment(d.hasAttachment ? skeleton.GetAttachment(slot, d.attachmentName) : nullptr);
        }
        return;
    }
    const size_t k = static_cast<size_t>(key);
    s.SetAttachment(hasName[k] ? skeleton.GetAttachment(slot, names[k]) : nullptr);
}

bool DeformTimeline::Shows(const Slot& s) const {
    const Attachment* a = s.GetAttachment();
    if (a == attachment) return true;
    if (a && a->Type() == AttachmentType::Mesh) {
        const auto* mesh = static_cast<const MeshAttachment*>(a);
        return mesh->parentMesh == attachment && mesh->inheritDeform;
    }
    return false;
}

void DeformTimeline::Reset(Skeleton& skeleton) const {
    Slot& s = skeleton.Slots()[static_cast<size_t>(slot)];
    if (Shows(s)) s.deform.clear();
}

void DeformTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<Event>*, float alpha, MixBlend blend,
                           bool) const {
    Slot& s = skeleton.Slots()[static_cast<size_t>(slot)];
    if (!Shows(s)) return;
    const int32_t key = Search(time);
    if (key < 0) return;
    const bool weighted = !attachment->bones.empty();
    const size_t length = weighted ? attachment->vertices.size() / 3 * 2 : attachment->vertices.size();
    // The base a weighted mesh's offsets are added to is zero; an unweighted mesh's is its setup.
    const auto setupAt = [&](size_t i) { return weighted ? 0.0f : attachment->vertices[i]; };
    if (s.deform.size() != length) {
        s.deform.resize(length);
        for (size_t i = 0; i < length; ++i) s.deform[i] = setupAt(i);
    }
    const size_t k = static_cast<size_t>(key);
    // The curve is on the key's 0..1 progress (one channel holding 0 and 1).
    float f = 0;
    if (k + 1 < times.size() && curves[k] != CURVE_STEPPED) f = Value(key, 0, time);
    const std::vector<float>& a = frames[k];
    const std::vector<float>& b = k + 1 < frames.size() ? frames[k + 1] : frames[k];
    for (size_t i = 0; i < length; ++i) {
        const float va = i < a.size() ? a[i] : setupAt(i), vb = i < b.size() ? b[i] : setupAt(i);
        BlendValue(&s.deform[i], setupAt(i), va + (vb - va) * f, alpha, blend, false);
    }
}

void DrawOrderTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<Event>*, float, MixBlend blend,
                              bool attachments) const {
    if (!attachments) return;
    std::vector<int32_t>& order = skeleton.DrawOrder();
    const int32_t key = Search(time);
    const bool setup = key < 0 ? blend == MixBlend::Setup : orders[static_cast<size_t>(key)].empty();
    if (setup) {
        for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
        return;
    }
    if (key >= 0) order = orders[static_cast<size_t>(key)];
}

void EventTimeline::Apply(Skeleton&, float lastTime, float time, std::vector<Event>* events, float, MixBlend,
                          bool) const {
    if (!events || time < lastTime) return;
    for (size_t i = 0; i < times.size(); ++i)
        if (times[i] > lastTime && times[i] <= time) events->push_back(keyed[i]);
}

// ---- constraints ----

void IkConstraintTimeline::Reset(Skeleton& skeleton) const {
    skeleton.IkConstraints()[static_cast<size_t>(constraint)].SetToSetupPose();
}

void IkConstraintTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<Event>*, float alpha,
                                 MixBlend blend, bool) const {
    IkConstraint& c = skeleton.IkConstraints()[static_cast<size_t>(constraint)];
    const int32_t key = Search(time);
    if (key < 0) return;
    const IkConstraintData& d = *c.data;
    BlendValue(&c.mix, d.mix, Value(key, 0, time), alpha, blend, false);
    BlendValue(&c.softness, d.softness, Value(key, 1, time), alpha, blend, false);
    // The switches follow the stronger side of a blend.
    const size_t k = static_cast<size_t>(key);
    if (alpha >= 0.5f) {
        c.bendDirection = bendDirections[k];
        c.compress = compress[k] != 0;
        c.stretch = stretch[k] != 0;
    } else if (blend == MixBlend::Setup) {
        c.bendDirection = d.bendDirection, c.compress = d.compress, c.stretch = d.stretch;
    }
}

void TransformConstraintTimeline::Reset(Skeleton& skeleton) const {
    skeleton.TransformConstraints()[static_cast<size_t>(constraint)].SetToSetupPose();
}

void TransformConstraintTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<Event>*, float alpha,
                                        MixBlend blend, bool) const {
    TransformConstraint& c = skeleton.TransformConstraints()[static_cast<size_t>(constraint)];
    const int32_t key = Search(time);
    if (key < 0) return;
    const TransformConstraintData& d = *c.data;
    float* fields[6] = {&c.mixRotate, &c.mixX, &c.mixY, &c.mixScaleX, &c.mixScaleY, &c.mixShearY};
    const float setup[6] = {d.mixRotate, d.mixX, d.mixY, d.mixScaleX, d.mixScaleY, d.mixShearY};
    for (int32_t i = 0; i < 6; ++i) BlendValue(fields[i], setup[i], Value(key, i, time), alpha, blend, false);
}

void PathConstraintTimeline::Reset(Skeleton& skeleton) const {
    skeleton.PathConstraints()[static_cast<size_t>(constraint)].SetToSetupPose();
}

void PathConstraintTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<Event>*, float alpha,
                                   MixBlend blend, bool) const {
    PathConstraint& c = skeleton.PathConstraints()[static_cast<size_t>(constraint)];
    const int32_t key = Search(time);
    if (key < 0) return;
    const PathConstraintData& d = *c.data;
    switch (property) {
    case PathProperty::Position: BlendValue(&c.position, d.position, Value(key, 0, time), alpha, blend, false); break;
    case PathProperty::Spacing: BlendValue(&c.spacing, d.spacing, Value(key, 0, time), alpha, blend, false); break;
    case PathProperty::Mix:
        BlendValue(&c.mixRotate, d.mixRotate, Value(key, 0, time), alpha, blend, false);
        BlendValue(&c.mixX, d.mixX, Value(key, 1, time), alpha, blend, false);
        BlendValue(&c.mixY, d.mixY, Value(key, 2, time), alpha, blend, false);
        break;
    }
}

void InheritTimeline::Reset(Skeleton& skeleton) const {
    Bone& b = skeleton.Bones()[static_cast<size_t>(bone)];
    b.inherit = b.Data().inherit;
}

void InheritTimeline::Apply(Skeleton& skeleton, float, float time, std::vector<Event>*, float, MixBlend blend,
                            bool attachments) const {
    if (!attachments) return;
    Bone& b = skeleton.Bones()[static_cast<size_t>(bone)];
    const int32_t key = Search(time);
    if (key < 0) {
        if (blend == MixBlend::Setup) b.inherit = b.Data().inherit;
        return;
    }
    b.inherit = modes[static_cast<size_t>(key)];
}

// ---- animation ----

void Animation::Reset(Skeleton& skeleton) const {
    for (const auto& t : timelines) t->Reset(skeleton);
}

void Animation::Apply(Skeleton& skeleton, float lastTime, float time, bool loop, std::vector<Event>* events,
                      float alpha, MixBlend blend, bool attachments) const {
    std::vector<Event>* keyedEvents = events;
    float last = lastTime, now = time;
    if (loop && m_duration > 0) {
        now = Skeleton_Wrap(time, m_duration);
        last = lastTime < 0 ? lastTime : Skeleton_Wrap(lastTime, m_duration);
        if (events && lastTime >= 0 && time > lastTime &&
            std::floor(time / m_duration) > std::floor(lastTime / m_duration)) {
            // Across the loop: the keys to the end, then those from the start.
            for (const auto& t : timelines)
                if (dynamic_cast<const EventTimeline*>(t.get())) {
                    t->Apply(skeleton, last, m_duration, events, alpha, blend, attachments);
                    t->Apply(skeleton, -1, now, events, alpha, blend, attachments);
                }
            keyedEvents = nullptr;
        }
    }
    for (const auto& t : timelines) {
        if (!keyedEvents && dynamic_cast<const EventTimeline*>(t.get())) continue;
        t->Apply(skeleton, last, now, keyedEvents, alpha, blend, attachments);
    }
}

}  // namespace skel
