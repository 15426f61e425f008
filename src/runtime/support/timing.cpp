// timing.cpp - microsecond clock over CLOCK_MONOTONIC and the frame sleep.
#include "runtime/support/timing.h"

#include <climits>
#include <ctime>

#include "runtime/support/seam_registry.h"
#include "runtime/support/thread.h"

namespace {
constexpr int32_t kDefaultSleepMargin = 10;
constexpr int64_t kMaxSleep = 3000000;

uint64_t g_startCount = 0;
int32_t g_sleepMargin = kDefaultSleepMargin;
Seam<TimingClockSource> g_clockSource{"Timing_SetClockSource", SeamNeed::kOptional};
Seam<TimingTimerWait> g_timerWait{"Timing_SetTimerWait", SeamNeed::kOptional};
Seam<TimingMessagePump> g_messagePump{"Timing_SetMessagePump"};

uint64_t Timing_MonotonicMicroseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

uint64_t Timing_RawCount() { return g_clockSource ? g_clockSource() : Timing_MonotonicMicroseconds(); }

void Timing_WaitMilliseconds(int64_t milliseconds) {
    if (g_timerWait) {
        g_timerWait(milliseconds);
        return;
    }
    // Only a negative sleep margin takes the wait past the 3-second cap of Timing_Sleep.
    Thread_Sleep(milliseconds > INT32_MAX ? INT32_MAX : static_cast<int32_t>(milliseconds));
}
}  // namespace

void Timing_Init() { g_startCount = Timing_RawCount(); }

void Timing_Shutdown() {
    g_startCount = 0;
    g_sleepMargin = kDefaultSleepMargin;
    g_clockSource = nullptr;
    g_timerWait = nullptr;
    g_messagePump = nullptr;
}

uint64_t Timing_Time() { return Timing_RawCount() - g_startCount; }

uint64_t Timing_StartCount() { return g_startCount; }

uint64_t Timing_Sleep(int64_t microseconds) {
    if (microseconds <= 0) return 0;
    if (microseconds >= kMaxSleep) microseconds = kMaxSleep;
    const uint64_t start = Timing_Time();
    // The margin is unsigned: a script's -1 means "never sleep", not a sleep past the deadline.
    const int64_t margin = static_cast<uint32_t>(g_sleepMargin);
    const int64_t ms = (microseconds - margin * 1000) / 1000;
    if (ms > 0) Timing_WaitMilliseconds(ms);
    // The spin ends at the target or when the clock reads below the start (a clock reset).
    const uint64_t target = start + static_cast<uint64_t>(microseconds);
    uint64_t now;
    do {
        if (g_messagePump) g_messagePump();
        now = Timing_Time();
    } while (now < target && now >= start);
    return now;
}

uint64_t Timing_Wait(int64_t microseconds) { return Timing_Sleep(microseconds); }

void Timing_SetSleepMargin(int32_t milliseconds) { g_sleepMargin = milliseconds; }
int32_t Timing_GetSleepMargin() { return g_sleepMargin; }

void Timing_SetClockSource(TimingClockSource source) { g_clockSource = source; }
void Timing_SetTimerWait(TimingTimerWait wait) { g_timerWait = wait; }
void Timing_SetMessagePump(TimingMessagePump pump) { g_messagePump = pump; }
