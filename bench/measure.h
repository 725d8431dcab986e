// SPDX-License-Identifier: GPL-3.0-or-later
// The "measure PROGRAM ARGS" mode of the benchmarks: a program run as a child, timed from the fork
// to its end, with the peak resident size the kernel reports for it.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace kavrel::bench {

struct ChildRun {
    bool started = false;  // false: the fork failed
    int status = 0;        // as wait4 gives it
    double seconds = 0;
    long peakKiB = 0;

    // Exit codes 0 and 1 pass (diff exits with 1 when the files differ).
    bool passed() const { return started && WIFEXITED(status) && WEXITSTATUS(status) <= 1; }
};

// Runs argv[0] with its arguments; its standard output goes to /dev/null unless keepOutput.
inline ChildRun runChild(char** argv, bool keepOutput) {
    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) return run;
    if (child == 0) {
        if (!keepOutput) {
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) ::dup2(null, STDOUT_FILENO);
        }
        ::execvp(argv[0], argv);
        std::perror(argv[0]);
        ::_exit(127);
    }
    rusage usage{};
    ::wait4(child, &run.status, 0, &usage);
    run.started = true;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKiB = usage.ru_maxrss;
    return run;
}

}  // namespace kavrel::bench
