// SPDX-License-Identifier: GPL-3.0-or-later
// Recording a setup started from the main window's Run panel (Options/Record 1), as root, on a
// tmpfs of the test's own mounted as drive C: the program's tree is told apart from other programs
// as kavrel-cli run tells it, through a terminal that runs its command apart from the window.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/fanotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "adapters/system_services.h"
#include "platform/process.h"
#include "platform/recorder.h"
#include "support/log_lines.h"
#include "support/programs.h"
#include "tests/ui/window_rig.h"
#include "ui/fs_lists.h"
#include "ui/main_window.h"

namespace kavrel::test {
namespace {

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

bool waitFor(const std::string& hostPath) {
    for (int i = 0; i < 1000 && !TempDrive::exists(hostPath); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return TempDrive::exists(hostPath);
}

class RecordWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = fanotifyMissing(); !why.empty()) GTEST_SKIP() << why;
        if (::mount("kavrel-test", rig.drive.root().c_str(), "tmpfs", 0, "size=64m") != 0)
            GTEST_SKIP() << "no tmpfs can be mounted for the drive: " << std::strerror(errno);
        m_mounted = true;
        platform::setRecorderProgram(programPath("KAVREL_RECORD", "kavrel-record"));
        platform::setTerminalRunner(programPath("KAVREL_RUN", "kavrel-run"));
        // A terminal that runs its command in a session of its own, no child of the window (as a
        // terminal server does), its input open for two seconds: kavrel-run stays that long.
        const std::string terminal = rig.drive.base() + "/detached-terminal";
        std::ofstream(terminal) << "#!/bin/sh\n"
                                   "shift\n"
                                   "(sleep 2 | setsid \"$@\" >/dev/null 2>&1) &\n";
        ::chmod(terminal.c_str(), 0755);
        const char* former = std::getenv("TERMINAL");
        if (former) m_terminal = former;
        ::setenv("TERMINAL", terminal.c_str(), 1);
        rig.option("Record", "1");
        rig.option("RunDrive", "C:");
    }
    void TearDown() override {
        rig.window.reset();
        if (m_terminal)
            ::setenv("TERMINAL", m_terminal->c_str(), 1);
        else
            ::unsetenv("TERMINAL");
        platform::setTerminalRunner("");
        platform::setRecorderProgram("");
        if (m_mounted) ::umount2(rig.drive.root().c_str(), MNT_DETACH);
    }
    void start() {
        const Services services{rig.scripted, rig.progress, rig.progress, rig.pump, starter, rig.clock};
        rig.window = std::make_unique<ui::MainWindow>(rig.state, rig.drive.store(), services);
        rig.window->show();
        QCoreApplication::processEvents();
    }
    // Starts a program of drive C's root from the Run panel, as a double-click does.
    void runFromPanel(const QString& name) {
        ASSERT_TRUE(rig.window->sourceDir()->setPath("C:\\"));
        const int row = rowTexts(rig.window->sourceFile()).indexOf(name);
        ASSERT_GE(row, 0) << name.toStdString();
        rig.window->sourceFile()->setSelectedIndex(row);
        rig.window->programStart();
    }
    void program(const std::string& name, const std::string& script) {
        rig.drive.file(name, script);
        ::chmod(rig.drive.host(name).c_str(), 0755);
    }

    WindowRig rig;
    adapters::SystemProcessStarter starter;
    bool m_mounted = false;
    std::optional<std::string> m_terminal;
};

// Two programs started from the Run panel are the setup: a file made by a child of a child of one,
// and one made by an orphan of the other (adopted by kavrel-run), are the setup's own; a file made
// meanwhile by a process of the test itself is another program's. The section of changes by other
// programs names that one alone.
TEST_F(RecordWindow, RunPanelProgramsAreTheSetupAndOtherProgramsAreToldApart) {
    program("setup.sh", "#!/bin/sh\nsh -c 'sh -c \"echo g > grand\"; true'\n");
    program("second.sh", "#!/bin/sh\n(sleep 0.4; echo o > orphan) &\nexit 0\n");
    start();
    rig.window->before();
    ASSERT_TRUE(TempDrive::exists(rig.drive.workHost("Journal.~kv"))) << "the recorder did not start";

    const std::string other = rig.drive.host("other");
    const pid_t unrelated = ::fork();
    if (unrelated == 0) {
        ::setsid();
        for (int i = 0; i < 1000 && !TempDrive::exists(rig.drive.host("grand")); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::close(::open(other.c_str(), O_WRONLY | O_CREAT, 0644));
        ::_exit(0);
    }
    runFromPanel("setup.sh");
    ASSERT_TRUE(waitFor(rig.drive.host("grand")));
    runFromPanel("second.sh");
    ASSERT_TRUE(waitFor(rig.drive.host("orphan")));
    ::waitpid(unrelated, nullptr, 0);
    EXPECT_TRUE(rig.scripted.messages().empty());

    rig.scripted.inputs = {"R"};
    rig.scripted.answers = {Answer::No};
    rig.window->after();
    const std::string log = TempDrive::read(rig.drive.workHost("R.log"));
    EXPECT_EQ(section(log, "Added New File"),
              (std::vector<std::string>{"\"C:\\grand\"", "\"C:\\orphan\"", "\"C:\\other\""}))
        << log;
    const std::vector<std::string> others = section(log, "Changed by Other Programs");
    ASSERT_EQ(others.size(), 1u) << log;
    EXPECT_TRUE(std::regex_match(others[0], std::regex(R"("C:\\other" \(added file, by test_ui \d+\))"))) << others[0];
    const std::vector<std::string> programs = section(log, "Programs");
    std::size_t own = 0;
    for (const std::string& line : programs) own += line.find("; the setup's own") != std::string::npos;
    EXPECT_EQ(own, 2u) << joined(programs);
}

// Without a terminal or without kavrel-run the program is started directly, and marked by the
// window itself.
TEST_F(RecordWindow, AProgramStartedWithoutATerminalIsMarkedByTheWindow) {
    platform::setTerminalRunner(rig.drive.base() + "/no-runner");
    program("setup.sh", "#!/bin/sh\nsh -c 'sh -c \"echo g > grand\"; true'\n");
    start();
    rig.window->before();
    runFromPanel("setup.sh");
    ASSERT_TRUE(waitFor(rig.drive.host("grand")));
    rig.scripted.inputs = {"R"};
    rig.scripted.answers = {Answer::No};
    rig.window->after();
    const std::string log = TempDrive::read(rig.drive.workHost("R.log"));
    EXPECT_EQ(section(log, "Added New File"), std::vector<std::string>{"\"C:\\grand\""}) << log;
    const std::vector<std::string> programs = section(log, "Programs");
    ASSERT_FALSE(programs.empty()) << log;
    EXPECT_TRUE(std::regex_match(programs[0], std::regex(R"(sh \d+ .*< setup\.sh \d+: 1 change; the setup's own)")))
        << joined(programs);
}

}  // namespace
}  // namespace kavrel::test
