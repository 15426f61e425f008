// event_dispatch.h - running an event on an instance: lookup through the instance's object (own or
// inherited), the event context, the nesting limit, the guards of a pending room change, the
// pass stamps that keep instances made during a pass out of it, and time-line moments.
#pragma once

#include <cstdint>
#include <vector>

#include "world/objects/object_definition.h"

class CEvent;
class CInstance;

// The deepest nesting of events; one more reports the recursion failure.
constexpr int32_t EVENT_MAX_DEPTH = 32;

// Whether a script exception is on its way to a catch block outside the events now running: the
// code of an event threw past its own try blocks. No event starts meanwhile, and whatever performs
// events one after another stops at the event that threw, leaving the rest of its work undone.
bool Event_ExceptionPending();
// Runs the event (type, sub) of `objectIndex` on self; the code's success, 0 when nothing ran.
int32_t PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t sub);
// The same behind the clean-up and pending-room-change guards.
int32_t PerformObjectEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t sub);
// The event (type, sub) of `objectIndex` (own or inherited); null when the object or the event is
// missing.
CEvent* Event_Find(int32_t objectIndex, int32_t type, int32_t sub);
// PerformEvent with the event already found (nothing runs for null).
int32_t PerformFoundEvent(CInstance* self, CInstance* other, CEvent* ev, int32_t type, int32_t sub);
// True when the guards of PerformObjectEvent hold the event (type) back on self.
bool Event_Guarded(const CInstance* self, int32_t type);
// The event (type, sub) of each object, looked up once per object for a walk over many
// instances (a room's start, an event on every instance) and again whenever any object's events
// change meanwhile (code run by an event may re-parent an object).
class EventFinder {
public:
    EventFinder(int32_t type, int32_t sub);
    CEvent* Find(int32_t objectIndex) {
        if (m_version == Object_EventsVersion() && uint32_t(objectIndex) < m_found.size()) {
            CEvent* found = m_found[objectIndex];
            if (found != NotLookedUp()) return found;
        }
        return FindSlow(objectIndex);
    }

private:
    CEvent* FindSlow(int32_t objectIndex);
    static CEvent* NotLookedUp() { return reinterpret_cast<CEvent*>(uintptr_t(1)); }
    int32_t m_type, m_sub;
    uint32_t m_version = 0;
    std::vector<CEvent*> m_found;
};
// The guarded form on an instance with its own object; nothing for null.
int32_t Instance_PerformEvent(CInstance* inst, CInstance* other, int32_t type, int32_t sub);
// The event on every live instance of the current room's active list, in list order.
void PerformEventAll(int32_t type, int32_t sub);
// One pass: every object listed for (type, sub) in ascending index, each one's own instances in
// creation order; instances that are dead or newer than the pass are skipped.
void Event_PerformPass(int32_t type, int32_t sub);
// Takes the next pass stamp (the counter moves on by one).
uint64_t Event_NextPassStamp();
// The walk of a pass: fn(instance) for every live instance, not newer than `stamp`, of every
// object listed for (type, sub), objects in ascending index and each one's own instances in
// creation order (the next one is taken before fn runs).
template <typename Fn>
void Event_ForEachInPass(int32_t type, int32_t sub, uint64_t stamp, Fn&& fn);
// event_inherited: the running event's version of the parent of the event's object.
void Event_Inherited(CInstance* self, CInstance* other);

// The running event: type, sub-number and the object that owns the running event.
int32_t Event_CurrentType();
int32_t Event_CurrentNumber();
int32_t Event_CurrentObject();
int32_t Event_Depth();

// Time lines are reached through these hooks, installed by their owner; without them no
// moment exists.
struct TimeLineHooks {
    // The step time of moment `moment` of time line `timeline`; false when either is missing.
    bool (*momentTime)(int32_t timeline, int32_t moment, int32_t* stepTime) = nullptr;
    // Runs the moment (its script or its event code).
    void (*runMoment)(CInstance* self, CInstance* other, int32_t timeline, int32_t moment) = nullptr;
};
void TimeLine_SetHooks(const TimeLineHooks& hooks);
void TimeLine_PerformMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment);

// Back to the start of a run: depth 0, empty context.
void Event_Reset();

// ----- template definitions -----
#include "runtime/instance/instance.h"
#include "world/objects/object_definition.h"
#include "world/objects/object_lists.h"

template <typename Fn>
void Event_ForEachInPass(int32_t type, int32_t sub, uint64_t stamp, Fn&& fn) {
    const ObjectEventList& list = ObjectLists_Get(type, sub);
    for (int32_t i = 0; i < list.count; ++i) {
        CObject* object = Object_Get(list.objects[i]);
        if (!object) continue;
        ObjectInstanceNode* next;
        for (ObjectInstanceNode* node = object->instances.first; node; node = next) {
            next = node->next;
            CInstance* inst = node->instance;
            if (!inst->IsLive() || Instance_PassStampAfter(inst, uint32_t(stamp))) continue;
            if (Event_ExceptionPending()) return;
            fn(inst);
        }
    }
}
