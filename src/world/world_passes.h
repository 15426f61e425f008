// world_passes.h - the event passes the step runs by itself: begin/step/end step, alarms, the
// other events (outside room, intersect boundary) and the asynchronous events the request pump
// raises.
#pragma once

#include <cstdint>

// Profiler phases of the passes (kind 6).
constexpr int32_t PROFILE_PHASE_HANDLE_STEP = 4;
constexpr int32_t PROFILE_PHASE_HANDLE_ALARM = 8;
constexpr int32_t PROFILE_PHASE_HANDLE_OTHER = 10;

// Step sub-numbers.
constexpr int32_t STEP_NORMAL = 0;
constexpr int32_t STEP_BEGIN = 1;
constexpr int32_t STEP_END = 2;

// Other-event sub-numbers raised here and by the step.
constexpr int32_t OTHER_OUTSIDE_ROOM = 0;
constexpr int32_t OTHER_BOUNDARY = 1;
constexpr int32_t OTHER_GAME_START = 2;
constexpr int32_t OTHER_GAME_END = 3;
constexpr int32_t OTHER_ROOM_START = 4;
constexpr int32_t OTHER_ROOM_END = 5;
constexpr int32_t OTHER_ANIMATION_END = 7;
constexpr int32_t OTHER_END_OF_PATH = 8;

void Run_StepEvents(int32_t sub);
void Run_AlarmEvents();
void Run_OtherEvents();
// The outside-view and boundary-view sub-passes, which need the rooms' views (the rooms install
// them; without them the other-events pass ends after the intersect-boundary events).
void Run_SetViewEventsPass(void (*pass)());
// Called by the request pump with async_load already published; sub-numbers 60..64, 66, 67 and
// 69..75 only. Runs without the pending-room-change guard.
void Run_AsyncEvent(int32_t sub);
