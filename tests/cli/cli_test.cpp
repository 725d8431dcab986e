// SPDX-License-Identifier: GPL-3.0-or-later
// kavrel-cli run as a process in a temporary home and working folder: usage, settings, the whole
// cycle, its questions (without a terminal, and from a terminal) and its exit codes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_rig.h"
#include "kavrel_version.h"
#include "platform/name_mapping.h"
#include "support/isolation.h"
#include "support/programs.h"
#include "support/temp_drive.h"
#include "support/text_lines.h"

namespace kavrel::test {
namespace {

// One version for both programs: CMake's project version, with the commit of a git checkout.
TEST_F(Cli, Version) {
    const CliRun run = cli({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string("kavrel-cli ") + kVersionText + "\n");
    EXPECT_TRUE(run.err.empty());
    const std::string project = KAVREL_PROJECT_VERSION;
    EXPECT_EQ(std::string(kVersion), project);
    const std::string commit = kCommit;
    EXPECT_EQ(std::string(kVersionText), commit.empty() ? project : project + " (" + commit + ")");
    // Built from a checkout, the commit is named; from a tarball it is left out.
    EXPECT_EQ(commit.empty(), !std::filesystem::exists(std::filesystem::path(KAVREL_SOURCE_DIR) / ".git"));
}

TEST_F(Cli, HelpAndWrongUsage) {
    const CliRun help = cli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: kavrel-cli", 0), 0u);
    for (const char* word : {"before", "after NAME", "settings", "set SECTION KEY VALUE", "unset SECTION [KEY]",
                             "reset", "--yes", "Exit status"})
        EXPECT_TRUE(has(help.out, word)) << word;
    // Linux's own words, not those of the Windows build.
    for (const char* word : {"a PATH is a host path", "drive set LETTER FOLDER    bind a drive letter to a host folder",
                             "with Options/Record 1", "undo NAME              print the plan", "Debian system"})
        EXPECT_TRUE(has(help.out, word)) << word;
    EXPECT_FALSE(has(help.out, "not available on Windows"));
    EXPECT_TRUE(help.err.empty());
    EXPECT_EQ(cli({"after", "x", "-h"}).status, 0);

    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    for (const Case& c : std::vector<Case>{{{}, "no command"},
                                           {{"frobnicate"}, "unknown command frobnicate"},
                                           {{"--bogus", "before"}, "unknown option --bogus"},
                                           {{"before", "extra"}, "wrong number of arguments for before"},
                                           {{"after"}, "wrong number of arguments for after"},
                                           {{"after", ""}, "empty"},
                                           {{"after", "   "}, "The log name is empty or blank."},
                                           {{"after", "new\nline"}, "The log name holds a line feed: a log name"},
                                           {{"after", "a\rb"}, "The log name holds a carriage return"},
                                           {{"after", "esc\x1b[2J"}, "holds the control character 0x1B"},
                                           {{"after", "caf\xe9"}, "The log name is not UTF-8 text"},
                                           {{"after", "x\xef\x80\x8a"}, "holds U+F00A, which stands for a line feed"},
                                           {{"watch"}, "watch needs add, remove or list."},
                                           {{"drive", "bind", "C"}, "drive needs set, remove or list."},
                                           {{"ignore", "add"}, "ignore add needs a PATH."},
                                           {{"watch", "list", "x"}, "wrong number of arguments for watch."},
                                           {{"drive", "set", "C"}, "wrong number of arguments for drive."},
                                           {{"drive", "remove", "CC"}, "CC is no drive letter (A to Z)."},
                                           {{"before", "--exit-code"}, "--exit-code goes with after only."},
                                           {{"frobnicate", "--json"}, "--json goes with after and undo only."},
                                           {{"redo", "x", "--apply"}, "--apply goes with undo only."},
                                           {{"undo", "a/b"}, "a plain name of the working folder"},
                                           {{"watch", "add", "--noise", "/x"}, "--noise goes with ignore add"},
                                           {{"ignore", "list", "--noise"}, "--noise goes with ignore add"},
                                           {{"set", "Options", "Editor"}, "wrong number"},
                                           {{"set", "Op/tions", "Editor", "x"}, "neither"},
                                           {{"unset", "Options", "Editor", "more"}, "wrong number"},
                                           {{"--threads", "0", "before"}, "number of threads"},
                                           {{"--threads=65", "before"}, "number of threads"},
                                           {{"--threads", "four", "before"}, "number of threads"},
                                           {{"before", "--threads"}, "needs a number"},
                                           {{"set", "Options", "Threads", "many"}, "number of threads"},
                                           {{"set", "options", "threads", "0"}, "number of threads"}}) {
        const CliRun r = cli(c.args);
        SCOPED_TRACE(r.err);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(has(r.err, c.says));
        EXPECT_TRUE(has(r.err, "Usage: kavrel-cli"));
        EXPECT_TRUE(r.out.empty());
    }
    EXPECT_FALSE(inWork("C.~kv"));  // nothing ran
}

TEST_F(Cli, ThreadsForOneRunAndAsASettingGiveTheSameImage) {
    drive.file("A/a.txt", "a");
    drive.file("B/C/c.txt", "c");
    drive.file("B/b.txt", "b");
    ASSERT_EQ(cli({"--threads", "1", "before"}).status, 0);
    const std::string one = TempDrive::read(drive.workHost("C.~kv"));
    const std::vector<std::vector<std::string>> runs{{"--yes", "--threads", "4", "before"},
                                                     {"--threads=16", "--yes", "before"}};
    for (const std::vector<std::string>& args : runs) {
        ASSERT_EQ(cli(args).status, 0);
        EXPECT_EQ(TempDrive::read(drive.workHost("C.~kv")), one);
    }
    EXPECT_EQ(cli({"set", "Options", "Threads", "3"}).status, 0);
    EXPECT_EQ(cli({"--yes", "before"}).status, 0);
    EXPECT_EQ(TempDrive::read(drive.workHost("C.~kv")), one);
    EXPECT_EQ(cli({"set", "Options", "Threads", ""}).status, 0);  // empty: one per core
    EXPECT_EQ(drive.store().value("Options", "Threads"), "");
}

TEST_F(Cli, SettingsSetUnsetReset) {
    EXPECT_EQ(cli({"set", "Options", "Editor", "my editor --new"}).status, 0);
    EXPECT_EQ(drive.store().value("Options", "Editor"), "my editor --new");
    EXPECT_EQ(cli({"set", "ScanFiles", "10", "C:\\TEN.INI"}).status, 0);
    EXPECT_EQ(cli({"set", "ScanFiles", "2", "C:\\TWO.INI"}).status, 0);
    EXPECT_EQ(cli({"set", "ScanFiles", "Items", "10"}).status, 0);
    // A value with a dash reaches its rule as a value.
    const CliRun dashed = cli({"set", "--", "Options", "KeepFiles", "-1"});
    EXPECT_EQ(dashed.status, 2);
    EXPECT_TRUE(has(dashed.err, "cannot set Options/KeepFiles to \"-1\"")) << dashed.err;
    EXPECT_EQ(cli({"set", "Options", "KeepFiles", "0"}).status, 0);
    // A folder whose name is no UTF-8 cannot be held by the file: refused, never stored as another.
    CliRun odd = cli({"set", "Drives", "E", drive.base() + "/caf\xe9"});
    EXPECT_EQ(odd.status, 1);
    EXPECT_TRUE(has(odd.err, "cannot store Drives/E: The value of Drives/E is not UTF-8 text")) << odd.err;
    EXPECT_FALSE(drive.store().contains("Drives", "E"));

    CliRun listed = cli({"settings"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_TRUE(has(listed.out, "Drives/C=" + drive.root('C') + "\n"));
    EXPECT_TRUE(has(listed.out, "Drives/Z=" + drive.workHost() + "\n"));
    EXPECT_TRUE(has(listed.out, "Options/Editor=my editor --new\n"));
    EXPECT_TRUE(has(listed.out, "Options/KeepFiles=0\n"));
    EXPECT_TRUE(has(listed.out, "ScanFiles/2=C:\\TWO.INI\nScanFiles/10=C:\\TEN.INI\nScanFiles/Items=10\n"))
        << listed.out;

    EXPECT_EQ(cli({"unset", "Options", "Editor"}).status, 0);
    EXPECT_FALSE(drive.store().contains("Options", "Editor"));
    CliRun again = cli({"unset", "Options", "Editor"});
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(has(again.err, "no setting Options/Editor"));
    EXPECT_EQ(cli({"unset", "ScanFiles"}).status, 0);
    EXPECT_TRUE(drive.store().keys("ScanFiles").empty());
    EXPECT_EQ(cli({"unset", "ScanFiles"}).status, 1);

    // Without a terminal the question takes its default button, No.
    CliRun kept = cli({"reset"});
    EXPECT_EQ(kept.status, 1);
    EXPECT_TRUE(has(kept.err,
                    "Kavrel: Do you want to remove the settings saved by this program in the settings "
                    "file? If you do so, you lost what is specified in the configuration menu. [y/N] n"))
        << kept.err;
    EXPECT_TRUE(drive.store().contains("Options", "KeepFiles"));
    // As Restore Registry in the window: everything goes but the drive bindings.
    const std::vector<std::string> drives = drive.store().keys("Drives");
    ASSERT_FALSE(drives.empty());
    EXPECT_EQ(cli({"--yes", "reset"}).status, 0);
    drive.store().reload();
    EXPECT_EQ(drive.store().sections(), std::vector<std::string>{"Drives"});
    EXPECT_EQ(drive.store().keys("Drives"), drives);
    listed = cli({"settings"});
    EXPECT_EQ(listed.status, 0);
    for (const std::string& letter : drives) EXPECT_TRUE(has(listed.out, "Drives/" + letter + "=")) << listed.out;
    EXPECT_FALSE(has(listed.out, "Options/"));
}

TEST_F(Cli, WholeCycle) {
    ASSERT_EQ(cli({"set", "Options", "Disks", "C"}).status, 0);
    ASSERT_EQ(cli({"set", "ScanFiles", "Items", "1"}).status, 0);
    ASSERT_EQ(cli({"set", "ScanFiles", "1", "C:\\CONFIG.SYS"}).status, 0);
    drive.file("CONFIG.SYS", "FILES=30\r\nBUFFERS=20\r\n");
    drive.file("WINDOWS/WIN.INI", "[windows]\r\n");
    drive.touch("CONFIG.SYS", 977404800);  // the edit below keeps the length: the time tells

    CliRun before = cli({"before"});
    EXPECT_EQ(before.status, 0) << before.err;
    EXPECT_EQ(before.out, "Snapshot saved in Z:\\\n");
    EXPECT_TRUE(before.err.empty()) << before.err;  // no terminal: no status line
    EXPECT_EQ(work("1.~kv"), "FILES=30\r\nBUFFERS=20\r\n");
    const std::string image = work("C.~kv");

    drive.dir("NEWAPP");
    drive.file("CONFIG.SYS", "FILES=40\r\nBUFFERS=20\r\n");
    drive.remove("WINDOWS/WIN.INI");

    CliRun after = cli({"after", "  newapp "});
    EXPECT_EQ(after.status, 0) << after.err;
    // The set of this cycle, by the time its record gives (with its date, should the day have changed).
    const std::string taken = work("Uses.~kv").substr(std::string("Taken ").size(), 25);
    const std::string logLine = "Logfile saved as Z:\\newapp.log (" + drive.workHost("newapp.log") + ")\n";
    const std::string summary =
        "Changes: 1 created folder, 1 modified file, 0 added files, 0 removed folders, 1 removed file, 1 removed "
        "line, 1 added line\n";
    EXPECT_TRUE(after.out == logLine + "Compared with the snapshot set of " + taken.substr(11, 5) + ".\n" + summary ||
                after.out == logLine + "Compared with the snapshot set of " + taken.substr(0, 10) + " " +
                                 taken.substr(11, 5) + ".\n" + summary)
        << after.out;
    EXPECT_TRUE(after.err.empty()) << after.err;
    const std::string log = work("newapp.log");
    std::smatch header;
    ASSERT_TRUE(
        std::regex_search(log, header, std::regex("^newapp\\.log created on [^\r\n]+ at [0-2][0-9]:[0-5][0-9]\r\n")))
        << log;
    EXPECT_EQ(
        log.substr(static_cast<std::size_t>(header.length(0))),
        crlfText({"", "===================== Created New Directory ======================", "\"C:\\NEWAPP\\\"", "",
                  "========================= Modified File ==========================", "\"C:\\CONFIG.SYS\"", "",
                  "========================== Removed File ==========================", "\"C:\\WINDOWS\\WIN.INI\"", "",
                  "================ Removed Line from C:\\CONFIG.SYS =================", "  1  FILES=30", "",
                  "================== Added Line to C:\\CONFIG.SYS ===================", "  1  FILES=40"}));
    EXPECT_TRUE(inWork("C.~kv"));  // KeepFiles 1 by default
    EXPECT_FALSE(inWork("Disktmp.~kv"));

    // Questions without a terminal take their default button (No); --yes answers Yes.
    CliRun declined = cli({"before"});
    EXPECT_EQ(declined.status, 1);
    EXPECT_TRUE(has(declined.err, "Saving disk images: Disk image files already exist. Replace? [y/N] n"))
        << declined.err;
    EXPECT_EQ(work("C.~kv"), image);
    CliRun replaced = cli({"--yes", "before"});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_NE(work("C.~kv"), image);

    CliRun kept = cli({"after", "newapp"});
    EXPECT_EQ(kept.status, 1);
    EXPECT_TRUE(has(kept.err, "Kavrel: Z:\\newapp.log\nThis file already exists.\n\nReplace existing file? [y/N] n"))
        << kept.err;
    EXPECT_TRUE(has(kept.err, "Save Logfile as...: Z:\\newapp.log was not replaced."));
    EXPECT_TRUE(kept.out.empty());
    EXPECT_EQ(work("newapp.log"), log);
    CliRun overwritten = cli({"after", "newapp", "--yes"});
    EXPECT_EQ(overwritten.status, 0) << overwritten.err;
    EXPECT_NE(work("newapp.log"), log);  // nothing changed since the new snapshot
}

// set stores a value of a setting that the program reads only when the program can use it, by
// the rule that the load applies; a refusal says what the setting may hold and changes nothing.
TEST_F(Cli, SetStoresOnlyValuesThatTheProgramCanUse) {
    drive.file("FILE", "x");
    const std::string file = drive.host("FILE");
    const std::string kKeep = "it must be 0 (the snapshot set is deleted after After Setup) or 1 (it is kept)";
    const std::string kList = "it must be 0 (a created folder is named alone) or 1 (the files in it are listed too)";
    const std::string kDisks =
        "it must be drive letters A to Z in upper case, each at most once (\"CD\"), or empty for none";
    const std::string kHidden = "it must be enter or skip (any letter case)";
    const std::string kThreads =
        "it must be the number of threads, a whole number from 1 to 64, or empty for one per core";
    const std::string kRun = "it must be a drive letter and a colon (\"C:\")";
    const std::string kSkip =
        "it must be 0 (ignored folders are listed, and left out of the log) or 1 (they are not listed at all)";
    const std::string kCount = "it must be a whole number, the count of the list's entries";
    struct Case {
        std::string section, key, value, refusal;
    };  // refusal "": stored
    for (const Case& c : std::vector<Case>{{"Options", "KeepFiles", "0", ""},
                                           {"options", "keepfiles", "1", ""},
                                           {"Options", "KeepFiles", "yes", kKeep},
                                           {"Options", "KeepFiles", "2", kKeep},
                                           {"Options", "KeepFiles", "", kKeep},
                                           {"Options", "ListCreatedContents", "1", ""},
                                           {"Options", "ListCreatedContents", "on", kList},
                                           {"Options", "SkipIgnored", "1", ""},
                                           {"Options", "SkipIgnored", "yes", kSkip},
                                           {"Options", "Disks", "CD", ""},
                                           {"Options", "Disks", "", ""},
                                           {"Options", "Disks", "C?", kDisks},
                                           {"Options", "Disks", "cd", kDisks},
                                           {"Options", "Disks", "CC", kDisks},
                                           {"Options", "Disks", "C D", kDisks},
                                           {"Options", "HiddenFolders", "Skip", ""},
                                           {"Options", "HiddenFolders", "enter", ""},
                                           {"Options", "HiddenFolders", "hide", kHidden},
                                           {"Options", "HiddenFolders", "", kHidden},
                                           {"Options", "Threads", "64", ""},
                                           {"Options", "Threads", "65", kThreads},
                                           {"Options", "RunDrive", "D:", ""},
                                           {"Options", "RunDrive", "D", kRun},
                                           {"Options", "Editor", "", ""},
                                           {"ScanFiles", "Items", "0", ""},
                                           {"ScanFiles", "Items", "-1", kCount},
                                           {"IgnoreFolders", "Items", "two", kCount},
                                           {"Drives", "E", drive.base(), ""},
                                           {"Drives", "F", "/no/such/folder", ""},  // a drive that is not ready
                                           {"Drives", "EF", "/", "its key must be one letter A to Z"},
                                           {"Drives", "E", "relative", "it must be an absolute folder (\"/home\")"},
                                           {"drives", "e", file, "it is a file, not a folder"},
                                           {"Other", "Anything", "at all", ""}}) {
        SCOPED_TRACE(c.section + "/" + c.key + "=" + c.value);
        const std::string before = TempDrive::read(drive.store().file());
        const CliRun r = cli({"set", "--", c.section, c.key, c.value});
        if (c.refusal.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(drive.store().value(c.section, c.key, "<absent>"), c.value);
            continue;
        }
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(has(r.err, "kavrel-cli: cannot set " + c.section + "/" + c.key + " to \"" + c.value +
                                   "\": " + c.refusal + "; nothing was stored.\n"))
            << r.err;
        EXPECT_EQ(TempDrive::read(drive.store().file()), before);
    }
}

// A log name that would break the log is refused before anything is listed or written.
TEST_F(Cli, ALogNameThatWouldBreakTheLogIsRefusedBeforeAnythingIsListed) {
    ASSERT_EQ(cli({"before"}).status, 0);
    // Every file of the work folder with its bytes.
    const auto files = [&] {
        std::map<std::string, std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(drive.workHost()))
            out[e.path().filename().string()] = TempDrive::read(e.path().string());
        return out;
    };
    const auto earlier = files();
    for (const std::string name : {"new\nline", "new\rline"}) {
        const CliRun r = cli({"--yes", "after", name});
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(has(r.err, "a log name may hold no control character.")) << r.err;
        EXPECT_EQ(files(), earlier);
    }
}

TEST_F(Cli, AfterRefusesAnIncompleteSetAndNamesThatCannotBeCreated) {
    ASSERT_EQ(cli({"set", "ScanFiles", "Items", "1"}).status, 0);
    ASSERT_EQ(cli({"set", "ScanFiles", "1", "C:\\MISSING.INI"}).status, 0);
    CliRun refused = cli({"after", "newapp"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(has(refused.err, "Making Logfile: The snapshot set in Z:\\ is incomplete"));
    EXPECT_FALSE(inWork("newapp.log"));

    // A missing watched file leaves the set incomplete: "before" fails, so that a script stops
    // before the setup program runs.
    CliRun before = cli({"before"});
    EXPECT_EQ(before.status, 1);
    EXPECT_TRUE(has(before.err, "Making copy of a file: File C:\\MISSING.INI not found.\n"));
    EXPECT_TRUE(has(before.err, "kavrel-cli: the snapshot set in Z:\\ is incomplete")) << before.err;
    EXPECT_TRUE(before.out.empty());
    EXPECT_TRUE(inWork("C.~kv"));
    EXPECT_EQ(cli({"after", "newapp"}).status, 1);  // still no copy 1
    // A copy left by an earlier run completes the set again.
    drive.file("MISSING.INI", "[x]\r\n");
    ASSERT_EQ(cli({"before"}).status, 0);
    drive.remove("MISSING.INI");
    EXPECT_EQ(cli({"--yes", "before"}).status, 0);

    ASSERT_EQ(cli({"unset", "ScanFiles"}).status, 0);
    CliRun noFolder = cli({"after", "nodir\\x"});
    EXPECT_EQ(noFolder.status, 1);
    EXPECT_TRUE(has(noFolder.err, "Save Logfile as...: Z:\\nodir\\x.log cannot be created: No such file or directory."))
        << noFolder.err;
    EXPECT_FALSE(inWork("nodir"));
}

// Every form of a log name means one file: the one the existence test looks at, the question
// names, the log is written to and the output names, in Windows form and as a host path. An
// existing file is replaced only after Yes; nothing else is created anywhere.
TEST_F(Cli, EveryFormOfALogNameIsTestedAndWrittenAtOnePlace) {
    TempDrive drive("CD");
    drive.dir("DIR");
    drive.dir("LOGS", 'D');
    drive.dir("SUB", 'D');
    std::filesystem::create_directories(drive.workHost("SUB/LOGS"));
    const std::string sub = drive.workHost("SUB");
    ASSERT_EQ(runCli(drive, {"before"}, {}, sub).status, 0);

    // Every file of the temporary tree, but the settings, which a run does not change.
    auto tree = [&] {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(drive.base()))
            if (e.is_regular_file() && e.path().filename() != "Kavrel.conf") out.push_back(e.path().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    struct Case {
        std::string typed, windows, host;
    };
    for (const Case& c :
         std::vector<Case>{{"plain", "Z:\\SUB\\plain.log", sub + "/plain.log"},
                           {"\\rooted", "Z:\\rooted.log", drive.workHost("rooted.log")},
                           {"/slashed", "Z:\\slashed.log", drive.workHost("slashed.log")},
                           {"..\\up", "Z:\\up.log", drive.workHost("up.log")},
                           {"LOGS/inner", "Z:\\SUB\\LOGS\\inner.log", sub + "/LOGS/inner.log"},
                           {"D:relative", "D:\\relative.log", drive.host("relative.log", 'D')},
                           {"D:\\LOGS\\full", "D:\\LOGS\\full.log", drive.host("LOGS/full.log", 'D')},
                           {"C:\\DIR\\.\\..\\DIR\\dots", "C:\\DIR\\dots.log", drive.host("DIR/dots.log")}}) {
        SCOPED_TRACE(c.typed);
        ASSERT_FALSE(TempDrive::exists(c.host));
        std::vector<std::string> before = tree();
        const CliRun first = runCli(drive, {"after", c.typed}, {}, sub);
        EXPECT_EQ(first.status, 0) << first.err;
        EXPECT_EQ(first.out.substr(0, first.out.find('\n') + 1),
                  "Logfile saved as " + c.windows + " (" + c.host + ")\n");
        ASSERT_TRUE(TempDrive::exists(c.host));
        before.push_back(c.host);
        before.push_back(c.host.substr(0, c.host.size() - 4) + ".undo-record");
        std::sort(before.begin(), before.end());
        EXPECT_EQ(tree(), before) << "the log and its undo record alone are new";

        // The same name again: the question names that file, and No keeps it byte for byte.
        const std::string log = TempDrive::read(c.host);
        const CliRun kept = runCli(drive, {"after", c.typed}, {}, sub);
        EXPECT_EQ(kept.status, 1);
        EXPECT_TRUE(has(kept.err, "Kavrel: " + c.windows + "\nThis file already exists.")) << kept.err;
        EXPECT_TRUE(has(kept.err, c.windows + " was not replaced.")) << kept.err;
        EXPECT_EQ(TempDrive::read(c.host), log);
        EXPECT_EQ(tree(), before);
        const CliRun replaced = runCli(drive, {"--yes", "after", c.typed}, {}, sub);
        EXPECT_EQ(replaced.status, 0) << replaced.err;
        // The first line names the same log; the summary now counts the first log as an added file.
        EXPECT_EQ(replaced.out.substr(0, replaced.out.find('\n')), first.out.substr(0, first.out.find('\n')));
        EXPECT_EQ(tree(), before);
    }
}

// Names up to the limit of the file system work, the log's temporary file included; a longer one
// is refused, and nothing is left of either.
TEST_F(Cli, LogNamesUpToTheNameLimitAreWritten) {
    ASSERT_EQ(cli({"before"}).status, 0);
    for (const std::size_t length : {237u, 238u, 245u, 251u}) {
        const std::string name(length, 'n');
        const CliRun r = cli({"after", name});
        EXPECT_EQ(r.status, 0) << length << ": " << r.err;
        EXPECT_TRUE(inWork(name + ".log")) << length;
    }
    const std::string tooLong(252, 'n');
    const CliRun refused = cli({"after", tooLong});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(has(refused.err, tooLong + ".log cannot be created: File name too long.")) << refused.err;
    for (const auto& e : std::filesystem::directory_iterator(drive.workHost()))
        EXPECT_EQ(e.path().filename().string().find(".part~"), std::string::npos) << e.path();
    // With --json the report's name is one byte longer: a name whose report would not fit is
    // refused before anything is listed or written, one whose report fits is written whole.
    const std::string reportFits(250, 'r');
    const CliRun withReport = cli({"--json", "after", reportFits});
    EXPECT_EQ(withReport.status, 0) << withReport.err;
    EXPECT_TRUE(inWork(reportFits + ".log") && inWork(reportFits + ".json"));
    const std::string reportTooLong(251, 'j');
    const CliRun noReport = cli({"--json", "after", reportTooLong});
    EXPECT_EQ(noReport.status, 1);
    EXPECT_TRUE(has(noReport.err, reportTooLong + ".json cannot be written (File name too long); nothing was listed."))
        << noReport.err;
    EXPECT_FALSE(inWork(reportTooLong + ".log"));
    EXPECT_FALSE(inWork("Disktmp.~kv"));
}

TEST_F(Cli, FailedDriveIsReportedWithStatusOneAndTheLogIsStillSaved) {
    ASSERT_EQ(cli({"before"}).status, 0);
    std::filesystem::create_directories(drive.workHost("Disktmp.~kv/keep"));
    CliRun r = cli({"--json", "--exit-code", "after", "x"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.err, "Making Logfile: Drive C: could not be listed into Disktmp.~kv.\n")) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "Logfile saved as Z:\\x.log (" + drive.workHost("x.log") + ")\n");
    EXPECT_TRUE(has(r.err, "After Setup did not complete"));
    // The summary and the report name the drive that was not compared.
    EXPECT_TRUE(has(r.out, "0 added lines; not compared: 1\n")) << r.out;
    const nlohmann::json report = nlohmann::json::parse(work("x.json"));
    ASSERT_EQ(report.at("not_compared").size(), 1u);
    EXPECT_EQ(report.at("not_compared")[0].at("kind"), "drive");
    EXPECT_EQ(report.at("not_compared")[0].at("windows"), "C:\\");
    EXPECT_EQ(report.at("not_compared")[0].at("host"), drive.root('C'));
    EXPECT_FALSE(report.at("not_compared")[0].at("reason").get<std::string>().empty());
    EXPECT_EQ(report.at("summary").at("not_compared"), 1);
}

TEST_F(Cli, QuestionsAreAnsweredFromTheTerminal) {
    ASSERT_EQ(cli({"before"}).status, 0);
    const std::string image = work("C.~kv");
    drive.dir("NEWAPP");

    CliRun unclear = cli({"before"}, {"maybe\nn\n", Input::Terminal});
    EXPECT_EQ(unclear.status, 1);
    EXPECT_TRUE(has(unclear.err, "Please answer y or n."));
    CliRun enter = cli({"before"}, {"\n", Input::Terminal});
    EXPECT_EQ(enter.status, 1);  // Enter takes the default button, No
    EXPECT_EQ(work("C.~kv"), image);

    CliRun yes = cli({"before"}, {"y\n", Input::Terminal});
    EXPECT_EQ(yes.status, 0) << yes.err;
    EXPECT_NE(work("C.~kv"), image);
}

TEST_F(Cli, StatusLineShowsTheFolderOnATerminalOnly) {
    drive.dir("WINDOWS");
    CliRun r = cli({"before"}, {"", Input::Pipe, true});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has(r.terminal, "\rC:\\ ")) << r.terminal;
    EXPECT_EQ(r.out, "Snapshot saved in Z:\\\n");
}

// A stop signal during a scan: the scan is given up at the next folder, the image being written is
// discarded (the stored one stays as it was), the status line is removed, and the program ends by
// that signal. The scan is held at its first status line by a terminal whose buffer is full, so the
// signal surely comes while it runs.
TEST_F(Cli, AStopSignalDuringAScanLeavesNoPartialImage) {
    TempDrive drive("CD");
    drive.dir("A");
    drive.dir("B");
    ASSERT_EQ(runCli(drive, {"set", "Options", "Disks", "CD"}).status, 0);
    ASSERT_EQ(runCli(drive, {"before"}).status, 0);
    const std::string image = TempDrive::read(drive.workHost("C.~kv"));
    // Enough folders that the listing of C: lasts a while on any machine.
    for (int n = 0; n < 4000; ++n) drive.dir("NEW/" + std::to_string(n % 40) + "/" + std::to_string(n));
    std::filesystem::remove(drive.workHost("D.~kv"));  // an incomplete set: no question comes first

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slavePath = ::ptsname(master);
    const int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    const std::string program = cliProgramPath();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("HOME", drive.base().c_str(), 1);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
        ::execl(program.c_str(), program.c_str(), "--yes", "before", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(slave);
    auto partial = [&] {
        for (const auto& e : std::filesystem::directory_iterator(drive.workHost()))
            if (e.path().filename().string().find(".part~") != std::string::npos) return true;
        return false;
    };
    // The image's own temporary file: the name test's, made and removed at once, comes before it.
    const auto scanning = [&] {
        for (const auto& e : std::filesystem::directory_iterator(drive.workHost()))
            if (e.path().filename().string().rfind(".new-C.~kv.", 0) == 0) return true;
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!scanning() && std::chrono::steady_clock::now() < deadline && ::waitpid(pid, nullptr, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    // Held still while it lists C: (its image still being written), the interrupt waits for it
    // to go on; the terminal is read only once it has ended.
    ::kill(pid, SIGSTOP);
    if (!scanning()) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ASSERT_TRUE(scanning()) << "the scan was not caught while it listed C:";
    ::kill(pid, SIGINT);
    ::kill(pid, SIGCONT);

    std::string terminal;
    int status = 0;
    bool open = true;
    for (bool ended = false; !ended;) {
        pollfd p{master, POLLIN, 0};
        if (open && ::poll(&p, 1, 50) > 0) readInto(master, terminal, open);
        if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended && std::chrono::steady_clock::now() > deadline + std::chrono::seconds(20)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            FAIL() << "kavrel-cli did not end";
        }
    }
    while (open) {  // what is left on the terminal
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) break;
        readInto(master, terminal, open);
    }
    ::close(master);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_TRUE(has(terminal, "kavrel-cli: interrupted")) << terminal;
    EXPECT_FALSE(partial());
    EXPECT_EQ(TempDrive::read(drive.workHost("C.~kv")), image);
    EXPECT_FALSE(TempDrive::exists(drive.workHost("D.~kv")));
}

std::string fromBase64(const std::string& text) {
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') break;
        value = (value << 6) | static_cast<unsigned>(digits.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xFF);
        }
    }
    return out;
}

// A text of the report exactly: the base64 form where there is one, else the text itself.
std::string exact(const nlohmann::json& object, const std::string& key) {
    if (object.contains(key + "_base64")) return fromBase64(object.at(key + "_base64").get<std::string>());
    return object.at(key).get<std::string>();
}

// The change entries of a log in its order, as code + path.
std::vector<std::string> logEntries(const std::string& log) {
    const std::vector<std::pair<std::string, std::string>> titles = {{"Created New Directory", "MD"},
                                                                     {"Modified File", "MF"},
                                                                     {"Added New File", "NF"},
                                                                     {"Removed Directory", "RD"},
                                                                     {"Removed File", "RF"}};
    std::vector<std::string> out;
    std::string code;
    for (const std::string& line : crlfLines(log)) {
        if (!line.empty() && line[0] == '=') {
            code.clear();
            for (const auto& [title, c] : titles)
                if (has(line, " " + title + " ")) code = c;
        } else if (!code.empty() && line.size() > 2 && line.front() == '"') {
            out.push_back(code + line.substr(1, line.size() - 2));
        }
    }
    return out;
}

TEST_F(Cli, ReportForScriptsAndExitCodes) {
    // The working folder is watched too (drive Z): Kavrel's own files there are never changes.
    ASSERT_EQ(cli({"set", "Options", "Disks", "CZ"}).status, 0);
    ASSERT_EQ(cli({"set", "Options", "ListCreatedContents", "1"}).status, 0);
    ASSERT_EQ(cli({"set", "ScanFiles", "Items", "1"}).status, 0);
    ASSERT_EQ(cli({"set", "ScanFiles", "1", "C:\\etc\\app.conf"}).status, 0);
    drive.file("etc/app.conf", "a=1\nb=2\n");
    drive.touch("etc/app.conf", 977404800);
    drive.file("old/x", "x");
    drive.file("gone.txt", "g");

    CliRun usage = cli({"--json", "before"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_TRUE(has(usage.err, "--json goes with after and undo only")) << usage.err;
    ASSERT_EQ(cli({"before"}).status, 0);

    // Nothing changed: 0, and every count 0.
    CliRun same = cli({"--exit-code", "after", "same"});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_TRUE(has(same.out,
                    "\nChanges: 0 created folders, 0 modified files, 0 added files, 0 removed folders, 0 "
                    "removed files, 0 removed lines, 0 added lines\n"))
        << same.out;
    EXPECT_FALSE(inWork("same.json"));

    // Names with a quote, a backslash, a line feed and a byte that is no UTF-8.
    const std::string odd = "q\"b\\s\nl\xff";
    drive.file("opt/new/" + odd, "odd");
    drive.file("opt/new/sub/f", "f");
    drive.file("etc/app.conf", "a=1\nb=3\nc\xfe=4\n");
    drive.remove("old");
    drive.remove("gone.txt");

    CliRun run = cli({"--json", "--exit-code", "after", "run"});
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_TRUE(has(run.out, "Logfile saved as Z:\\run.log (" + drive.workHost("run.log") + ")\n")) << run.out;
    // The earlier log "same.log" is a file like any other; the new folders' files are listed.
    EXPECT_TRUE(has(run.out,
                    "\nChanges: 3 created folders, 1 modified file, 3 added files, 1 removed folder, 2 "
                    "removed files, 1 removed line, 2 added lines\n"))
        << run.out;
    EXPECT_TRUE(has(run.out, "Report saved as Z:\\run.json (" + drive.workHost("run.json") + ")\n")) << run.out;

    const nlohmann::json report = nlohmann::json::parse(work("run.json"));  // throws on invalid UTF-8
    EXPECT_EQ(report.at("format"), "kavrel-report");
    EXPECT_EQ(report.at("version"), 1);
    EXPECT_TRUE(std::regex_match(report.at("time").get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d([+-]\d\d:\d\d|Z))")))
        << report.at("time");
    EXPECT_EQ(report.at("log").at("windows"), "Z:\\run.log");
    EXPECT_EQ(report.at("log").at("host"), drive.workHost("run.log"));
    EXPECT_EQ(report.at("working_folder").at("host"), drive.workHost());
    ASSERT_EQ(report.at("drives").size(), 2u);
    EXPECT_EQ(report.at("drives")[0].at("letter"), "C");
    EXPECT_EQ(report.at("drives")[0].at("host"), drive.root('C'));
    EXPECT_EQ(report.at("settings").at("ListCreatedContents"), 1);

    // Entry by entry as the log has them, each host path the very file.
    const std::vector<std::string> entries = logEntries(work("run.log"));
    const nlohmann::json& changes = report.at("changes");
    ASSERT_EQ(changes.size(), entries.size());
    const std::map<std::string, std::string> kinds = {{"MD", "created_folder"},
                                                      {"MF", "modified_file"},
                                                      {"NF", "added_file"},
                                                      {"RD", "removed_folder"},
                                                      {"RF", "removed_file"}};
    std::vector<std::string> hosts;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const nlohmann::json& change = changes[i];
        EXPECT_EQ(change.at("code").get<std::string>() + change.at("windows").get<std::string>(), entries[i]);
        EXPECT_EQ(change.at("kind"), kinds.at(change.at("code").get<std::string>()));
        hosts.push_back(exact(change, "host"));
    }
    EXPECT_EQ(hosts, (std::vector<std::string>{drive.host("opt"), drive.host("opt/new"), drive.host("opt/new/sub"),
                                               drive.host("etc/app.conf"), drive.host("opt/new/" + odd),
                                               drive.host("opt/new/sub/f"), drive.workHost("same.log"),
                                               drive.host("old"), drive.host("gone.txt"), drive.host("old/x")}));
    EXPECT_TRUE(changes[4].contains("host_base64"));
    EXPECT_EQ(report.at("summary"), (nlohmann::json{{"created_folders", 3},
                                                    {"modified_files", 1},
                                                    {"added_files", 3},
                                                    {"removed_folders", 1},
                                                    {"removed_files", 2},
                                                    {"removed_lines", 1},
                                                    {"added_lines", 2},
                                                    {"not_compared", 0}}));

    const nlohmann::json& watched = report.at("watched_files");
    ASSERT_EQ(watched.size(), 1u);
    EXPECT_EQ(watched[0].at("windows"), "C:\\etc\\app.conf");
    ASSERT_EQ(watched[0].at("removed_lines").size(), 1u);
    EXPECT_EQ(watched[0].at("removed_lines")[0].at("number"), 2);
    EXPECT_EQ(watched[0].at("removed_lines")[0].at("text"), "b=2");
    ASSERT_EQ(watched[0].at("added_lines").size(), 2u);
    EXPECT_EQ(watched[0].at("added_lines")[0].at("text"), "b=3");
    EXPECT_EQ(watched[0].at("added_lines")[1].at("number"), 3);
    EXPECT_EQ(exact(watched[0].at("added_lines")[1], "text"), "c\xfe=4");
    EXPECT_TRUE(report.at("not_compared").empty());
    // The report quotes what the log quotes: it is no more readable than the log. With the tree
    // open to others the two are readable as the file creation mask lets; with a watched file its
    // owner alone may read, owner only.
    ASSERT_EQ(::chmod(drive.base().c_str(), 0755), 0);
    drive.file("etc/app.conf", "a=1\nb=5\n");
    ASSERT_EQ(cli({"--json", "after", "open"}).status, 0);
    const auto perms = [&](const std::string& name) {
        return std::filesystem::status(drive.workHost(name)).permissions();
    };
    EXPECT_EQ(perms("open.json"), perms("open.log"));
    EXPECT_NE(perms("open.json") & std::filesystem::perms::others_read, std::filesystem::perms::none);
    ASSERT_EQ(::chmod(drive.host("etc/app.conf").c_str(), 0600), 0);
    drive.file("etc/app.conf", "a=1\nb=4\n");
    ASSERT_EQ(cli({"--json", "after", "private"}).status, 0);
    EXPECT_EQ(perms("private.log"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(perms("private.json"), perms("private.log"));
}

// A script whose second "before" has no terminal: "Replace?" takes its default, No, and the next
// "after" compares against the set of the setup before. It says so, and the report gives it.
TEST_F(Cli, AnAfterAgainstASetUsedBeforeSaysWhichLogUsedItAndWhen) {
    ASSERT_EQ(cli({"set", "Options", "Disks", "C"}).status, 0);
    ASSERT_EQ(cli({"before"}).status, 0);
    const std::string taken = work("Uses.~kv").substr(std::string("Taken ").size(), 25);
    drive.file("etc/ssh/sshd_config", "x");
    const CliRun first = cli({"--json", "after", "openssh"});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string used = work("Uses.~kv").substr(work("Uses.~kv").find("\nUsed ") + 6, 25);

    const CliRun again = cli({"before"});
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(has(again.err, "kavrel-cli: the disk image files were not replaced.")) << again.err;
    drive.file("etc/apache2/apache2.conf", "y");
    const CliRun second = cli({"--json", "after", "apache2"});
    EXPECT_EQ(second.status, 0) << second.err;
    // Each time with its date when its day is not the day of this run (the record's last line).
    const std::string today = work("Uses.~kv").substr(work("Uses.~kv").rfind("\nUsed ") + 6, 10);
    const auto at = [&](const std::string& time) {
        return (time.substr(0, 10) == today ? "" : time.substr(0, 10) + " ") + time.substr(11, 5);
    };
    EXPECT_EQ(second.out.substr(0, second.out.find("Changes: ")),
              "Logfile saved as Z:\\apache2.log (" + drive.workHost("apache2.log") + ")\nThe snapshot set of " +
                  at(taken) + " was used before by openssh.log at " + at(used) + ".\n");
    EXPECT_TRUE(has(work("apache2.log"), "\"C:\\etc\\ssh\\\"")) << "the changes of both setups";

    // The report: when the set was taken, and the logs written against it before this one.
    const nlohmann::json firstReport = nlohmann::json::parse(work("openssh.json"));
    EXPECT_EQ(firstReport.at("snapshot"), (nlohmann::json{{"time", taken}, {"used_before", nlohmann::json::array()}}));
    const nlohmann::json report = nlohmann::json::parse(work("apache2.json"));
    const nlohmann::json openssh = {{"windows", "Z:\\openssh.log"}, {"host", drive.workHost("openssh.log")}};
    EXPECT_EQ(report.at("snapshot"),
              (nlohmann::json{{"time", taken},
                              {"used_before", nlohmann::json::array({{{"time", used}, {"log", openssh}}})}}));
    EXPECT_TRUE(usedOnceMore("Taken " + taken + "\r\nUsed " + used + " Z:\\openssh.log\r\n", work("Uses.~kv"),
                             "Z:\\apache2.log"));

    // With --yes the set is replaced, and its record with it.
    ASSERT_EQ(cli({"--yes", "before"}).status, 0);
    const CliRun third = cli({"after", "third"});
    EXPECT_TRUE(has(third.out, "\nCompared with the snapshot set of ")) << third.out;
    EXPECT_FALSE(has(third.out, "used before")) << third.out;
}

TEST_F(Cli, AWorkingFolderWhoseNameIsNoUtf8IsReportedExactlyAndAddsNothingOfItsOwn) {
    // The working folder is a folder of the watched drive C, named with a byte that is no UTF-8.
    const std::string name = "w\xff \"q\"";
    drive.dir(name);
    const std::string folder = drive.host(name);
    const std::string windowsFolder = "C:\\" + platform::toWindowsName(name) + "\\";
    ASSERT_EQ(cli({"set", "Options", "Disks", "C"}).status, 0);
    ASSERT_EQ(runCli(drive, {"before"}, {}, folder).status, 0);
    drive.file("opt/tool", "t");  // the file of a created folder is not listed by default

    const CliRun run = runCli(drive, {"--json", "--exit-code", "after", "r"}, {}, folder);
    EXPECT_EQ(run.status, 3) << run.err;
    // The log's path in both forms, the host form byte for byte.
    EXPECT_TRUE(has(run.out, "Logfile saved as " + windowsFolder + "r.log (" + folder + "/r.log)\n")) << run.out;
    EXPECT_TRUE(has(run.out, "Report saved as " + windowsFolder + "r.json (" + folder + "/r.json)\n")) << run.out;
    const nlohmann::json report = nlohmann::json::parse(TempDrive::read(folder + "/r.json"));
    EXPECT_EQ(report.at("working_folder").at("windows"), windowsFolder);
    EXPECT_EQ(exact(report.at("working_folder"), "host"), folder);
    EXPECT_TRUE(report.at("working_folder").contains("host_base64"));
    EXPECT_EQ(report.at("log").at("windows"), windowsFolder + "r.log");
    EXPECT_EQ(exact(report.at("log"), "host"), folder + "/r.log");
    EXPECT_EQ(report.at("settings"), (nlohmann::json{{"ListCreatedContents", 0}, {"HiddenFolders", "enter"}}));
    // The images, the copies, Disktmp.~kv and the log of the run are in no listing.
    std::vector<std::string> entries;
    for (const auto& change : report.at("changes"))
        entries.push_back(change.at("code").get<std::string>() + exact(change, "host"));
    EXPECT_EQ(entries, (std::vector<std::string>{"MD" + drive.host("opt")}));
    EXPECT_EQ(logEntries(TempDrive::read(folder + "/r.log")), (std::vector<std::string>{"MDC:\\opt\\"}));
}

TEST_F(Cli, TheReportNamesAFolderThatWasNotCompared) {
    ASSERT_EQ(cli({"set", "Options", "Disks", "C"}).status, 0);
    ASSERT_EQ(cli({"set", "Options", "ListCreatedContents", "0"}).status, 0);
    ASSERT_EQ(cli({"set", "Options", "HiddenFolders", " Skip "}).status, 0);
    drive.file("SECRET/a.txt", "a");
    const std::string secret = drive.host("SECRET");
    // An owner mapped nowhere and no permission: unreadable in a user namespace of the test's own.
    ASSERT_EQ(::chown(secret.c_str(), 54321, 54321), ::geteuid() == 0 ? 0 : -1);
    ASSERT_EQ(::chmod(secret.c_str(), 0), 0);
    const Isolation how = ::geteuid() == 0 ? Isolation::NoOverride : Isolation::AsNobody;
    const ChildRun child = assertIsolated(how, [&] {
        const CliRun before = runCli(drive, {"before"});
        EXPECT_EQ(before.status, 0) << before.err;
        EXPECT_TRUE(has(before.err, "1 folder of drive C: could not be listed: C:\\SECRET\\.")) << before.err;
    });
    ::chmod(secret.c_str(), 0755);
    KAVREL_CHILD_PASSES(child);
    drive.file("SECRET/b.txt", "b");
    drive.file("x.txt", "x");

    const CliRun run = cli({"--json", "--exit-code", "after", "n"});
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_TRUE(has(run.out,
                    "1 added file, 0 removed folders, 0 removed files, 0 removed lines, 0 added lines; "
                    "not compared: 1\n"))
        << run.out;
    EXPECT_TRUE(has(work("n.log"),
                    "\r\n========================== Not Compared ==========================\r\n"
                    "\"C:\\SECRET\\\" (not listed at Before Setup)\r\n"));
    const nlohmann::json report = nlohmann::json::parse(work("n.json"));
    EXPECT_EQ(report.at("not_compared"), (nlohmann::json::array({{{"kind", "folder"},
                                                                  {"windows", "C:\\SECRET\\"},
                                                                  {"host", secret},
                                                                  {"reason", "not listed at Before Setup"}}})));
    EXPECT_EQ(report.at("summary").at("not_compared"), 1);
    ASSERT_EQ(report.at("changes").size(), 1u);
    EXPECT_EQ(report.at("changes")[0].at("host"), drive.host("x.txt"));
    // The settings as the run took them.
    EXPECT_EQ(report.at("settings"), (nlohmann::json{{"ListCreatedContents", 0}, {"HiddenFolders", "skip"}}));
}

TEST_F(Cli, BeforeSetupNamesTheMountPointsItDidNotEnter) {
    ASSERT_EQ(cli({"set", "Options", "Disks", "C"}).status, 0);
    drive.dir("MNT");
    drive.file("PLAIN/p.txt", "p");
    drive.dir("BOUND");
    const ChildRun child = assertIsolated(Isolation::OwnMounts, [&] {
        mountTmpfs(drive.host("MNT"), "64k");
        bindFolder(drive.host("PLAIN"), drive.host("BOUND"));  // the same file system, bound: a mount point too
        const CliRun before = runCli(drive, {"before"});
        EXPECT_EQ(before.status, 0) << before.err;
        EXPECT_EQ(before.out,
                  "Drive C: 2 mount points listed, not entered: C:\\BOUND\\, C:\\MNT\\ (C.mounts.~kv names them all). "
                  "To watch what is mounted there, make it a drive of its own (kavrel-cli drive set).\n"
                  "Snapshot saved in Z:\\\n");
        EXPECT_EQ(work("C.mounts.~kv"), "C:\\BOUND\\\r\nC:\\MNT\\\r\n");
    });
    KAVREL_CHILD_PASSES(child);
    // None now: no line, and the record goes with the set it belonged to.
    const CliRun again = cli({"--yes", "before"});
    EXPECT_EQ(again.out, "Snapshot saved in Z:\\\n");
    EXPECT_FALSE(inWork("C.mounts.~kv"));
}

TEST_F(Cli, AChangeInABtrfsSubvolumeIsLogged) {
    // A subvolume has a device number of its own, and is no mount point: it is entered.
    const std::string image = drive.base() + "/btrfs.img";
    const std::string root = drive.root('C');
    const ChildRun child = assertIsolated(Isolation::OwnMounts, [&] {
        const auto run = [](const std::string& command) {
            return std::system(("PATH=\"$PATH:/usr/sbin:/sbin\" " + command + " >/dev/null 2>&1").c_str()) == 0;
        };
        ::close(::open(image.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        if (::truncate(image.c_str(), 40 << 20) != 0) throw CannotMakeCase{"no room for a file system image"};
        if (!run("mkfs.btrfs -q -M " + image))
            throw CannotMakeCase{"mkfs.btrfs (Debian's btrfs-progs) cannot make a file system here"};
        if (!run("mount -o loop " + image + " " + root))
            throw CannotMakeCase{"no file system can be mounted from a loop device (that takes root)"};
        if (!run("btrfs subvolume create " + root + "/home")) throw CannotMakeCase{"no btrfs subvolume can be made"};
        drive.file("home/user/.config/app.conf", "a=1\n");
        ASSERT_EQ(runCli(drive, {"set", "Options", "Disks", "C"}).status, 0);
        const CliRun before = runCli(drive, {"before"});
        EXPECT_EQ(before.out, "Snapshot saved in Z:\\\n") << before.err;
        drive.file("home/user/.config/app.conf", "a=22\n");
        const CliRun after = runCli(drive, {"--exit-code", "after", "x"});
        EXPECT_EQ(after.status, 3) << after.err;
        EXPECT_EQ(logEntries(work("x.log")), (std::vector<std::string>{"MFC:\\home\\user\\.config\\app.conf"}));
    });
    KAVREL_CHILD_PASSES(child);
}

// ---- Faults that leave a run incomplete: the set, the earlier log and the settings survive ----

// Every regular file of a host folder with its bytes, by name.
std::vector<std::pair<std::string, std::string>> filesOf(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.is_regular_file()) files.emplace_back(e.path().filename().string(), TempDrive::read(e.path().string()));
    std::sort(files.begin(), files.end());
    return files;
}

TEST(CliFaults, AnIncompleteAfterSetupKeepsEverythingAndExitsOne) {
    struct Fault {
        const char* name;
        std::function<void(TempDrive&)> make;     // after Before Setup, before After Setup
        std::string message;                      // on standard error
        std::string notCompared;                  // the line of the log's last section
        std::vector<std::string> changedByFault;  // work files the fault itself replaced
        std::string file;                         // the watched file not compared, whose lines the log must not quote
        bool unprivileged = false;                // After Setup runs without the power of root over others' files
        bool folder = false;                      // what was not compared is a folder of drive C
        // How an unprivileged run is had as root: in a user namespace where the file's owner is
        // mapped nowhere, or as root without its power over permissions (a file of its own).
        Isolation asRoot = Isolation::NoOverride;
    };
    // An owner mapped nowhere and no permission: unreadable to a run without root's power over it.
    const auto privateTo = [](const std::string& path) {
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(path.c_str(), 54321, 54321), 0);
        }
        ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    };
    const std::vector<Fault> faults = {
        {"a watched file that is a pipe",
         [](TempDrive& d) {
             d.remove("W.INI");
             ASSERT_EQ(::mkfifo(d.host("W.INI").c_str(), 0644), 0);
         },
         "Comparing file: Unable to read C:\\W.INI: Cannot open the file: Not a regular file\n"
         "C:\\W.INI is not compared.\nThe disk image files are kept.\n",
         "\"C:\\W.INI\" (Cannot open the file: Not a regular file)",
         {},
         "C:\\W.INI"},
        // Read, it would never end: only its opening may be tried.
        {"a watched file that is a device",
         [](TempDrive& d) {
             d.remove("W.INI");
             std::filesystem::create_symlink("/dev/zero", d.host("W.INI"));
         },
         "Comparing file: Unable to read C:\\W.INI: Cannot open the file: Not a regular file\n"
         "C:\\W.INI is not compared.\nThe disk image files are kept.\n",
         "\"C:\\W.INI\" (Cannot open the file: Not a regular file)",
         {},
         "C:\\W.INI"},
        {"a watched file that may not be read",
         [&](TempDrive& d) {
             d.file("W.INI", "w=2\r\n");
             privateTo(d.host("W.INI"));
         },
         "Comparing file: Unable to read C:\\W.INI: Cannot open the file: Permission denied\n"
         "C:\\W.INI is not compared.\nThe disk image files are kept.\n",
         "\"C:\\W.INI\" (Cannot open the file: Permission denied)",
         {},
         "C:\\W.INI",
         true},
        // Still Kavrel's own: a copy of another user's is no file of the set (cli_trust_test.cpp).
        {"a copy that may not be read",
         [&](TempDrive& d) {
             d.file("W.INI", "w=2\r\n");
             ASSERT_EQ(::chmod(d.workHost("1.~kv").c_str(), 0), 0);
         },
         "Comparing file: Unable to read Z:\\1.~kv (the copy of C:\\W.INI): Cannot open the file: "
         "Permission denied\nC:\\W.INI is not compared.\nThe disk image files are kept.\n",
         "\"C:\\W.INI\" (its copy 1.~kv: Cannot open the file: Permission denied)",
         {},
         "C:\\W.INI",
         true,
         false,
         Isolation::WithoutOverride},
        // Never compared as an empty file: a drive that is away is no file that was wiped.
        {"a watched file on a drive that is not ready",
         [](TempDrive& d) { std::filesystem::rename(d.root('D'), d.base() + "/drive-D-away"); },
         "Comparing file: Unable to read D:\\V.INI: The drive D: is not ready.\n"
         "D:\\V.INI is not compared.\nThe disk image files are kept.\n",
         "\"D:\\V.INI\" (The drive D: is not ready.)",
         {},
         "D:\\V.INI"},
        {"a stored image cut in half",
         [](TempDrive& d) {
             std::string image = TempDrive::read(d.workHost("C.~kv"));
             std::size_t half = image.size() / 2;
             while (image[half - 1] == '\n' || image[half - 1] == '\r') ++half;
             d.workFile("C.~kv", image.substr(0, half));
         },
         "Making Logfile: Disk image file C.~kv could not be compared with Disktmp.~kv.\n"
         "The disk image C.~kv is damaged: its last line is cut short.\n"
         "The changes of drive C: are missing from the log.\nThe disk image files are kept.\n",
         "\"C:\\\" (not compared: The disk image C.~kv is damaged: its last line is cut short.)",
         {"C.~kv"},
         ""},
        // Cut where a line ends, it is short of a section: no folder of it is taken as created.
        {"a stored image cut at a line end",
         [](TempDrive& d) {
             const std::string image = TempDrive::read(d.workHost("C.~kv"));
             d.workFile("C.~kv", image.substr(0, image.find("\"SUB\" <DIR>\r\n") + 13));
         },
         "The disk image C.~kv is damaged: it ends before the sections of 1 folder it lists.\n",
         "\"C:\\\" (not compared: The disk image C.~kv is damaged: it ends before the sections of 1 folder it "
         "lists.)",
         {"C.~kv"},
         ""},
        // Its names can be read but not what they are: what it holds is not known, and not removed.
        {"a folder that may be read but not searched",
         [](TempDrive& d) {
             if (::geteuid() == 0) {
                 ASSERT_EQ(::chown(d.host("SUB").c_str(), 54321, 54321), 0);
             }
             ASSERT_EQ(::chmod(d.host("SUB").c_str(), 0644), 0);
         },
         "Making Logfile: The contents of 1 folder of drive C: were not compared, as they could not be listed: "
         "C:\\SUB\\.\nThe log names them all.\nThe disk image files are kept.\n",
         "\"C:\\SUB\\\" (not listed at After Setup)",
         {},
         "",
         true,
         true},
        {"a stored image of zero bytes",
         [](TempDrive& d) { d.workFile("C.~kv", std::string(1 << 20, '\0')); },
         "The disk image C.~kv is damaged: its last line is cut short.\n",
         "\"C:\\\" (not compared: The disk image C.~kv is damaged: its last line is cut short.)",
         {"C.~kv"},
         ""},
    };
    std::string skipped;  // rows that this machine cannot make
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        TempDrive drive("CD");
        drive.file("W.INI", "w=1\r\n");
        drive.file("V.INI", "v=1\r\n", 'D');
        drive.file("SUB/S.TXT", "s");
        ASSERT_EQ(runCli(drive, {"set", "Options", "Disks", "C"}).status, 0);
        ASSERT_EQ(runCli(drive, {"set", "Options", "KeepFiles", "0"}).status, 0);
        ASSERT_EQ(runCli(drive, {"set", "ScanFiles", "Items", "2"}).status, 0);
        ASSERT_EQ(runCli(drive, {"set", "ScanFiles", "1", "C:\\W.INI"}).status, 0);
        ASSERT_EQ(runCli(drive, {"set", "ScanFiles", "2", "D:\\V.INI"}).status, 0);
        ASSERT_EQ(runCli(drive, {"before"}).status, 0);
        drive.workFile("earlier.log", "an earlier log\r\n");
        const auto work = filesOf(drive.workHost());
        const std::string settings = TempDrive::read(drive.base() + "/config/Kavrel/Kavrel.conf");
        f.make(drive);
        if (::testing::Test::HasFatalFailure()) return;
        drive.file("NEW.TXT", "a change beside the fault");

        const auto afterSetup = [&] {
            // Failed wins over changes found.
            const CliRun r = runCli(drive, {"--json", "--exit-code", "after", "x"});
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(has(r.err, f.message)) << r.err;
            EXPECT_TRUE(has(r.err, "After Setup did not complete")) << r.err;
            EXPECT_EQ(r.out.rfind("Logfile saved as Z:\\x.log (" + drive.workHost("x.log") + ")\n", 0), 0u) << r.out;
            const std::string log = TempDrive::read(drive.workHost("x.log"));
            EXPECT_TRUE(has(log, "\r\n========================== Not Compared ==========================\r\n" +
                                     f.notCompared + "\r\n"))
                << log;
            if (!f.file.empty()) {
                EXPECT_FALSE(has(log, "Line from " + f.file) || has(log, "Line to " + f.file)) << log;
            }
            // The report gives the same line as kind, path and reason.
            const nlohmann::json report = nlohmann::json::parse(TempDrive::read(drive.workHost("x.json")));
            ASSERT_EQ(report.at("not_compared").size(), 1u);
            const nlohmann::json& item = report.at("not_compared")[0];
            EXPECT_EQ(item.at("kind"), f.folder ? "folder" : f.file.empty() ? "drive" : "watched_file");
            EXPECT_EQ(
                "\"" + item.at("windows").get<std::string>() + "\" (" + item.at("reason").get<std::string>() + ")",
                f.notCompared);
            const std::string windows = item.at("windows");
            EXPECT_EQ(item.at("host"), windows == "C:\\"   ? drive.root('C')
                                       : f.folder          ? drive.host(windows.substr(3, windows.size() - 4))
                                       : windows[0] == 'C' ? drive.host(windows.substr(3))
                                                           : drive.host(windows.substr(3), 'D'));
        };
        if (!f.unprivileged) {
            afterSetup();
        } else {
            // Root passes over permissions: the run goes where root has no power over the file's owner.
            const ChildRun child = assertIsolated(::geteuid() == 0 ? f.asRoot : Isolation::AsNobody, afterSetup);
            if (!child.ran) {
                skipped +=
                    std::string(f.name) + ": this machine cannot make the case, which " + child.skipReason + "\n";
                continue;
            }
            EXPECT_EQ(child.failures(), "");
            for (const std::string& path : {drive.host("W.INI"), drive.workHost("1.~kv")}) {
                ASSERT_EQ(::chown(path.c_str(), ::geteuid(), ::getegid()), 0);
                ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
            }
        }
        // Nothing of the set, no earlier log and no setting was lost; the set's record names the log.
        for (const auto& [name, bytes] : work) {
            if (std::find(f.changedByFault.begin(), f.changedByFault.end(), name) != f.changedByFault.end()) continue;
            if (name == "Uses.~kv") {
                EXPECT_TRUE(usedOnceMore(bytes, TempDrive::read(drive.workHost(name)), "Z:\\x.log"));
                continue;
            }
            EXPECT_EQ(TempDrive::read(drive.workHost(name)), bytes) << name;
        }
        EXPECT_EQ(TempDrive::read(drive.base() + "/config/Kavrel/Kavrel.conf"), settings);
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace
}  // namespace kavrel::test
