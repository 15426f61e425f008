// animation_state.h - playing animations on tracks: each track has a current entry that may be
// cross-fading from the entry it replaced, durations of the cross-fades come from the mix table,
// and a listener hears entries start, end and complete and the keyed events as they pass.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "draw/skeleton/kit/animation.h"

namespace skel {

// Cross-fade durations between pairs of animations (seconds), `defaultMix` for other pairs.
class AnimationStateData {
public:
    explicit AnimationStateData(const SkeletonData* data) : m_data(data) {}
    const SkeletonData& Data() const { return *m_data; }
    float defaultMix = 0;
    void SetMix(const Animation* from, const Animation* to, float duration);
    // False when either name is unknown.
    bool SetMix(const std::string& from, const std::string& to, float duration);
    float GetMix(const Animation* from, const Animation* to) const;
    const std::map<std::pair<const Animation*, const Animation*>, float>& Entries() const { return m_mix; }

private:
    const SkeletonData* m_data;
    std::map<std::pair<const Animation*, const Animation*>, float> m_mix;
};

enum class EventKind : int32_t { Start = 0, Interrupt = 1, End = 2, Complete = 3, Dispose = 4, Event = 5 };

class TrackEntry {
public:
    const Animation* animation = nullptr;
    int32_t trackIndex = 0;
    bool loop = false;
    float trackTime = 0;
    float animationLast = -1;  // the track time of the last application; -1 before the first
    float mixTime = 0, mixDuration = 0;
    float alpha = 1;
    float eventThreshold = 0, attachmentThreshold = 0, drawOrderThreshold = 0;
    std::unique_ptr<TrackEntry> mixingFrom;
};

class AnimationState;
using AnimationListener = void (*)(AnimationState* state, EventKind kind, TrackEntry* entry, const Event* event);

class AnimationState {
public:
    explicit AnimationState(const AnimationStateData* data) : m_data(data) {}
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void* rendererObject = nullptr;
    AnimationListener listener = nullptr;
    float timeScale = 1;

    // Replaces the track's entry, cross-fading from it by the mix table's duration.
    TrackEntry* SetAnimation(int32_t track, const Animation* animation, bool loop);
    TrackEntry* SetAnimation(int32_t track, const std::string& name, bool loop);
    void ClearTrack(int32_t track);
    // Advances every track by `delta` seconds (negative plays backwards).
    void Update(float delta);
    // Poses the skeleton from every track, lowest first, and tells the listener the passed events.
    void Apply(Skeleton& skeleton);
    TrackEntry* GetCurrent(int32_t track) const;
    int32_t TrackCount() const { return static_cast<int32_t>(m_tracks.size()); }
    const AnimationStateData& Data() const { return *m_data; }

private:
    void ApplyFrom(TrackEntry* from, Skeleton& skeleton, float mix, MixBlend blend, float alpha);
    void Tell(EventKind kind, TrackEntry* entry, const Event* event = nullptr);
    // Ends and disposes an entry (with what it was mixing from); freed when no listener call runs.
    void Retire(std::unique_ptr<TrackEntry> entry);

    const AnimationStateData* m_data;
    std::vector<std::unique_ptr<TrackEntry>> m_tracks;
    std::vector<std::unique_ptr<TrackEntry>> m_retired;
    std::vector<Event> m_events;
    std::vector<std::pair<TrackEntry*, size_t>> m_told;  // entry and the end of its events
    // Animations that left the lowest track: what they keyed returns to setup at the next apply.
    std::vector<const Animation*> m_leftTrack0;
    int32_t m_telling = 0;
};

}  // namespace skel
