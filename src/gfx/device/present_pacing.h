// present_pacing.h - the timing of presents against the vertical blank: a state machine over an
// injected clock, sleep and blank wait. It sleeps until shortly before the frame's deadline, waits for
// the blank, and falls back to plain sleep timing when blank waits are unavailable or run long.
#pragma once

#include <cstdint>

constexpr int32_t PACING_RING_SIZE = 60;
constexpr int64_t PACING_UNSET = -1;  // all bits set: no timing call yet

struct GfxPacing {
    int64_t lastTime = PACING_UNSET;      // microseconds of the last timing call
    int64_t previousTime = PACING_UNSET;  // the one before
    int64_t debt = 0;                     // carried-over time, microseconds
    int64_t waits[PACING_RING_SIZE] = {};
    int32_t writeIndex = 0;
    int32_t readIndex = 0;
    int32_t overLongCount = 0;
    bool fallbackToSleep = false;
    int64_t vblankWait = 0;  // what the last present spent waiting
    uint32_t calls = 0;
};

// What the application shell decides, read at every present.
struct GfxPacingInputs {
    float refreshRate = 60.0f;        // Hz
    double targetFrameRate = 60.0;    // the game's frames per second
    int32_t swapInterval = 1;
    int32_t displayResetCounter = 0;  // exactly 1: the display resets before the next frame
    bool sleepTiming = false;         // the game chose sleep-based timing
    bool verticalSync = false;
};

// The outside world of the machine: clock, sleep and the wait for the blank.
struct GfxPacingSeams {
    int64_t (*now)(void* user) = nullptr;               // microseconds
    void (*sleep)(void* user, int64_t microseconds) = nullptr;
    // Waits for the next vertical blank of the window's output; false when there is no output to wait on.
    bool (*waitForVBlank)(void* user) = nullptr;
    void* user = nullptr;
};

struct GfxPresentDecision {
    bool present = true;       // false: this frame is not presented
    int32_t syncInterval = 0;  // 0 or 1, never above
};

void Pacing_Reset(GfxPacing* pacing);
// Clears the fallback, the over-long count and the ring (the window moved to another monitor).
void Pacing_MonitorChanged(GfxPacing* pacing);
// A resize gives blank timing another chance.
void Pacing_ClearFallback(GfxPacing* pacing);

// The timed wait before a present: true presents without waiting for the blank, false leaves the
// wait to the present (or the blank was waited for already).
bool Pacing_WaitForVSync(GfxPacing* pacing, const GfxPacingInputs& in, const GfxPacingSeams& seams);
// Decides how the frame is presented, running the timed wait when blank timing is in use.
GfxPresentDecision Pacing_Present(GfxPacing* pacing, const GfxPacingInputs& in, const GfxPacingSeams& seams);
