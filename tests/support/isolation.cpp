// SPDX-License-Identifier: GPL-3.0-or-later
// Forked children set apart from the test process, and the mounts they make.
#include "support/isolation.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <initializer_list>

namespace kavrel::test {
namespace {

// The first byte a child sends back: whether it was set apart and ran the body.
constexpr char kRan = 'R';
// Sent when the child could not be isolated or its body threw CannotMakeCase; the parent turns it
// into a skip, not a failure.
constexpr char kNotApart = 'S';

// "what: the system's reason", for the error that has just happened.
std::string reasonOf(const char* what) {
    // The text is fetched before any other string is built, since an allocation may change errno.
    const std::string reason = std::strerror(errno);
    return what + (": " + reason);
}

// Inside a child: the mount just refused makes the case impossible here.
[[noreturn]] void refused(const char* what, const std::string& folder) {
    const std::string reason = std::strerror(errno);
    // Unwinds out of the body to runChild, whose handler turns it into the kNotApart marker with
    // this text as the reason.
    throw CannotMakeCase{std::string(what) + " " + folder + ": " + reason};
}

// A pipe may take only part of the text per call, so this goes on from the bytes already accepted.
// An interrupted call is retried; any other error, or a write of nothing, gives false.
bool writeWhole(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool writeFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = writeWhole(fd, text);
    ::close(fd);
    return ok;
}

// Enters a new user namespace (with extraFlags) where the process's user and group are mapped as
// asked: to root, or to themselves.
bool enterUserNamespace(int extraFlags, bool mapToRoot, std::string& why) {
    // Both ids are read before unshare: until the maps are written, the new namespace reports the
    // overflow ids instead of the real ones.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | extraFlags) != 0) {
        why = reasonOf("no user namespace");
        return false;
    }
    // The kernel lets an unprivileged process write gid_map only after setgroups is denied. The
    // result is not checked here; a refusal that matters shows up as a failed gid_map write below.
    writeFile("/proc/self/setgroups", "deny");
    const std::string inUid = mapToRoot ? "0" : std::to_string(uid);
    const std::string inGid = mapToRoot ? "0" : std::to_string(gid);
    // Each map line is "id inside, id outside, count": user 1000 mapped to root writes "0 1000 1",
    // mapped to itself "1000 1000 1".
    if (!writeFile("/proc/self/uid_map", inUid + " " + std::to_string(uid) + " 1\n") ||
        !writeFile("/proc/self/gid_map", inGid + " " + std::to_string(gid) + " 1\n")) {
        why = reasonOf("cannot map the user in a user namespace");
        return false;
    }
    return true;
}

// Takes the capabilities out of this process's effective and permitted sets.
bool dropFromThisProcess(std::initializer_list<int> capabilities, std::string& why) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) {
        why = reasonOf("cannot read the capabilities");
        return false;
    }
    for (const int capability : capabilities) {
        const unsigned bit = 1u << (capability % 32);
        data[capability / 32].effective &= ~bit;
        data[capability / 32].permitted &= ~bit;
        data[capability / 32].inheritable &= ~bit;
    }
    if (::syscall(SYS_capset, &header, data) != 0) {
        why = reasonOf("cannot drop root's power over permissions");
        return false;
    }
    return true;
}

bool setApart(Isolation how, std::string& why) {
    switch (how) {
    case Isolation::OwnMounts:
        // Root makes the mount namespace directly; anyone else (and root where that is refused)
        // makes it inside a user namespace of its own.
        if (!(::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0) && !enterUserNamespace(CLONE_NEWNS, true, why))
            return false;
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            why = reasonOf("cannot make the mounts private");
            return false;
        }
        return true;
    case Isolation::NoOverride: return enterUserNamespace(0, false, why);
    case Isolation::AsItIs: return true;
    case Isolation::AsNobody:
        if (::geteuid() != 0) return true;
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            why = reasonOf("cannot become the user nobody");
            return false;
        }
        return true;
    case Isolation::WithoutOverride:
        if (::geteuid() != 0) return true;
        // Out of the bounding set, no program started afterwards gains them; then out of this one.
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
            if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) {
                why = reasonOf("cannot drop root's power over permissions");
                return false;
            }
        }
        if (!dropFromThisProcess({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}, why)) return false;
        return true;
    }
    why = "unknown isolation";
    return false;
}

// The child's side: set apart, run the body, send back the marker and the output, and end here.
[[noreturn]] void runChild(Isolation how, const std::function<int(std::string&)>& body, int fd) {
    std::string output;
    int code = 0;
    char marker = kRan;
    if (!setApart(how, output)) {
        marker = kNotApart;
    } else {
        try {
            code = body(output);
        } catch (const CannotMakeCase& cannot) {
            // CannotMakeCase does not derive from std::exception, so it needs this handler of its
            // own; it leads to a skip, where the handler below leads to a failure with code 1.
            marker = kNotApart;
            output = cannot.why;
        } catch (const std::exception& e) {
            code = 1;
            output = std::string("the child's body threw: ") + e.what();
        }
    }
    // _exit does not flush stdio, so whatever the body printed, test failures included, would be
    // lost without this.
    std::fflush(nullptr);
    (void)writeWhole(fd, std::string(1, marker) + output);
    ::_exit(code);
}

