// SPDX-License-Identifier: GPL-3.0-or-later
// kavrel-cli undo and redo on a real temporary drive: the plan of each kind, the trees given back
// byte for byte, entries changed since After Setup left alone, a planted link not followed, a stop
// at every step finished or reversed, and moves across file systems.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_rig.h"
#include "core/app_state.h"
#include "ops/undo.h"
#include "ops/undo_record.h"
#include "platform/drives.h"
#include "platform/held_entries.h"
#include "support/isolation.h"
#include "support/temp_drive.h"

namespace kavrel::test {
namespace {

namespace fs = std::filesystem;

// Every entry below a host folder as lstat and the bytes tell it: kind, length, mode, owner, group,
// modified time in nanoseconds (folders' only when withFolderTimes), a link's target, a file's bytes.
std::map<std::string, std::string> treeState(const std::string& root, bool withFolderTimes = true) {
    std::map<std::string, std::string> out;
    if (!fs::exists(fs::symlink_status(root))) return out;
    // The root itself first ("" names it): a setup that adds an entry to it changes its times.
    std::vector<std::string> paths{root};
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        paths.push_back(it->path().string());
    for (const std::string& path : paths) {
        struct stat st {};
        ::lstat(path.c_str(), &st);
        const bool folder = S_ISDIR(st.st_mode);
        std::string text = std::string(folder                ? "d"
                                       : S_ISLNK(st.st_mode) ? "l"
                                                             : "f") +
                           " " + std::to_string(st.st_mode & 07777) + " " + std::to_string(st.st_uid) + ":" +
                           std::to_string(st.st_gid);
        if (!folder || withFolderTimes)
            text += " " + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        if (S_ISLNK(st.st_mode))
            text += " -> " + fs::read_symlink(path).string();
        else if (!folder)
            text += " [" + TempDrive::read(path) + "]";
        out[path.substr(root.size())] = text;
    }
    return out;
}

std::string diff(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    std::string text;
    for (const auto& [k, v] : a)
        if (!b.count(k) || b.at(k) != v) text += "- " + k + " " + v + "\n";
    for (const auto& [k, v] : b)
        if (!a.count(k) || a.at(k) != v) text += "+ " + k + " " + v + "\n";
    return text;
}

class CliUndo : public Cli {
protected:
    // Before Setup, a setup, After Setup "app": a file, a link and a created folder tree added, the
    // watched file modified, an unwatched one modified, a file and a folder removed.
    void setUp(bool listContents = true) {
        ASSERT_EQ(cli({"set", "Options", "Disks", "C"}).status, 0);
        ASSERT_EQ(cli({"set", "Options", "ListCreatedContents", listContents ? "1" : "0"}).status, 0);
        drive.file("etc/app.conf", "a=1\n");
        ASSERT_EQ(cli({"watch", "add", "C:\\etc\\app.conf"}).status, 0);
        drive.file("etc/mod", "m");
        drive.file("old/x", "x");
        drive.file("gone.txt", "g");
        drive.dir("usr/bin");
        ASSERT_EQ(cli({"before"}).status, 0);
        beforeSetup = treeState(drive.root());
        drive.file("usr/bin/tool", "#!/bin/sh\n");
        ::chmod(drive.host("usr/bin/tool").c_str(), 04755);
        drive.link("usr/bin/tl", "../share/app");
        drive.file("share/app/sub/data", "data");
        if (::geteuid() == 0) ::lchown(drive.host("share/app/sub/data").c_str(), 1234, 5678);
        drive.file("etc/app.conf", "a=2\nb=3\n");
        drive.file("etc/mod", "mm");
        drive.remove("gone.txt");
        drive.remove("old");
        ASSERT_EQ(cli({"--yes", "after", "app"}).status, 0);
        afterSetup = treeState(drive.root());
    }
    // The tree as a complete undo leaves it: the added entries gone, the watched file as before
    // (its mode and owner as After Setup left them), the rest as After Setup found it.
    std::map<std::string, std::string> undone() const {
        auto expected = treeState(drive.root(), false);
        for (auto it = expected.begin(); it != expected.end();)
            it = it->first.rfind("/share", 0) == 0 || it->first.rfind("/usr/bin/t", 0) == 0 ? expected.erase(it)
                                                                                            : std::next(it);
        return expected;
    }
    std::map<std::string, std::string> noTimes(std::map<std::string, std::string> tree) const {
        tree.erase("/etc/app.conf");  // written anew by the undo
        return tree;
    }
    std::map<std::string, std::string> beforeSetup, afterSetup;
};

TEST_F(CliUndo, ThePlanNamesEveryKindAndChangesNothing) {
    setUp();
    const auto workBefore = treeState(drive.workHost());
    const CliRun plan = cli({"undo", "app"});
    EXPECT_EQ(plan.status, 0) << plan.err;
    const std::string h = drive.root();
    for (const std::string& line :
         {"Remove        C:\\usr\\bin\\tool (" + h + "/usr/bin/tool)\n",
          std::string("Remove        C:\\usr\\bin\\tl ("), std::string("Remove        C:\\share\\app\\sub\\data ("),
          std::string("Remove folder C:\\share\\app\\sub ("), std::string("Remove folder C:\\share ("),
          std::string("Restore       C:\\etc\\app.conf ("),
          "Cannot undo   C:\\etc\\mod (" + h + "/etc/mod): modified: its former content was never kept\n",
          "Cannot undo   C:\\gone.txt (" + h + "/gone.txt): removed: its former content was never kept\n",
          "Cannot undo   C:\\old\\ (" + h + "/old): removed: what it held was never kept\n",
          "Cannot undo   C:\\old\\x (" + h + "/old/x): removed: its former content was never kept\n",
          std::string("Plan: 3 files to remove, 3 folders to remove, 1 file to restore, 4 changes that cannot be "
                      "undone, 0 entries left alone.\n")})
        EXPECT_TRUE(has(plan.out, line)) << line << "\n" << plan.out;
    // Files before the folders that hold them, the deepest folder first.
    EXPECT_LT(plan.out.find("sub\\data"), plan.out.find("Remove folder C:\\share\\app\\sub"));
    EXPECT_LT(plan.out.find("Remove folder C:\\share\\app\\sub"), plan.out.find("Remove folder C:\\share ("));
    EXPECT_FALSE(has(plan.out, "not named in the log")) << plan.out;
    EXPECT_EQ(treeState(drive.root()), afterSetup) << "the plan changes nothing";
    EXPECT_EQ(treeState(drive.workHost()), workBefore);

    const CliRun json = cli({"undo", "app", "--json"});
    EXPECT_EQ(json.status, 0) << json.err;
    const auto report = nlohmann::json::parse(work("app.undo.json"));
    EXPECT_EQ(report.at("format"), "kavrel-undo");
    EXPECT_EQ(report.at("counts").at("remove"), 3);
    EXPECT_EQ(report.at("plan")[0].at("action"), "remove");
    EXPECT_EQ(report.at("plan")[0].at("path").at("host"), h + "/share/app/sub/data");
}

// Without ListCreatedContents the log names the created folder alone: what it held is taken from the
// record that After Setup wrote, and said to be.
TEST_F(CliUndo, ACreatedFolderTheLogNamesAloneIsUndoneFromTheRecord) {
    setUp(false);
    const CliRun plan = cli({"undo", "app"});
    EXPECT_TRUE(has(plan.out, "Remove        C:\\share\\app\\sub\\data (" + drive.root() +
                                  "/share/app/sub/data): not named in the log: found by After Setup in a created "
                                  "folder the log names alone\n"))
        << plan.out;
    EXPECT_TRUE(has(plan.out, "Plan: 3 files to remove, 3 folders to remove")) << plan.out;
    EXPECT_EQ(cli({"undo", "app", "--apply"}).status, 1);
    EXPECT_EQ(diff(noTimes(treeState(drive.root(), false)), noTimes(undone())), "");
    EXPECT_EQ(cli({"redo", "app"}).status, 0);
    EXPECT_EQ(diff(treeState(drive.root()), afterSetup), "");
}

TEST_F(CliUndo, ApplyThenRedoGiveTheTreesBackByteForByte) {
    setUp();
    const CliRun apply = cli({"undo", "app", "--apply"});
    // The changes that cannot be undone are named, and make the status 1.
    EXPECT_EQ(apply.status, 1) << apply.err;
    EXPECT_TRUE(has(apply.err, "Not done: Cannot undo   C:\\etc\\mod (")) << apply.err;
    EXPECT_TRUE(has(apply.out, "Undone: 7 of 11 steps")) << apply.out;
    EXPECT_EQ(diff(noTimes(treeState(drive.root(), false)), noTimes(undone())), "");
    EXPECT_EQ(TempDrive::read(drive.host("etc/app.conf")), "a=1\n");
    EXPECT_EQ(afterSetup.at("/etc/app.conf").substr(0, 10), treeState(drive.root()).at("/etc/app.conf").substr(0, 10))
        << "mode and owner kept";
    // What went is in app.undo/, below its drive letter, as it stood.
    EXPECT_EQ(treeState(drive.workHost("app.undo/C/usr/bin")).at("/tool"), afterSetup.at("/usr/bin/tool"));
    EXPECT_EQ(treeState(drive.workHost("app.undo/C/share")).at("/app/sub/data"), afterSetup.at("/share/app/sub/data"));

    // A second apply finds it all done.
    EXPECT_TRUE(has(cli({"undo", "app", "--apply"}).out, "Undone: 7 of 7 steps"));
    const CliRun redo = cli({"redo", "app"});
    EXPECT_EQ(redo.status, 0) << redo.err;
    EXPECT_EQ(diff(treeState(drive.root()), afterSetup), "") << "content, mode, owner, times and links";
    EXPECT_FALSE(TempDrive::exists(drive.workHost("app.undo")));
    EXPECT_EQ(cli({"redo", "app"}).status, 1) << "nothing left to redo";
    // Given back, the setup can be undone again.
    EXPECT_TRUE(has(cli({"undo", "app"}).out, "0 entries left alone"));
}

TEST_F(CliUndo, WhatChangedSinceAfterSetupIsLeftAlone) {
    setUp();
    // Another file renamed over the tool, of its length, time, mode and owner.
    struct stat tool {};
    ::lstat(drive.host("usr/bin/tool").c_str(), &tool);
    drive.file("usr/bin/.new", "#!/bin/sh!");
    ::chmod(drive.host("usr/bin/.new").c_str(), tool.st_mode & 07777);
    const struct timespec times[2] = {tool.st_atim, tool.st_mtim};
    ::utimensat(AT_FDCWD, drive.host("usr/bin/.new").c_str(), times, 0);
    fs::rename(drive.host("usr/bin/.new"), drive.host("usr/bin/tool"));
    drive.remove("usr/bin/tl");
    drive.link("usr/bin/tl", "../share/apps");
    ::chmod(drive.host("share/app/sub/data").c_str(), 0600);
    drive.file("share/app/sub/extra", "not named by the log");
    drive.file("etc/app.conf", "a=3\nb=3\n");
    const auto changed = treeState(drive.root());

    const CliRun plan = cli({"undo", "app"});
    for (const std::string line :
         {"Left alone    C:\\usr\\bin\\tool (", "): changed since After Setup (another file stands under its name)\n",
          "Left alone    C:\\usr\\bin\\tl (", "): changed since After Setup (its length)\n",
          "Left alone    C:\\share\\app\\sub\\data (", "): changed since After Setup (its mode)\n",
          "Left alone    C:\\share\\app\\sub (",
          "): it holds C:\\share\\app\\sub\\extra, which the log does not name\n", "Left alone    C:\\share (",
          "): it holds C:\\share\\app, which is left alone\n", "Left alone    C:\\etc\\app.conf ("})
        EXPECT_TRUE(has(plan.out, line)) << line << "\n" << plan.out;
    EXPECT_TRUE(has(plan.out, "0 files to remove, 0 folders to remove, 0 files to restore")) << plan.out;
    EXPECT_EQ(cli({"undo", "app", "--apply"}).status, 1);
    EXPECT_EQ(diff(treeState(drive.root()), changed), "") << "nothing changed since is touched";
}

TEST_F(CliUndo, ALinkPlantedInPlaceOfACreatedFolderIsNotFollowed) {
    setUp();
    // The created folder's place now holds a link to a folder outside, of the same names.
    const std::string outside = drive.base() + "/outside";
    fs::create_directories(outside + "/app/sub");
    {
        FILE* f = std::fopen((outside + "/app/sub/data").c_str(), "w");
        std::fputs("data", f);
        std::fclose(f);
    }
    drive.remove("share");
    drive.link("share", outside);
    const auto outsideBefore = treeState(outside);
    const CliRun plan = cli({"undo", "app"});
    EXPECT_TRUE(has(plan.out, "A link stands at C:\\share, in place of a folder: it is not followed.")) << plan.out;
    const CliRun apply = cli({"undo", "app", "--apply"});
    EXPECT_EQ(apply.status, 1);
    EXPECT_EQ(diff(treeState(outside), outsideBefore), "") << "the folder outside stays as it was";
    EXPECT_TRUE(fs::is_symlink(drive.host("share")));
    EXPECT_FALSE(TempDrive::exists(drive.host("usr/bin/tool"))) << "the rest is undone";
}

TEST_F(CliUndo, AStopAtEveryStepIsFinishedByUndoOrReversedByRedo) {
    setUp();
    AppState state;
    LoadAppState(state, drive.store());
    state.WorkFolder = drive.workFolder();
    std::size_t steps = 0;
    ASSERT_TRUE(ApplyUndo(state, "app", {}, [&](std::size_t, std::size_t count, const std::string&) {
                    steps = count;
                    return false;
                }).stopped);
    ASSERT_EQ(cli({"redo", "app"}).status, 0);
    ASSERT_GT(steps, 5u);
    const auto finished = noTimes(undone());
    for (std::size_t stop = 0; stop <= steps; ++stop) {
        SCOPED_TRACE("stopped before step " + std::to_string(stop));
        for (const bool finish : {true, false}) {
            const UndoApplyResult cut = ApplyUndo(
                state, "app", {}, [&](std::size_t step, std::size_t, const std::string&) { return step < stop; });
            ASSERT_TRUE(cut.ok) << cut.error;
            if (finish) {
                const CliRun next = cli({"undo", "app", "--apply"});
                EXPECT_TRUE(has(next.out, "Undone: 7 of 7 steps")) << next.out << next.err;
                EXPECT_EQ(diff(noTimes(treeState(drive.root(), false)), finished), "");
            }
            const CliRun back = cli({"redo", "app"});
            EXPECT_EQ(back.status, 0) << back.err;
            EXPECT_EQ(diff(treeState(drive.root()), afterSetup), "");
        }
    }
}

// The work folder on one file system, the drive on another: every move copies, syncs and removes.
TEST_F(CliUndo, AMoveAcrossFileSystemsCopiesWholeAndLeavesNoTwoHalves) {
    const ChildRun run = assertIsolated(Isolation::OwnMounts, [&] {
        mountTmpfs(drive.root(), "4m");
        setUp();
        const CliRun apply = cli({"undo", "app", "--apply"});
        EXPECT_TRUE(has(apply.out, "Undone: 7 of 11 steps")) << apply.out << apply.err;
        EXPECT_EQ(diff(noTimes(treeState(drive.root(), false)), noTimes(undone())), "");
        EXPECT_EQ(treeState(drive.workHost("app.undo/C/usr/bin")).at("/tool"), afterSetup.at("/usr/bin/tool"));
        EXPECT_EQ(cli({"redo", "app"}).status, 0);
        EXPECT_EQ(diff(treeState(drive.root()), afterSetup), "");

        // Cut off between the copy and the removal: both halves stand whole. The next undo removes
        // the one on the drive; a redo the copy.
        for (const bool finish : {true, false}) {
            fs::create_directories(drive.workHost("app.undo/C/usr/bin"));
            AppState state;
            LoadAppState(state, drive.store());
            state.WorkFolder = drive.workFolder();
            // Up to the move of the tool: the restore and the moves before it in the manifest.
            const UndoApplyResult cut = ApplyUndo(
                state, "app", {},
                [&](std::size_t, std::size_t, const std::string& path) { return path != "C:\\usr\\bin\\tool"; });
            ASSERT_TRUE(cut.stopped) << cut.error;
            ASSERT_EQ(
                std::system(
                    ("cp -a " + drive.host("usr/bin/tool") + " " + drive.workHost("app.undo/C/usr/bin/")).c_str()),
                0);
            if (finish) {
                EXPECT_TRUE(has(cli({"undo", "app", "--apply"}).out, "Undone: 7 of 7 steps"));
                EXPECT_FALSE(TempDrive::exists(drive.host("usr/bin/tool")));
                EXPECT_EQ(treeState(drive.workHost("app.undo/C/usr/bin")).at("/tool"), afterSetup.at("/usr/bin/tool"));
            }
            EXPECT_EQ(cli({"redo", "app"}).status, 0);
            EXPECT_EQ(diff(treeState(drive.root()), afterSetup), "");
            EXPECT_FALSE(TempDrive::exists(drive.workHost("app.undo")));
        }
    });
    KAVREL_SKIP_UNLESS_RAN(run);
    EXPECT_EQ(run.failures(), "");
}

// A manifest line acts on the drives of the log alone: one added to it that names another drive
// moves nothing there, and the rest is given back.
TEST_F(CliUndo, AManifestLineOutsideTheLogsDrivesIsRefused) {
    setUp();
    ASSERT_EQ(cli({"undo", "app", "--apply"}).status, 1);
    const std::string other = drive.base() + "/other";
    fs::create_directories(other);
    ASSERT_EQ(cli({"drive", "set", "D", other}).status, 0);
    drive.remap();
    fs::create_directories(drive.workHost("app.undo/D"));
    drive.workFile("app.undo/D/planted", "planted");
    const auto planted = platform::entryState({"Z:\\", "app.undo\\D\\planted"});
    ASSERT_TRUE(planted && planted->kind == platform::EntryKind::File);
    std::string manifest = work("app.undo/manifest");
    manifest.insert(manifest.rfind("End\r\n"), "Move " + StateText(*planted) + " \"D:\\planted\"\r\n");
    drive.workFile("app.undo/manifest", manifest);
    const CliRun redo = cli({"redo", "app"});
    EXPECT_EQ(redo.status, 1);
    EXPECT_TRUE(has(redo.err, "D:\\planted (" + other + "/planted): its drive is not one of the drives of the log"))
        << redo.err;
    EXPECT_FALSE(TempDrive::exists(other + "/planted"));
    EXPECT_EQ(diff(treeState(drive.root()), afterSetup), "") << "the rest is given back";
}

// With the working folder on a watched drive, what an undo moved away is Kavrel's own: no later
// log names it.
TEST_F(CliUndo, WhatAnUndoMovedAwayIsNoChangeOfTheWorkFolder) {
    setUp();
    ASSERT_EQ(cli({"set", "Options", "Disks", "CZ"}).status, 0);
    ASSERT_EQ(cli({"--yes", "before"}).status, 0);
    ASSERT_EQ(cli({"undo", "app", "--apply"}).status, 1);
    ASSERT_TRUE(TempDrive::exists(drive.workHost("app.undo/C/usr/bin/tool")));
    ASSERT_EQ(cli({"--yes", "after", "second"}).status, 0);
    const std::string log = work("second.log");
    EXPECT_TRUE(has(log, "\"C:\\usr\\bin\\tool\"")) << "the undo is seen on drive C: " << log;
    EXPECT_FALSE(has(log, "app.undo")) << log;
}

TEST_F(CliUndo, ALogWithoutItsOwnRecordIsRefusedAndNothingIsTouched) {
    setUp();
    struct Case {
        std::string name;
        std::function<void()> make, unmake;
        std::string says;
        bool needsRoot = false;
    };
    const std::string record = work("app.undo-record"), log = work("app.log");
    const std::vector<Case> cases = {
        {"no record", [&] { fs::remove(drive.workHost("app.undo-record")); },
         [&] { drive.workFile("app.undo-record", record); }, "There is no record to undo app.log with"},
        {"log changed", [&] { drive.workFile("app.log", log + "\r\n"); }, [&] { drive.workFile("app.log", log); },
         "app.undo-record was written for another app.log"},
        {"damaged record", [&] { drive.workFile("app.undo-record", record.substr(0, record.size() - 5)); },
         [&] { drive.workFile("app.undo-record", record); }, "is damaged (line"},
        {"log of another user", [&] { ::chown(drive.workHost("app.log").c_str(), 65534, 65534); },
         [&] { ::chown(drive.workHost("app.log").c_str(), 0, 0); }, "owned by another user", true},
        {"record of another user", [&] { ::chown(drive.workHost("app.undo-record").c_str(), 65534, 65534); },
         [&] { ::chown(drive.workHost("app.undo-record").c_str(), 0, 0); }, "owned by another user", true},
        {"drive map changed",
         [&] {
             fs::create_directories(drive.base() + "/other");
             ASSERT_EQ(cli({"drive", "set", "C", drive.base() + "/other"}).status, 0);
         },
         [&] {
             ASSERT_EQ(cli({"drive", "set", "C", drive.root()}).status, 0);
         },
         "Drive C: is not the folder it was when the log was written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) continue;  // only root can give a file to another user
        c.make();
        for (const auto& args : {std::vector<std::string>{"undo", "app"}, {"undo", "app", "--apply"}}) {
            const CliRun r = cli(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(has(r.err, c.says)) << r.err;
        }
        EXPECT_EQ(diff(treeState(drive.root()), afterSetup), "");
        EXPECT_FALSE(TempDrive::exists(drive.workHost("app.undo")));
        c.unmake();
    }
    EXPECT_EQ(cli({"undo", "app"}).status, 0) << "each case put back";
}

}  // namespace
}  // namespace kavrel::test
