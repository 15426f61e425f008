// process_spawn.cpp - posix_spawnp with an argument vector; the child is reaped on a detached
// thread so that no zombie is left and the caller never blocks on the opener. A program run to its
// end (a dialog helper) is forked instead, to be tied to the runner's life.
#include "platform/process_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/quit_signals.h"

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

// In the forked child, before its program starts: only async-signal-safe calls. It ends when the
// runner does, takes no terminal signals of the runner's group (the runner ends it), writes its
// output into the pipe and its diagnostics nowhere. On a failed start the errno goes back through
// `report` (closed on a successful exec).
[[noreturn]] void StartChild(char* const* args, pid_t parent, int outFd, int nullFd, int report) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);  // the runner ended before the request took hold
    setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    dup2(outFd, STDOUT_FILENO);
    dup2(nullFd, STDERR_FILENO);
    execvp(args[0], args);
    const int error = errno;
    ssize_t written = write(report, &error, sizeof error);
    (void)written;
    _exit(127);
}

// Reads the descriptor to its end.
void ReadAll(int fd, std::string* out) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out->append(buffer, size_t(n));
    }
}

void CloseBoth(int fds[2]) {
    close(fds[0]);
    close(fds[1]);
}

}  // namespace

bool PlatformProcess_Spawn(const std::vector<std::string>& argv) { return g_spawner(argv); }

void PlatformProcess_SetSpawner(PlatformSpawner spawner) { g_spawner = spawner ? spawner : SpawnReal; }

PlatformProcessResult PlatformProcess_RunForOutput(const std::vector<std::string>& argv, std::string* out) {
    PlatformProcessResult result;
    if (argv.empty() || argv[0].empty()) return result;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int output[2], report[2];
    if (pipe2(output, O_CLOEXEC) != 0) return result;
    if (pipe2(report, O_CLOEXEC) != 0) {
        CloseBoth(output);
        return result;
    }
    const int nullFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // From before the fork: a signal in between would otherwise go to the runner's usual handler,
    // which only queues a quit for after the wait.
    const QuitSignalsEndProcess quitSignals;
    const pid_t parent = getpid();
    QuitSignals_BeginModalChild();
    const pid_t pid = fork();
    if (pid == 0) StartChild(args.data(), parent, output[1], nullFd >= 0 ? nullFd : STDERR_FILENO, report[1]);
    close(output[1]);
    close(report[1]);
    if (nullFd >= 0) close(nullFd);
    if (pid < 0) {
        QuitSignals_AddModalChild(pid);
        close(output[0]);
        close(report[0]);
        return result;
    }
    // Its group exists from here whichever of the two runs first, for a quit signal to end it.
    setpgid(pid, pid);
    QuitSignals_AddModalChild(pid);
    ReadAll(output[0], out);
    close(output[0]);
    std::string failure;
    ReadAll(report[0], &failure);
    close(report[0]);
    const int status = QuitSignals_WaitModalChild(pid);
    result.started = failure.empty();
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

bool PlatformUrl_Open(const std::string& url) { return PlatformProcess_Spawn({"xdg-open", url}); }
