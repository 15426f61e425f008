// run_state.h - the state of the current run that the shell, the frame loop and the room code
// share: the running flag, the default captions and the run globals a new run starts from (the
// pending room code is the world's).
#pragma once

#include <cstdint>

struct StringRecord;

// The application surface id while no surface exists.
constexpr int32_t APP_SURFACE_NONE = static_cast<int32_t>(0xfeeedead);

struct RunState {
    bool running = false;        // the main loop runs while set
    bool debuggerPause = false;
    bool quitReceived = false;   // the pump met a quit
    double score = 0;
    bool showScore = true;
    bool secondScoreFlag = false;
    double lives = -1;
    bool showLives = false;
    double health = 100.0;
    bool showHealth = false;
    int32_t cursorSprite = -1;
    bool drawEventsEnabled = true;
    bool windowFocused = true;       // the main window has the user's attention (or there is none)
    bool gameChangePending = false;  // another game asked for (jxg_player_run); the frame ends this one
    int64_t stepCounter = 0;
    int32_t appSurface = APP_SURFACE_NONE;
    int32_t appSurfaceWidth = -1, appSurfaceHeight = -1;
    bool appSurfaceEnabled = true;
    int32_t pendingSurfaceWidth = -1, pendingSurfaceHeight = -1;
    bool surfaceResizePending = false;
    // caption_score, caption_lives and caption_health (owned references).
    StringRecord* captionScore = nullptr;
    StringRecord* captionLives = nullptr;
    StringRecord* captionHealth = nullptr;
    bool captionChanged = false;  // a caption setting changed since the caption was last shown
};
extern RunState g_Run;

// Releases the captions (the per-run texts).
void RunState_FreeCaptions();
// The application-surface globals as a new run has them.
void RunState_ResetAppSurface();
