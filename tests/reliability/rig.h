// SPDX-License-Identifier: GPL-3.0-or-later
// What the reliability tests share: a temporary drive with a state over it and recording forms of
// every interface an operation uses, and children that see the file system as an ordinary user or
// with mounts of their own.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "ops/operations.h"
#include "support/recording.h"
#include "support/temp_drive.h"

namespace kavrel::test {

struct Rig {
    explicit Rig(const std::string& letters = "C") : drive(letters) {
        state.WorkFolder = drive.workFolder();
        state.Disks = letters;
    }
    OperationResult before() { return TakeSnapshot(ctx); }
    // After Setup with the log name typed, without the last question.
    OperationResult after(const std::string& name) {
        prompts.inputs.push_back(name);
        return MakeLogFile(ctx, AfterSetupOptions{false});
    }
    std::string work(const std::string& name) const { return TempDrive::read(drive.workHost(name)); }
    bool inWork(const std::string& name) const { return TempDrive::exists(drive.workHost(name)); }
    // The texts of the message boxes shown since the last call.
    std::vector<std::string> takeMessages() {
        std::vector<std::string> out;
        for (const auto& c : prompts.messages()) out.push_back(c.text);
        prompts.calls.clear();
        return out;
    }

    TempDrive drive;
    AppState state;
    ScriptedPrompts prompts;
    RecordingProgress progress;
    RecordingWindow window;
    CountingPump pump;
    RecordingStarter starter;
    FixedClock clock;
    OperationContext ctx{state, prompts, progress, progress, window, pump, starter, clock};
};

// The lines of a text, split at CR LF; a stray CR or LF shows as a line of its own with a mark.
inline std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find("\r\n", start);
        if (end == std::string::npos) {
            out.push_back("<no line end> " + text.substr(start));
            break;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

// How a child is set apart from the test process.
enum class Apart {
    // A user namespace in which no user is mapped: the child keeps its own user but loses the
    // power of root to pass over permissions, so modes apply to it as to an ordinary owner.
    OrdinaryUser,
    // A mount namespace of its own (in a user namespace when not root): its mounts are its own.
    OwnMounts,
};

// Thrown by a child's body when the machine cannot make its case after all (a mount refused):
// the test is skipped with the reason.
struct SkipChild {
    std::string why;
};

struct ChildRun {
    bool ran = false;        // false: the machine does not allow it; why says so
    std::string why;
    std::string failures;    // what the body found wrong (empty: passed)
};

// Runs body in a forked child set apart as asked. body returns what it found wrong, empty when
// nothing; it must not use test assertions (they would not reach the parent).
inline ChildRun runApart(Apart how, const std::function<std::string()>& body) {
    ChildRun run;
    int fds[2];
    if (::pipe(fds) != 0) {
        run.why = "no pipe";
        return run;
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        run.why = "cannot fork";
        return run;
    }
    if (pid == 0) {
        ::close(fds[0]);
        std::string text;
        int code = 0;
        bool apart = false;
        if (how == Apart::OrdinaryUser) {
            apart = ::unshare(CLONE_NEWUSER) == 0;
            if (!apart) text = std::string("no user namespace: ") + std::strerror(errno);
        } else {
            const uid_t uid = ::geteuid();
            const gid_t gid = ::getegid();
            apart = ::unshare(CLONE_NEWNS) == 0;
            if (!apart && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
                const auto put = [](const char* file, const std::string& s) {
                    const int fd = ::open(file, O_WRONLY);
                    const bool ok = fd >= 0 && ::write(fd, s.data(), s.size()) == static_cast<ssize_t>(s.size());
                    if (fd >= 0) ::close(fd);
                    return ok;
                };
                put("/proc/self/setgroups", "deny");
                apart = put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
                        put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
            }
            apart = apart && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
            if (!apart) text = std::string("no mount namespace: ") + std::strerror(errno);
        }
        if (apart) {
            try {
                text = body();
                code = text.empty() ? 0 : 1;
            } catch (const SkipChild& skip) {
                text = skip.why;
                code = 77;
            }
        } else {
            code = 77;
        }
        (void)!::write(fds[1], text.data(), text.size());
        std::fflush(nullptr);
        ::_exit(code);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (code == 77) {
        run.why = text;
        return run;
    }
    run.ran = true;
    run.failures = code == 0 ? "" : (text.empty() ? "the child ended with " + std::to_string(code) : text);
    return run;
}

// Mounts for a child of runApart(Apart::OwnMounts): they are the child's own and end with it, so
// nothing is left mounted however the child ends. Each throws SkipChild when refused.
inline void mountTmpfs(const std::string& folder, const std::string& size) {
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0)
        throw SkipChild{"cannot mount a tmpfs on " + folder + ": " + std::strerror(errno)};
}
inline void resizeTmpfs(const std::string& folder, const std::string& size) {
    if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT, ("size=" + size).c_str()) != 0)
        throw SkipChild{"cannot resize the tmpfs on " + folder + ": " + std::strerror(errno)};
}
inline void bindReadOnly(const std::string& folder) {
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        throw SkipChild{"cannot make " + folder + " read-only: " + std::strerror(errno)};
}
inline void unmount(const std::string& folder) {
    if (::umount2(folder.c_str(), MNT_DETACH) != 0)
        throw SkipChild{"cannot unmount " + folder + ": " + std::strerror(errno)};
}

// Collects what a child's checks found wrong, one line each.
class Findings {
public:
    void expect(bool ok, const std::string& what) {
        if (!ok) m_text += what + "\n";
    }
    template <typename A, typename B>
    void expectEq(const A& got, const B& want, const std::string& what) {
        if (!(got == want)) m_text += what + ": got [" + show(got) + "], want [" + show(want) + "]\n";
    }
    const std::string& text() const { return m_text; }

private:
    static std::string show(const std::string& s) { return s; }
    static std::string show(const char* s) { return s; }
    static std::string show(bool b) { return b ? "true" : "false"; }
    static std::string show(int i) { return std::to_string(i); }
    static std::string show(const std::vector<std::string>& v) {
        std::string out;
        for (const auto& s : v) out += (out.empty() ? "" : " | ") + s;
        return out;
    }
    template <typename T>
    static std::string show(const T&) { return "?"; }
    std::string m_text;
};

}  // namespace kavrel::test

// Reports a child's run in the calling test: skipped with the reason when the machine does not
// allow the child, failed with the child's findings.
#define KAVREL_CHILD_PASSES(run)                                                      \
    do {                                                                              \
        const ::kavrel::test::ChildRun kavrelRun = (run);                             \
        if (!kavrelRun.ran) GTEST_SKIP() << "this machine cannot make the case: " << kavrelRun.why; \
        EXPECT_EQ(kavrelRun.failures, "");                                            \
    } while (0)
