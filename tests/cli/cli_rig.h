// SPDX-License-Identifier: GPL-3.0-or-later
// kavrel-cli run as a process in a temporary home, for the tests of the command line: its output,
// its exit status, and what it wrote to a terminal.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "support/programs.h"
#include "support/temp_drive.h"

namespace kavrel::test {

struct CliRun {
    int status = -1;  // exit status; -1 when it did not end by itself in time
    std::string out, err;
    std::string terminal;  // what the program wrote to its terminal (stderr on a terminal)
};

enum class Input { Pipe, Terminal };

struct Options {
    std::string input;  // written to standard input, which is then closed (a pipe)
    Input stdinKind = Input::Pipe;
    bool stderrOnTerminal = false;
    void (*beforeExec)() = nullptr;  // run in the child just before kavrel-cli is executed
};

inline void readInto(int fd, std::string& sink, bool& open) {
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0)
        sink.append(buf, static_cast<std::size_t>(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
        open = false;  // a terminal's master reads EIO once the program has ended
}

// folder: the host folder it runs in; empty, the test's current folder.
inline CliRun runCli(const TempDrive& drive, const std::vector<std::string>& args, const Options& opt = {},
                     const std::string& folder = "") {
    CliRun run;
    const bool terminal = opt.stdinKind == Input::Terminal || opt.stderrOnTerminal;
    int master = -1, slave = -1;
    if (terminal) {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
            ADD_FAILURE() << "no pseudo terminal";
            return run;
        }
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    }
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) {
        ADD_FAILURE() << "no pipes";
        return run;
    }
    const std::string program = cliProgramPath();
    std::vector<std::string> argvText = {program};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("HOME", drive.base().c_str(), 1);
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
        ::dup2(opt.stdinKind == Input::Terminal ? slave : in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(opt.stderrOnTerminal ? slave : err[1], STDERR_FILENO);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1], master, slave})
            if (fd > STDERR_FILENO) ::close(fd);
        if (opt.beforeExec) opt.beforeExec();
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (slave >= 0) ::close(slave);
    if (opt.stdinKind == Input::Terminal) {
        if (!opt.input.empty() && ::write(master, opt.input.data(), opt.input.size()) < 0) ADD_FAILURE();
    } else if (!opt.input.empty() && ::write(in[1], opt.input.data(), opt.input.size()) < 0) {
        ADD_FAILURE();
    }
    ::close(in[1]);

    bool outOpen = true, errOpen = true, termOpen = master >= 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    bool ended = false;
    while (outOpen || errOpen || termOpen) {
        std::vector<pollfd> fds;
        if (outOpen) fds.push_back({out[0], POLLIN, 0});
        if (errOpen) fds.push_back({err[0], POLLIN, 0});
        if (termOpen) fds.push_back({master, POLLIN, 0});
        ::poll(fds.data(), fds.size(), 100);
        for (const pollfd& p : fds) {
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            if (p.fd == out[0])
                readInto(out[0], run.out, outOpen);
            else if (p.fd == err[0])
                readInto(err[0], run.err, errOpen);
            else
                readInto(master, run.terminal, termOpen);
        }
        // The terminal stays open on our side: once the program has ended, it has said all.
        if (!ended && ::waitpid(pid, &status, WNOHANG) == pid) ended = true;
        if (ended && !outOpen && !errOpen) termOpen = false;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ADD_FAILURE() << "kavrel-cli did not end";
            break;
        }
    }
    if (!ended) ::waitpid(pid, &status, 0);
    ::close(out[0]);
    ::close(err[0]);
    if (master >= 0) ::close(master);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The record of the snapshot set's uses (Uses.~kv) after one more After Setup that wrote log: the
// record as it was, then one line naming the log at some time.
inline bool usedOnceMore(const std::string& before, const std::string& after, const std::string& log) {
    static const std::regex use(R"(Used \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d([+-]\d\d:\d\d|Z) )");
    if (after.rfind(before, 0) != 0) return false;
    const std::string line = after.substr(before.size());
    std::smatch found;
    return std::regex_search(line, found, use) && found.position(0) == 0 &&
           line.substr(static_cast<std::size_t>(found.length(0))) == log + "\r\n";
}

class Cli : public ::testing::Test {
protected:
    CliRun cli(const std::vector<std::string>& args, const Options& opt = {}) {
        CliRun r = runCli(drive, args, opt);
        drive.store().reload();
        return r;
    }
    std::string work(const std::string& name) const { return TempDrive::read(drive.workHost(name)); }
    bool inWork(const std::string& name) const { return TempDrive::exists(drive.workHost(name)); }

    TempDrive drive;
};

}  // namespace kavrel::test
