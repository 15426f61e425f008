// shell.h - the process entry and its restart loop: each pass is one whole run (command line,
// start-up, main loop, shutdown); the message pump; the folders other parts read; the one-time
// move of '@' file names into folders; the crash handlers of headless runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

struct ShellState {
    std::thread::id mainThread;
    std::vector<std::string> commandLine;  // the options of the next pass; token 0 the program path
    std::string gameFile;                  // the data file of the current run
    bool gameFileKnown = false;
    int32_t exitCode = 0;
    bool restart = true;
    bool firstRun = true;
    bool launchedByGame = false;           // this run was started by another game
    bool headlessForced = false;           // no display: said once, then every pass is headless
    // Cached texts, computed on first use and dropped by Runner_FreeRunTexts.
    std::string gameDirectory;
    bool gameDirectoryCached = false;
    std::string savePrePend;               // the save area a launching game chose, else empty
    std::string executablePath;
};
extern ShellState g_Shell;

// The whole process: the restart loop over `args` (args[0] is the program path); answers the
// process exit code.
int Runner_Main(const std::vector<std::string>& args);

// One pass of the main loop's body. The frame loop installs Run_Frame here; without one a
// headless run ends after its first frame and a windowed run waits for the window to close.
using RunnerFrameFn = void (*)();
void Runner_SetFrame(RunnerFrameFn frame);
RunnerFrameFn Runner_GetFrame();

// Drains the window's event queue once; other threads return at once.
void Runner_ProcessMessages();
// Asks the main loop to end (the window's close, a fatal error).
void PostQuitToMainWindow();

// The next pass runs `nextGame`; `returnFile` (may be empty) is the game to come back to, and
// `savePrePend` the save-area prefix of the next run (the `jxg_player_run` built-in).
void Runner_RequestGameChange(const std::string& nextGame, const std::string& returnFile, const std::string& savePrePend);
// Whether a game change was requested and not yet carried out.
bool Runner_GameChangePending();
// jxg_player_restarted: 1 in every run after the first.
bool Runner_IsFirstRun();

// The folder of the game file, ending in '/' ("./" when the name has none).
const std::string& GetGameDirectory();
// The save area's prefix (the one a launching game chose, else the data layer's save area).
const std::string& GetSavePrePend();
const std::string& GetExecutablePath();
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
