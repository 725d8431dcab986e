// SPDX-License-Identifier: GPL-3.0-or-later
// A stop signal ends kavrel-cli wherever it is, not only within a listing: held on a full pipe,
// or at work on a long comparison. It ends by that signal, clears what it was writing, says what
// stands, and leaves every earlier file as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "cli_rig.h"

namespace kavrel::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct StoppedRun {
    int signal = 0;  // the signal that ended it; 0 when it ended otherwise or not at all
    std::string out, err;
    double seconds = 0;  // from the signal to its end
};

// Fills a pipe until it takes no more, so that the next write to it waits.
void fill(int writeEnd) {
    ::fcntl(writeEnd, F_SETFL, ::fcntl(writeEnd, F_GETFL) | O_NONBLOCK);
    const std::string block(4096, '#');
    for (std::size_t size = block.size(); size > 0; size /= 2)
        while (::write(writeEnd, block.data(), size) > 0) {
        }
    ::fcntl(writeEnd, F_SETFL, ::fcntl(writeEnd, F_GETFL) & ~O_NONBLOCK);
}

// Where the program's main thread waits in the kernel ("pipe_write" or "anon_pipe_write", by the
// kernel's version, while held on a full pipe).
std::string waitingIn(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/wchan");
    std::string text;
    std::getline(in, text);
    return text;
}

// Runs kavrel-cli in the work folder with standard output and error on pipes (filled first where
// asked), sends signal once ready() holds, and reads what it wrote once it has ended.
StoppedRun stopWhen(const TempDrive& drive, std::vector<std::string> args, bool outFull, bool errFull,
                    const std::function<bool(pid_t)>& ready, int signal) {
    StoppedRun run;
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) {
        ADD_FAILURE() << "no pipes";
        return run;
    }
    if (outFull) fill(out[1]);
    if (errFull) fill(err[1]);
    const std::string program = cliProgramPath();
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("HOME", drive.base().c_str(), 1);
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        for (int fd : {out[0], out[1], err[0], err[1], null})
            if (fd > STDERR_FILENO) ::close(fd);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    int status = 0;
    bool ended = false;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!ready(pid) && Clock::now() < deadline && !(ended = ::waitpid(pid, &status, WNOHANG) == pid))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(ended) << "it ended before it was stopped";
    EXPECT_LT(Clock::now(), deadline) << "it never came to the point to stop it at";
    const auto sent = Clock::now();
    ::kill(pid, signal);
    // Nothing is read until it has ended: a pipe that takes no output is part of the case.
    while (!ended && Clock::now() < sent + std::chrono::seconds(20)) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - sent).count();
    if (!ended) {
        ADD_FAILURE() << "kavrel-cli did not end after the signal";
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    for (const auto& [fd, sink] : {std::pair{out[0], &run.out}, std::pair{err[0], &run.err}}) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        for (bool open = true; open;) readInto(fd, *sink, open);
        ::close(fd);
    }
    return run;
}

// Every file of the work folder with its bytes (compared, never printed whole: a copy may be long).
std::map<std::string, std::string> workFiles(const TempDrive& drive) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(drive.workHost()))
        files[e.path().filename().string()] = TempDrive::read(e.path().string());
    return files;
}

std::map<std::string, std::string> without(std::map<std::string, std::string> files, const std::string& name) {
    files.erase(name);
    return files;
}

// What a cut-off write could leave: hidden temporary files, the temporary image, staged files.
std::vector<std::string> leftovers(const TempDrive& drive) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(drive.workHost())) {
        const std::string name = e.path().filename().string();
        if (name.find(".part~") != std::string::npos || name == "Disktmp.~kv" || name.rfind("new-", 0) == 0 ||
            name == "Commit.~kv")
            names.push_back(name);
    }
    return names;
}

// True once After Setup writes the log "x.log": its temporary file is there beside the fresh image
// (the name test's own temporary file, made and removed at once, comes before the image).
std::function<bool(pid_t)> writingTheLog(const TempDrive& drive) {
    return [&drive](pid_t) {
        if (!TempDrive::exists(drive.workHost("Disktmp.~kv"))) return false;
        for (const auto& e : fs::directory_iterator(drive.workHost()))
            if (e.path().filename().string().rfind(".x.log.", 0) == 0) return true;
        return false;
    };
}

