// process_spawn.h - starting another program: an argument vector handed to posix_spawnp, never a
// command line for a shell, so no character of an argument is ever interpreted. Tests replace the
// spawner to see the vector without starting anything.
#pragma once

#include <string>
#include <vector>

// Starts `argv[0]` (looked up on PATH) with the arguments; does not wait for it to end (a reaper
// thread collects it). True when the program was started.
using PlatformSpawner = bool (*)(const std::vector<std::string>& argv);
bool PlatformProcess_Spawn(const std::vector<std::string>& argv);
// Null restores the real spawner.
void PlatformProcess_SetSpawner(PlatformSpawner spawner);

// The desktop's opener for URLs and files ("xdg-open"), started with the URL as its one argument.
bool PlatformUrl_Open(const std::string& url);
