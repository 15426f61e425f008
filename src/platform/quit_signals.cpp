// quit_signals.cpp - the quit signals' handler, its pipe and the watcher thread that acts on them.
#include "platform/quit_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

constexpr int kWatched[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kWatchedCount = sizeof kWatched / sizeof kWatched[0];
// How long a listening main loop has to reach the end of the step it is in before the watcher ends
// the process without it: a long step on a loaded machine still gets there, a script in an endless
// loop never does.
constexpr auto kGrace = std::chrono::milliseconds(1000);

struct Watcher {
    int pipe[2] = {-1, -1};
    std::thread thread;
    struct sigaction previous[kWatchedCount];
    bool ours[kWatchedCount] = {};
    QuitSignalsWriteBackFn writeBack = nullptr;
    std::mutex mutex;
    std::condition_variable answered;
    bool taken = false, stopping = false;
};

Watcher* g_quitWatcher = nullptr;
// Read by the handler: the pipe's write end and the process it belongs to (a child between fork
// and exec has the handler too, but not the watcher).
volatile sig_atomic_t g_quitPipeIn = -1;
pid_t g_quitOwner = 0;
std::atomic<int> g_quitPending{0};
std::atomic<bool> g_quitListens{false};
std::atomic<int> g_quitModal{0};

void OnQuitSignal(int number) {
    const int saved = errno;
    if (g_quitPipeIn < 0 || getpid() != g_quitOwner) {
        std::signal(number, SIG_DFL);
        std::raise(number);  // delivered as the handler returns
    } else {
        const unsigned char byte = static_cast<unsigned char>(number);
        (void)!write(g_quitPipeIn, &byte, 1);
    }
    errno = saved;
}

// The modal children (QuitSignals_AddModalChild); 0 marks a free slot. The forks in flight and
// whether a quit signal is ending them are kept under the same lock.
constexpr int kModalChildSlots = 8;
std::mutex g_modalChildrenLock;
std::condition_variable g_modalChildrenChanged;
pid_t g_modalChildren[kModalChildSlots] = {};
int g_modalForksInFlight = 0;
bool g_modalChildrenEnding = false;
// A parent lists its child as soon as its fork returns; past this the fork is taken as one whose
// child never came.
constexpr auto kModalForkListed = std::chrono::seconds(3);

// Ends a listed child and reaps it. A pid its waiter reaped already is no child of ours any more
// (and may be someone else's by now): it is left alone.
void EndModalChild(pid_t pid) {
    siginfo_t state{};
    if (waitid(P_PID, pid, &state, WEXITED | WNOHANG | WNOWAIT) != 0) return;
    kill(-pid, SIGKILL);  // a helper leading a group of its own takes its own children with it
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

void EndModalChildren() {
    std::unique_lock<std::mutex> lock(g_modalChildrenLock);
    g_modalChildrenEnding = true;
    g_modalChildrenChanged.wait_for(lock, kModalForkListed, [] { return g_modalForksInFlight == 0; });
    for (pid_t& pid : g_modalChildren) {
        if (pid > 0) EndModalChild(pid);
        pid = 0;
    }
}

// Flushes a standard stream unless another thread is inside it (a stuck main thread may be).
void FlushIfFree(std::FILE* stream) {
    if (ftrylockfile(stream) != 0) return;
    fflush_unlocked(stream);
    funlockfile(stream);
}

// Writes back what can be written and ends the process by the signal, as its default action would.
[[noreturn]] void EndBySignal(int number, QuitSignalsWriteBackFn writeBack) {
    EndModalChildren();
    if (writeBack) writeBack();
    FlushIfFree(stdout);
    FlushIfFree(stderr);
    QuitSignals_EndBy(number);
}

}  // namespace

void QuitSignals_EndBy(int number) {
    struct sigaction action{};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(number);
    _exit(128 + number);
}

namespace {

// Whether the main loop was left within the grace (or the run is ending anyway).
bool MainLoopTakes(Watcher* w, int number) {
    std::unique_lock<std::mutex> lock(w->mutex);
    w->taken = false;
    g_quitPending.store(number);
    const bool answered = w->answered.wait_for(lock, kGrace, [w] { return w->taken || w->stopping; });
    g_quitPending.store(0);
    return answered;
}

void Watch(Watcher* w) {
    bool asked = false;
    for (;;) {
        unsigned char byte = 0;
        const ssize_t n = read(w->pipe[0], &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || byte == 0) return;  // the run's end
        const int number = byte;
        // One orderly end is asked for; a second signal, or one the main loop does not take, ends
        // the process here.
        if (!asked && g_quitListens.load() && g_quitModal.load() == 0) {
            asked = true;
            if (MainLoopTakes(w, number)) continue;
        }
        EndBySignal(number, w->writeBack);
    }
}

bool IsDefault(const struct sigaction& action) {
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_DFL;
}

}  // namespace

void QuitSignals_Install(QuitSignalsWriteBackFn writeBack) {
    if (g_quitWatcher) return;
    auto* w = new Watcher;
    if (pipe2(w->pipe, O_CLOEXEC) != 0) {
        delete w;
        return;
    }
    // The handler must never wait on a full pipe.
    fcntl(w->pipe[1], F_SETFL, fcntl(w->pipe[1], F_GETFL) | O_NONBLOCK);
    w->writeBack = writeBack;
    g_quitOwner = getpid();
    g_quitPipeIn = w->pipe[1];
    g_quitPending.store(0);
    g_quitWatcher = w;
    w->thread = std::thread(Watch, w);
    struct sigaction action{};
    action.sa_handler = OnQuitSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kWatchedCount; ++i) {
        sigaction(kWatched[i], nullptr, &w->previous[i]);
        // An inherited "ignore" (nohup) or a host's own handler stays.
        if (!IsDefault(w->previous[i])) continue;
        w->ours[i] = sigaction(kWatched[i], &action, nullptr) == 0;
    }
}

