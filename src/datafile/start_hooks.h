// start_hooks.h - what the subsystems install into the shell's start-up and shut-down chains.
#pragma once

#include <cstdint>
#include "runtime/support/seam_registry.h"

// Graphics and the later start steps that live in subsystems built around the shell. Each
// subsystem installs its part; a missing one is skipped (and a missing graphics start succeeds).
struct RunnerStartHooks {
    bool (*graphicsInit)() = nullptr;     // device start with the main window; false ends the start
    void (*inputInit)() = nullptr;        // opens the recording or playback file
    void (*inputEnd)() = nullptr;         // closes it
    void (*splashFrame)(int32_t frame, int32_t frames) = nullptr;  // draws splash frame `frame` of `frames`
    void (*firstFrameBegin)() = nullptr;
    void (*gameStart)() = nullptr;        // enters the first room
    void (*gameEnd)() = nullptr;
    bool (*soundStart)() = nullptr;       // the sounds step of the prepare steps
    void (*soundEnd)() = nullptr;
    void (*gameStarted)() = nullptr;      // after the first room (the audio status event)
};
extern Seam<RunnerStartHooks> g_RunnerStartHooks;
