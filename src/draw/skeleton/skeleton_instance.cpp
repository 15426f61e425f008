// skeleton_instance.cpp - an instance's skeleton state: creation and copying, tracks and frames,
// the pose update that turns engine frames into the kit's seconds, and the "Animation Event" map.
#include "draw/skeleton/skeleton_instance.h"

#include <cmath>
#include <utility>
#include <vector>

#include "data/ds/ds_tables.h"
#include "datafile/frame_seams.h"
#include "datafile/game_header.h"
#include "draw/skeleton/skeleton_services.h"
#include "draw/skeleton/skeleton_sprite.h"
#include "draw/sprite/sprite.h"
#include "draw/sprite/sprite_draw.h"
#include "draw/sprite/sprite_table.h"
#include "runtime/instance/instance.h"
#include "runtime/support/console.h"
#include "runtime/support/seam_registry.h"

namespace {

// Drives one instance's skeleton pose through a third-party-style animation kit. Init builds the
// kit objects from the sprite's data, Update turns a change of engine frame into kit time, applies
// it, places the root bone and recomputes world transforms and bounds, and Free takes it all down
// again. User events fired by the kit while time advances reach OnAnimationEvent, which hands them
// to the current instance as a ds map. Scripts can run in the middle of this, so a global depth
// count held by SkeletonPoseUse postpones the deletion of poses and sprites. The services set
// through Skeleton_SetServices are tested for null before each call.
Seam<SkeletonServices> g_skeletonServices{"Skeleton_SetServices"};

// Depth of the SkeletonPoseUse scopes, and the poses released inside them.
int32_t g_poseUseDepth = 0;
std::vector<CSkeletonInstance*> g_releasedPoses;
std::vector<std::unique_ptr<CSprite>> g_deletedSprites;

// Zero counts as positive, so the result is 1 or -1 and the product of two signs in Update is
// never 0.
float SignOf(float v) { return v < 0 ? -1.0f : 1.0f; }

}  // namespace

void Skeleton_SetServices(const SkeletonServices& services) { g_skeletonServices = services; }

float Skeleton_Rate() {
    // Nothing raises this rate when it is zero or less, which is why GetFrame and SetFrame test
    // the rate before using it. The other branch falls back to 30 when there is no room speed
    // service or the speed is not positive.
    if (g_GameHeader.version2) return static_cast<float>(g_FrameTimer.GetFPS());
    const float speed = g_skeletonServices.roomSpeed ? g_skeletonServices.roomSpeed() : 0.0f;
    return speed > 0 ? speed : 30.0f;
}

// The current instance is stored by the sprite code, so sprites and skeletons share one value.
CInstance* Skeleton_CurrentInstance() { return Sprite_GetCurrentInstance(); }
void Skeleton_SetCurrentInstance(CInstance* inst) { Sprite_SetCurrentInstance(inst); }

SkeletonPoseUse::SkeletonPoseUse() { ++g_poseUseDepth; }

SkeletonPoseUse::~SkeletonPoseUse() {
    // Only the outermost scope cleans up; an inner one returns here because its caller may still
    // be using a released pose.
    if (--g_poseUseDepth > 0) return;
    // Deleting a pose runs no script, so no pose is released while the list is emptied.
    std::vector<CSkeletonInstance*> released;
    released.swap(g_releasedPoses);
    for (CSkeletonInstance* pose : released) delete pose;
    // Sprites go after the poses, because the destructor of a pose still calls DropPose on its
    // skeleton sprite.
    g_deletedSprites.clear();
}

bool Skeleton_PosesInUse() { return g_poseUseDepth > 0; }

// The list is emptied when an outermost SkeletonPoseUse ends, so a sprite handed over while none
// is held stays until the next one finishes.
void Skeleton_KeepUntilPosesDone(std::unique_ptr<CSprite> sprite) { g_deletedSprites.push_back(std::move(sprite)); }

CSkeletonInstance::CSkeletonInstance(const CSkeletonSprite* sprite) { Init(sprite); }

CSkeletonInstance::~CSkeletonInstance() { Free(); }

