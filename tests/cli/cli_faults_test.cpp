// SPDX-License-Identifier: GPL-3.0-or-later
// kavrel-cli against a hostile setting: a wrong drive map, a working folder that was removed, pipes
// where its files should be. Each time a clear message, exit status 1, nothing written in the wrong
// place and nothing earlier lost.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cli_rig.h"
#include "platform/settings_store.h"
#include "support/isolation.h"

namespace kavrel::test {
namespace {

namespace fs = std::filesystem;

// Every file below a folder with its bytes (pipes as "<pipe>", links as "<link>").
std::map<std::string, std::string> treeOf(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (e.is_symlink())
            out[e.path().string()] = "<link>";
        else if (e.is_fifo())
            out[e.path().string()] = "<pipe>";
        else if (e.is_regular_file())
            out[e.path().string()] = TempDrive::read(e.path().string());
    }
    return out;
}

// A [Drives] entry that is not one letter bound to an absolute folder stops every operation with
// a message naming it: the map never falls back to C: -> "/".
TEST_F(Cli, AWrongDriveMapIsNamedAndNothingIsListed) {
    ASSERT_EQ(cli({"before"}).status, 0);
    ASSERT_EQ(cli({"after", "first"}).status, 0);
    struct Case {
        std::string key, value, says;
    };
    for (const Case& c : std::vector<Case>{{"C", "~/data", "The drive C=~/data is not bound to an absolute folder."},
                                           {"C", "tmp/x", "The drive C=tmp/x is not bound to an absolute folder."},
                                           {"CD", "/", "The drive CD=/ is not named by one letter A to Z."}}) {
        SCOPED_TRACE(c.key + "=" + c.value);
        const std::string former = drive.store().value("Drives", c.key);
        ASSERT_TRUE(drive.store().setValue("Drives", c.key, c.value));
        const auto earlier = treeOf(drive.base());
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--yes", "before"}, std::vector<std::string>{"--yes", "after", "second"}}) {
            const CliRun r = cli(args);
            EXPECT_EQ(r.status, 1) << args[1];
            EXPECT_TRUE(has(r.err, "The drive map of the settings is wrong, so no drive is listed:\n" + c.says))
                << r.err;
            EXPECT_TRUE(r.out.empty()) << r.out;
        }
        EXPECT_EQ(treeOf(drive.base()), earlier) << "nothing was written or lost";
        // The settings can still be read, to mend the entry.
        EXPECT_TRUE(has(cli({"settings"}).out, "Drives/" + c.key + "=" + c.value + "\n"));
        if (former.empty())
            ASSERT_TRUE(drive.store().removeKey("Drives", c.key));
        else
            ASSERT_TRUE(drive.store().setValue("Drives", c.key, former));
    }
    EXPECT_EQ(cli({"--yes", "after", "second"}).status, 0) << "mended, the operations run again";
}

