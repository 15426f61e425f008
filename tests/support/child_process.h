// child_process.h - runs a piece of a test in a forked child (whole runs that end the process,
// crashes): its standard output and its exit code come back to the test.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

struct ChildResult {
    int exitCode = -1;  // the exit status, or -1000 - the signal that ended the child
    std::string output;
};

// The child runs fn and ends with 99 when fn returns.
template <typename Fn>
ChildResult RunInChild(Fn fn) {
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
    ChildResult r;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) r.output.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
    return r;
}
