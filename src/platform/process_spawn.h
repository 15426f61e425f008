// process_spawn.h - starting another program: an argument vector handed to posix_spawnp, never a
// command line for a shell, so no character of an argument is ever interpreted. Tests replace the
// spawner to see the vector without starting anything.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Starts `argv[0]` (looked up on PATH) with the arguments; does not wait for it to end (a reaper
// thread collects it). True when the program was started.
using PlatformSpawner = bool (*)(const std::vector<std::string>& argv);
bool PlatformProcess_Spawn(const std::vector<std::string>& argv);
// Null restores the real spawner.
void PlatformProcess_SetSpawner(PlatformSpawner spawner);

// How a program run to its end finished.
struct PlatformProcessResult {
    bool started = false;  // false: it could not be started (not installed, or no process to be had)
    int exitCode = -1;     // its exit code when it ended by itself
    int signal = 0;        // the signal that ended it, else 0
};
// Runs `argv[0]` (looked up on PATH) to its end in a process group of its own, collecting its
// standard output into `out`; its standard error goes nowhere (a desktop program's diagnostics are
// not the player's). The caller waits modally, so meanwhile SIGINT and SIGTERM end this process,
// and the program ends with it (also when this process is killed): nothing it shows stays behind.
PlatformProcessResult PlatformProcess_RunForOutput(const std::vector<std::string>& argv, std::string* out);

// A program run beside the caller (a modeless dialog's helper), watched without waiting: its id
// and what it has written to its standard output so far.
struct PlatformChild {
    pid_t pid = -1;
    int outFd = -1;
    std::string out;
};
// Starts `argv[0]` as PlatformProcess_RunForOutput does (its own process group, ended with the
// runner, ended and reaped by a quit signal that ends the process) and returns at once. False when
// it could not be started.
bool PlatformProcess_Start(const std::vector<std::string>& argv, PlatformChild* child);
// Takes what the program wrote since the last look; once it has ended, reaps it and answers true
// with how it finished. Never waits.
bool PlatformProcess_Poll(PlatformChild* child, PlatformProcessResult* result);
// Ends the program (with its process group) and reaps it.
void PlatformProcess_End(PlatformChild* child);

// The desktop's opener for URLs and files ("xdg-open"), started with the URL as its one argument.
bool PlatformUrl_Open(const std::string& url);
