// timing.h - the runtime's microsecond clock and the frame sleep (a timer wait for most of the
// time, then a short spin on the clock for accuracy).
#pragma once

#include <cstdint>

// Takes the start count. Called at every early start-up.
void Timing_Init();
// Restores the sleep margin and removes every installed hook.
void Timing_Shutdown();

// Microseconds since Timing_Init.
uint64_t Timing_Time();
// The raw counter value taken by Timing_Init (randomize mixes it into its seed).
uint64_t Timing_StartCount();

// Waits `microseconds` (at most 3,000,000; 0 or less returns 0 at once) and answers the last
// clock reading. The last `margin` milliseconds are spent reading the clock.
uint64_t Timing_Sleep(int64_t microseconds);
// The frame loop's wait.
uint64_t Timing_Wait(int64_t microseconds);

// Milliseconds left to the spin of Timing_Sleep; 10 at start.
void Timing_SetSleepMargin(int32_t milliseconds);
int32_t Timing_GetSleepMargin();

// Seams. The clock source answers a raw microsecond count (null: CLOCK_MONOTONIC); install it
// before Timing_Init. The timer wait sleeps whole milliseconds (null: clock_nanosleep). The
// message pump is called on every round of the spin (the application installs its window
// message pump; null: none).
using TimingClockSource = uint64_t (*)();
using TimingTimerWait = void (*)(int64_t milliseconds);
using TimingMessagePump = void (*)();
void Timing_SetClockSource(TimingClockSource source);
void Timing_SetTimerWait(TimingTimerWait wait);
void Timing_SetMessagePump(TimingMessagePump pump);
