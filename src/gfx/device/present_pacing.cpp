// present_pacing.cpp - the present timing state machine.
#include "gfx/device/present_pacing.h"

#include <algorithm>

#include "runtime/support/console.h"

namespace {

void Pacing_ResetRing(GfxPacing* pacing) {
    pacing->overLongCount = 0;
    pacing->writeIndex = 0;
    pacing->readIndex = 0;
}

// Stores one measured blank wait; ten long waits among the last sixty give up blank timing.
void Pacing_RecordWait(GfxPacing* pacing, int64_t wait, float period) {
    // At 60 Hz the period is about 16667 microseconds, so a wait counts as long above about 18333.
    const float longWait = 1.1f * period;
    int32_t next = (pacing->writeIndex + 1) % PACING_RING_SIZE;
    // The ring is full when the next write position meets the read position. One slot stays empty,
    // so that equal indexes mean an empty ring. The oldest wait is dropped, and taken off the
    // count if it was long.
    if (next == pacing->readIndex) {
        if (static_cast<float>(pacing->waits[pacing->readIndex]) > longWait) --pacing->overLongCount;
        pacing->readIndex = (pacing->readIndex + 1) % PACING_RING_SIZE;
    }
    pacing->waits[pacing->writeIndex] = wait;
    if (static_cast<float>(wait) > longWait) ++pacing->overLongCount;
    pacing->writeIndex = next;
    if (pacing->overLongCount >= 10) {
        MainConsole->Output("Vsync wait times out of bounds - reverting to sleep based timing\n");
        pacing->fallbackToSleep = true;
        Pacing_ResetRing(pacing);
    }
}

}  // namespace

// Back to the default field values, so the next timing call starts the clock afresh with no debt.
void Pacing_Reset(GfxPacing* pacing) { *pacing = GfxPacing{}; }

void Pacing_MonitorChanged(GfxPacing* pacing) {
    pacing->fallbackToSleep = false;
    Pacing_ResetRing(pacing);
}

// The ring needs no clearing here, because both places that set the fallback empty it at the same
// time.
void Pacing_ClearFallback(GfxPacing* pacing) { pacing->fallbackToSleep = false; }

bool Pacing_WaitForVSync(GfxPacing* pacing, const GfxPacingInputs& in, const GfxPacingSeams& seams) {
    pacing->previousTime = pacing->lastTime;
    int64_t now = seams.now(seams.user);
    // The first call has no earlier time to compare with, so it counts as zero time elapsed.
    if (pacing->lastTime == PACING_UNSET) pacing->lastTime = now;

    const float period = 1000000.0f / in.refreshRate;
    const int64_t budget = in.targetFrameRate > 0.0 ? static_cast<int64_t>(1000000.0 / in.targetFrameRate) : 0;

    bool answer;
    if (in.displayResetCounter == 1) {
        answer = false;
    } else if (in.swapInterval <= 0) {
        answer = true;
    } else {
        // A positive debt pushes the deadline back and a negative one brings it forward.
        int64_t elapsed = (now - pacing->lastTime) - pacing->debt;
        // The frame is already late, so it goes on without sleeping or waiting for a blank.
        if (elapsed >= budget) {
            ++pacing->calls;
            answer = true;
        } else {
            // Sleep until 0.9 refresh periods before the deadline, so the blank wait stays short.
            int64_t sleepFor = budget - static_cast<int64_t>(0.9f * period) - elapsed;
            // Example at 60 Hz with a 30 fps target: the budget is 33333, and 5000 elapsed leaves
            // a sleep of about 13300 microseconds. The clamp turns a negative result into no sleep
            // and caps it at one second.
            seams.sleep(seams.user, std::clamp<int64_t>(sleepFor, 0, 1000000));
            int64_t before = seams.now(seams.user);
            if (!seams.waitForVBlank(seams.user)) {
                MainConsole->Output(
                    "Vsync timing not supported in this output configuration - reverting to sleep-based timing\n");
                pacing->fallbackToSleep = true;
                Pacing_ResetRing(pacing);
            } else {
                Pacing_RecordWait(pacing, seams.now(seams.user) - before, period);
            }
            ++pacing->calls;
            answer = false;
        }
    }

    // The debt carries a frame's lateness or earliness into the next, at most one refresh period.
    int64_t end = seams.now(seams.user);
    pacing->lastTime = end;
    if (pacing->previousTime != PACING_UNSET) {
        int64_t limit = static_cast<int64_t>(period);
        // A frame of 20000 against a budget of 16666 adds -3334, so the next one is due that much
        // sooner.
        pacing->debt = std::clamp<int64_t>(pacing->debt + budget - (end - pacing->previousTime), -limit, limit);
    }
    return answer;
}

// A skipped present returns before the timed wait and leaves the clock and the debt as they were.
GfxPresentDecision Pacing_Present(GfxPacing* pacing, const GfxPacingInputs& in, const GfxPacingSeams& seams) {
    GfxPresentDecision decision;
    pacing->vblankWait = 0;
    if (in.displayResetCounter == 1) {
        decision.present = false;
        return decision;
    }
    // Without blank timing the present itself does any syncing, as the verticalSync setting says.
    if (in.sleepTiming || pacing->fallbackToSleep) {
        decision.syncInterval = in.verticalSync ? 1 : 0;
        return decision;
    }
    int64_t start = seams.now(seams.user);
    bool immediate = Pacing_WaitForVSync(pacing, in, seams);
    pacing->vblankWait = seams.now(seams.user) - start;
    // A late frame with swapInterval 1 still syncs. An interval of 0 needs both the immediate
    // answer and a swap interval of 0.
    decision.syncInterval = (immediate && in.swapInterval == 0) ? 0 : 1;
    return decision;
}
