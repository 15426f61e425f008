// quit_signals.cpp - SIGINT and SIGTERM back at their default action for a scope.
#include "platform/quit_signals.h"

#include <csignal>

namespace {

// The handler the scope's signals get: the default action, taken at once.
void EndBySignal(int number) {
    std::signal(number, SIG_DFL);
    std::raise(number);  // delivered as the handler returns
}

}  // namespace

QuitSignalsEndProcess::QuitSignalsEndProcess() {
    struct sigaction action{};
    action.sa_handler = EndBySignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kCount; ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

QuitSignalsEndProcess::~QuitSignalsEndProcess() {
    for (int i = 0; i < kCount; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
}
