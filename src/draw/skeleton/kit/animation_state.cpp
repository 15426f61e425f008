// animation_state.cpp - track entries, cross-fades and the listener calls.
#include "draw/skeleton/kit/animation_state.h"

#include <algorithm>
#include <cmath>

namespace skel {

void AnimationStateData::SetMix(const Animation* from, const Animation* to, float duration) {
    m_mix[{from, to}] = duration;
}

bool AnimationStateData::SetMix(const std::string& from, const std::string& to, float duration) {
    const Animation* a = m_data->FindAnimation(from);
    const Animation* b = m_data->FindAnimation(to);
    if (!a || !b) return false;
    SetMix(a, b, duration);
    return true;
}

float AnimationStateData::GetMix(const Animation* from, const Animation* to) const {
    const auto it = m_mix.find({from, to});
    return it == m_mix.end() ? defaultMix : it->second;
}

AnimationState::~AnimationState() {
    m_tracks.clear();
    m_retired.clear();
}

void AnimationState::Tell(EventKind kind, TrackEntry* entry, const Event* event) {
    if (!listener) return;
    ++m_telling;
    listener(this, kind, entry, event);
    if (--m_telling == 0) m_retired.clear();
}

void AnimationState::Retire(std::unique_ptr<TrackEntry> entry) {
    if (!entry) return;
    if (entry->mixingFrom) Retire(std::move(entry->mixingFrom));
    if (entry->trackIndex == 0 && std::find(m_leftTrack0.begin(), m_leftTrack0.end(), entry->animation) == m_leftTrack0.end())
        m_leftTrack0.push_back(entry->animation);
    Tell(EventKind::End, entry.get());
    Tell(EventKind::Dispose, entry.get());
    if (m_telling > 0) m_retired.push_back(std::move(entry));
}

TrackEntry* AnimationState::SetAnimation(int32_t track, const Animation* animation, bool loop) {
    if (track < 0 || !animation) return nullptr;
    if (static_cast<size_t>(track) >= m_tracks.size()) m_tracks.resize(static_cast<size_t>(track) + 1);
    auto entry = std::make_unique<TrackEntry>();
    entry->animation = animation;
    entry->trackIndex = track;
    entry->loop = loop;
    std::unique_ptr<TrackEntry>& slot = m_tracks[static_cast<size_t>(track)];
    if (slot) {
        std::unique_ptr<TrackEntry> previous = std::move(slot);
        // An interrupted cross-fade goes on from the entry being replaced only.
        if (previous->mixingFrom) Retire(std::move(previous->mixingFrom));
        Tell(EventKind::Interrupt, previous.get());
        entry->mixDuration = m_data->GetMix(previous->animation, animation);
        entry->mixingFrom = std::move(previous);
    }
    slot = std::move(entry);
    TrackEntry* current = slot.get();
    Tell(EventKind::Start, current);
    return current;
}

TrackEntry* AnimationState::SetAnimation(int32_t track, const std::string& name, bool loop) {
    return SetAnimation(track, m_data->Data().FindAnimation(name), loop);
}

void AnimationState::ClearTrack(int32_t track) {
    if (track < 0 || static_cast<size_t>(track) >= m_tracks.size()) return;
    Retire(std::move(m_tracks[static_cast<size_t>(track)]));
}

TrackEntry* AnimationState::GetCurrent(int32_t track) const {
    if (track < 0 || static_cast<size_t>(track) >= m_tracks.size()) return nullptr;
    return m_tracks[static_cast<size_t>(track)].get();
}

void AnimationState::Update(float delta) {
    delta *= timeScale;
    for (auto& slot : m_tracks) {
        TrackEntry* e = slot.get();
        if (!e) continue;
        // A finished cross-fade drops the entry faded from (after it was applied at least once).
        if (e->mixingFrom && e->mixTime >= e->mixDuration && e->mixingFrom->animationLast >= 0)
            Retire(std::move(e->mixingFrom));
        if (!slot) continue;
        const float d = e->animation->Duration();
        const float before = e->trackTime;
        e->trackTime += delta;
        if (e->mixingFrom) {
            e->mixingFrom->trackTime += delta;
            e->mixTime += delta;
        }
        if (d > 0 && delta > 0) {
            const bool completed = e->loop ? std::floor(e->trackTime / d) > std::floor(before / d)
                                           : before < d && e->trackTime >= d;
            if (completed) Tell(EventKind::Complete, e);
        }
    }
}

void AnimationState::ApplyFrom(TrackEntry* from, Skeleton& skeleton, float mix, MixBlend blend, float alpha) {
    const bool events = mix < from->eventThreshold;
    const bool attachments = mix < from->attachmentThreshold || mix < from->drawOrderThreshold;
    from->animation->Apply(skeleton, from->animationLast, from->trackTime, from->loop, events ? &m_events : nullptr,
                           alpha * (1 - mix), blend, attachments);
    from->animationLast = from->trackTime;
}

void AnimationState::Apply(Skeleton& skeleton) {
    m_events.clear();
    std::vector<std::pair<TrackEntry*, size_t>>& told = m_told;
    told.clear();
    for (size_t i = 0; i < m_tracks.size(); ++i) {
        TrackEntry* e = m_tracks[i].get();
        if (!e) continue;
        const MixBlend blend = i == 0 ? MixBlend::Setup : MixBlend::Replace;
        if (blend == MixBlend::Setup) {
            for (const Animation* a : m_leftTrack0) a->Reset(skeleton);
            m_leftTrack0.clear();
            e->animation->Reset(skeleton);
            if (e->mixingFrom) e->mixingFrom->animation->Reset(skeleton);
        }
        float mix = 1;
        if (e->mixingFrom) {
            mix = e->mixDuration > 0 ? std::min(1.0f, e->mixTime / e->mixDuration) : 1.0f;
            ApplyFrom(e->mixingFrom.get(), skeleton, mix, blend, e->mixingFrom->alpha);
            told.emplace_back(e->mixingFrom.get(), m_events.size());
        }
        e->animation->Apply(skeleton, e->animationLast, e->trackTime, e->loop, &m_events, e->alpha * mix, blend, true);
        e->animationLast = e->trackTime;
        told.emplace_back(e, m_events.size());
    }
    if (m_events.empty()) return;
    // The listener may change tracks: entries it ends are kept until every call returned. It may
    // also pose this state again (a draw from the event), which refills both lists: the ones told
    // here are taken out first.
    std::vector<Event> events;
    events.swap(m_events);
    std::vector<std::pair<TrackEntry*, size_t>> entries;
    entries.swap(told);
    ++m_telling;
    size_t at = 0;
    for (const auto& [entry, end] : entries)
        for (; at < end; ++at) Tell(EventKind::Event, entry, &events[at]);
    if (--m_telling == 0) m_retired.clear();
    // Keep the lists' room for the next frame when the listener queued nothing into them.
    events.clear();
    if (m_events.empty()) m_events.swap(events);
    entries.clear();
    if (m_told.empty()) m_told.swap(entries);
}

}  // namespace skel
