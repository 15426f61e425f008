// frame_loop.h - Run_Frame, called once per pass of the main loop: paces the game to its frame
// rate (a sleep, or the display's swap interval when its refresh rate is a near multiple), runs
// the step, presents, and acts on the room code the step left. CFrameTimer is the game-speed
// clock of the version-2 mode.
#pragma once

#include <cstdint>

#include "datafile/frame_seams.h"


// The wait before the next frame in microseconds: 1,000,000 / rate less the elapsed time, in
// single precision, floored at 0 and capped at one second.
int64_t Frame_ComputeWait(int32_t rate, int64_t elapsed);
// The vertical-sync rule: when the refresh rate is within 0.1 of a whole multiple t (below 5) of
// the rate, pacing is left to the display: true, with the swap interval t (1 when t is 0 and
// vertical sync is on). False leaves the swap interval alone.
bool Frame_VSyncRule(double refreshRate, int32_t rate, bool vsync, int32_t* swapInterval);


// Start-up: frame start, the fps window and the step clock; the running flag on.
void Frame_Init();
void Frame_Shutdown();

// One frame; the target rate for the next one.
int32_t Run_Frame();
// Cleared by a room code that ends the game; the main loop stops when it is clear.
bool Frame_Running();

int32_t Frame_SwapInterval();
// The remote debugger's switches.
void Frame_SetWaitEnabled(bool on);
void Frame_SetDebuggerPause(bool on);
// Set by window size changes and full-screen switches: the display resets after it counts down.
