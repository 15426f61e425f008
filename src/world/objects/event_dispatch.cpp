// event_dispatch.cpp - PerformEvent and its guarded forms, the per-event passes and time-line
// moments. The event context lives in the error path's report context, so a runtime error names
// the event that was running.
#include "world/objects/event_dispatch.h"

#include <algorithm>

#include "runtime/instance/instance.h"
#include "runtime/script/script_exception.h"
#include "runtime/support/error.h"
#include "runtime/support/seam_registry.h"
#include "world/objects/object_definition.h"
#include "world/objects/object_lists.h"
#include "world/world_state.h"

namespace {

// Counts the events now running inside one another. PerformFoundEvent raises it on entry and
// lowers it again on both ways out, the refusal included, so it falls back to its old value after
// each call.
int32_t g_depth = 0;
Seam<TimeLineHooks> g_timeLines{"TimeLine_SetHooks"};

// Copies the context when built and writes it back when destroyed, so an event started by another
// event leaves the outer one's type, number and object as they were.
struct SavedContext {
    int32_t type, sub, object;
    SavedContext() : type(g_ErrorContext.eventType), sub(g_ErrorContext.eventSubNumber), object(g_ErrorContext.objectIndex) {}
    ~SavedContext() {
        g_ErrorContext.eventType = type;
        g_ErrorContext.eventSubNumber = sub;
        g_ErrorContext.objectIndex = object;
    }
};

void SetContext(int32_t type, int32_t sub, int32_t object) {
    g_ErrorContext.eventType = type;
    g_ErrorContext.eventSubNumber = sub;
    g_ErrorContext.objectIndex = object;
}

bool ScriptErrorPending() { return g_ErrorState.pending; }

// What may run while a room change is pending: everything on a persistent instance or in a
// persistent room restricted to create, destroy, alarm, other and pre-create; nothing otherwise.
bool AllowedDuringRoomChange(const CInstance* self, int32_t type) {
    // Either condition is enough: an ordinary instance passes in a persistent room, and with a
    // null self only the room counts.
    bool persistent = (self && (self->instanceFlags & INSTANCE_FLAG_PERSISTENT)) || g_World.currentRoomPersistent;
    if (!persistent) return false;
    return type == EVENT_CREATE || type == EVENT_DESTROY || type == EVENT_ALARM || type == EVENT_OTHER ||
           type == EVENT_PRE_CREATE;
}

}  // namespace

CEvent* Event_Find(int32_t objectIndex, int32_t type, int32_t sub) {
    CObject* object = Object_Get(objectIndex);
    return object ? object->GetEvent(type, sub) : nullptr;
}

bool Event_ExceptionPending() { return JS_ExceptionPending(); }

// Returns 1 only when the event's Execute reports true. A null event, a pending exception and the
// depth limit all give 0, so callers can pass a failed lookup straight in.
int32_t PerformFoundEvent(CInstance* self, CInstance* other, CEvent* ev, int32_t type, int32_t sub) {
    if (!ev || Event_ExceptionPending()) return 0;
    if (++g_depth > EVENT_MAX_DEPTH) {
        // Counted back before reporting: a captured report returns here and the run goes on.
        --g_depth;
        Error_Runtime("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
        return 0;
    }
    int32_t result;
    {
        SavedContext saved;
        // The context gets the event's owner, not the instance's object. Event_Inherited climbs
        // from this index: if an instance of object 5 runs an event owned by object 3, the
        // inherited call goes to the parent of 3.
        SetContext(type, sub, ev->owner);
        result = ev->Execute(self, other) ? 1 : 0;
    }
    --g_depth;
    return result;
}

int32_t PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t sub) {
    return PerformFoundEvent(self, other, Event_Find(objectIndex, type, sub), type, sub);
}

// Clean-up ignores a pending room change and is held back only by a pending script error. Other
// types are held back only by a room change.
bool Event_Guarded(const CInstance* self, int32_t type) {
    if (type == EVENT_CLEANUP) return ScriptErrorPending();
    return World_RoomChangePending() && !AllowedDuringRoomChange(self, type);
}

int32_t PerformObjectEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t sub) {
    if (Event_Guarded(self, type)) return 0;
    return PerformEvent(self, other, objectIndex, type, sub);
}