bool waitsOnAPipe(pid_t pid) {
    const std::string where = waitingIn(pid);
    return where.size() >= 10 && where.compare(where.size() - 10, 10, "pipe_write") == 0;
}

TEST_F(Cli, AStopSignalEndsItWhereverItIsHeld) {
    drive.file("APP/app.ini", "[app]\r\n");
    ASSERT_EQ(cli({"set", "ScanFiles", "Items", "1"}).status, 0);
    ASSERT_EQ(cli({"set", "ScanFiles", "1", "C:\\APP\\app.ini"}).status, 0);
    ASSERT_EQ(cli({"before"}).status, 0);
    ASSERT_EQ(cli({"after", "earlier"}).status, 0);
    ASSERT_EQ(cli({"--yes", "before"}).status, 0);
    drive.file("APP/new.dll", "new");
    const std::string log = drive.workHost("x.log");

    struct Case {
        std::string name;
        std::vector<std::string> args;
        bool outFull, errFull;
        int signal;
        std::string says;     // on standard error; empty when it has no room for it
        std::string written;  // the one file of the work folder that is new or changed, beside the set's
                              // record of uses
        std::string removed;  // a former file that the stop removes: it stood there before the run
    };
    for (const Case& c :
         std::vector<Case>{// Held printing "Logfile saved as": the log stands, and is said to.
                           {"log printed",
                            {"after", "x"},
                            true,
                            false,
                            SIGTERM,
                            "kavrel-cli: interrupted; the log Z:\\x.log (" + log + ") was written before the stop.\n",
                            "x.log",
                            ""},
                           // The same before the report is written: the former report, of another log, goes.
                           {"log printed, a report to write",
                            {"--json", "after", "x"},
                            true,
                            false,
                            SIGTERM,
                            "kavrel-cli: interrupted; the log Z:\\x.log (" + log +
                                ") was written before the stop; the former report Z:\\x.json was removed.\n",
                            "x.log",
                            "x.json"},
                           // Held printing "Snapshot saved": the new set stands whole, and is said to.
                           {"set printed",
                            {"--yes", "before"},
                            true,
                            false,
                            SIGINT,
                            "kavrel-cli: interrupted; the new snapshot set was saved in Z:\\ before the stop.\n",
                            "C.~kv",
                            ""},
                           // Held at the question before replacing a log: nothing is replaced.
                           {"question", {"after", "earlier"}, false, true, SIGHUP, "", "", ""}}) {
        SCOPED_TRACE(c.name);
        if (!c.removed.empty()) drive.workFile(c.removed, "{\"of\": \"another log\"}\r\n");
        const auto before = workFiles(drive);
        const StoppedRun r = stopWhen(drive, c.args, c.outFull, c.errFull, waitsOnAPipe, c.signal);
        EXPECT_EQ(r.signal, c.signal) << r.err;
        if (!c.says.empty()) {
            EXPECT_TRUE(has(r.err, c.says)) << r.err;
        }
        EXPECT_EQ(leftovers(drive), std::vector<std::string>{});
        const auto after = workFiles(drive);
        if (c.written.empty()) {
            EXPECT_EQ(after, before) << "every file byte for byte";
        } else {
            EXPECT_FALSE(after.count(c.removed));
            // A log written before the stop has its undo record beside it.
            EXPECT_EQ(without(without(without(after, c.written), "Uses.~kv"), "x.undo-record"),
                      without(without(without(without(before, c.written), "Uses.~kv"), c.removed), "x.undo-record"));
            EXPECT_TRUE(after.count(c.written));
            EXPECT_NE(after.at(c.written), before.count(c.written) ? before.at(c.written) : std::string());
            if (c.written == "x.log") {
                EXPECT_TRUE(has(after.at("x.log"), "\"C:\\APP\\new.dll\"")) << "written whole";
            }
        }
        std::cout << "[ info ] " << c.name << ": ended " << r.seconds << " s after the signal\n";
        fs::remove(log);
    }
}

