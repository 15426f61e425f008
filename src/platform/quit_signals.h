// quit_signals.h - SIGINT, SIGTERM and SIGHUP for the whole run. The handler only writes the
// signal's number into a pipe; a watcher thread does the rest outside it. The main loop, windowed
// or headless, gets about a second to take the request at the end of the step it is in and end
// the run in its usual way. A run whose main thread waits on something modal (a message box, a
// dialog helper), and one stuck in a script that reaches no step's end, never reads it: for them
// the watcher writes back what can be written and ends the process by that signal (exit status
// 130, 143 or 129, as without handlers).
#pragma once

#include <signal.h>
#include <sys/types.h>

// What the watcher runs before it ends the process: writes the open files' buffered bytes and
// tidies what writes in flight leave. It runs beside the main thread, which may be anywhere, so it
// must only take what it can give up on.
using QuitSignalsWriteBackFn = void (*)();

// Installs the handlers and starts the watcher (again: does nothing). Signals whose handler is
// not the default (set by whoever started the run) are left alone.
void QuitSignals_Install(QuitSignalsWriteBackFn writeBack);
// Stops the watcher and puts the previous handlers back.
void QuitSignals_Remove();
// Whether the main loop reads quit requests now (from the start of a run to the end of its frame
// loop); otherwise a signal ends the process at once. Leaving the loop (false) while a request stands tells the watcher the run
// is ending in its usual way; a second signal then still ends the process at once.
void QuitSignals_SetMainLoopListens(bool listens);
// The main loop's side: the signal whose request stands, or 0. Reading it may happen anywhere
// (a script's long loop pumps messages too), so only leaving the loop answers it.
int QuitSignals_Requested();
// Ends the process by the signal, as its default action would (for a run that took a quit request
// in its usual way and must still end with the signal's status).
[[noreturn]] void QuitSignals_EndBy(int number);

// For a scope in which the main thread waits on something modal: a quit signal ends the process at
// once (after the write-back, when the watcher is installed; else by the signal's default action).
class QuitSignalsEndProcess {
public:
    QuitSignalsEndProcess();
    ~QuitSignalsEndProcess();
    QuitSignalsEndProcess(const QuitSignalsEndProcess&) = delete;
    QuitSignalsEndProcess& operator=(const QuitSignalsEndProcess&) = delete;

private:
    // Without the watcher: the two a terminal and a service manager send (a hang-up keeps its
    // own handling, which may be an inherited "ignore").
    static constexpr int kSignals[] = {SIGINT, SIGTERM};
    static constexpr int kCount = sizeof kSignals / sizeof kSignals[0];
    bool watched_ = false;
    struct sigaction previous_[kCount];
};

// A child process the main thread waits on while it is modal: a message box's own process, the
// dialog helper. A quit signal that ends the process kills it first (with its process group when it
// leads one) and reaps it, so that once the run's end is seen nothing of it is left, not even an
// ended child for whoever inherits it to collect. At most a few at once; past them a child is left
// to end by its parent-death signal.
// Before the fork of such a child: until QuitSignals_AddModalChild the fork is in flight, and a quit
// signal waits for its child to be listed before it ends the listed ones. Once a quit signal is
// ending the process no such child starts any more (a box that falls back to another kind when its
// first was killed): the caller waits here for the end.
void QuitSignals_BeginModalChild();
// After that fork, in the parent: lists the child, and ends the flight (a pid of 0 or less, for a
// fork that failed or a child whose id never came, only ends it).
void QuitSignals_AddModalChild(pid_t pid);
// For a child its waiter reaps itself (inside a library): no longer to be ended. A child already
// reaped is never signalled, so a listed pid left over from a box just closed does no harm.
void QuitSignals_ForgetModalChild(pid_t pid);
// For a child added above that the caller waits on: waits for it to end, then takes it off the
// list and reaps it in one step, so a quit signal finds it listed or gone, never reaped and
// listed. Its wait status; 0 when the quit path reaped it (the process is ending then).
int QuitSignals_WaitModalChild(pid_t pid);