void CSkeletonInstance::Init(const CSkeletonSprite* sprite) {
    m_sprite = sprite;
    // Counted before the data is checked: a sprite without data still gets its AddPose, and Free
    // matches it with one DropPose.
    if (sprite) sprite->AddPose();
    const skel::SkeletonData* data = sprite ? sprite->Data() : nullptr;
    if (!data) return;
    m_skeleton = std::make_unique<skel::Skeleton>(data);
    // The root bone's own scale is kept aside because Update overwrites the root with this scale
    // times the instance's. Reading it back from the root each time would multiply the scales up.
    m_baseXScale = m_skeleton->Bones()[0].scaleX;
    m_baseYScale = m_skeleton->Bones()[0].scaleY;
    m_mix = std::make_unique<skel::AnimationStateData>(data);
    m_state = std::make_unique<skel::AnimationState>(m_mix.get());
    m_state->rendererObject = this;
    // The listener is static and finds its instance through Skeleton_CurrentInstance, so that must
    // be set before an update that should deliver events.
    m_state->listener = OnAnimationEvent;
    if (!data->animations.empty()) {
        m_track0 = data->animations[0].get();
        m_state->SetAnimation(0, m_track0, true);
        m_frame = 0;
    }
    if (data->defaultSkin) {
        // The skin is set first, so that the reset of the slots picks up its attachments.
        m_skeleton->SetSkin(data->defaultSkin->Name());
        m_skeleton->SetSlotsToSetupPose();
    }
    m_bounds = std::make_unique<skel::SkeletonBounds>();
}

void CSkeletonInstance::Free() {
    // The state goes before the mix table it was built on, and the skeleton before m_custom, whose
    // attachments its slots may point to.
    m_state.reset();
    m_mix.reset();
    m_bounds.reset();
    m_skeleton.reset();
    m_custom.clear();
    m_track0 = nullptr;
    // Last: the kit's objects above point into the sprite's data.
    if (const CSkeletonSprite* sprite = std::exchange(m_sprite, nullptr)) sprite->DropPose();
}

void CSkeletonInstance::Release() {
    // The caller gives up the pointer here and must release a pose only once: one listed twice
    // would be deleted twice.
    if (g_poseUseDepth > 0) g_releasedPoses.push_back(this);
    else delete this;
}

ISkeletonPose* CSkeletonInstance::Copy() const {
    // Starts as an empty pose without a sprite, which CopyFrom fills. The caller owns the result
    // and ends it with Release.
    auto* copy = new CSkeletonInstance(nullptr);
    copy->CopyFrom(*this);
    return copy;
}

void CSkeletonInstance::CopyFrom(const CSkeletonInstance& other) {
    if (&other == this) return;
    Free();
    Init(other.m_sprite);
    // With no skeleton on either side the copy stops here, though it still holds and counts the
    // sprite.
    if (!m_skeleton || !other.m_skeleton) return;
    // Only track 0 is carried over, restarted by name; the update at the end brings it to the
    // other pose's frame.
    if (const skel::TrackEntry* e = other.m_state->GetCurrent(0)) SetAnimation(e->animation->Name().c_str());
    const skel::Skin* skin = other.m_skeleton->GetSkin();
    // The skin comes before the attachments, because SetSkin resets the slots to their setup pose
    // and would undo them.
    SetSkin(skin ? skin->Name().c_str() : nullptr);
    // Custom attachments are rebuilt rather than shared, since each pose owns its own and deletes
    // them in Free. They must exist before the slots are copied, as SetAttachment looks them up by
    // name.
    for (const Custom& c : other.m_custom) {
        Custom mine;
        mine.atlas = std::make_unique<skel::Atlas>();
        const skel::AtlasRegion* from = c.attachment->region;
        skel::AtlasPage* page = mine.atlas->AddPage(from->page->name, from->page->width, from->page->height, from->page->texture);
        skel::AtlasRegion* region = mine.atlas->AddRegion(from->name, page);
        *region = *from;
        // The assignment above also copied the page pointer, which leads into the other pose's
        // atlas and would dangle once that pose is gone.
        region->page = page;
        mine.attachment = std::make_unique<skel::RegionAttachment>(c.attachment->Name());
        skel::RegionAttachment& a = *mine.attachment;
        const skel::RegionAttachment& b = *c.attachment;
        a.path = b.path, a.x = b.x, a.y = b.y, a.rotation = b.rotation, a.scaleX = b.scaleX, a.scaleY = b.scaleY;
        a.width = b.width, a.height = b.height, a.color = b.color, a.region = region;
        a.UpdateOffset();
        m_custom.push_back(std::move(mine));
    }
    const auto& slots = other.m_skeleton->Slots();
    for (size_t i = 0; i < slots.size(); ++i) {
        const skel::Attachment* a = slots[i].GetAttachment();
        const std::string& slotName = slots[i].Data().name;
        // A null name empties the slot, so slots cleared on the other pose are cleared here too.
        SetAttachment(slotName.c_str(), a ? a->Name().c_str() : nullptr, false);
    }
    for (const auto& [pair, duration] : other.m_mix->Entries()) m_mix->SetMix(pair.first, pair.second, duration);
    drawCollision = other.drawCollision;
    // The position is made to differ so that the update runs.
    m_x = other.m_x + 1;
    m_posed = false;
    // Update expects the instance's scale and angle, so the stored root values are turned back.
    // With a base scale of 2 and an xscale of -1.5, Update stored root scale 3 and sign -1, and 3
    // * -1 / 2 gives -1.5 again. The angle is negated back when exactly one axis is mirrored. No
    // instance is passed, so "Animation Update" is not sent.
    Update(other.m_frame, other.m_x, other.m_y, other.m_rootXScale * other.m_xSign / (m_baseXScale != 0 ? m_baseXScale : 1),
           other.m_rootYScale * other.m_ySign / (m_baseYScale != 0 ? m_baseYScale : 1),
           other.m_xSign * other.m_ySign > 0 ? other.m_rotation : -other.m_rotation, nullptr,
           nullptr);
    m_direction = 0;
    m_force = false;
}

