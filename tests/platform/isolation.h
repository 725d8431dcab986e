// SPDX-License-Identifier: GPL-3.0-or-later
// Running a piece of a test where the machine lets us make a case that root would otherwise
// override: in a child process with its own mount namespace (small or read-only tmpfs mounts), or
// as another user. The body returns an empty text on success, else what went wrong.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace kavrel::test {

enum class ChildResult { Passed, Failed, Unsupported };

struct ChildOutcome {
    ChildResult result = ChildResult::Unsupported;
    std::string message;
};

namespace detail {

inline bool writeText(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// Runs prepare (may return false: unsupported) then body in a forked child.
inline ChildOutcome runChild(const std::function<bool()>& prepare, const std::function<std::string()>& body) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {ChildResult::Unsupported, "pipe failed"};
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return {ChildResult::Unsupported, "fork failed"};
    if (pid == 0) {
        ::close(pipeFds[0]);
        if (!prepare()) ::_exit(77);
        const std::string message = body();
        if (!message.empty()) (void)!::write(pipeFds[1], message.data(), message.size());
        ::_exit(message.empty() ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string message;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) message.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) return {ChildResult::Failed, "child ended abnormally " + message};
    if (WEXITSTATUS(status) == 77) return {ChildResult::Unsupported, message};
    return {WEXITSTATUS(status) == 0 ? ChildResult::Passed : ChildResult::Failed, message};
}

}  // namespace detail

// A child with its own mount namespace (a user namespace too when not root), where mountTmpfs
// mounts can be made. Unsupported when the system does not allow it.
inline ChildOutcome inMountNamespace(const std::function<std::string()>& body) {
    return detail::runChild(
        [] {
            const uid_t uid = ::geteuid();
            const gid_t gid = ::getegid();
            if (uid == 0) return ::unshare(CLONE_NEWNS) == 0 &&
                                 ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
            detail::writeText("/proc/self/setgroups", "deny");
            return detail::writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
                   detail::writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") &&
                   ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        },
        body);
}

inline bool mountTmpfs(const std::string& folder, const std::string& options = "size=64k") {
    return ::mount("kavrel-test", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

inline bool remountReadOnly(const std::string& folder) {
    return ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// As user "nobody" when run as root (the folder chain must let that user through); directly
// otherwise, where permissions already apply.
inline ChildOutcome asOrdinaryUser(const std::function<std::string()>& body) {
    return detail::runChild(
        [] {
            if (::geteuid() != 0) return true;
            return ::setgid(65534) == 0 && ::setuid(65534) == 0;
        },
        body);
}

}  // namespace kavrel::test

// Reports a child's outcome in the calling test.
#define KAVREL_EXPECT_CHILD(outcome)                                                     \
    do {                                                                                  \
        const auto kavrelOutcome = (outcome);                                             \
        if (kavrelOutcome.result == ::kavrel::test::ChildResult::Unsupported)             \
            GTEST_SKIP() << "this system does not allow the isolated case "               \
                         << kavrelOutcome.message;                                        \
        EXPECT_EQ(kavrelOutcome.result, ::kavrel::test::ChildResult::Passed)              \
            << kavrelOutcome.message;                                                     \
    } while (0)