// Comparing a long watched file: a stop ends it midway, with no log and the set as it was, where
// it once ran to its end, wrote the log and deleted the set before the signal was looked at.
TEST_F(Cli, AStopSignalEndsALongComparisonWithNoLog) {
    {
        std::ofstream big(drive.host("big.txt"), std::ios::binary);
        for (int n = 0; n < 2'000'000; ++n) big << n << "\r\n";
    }
    ASSERT_EQ(cli({"set", "ScanFiles", "Items", "1"}).status, 0);
    ASSERT_EQ(cli({"set", "ScanFiles", "1", "C:\\big.txt"}).status, 0);
    ASSERT_EQ(cli({"set", "Options", "KeepFiles", "0"}).status, 0);
    ASSERT_EQ(cli({"before"}).status, 0);
    {
        std::ofstream big(drive.host("big.txt"), std::ios::binary);
        for (int n = 1; n <= 2'000'000; ++n) big << n << "\r\n";
    }
    const auto set = workFiles(drive);
    const StoppedRun r = stopWhen(drive, {"after", "x"}, false, false, writingTheLog(drive), SIGTERM);
    EXPECT_EQ(r.signal, SIGTERM) << r.err;
    EXPECT_TRUE(has(r.err, "kavrel-cli: interrupted; no log was written and the snapshot set is unchanged.\n"))
        << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    const auto now = workFiles(drive);
    std::string names;
    for (const auto& [name, bytes] : now) names += " " + name + (set.count(name) && set.at(name) == bytes ? "" : "*");
    EXPECT_TRUE(now == set) << "no log, no leftover, the set byte for byte; now (* new or changed):" << names;
    std::cout << "[ info ] ended " << r.seconds << " s after the signal\n";
}

// Killed outright (kill -9) in the middle of each operation: what it leaves never changes the next
// run. The next Before Setup asks nothing more than it would have; the next After Setup with the
// same name asks nothing, compares against the former set and leaves only its log.
TEST_F(Cli, AKilledRunChangesNothingForTheNextOne) {
    {
        std::ofstream big(drive.host("big.txt"), std::ios::binary);
        for (int n = 0; n < 2'000'000; ++n) big << n << "\r\n";
    }
    ASSERT_EQ(cli({"set", "ScanFiles", "Items", "1"}).status, 0);
    ASSERT_EQ(cli({"set", "ScanFiles", "1", "C:\\big.txt"}).status, 0);
    ASSERT_EQ(cli({"before"}).status, 0);
    drive.file("NEW.TXT", "new");
    const auto set = workFiles(drive);
    // The copy's temporary file: only the copy is written there.
    const auto copying = [&](pid_t) {
        for (const auto& e : fs::directory_iterator(drive.workHost()))
            if (e.path().filename().string().rfind(".new-1.~kv.", 0) == 0) return true;
        return false;
    };
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::function<bool(pid_t)> ready;
    };
    for (const Case& c : std::vector<Case>{{"after, comparing the watched file", {"after", "x"}, writingTheLog(drive)},
                                           {"before, copying the watched file", {"--yes", "before"}, copying}}) {
        SCOPED_TRACE(c.name);
        const StoppedRun killed = stopWhen(drive, c.args, false, false, c.ready, SIGKILL);
        ASSERT_EQ(killed.signal, SIGKILL);
        EXPECT_FALSE(workFiles(drive) == set) << "the kill left something behind";

        const CliRun next = cli({"after", "x"});
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_FALSE(has(next.err, "already exists")) << next.err;
        auto now = workFiles(drive);
        ASSERT_TRUE(now.count("x.log"));
        EXPECT_TRUE(has(now.at("x.log"), "\"C:\\NEW.TXT\"")) << "compared against the former set";
        now.erase("x.log");
        EXPECT_EQ(now.erase("x.undo-record"), 1u);
        // Its record names the one log written against it; the former one is put back for the next case.
        EXPECT_TRUE(usedOnceMore(set.at("Uses.~kv"), now.at("Uses.~kv"), "Z:\\x.log"));
        now["Uses.~kv"] = set.at("Uses.~kv");
        drive.workFile("Uses.~kv", set.at("Uses.~kv"));
        EXPECT_TRUE(now == set) << "the former set byte for byte, and nothing else";
        fs::remove(drive.workHost("x.log"));
    }
}

}  // namespace
}  // namespace kavrel::test
