// run_options.h - the run's settings that the command line, options.ini and the options chunk
// each may set: the command line fills them first and marks what it gave, so that the ini keys
// leave those alone.
#pragma once

#include <cstdint>

struct RunOptions {
    // "Windows" keys of options.ini (and their command-line options).
    int32_t vertexBufferMethod = 0;        // 1: -multivb, 2: -novb
    bool vertexBufferFromCommandLine = false;
    bool alternateSync = false;            // -manualvsync
    bool alternateSyncFromCommandLine = false;
    bool sleepMarginFromCommandLine = false;  // -sleepmargin (the margin itself lives with the clock)
    // Command-line switches the header reads.
    bool inAWindow = false;                // -inawindow: never full screen
    bool steam = false;                    // -steam: external calls are not registered
    // "DEFAULT" keys of options.ini (and -debug).
    bool debugMode = false;
    int32_t debugOverlayFlags = 0;
    bool trace = false;
    // Orientation permissions: landscape, landscape flipped, portrait, portrait flipped.
    int32_t orientation[4] = {1, 1, 1, 1};
};
extern RunOptions g_RunOptions;

// Back to the defaults (start of every pass of the restart loop, before the command line).
void RunOptions_Reset();