// A value written by hand that the program cannot use is named at the start of each operation,
// with its setting and what it may hold. Where a default could list or delete other than what was
// meant the operations do nothing, and the snapshot set stays; where the default serves as well
// (the threads) the run goes on, saying so.
TEST_F(Cli, AValueOfTheFileThatCannotBeUsedIsNamedAndNothingIsDeleted) {
    ASSERT_EQ(cli({"set", "Options", "KeepFiles", "0"}).status, 0);
    ASSERT_EQ(cli({"before"}).status, 0);
    const std::string image = work("C.~kv");
    const std::string refused = "The settings hold values that Kavrel cannot use, so nothing is listed:\n";
    const std::string mend = "\nStore an allowed value, or remove the setting to use its default.\n";
    struct Case {
        std::string key, value;
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    for (const Case& c : std::vector<Case>{
             {"KeepFiles",
              "yes",
              {"--yes", "after", "x"},
              1,
              refused +
                  "Options/KeepFiles is \"yes\", which Kavrel cannot use: it must be 0 (the snapshot set is "
                  "deleted after After Setup) or 1 (it is kept)." +
                  mend},
             {"Disks",
              "C?",
              {"--yes", "before"},
              1,
              refused +
                  "Options/Disks is \"C?\", which Kavrel cannot use: it must be drive letters A to Z in upper "
                  "case, each at most once (\"CD\"), or empty for none." +
                  mend},
             {"HiddenFolders", "hide", {"--yes", "after", "x"}, 1, "Options/HiddenFolders is \"hide\""},
             {"ListCreatedContents", "yes", {"--yes", "before"}, 1, "Options/ListCreatedContents is \"yes\""},
             {"Threads",
              "many",
              {"--yes", "before"},
              0,
              "Saving disk images: Options/Threads is \"many\", which Kavrel cannot use: it must be the number of "
              "threads, a whole number from 1 to 64, or empty for one per core.\nIts default is taken.\n"},
             {"SkipIgnored",
              "2",
              {"--yes", "before"},
              0,
              "Saving disk images: Options/SkipIgnored is \"2\", which Kavrel cannot use: it must be 0 (ignored "
              "folders are listed, and left out of the log) or 1 (they are not listed at all).\nIts default is "
              "taken.\n"}}) {
        SCOPED_TRACE(c.key + "=" + c.value);
        ASSERT_TRUE(drive.store().setValue("Options", c.key, c.value));
        const auto earlier = treeOf(drive.workHost());
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(has(r.err, c.says)) << r.err;
        if (c.status != 0) {
            EXPECT_TRUE(r.out.empty()) << r.out;
            EXPECT_EQ(treeOf(drive.workHost()), earlier) << "nothing written, nothing deleted";
        }
        ASSERT_TRUE(drive.store().removeKey("Options", c.key));
    }
    EXPECT_EQ(work("C.~kv"), image);
    // --threads takes the place of the setting: nothing to say of it.
    ASSERT_TRUE(drive.store().setValue("Options", "Threads", "many"));
    const CliRun given = cli({"--yes", "--threads", "2", "before"});
    EXPECT_EQ(given.status, 0) << given.err;
    EXPECT_FALSE(has(given.err, "Options/Threads")) << given.err;
}

// A settings file that cannot be read is said by every command that reads it, with exit status 1,
// and nothing is printed as if the settings were empty; a pipe is never waited on.
TEST_F(Cli, ASettingsFileThatCannotBeReadIsSaidByEveryCommand) {
    const std::string conf = platform::SettingsStore::defaultFile();
    const std::string kept = conf + ".kept";
    ASSERT_EQ(::rename(conf.c_str(), kept.c_str()), 0);
    const std::vector<std::vector<std::string>> commands = {
        {"settings"}, {"watch", "list"}, {"ignore", "list"}, {"drive", "list"}, {"--yes", "before"}};
    const auto check = [&](const std::string& says) {
        for (const std::vector<std::string>& args : commands) {
            SCOPED_TRACE(args.back());
            const CliRun r = runCli(drive, args);
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(has(r.err, says)) << r.err;
            EXPECT_TRUE(r.out.empty()) << r.out;
        }
        EXPECT_FALSE(TempDrive::exists(drive.workHost("C.~kv")));
    };
    struct Case {
        std::string what;
        std::function<void()> make;
        std::string says;
    };
    for (const Case& c :
         std::vector<Case>{{"a pipe", [&] { ASSERT_EQ(::mkfifo(conf.c_str(), 0600), 0); }, " is not a regular file."},
                           {"a folder", [&] { fs::create_directory(conf); }, " is not a regular file."}}) {
        SCOPED_TRACE(c.what);
        c.make();
        check("The settings file " + conf + c.says);
        fs::remove(conf);
    }
    // Unreadable: root passes over permissions, so the commands run where root has no power over
    // the file's owner.
    fs::copy_file(kept, conf);
    ASSERT_EQ(::chown(conf.c_str(), 54321, 54321), ::geteuid() == 0 ? 0 : -1);
    ASSERT_EQ(::chmod(conf.c_str(), 0), 0);
    const ChildRun child = assertIsolated(::geteuid() == 0 ? Isolation::NoOverride : Isolation::AsNobody, [&] {
        check("The settings file " + conf + " cannot be read: Permission denied.");
    });
    fs::remove(conf);
    ASSERT_EQ(::rename(kept.c_str(), conf.c_str()), 0);
    KAVREL_CHILD_PASSES(child);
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
    struct Case {
        std::string entry;
        std::vector<std::string> args;
        std::string says;
    };
    const std::string conf = platform::SettingsStore::defaultFile();
    for (const bool device : {false, true}) {
        for (const Case& c : std::vector<Case>{
                 {conf, {"--yes", "before"}, "The settings file " + conf + " is not a regular file."},
                 {drive.workHost("x.log"), {"--yes", "after", "x"}, "Z:\\x.log cannot be created: Not a regular file."},
                 {drive.workHost("x.log"), {"after", "x"}, "Z:\\x.log was not replaced."},
                 {drive.workHost("C.~kv"), {"after", "x"}, "The snapshot set in Z:\\ is incomplete"},
                 {drive.workHost("1.~kv"), {"after", "x"}, "The snapshot set in Z:\\ is incomplete"},
                 {drive.host("A.INI"),
                  {"--yes", "before"},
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

// A watched drive whose folder is gone is named as a drive that is not ready: Before Setup says so
// before it lists any drive and replaces nothing; After Setup leaves the drive out for that reason.
TEST_F(Cli, AWatchedDriveThatIsNotReadyIsSaidToBe) {
    const std::string folder = drive.base() + "/drive-D";
    fs::create_directories(folder);
    ASSERT_EQ(cli({"drive", "set", "D", folder}).status, 0);
    ASSERT_EQ(cli({"set", "Options", "Disks", "CD"}).status, 0);
    ASSERT_EQ(cli({"before"}).status, 0);
    fs::rename(folder, folder + "-away");
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    for (const Case& c : std::vector<Case>{
             {{"--yes", "before"},
              "Saving disk images: The drive D: is not ready.\n"
              "No disk image file or copy was replaced: the former snapshot set is unchanged.\n"},
             {{"--yes", "after", "x"},
              "Making Logfile: Drive D: could not be listed into Disktmp.~kv.\nThe drive D: is not ready.\n"
              "The changes of drive D: are missing from the log.\n"}}) {
        SCOPED_TRACE(c.args[1]);
        const auto earlier = treeOf(drive.workHost());
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(has(r.err, c.says)) << r.err;
        auto now = treeOf(drive.workHost());
        if (c.args[1] == "after") {
            EXPECT_TRUE(has(now[drive.workHost("x.log")], "\r\n\"D:\\\" (not listed: The drive D: is not ready.)\r\n"))
                << now[drive.workHost("x.log")];
            now.erase(drive.workHost("x.log"));
            EXPECT_EQ(now.erase(drive.workHost("x.undo-record")), 1u);
            now[drive.workHost("Uses.~kv")] = earlier.at(drive.workHost("Uses.~kv"));
        }
        EXPECT_EQ(now, earlier) << "the set as it was, and no drive listed into it";
    }
}

// Leaves about keep bytes free on the file system that holds folder.
void leaveFree(const std::string& folder, unsigned long keep) {
    struct statvfs fsInfo {};
    ASSERT_EQ(::statvfs(folder.c_str(), &fsInfo), 0);
    const unsigned long free = fsInfo.f_bavail * fsInfo.f_frsize;
    ASSERT_GT(free, keep);
    std::ofstream(folder + "/filler", std::ios::binary) << std::string(free - keep, 'f');
}

// A disk that has room for the log but not for the report: the failure is said whatever the run's
// outcome, and a former report (of another log) is removed, never left beside the new log.
TEST(CliReport, AReportThatCannotBeWrittenIsSaidAndLeavesNoFormerReportBesideTheLog) {
    struct Case {
        const char* what;
        bool incomplete;  // drive D is not there at After Setup
        bool former;      // a report stands under the name
        std::string fate;
    };
    for (const Case& c :
         std::vector<Case>{{"a complete run", false, true, "; the former report Z:\\x.json was removed."},
                           {"an incomplete run", true, true, "; the former report Z:\\x.json was removed."},
                           {"an incomplete run, no former report", true, false, "."}}) {
        SCOPED_TRACE(c.what);
        TempDrive drive("CD");
        drive.dir("APP");
        ASSERT_EQ(runCli(drive, {"set", "Options", "Disks", "CD"}).status, 0);
        const ChildRun child = assertIsolated(Isolation::OwnMounts, [&] {
            const std::string work = drive.workHost();
            mountTmpfs(work, "1m");
            ASSERT_EQ(runCli(drive, {"before"}, {}, work).status, 0);
            if (c.former) drive.workFile("x.json", "{\"of\": \"another log\"}\r\n");
            // The report of 300 files takes some 60 KiB, their log 7 KiB, the fresh image 11 KiB.
            for (int n = 10000; n < 10300; ++n) drive.file("APP/F" + std::to_string(n) + ".DAT");
            if (c.incomplete) fs::rename(drive.root('D'), drive.base() + "/drive-D-away");
            leaveFree(work, 40 * 1024);
            const CliRun r = runCli(drive, {"--json", "after", "x"}, {}, work);
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(has(r.err,
                            "kavrel-cli: the report Z:\\x.json could not be written: Cannot write the file: "
                            "No space left on device" +
                                c.fate + "\n"))
                << r.err;
            EXPECT_EQ(has(r.err, "kavrel-cli: After Setup did not complete"), c.incomplete) << r.err;
            EXPECT_TRUE(has(r.out, "Logfile saved as Z:\\x.log")) << r.out;
            EXPECT_FALSE(has(r.out, "Report saved")) << r.out;
            EXPECT_TRUE(has(TempDrive::read(drive.workHost("x.log")), "\"C:\\APP\\F10299.DAT\"")) << "the log is whole";
            EXPECT_FALSE(TempDrive::exists(drive.workHost("x.json")));
            for (const auto& e : fs::directory_iterator(work))
                EXPECT_EQ(e.path().filename().string().find(".part~"), std::string::npos) << e.path();
        });
        KAVREL_CHILD_PASSES(child);
    }
}

}  // namespace
}  // namespace kavrel::test
