// frame_seams.cpp - the storage of the frame's seams and of the pace the subsystems read.
#include "datafile/frame_seams.h"

#include "runtime/support/seam_registry.h"
#include "runtime/support/timing.h"

// Stores the installed seams, the frame counters and the room-speed timer, which the frame loop
// and the subsystems share through these small accessors.
Seam<FrameSeams> g_FrameSeams{"Frame_SetSeams"};
// Without a loader of its own the frame loop loads a queued game itself.
Seam<FrameRoomHooks> g_FrameRoomHooks{"Frame_SetRoomHooks", SeamNeed::kAlways, &FrameRoomHooks::loadQueued};
CFrameTimer g_FrameTimer;
FrameCounters g_FrameCounters;

void Frame_SetSeams(const FrameSeams& seams) { g_FrameSeams = seams; }
const FrameSeams& Frame_Seams() { return g_FrameSeams; }
void Frame_SetRoomHooks(const FrameRoomHooks& hooks) { g_FrameRoomHooks = hooks; }

int32_t Frame_Fps() { return g_FrameCounters.fps; }
int32_t Step_Counter() { return g_FrameCounters.step; }
void Step_SetCounter(int32_t value) { g_FrameCounters.step = value; }
void Frame_SetDisplayResetCountdown(int32_t frames) { g_FrameCounters.displayReset = frames; }
int32_t Frame_DisplayResetCountdown() { return g_FrameCounters.displayReset; }

// A set speed wins; otherwise the last delta gives the rate (20000 microseconds is 50), with 30
// until there is one.
double CFrameTimer::GetFPS() const {
    if (speed > 0) return speed;
    if (lastDelta > 0) return 1000000.0 / double(lastDelta);
    return 30;
}

// Also ends a pause and drops the accumulated time, so Reset does too.
void CFrameTimer::SetFPS(double fps) {
    speed = fps;
    accumulated = 0;
    lastDelta = 0;
    paused = false;
    lastStamp = fps > 0 ? int64_t(Timing_Time()) : 0;
}

void CFrameTimer::Update() {
    // A set speed advances the stamp by its nominal frame without reading the clock: 60 gives
    // 16666 microseconds, fraction dropped.
    const int64_t stamp = speed > 0 ? lastStamp + int64_t(1000000.0 / speed) : int64_t(Timing_Time());
    lastDelta = stamp - lastStamp;
    // The stamp moves on even while paused, so resuming adds no paused time.
    if (!paused) accumulated += lastDelta;
    lastStamp = stamp;
}