EventFinder::EventFinder(int32_t type, int32_t sub) : m_type(type), m_sub(sub) {}

// A slot has three states: not looked up, null for "no such event", or the event found. A changed
// events version discards them all, since the stored pointers and nulls may no longer match the
// definitions.
CEvent* EventFinder::FindSlow(int32_t objectIndex) {
    if (m_version != Object_EventsVersion() || m_found.empty()) {
        // Sized for the table as it stands now; objects added later are looked up each time.
        m_version = Object_EventsVersion();
        m_found.assign(size_t(std::max(Object_Count(), 0)), NotLookedUp());
    }
    if (objectIndex < 0 || size_t(objectIndex) >= m_found.size()) return Event_Find(objectIndex, m_type, m_sub);
    CEvent*& slot = m_found[size_t(objectIndex)];
    // A null result is stored too, so an object without the event is searched once per version.
    if (slot == NotLookedUp()) slot = Event_Find(objectIndex, m_type, m_sub);
    return slot;
}

int32_t Instance_PerformEvent(CInstance* inst, CInstance* other, int32_t type, int32_t sub) {
    if (!inst) return 0;
    return PerformObjectEvent(inst, other, inst->object_index, type, sub);
}

void PerformEventAll(int32_t type, int32_t sub) {
    if (World_RoomChangePending() || !g_World.activeList) return;
    EventFinder events(type, sub);
    CInstance* next;
    for (CInstance* inst = g_World.activeList->first; inst; inst = next) {
        // Read before the event runs, because the event's code may change the list around this
        // instance.
        next = inst->roomNext;
        if (!inst->IsLive()) continue;
        if (Event_ExceptionPending()) return;
        if (type == EVENT_CLEANUP && ScriptErrorPending()) continue;
        // Asked again for each instance, since an event earlier in this loop may have requested a
        // room change. The instances after it then run only what Event_Guarded lets through.
        if (World_RoomChangePending() && Event_Guarded(inst, type)) continue;
        PerformFoundEvent(inst, inst, events.Find(inst->object_index), type, sub);
    }
}

uint64_t Event_NextPassStamp() { return Instance_NextPassStamp(); }

void Event_PerformPass(int32_t type, int32_t sub) {
    Event_ForEachInPass(type, sub, Event_NextPassStamp(),
                        [type, sub](CInstance* inst) { Instance_PerformEvent(inst, inst, type, sub); });
}

// Repeats the current event on the parent of the context's object. That run sets its own context,
// so a further inherited call inside it climbs from there, and the climb ends where no parent
// exists.
void Event_Inherited(CInstance* self, CInstance* other) {
    CObject* current = Object_Get(g_ErrorContext.objectIndex);
    if (!current || !Object_Exists(current->parentIndex)) return;
    PerformObjectEvent(self, other, current->parentIndex, g_ErrorContext.eventType, g_ErrorContext.eventSubNumber);
}

int32_t Event_CurrentType() { return g_ErrorContext.eventType; }
int32_t Event_CurrentNumber() { return g_ErrorContext.eventSubNumber; }
int32_t Event_CurrentObject() { return g_ErrorContext.objectIndex; }
int32_t Event_Depth() { return g_depth; }

void TimeLine_SetHooks(const TimeLineHooks& hooks) { g_timeLines = hooks; }

void TimeLine_PerformMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment) {
    if (World_RoomChangePending() || Event_ExceptionPending() || !g_timeLines.momentTime || !g_timeLines.runMoment) return;
    int32_t stepTime;
    // When no time is given for the moment, nothing runs and the context stays untouched.
    if (!g_timeLines.momentTime(timeline, moment, &stepTime)) return;
    SavedContext saved;
    // During a moment the object field holds the time line's index and the number field holds the
    // step time, not the moment's index, so Event_CurrentObject and Event_CurrentNumber return
    // those.
    SetContext(EVENT_TIMELINE_MOMENT, stepTime, timeline);
    g_timeLines.runMoment(self, other, timeline, moment);
}

// Call it with no event running: a PerformFoundEvent still on the stack would take the depth from
// 0 to -1 and put its saved context back.
void Event_Reset() {
    g_depth = 0;
    SetContext(0, 0, 0);
}
