// SPDX-License-Identifier: GPL-3.0-or-later
// What the operation tests share: temporary drives, recording interfaces, the message form, and a
// child process with a mount namespace of its own for read-only and full working folders.
#pragma once

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "ops/operations.h"
#include "support/recording.h"
#include "support/temp_drive.h"

namespace kavrel::test {

// A message box or input box as one line of text, so that a mismatch shows every field.
inline std::string show(const PromptCall& c) {
    std::string text;
    for (char ch : c.text) text += ch == '\r' ? std::string("<CR>") : std::string(1, ch);
    const char* buttons = c.buttons == Buttons::Ok ? "OK" : c.buttons == Buttons::OkCancel ? "OK/Cancel" : "Yes/No";
    const char* icon = c.icon == Icon::None          ? "none"
                       : c.icon == Icon::Information ? "information"
                       : c.icon == Icon::Question    ? "question"
                                                     : "warning";
    if (c.isInput) return "input [" + text + "] title [" + c.title + "]";
    return "[" + text + "] title [" + c.title + "] " + buttons + " " + icon + " default " +
           std::to_string(c.defaultButton);
}

inline std::string box(const std::string& text, const std::string& title, Buttons buttons, Icon icon,
                       int defaultButton = 1) {
    return show({false, text, title, buttons, icon, defaultButton});
}

inline std::vector<std::string> shownMessages(const ScriptedPrompts& prompts) {
    std::vector<std::string> out;
    for (const PromptCall& c : prompts.messages()) out.push_back(show(c));
    return out;
}

inline const std::string kNameInput =
    show({true, "Type the name - without extension - to save the Logfile with:", "Save Logfile as...",
          Buttons::OkCancel, Icon::None, 1});

// Temporary drives (the work folder is Z:\), a state over them, and recording forms of every
// interface an operation uses.
struct OpsRig {
    explicit OpsRig(const std::string& letters = "C") : drive(letters) {
        state.WorkFolder = drive.workFolder();
        state.Disks = "C";
    }

    OperationResult before() { return TakeSnapshot(ctx); }
    OperationResult after() { return MakeLogFile(ctx); }

    std::string work(const std::string& name) const { return TempDrive::read(drive.workHost(name)); }
    bool inWork(const std::string& name) const { return TempDrive::exists(drive.workHost(name)); }
    // The names in the work folder, sorted.
    std::vector<std::string> workFiles() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(drive.workHost()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    void writeWork(const std::string& name, const std::string& content) const {
        std::ofstream(drive.workHost(name), std::ios::binary | std::ios::trunc) << content;
    }
    // A folder that stands where a file is to be written: it cannot be replaced by a rename.
    void blockWork(const std::string& name) const {
        std::filesystem::create_directories(drive.workHost(name) + "/keep");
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

// Runs body in a forked child that has a mount namespace of its own (a user namespace too when not
// root), so that it may mount over the work folder without touching the machine. The body's
// failures are reported by the child's exit status; its output goes to the test's output.
// Returns false (and sets reason) when this machine allows no such namespace.
inline bool runWithOwnMounts(const std::function<void()>& body, std::string& reason) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        reason = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        int flags = CLONE_NEWNS;
        if (uid != 0) flags |= CLONE_NEWUSER;
        if (::unshare(flags) != 0) ::_exit(77);
        if (uid != 0) {
            std::ofstream("/proc/self/setgroups") << "deny";
            std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
            std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
        }
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
        body();
        std::fflush(nullptr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
        reason = "no mount namespace may be made here (unshare or mount refused)";
        return false;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's checks failed (see above)";
    return true;
}

// Inside runWithOwnMounts, when a mount is refused after all: the test is skipped.
[[noreturn]] inline void cannotMount() {
    std::fflush(nullptr);
    ::_exit(77);
}

// Inside runWithOwnMounts: the folder becomes read-only, or a small file system of its own.
inline bool mountReadOnly(const std::string& hostFolder) {
    return ::mount(hostFolder.c_str(), hostFolder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, hostFolder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}
inline bool mountSmall(const std::string& hostFolder) {
    return ::mount("tmpfs", hostFolder.c_str(), "tmpfs", 0, "size=256k") == 0;
}
// Fills the file system that holds the folder, until a write fails.
inline void fillUp(const std::string& hostFolder) {
    std::FILE* f = std::fopen((hostFolder + "/filler").c_str(), "wb");
    if (!f) return;
    std::setvbuf(f, nullptr, _IONBF, 0);
    const std::string block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {}
    std::fclose(f);
}

}  // namespace kavrel::test
