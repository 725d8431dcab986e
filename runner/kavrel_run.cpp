// SPDX-License-Identifier: GPL-3.0-or-later
// kavrel-run [--mark /proc/PID/fd/N] PROGRAM: runs a program of the Run panel inside its terminal
// window, in the program's own folder, and keeps the window open when the program has ended, with
// its exit status, until the user presses Enter. The program is executed directly (execv): no shell
// ever reads its name, and a file that the system cannot execute is reported, never run some other
// way. With --mark (the program is the setup of a recording) it first writes "PID START" of its own
// process to that descriptor of the Kavrel that started it, and adopts the orphans of the program's
// tree while it stays, so that every process of the setup leads to it.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/proc_stat.h"

namespace {

// Until Enter (or the end of the input, when there is no terminal to read).
void waitForEnter() {
    std::fputs("Press Enter to close this window.", stdout);
    std::fflush(stdout);
    int c = 0;
    while ((c = std::getchar()) != EOF && c != '\n') {
    }
}

int fail(const std::string& program, int error) {
    std::printf("Unable to start %s: %s.\n", program.c_str(), std::strerror(error));
    waitForEnter();
    return 127;
}

// "/proc/PID/fd/N", digits only: a descriptor of a process, never a file by its name.
bool isDescriptorPath(const std::string& path) {
    const auto digits = [&](std::size_t& at) {
        const std::size_t from = at;
        while (at < path.size() && path[at] >= '0' && path[at] <= '9') ++at;
        return at > from;
    };
    if (path.rfind("/proc/", 0) != 0) return false;
    std::size_t at = 6;
    if (!digits(at) || path.compare(at, 4, "/fd/") != 0) return false;
    at += 4;
    return digits(at) && at == path.size();
}

// The mark, written once and whole; a mark that cannot be written leaves the program unmarked.
void writeMark(const std::string& path) {
    if (!isDescriptorPath(path)) return;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    const auto self = kavrel::platform::ReadProcStat(::getpid());
    const std::string line = std::to_string(::getpid()) + " " + std::to_string(self ? self->start : 0) + "\n";
    (void)!::pwrite(fd, line.data(), line.size(), 0);
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    const bool marked = argc == 4 && std::strcmp(argv[1], "--mark") == 0;
    if ((argc != 2 && !marked) || argv[argc - 1][0] != '/') {
        std::fputs("usage: kavrel-run [--mark /proc/PID/fd/N] /PATH/OF/PROGRAM\n", stderr);
        return 2;
    }
    if (marked) {
        writeMark(argv[2]);
        (void)::prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    const std::string program = argv[argc - 1];
    const std::size_t slash = program.rfind('/');
    const std::string folder = slash == 0 ? std::string("/") : program.substr(0, slash);
    // Some terminals start their command in a folder of their own.
    if (::chdir(folder.c_str()) != 0) return fail(program, errno);

    // The child tells through this pipe why its exec failed; a successful exec closes it.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return fail(program, errno);
    // Ctrl-C and Ctrl-\ in the window are for the program; this process stays to show its end.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGQUIT, SIG_IGN);
    const pid_t pid = ::fork();
    if (pid < 0) return fail(program, errno);
    if (pid == 0) {
        ::close(report[0]);
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGQUIT, SIG_DFL);
        char* const arguments[] = {const_cast<char*>(program.c_str()), nullptr};
        ::execv(program.c_str(), arguments);
        const int error = errno;
        (void)!::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);

    // Orphans adopted meanwhile are reaped as they end; the program's end ends the wait.
    int status = 0;
    for (;;) {
        int any = 0;
        const pid_t ended = ::waitpid(-1, &any, 0);
        if (ended == pid) {
            status = any;
            break;
        }
        if (ended < 0 && errno != EINTR) break;
    }
    if (got == static_cast<ssize_t>(sizeof error)) return fail(program, error);

    std::fflush(stdout);
    if (WIFEXITED(status)) {
        std::printf("\n%s ended with exit status %d.\n", program.c_str(), WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        std::printf("\n%s was ended by signal %d (%s).\n", program.c_str(), WTERMSIG(status),
                    strsignal(WTERMSIG(status)));
    }
    waitForEnter();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
