// startup.h - one run from its start to its end: the runtime's modules and hooks, the start
// sequence with its start-up log lines, game preparation, the registration of every built-in
// family, and after the main loop the shutdown chain, the game-change decision and the reset.
#pragma once

#include <cstdint>

#include "datafile/start_hooks.h"

// runner-bytecode: every code entry of the data file runs on the interpreter (no compiled code).
void Runner_SetBytecodeOnly(bool on);
bool Runner_BytecodeOnly();

// After Runner_EarlyInit: every runtime module's start in its order, the command line's settings
// handed to the modules, and every hook the runtime offers installed.
void Runner_InitModules();

// The start sequence; false when it stopped (the running flag then stays clear). While it runs,
// every process exit first prints the last error on standard error (the exit hook is its own).
bool Runner_StartUp();
// Loads the game data and runs the prepare steps; the first failing step shows its message.
bool PrepareGame();
// Starts the run: the running flag, the first room, the main-loop banner.
void Run_Start();
// The profiler's start for this run: with -profiledump its file and interval (the dump is then
// written at the interval and at exit), otherwise idle until the debugger enables it.
void Runner_StartProfiler();
// The registration chain of the built-in families.
void InitZSLFunctions();
// Five frames of "splash.png" beside the game, unless headless or absent.
void Runner_ShowSplash();

void Runner_StopInputAndSound();
void Runner_Shutdown();
// Builds the next pass's options from a pending game change or from -exit (in shell.cpp, which
// keeps the request).
void Runner_GameChange();
void Runner_FreeRunTexts();

// The splash image fitted into the window keeping its aspect ratio: fractions 0..1 of the
// window's width and height.
struct SplashRect {
    float left, top, right, bottom;
};
SplashRect Splash_Fit(int32_t windowWidth, int32_t windowHeight, int32_t imageWidth, int32_t imageHeight);

// A new run: the defaults above, the world's room state, and fresh default captions (earlier
// ones are released).
void RunState_Reset();
