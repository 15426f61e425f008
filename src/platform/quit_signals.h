// quit_signals.h - Ctrl+C and SIGTERM while the main thread waits on something modal (a message
// box, a dialog helper): no main loop reads the quit event they normally become, so for that while
// they end the process as in a program without handlers of its own (exit status 130 or 143).
#pragma once

#include <signal.h>

class QuitSignalsEndProcess {
public:
    QuitSignalsEndProcess();
    ~QuitSignalsEndProcess();
    QuitSignalsEndProcess(const QuitSignalsEndProcess&) = delete;
    QuitSignalsEndProcess& operator=(const QuitSignalsEndProcess&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM};
    static constexpr int kCount = sizeof kSignals / sizeof kSignals[0];
    struct sigaction previous_[kCount];
};
