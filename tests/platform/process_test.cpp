// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>

#include "platform/single_instance.h"
#include "platform/system_clock.h"
#include "support/temp_drive.h"

namespace kavrel::platform {
namespace {

using test::TempDrive;
using Words = std::vector<std::string>;

TEST(Process, SplitsCommandLinesAsAShellWould) {
    struct Case {
        std::string line;
        std::optional<Words> words;
    };
    const Case cases[] = {
        {"xdg-open", Words{"xdg-open"}},
        {"  gedit   --new-window\t-s ", Words{"gedit", "--new-window", "-s"}},
        {"", Words{}},
        {"   ", Words{}},
        {"'/opt/My Editor/edit' -x", Words{"/opt/My Editor/edit", "-x"}},
        {"\"/opt/My Editor/edit\"", Words{"/opt/My Editor/edit"}},
        {"a\\ b c", Words{"a b", "c"}},
        {"'it''s'", Words{"its"}},
        {"\"say \\\"hi\\\" \\$HOME \\n\"", Words{"say \"hi\" $HOME \\n"}},
        {"'$HOME' \"$HOME\" `x` *.txt ~", Words{"$HOME", "$HOME", "`x`", "*.txt", "~"}},
        {"a'b'\"c\"d", Words{"abcd"}},
        {"'' \"\"", Words{"", ""}},
        {"x;y|z&", Words{"x;y|z&"}},
        {"end\\", Words{"end\\"}},
        {"'unterminated", std::nullopt},
        {"\"unterminated", std::nullopt},
        {"ok \"still \\\" open", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(splitCommandLine(c.line), c.words) << c.line;
}

std::string hostCwd() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? buffer : "";
}

// Waits for a detached program to write its file.
std::string awaitFile(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        if (TempDrive::exists(path + ".done")) return TempDrive::read(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "(the program did not run)";
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

void makeScript(const std::string& path, const std::string& body) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs(("#!/bin/sh\n" + body).c_str(), f);
    std::fclose(f);
    ::chmod(path.c_str(), 0755);
}

TEST(Process, TheArgumentReachesTheProgramAsOneWord) {
    TempDrive drive;
    const std::string script = drive.base() + "/record.sh";
    // $1: the file to write; then the arguments, one per line, and the working folder.
    makeScript(script, "out=$1; shift; for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out\"; pwd >> \"$out\"; "
                       ": > \"$out.done\"\n");
    const std::string out = drive.base() + "/out";
    const std::string editor = "/bin/sh " + quoted(script) + " " + quoted(out) + " --flag";

    drive.file("my log $(x) *.log", "", 'C');
    ASSERT_TRUE(startWithArgument(editor, "C:\\my log $(x) *.log"));
    EXPECT_EQ(awaitFile(out), "--flag\n" + drive.host("my log $(x) *.log") + "\n" + hostCwd() + "\n");

    ::unlink((out + ".done").c_str());
    ASSERT_TRUE(startWithArgument(editor, "-new.log"));
    EXPECT_EQ(awaitFile(out), "--flag\n./-new.log\n" + hostCwd() + "\n") << "relative to the current folder";

    EXPECT_FALSE(startWithArgument("", "x.log"));
    EXPECT_FALSE(startWithArgument("   ", "x.log"));
    EXPECT_FALSE(startWithArgument("'unterminated", "x.log"));
    EXPECT_FALSE(startWithArgument("no-such-program-kavrel-test", "x.log"));
    EXPECT_FALSE(startWithArgument(drive.base() + "/no-such-program", "x.log"));
    EXPECT_FALSE(startWithArgument(editor, "Q:\\x.log"));
}

class EnvironmentGuard {
public:
    explicit EnvironmentGuard(const char* name) : m_name(name) {
        if (const char* v = std::getenv(name)) m_value = v;
    }
    ~EnvironmentGuard() {
        if (m_value)
            ::setenv(m_name, m_value->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_value;
};

TEST(Process, RunPanelProgramsRunInTheirFolderInATerminal) {
    TempDrive drive;
    EnvironmentGuard path("PATH"), terminal("TERMINAL");
    drive.dir("SETUP");
    drive.dir("bin");
    const std::string out = drive.base() + "/out";
    makeScript(drive.host("SETUP/install.sh"), "pwd > '" + out + "'; : > '" + out + ".done'\n");
    makeScript(drive.host("bin/myterm"), "printf '%s\\n' \"$@\" > '" + out + "'; pwd >> '" + out + "'; : > '" + out +
                                             ".done'\n");

    // No terminal to be had: the program is started directly, in its own folder.
    ::setenv("PATH", drive.host("SETUP").c_str(), 1);
    ::unsetenv("TERMINAL");
    ASSERT_TRUE(startProgram("C:\\SETUP\\install.sh"));
    EXPECT_EQ(awaitFile(out), drive.host("SETUP") + "\n");

    // $TERMINAL is a command line, run as TERMINAL -e PROGRAM.
    ::unlink((out + ".done").c_str());
    ::setenv("TERMINAL", (drive.host("bin/myterm") + " --title Setup").c_str(), 1);
    ASSERT_TRUE(startProgram("C:\\SETUP\\install.sh"));
    EXPECT_EQ(awaitFile(out), "--title\nSetup\n-e\n" + drive.host("SETUP/install.sh") + "\n" + drive.host("SETUP") + "\n");

    // Then x-terminal-emulator on the PATH.
    ::unlink((out + ".done").c_str());
    ::unsetenv("TERMINAL");
    ::rename(drive.host("bin/myterm").c_str(), drive.host("bin/x-terminal-emulator").c_str());
    ::setenv("PATH", drive.host("bin").c_str(), 1);
    ASSERT_TRUE(startProgram("C:\\SETUP\\install.sh"));
    EXPECT_EQ(awaitFile(out), "-e\n" + drive.host("SETUP/install.sh") + "\n" + drive.host("SETUP") + "\n");

    EXPECT_FALSE(startProgram("C:\\SETUP\\missing"));
}

TEST(Process, ExecutableFiles) {
    TempDrive drive;
    drive.file("run.sh", "#!/bin/sh\n");
    drive.file("readme.txt", "x");
    drive.dir("folder");
    ::chmod(drive.host("run.sh").c_str(), 0744);
    ::chmod(drive.host("readme.txt").c_str(), 0644);
    ::chmod(drive.host("folder").c_str(), 0755);
    EXPECT_TRUE(isExecutable("C:\\run.sh"));
    EXPECT_FALSE(isExecutable("C:\\readme.txt"));
    EXPECT_FALSE(isExecutable("C:\\folder"));
    EXPECT_FALSE(isExecutable("C:\\missing"));
}

TEST(SingleInstance, ASecondInstanceIsRefusedUntilTheFirstEnds) {
    TempDrive drive;
    EnvironmentGuard runtime("XDG_RUNTIME_DIR"), display("DISPLAY"), wayland("WAYLAND_DISPLAY");
    ::setenv("XDG_RUNTIME_DIR", drive.base().c_str(), 1);
    ::setenv("DISPLAY", ":7/../x", 1);
    ::unsetenv("WAYLAND_DISPLAY");

    const auto acquireInChild = [] {
        const pid_t pid = ::fork();
        if (pid == 0) {
            SingleInstance other("kavrel-test");
            ::_exit(other.acquire() ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };

    auto first = std::make_unique<SingleInstance>("kavrel-test");
    ASSERT_TRUE(first->acquire());
    EXPECT_FALSE(acquireInChild());
    EXPECT_TRUE(TempDrive::exists(drive.base() + "/kavrel-test-_7_.._x.lock"));

    // Another display is another instance.
    ::setenv("DISPLAY", ":8", 1);
    EXPECT_TRUE(acquireInChild());
    ::setenv("DISPLAY", ":7/../x", 1);

    // A program started meanwhile does not inherit the lock.
    const pid_t sleeper = ::fork();
    if (sleeper == 0) {
        ::execl("/bin/sleep", "sleep", "5", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    first.reset();
    EXPECT_TRUE(acquireInChild());
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);

    // One display under the names that mean it: with a screen number, or the host "unix".
    ::setenv("DISPLAY", ":9", 1);
    SingleInstance onNine("kavrel-test");
    ASSERT_TRUE(onNine.acquire());
    for (const char* same : {":9.0", ":9.1", "unix:9", "unix:9.0"}) {
        ::setenv("DISPLAY", same, 1);
        EXPECT_FALSE(acquireInChild()) << same;
    }
    ::setenv("DISPLAY", "otherhost:9", 1);
    EXPECT_TRUE(acquireInChild());
}

TEST(SystemClock, TimeOnTheTwentyFourHourClock) {
    const std::string t = time24();
    ASSERT_EQ(t.size(), 5u) << t;
    EXPECT_EQ(t[2], ':');
    EXPECT_LT(std::stoi(t.substr(0, 2)), 24);
    EXPECT_LT(std::stoi(t.substr(3, 2)), 60);
    EXPECT_FALSE(longDate().empty());
}

}  // namespace
}  // namespace kavrel::platform
