// shell_state.h - the run as the shell set it up: the command line of the pass, the game file and
// the folders derived from it, which subsystems read.
#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

struct ShellState {
    std::thread::id mainThread;
    std::vector<std::string> commandLine;  // the options of the next pass; token 0 the program path
    std::string gameFile;                  // the data file of the current run
    bool gameFileKnown = false;
    bool gameNamedEmpty = false;           // -game came with no file name (an empty one, or none at the end)
    std::string defaultGameProblem;        // why the data file beside the runner, though there, is not played
    int32_t exitCode = 0;
    bool restart = true;
    bool firstRun = true;
    bool launchedByGame = false;           // this run was started by another game
    bool headlessForced = false;           // no display: said once, then every pass is headless
    // Cached texts, computed on first use and dropped by Runner_FreeRunTexts.
    std::string gameDirectory;
    bool gameDirectoryCached = false;
    std::string savePrePend;               // the save area a launching game chose, else empty
    std::string parentFolder;              // the launching game's working folder, else empty
    std::string executablePath;
};
extern ShellState g_Shell;

// The folder of the game file, ending in '/' ("./" when the name has none).
const std::string& GetGameDirectory();
// The save area's prefix (the one a launching game chose, else the data layer's save area).
const std::string& GetSavePrePend();
const std::string& GetExecutablePath();
