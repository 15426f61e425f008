// error_hooks.h - what the error path needs from subsystems built around the runtime: the report
// context kept by event dispatch and loaders, the run settings of the application shell, and
// hooks those subsystems install. Every hook may stay null; the error path then uses a harmless
// answer ("<undefined>" names, no dialog, nothing to clear, no debugger, no interpreted run).
#pragma once

#include <cstdint>
#include <string>
#include "runtime/support/seam_registry.h"

struct VMExecContext;

// Event types of the report context that are not object events.
constexpr int32_t ERROR_EVENT_ROOM_CREATION = -2;
constexpr int32_t ERROR_EVENT_SHADER = -1;
constexpr int32_t ERROR_EVENT_TIMELINE = 100000;

// Where the game is, written by event dispatch, room start and the shader loader.
struct ErrorReportContext {
    int32_t eventType = 0;       // one of the values above, else an object event type
    int32_t eventSubNumber = 0;  // the time line's step for a moment
    int32_t objectIndex = 0;     // the time line index for a moment
    int32_t roomIndex = 0;
    int32_t actionIndex = 0;
    bool shaderIsFragment = false;
    const char* shaderName = nullptr;
};
extern ErrorReportContext g_ErrorContext;

// Run settings of the application shell (command line and options chunk).
struct ErrorSettings {
    bool dialogsOn = true;        // -noerrors switches error dialogs off
    bool headless = false;        // -headless: no dialog at all
    bool launchedByGame = false;  // -exit: a fatal error ends the game so the launching game resumes
    bool allErrorsFatal = false;  // option flag 0x200000
    bool breakOnError = false;    // "BreakOnError" debug event; read by the error dialog
};
extern ErrorSettings g_ErrorSettings;

// The interpreter's answer about the run current when an error is reported.
struct VMRunReport {
    std::string codeName;
    bool hasDebugInfo = false;
    int32_t line = 0;          // source line of the position (debug information only)
    std::string scriptName;    // script name at the position (debug information only)
    std::string lineText;      // text of that source line (debug information only)
};

struct ErrorHooks {
    // Instances, objects and events.
    const char* (*eventName)(int32_t type, int32_t subNumber) = nullptr;
    const char* (*objectName)(int32_t index) = nullptr;
    const char* (*timeLineName)(int32_t index) = nullptr;
    // Application shell.
    const char* (*roomName)(int32_t index) = nullptr;
    int (*showErrorForm)(const char* text, bool ignoreAllowed) = nullptr;  // modal; 1 means abort
    void (*endGame)() = nullptr;                       // ends the game, exit code unchanged
    void (*setPendingRoomCode)(int32_t code) = nullptr;
    void (*postQuit)() = nullptr;                      // asks the main window to quit
    // Graphics: called before a modal dialog shows.
    void (*prepareDialog)() = nullptr;
    // Input: clears keyboard and mouse state.
    void (*clearInput)() = nullptr;
    // Remote debugger.
    bool (*debugIsConnected)() = nullptr;
    void (*debugWaitWhilePaused)() = nullptr;
    void (*debugSetPendingErrorText)(const char* text) = nullptr;  // null clears it
    // Interpreter: describes the current run (false when none runs) and stops a run at once.
    bool (*currentRun)(VMRunReport* out) = nullptr;
    void (*stopRun)(VMExecContext* context) = nullptr;
    // Interpreter: the process is about to end (or a host's exit hook unwinds through the runs in
    // progress): forget every run and what it left pending, so nothing later reaches their frames.
    void (*abandonRuns)() = nullptr;
    // Files: the process is about to end without the shutdown chain; what the game still has
    // open for writing is written back, as the shutdown would.
    void (*writeBackFiles)() = nullptr;
};
extern Seam<ErrorHooks> g_ErrorHooks;

// Puts context, settings and hooks back to their defaults (tests).
void Error_ResetEnvironment();