// ---- animation ----

void CSkeletonInstance::SetAnimation(const char* name) {
    if (!m_skeleton) return;
    const skel::SkeletonData& d = m_skeleton->Data();
    const skel::Animation* a = name ? d.FindAnimation(name) : (d.animations.empty() ? nullptr : d.animations[0].get());
    // An unknown name leaves the running animation as it is. A null name means the first animation
    // in the data.
    if (!a) return;
    m_state->SetAnimation(0, a, true);
    m_frame = 0;
    m_track0 = a;
}

bool CSkeletonInstance::SetAnimationOnTrack(const char* name, int32_t track) {
    // The upper limit is inclusive. It keeps a script from growing the track list without bound.
    if (!m_skeleton || track < 0 || track > SKELETON_MAX_TRACK) return false;
    const skel::SkeletonData& d = m_skeleton->Data();
    const skel::Animation* a = name ? d.FindAnimation(name)
                                    : (track == 0 && !d.animations.empty() ? d.animations[0].get() : nullptr);
    if (!a) return false;
    m_state->SetAnimation(track, a, true);
    // Only track 0 follows the engine frame, so the other tracks leave m_frame and m_track0 alone.
    if (track == 0) {
        m_frame = 0;
        m_track0 = a;
    }
    return true;
}

void CSkeletonInstance::ClearTrack(int32_t track) {
    // m_track0 is not reset when track 0 is cleared.
    if (m_state && track >= 0 && track < m_state->TrackCount()) m_state->ClearTrack(track);
}

std::string CSkeletonInstance::GetAnimationName(int32_t track) const {
    const skel::TrackEntry* e = m_state ? m_state->GetCurrent(track) : nullptr;
    return e ? e->animation->Name() : std::string();
}

void CSkeletonInstance::SetMix(const char* from, const char* to, float duration) {
    if (m_mix && from && to) m_mix->SetMix(from, to, duration);
}

float CSkeletonInstance::GetDuration(const char* name) const {
    const skel::Animation* a = m_skeleton && name ? m_skeleton->Data().FindAnimation(name) : nullptr;
    if (!a) {
        MainConsole->Output("WARNING: Could not find animation \"%s\"\n", name ? name : "");
        return 0;
    }
    return a->Duration();
}

