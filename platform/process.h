// SPDX-License-Identifier: GPL-3.0-or-later
// Starting programs detached: the editor with a file name, and programs of the Run panel.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel::platform {

// A program started by startFollowed, and what has become of it. Copies share the one program; any
// thread may ask.
class StartedProgram {
public:
    // A program that has not ended yet.
    StartedProgram();

    // The exit status once the program has ended (128 + the signal's number for one that a signal
    // ended); nullopt while it runs.
    std::optional<int> exitStatus() const;
    // Waits at most timeout for the program to end; its exit status when it did.
    std::optional<int> waitFor(std::chrono::milliseconds timeout) const;

    // For the starters: the program has ended with this status.
    void setEnded(int status) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// Splits a command line into words as a shell would (quotes, backslashes), without running a shell.
// nullopt for an unterminated quote.
std::optional<std::vector<std::string>> splitCommandLine(std::string_view commandLine);

// Starts the command line with one more argument appended (a Windows-form path, passed as one host
// path argument, never split or interpreted). Every word and the argument reach the program as the
// exact bytes of their host names. Does not wait. False when it could not be started.
[[nodiscard]] bool startWithArgument(std::string_view commandLine, std::string_view windowsPathArgument);
// The same start, followed: nullopt when it could not be started, else the program, whose end and
// exit status are known once it has ended.
[[nodiscard]] std::optional<StartedProgram> startFollowed(std::string_view commandLine,
                                                          std::string_view windowsPathArgument);

// Starts a program (Windows-form path) with its own folder as current folder, in a terminal window
// ($TERMINAL, else x-terminal-emulator, else xterm), as TERMINAL -e kavrel-run PROGRAM: kavrel-run
// executes the program without a shell and keeps the window open after it has ended, with its
// exit status, until Enter. Started directly when there is no terminal or no kavrel-run. Does not
// wait. False, and nothing started, when the file is not one the system can execute (see
// isExecutable; its content must be a program of the machine, a script whose "#!" interpreter can
// be executed, or a format registered with binfmt_misc), or when it could not be started.
[[nodiscard]] bool startProgram(std::string_view windowsProgramPath);

// A program started by startProgramMarked as the setup of a recording: the process its tree grows
// from, as the recorder's journal names processes (its number and the time it started, clock ticks
// since boot), once that process has begun.
class ProgramMark {
public:
    struct Root {
        long pid = 0;
        unsigned long long start = 0;
    };
    // A mark that tells nothing.
    ProgramMark() = default;
    // Over the file that the mark is written to (a descriptor this object owns from now on).
    explicit ProgramMark(int fd);
    // nullopt until the mark is written, and where it is never written.
    std::optional<Root> root() const;

private:
    std::shared_ptr<const int> m_fd;
};

// startProgram, marked. In a terminal, kavrel-run writes its own mark, before it starts the program,
// to a file that only this process holds open, and adopts the orphans of the program's tree while it
// stays (so their parents lead to it); a program started directly is marked here. nullopt when
// nothing was started. On Windows nothing is marked (there is no recorder).
[[nodiscard]] std::optional<ProgramMark> startProgramMarked(std::string_view windowsProgramPath);

// The kavrel-run that startProgram uses instead of the one beside the running program (or in
// ../libexec/kavrel from there); empty: that one again. For tests.
void setTerminalRunner(const std::string& hostPath);

struct ForegroundRun {
    bool started = false;
    std::string error;  // not started: why
    int status = 0;     // its exit status; 128 + the signal that ended it
    long pid = 0;       // the process it ran as, and when that started (clock ticks since boot)
    unsigned long long start = 0;
    long adopter = 0;  // the process that adopted the orphans of its tree (this one); 0: none
};

// Runs a program (arguments[0], looked for in PATH as a shell would when it holds no "/") with its
// arguments in the foreground and waits for its end: it shares this process's terminal, and while
// it runs the terminal's interrupt and quit are its alone. On Linux the orphans of its process tree
// are adopted by this process, so that their parents lead here.
ForegroundRun runInForeground(const std::vector<std::string>& arguments);

// The editor that opens a file when none is configured: the desktop's opener, "xdg-open" (on
// Windows "notepad").
const char* defaultEditor();

// Regular files the user may execute.
bool isExecutable(std::string_view windowsPath);

}  // namespace kavrel::platform
