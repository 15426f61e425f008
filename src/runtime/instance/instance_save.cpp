// instance_save.cpp - one instance's record in a saved game: its fixed state field by field in
// designed widths, the optional path state, then its script members.
#include <utility>

#include "runtime/support/console.h"
#include "runtime/instance/instance.h"
#include "runtime/instance/save_buffer.h"

namespace {

constexpr char kVariableMismatch[] = "WARNING! game_load variable mismatch - unpredictable results!";

// A saved flag word read back as a boolean (a number above one half).
bool ReadBool(ISaveBuffer* b) { return b->ReadS32() > 0; }

}  // namespace

void CInstance::Serialise(ISaveBuffer* b) {
    if (instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) ComputeBoundingBox(true);
    b->WriteS32(id);
    b->WriteU32(instanceFlags & ~INSTANCE_FLAGS_OWN);
    b->WriteS32(object_index);
    b->WriteS32(sprite_index);
    for (float v : {image_index, image_speed, ImageXScale(), ImageYScale(), ImageAngle(), ImageAlpha()}) b->WriteF32(v);
    b->WriteU32(ImageBlend());
    b->WriteS32(MaskIndex());
    b->WriteF32(depth);
    for (float v : {x, y, xstart, ystart, xprevious, yprevious, Direction(), Speed(), Friction(), GravityDirection(),
                    Gravity(), HSpeed(), VSpeed()})
        b->WriteF32(v);
    for (int32_t v : {bbox_left, bbox_right, bbox_top, bbox_bottom}) b->WriteS32(v);
    b->WriteS32((instanceFlags & INSTANCE_FLAG_PERSISTENT) ? 1 : 0);
    for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) b->WriteS32(GetAlarm(i));
    b->WriteS32(PathStateIfAny() ? 1 : 0);
    if (const CInstancePathState* p = PathStateIfAny()) {
        b->WriteS32(p->path_index);
        b->WriteF32(p->path_position);
        b->WriteF32(p->path_positionprevious);
        b->WriteF32(p->path_speed);
        b->WriteF32(p->path_scale);
        b->WriteF32(p->path_orientation);
        b->WriteS32(p->path_endaction);
        b->WriteF32(p->path_xstart);
        b->WriteF32(p->path_ystart);
        b->WriteS32(p->timeline_index);
        b->WriteF32(p->timeline_spare);
        b->WriteF32(p->timeline_position);
        b->WriteF32(p->timeline_speed);
    }
    b->WriteS32(layer);
    if (MemberCount() == 0) return;
    const int32_t n = Object_InstanceVariableCount();
    b->WriteS32(n);
    for (int32_t i = 0; i < n; ++i) b->WriteValue(MemberSlot(i));
}

void CInstance::Deserialise(ISaveBuffer* b, bool addToLists) {
    id = b->ReadS32();
    const uint32_t saved = b->ReadU32();
    constexpr uint32_t kKept = INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAGS_OWN;
    instanceFlags = (saved & ~kKept) | (instanceFlags & kKept);
    if (instanceFlags & INSTANCE_FLAG_DEACTIVATED) addToLists = false;
    AssignObject(b->ReadS32(), addToLists);
    // The object handed out its own visible and solid bits; the game may have changed them
    // before it saved, and it must come back as it was saved.
    RestoreSavedTraits(saved);
    SetFrameCountMemory(-1);
    sprite_index = b->ReadS32();
    image_index = b->ReadF32();
    image_speed = b->ReadF32();
    // The state values read in their saved order; each default finds or makes no block.
    for (auto field : {&InstanceState::image_xscale, &InstanceState::image_yscale, &InstanceState::image_angle,
                       &InstanceState::image_alpha})
        StoreState(field, b->ReadF32());
    SetImageBlend(b->ReadU32());
    StoreMaskIndex(b->ReadS32());
    depth = b->ReadF32();
    for (float* v : {&x, &y, &xstart, &ystart, &xprevious, &yprevious}) *v = b->ReadF32();
    for (auto field : {&InstanceState::direction, &InstanceState::speed, &InstanceState::friction,
                       &InstanceState::gravity_direction, &InstanceState::gravity, &InstanceState::hspeed,
                       &InstanceState::vspeed})
        StoreState(field, b->ReadF32());
    // A damaged save may hold any bits: coordinates that are not finite or lie beyond any room
    // are clamped (NaN becomes 0), as they are where the box code meets them.
    for (float* v : {&x, &y, &xstart, &ystart, &xprevious, &yprevious}) *v = Instance_ClampCoordinate(*v);
    for (int32_t* v : {&bbox_left, &bbox_right, &bbox_top, &bbox_bottom}) *v = b->ReadS32();
    SetInstanceFlag(INSTANCE_FLAG_PERSISTENT, ReadBool(b));
    if (InstanceState* state = StateIfAny()) state->alarm.Reset();
    for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) SetAlarm(i, b->ReadS32());
    if (ReadBool(b)) {
        CInstancePathState* p = PathState();
        p->path_index = b->ReadS32();
        p->path_position = Motion_ClampPathPosition(b->ReadF32());
        p->path_positionprevious = Motion_ClampPathPosition(b->ReadF32());
        p->path_speed = b->ReadF32();
        p->path_scale = b->ReadF32();
        p->path_orientation = b->ReadF32();
        p->path_endaction = b->ReadS32();
        p->path_xstart = b->ReadF32();
        p->path_ystart = b->ReadF32();
        p->timeline_index = b->ReadS32();
        p->timeline_spare = b->ReadF32();
        p->timeline_position = b->ReadF32();
        p->timeline_speed = b->ReadF32();
    }
    layer = b->ReadS32();
    if (MemberCount() == 0) return;
    const int32_t current = Object_InstanceVariableCount();
    int32_t m = b->ReadS32();
    if (m != current) DebugConsole->Output("%s", kVariableMismatch);
    // Every value takes at least its 4-byte kind word: a count the buffer cannot hold is damage,
    // and reading it would make members out of nothing.
    if (m < 0 || m > b->Remaining() / 4) m = 0;
    for (int32_t i = 0; i < m; ++i) {
        RValue* slot = MemberSlot(i);
        // The read treats its destination as raw, so whatever the member held is let go first.
        Value_Free(slot);
        b->ReadValue(slot);
    }
}

void Debug_WriteRoomInstanceIds(ISaveBuffer* b, const CRoomInstanceList* activeList) {
    // Counting first gives the same bytes as a patched placeholder, without moving back.
    const CInstance* first = activeList ? activeList->first : nullptr;
    uint32_t count = 0;
    for (const CInstance* i = first; i; i = i->roomNext) ++count;
    b->WriteU32(count);
    for (const CInstance* i = first; i; i = i->roomNext) {
        b->WriteU32(static_cast<uint32_t>(i->id));
        b->WriteU32(static_cast<uint32_t>(i->object_index));
    }
}
