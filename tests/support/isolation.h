// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a piece of a test in a forked child that sees the file system differently: with mounts of its
// own (a small tmpfs, a read-only folder) or without the power of root to pass over permissions.
// Tests run as root in CI, where permissions alone cannot make a folder unreadable or read-only.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kavrel::test {

enum class Isolation {
    // A mount namespace of its own, inside a user namespace that maps the user to root when the
    // process may not make one directly: mounts made in the child are seen by it alone and end with
    // it, so nothing is left mounted however the child ends.
    OwnMounts,
    // A user namespace in which only the process's own user and group are mapped: root there cannot
    // read or write entries whose owner is not mapped, whatever their permissions.
    NoOverride,
    // As user "nobody" when run as root (the folders must let that user through); as the user
    // itself otherwise, where permissions already apply.
    AsNobody,
    // As the process is: for a change of the process itself (a resource limit) that must end with
    // the case.
    AsItIs,
    // Root without the power to pass over permissions (CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH
    // out of reach of the child and of every program it starts), so that a file of root's own with
    // mode 0 cannot be read; the user itself when not run as root.
    WithoutOverride,
};

// How a child ended. ran is false when the machine cannot make the case (skipReason says what the
// case needs and what was refused); the test is then skipped, never failed.
struct ChildRun {
    bool ran = false;
    std::string skipReason;
    int exitCode = -1;   // the body's result; 128 + the signal when a signal ended the child
    std::string output;  // what the body handed back

    // Empty when the child passed; else what it found wrong.
    std::string failures() const;
};

// Thrown inside a child when the case cannot be made after all (a mount refused): the child ends
// as one that could not be set apart, and the test is skipped with why.
struct CannotMakeCase {
    std::string why;
};

// Runs body(output) in a forked child isolated as asked; its result is the child's exit code and
// output goes back to the parent. The body must not use test assertions: they would not reach the
// parent. The child never returns into the test, so no fixture's destructor runs in it.
ChildRun runIsolated(Isolation how, const std::function<int(std::string& output)>& body);

// Runs body in an isolated child; body returns what it found wrong, empty when nothing.
ChildRun checkIsolated(Isolation how, const std::function<std::string()>& body);

// Runs body in an isolated child, where it may use test assertions: their failures are printed by
// the child and make it fail.
ChildRun assertIsolated(Isolation how, const std::function<void()>& body);

// Mounts for a child of Isolation::OwnMounts. Each throws CannotMakeCase when refused.
void mountTmpfs(const std::string& folder, const std::string& size);  // size as "64k", "1m"
void resizeTmpfs(const std::string& folder, const std::string& size);
void remountReadOnly(const std::string& folder);                      // a folder that is a mount point of its own
void mountReadOnly(const std::string& folder);                        // binds the folder read-only over itself
void bindFolder(const std::string& folder, const std::string& onto);  // folder seen at onto as well
void unmount(const std::string& folder);

// The same mounts for a body that tells a refusal apart itself: false (errno set) when refused.
bool tryMountTmpfs(const std::string& folder, const std::string& size);
bool tryMountReadOnly(const std::string& folder);

}  // namespace kavrel::test

// Skips the calling test, with the reason, when the child could not be set apart.
#define KAVREL_SKIP_UNLESS_RAN(run)                                                                      \
    do {                                                                                                 \
        if (!(run).ran) GTEST_SKIP() << "this machine cannot make the case, which " << (run).skipReason; \
    } while (0)

// Reports a child's run in the calling test: skipped with the reason when the machine cannot make
// the case, failed with the child's findings when it found something wrong.
#define KAVREL_CHILD_PASSES(run)                               \
    do {                                                       \
        const ::kavrel::test::ChildRun kavrelChildRun = (run); \
        KAVREL_SKIP_UNLESS_RAN(kavrelChildRun);                \
        EXPECT_EQ(kavrelChildRun.failures(), "");              \
    } while (0)
