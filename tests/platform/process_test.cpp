// SPDX-License-Identifier: GPL-3.0-or-later
// Starting programs: command lines split as a shell would, Run-panel programs in a terminal, the
// executable test, the single-instance lock, and the 24-hour clock.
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

#include "platform/name_mapping.h"
#include "platform/posix/proc_stat.h"
#include "platform/single_instance.h"
#include "platform/system_clock.h"
#include "support/programs.h"
#include "support/temp_drive.h"

namespace kavrel::platform {
namespace {

// A process's stat: a command may hold blanks and ")"; a text cut before the start time is none.
TEST(ProcStat, FieldsAfterTheCommandAndTextsCutShort) {
    // The fields that follow the parent: 5 to 21 stand at their own field numbers, so 987654 is
    // field 22, the start time.
    const std::string tail = " 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 987654 23 24\n";
    // The command itself holds ")" and "(", so its end is the last ")" in the text; stopping at
    // the first would give the command "a" and a wrong state.
    const auto odd = ParseProcStat("123 (a) b (c) S 77" + tail);
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->command, "a) b (c");
    EXPECT_EQ(odd->state, 'S');
    EXPECT_EQ(odd->parent, 77);
    EXPECT_EQ(odd->start, 987654u);
    // The first text ends before the start time, the second has no parentheses round the command,
    // and the third is empty.
    for (const std::string& cut : {std::string("123 (x) S 77 4 5"), std::string("123 x S 77") + tail, std::string()})
        EXPECT_FALSE(ParseProcStat(cut)) << cut;
    // The live entry of this very process has a parent that getppid can confirm.
    const auto self = ReadProcStat(::getpid());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->parent, ::getppid());
    EXPECT_GT(self->start, 0u);
}

using test::TempDrive;
using Words = std::vector<std::string>;

TEST(Process, SplitsCommandLinesAsAShellWould) {
    struct Case {
        std::string line;
        std::optional<Words> words;
    };
    // A blank line gives an empty list, while an unclosed quote gives no list at all. Adjacent
    // quoted and bare parts join into one word, and '' makes an empty word. Between double quotes
    // \" and \$ lose their backslash but \n keeps it. Nothing is expanded: $HOME, backticks, * and
    // ; stay plain text.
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

// Gives an empty text when the current folder cannot be read.
std::string hostCwd() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? buffer : "";
}

