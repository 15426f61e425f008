// world_passes.cpp - the step, alarm, other-event and asynchronous passes. Each takes a fresh
// pass stamp and walks the objects listed for its event, each object's own instances in
// creation order, skipping dead instances and those made during the pass.
#include "world/world_passes.h"

#include "runtime/instance/instance.h"
#include "runtime/support/seam_registry.h"
#include "world/objects/event_dispatch.h"
#include "world/objects/object_definition.h"
#include "world/objects/object_lists.h"
#include "world/world_state.h"

namespace {

// The instance's box, recomputed first when flagged dirty; false when it has no shape.
bool ShapeBox(CInstance* inst) {
    if (!inst->MaskSprite()) return false;
    if (inst->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) inst->ComputeBoundingBox(true);
    return true;
}

bool InsideRoom(CInstance* inst) {
    const float w = float(g_World.roomWidth), h = float(g_World.roomHeight);
    if (ShapeBox(inst))
        return inst->bbox_right >= 0 && inst->bbox_left <= g_World.roomWidth && inst->bbox_bottom >= 0 &&
               inst->bbox_top <= g_World.roomHeight;
    return inst->x >= 0 && inst->x <= w && inst->y >= 0 && inst->y <= h;
}

bool CrossesBoundary(CInstance* inst) {
    const float w = float(g_World.roomWidth), h = float(g_World.roomHeight);
    if (ShapeBox(inst))
        return inst->bbox_left < 0 || inst->bbox_right > g_World.roomWidth || inst->bbox_top < 0 ||
               inst->bbox_bottom > g_World.roomHeight;
    return inst->x < 0 || inst->x > w || inst->y < 0 || inst->y > h;
}

Seam<void (*)()> g_viewEventsPass{"Run_SetViewEventsPass"};

}  // namespace

void Run_SetViewEventsPass(void (*pass)()) { g_viewEventsPass = pass; }

void Run_StepEvents(int32_t sub) {
    const InstanceProfileMark mark(PROFILE_KIND_INSTANCE, PROFILE_PHASE_HANDLE_STEP);
    Event_PerformPass(EVENT_STEP, sub);
}

void Run_AlarmEvents() {
    const InstanceProfileMark mark(PROFILE_KIND_INSTANCE, PROFILE_PHASE_HANDLE_ALARM);
    // One stamp for all twelve alarms: an instance made by an alarm waits for the next pass.
    const uint64_t stamp = Event_NextPassStamp();
    for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) {
        Event_ForEachInPass(EVENT_ALARM, i, stamp, [i](CInstance* inst) {
            const int32_t left = inst->GetAlarm(i);
            if (left < 0) return;
            // Counting down to exactly 0 fires; a script that set 0 sees -1 next time, silently.
            inst->SetAlarm(i, left - 1);
            if (left - 1 == 0) Instance_PerformEvent(inst, inst, EVENT_ALARM, i);
        });
    }
}

void Run_OtherEvents() {
    const InstanceProfileMark mark(PROFILE_KIND_INSTANCE, PROFILE_PHASE_HANDLE_OTHER);
    Event_ForEachInPass(EVENT_OTHER, OTHER_OUTSIDE_ROOM, Event_NextPassStamp(), [](CInstance* inst) {
        if (InsideRoom(inst)) {
            inst->instanceFlags &= ~INSTANCE_FLAG_OUTSIDE_ROOM;
        } else if (!(inst->instanceFlags & INSTANCE_FLAG_OUTSIDE_ROOM)) {
            // Once per exit: the flag holds until the instance is inside again.
            Instance_PerformEvent(inst, inst, EVENT_OTHER, OTHER_OUTSIDE_ROOM);
            inst->instanceFlags |= INSTANCE_FLAG_OUTSIDE_ROOM;
        }
    });
    Event_ForEachInPass(EVENT_OTHER, OTHER_BOUNDARY, Event_NextPassStamp(), [](CInstance* inst) {
        if (CrossesBoundary(inst)) Instance_PerformEvent(inst, inst, EVENT_OTHER, OTHER_BOUNDARY);
    });
    if (g_viewEventsPass) g_viewEventsPass();
}

void Run_AsyncEvent(int32_t sub) {
    const bool known = (sub >= 60 && sub <= 64) || sub == 66 || sub == 67 || (sub >= 69 && sub <= 75);
    if (!known) return;
    Event_ForEachInPass(EVENT_OTHER, sub, Event_NextPassStamp(),
                  [sub](CInstance* inst) { PerformEvent(inst, inst, inst->object_index, EVENT_OTHER, sub); });
}
