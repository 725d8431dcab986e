// SPDX-License-Identifier: GPL-3.0-or-later
// kavrel-cli against a hostile setting: a wrong drive map, a working folder that was removed, pipes
// where its files should be. Each time a clear message, exit status 1, nothing written in the wrong
// place and nothing earlier lost.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cli_rig.h"
#include "platform/settings_store.h"

namespace kavrel::test {
namespace {

namespace fs = std::filesystem;

// Every file below a folder with its bytes (pipes as "<pipe>", links as "<link>").
std::map<std::string, std::string> treeOf(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (e.is_symlink()) out[e.path().string()] = "<link>";
        else if (e.is_fifo()) out[e.path().string()] = "<pipe>";
        else if (e.is_regular_file()) out[e.path().string()] = TempDrive::read(e.path().string());
    }
    return out;
}

// A [Drives] entry that is not one letter bound to an absolute folder stops every operation with
// a message naming it: the map never falls back to C: -> "/".
TEST_F(Cli, AWrongDriveMapIsNamedAndNothingIsListed) {
    ASSERT_EQ(cli({"before"}).status, 0);
    ASSERT_EQ(cli({"after", "first"}).status, 0);
    struct Case { std::string key, value, says; };
    for (const Case& c : std::vector<Case>{
             {"C", "~/data", "The drive C=~/data is not bound to an absolute folder."},
             {"C", "tmp/x", "The drive C=tmp/x is not bound to an absolute folder."},
             {"CD", "/", "The drive CD=/ is not named by one letter A to Z."}}) {
        SCOPED_TRACE(c.key + "=" + c.value);
        const std::string former = drive.store().value("Drives", c.key);
        ASSERT_TRUE(drive.store().setValue("Drives", c.key, c.value));
        const auto earlier = treeOf(drive.base());
        for (const std::vector<std::string>& args : {std::vector<std::string>{"--yes", "before"},
                                                     std::vector<std::string>{"--yes", "after", "second"}}) {
            const CliRun r = cli(args);
            EXPECT_EQ(r.status, 1) << args[1];
            EXPECT_TRUE(has(r.err, "The drive map of the settings is wrong, so no drive is listed:\n" + c.says))
                << r.err;
            EXPECT_TRUE(r.out.empty()) << r.out;
        }
        EXPECT_EQ(treeOf(drive.base()), earlier) << "nothing was written or lost";
        // The settings can still be read, to mend the entry.
        EXPECT_TRUE(has(cli({"settings"}).out, "Drives/" + c.key + "=" + c.value + "\n"));
        if (former.empty()) ASSERT_TRUE(drive.store().removeKey("Drives", c.key));
        else ASSERT_TRUE(drive.store().setValue("Drives", c.key, former));
    }
    EXPECT_EQ(cli({"--yes", "after", "second"}).status, 0) << "mended, the operations run again";
}

// kavrel-cli started in a folder that is removed just before the program starts.
CliRun runInRemovedFolder(const TempDrive& drive, const std::string& folder, std::vector<std::string> args) {
    CliRun run;
    int err[2];
    if (::pipe(err) != 0) return run;
    const std::string program = cliProgramPath();
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    fs::create_directories(folder);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("HOME", drive.base().c_str(), 1);
        if (::chdir(folder.c_str()) != 0 || ::rmdir(folder.c_str()) != 0) ::_exit(126);
        ::dup2(err[1], STDERR_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(err[1]);
    for (bool open = true; open;) readInto(err[0], run.err, open);
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Started in a folder that was removed: no operation, and nothing is written in its place.
TEST_F(Cli, AWorkingFolderThatWasRemovedStopsTheOperations) {
    const std::string gone = drive.workHost("gone");
    const auto earlier = treeOf(drive.base());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--yes", "before"}, std::vector<std::string>{"--yes", "after", "x"}}) {
        SCOPED_TRACE(args[1]);
        const CliRun r = runInRemovedFolder(drive, gone, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(has(r.err, "The working folder does not exist: it was removed after Kavrel was started in it."))
            << r.err;
        EXPECT_FALSE(fs::exists(gone));
        EXPECT_EQ(treeOf(drive.base()), earlier);
    }
}

// A pipe or a device where the settings file, the log, an image, a copy or a watched file should
// be: nothing waits on it or reads it without end (runCli gives up after 30 seconds), the run says
// why, and the entry is left alone. A device is a link to /dev/zero, which has no end.
TEST_F(Cli, PipesAndDevicesInThePlaceOfItsFilesAreNeverWaitedOn) {
    drive.file("A.INI", "a=1\r\n");
    ASSERT_EQ(cli({"set", "ScanFiles", "Items", "1"}).status, 0);
    ASSERT_EQ(cli({"set", "ScanFiles", "1", "C:\\A.INI"}).status, 0);
    ASSERT_EQ(cli({"before"}).status, 0);
    struct Case { std::string entry; std::vector<std::string> args; std::string says; };
    const std::string conf = platform::SettingsStore::defaultFile();
    for (const bool device : {false, true}) {
        for (const Case& c : std::vector<Case>{
                 {conf, {"--yes", "before"}, "The settings file " + conf + " is not a regular file."},
                 {drive.workHost("x.log"), {"--yes", "after", "x"}, "Z:\\x.log cannot be created: Not a regular file."},
                 {drive.workHost("x.log"), {"after", "x"}, "Z:\\x.log was not replaced."},
                 {drive.workHost("C.~kv"), {"after", "x"}, "The snapshot set in Z:\\ is incomplete"},
                 {drive.workHost("1.~kv"), {"after", "x"}, "The snapshot set in Z:\\ is incomplete"},
                 {drive.host("A.INI"), {"--yes", "before"},
                  "File C:\\A.INI could not be copied to 1.~kv.\nNot a regular file"}}) {
            SCOPED_TRACE(c.entry + (device ? " (a device)" : " (a pipe)"));
            const std::string kept = c.entry + ".kept";
            if (TempDrive::exists(c.entry)) {
                ASSERT_EQ(::rename(c.entry.c_str(), kept.c_str()), 0);
            }
            if (device) {
                ASSERT_EQ(::symlink("/dev/zero", c.entry.c_str()), 0);
            } else {
                ASSERT_EQ(::mkfifo(c.entry.c_str(), 0600), 0);
            }
            const auto earlier = treeOf(drive.base());
            const CliRun r = runCli(drive, c.args);
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_TRUE(has(r.err, c.says)) << r.err;
            EXPECT_EQ(treeOf(drive.base()), earlier) << "nothing written, nothing lost";
            EXPECT_TRUE(device ? fs::is_symlink(c.entry) : fs::is_fifo(c.entry));
            fs::remove(c.entry);
            if (TempDrive::exists(kept)) fs::rename(kept, c.entry);
        }
    }
}

}  // namespace
}  // namespace kavrel::test
