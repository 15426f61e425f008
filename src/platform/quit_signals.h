// quit_signals.h - SIGINT, SIGTERM and SIGHUP for the whole run. The handler only writes the
// signal's number into a pipe; a watcher thread does the rest outside it. A windowed main loop
// gets a moment to take the request and end the run in its usual way; a headless run, a run whose
// main thread waits on something modal (a message box, a dialog helper) and one stuck in a script
// never reads it, so for them the watcher writes back what can be written and ends the process by
// that signal (exit status 130, 143 or 129, as without handlers).
#pragma once

#include <signal.h>

// What the watcher runs before it ends the process: writes the open files' buffered bytes and
// tidies what writes in flight leave. It runs beside the main thread, which may be anywhere, so it
// must only take what it can give up on.
using QuitSignalsWriteBackFn = void (*)();

// Installs the handlers and starts the watcher (again: does nothing). Signals whose handler is
// not the default (set by whoever started the run) are left alone.
void QuitSignals_Install(QuitSignalsWriteBackFn writeBack);
// Stops the watcher and puts the previous handlers back.
void QuitSignals_Remove();
// Whether the main loop reads quit requests now (a windowed frame loop); otherwise a signal ends
// the process at once. Leaving the loop (false) while a request stands tells the watcher the run
// is ending in its usual way; a second signal then still ends the process at once.
void QuitSignals_SetMainLoopListens(bool listens);
// The main loop's side: the signal whose request stands, or 0. Reading it may happen anywhere
// (a script's long loop pumps messages too), so only leaving the loop answers it.
int QuitSignals_Requested();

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
