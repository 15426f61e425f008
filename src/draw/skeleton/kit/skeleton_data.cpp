// skeleton_data.cpp - lookups by name in the setup data and the skins' attachment maps.
#include "draw/skeleton/kit/skeleton_data.h"

#include "draw/skeleton/kit/animation.h"

namespace skel {

// Stores each skin's attachments in a map keyed by slot and name, and finds setup objects by name
// with linear scans in which the first match wins and a miss gives -1 or null. Pointers handed out
// remain owned by the skin or the data.
void Skin::SetAttachment(int32_t slot, const std::string& name, std::unique_ptr<Attachment> attachment) {
    m_attachments[{slot, name}] = std::move(attachment);
}

Attachment* Skin::GetAttachment(int32_t slot, const std::string& name) const {
    const auto it = m_attachments.find({slot, name});
    return it == m_attachments.end() ? nullptr : it->second.get();
}

// Defined here, where animation.h is included, because destroying the owned animations needs the
// complete type and the header only declares it.
SkeletonData::SkeletonData() = default;
SkeletonData::~SkeletonData() = default;

// Returns the index stored in the entry, which Skeleton uses on its own bone array, so it must
// match the entry's position.
int32_t SkeletonData::FindBone(const std::string& name) const {
    for (const BoneData& b : bones)
        if (b.name == name) return b.index;
    return -1;
}

int32_t SkeletonData::FindSlot(const std::string& name) const {
    for (const SlotData& s : slots)
        if (s.name == name) return s.index;
    return -1;
}

Skin* SkeletonData::FindSkin(const std::string& name) const {
    for (const auto& s : skins)
        if (s->Name() == name) return s.get();
    return nullptr;
}

EventData* SkeletonData::FindEvent(const std::string& name) const {
    for (const auto& e : events)
        if (e->name == name) return e.get();
    return nullptr;
}

Animation* SkeletonData::FindAnimation(const std::string& name) const {
    for (const auto& a : animations)
        if (a->Name() == name) return a.get();
    return nullptr;
}

}  // namespace skel
