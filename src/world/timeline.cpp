// timeline.cpp - CTimeLine's moments, the time-line table and the time-line pass.
#include "world/timeline.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "runtime/code/data_image.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/script.h"
#include "runtime/instance/instance.h"
#include "runtime/value/value.h"
#include "world/objects/event_dispatch.h"
#include "world/objects/object_definition.h"
#include "world/world_state.h"

namespace {

struct TimelineTableEntry {
    std::unique_ptr<CTimeLine> timeLine;
    std::string name;
};
std::vector<TimelineTableEntry> g_timelineTable;

// Moments being run (nested: a moment's code may run other time lines). While one runs, the time
// lines and event codes that scripts delete or clear are kept here and freed when the outermost
// moment ends, so the code being run is never freed under it.
int32_t g_runningMoments = 0;
std::vector<std::unique_ptr<CTimeLine>> g_retiredTimeLines;
std::vector<CEvent*> g_retiredEvents;

void RetireEvent(CEvent* event) {
    if (!event) return;
    if (g_runningMoments > 0) g_retiredEvents.push_back(event);
    else delete event;
}

void RetireTimeLine(std::unique_ptr<CTimeLine> timeLine) {
    if (timeLine && g_runningMoments > 0) g_retiredTimeLines.push_back(std::move(timeLine));
}

void FreeRetired() {
    // Freeing a time line retires its events again, now with nothing running.
    std::vector<std::unique_ptr<CTimeLine>> timeLines = std::move(g_retiredTimeLines);
    timeLines.clear();
    for (CEvent* event : g_retiredEvents) delete event;
    g_retiredEvents.clear();
}

void ClearTable() {
    for (TimelineTableEntry& e : g_timelineTable) RetireTimeLine(std::move(e.timeLine));
    g_timelineTable.clear();
}

bool MomentTime(int32_t timeline, int32_t moment, int32_t* stepTime) {
    CTimeLine* t = TimeLine_Get(timeline);
    if (!t || moment < 0 || moment >= t->GetMomentCount()) return false;
    *stepTime = t->GetMomentTime(moment);
    return true;
}

void RunMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment) {
    CTimeLine* t = TimeLine_Get(timeline);
    if (!t) return;
    ++g_runningMoments;
    t->RunMoment(moment, self, other);
    if (--g_runningMoments == 0) FreeRetired();
}

// Runs, once each and in step order, the moments whose steps lie in [from, to) going up, or in
// (to, from] going down. A moment may add or clear moments of its own time line: each next moment
// is found again by its step, never by an index taken before, so that none runs twice or is
// skipped.
void PerformSteps(CInstance* inst, int32_t timeline, double from, double to, bool down) {
    double cursor = from;
    for (;;) {
        const CTimeLine* t = TimeLine_Get(timeline);
        if (!t) return;
        const int32_t m = down ? t->LastMomentAtOrBefore(cursor) : t->FirstMomentAtOrAfter(cursor);
        if (m < 0 || m >= t->GetMomentCount()) return;
        const double step = t->GetMomentTime(m);
        if (down ? step <= to : step >= to) return;
        TimeLine_PerformMoment(inst, inst, timeline, m);
        cursor = down ? step - 1 : step + 1;
    }
}

void AdvanceInstance(CInstance* inst, CInstancePathState* ps, const CTimeLine* t) {
    const int32_t index = ps->timeline_index;
    const float p = ps->timeline_position;
    const float speed = ps->timeline_speed;
    const bool loop = (inst->instanceFlags & INSTANCE_FLAG_TIMELINE_LOOP) != 0;
    const int32_t lastStep = t->GetMomentTime(t->GetMomentCount() - 1);
    if (speed < 0) {
        // The mirror of the forward rule: a moment at step s runs when p + speed < s <= p, so
        // every moment is met once on the way down, the one at step 0 included.
        PerformSteps(inst, index, p, double(p + speed), true);
    } else {
        // Speed 0 catches up from the previous position, after a script moved the position.
        const float start = speed > 0 ? p : ps->timeline_spare;
        PerformSteps(inst, index, start, double(p + speed), false);
    }
    // A moment that set the position keeps it; otherwise the speed moves it on.
    if (ps->timeline_position == p) ps->timeline_position = p + speed;
    ps->timeline_spare = p;
    if (!loop) return;
    if (speed < 0) {
        if (ps->timeline_position < 0) ps->timeline_position = float(lastStep);
    } else if (ps->timeline_position > float(lastStep)) {
        ps->timeline_position = 0;
    }
}

}  // namespace

// ----- CTimeLine -----

