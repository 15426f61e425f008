// process_spawn.cpp - posix_spawnp with an argument vector; the child is reaped on a detached
// thread so that no zombie is left and the caller never blocks on the opener. A dialog helper is
// forked instead (vforked when it runs beside the game), to be tied to the runner's life.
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

// The argument vector as exec takes it: pointers into `argv`, ended by a null.
std::vector<char*> ExecArgs(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return args;
}

bool SpawnReal(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return false;
    std::vector<char*> args = ExecArgs(argv);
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

// In the forked child, before its program starts: only async-signal-safe calls, and (a vforked
// child borrows the runner's memory) no writes but to its own stack. It ends when the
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

// A dialog child's descriptors: the pipe of its output, the pipe that reports a failed start, and
// where its diagnostics go.
struct ChildPipes {
    int output[2] = {-1, -1};
    int report[2] = {-1, -1};
    int nullFd = -1;

    bool Open() {
        if (pipe2(output, O_CLOEXEC) != 0) return false;
        if (pipe2(report, O_CLOEXEC) != 0) {
            close(output[0]);
            close(output[1]);
            return false;
        }
        nullFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
        return true;
    }
    int DiagnosticsFd() const { return nullFd >= 0 ? nullFd : STDERR_FILENO; }
    // In the runner once the child exists (or failed to): the child's own ends are its alone.
    void CloseChildEnds() {
        close(output[1]);
        close(report[1]);
        if (nullFd >= 0) close(nullFd);
    }
    void CloseRunnerEnds() {
        close(output[0]);
        close(report[0]);
    }
};

// How the child ended, from its wait status.
void TakeEndStatus(int status, PlatformProcessResult* result) {
    if (WIFEXITED(status)) result->exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result->signal = WTERMSIG(status);
}

}  // namespace

bool PlatformProcess_Spawn(const std::vector<std::string>& argv) { return g_spawner(argv); }

void PlatformProcess_SetSpawner(PlatformSpawner spawner) { g_spawner = spawner ? spawner : SpawnReal; }

PlatformProcessResult PlatformProcess_RunForOutput(const std::vector<std::string>& argv, std::string* out) {
    PlatformProcessResult result;
    if (argv.empty() || argv[0].empty()) return result;
    std::vector<char*> args = ExecArgs(argv);
    ChildPipes pipes;
    if (!pipes.Open()) return result;
    // From before the fork: a signal in between would otherwise go to the runner's usual handler,
    // which only queues a quit for after the wait.
    const QuitSignalsEndProcess quitSignals;
    const pid_t parent = getpid();
    QuitSignals_BeginModalChild();
    const pid_t pid = fork();
    if (pid == 0) StartChild(args.data(), parent, pipes.output[1], pipes.DiagnosticsFd(), pipes.report[1]);
    pipes.CloseChildEnds();
    if (pid < 0) {
        QuitSignals_AddModalChild(pid);
        pipes.CloseRunnerEnds();
        return result;
    }
    // Its group exists from here whichever of the two runs first, for a quit signal to end it.
    setpgid(pid, pid);
    QuitSignals_AddModalChild(pid);
    ReadAll(pipes.output[0], out);
    std::string failure;
    ReadAll(pipes.report[0], &failure);
    pipes.CloseRunnerEnds();
    const int status = QuitSignals_WaitModalChild(pid);
    result.started = failure.empty();
    TakeEndStatus(status, &result);
    return result;
}

namespace {

// Reads what the descriptor (non-blocking) holds now, without waiting for more.
void ReadAvailable(int fd, std::string* out) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        out->append(buffer, size_t(n));
    }
}

}  // namespace

bool PlatformProcess_Start(const std::vector<std::string>& argv, PlatformChild* child) {
    *child = PlatformChild{};
    if (argv.empty() || argv[0].empty()) return false;
    std::vector<char*> args = ExecArgs(argv);
    ChildPipes pipes;
    if (!pipes.Open()) return false;
    const pid_t parent = getpid();
    // Listed before the runner goes on: a quit signal that ends the process ends this child too.
    QuitSignals_BeginModalChild();
    // The child borrows the runner's memory until its exec, so that the start costs no copy of a
    // running game's page tables (a fork takes a frame or more). No handler of the runner's may
    // run in it meanwhile: every signal is held until the child is about to exec.
    sigset_t all, held;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &held);
    const pid_t pid = vfork();
    if (pid == 0) StartChild(args.data(), parent, pipes.output[1], pipes.DiagnosticsFd(), pipes.report[1]);
    pthread_sigmask(SIG_SETMASK, &held, nullptr);
    pipes.CloseChildEnds();
    if (pid < 0) {
        QuitSignals_AddModalChild(pid);
        pipes.CloseRunnerEnds();
        return false;
    }
    setpgid(pid, pid);
    QuitSignals_AddModalChild(pid);
    // The child has run its exec by now: the report pipe is closed, or carries the reason it failed.
    std::string failure;
    ReadAll(pipes.report[0], &failure);
    close(pipes.report[0]);
    if (!failure.empty()) {
        close(pipes.output[0]);
        QuitSignals_WaitModalChild(pid);
        return false;
    }
    fcntl(pipes.output[0], F_SETFL, fcntl(pipes.output[0], F_GETFL) | O_NONBLOCK);
    child->pid = pid;
    child->outFd = pipes.output[0];
    return true;
}

bool PlatformProcess_Poll(PlatformChild* child, PlatformProcessResult* result) {
    if (child->pid <= 0) return false;
    // Read as it comes, so that a program writing much never waits on a full pipe.
    ReadAvailable(child->outFd, &child->out);
    siginfo_t state{};
    if (waitid(P_PID, child->pid, &state, WEXITED | WNOHANG | WNOWAIT) == 0 && state.si_pid == 0) return false;
    // Ended (or reaped by a quit signal's end of the process): what it wrote last is in the pipe.
    ReadAvailable(child->outFd, &child->out);
    close(child->outFd);
    const int status = QuitSignals_WaitModalChild(child->pid);
    *result = PlatformProcessResult{};
    result->started = true;
    TakeEndStatus(status, result);
    child->pid = -1;
    child->outFd = -1;
    return true;
}

void PlatformProcess_End(PlatformChild* child) {
    if (child->pid <= 0) return;
    // A pid that a quit signal's end reaped already is no child of ours any more: left alone.
    siginfo_t state{};
    if (waitid(P_PID, child->pid, &state, WEXITED | WNOHANG | WNOWAIT) == 0) {
        kill(-child->pid, SIGKILL);  // the program leads a group of its own, and takes its children along
        kill(child->pid, SIGKILL);
    }
    close(child->outFd);
    QuitSignals_WaitModalChild(child->pid);
    child->pid = -1;
    child->outFd = -1;
}

bool PlatformUrl_Open(const std::string& url) { return PlatformProcess_Spawn({"xdg-open", url}); }
