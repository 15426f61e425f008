// run_state.cpp - the run's shared state and its reset at the start of every run.
#include "datafile/run_state.h"

#include "runtime/value/value.h"

// Holds the one run record that other code shares, and gives parts of it back their starting
// state.
RunState g_Run;

void RunState_FreeCaptions() {
    for (StringRecord** caption : {&g_Run.captionScore, &g_Run.captionLives, &g_Run.captionHealth}) {
        // The pointer is cleared right after the release, so a reference already given up is not
        // released again by a later call.
        StringRecord::Release(*caption);
        *caption = nullptr;
    }
}

void RunState_ResetAppSurface() {
    // A default-built record supplies the values, so the header's initialisers remain their only
    // source.
    const RunState fresh;
    g_Run.appSurface = fresh.appSurface;
    g_Run.appSurfaceWidth = fresh.appSurfaceWidth;
    g_Run.appSurfaceHeight = fresh.appSurfaceHeight;
    g_Run.appSurfaceEnabled = fresh.appSurfaceEnabled;
    g_Run.pendingSurfaceWidth = fresh.pendingSurfaceWidth;
    g_Run.pendingSurfaceHeight = fresh.pendingSurfaceHeight;
    g_Run.surfaceResizePending = fresh.surfaceResizePending;
}