CTimeLine::~CTimeLine() { Clear(); }

void CTimeLine::Clear() {
    for (Moment& m : m_moments)
        for (Action& a : m.actions) RetireEvent(a.event);
    m_moments.clear();
}

void CTimeLine::Add(int32_t step, const Action& action) {
    // After the last moment whose step is below the new one.
    size_t at = 0;
    while (at < m_moments.size() && m_moments[at].step < step) ++at;
    if (at < m_moments.size() && m_moments[at].step == step) {
        m_moments[at].actions.push_back(action);
        return;
    }
    m_moments.insert(m_moments.begin() + std::ptrdiff_t(at), Moment{step, {action}});
}

void CTimeLine::InsertMoment(int32_t step, int32_t script) { Add(step, Action{nullptr, script}); }

void CTimeLine::InsertEventMoment(int32_t step, CEvent* event) {
    if (event) Add(step, Action{event, -1});
}

void CTimeLine::SetMomentScript(int32_t step, int32_t script) {
    const int32_t i = FindMoment(step);
    if (i < 0) return;
    std::vector<Action>& actions = m_moments[size_t(i)].actions;
    for (Action& a : actions) RetireEvent(a.event);
    actions.assign(1, Action{nullptr, script});
}

void CTimeLine::ClearMoment(int32_t step) {
    const int32_t i = FindMoment(step);
    if (i < 0) return;
    for (Action& a : m_moments[size_t(i)].actions) RetireEvent(a.event);
    m_moments.erase(m_moments.begin() + i);
}

int32_t CTimeLine::FindMoment(int32_t step) const {
    for (size_t i = 0; i < m_moments.size(); ++i)
        if (m_moments[i].step == step) return int32_t(i);
    return -1;
}

int32_t CTimeLine::GetMomentTime(int32_t i) const {
    return i >= 0 && i < GetMomentCount() ? m_moments[size_t(i)].step : 0;
}

int32_t CTimeLine::FirstMomentAtOrAfter(double t) const {
    const int32_t count = GetMomentCount();
    if (count == 0) return 0;
    if (t > double(m_moments.back().step)) return count;
    for (int32_t i = 0; i < count; ++i)
        if (double(m_moments[size_t(i)].step) >= t) return i;
    return count;
}

int32_t CTimeLine::LastMomentAtOrBefore(double t) const {
    for (int32_t i = GetMomentCount() - 1; i >= 0; --i)
        if (double(m_moments[size_t(i)].step) <= t) return i;
    return -1;
}

int32_t CTimeLine::GetMomentActionCount(int32_t i) const {
    return i >= 0 && i < GetMomentCount() ? int32_t(m_moments[size_t(i)].actions.size()) : 0;
}

const CCode* CTimeLine::GetMomentCode(int32_t i) const {
    if (i < 0 || i >= GetMomentCount()) return nullptr;
    for (const Action& a : m_moments[size_t(i)].actions)
        if (a.event) return a.event->code;
    return nullptr;
}

void CTimeLine::RunMoment(int32_t i, CInstance* self, CInstance* other) const {
    if (i < 0 || i >= GetMomentCount()) return;
    // A copy: an action may add to, clear or delete this time line; the codes it drops stay
    // alive until the moment is over.
    const std::vector<Action> actions = m_moments[size_t(i)].actions;
    for (const Action& a : actions) {
        if (a.event) {
            a.event->Execute(self, other);
        } else {
            RValue result;
            Value_InitUndefined(&result);
            Script_Execute(a.script, self, self, 0, &result, nullptr);
            Value_Free(&result);
        }
    }
}

// ----- the table -----

void TimeLine_Init() {
    ClearTable();
    TimeLineHooks hooks;
    hooks.momentTime = MomentTime;
    hooks.runMoment = RunMoment;
    TimeLine_SetHooks(hooks);
}

void TimeLine_Shutdown() {
    ClearTable();
    if (g_runningMoments == 0) FreeRetired();
    TimeLine_SetHooks({});
}