// Waits for a detached program to write its file.
std::string awaitFile(const std::string& path) {
    // Tries for about five seconds. The scripts create the ".done" file last, so a half-written
    // result is not read. A test that starts a second program with the same path must unlink the
    // old ".done" first, or it would read the earlier result.
    for (int i = 0; i < 500; ++i) {
        if (TempDrive::exists(path + ".done")) return TempDrive::read(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // This text matches no expected output, so the caller's comparison fails and shows the reason.
    return "(the program did not run)";
}

// Single quotes keep blanks and $ as they are, for splitCommandLine as for a shell. The text must
// not hold a single quote itself.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

void makeScript(const std::string& path, const std::string& body) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    // A failed ASSERT leaves just this helper; the calling test goes on and fails later for want
    // of the script.
    ASSERT_TRUE(f);
    std::fputs(("#!/bin/sh\n" + body).c_str(), f);
    // The file must be closed before it is run: Linux refuses to execute a file that is still open
    // for writing.
    std::fclose(f);
    ::chmod(path.c_str(), 0755);
}

TEST(Process, TheArgumentReachesTheProgramAsOneWord) {
    TempDrive drive;
    const std::string script = drive.base() + "/record.sh";
    // $1: the file to write; then the arguments, one per line, and the working folder.
    makeScript(script,
               "out=$1; shift; for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out\"; pwd >> \"$out\"; "
               ": > \"$out.done\"\n");
    const std::string out = drive.base() + "/out";
    // The file name under test is added after these words, so the script takes out as $1, and what
    // it records is "--flag" followed by that name.
    const std::string editor = "/bin/sh " + quoted(script) + " " + quoted(out) + " --flag";

    drive.file("my log $(x) *.log", "", 'C');
    // A shell would run $(x), expand * and split at the blanks. One single line in the output
    // shows that none of this happened.
    ASSERT_TRUE(startWithArgument(editor, "C:\\my log $(x) *.log"));
    EXPECT_EQ(awaitFile(out), "--flag\n" + drive.host("my log $(x) *.log") + "\n" + hostCwd() + "\n");

    // A name that is no UTF-8 reaches the program as its own bytes, not as another name.
    ::unlink((out + ".done").c_str());
    drive.file("bad\xffname.log", "", 'C');
    ASSERT_TRUE(startWithArgument(editor, "C:\\" + toWindowsName("bad\xffname.log")));
    EXPECT_EQ(awaitFile(out), "--flag\n" + drive.host("bad\xffname.log") + "\n" + hostCwd() + "\n");

    ::unlink((out + ".done").c_str());
    // A name that starts with "-" is handed over as "./-new.log", so that the program does not
    // take it for an option.
    ASSERT_TRUE(startWithArgument(editor, "-new.log"));
    EXPECT_EQ(awaitFile(out), "--flag\n./-new.log\n" + hostCwd() + "\n") << "relative to the current folder";

    // A start is refused when the command line has no words or an unclosed quote, when its program
    // cannot be found by name or by path, and for a file on drive Q:, which this test does not set
    // up.
    EXPECT_FALSE(startWithArgument("", "x.log"));
    EXPECT_FALSE(startWithArgument("   ", "x.log"));
    EXPECT_FALSE(startWithArgument("'unterminated", "x.log"));
    EXPECT_FALSE(startWithArgument("no-such-program-kavrel-test", "x.log"));
    EXPECT_FALSE(startWithArgument(drive.base() + "/no-such-program", "x.log"));
    EXPECT_FALSE(startWithArgument(editor, "Q:\\x.log"));
}

// Remembers one environment variable and puts it back when the scope ends, also when an ASSERT
// leaves the test early. It must be created before the variable is changed.
class EnvironmentGuard {
public:
    explicit EnvironmentGuard(const char* name) : m_name(name) {
        // getenv gives null for an unset variable. m_value then stays without a value and the
        // destructor unsets the name, whereas a variable set to an empty text is restored as
        // empty.
        if (const char* v = std::getenv(name)) m_value = v;
    }
    ~EnvironmentGuard() {
        if (m_value)
            ::setenv(m_name, m_value->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // The pointer is kept, not the text, so the name must outlive the guard; string literals do.
    const char* m_name;
    std::optional<std::string> m_value;
};

// kavrel-run of this build folder, for the program starts of these tests.
struct RunnerOfThisBuild {
    RunnerOfThisBuild() { setTerminalRunner(runner); }
    ~RunnerOfThisBuild() { setTerminalRunner(""); }
    // Members are initialised before the constructor body runs, so setTerminalRunner gets the
    // finished path even though runner is declared below it.
    const std::string runner = test::programPath("KAVREL_RUN", "kavrel-run");
};

TEST(Process, RunPanelProgramsRunInTheirFolderInATerminalThroughTheRunner) {
    TempDrive drive;
    EnvironmentGuard path("PATH"), terminal("TERMINAL");
    RunnerOfThisBuild run;
    drive.dir("SETUP");
    drive.dir("bin");
    const std::string out = drive.base() + "/out";
    makeScript(drive.host("SETUP/install.sh"), "pwd > '" + out + "'; : > '" + out + ".done'\n");
    makeScript(drive.host("bin/myterm"),
               "printf '%s\\n' \"$@\" > '" + out + "'; pwd >> '" + out + "'; : > '" + out + ".done'\n");

    // No terminal to be had: the program is started directly, in its own folder.
    ::setenv("PATH", drive.host("SETUP").c_str(), 1);
    ::unsetenv("TERMINAL");
    // PATH now holds just the SETUP folder, so no terminal is found there. The script still works,
    // since its shell is named by a full path and pwd and ":" are built into it.
    ASSERT_TRUE(startProgram("C:\\SETUP\\install.sh"));
    EXPECT_EQ(awaitFile(out), drive.host("SETUP") + "\n");

    // $TERMINAL is a command line, run as TERMINAL -e RUNNER PROGRAM.
    const std::string runAndProgram = "-e\n" + run.runner + "\n" + drive.host("SETUP/install.sh") + "\n";
    ::unlink((out + ".done").c_str());
    ::setenv("TERMINAL", (drive.host("bin/myterm") + " --title Setup").c_str(), 1);
    // The words of $TERMINAL come first, then -e, the runner and the program. The last line
    // recorded is the terminal's working folder, which is the program's own.
    ASSERT_TRUE(startProgram("C:\\SETUP\\install.sh"));
    EXPECT_EQ(awaitFile(out), "--title\nSetup\n" + runAndProgram + drive.host("SETUP") + "\n");

    // Then x-terminal-emulator on the PATH.
    ::unlink((out + ".done").c_str());
    ::unsetenv("TERMINAL");
    ::rename(drive.host("bin/myterm").c_str(), drive.host("bin/x-terminal-emulator").c_str());
    ::setenv("PATH", drive.host("bin").c_str(), 1);
    ASSERT_TRUE(startProgram("C:\\SETUP\\install.sh"));
    EXPECT_EQ(awaitFile(out), runAndProgram + drive.host("SETUP") + "\n");

    // Without a runner the program is started directly, never as a single word after -e.
    setTerminalRunner(drive.base() + "/no-runner");
    ::unlink((out + ".done").c_str());
    ::unlink(out.c_str());
    // The script now writes to another file, while x-terminal-emulator is still on the PATH. If
    // out appears again, the terminal was used after all.
    makeScript(drive.host("SETUP/install.sh"), "pwd > '" + out + ".direct'; : > '" + out + ".direct.done'\n");
    ASSERT_TRUE(startProgram("C:\\SETUP\\install.sh"));
    EXPECT_EQ(awaitFile(out + ".direct"), drive.host("SETUP") + "\n");
    EXPECT_FALSE(TempDrive::exists(out));

    EXPECT_FALSE(startProgram("C:\\SETUP\\missing"));
}

// A program whose name and folder hold bytes that are no UTF-8 runs, in that very folder, directly
// and through a terminal and the runner.
TEST(Process, RunPanelProgramsWithNamesThatAreNoUtf8Run) {
    TempDrive drive;
    EnvironmentGuard path("PATH"), terminal("TERMINAL");
    RunnerOfThisBuild run;
    // Octal escapes end after three digits, so "\376bad" is one byte and the word bad. In
    // "\xFEbad" the letters b, a and d would be read as more hex digits.
    const std::string folder = "\377\376bad", program = folder + "/p\377q.sh";
    drive.dir(folder);
    drive.dir("bin");
    const std::string out = drive.base() + "/out";
    makeScript(drive.host(program), "pwd > '" + out + "'; : > '" + out + ".done'\n");
    // The folder and the file name are mapped one at a time, because mapping the joined path would
    // escape the backslash between them.
    const std::string windowsProgram = "C:\\" + toWindowsName(folder) + "\\" + toWindowsName("p\377q.sh");
    ASSERT_TRUE(isExecutable(windowsProgram));

    ::setenv("PATH", drive.host("bin").c_str(), 1);
    ::unsetenv("TERMINAL");
    // The bin folder is still empty here, so no terminal is found and the program is started
    // directly.
    ASSERT_TRUE(startProgram(windowsProgram));
    EXPECT_EQ(awaitFile(out), drive.host(folder) + "\n");

    // The terminal gets the program's exact path after -e and the runner.
    ::unlink((out + ".done").c_str());
    // The shift drops -e, and exec runs the runner with the program's path. With /dev/null as its
    // input, the runner meets the end of input when it waits for Enter and does not hang.
    makeScript(drive.host("bin/x-terminal-emulator"), "shift; exec \"$@\" < /dev/null\n");
    ASSERT_TRUE(startProgram(windowsProgram));
    EXPECT_EQ(awaitFile(out), drive.host(folder) + "\n");
}

TEST(Process, AFollowedStartTellsHowTheProgramEnded) {
    TempDrive drive;
    drive.file("x.log", "", 'C');
    const struct {
        const char* body;
        // No value means that the program is still running when the wait is over. An end by a
        // signal counts as 128 plus its number, so kill -9 gives 137.
        std::optional<int> status;
    } cases[] = {{"exit 0", 0}, {"exit 4", 4}, {"kill -9 $$", 128 + 9}, {"sleep 5", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string script = drive.base() + "/editor.sh";
        makeScript(script, std::string(c.body) + "\n");
        const auto started = startFollowed(quoted(script), "C:\\x.log");
        ASSERT_TRUE(started);
        // The condition asks whether a status is expected, not whether it is zero, so "exit 0"
        // gets the long limit too. The sleeping program is given 300 ms, well short of its 5
        // seconds.
        EXPECT_EQ(started->waitFor(std::chrono::milliseconds(c.status ? 5000 : 300)), c.status);
        // Asking again after the wait must give the same answer, although the system hands out the
        // status of an ended child just once.
        EXPECT_EQ(started->exitStatus(), c.status);
        ::unlink(script.c_str());
    }
    EXPECT_FALSE(startFollowed("no-such-program-kavrel-test", "C:\\x.log"));
    EXPECT_FALSE(startFollowed(quoted(drive.base()), "C:\\x.log")) << "a folder is no program";
}

// A terminal that hands a single word after -e to a shell, as xterm does with a word it cannot
// execute, and executes several words as they are; what the run prints goes to its log.
void makeShellTerminal(const std::string& path, const std::string& log) {
    // Arguments up to and including -e are dropped. The log is opened for appending, so a test
    // that reuses it must delete it between runs. Its path stands in single quotes and must not
    // hold one.
    makeScript(path,
               "while [ \"$1\" != -e ]; do shift; done; shift\n"
               "if [ $# -eq 1 ]; then exec sh -c \"$1\" </dev/null >>'" +
                   log +
                   "' 2>&1; fi\n"
                   "exec \"$@\" </dev/null >>'" +
                   log + "' 2>&1\n");
}

// Waits until a file holds text; its content then.
std::string awaitText(const std::string& path, const std::string& text) {
    for (int i = 0; i < 500; ++i) {
        const std::string content = TempDrive::exists(path) ? TempDrive::read(path) : "";
        if (content.find(text) != std::string::npos) return content;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // After about five seconds without the text, what the file holds is returned, so that a failed
    // check can show it.
    return TempDrive::exists(path) ? TempDrive::read(path) : "(nothing)";
}

TEST(Process, NamesThatAShellWouldReadReachExecAsOneWord) {
    TempDrive drive;
    EnvironmentGuard terminal("TERMINAL");
    RunnerOfThisBuild run;
    const std::string log = drive.base() + "/terminal.log";
    makeShellTerminal(drive.base() + "/term", log);
    ::setenv("TERMINAL", (drive.base() + "/term").c_str(), 1);

    // Read by a shell, these names would do something else: "inst;touch PWNED" would run inst and
    // then create the file PWNED. The name "-rf" could be taken for options.
    for (const std::string name : {"inst;touch PWNED", "my setup", "it's \"quoted\"", "$(touch PWNED)", "`touch PWNED`",
                                   "a&&touch PWNED", "-rf"}) {
        SCOPED_TRACE(name);
        ::unlink(log.c_str());
        drive.dir("SETUP");
        const std::string out = drive.host("SETUP/out");
        // An exit status of 3, and the name it was run by.
        makeScript(drive.host("SETUP/" + name), "printf '%s\\n' \"$0\" > out; exit 3\n");
        ASSERT_TRUE(startProgram("C:\\SETUP\\" + name));
        // The runner prints this prompt after the program has ended, so the file out is complete
        // when it is read below.
        const std::string shown = awaitText(log, "Press Enter");
        EXPECT_EQ(TempDrive::read(out), drive.host("SETUP/" + name) + "\n");
        EXPECT_NE(shown.find(drive.host("SETUP/" + name) + " ended with exit status 3."), std::string::npos) << shown;
        // The program runs in the SETUP folder, so a command hidden in its name would leave PWNED
        // there.
        EXPECT_FALSE(TempDrive::exists(drive.host("SETUP/PWNED")));
        // Starting over with a new folder keeps the out file of one name from passing for that of
        // the next.
        drive.remove("SETUP");
    }
}

TEST(Process, AFileTheSystemCannotExecuteIsRefusedAndNothingStarts) {
    TempDrive drive;
    EnvironmentGuard terminal("TERMINAL");
    RunnerOfThisBuild run;
    const std::string log = drive.base() + "/terminal.log";
    makeShellTerminal(drive.base() + "/term", log);
    ::setenv("TERMINAL", (drive.base() + "/term").c_str(), 1);
    drive.dir("SETUP");
    struct Case {
        std::string name, content;
    };
    const Case cases[] = {
        {"text;touch PWNED", "touch PWNED\n"},  // no "#!": a shell would run it
        {"lost interpreter", "#!/no/such/shell\ntouch PWNED\n"},
        {"empty", ""},
        {"interpreter not executable", "#!" + drive.host("SETUP/empty") + "\n"},
    };
    // The files are all made before the first start, because the last case names the file "empty"
    // as its interpreter. That file loses its execute permission after this loop, which is what
    // makes the last case fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drive.file("SETUP/" + c.name, c.content);
        ::chmod(drive.host("SETUP/" + c.name).c_str(), 0755);
    }
    ::chmod(drive.host("SETUP/empty").c_str(), 0644);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(startProgram("C:\\SETUP\\" + c.name));
    }
    // The same with no terminal at all.
    ::setenv("TERMINAL", (drive.base() + "/no-terminal").c_str(), 1);
    // PATH must change as well as TERMINAL, or a terminal installed on the machine could be found.
    // The drive's base folder holds "term" but no x-terminal-emulator.
    EnvironmentGuard path("PATH");
    ::setenv("PATH", drive.base().c_str(), 1);
    for (const Case& c : cases) EXPECT_FALSE(startProgram("C:\\SETUP\\" + c.name)) << c.name;

    // That nothing happens cannot be waited for, so a wrongly started program gets 200 ms to leave
    // its traces.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(TempDrive::exists(log)) << "a terminal was started";
    EXPECT_FALSE(TempDrive::exists(drive.host("SETUP/PWNED")));
}

// kavrel-run itself, with its input and output through pipes as a terminal would give them.
struct RunnerRun {
    // Stays -1 when the pipes or the fork fail; the test checks for that before it uses the
    // object.
    pid_t pid = -1;
    int input = -1, output = -1;
    explicit RunnerRun(const std::string& program) {
        // The parent keeps in[1] to type into the runner and out[0] to read what it shows. It
        // closes the other two ends, or a read would not see the end of the output once the runner
        // is gone.
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            // Reached in the child. If the runner cannot be executed, the child ends with 99, a
            // status that no case in the test expects.
            const std::string runner = test::programPath("KAVREL_RUN", "kavrel-run");
            ::execl(runner.c_str(), runner.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(99);
        }
        ::close(in[0]);
        ::close(out[1]);
        input = in[1];
        output = out[0];
    }
    ~RunnerRun() {
        if (input >= 0) ::close(input);
        if (output >= 0) ::close(output);
        // A child that was not waited for is killed and collected, so a failed test leaves none
        // behind. The exited flag matters because the system may give the number of a collected
        // child to another process.
        if (pid > 0 && !exited) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // Reads until the text is shown (or the output ends).
    std::string readUntil(const std::string& text) {
        std::string shown;
        char buffer[256];
        // The whole text so far is searched, since a pipe may deliver the prompt in pieces. A read
        // of 0 bytes means that the output has ended.
        while (shown.find(text) == std::string::npos) {
            const ssize_t got = ::read(output, buffer, sizeof buffer);
            if (got <= 0) break;
            shown.append(buffer, std::size_t(got));
        }
        return shown;
    }
    bool running() {
        int status = 0;
        // With WNOHANG the call returns 0 at once while the child runs. When it returns the pid,
        // the child has been collected and its status is not available a second time, so it is
        // stored here.
        if (::waitpid(pid, &status, WNOHANG) != pid) return true;
        exited = true;
        exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }
    int waitExit() {
        int status = 0;
        ::waitpid(pid, &status, 0);
        exited = true;
        // The runner's own exit status; -1 means that the runner itself was ended by a signal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool exited = false;
    int exitStatus = -1;
};

TEST(Process, TheRunnerShowsTheExitStatusAndWaitsForEnter) {
    TempDrive drive;
    drive.dir("SETUP");
    // The pwd shows that the runner starts the program in the program's own folder.
    makeScript(drive.host("SETUP/install"), "echo 'Disk full.'; pwd; exit 4\n");
    makeScript(drive.host("SETUP/killed"), "kill -TERM $$\n");
    drive.file("SETUP/no program", "echo never\n");
    ::chmod(drive.host("SETUP/no program").c_str(), 0755);

    struct Case {
        std::string program, shown;
        int status;
    };
    // The runner passes the result on as a shell would: the program's own status, 128 + 15 = 143
    // after signal 15, and 127 when it could not be started. An empty line parts the program's
    // output from the message, so "killed", which prints nothing, begins with a line break.
    const Case cases[] = {
        {"install",
         "Disk full.\n" + drive.host("SETUP") + "\n\n" + drive.host("SETUP/install") +
             " ended with exit status 4.\nPress Enter to close this window.",
         4},
        {"killed",
         "\n" + drive.host("SETUP/killed") +
             " was ended by signal 15 (Terminated).\n"
             "Press Enter to close this window.",
         128 + 15},
        {"no program",
         "Unable to start " + drive.host("SETUP/no program") +
             ": Exec format error.\nPress Enter to close this window.",
         127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        RunnerRun run(drive.host("SETUP/" + c.program));
        ASSERT_GT(run.pid, 0);
        EXPECT_EQ(run.readUntil("Press Enter to close this window."), c.shown);
        // Gives a runner that does not wait for Enter the time to end, so that the next check
        // would notice it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(run.running()) << "the window closed before Enter";
        ASSERT_EQ(::write(run.input, "\n", 1), 1);
        EXPECT_EQ(run.waitExit(), c.status);
    }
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
    // The execute bit of a folder means that it may be entered, so permission bits alone do not
    // make a program.
    EXPECT_FALSE(isExecutable("C:\\folder"));
    EXPECT_FALSE(isExecutable("C:\\missing"));
}

TEST(SingleInstance, ASecondInstanceIsRefusedUntilTheFirstEnds) {
    TempDrive drive;
    EnvironmentGuard runtime("XDG_RUNTIME_DIR"), display("DISPLAY"), wayland("WAYLAND_DISPLAY");
    ::setenv("XDG_RUNTIME_DIR", drive.base().c_str(), 1);
    ::setenv("DISPLAY", ":7/../x", 1);
    ::unsetenv("WAYLAND_DISPLAY");

    // Tries for the lock from another process, as a second instance would. The child leaves
    // through _exit, which runs no destructors, so its copy of first does not act on the lock the
    // parent holds.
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

    // Held by a pointer so that the first instance can be ended in the middle of the test.
    auto first = std::make_unique<SingleInstance>("kavrel-test");
    ASSERT_TRUE(first->acquire());
    EXPECT_FALSE(acquireInChild());
    // The ":" and "/" of the display become "_", so ":7/../x" turns into "_7_.._x" and cannot lead
    // out of the runtime folder.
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
    // Until sleep is executed, the forked child still has copies of this process's open files. The
    // pause lets it get that far before the lock is given up.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    first.reset();
    // The sleeper is still alive here, so success shows that it did not keep the lock.
    EXPECT_TRUE(acquireInChild());
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);

    // One display under the names that mean it: with a screen number, or the host "unix".
    ::setenv("DISPLAY", ":9", 1);
    SingleInstance onNine("kavrel-test");
    ASSERT_TRUE(onNine.acquire());
    // The screen number after the dot and the host name "unix" are left out of account, so these
    // four all mean ":9", which onNine holds.
    for (const char* same : {":9.0", ":9.1", "unix:9", "unix:9.0"}) {
        ::setenv("DISPLAY", same, 1);
        EXPECT_FALSE(acquireInChild()) << same;
    }
    ::setenv("DISPLAY", "otherhost:9", 1);
    EXPECT_TRUE(acquireInChild());
}

TEST(SystemClock, TimeOnTheTwentyFourHourClock) {
    const std::string t = time24();
    // An ASSERT, because the checks below index into the text and substr(3, 2) throws if it is
    // shorter than three characters. Five characters mean leading zeros, as in 09:05.
    ASSERT_EQ(t.size(), 5u) << t;
    EXPECT_EQ(t[2], ':');
    EXPECT_LT(std::stoi(t.substr(0, 2)), 24);
    EXPECT_LT(std::stoi(t.substr(3, 2)), 60);
    EXPECT_FALSE(longDate().empty());
}

}  // namespace
}  // namespace kavrel::platform