int32_t CSkeletonInstance::GetFrames(const char* name) const {
    const skel::Animation* a = m_skeleton && name ? m_skeleton->Data().FindAnimation(name) : nullptr;
    if (!a) {
        MainConsole->Output("WARNING: Could not find animation \"%s\"\n", name ? name : "");
        return 0;
    }
    // Rounds to the nearest whole frame: 1.25 seconds at 30 frames per second is 37.5, plus 0.5
    // gives 38.
    const float frames = std::trunc(Skeleton_Rate() * a->Duration() + 0.5f);
    // The limit is tested before the cast, because converting a float too large for int32_t is
    // undefined. Zero and negative counts become 0.
    return frames >= 2147483647.0f ? 2147483647 : frames > 0 ? static_cast<int32_t>(frames) : 0;
}

float CSkeletonInstance::GetFrameCount(const CSprite* sprite, int32_t track) const {
    const skel::TrackEntry* e = m_state && track >= 0 ? m_state->GetCurrent(track) : nullptr;
    if (!e) return 0;
    float rate = Skeleton_Rate();
    // A sprite whose speed is not given per game frame brings its own rate, so the length in
    // frames then follows the sprite and not the game.
    if (g_GameHeader.version2 && sprite && sprite->PlaybackSpeedType() != SPRITE_SPEED_FRAMES_PER_GAME_FRAME)
        rate = sprite->PlaybackSpeed();
    return e->animation->Duration() * rate;
}

float CSkeletonInstance::GetFrame(int32_t track) const {
    const skel::TrackEntry* e = m_state && track >= 0 ? m_state->GetCurrent(track) : nullptr;
    const float rate = Skeleton_Rate();
    if (!e || rate <= 0) return 0;
    // Track time keeps growing while an animation loops, so it is wrapped into one loop's length
    // in frames.
    return skel::Skeleton_Wrap(e->trackTime * rate, e->animation->Duration() * rate);
}

void CSkeletonInstance::SetFrame(int32_t track, float frame) {
    skel::TrackEntry* e = m_state && track >= 0 ? m_state->GetCurrent(track) : nullptr;
    const float rate = Skeleton_Rate();
    if (!e || rate <= 0) return;
    // Writes the track time directly and leaves m_frame alone. The force flag set below makes the
    // next Update apply it even if its arguments are unchanged.
    e->trackTime = skel::Skeleton_Wrap(frame, e->animation->Duration() * rate) / rate;
    m_force = true;
}

// ---- pose ----

void CSkeletonInstance::Update(float frame, float x, float y, float xscale, float yscale, float angle,
                               CInstance* inst, const CSprite* sprite) {
    if (!m_skeleton) return;
    // "Animation Update" and "Animation Event" below run scripts that may give this pose up.
    const SkeletonPoseUse use;
    const float sx = m_baseXScale * xscale, sy = m_baseYScale * yscale;
    const float xSign = SignOf(sx), ySign = SignOf(sy), rootX = std::fabs(sx), rootY = std::fabs(sy);
    // The kit poses in a y-down world by mirroring the skeleton's y axis, and a positive turn of
    // the root then goes counter-clockwise on screen, as an instance's angle does. The skeleton's
    // scale signs mirror after the root's turn while a sprite's scale comes before its angle, so a
    // skeleton mirrored in one axis turns its root the other way to come out as the sprite would.
    const float rotation = xSign * ySign > 0 ? angle : -angle;
    // m_posed keeps the first call from matching the initial field values, and m_force overrides a
    // match after SetFrame or ForceUpdate.
    const bool same = m_posed && !m_force && frame == m_frame && x == m_x && y == m_y && rootX == m_rootXScale &&
                      rootY == m_rootYScale && xSign == m_xSign && ySign == m_ySign && rotation == m_rotation;
    // With an instance the call goes on even when nothing changed, because its "Animation Update"
    // script may move bones and the world transforms must then be computed again.
    if (same && !inst) return;
    if (!same) {
        if (!sprite && inst) sprite = Sprite_Get(inst->sprite_index);
        const float n = GetFrameCount(sprite, 0);
        if (n > 0 && m_track0) {
            // The kit advances by a time difference, so the old and new frames are both wrapped
            // into one loop of n frames and subtracted.
            float t = skel::Skeleton_Wrap(frame, n);
            const float u = skel::Skeleton_Wrap(m_frame, n);
            // A jump of half a loop or more has no clear direction and counts as 0.
            const int32_t direction = n * 0.5f > std::fabs(t - u) ? (t > u ? 1 : (t < u ? -1 : 0)) : 0;
            // After a forward step, a smaller frame is taken as passing the loop's end. With n =
            // 30, going from 29 to 1 makes t 31, an advance of 2 frames and not a step back of 28.
            if (m_direction > 0 && t < u) t += n;
            m_direction = direction;
            // Catches a wrap from the last frame to the first when the previous direction was not
            // forward: with n = 30, 29.5 to 0 becomes 29.5 to 30.
            if (u - t >= n - 1) t += n;
            m_state->Update((t - u) / n * m_track0->Duration());
        }
        m_state->Apply(*m_skeleton);
        m_skeleton->x = x;
        m_skeleton->y = y;
        m_skeleton->scaleX = xSign;
        m_skeleton->scaleY = ySign;
        // The root is written after Apply, which could otherwise replace these values with the
        // animation's own.
        skel::Bone& root = m_skeleton->Bones()[0];
        root.scaleX = rootX;
        root.scaleY = rootY;
        root.rotation = rotation;
        m_frame = frame, m_x = x, m_y = y, m_rootXScale = rootX, m_rootYScale = rootY;
        m_xSign = xSign, m_ySign = ySign, m_rotation = rotation;
        m_force = false;
        m_posed = true;
    }
    // Sent after the local pose is set and before the world transforms, so bone changes made by
    // the script show in this same update.
    if (inst && g_skeletonServices.performOtherEvent)
        g_skeletonServices.performOtherEvent(inst, SKELETON_EVENT_ANIMATION_UPDATE);
    skel::Skeleton_SetYDown(true);
    m_skeleton->UpdateWorldTransform();
    // Must follow the world transforms, from which the bounding polygons are placed.
    UpdateBounds();
}