bool TimeLine_Load(const DataImage& image, const DataChunk& chunk) {
    ClearTable();
    auto u32 = [&](size_t offset, uint32_t* out) {
        if (offset + 4 > chunk.End() || offset < chunk.offset || !image.ReadU32(offset, out)) {
            Load_Damaged(chunk, "time line record outside the chunk");
            return false;
        }
        return true;
    };
    uint32_t count;
    if (!u32(chunk.offset, &count)) return false;
    if (count > (chunk.End() - chunk.offset - 4) / 4) {
        Load_Damaged(chunk, "time line count larger than the chunk");
        return false;
    }
    g_timelineTable.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t record, nameOffset, moments;
        if (!u32(chunk.offset + 4 + 4 * size_t(i), &record)) return false;
        if (record == 0) continue;
        const char* name = nullptr;
        if (!u32(record, &nameOffset) || !u32(size_t(record) + 4, &moments)) return false;
        if (moments > (chunk.End() - std::min<size_t>(chunk.End(), size_t(record) + 8)) / 8) {
            Load_Damaged(chunk, "time line moments outside the chunk");
            return false;
        }
        if (nameOffset && !image.StringAt(nameOffset, &name)) {
            Load_Damaged(chunk, "time line name outside the file");
            return false;
        }
        auto t = std::make_unique<CTimeLine>();
        for (uint32_t m = 0; m < moments; ++m) {
            uint32_t step, event;
            const size_t at = size_t(record) + 8 + 8 * size_t(m);
            if (!u32(at, &step) || !u32(at + 4, &event)) return false;
            CEvent* ev = CEvent::Load(image, chunk, event, int32_t(i));
            if (!ev) return false;
            t->InsertEventMoment(int32_t(step), ev);
        }
        g_timelineTable[i] = TimelineTableEntry{std::move(t), name ? name : ""};
    }
    return true;
}

int32_t TimeLine_Add() {
    const int32_t index = int32_t(g_timelineTable.size());
    char name[32];
    std::snprintf(name, sizeof name, "__newtimeline%d", index);
    g_timelineTable.push_back(TimelineTableEntry{std::make_unique<CTimeLine>(), name});
    return index;
}

bool TimeLine_Delete(int32_t index) {
    if (!TimeLine_Exists(index)) return false;
    // The entry stays, empty, so the time lines above keep their indexes.
    RetireTimeLine(std::move(g_timelineTable[size_t(index)].timeLine));
    g_timelineTable[size_t(index)] = TimelineTableEntry{};
    return true;
}

void TimeLine_MomentAddScript(int32_t index, int32_t step, int32_t script) {
    CTimeLine* t = TimeLine_Get(index);
    if (!t) return;
    if (t->FindMoment(step) < 0) t->InsertMoment(step, script);
    else t->SetMomentScript(step, script);
}

CTimeLine* TimeLine_Get(int32_t index) {
    if (index < 0 || index >= int32_t(g_timelineTable.size())) return nullptr;
    return g_timelineTable[size_t(index)].timeLine.get();
}

bool TimeLine_Exists(int32_t index) { return TimeLine_Get(index) != nullptr; }

int32_t TimeLine_Find(const char* name) {
    if (!name) return -1;
    for (size_t i = 0; i < g_timelineTable.size(); ++i)
        if (g_timelineTable[i].timeLine && g_timelineTable[i].name == name) return int32_t(i);
    return -1;
}

const char* TimeLine_GetName(int32_t index) {
    return TimeLine_Exists(index) ? g_timelineTable[size_t(index)].name.c_str() : "<undefined>";
}

int32_t TimeLine_SlotCount() { return int32_t(g_timelineTable.size()); }

int32_t TimeLine_Count() {
    int32_t count = 0;
    for (const TimelineTableEntry& e : g_timelineTable)
        if (e.timeLine) ++count;
    return count;
}

// ----- instance state -----

float Instance_GetTimeLinePosition(CInstance* inst) { return inst->PathStateIfAny() ? inst->PathStateIfAny()->timeline_position : -1; }
float Instance_GetTimeLineSpeed(CInstance* inst) { return inst->PathStateIfAny() ? inst->PathStateIfAny()->timeline_speed : -1; }
void Instance_SetTimeLinePosition(CInstance* inst, float position) { inst->PathState()->timeline_position = position; }
void Instance_SetTimeLinePrevious(CInstance* inst, float position) { inst->PathState()->timeline_spare = position; }

// ----- the pass -----

void Run_TimeLines() {
    if (!g_World.activeList) return;
    const uint64_t stamp = Event_NextPassStamp();
    CInstance* next;
    for (CInstance* inst = g_World.activeList->first; inst; inst = next) {
        next = inst->roomNext;
        if (!inst->IsLive() || Instance_PassStampAfter(inst, uint32_t(stamp))) continue;
        if (!(inst->instanceFlags & INSTANCE_FLAG_TIMELINE_RUNNING)) continue;
        CInstancePathState* ps = inst->PathStateIfAny();
        if (!ps) continue;
        const CTimeLine* t = TimeLine_Get(ps->timeline_index);
        if (!t || t->GetMomentCount() == 0) continue;
        AdvanceInstance(inst, ps, t);
    }
}