void QuitSignals_Remove() {
    Watcher* w = g_quitWatcher;
    if (!w) return;
    for (int i = 0; i < kWatchedCount; ++i)
        if (w->ours[i]) sigaction(kWatched[i], &w->previous[i], nullptr);
    {
        std::lock_guard<std::mutex> lock(w->mutex);
        w->stopping = true;
    }
    w->answered.notify_all();
    const unsigned char stop = 0;
    (void)!write(w->pipe[1], &stop, 1);
    w->thread.join();
    g_quitPipeIn = -1;
    close(w->pipe[0]);
    close(w->pipe[1]);
    g_quitWatcher = nullptr;
    g_quitListens.store(false);
    delete w;
}

void QuitSignals_SetMainLoopListens(bool listens) {
    g_quitListens.store(listens);
    // The loop is left: a request it saw is being carried out by the shutdown.
    if (listens || !g_quitWatcher || g_quitPending.load() == 0) return;
    std::lock_guard<std::mutex> lock(g_quitWatcher->mutex);
    g_quitWatcher->taken = true;
    g_quitWatcher->answered.notify_all();
}

int QuitSignals_Requested() { return g_quitPending.load(); }

// ---- a modal wait ----

namespace {

// Without the watcher, the scope's signals get this: the default action, taken at once.
void EndByDefault(int number) {
    std::signal(number, SIG_DFL);
    std::raise(number);  // delivered as the handler returns
}

}  // namespace

QuitSignalsEndProcess::QuitSignalsEndProcess() {
    watched_ = g_quitWatcher != nullptr;
    if (watched_) {
        g_quitModal.fetch_add(1);
        return;
    }
    struct sigaction action{};
    action.sa_handler = EndByDefault;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kCount; ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

QuitSignalsEndProcess::~QuitSignalsEndProcess() {
    if (watched_) {
        g_quitModal.fetch_sub(1);
        return;
    }
    for (int i = 0; i < kCount; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
}

// ---- children of a modal wait ----

void QuitSignals_BeginModalChild() {
    std::unique_lock<std::mutex> lock(g_modalChildrenLock);
    // Never true again once the end has begun: the process ends around the waiting caller.
    g_modalChildrenChanged.wait(lock, [] { return !g_modalChildrenEnding; });
    ++g_modalForksInFlight;
}

void QuitSignals_AddModalChild(pid_t pid) {
    {
        std::lock_guard<std::mutex> lock(g_modalChildrenLock);
        if (g_modalForksInFlight > 0) --g_modalForksInFlight;
        // Listed too late for the end that has begun (its fork outwaited it): ended here.
        if (pid > 0 && g_modalChildrenEnding) EndModalChild(pid);
        else if (pid > 0)
            for (pid_t& slot : g_modalChildren)
                if (slot == 0) {
                    slot = pid;
                    break;
                }
    }
    g_modalChildrenChanged.notify_all();
}

namespace {

// The caller holds g_modalChildrenLock.
void ForgetModalChildLocked(pid_t pid) {
    for (pid_t& slot : g_modalChildren)
        if (slot == pid) slot = 0;
}

}  // namespace

void QuitSignals_ForgetModalChild(pid_t pid) {
    std::lock_guard<std::mutex> lock(g_modalChildrenLock);
    ForgetModalChildLocked(pid);
}

int QuitSignals_WaitModalChild(pid_t pid) {
    siginfo_t state{};
    while (waitid(P_PID, pid, &state, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    // Off the list and reaped under one hold: the quit path never signals a pid already reaped.
    std::lock_guard<std::mutex> lock(g_modalChildrenLock);
    ForgetModalChildLocked(pid);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}
