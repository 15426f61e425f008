// step.h - one step of the game: the collector's frame work, input, then the current room's
// event passes in their fixed order, each followed by the deferred instance changes and a check
// of the pending room code; the purge, the room render and the step counter at the end.
#pragma once

#include "datafile/frame_seams.h"

#include <cstdint>

class CInstance;

// Start-up and shut-down of the step's state (clock, counter, pause flags, trace).
void Step_Init();
void Step_Shutdown();

void Run_Step();
// Applies and empties the deferred lists: activation, object, depth changes.
void Run_ApplyDeferred();
// One motion pass over the active list; true when a physics world stepped instead.
bool Run_Motion(bool pathFlag);
void Instance_AdvanceAnimation(CInstance* inst);
void Run_PauseEvent();
// The window reports that the pause event was registered since the previous step.
void Run_RegisterPauseEvent();
// The pause flag the pause-event step keeps (os_is_paused).
bool Run_PauseActive();

// The step counter (+1 per completed step) and the microseconds since the previous step.
int64_t Step_DeltaTime();

// A trace of the step's stages for tests and the debugger: called with a short stage name once
// each pass and the application of the deferred lists after it are done (null: none).
using StepTraceFn = void (*)(const char* stage);
void Step_SetTrace(StepTraceFn fn);
