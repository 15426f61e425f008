// process_spawn.cpp - posix_spawnp with an argument vector; the child is reaped on a detached
// thread so that no zombie is left and the caller never blocks on the opener.
#include "platform/process_spawn.h"

#include <spawn.h>
#include <cerrno>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace {

bool SpawnReal(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return false;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

PlatformSpawner g_spawner = SpawnReal;

}  // namespace

bool PlatformProcess_Spawn(const std::vector<std::string>& argv) { return g_spawner(argv); }

void PlatformProcess_SetSpawner(PlatformSpawner spawner) { g_spawner = spawner ? spawner : SpawnReal; }

bool PlatformUrl_Open(const std::string& url) { return PlatformProcess_Spawn({"xdg-open", url}); }
