// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a piece of a test in a forked child that sees the file system differently: with mounts of its
// own (a tmpfs, a read-only bind mount) or without the power of root to read every folder. Tests run
// as root in CI, where permissions alone cannot make a folder unreadable or a folder read-only.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

namespace kavrel::test {

enum class Isolation {
    // A mount namespace of its own (inside a user namespace when the process may not make one
    // directly): mounts made in the child are seen by it alone.
    OwnMounts,
    // A user namespace in which only the process's own user is mapped: root there cannot read or
    // write entries whose owner is not mapped, whatever their permissions.
    NoOverride,
};

struct ChildResult {
    bool ran = false;       // false: the child could not be isolated; skipReason says why
    int exitCode = -1;
    std::string output;     // what the body wrote to its output
    std::string skipReason;
};

namespace detail {

inline bool writeFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// Enters a user namespace where the current user and group map to themselves only.
inline bool enterUserNamespace(int extraFlags, std::string& why) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | extraFlags) != 0) {
        why = std::string("no user namespace: ") + std::strerror(errno);
        return false;
    }
    writeFile("/proc/self/setgroups", "deny");
    if (!writeFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n") ||
        !writeFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n")) {
        why = std::string("cannot map the user in a user namespace: ") + std::strerror(errno);
        return false;
    }
    return true;
}

inline bool isolate(Isolation how, std::string& why) {
    if (how == Isolation::NoOverride) return enterUserNamespace(0, why);
    if (::unshare(CLONE_NEWNS) != 0 && !enterUserNamespace(CLONE_NEWNS, why)) return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why = std::string("cannot make the mounts private: ") + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace detail

// Runs body(output) in a forked child isolated as asked; the child's exit code is body's result.
// The body must not use test assertions: it reports through its result and its output.
inline ChildResult runIsolated(Isolation how, const std::function<int(std::string& output)>& body) {
    ChildResult result;
    int fds[2];
    if (::pipe(fds) != 0) {
        result.skipReason = "no pipe";
        return result;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        result.skipReason = "cannot fork";
        return result;
    }
    if (pid == 0) {
        ::close(fds[0]);
        std::string output, why;
        int code = 77;
        if (detail::isolate(how, why))
            code = body(output);
        else
            output = why;
        (void)!::write(fds[1], output.data(), output.size());
        ::_exit(code);
    }
    ::close(fds[1]);
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (result.exitCode == 77) {
        result.skipReason = result.output;
        return result;
    }
    result.ran = true;
    return result;
}

}  // namespace kavrel::test