// What a child of that kind needs from the machine, for the reason of a skip.
const char* needOf(Isolation how) {
    switch (how) {
    case Isolation::OwnMounts:
        return "needs a mount namespace of its own (or a user namespace to make one in) and mounts in it";
    case Isolation::NoOverride: return "needs a user namespace";
    case Isolation::AsNobody: return "needs to run as the user nobody";
    case Isolation::AsItIs: return "needs a child process";
    case Isolation::WithoutOverride: return "needs root to give up its power over permissions";
    }
    return "needs an isolated child";
}

}  // namespace

// The exit code decides, so output beside code 0 is ignored. With no output the code is explained:
// 139 reads as signal 11. A run that never happened keeps -1 and does not read as passed.
std::string ChildRun::failures() const {
    if (exitCode == 0) return {};
    if (!output.empty()) return output;
    if (exitCode > 128) return "the child was ended by signal " + std::to_string(exitCode - 128);
    return "the child ended with " + std::to_string(exitCode);
}

ChildRun runIsolated(Isolation how, const std::function<int(std::string& output)>& body) {
    ChildRun run;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        run.skipReason = reasonOf("no pipe");
        return run;
    }
    // Text still buffered at the fork would be copied into the child and printed twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        run.skipReason = reasonOf("cannot fork");
        ::close(fds[0]);
        ::close(fds[1]);
        return run;
    }
    if (pid == 0) {
        ::close(fds[0]);
        runChild(how, body, fds[1]);
    }
    ::close(fds[1]);
    // The parent reads to the end before it waits: a child with more output than the pipe holds
    // would block in write, and waiting first would hang both. The end comes only once the write
    // side is closed in the parent too.
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!text.empty() && text[0] == kNotApart) {
        run.skipReason = std::string(needOf(how)) + "; here: " + text.substr(1);
        return run;
    }
    // Reached also when no marker came, as when a signal ended the child early; that counts as a
    // run, so it fails rather than skips. Signal 9 gives 137.
    run.ran = true;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.output = text.empty() ? text : text.substr(1);
    return run;
}

ChildRun checkIsolated(Isolation how, const std::function<std::string()>& body) {
    return runIsolated(how, [&](std::string& output) {
        output = body();
        return output.empty() ? 0 : 1;
    });
}

ChildRun assertIsolated(Isolation how, const std::function<void()>& body) {
    // The child has a copy of the test's state from the fork, so a failure recorded before the
    // call makes it fail too.
    return runIsolated(how, [&](std::string& output) {
        body();
        if (!::testing::Test::HasFailure()) return 0;
        output = "the child's checks failed (see its output above)";
        return 1;
    });
}

bool tryMountTmpfs(const std::string& folder, const std::string& size) {
    // The mode of a folder that a test makes, not the 1777 of a tmpfs: Kavrel works in no folder
    // that others may write to.
    return ::mount("kavrel-test", folder.c_str(), "tmpfs", 0, ("size=" + size + ",mode=0755").c_str()) == 0;
}

// The kernel ignores the read-only flag while creating a bind mount, so a second call remounts it
// read-only. If only that call is refused, the writable bind stays in place.
bool tryMountReadOnly(const std::string& folder) {
    return ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

void mountTmpfs(const std::string& folder, const std::string& size) {
    if (!tryMountTmpfs(folder, size)) refused("cannot mount a tmpfs on", folder);
}

// A remount keeps the files already there; a size below what they use is refused.
void resizeTmpfs(const std::string& folder, const std::string& size) {
    if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT, ("size=" + size).c_str()) != 0)
        refused("cannot resize the tmpfs on", folder);
}

// Without MS_BIND the flag applies to the file system itself, not just to this mount point as in
// tryMountReadOnly.
void remountReadOnly(const std::string& folder) {
    if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        refused("cannot remount read-only", folder);
}

void mountReadOnly(const std::string& folder) {
    if (!tryMountReadOnly(folder)) refused("cannot bind read-only", folder);
}

void bindFolder(const std::string& folder, const std::string& onto) {
    if (::mount(folder.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) != 0) refused("cannot bind onto", onto);
}

// The detach works even while files below the folder are open; the mount itself goes away when the
// last use ends.
void unmount(const std::string& folder) {
    if (::umount2(folder.c_str(), MNT_DETACH) != 0) refused("cannot unmount", folder);
}

}  // namespace kavrel::test
