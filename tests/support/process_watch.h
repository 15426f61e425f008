// process_watch.h - what a test reads of another running process from outside (the descriptors it
// holds), a wait for a condition with a generous deadline, and a count taken once it has settled.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

// Descriptors the process holds now; 0 once it is gone.
inline int OpenDescriptors(pid_t pid) {
    std::error_code ec;
    int count = 0;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end;
         it.increment(ec))
        ++count;
    return count;
}

// Waits (polling often) until the condition holds or the time runs out; whether it holds.
inline bool WaitUntilHolds(const std::function<bool()>& done, int timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return done();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Nanoseconds the process's main thread has spent on a processor so far; -1 when the kernel does
// not say (or the process is gone).
inline long long MainThreadRunTime(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = -1;
    return stat >> ns ? ns : -1;
}

// The count once it has settled: the same on several looks a while apart, the process's main
// thread having run between each two of them. A process that is starting, or in the middle of a
// step, holds some things for a moment only (a file it reads, a connection it tries, the
// sanitizer's own reads), and a single look may catch one; on a loaded machine the process may
// also stand still for a while holding it, which is why a look counts only once it ran again.
// -1 when the count does not settle within the time.
inline int SettledCount(pid_t pid, const std::function<int()>& count, int timeoutMs = 30000) {
    constexpr int kLooks = 8;
    constexpr auto kApart = std::chrono::milliseconds(25);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int last = count(), same = 1;
    long long ran = MainThreadRunTime(pid);
    while (same < kLooks) {
        if (std::chrono::steady_clock::now() >= end) return -1;
        std::this_thread::sleep_for(kApart);
        const long long runTime = MainThreadRunTime(pid);
        if (runTime >= 0 && runTime == ran) continue;  // it stood still: this look tells nothing new
        ran = runTime;
        const int now = count();
        same = now == last ? same + 1 : 1;
        last = now;
    }
    return last;
}

// The descriptors the process holds once their number has settled; -1 when it does not settle.
inline int SettledDescriptors(pid_t pid, int timeoutMs = 30000) {
    return SettledCount(pid, [pid] { return OpenDescriptors(pid); }, timeoutMs);
}
