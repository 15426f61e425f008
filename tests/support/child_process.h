// child_process.h - runs a piece of a test in a forked child (whole runs that end the process,
// crashes): its standard output and its exit code come back to the test.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <thread>
#include <type_traits>

struct ChildResult {
    int exitCode = -1;  // the exit status, or -1000 - the signal that ended the child
    std::string output;
};

// The child runs fn and ends with 99 when fn returns. `beside`, when given, runs here in the
// parent on a thread of its own while the child's output is read (a peer the child talks to),
// given the child's process id when it takes one; it starts after the fork, so the child never
// inherits a thread caught holding a lock.
template <typename Fn, typename Beside = std::nullptr_t>
ChildResult RunInChild(Fn fn, Beside beside = nullptr) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        fn();
        std::fflush(stdout);
        _exit(99);
    }
    close(fds[1]);
    std::thread side;
    if constexpr (std::is_invocable_v<Beside, pid_t>)
        side = std::thread(beside, pid);
    else if constexpr (!std::is_same_v<Beside, std::nullptr_t>)
        side = std::thread(beside);
    ChildResult r;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) r.output.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
    if (side.joinable()) side.join();
    return r;
}
