// timeline.h - time lines: resources of moments, each a step number with one action (an event's
// code or a script added at run time), the table that holds them by index, the per-instance
// time-line state accessors, and the time-line pass that advances every running instance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CCode;
class CEvent;
class CInstance;
class DataImage;
struct DataChunk;

class CTimeLine {
public:
    CTimeLine() = default;
    ~CTimeLine();
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;

    // Removes every moment (script entries are dropped, event entries deleted).
    void Clear();
    // A new moment with the script at its sorted place; when the step has a moment already the
    // script joins it (the data file's moments of one step run in file order).
    void InsertMoment(int32_t step, int32_t script);
    // The same with an event's code, which the time line then owns (the data file's moments).
    void InsertEventMoment(int32_t step, CEvent* event);
    // The moment at that step runs the script instead of what it ran before (its codes are freed
    // once no moment runs). Nothing without a moment.
    void SetMomentScript(int32_t step, int32_t script);
    void ClearMoment(int32_t step);
    // Index of the moment at exactly that step, else -1.
    int32_t FindMoment(int32_t step) const;
    int32_t GetMomentCount() const { return int32_t(m_moments.size()); }
    // The step of moment i, 0 out of range.
    int32_t GetMomentTime(int32_t i) const;
    // 0 without moments; the moment count when t lies beyond the last step; else the first index
    // whose step is at least t.
    int32_t FirstMomentAtOrAfter(double t) const;
    // The last index whose step is at most t; -1 without moments or when t lies before the first.
    int32_t LastMomentAtOrBefore(double t) const;
    // The number of actions of moment i (its event code and scripts), 0 out of range.
    int32_t GetMomentActionCount(int32_t i) const;
    // The code of moment i's event action (null out of range or for a moment of scripts only).
    const CCode* GetMomentCode(int32_t i) const;
    // Runs moment i on self with other: each of its actions in order, a script with no arguments
    // or an event's code.
    void RunMoment(int32_t i, CInstance* self, CInstance* other) const;

private:
    struct Action {
        CEvent* event;   // owned; null for a script
        int32_t script;  // -1 for an event's code
    };
    struct Moment {
        int32_t step;
        std::vector<Action> actions;
    };
    void Add(int32_t step, const Action& action);
    std::vector<Moment> m_moments;  // ascending by step
};

// timeline_moment_add_script: the script at that step of the time line (a new moment, or joined
// to the one there); nothing for a missing time line. The script index is not checked here: a
// missing script is reported when the moment runs.
void TimeLine_MomentAddScript(int32_t index, int32_t step, int32_t script);

// The table. Init frees any previous table and installs the moment runner of event dispatch;
// Shutdown frees every time line.
void TimeLine_Init();
void TimeLine_Shutdown();
// TMLN: the slots, each empty or a named time line of (step, event record) moments; false after
// reporting a record that leaves the chunk.
bool TimeLine_Load(const DataImage& image, const DataChunk& chunk);
// A new empty time line named "__newtimeline%d" with its index; answers the index.
int32_t TimeLine_Add();
// False for an index out of range or an empty entry; the entry then reads as absent. A time line
// deleted (or cleared) by one of its own moments is freed once that moment has finished.
bool TimeLine_Delete(int32_t index);
CTimeLine* TimeLine_Get(int32_t index);
bool TimeLine_Exists(int32_t index);
int32_t TimeLine_Find(const char* name);
// The name, or "<undefined>".
const char* TimeLine_GetName(int32_t index);
int32_t TimeLine_SlotCount();
// Entries that hold a time line (the debug resource counts).
int32_t TimeLine_Count();

// The instance's time-line position and speed, -1 without a time-line state; the setters make
// the state first when it is missing.
float Instance_GetTimeLinePosition(CInstance* inst);
float Instance_GetTimeLineSpeed(CInstance* inst);
void Instance_SetTimeLinePosition(CInstance* inst, float position);
void Instance_SetTimeLinePrevious(CInstance* inst, float position);

// The time-line pass: every running instance of the room's active list, in list order, advances
// by its speed and performs the moments it passes.
void Run_TimeLines();
