// machine_stack_limit.cpp - the sanitizer build's start again with a larger stack size limit.
#include "app/machine_stack_limit.h"

#include <sys/resource.h>
#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif
#else
constexpr bool kSanitizedBuild = false;
#endif

// The interpreter's 200 nested runs at about 300 KB each, with room to spare for what the runs
// call in between.
constexpr rlim_t kSanitizedStackBytes = rlim_t(128) << 20;

}  // namespace

void Runner_EnsureMachineStack(char** argv) {
    if (!kSanitizedBuild) return;
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= kSanitizedStackBytes)
        return;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < kSanitizedStackBytes) return;
    const rlimit started = limit;
    limit.rlim_cur = kSanitizedStackBytes;
    if (setrlimit(RLIMIT_STACK, &limit) != 0) return;
    // The main thread's stack, and the sanitizer's idea of its extent, are laid out as a program
    // starts: only a new start has the larger one. The new start finds the limit raised and goes on.
    execv("/proc/self/exe", argv);
    setrlimit(RLIMIT_STACK, &started);
}
