// shell.h - the process entry and its restart loop: each pass is one whole run (command line,
// start-up, main loop, shutdown); the message pump; the folders other parts read; the one-time
// move of '@' file names into folders; the crash handlers of headless runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "datafile/shell_state.h"
#include "input/main_window.h"


// The whole process: the restart loop over `args` (args[0] is the program path); answers the
// process exit code.
int Runner_Main(const std::vector<std::string>& args);

// One pass of the main loop's body. The frame loop installs Run_Frame here; without one a
// headless run ends after its first frame and a windowed run waits for the window to close.
using RunnerFrameFn = void (*)();
void Runner_SetFrame(RunnerFrameFn frame);
RunnerFrameFn Runner_GetFrame();


// The next pass runs `nextGame`; `returnFile` (may be empty) is the game to come back to, and
// `savePrePend` the save-area prefix of the next run (the `jxg_player_run` built-in).
void Runner_RequestGameChange(const std::string& nextGame, const std::string& returnFile, const std::string& savePrePend);
// Whether a game change was requested and not yet carried out.
bool Runner_GameChangePending();
// jxg_player_restarted: 1 in every run after the first.
bool Runner_IsFirstRun();

// Always 0 (os_windows): the operating-system type scripts and tools compare against.
double Platform_GetOSType();

// Moves every plain, writable, visible file of `folder` whose name holds '@' to the path that
// name spells with '@' read as a folder separator (a@b@c to a/b/c), making the folders. Names
// that would leave the folder, overwrite a file or cross a non-folder are left alone.
void Runner_UnflattenFiles(const std::filesystem::path& folder);
bool Runner_MoveFlattenedFile(const std::filesystem::path& folder, const std::string& name);

// Crashes (faults, aborts, uncaught exceptions) print the script call stack, report a runtime
// error (the error dialog when there is a display) and end the process with exit code 1.
void Runner_InstallCrashHandlers();
void Runner_RemoveCrashHandlers();
// The crash report of a fault with signal `code` at `address`; ends the process.
[[noreturn]] void Runner_HeadlessExceptionFilter(int code, const void* address);
[[noreturn]] void Runner_HeadlessRuntimeErrorHandler(int type, const char* file, int line, const char* text);