void CSkeletonInstance::UpdateBounds() {
    if (m_bounds && m_skeleton) m_bounds->Update(*m_skeleton, true);
}

void CSkeletonInstance::UpdateByTime(float time, float x, float y, float xscale, float yscale, float angle) {
    const skel::TrackEntry* e = m_state ? m_state->GetCurrent(0) : nullptr;
    float frame = 0;
    if (e && m_track0 && m_track0->Duration() > 0)
        frame = std::trunc(time / m_track0->Duration() * (e->animation->Duration() * Skeleton_Rate()) + 0.5f);
    Update(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
}

bool CSkeletonInstance::UpdateFor(CInstance* inst) {
    // False means there is no pose to work with, not that the pose was unchanged.
    if (!inst || !m_skeleton) return false;
    Update(inst->image_index, inst->x, inst->y, inst->ImageXScale(), inst->ImageYScale(), inst->ImageAngle(), inst,
           nullptr);
    return true;
}

void CSkeletonInstance::OnAnimationEvent(skel::AnimationState*, skel::EventKind kind, skel::TrackEntry* entry,
                                         const skel::Event* event) {
    CInstance* inst = Skeleton_CurrentInstance();
    if (kind != skel::EventKind::Event || !inst || !event) return;
    const SkeletonServices& s = g_skeletonServices;
    // Both strings are kept in locals because the pairs below hold only pointers to their
    // characters.
    const std::string name = event->data ? event->data->name : std::string();
    // A string set on the event itself wins over the default in its setup data.
    const std::string text = event->hasString ? event->stringValue
                             : event->data   ? event->data->stringValue
                                             : std::string();
    const DsMapPair pairs[5] = {{"name", 0, name.c_str()},
                                {"track", double(entry ? entry->trackIndex : 0), nullptr},
                                {"integer", double(event->intValue), nullptr},
                                {"float", double(event->floatValue), nullptr},
                                {"string", 0, text.c_str()}};
    const int32_t map = DsMap_CreateFromPairs(5, pairs);
    // The event's script may destroy event_data and make a map that takes its index: only the
    // map made here goes after the event.
    const DsMapHandle made = DsMap_Handle(map);
    if (s.setEventData) s.setEventData(map);
    if (s.performOtherEvent) s.performOtherEvent(inst, SKELETON_EVENT_ANIMATION_EVENT);
    DsMap_DestroyIfStands(made);
    // Event data is reset to -1 so that later scripts do not see the index of a destroyed map.
    if (s.setEventData) s.setEventData(-1);
}
