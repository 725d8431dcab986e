// SPDX-License-Identifier: GPL-3.0-or-later
// The whole cycle on temporary drives: settings in the real store, Before Setup, a "setup program"
// that changes the tree and a watched file, After Setup, and the exact text of the log.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/app_state.h"
#include "core/snapshot_set.h"
#include "ops_rig.h"
#include "support/text_lines.h"

namespace kavrel::test {
namespace {

TEST(Cycle, BeforeSetupChangesAfterSetupGiveTheExactLog) {
    OpsRig rig;
    TempDrive& d = rig.drive;
    platform::SettingsStore& store = d.store();
    EXPECT_TRUE(store.setValue("Options", "Disks", "C"));
    EXPECT_TRUE(store.setValue("Options", "KeepFiles", "0"));
    EXPECT_TRUE(store.setValue("Options", "Editor", "my-editor --new"));
    EXPECT_TRUE(store.setValue("Options", "HiddenFolders", "skip"));
    // A list is stored as its length under Items and its entries under the keys from 1 on.
    EXPECT_TRUE(store.setValue("ScanFiles", "Items", "1"));
    EXPECT_TRUE(store.setValue("ScanFiles", "1", "C:\\CONFIG.SYS"));
    EXPECT_TRUE(store.setValue("IgnoreFolders", "Items", "1"));
    EXPECT_TRUE(store.setValue("IgnoreFolders", "1", "C:\\TEMP\\"));
    EXPECT_TRUE(store.setValue("IgnoreFiles", "Items", "1"));
    EXPECT_TRUE(store.setValue("IgnoreFiles", "1", "C:\\AUTOEXEC.BAT"));
    // The settings reach the operations only through the state, so it is loaded after the last
    // setValue.
    store.reload();
    LoadAppState(rig.state, store);
    // The later checks rest on these two values: with the work folder on Z:, outside the watched
    // drive C, the log holds nothing from it, and KeepFiles 0 is what clears the set at the end.
    ASSERT_EQ(rig.state.WorkFolder, "Z:\\");
    ASSERT_EQ(rig.state.KeepFiles, 0);

    // These are 11 lines, the empty one included; the line numbers expected in the log follow from
    // their places here.
    std::vector<std::string> config = {
        "DEVICE=C:\\DOS\\HIMEM.SYS", "BUFFERS=20", "FILES=30", "",           "BREAK=ON", "LASTDRIVE=Z", "STACKS=9,256",
        "SHELL=C:\\COMMAND.COM",     "DOS=HIGH",   "FCBS=4",   "COUNTRY=049"};
    d.file("CONFIG.SYS", crlfText(config));
    d.file("AUTOEXEC.BAT", "PROMPT $P$G\r\n");
    d.file("WINDOWS/SYSTEM/OLD.DLL", "dll");
    d.file("OLD/a.txt", "a");
    d.file("OLD/B.TXT", "b");
    // TEMP and .cache exist before the snapshot, so neither could count as a new folder; what is
    // tested is that the files put into them later stay out of the log.
    d.dir("TEMP");
    d.dir(".cache");
    // With one fixed time in the past, a file that is written again later differs in its time too,
    // however fast the test runs.
    for (const char* f : {"CONFIG.SYS", "AUTOEXEC.BAT", "WINDOWS/SYSTEM/OLD.DLL", "OLD/a.txt", "OLD/B.TXT"})
        d.touch(f, 977404800);  // 2000-12-21

    Operations operations(rig.ctx);
    ASSERT_EQ(operations.takeSnapshot().outcome, Outcome::Done);
    EXPECT_TRUE(rig.prompts.calls.empty());
    // 1.~kv is the copy of the first watched file and C.~kv the image of drive C. The names sort
    // by character code, which puts "C.zone" before "C.~kv".
    EXPECT_EQ(rig.workFiles(), (std::vector<std::string>{"1.~kv", "C.zone.~kv", "C.~kv", "Copies.~kv", "Uses.~kv"}));
    EXPECT_TRUE(rig.window.after);

    // What the setup program does.
    d.file("NEWAPP/NEWAPP.SYS", "sys");
    config[2] = "FILES=40";
    config.push_back("DEVICE=C:\\NEWAPP\\NEWAPP.SYS");
    d.file("CONFIG.SYS", crlfText(config));
    // This folder existed before, so the file is listed as added. NEWAPP.SYS lies in a new folder,
    // and without ListCreatedContents only that folder is named.
    d.file("WINDOWS/SYSTEM/NEWAPP.DLL", "new dll");
    // A removed folder is treated differently from a created one: the log names it and also both
    // files that were in it.
    d.remove("OLD");
    d.file("TEMP/SETUP.TMP", "ignored folder");
    d.file("AUTOEXEC.BAT", "PROMPT $P$G\r\nSET NEWAPP=1\r\n");  // ignored file: no "MF"
    d.file(".cache/x", "hidden folder");

    // The reset clears the recorded calls and the script, so that only the prompts of After Setup
    // are served and recorded from here on.
    rig.prompts = {};
    rig.prompts.inputs = {"newapp"};
    rig.prompts.answers = {Answer::Yes};
    const OperationResult result = operations.makeLogFile();
    EXPECT_EQ(result.outcome, Outcome::Done) << result.error;
    EXPECT_EQ(result.logName, "newapp.log");

    // The first line can be compared only because the rig supplies a fixed date and time.
    // CONFIG.SYS appears as a modified file and again with its lines, the removed ones before the
    // added ones.
    EXPECT_EQ(rig.work("newapp.log"), crlfText({"newapp.log created on Thursday, December 21, 2000 at 14:05",
                                                "",
                                                "===================== Created New Directory ======================",
                                                "\"C:\\NEWAPP\\\"",
                                                "",
                                                "========================= Modified File ==========================",
                                                "\"C:\\CONFIG.SYS\"",
                                                "",
                                                "========================= Added New File =========================",
                                                "\"C:\\WINDOWS\\SYSTEM\\NEWAPP.DLL\"",
                                                "",
                                                "======================= Removed Directory ========================",
                                                "\"C:\\OLD\\\"",
                                                "",
                                                "========================== Removed File ==========================",
                                                "\"C:\\OLD\\a.txt\"",
                                                "\"C:\\OLD\\B.TXT\"",
                                                "",
                                                "================ Removed Line from C:\\CONFIG.SYS =================",
                                                "  3  FILES=30",
                                                "",
                                                "================== Added Line to C:\\CONFIG.SYS ===================",
                                                "  3  FILES=40",
                                                " 12  DEVICE=C:\\NEWAPP\\NEWAPP.SYS"}));

    // KeepFiles 0: the set is gone and After Setup is disabled; the editor got the log.
    EXPECT_EQ(rig.workFiles(), (std::vector<std::string>{"newapp.log", "newapp.undo-record"}));
    EXPECT_FALSE(rig.window.after);
    EXPECT_FALSE(SnapshotsExist(rig.state));
    // The count is asserted because the next two lines read the first start.
    ASSERT_EQ(rig.starter.starts.size(), 1u);
    // The command line from the settings is passed on whole, with its own option, and the log name
    // goes separately as the argument.
    EXPECT_EQ(rig.starter.starts[0].commandLine, "my-editor --new");
    EXPECT_EQ(rig.starter.starts[0].argument, "newapp.log");
    // The rig's counter is not reset between the operations, so this is the number for the whole
    // cycle.
    EXPECT_EQ(rig.pump.dispatches, 1);
    EXPECT_EQ(rig.progress.events.back(), "normal");
}

// The working folder on a watched drive, a setup that writes into a dot-folder and into nested new
// folders: the log names every new file when asked, and never a file of Kavrel's own.
TEST(Cycle, WorkFolderOnAWatchedDriveAndCreatedFoldersWithTheirFiles) {
    const struct {
        bool listContents;
        bool skipDotFolders;
    } cases[] = {{false, false}, {true, false}, {true, true}};
    for (const auto& [listContents, skipDotFolders] : cases) {
        SCOPED_TRACE(std::string(listContents ? "ListCreatedContents 1" : "ListCreatedContents 0") +
                     (skipDotFolders ? ", HiddenFolders skip" : ""));
        // A new rig for each case keeps the files, settings and snapshots of one from reaching the
        // next.
        OpsRig rig;
        TempDrive& d = rig.drive;
        platform::SettingsStore& store = d.store();
        // Z: holds the work folder, so the second listing comes upon the snapshot files that the
        // program itself has written there.
        EXPECT_TRUE(store.setValue("Options", "Disks", "CZ"));
        // Where an option is off it is left unset rather than written as 0, so these cases also
        // check the default.
        if (listContents) {
            EXPECT_TRUE(store.setValue("Options", "ListCreatedContents", "1"));
        }
        if (skipDotFolders) {
            EXPECT_TRUE(store.setValue("Options", "HiddenFolders", "skip"));
        }
        EXPECT_TRUE(store.setValue("ScanFiles", "Items", "1"));
        EXPECT_TRUE(store.setValue("ScanFiles", "1", "C:\\etc\\hosts"));
        store.reload();
        LoadAppState(rig.state, store);
        d.file("etc/hosts", "127.0.0.1 localhost\r\n");
        // .config and opt are there before the snapshot, so only the newapp folders inside them
        // count as created.
        d.file(".config/old.ini", "o");
        d.dir("opt");
        // first.log is in both listings and must not be reported; mid.log, written after the
        // snapshot, must be, although it lies in the work folder.
        rig.writeWork("first.log", "an earlier log");

        Operations operations(rig.ctx);
        ASSERT_EQ(operations.takeSnapshot().outcome, Outcome::Done);
        d.file(".config/newapp/app.ini", "a");
        d.file(".config/old.ini", "changed");
        d.file("opt/newapp/bin/tool", "t");
        d.file("opt/newapp/share/doc/README", "r");
        d.file("etc/hosts", "127.0.0.1 localhost\r\n10.0.0.1 newapp\r\n");
        rig.writeWork("mid.log", "a log written by the setup's time");

        rig.prompts = {};
        rig.prompts.inputs = {"newapp"};
        rig.prompts.answers = {Answer::No};
        ASSERT_EQ(operations.makeLogFile().outcome, Outcome::Done);
        std::vector<std::string> added = {"\"Z:\\mid.log\""};
        // The files on C: come before the one on Z:, so they are inserted in front. mid.log lies
        // in no new folder and is expected whatever the option says.
        if (listContents)
            added.insert(added.begin(), {"\"C:\\.config\\newapp\\app.ini\"", "\"C:\\opt\\newapp\\bin\\tool\"",
                                         "\"C:\\opt\\newapp\\share\\doc\\README\""});
        // New folders are named down to the innermost one in each case, parents first;
        // ListCreatedContents decides only about the files in them.
        std::vector<std::string> expected = {"newapp.log created on Thursday, December 21, 2000 at 14:05",
                                             "",
                                             "===================== Created New Directory ======================",
                                             "\"C:\\.config\\newapp\\\"",
                                             "\"C:\\opt\\newapp\\\"",
                                             "\"C:\\opt\\newapp\\bin\\\"",
                                             "\"C:\\opt\\newapp\\share\\\"",
                                             "\"C:\\opt\\newapp\\share\\doc\\\"",
                                             "",
                                             "========================= Modified File ==========================",
                                             "\"C:\\.config\\old.ini\"",
                                             "\"C:\\etc\\hosts\"",
                                             "",
                                             "========================= Added New File ========================="};
        expected.insert(expected.end(), added.begin(), added.end());
        expected.insert(
            expected.end(),
            {"", "=================== Added Line to C:\\etc\\hosts ===================", "  2  10.0.0.1 newapp"});
        // Skipped, a dot-folder is in neither listing: nothing in it is created, modified or added.
        if (skipDotFolders)
            expected.erase(
                std::remove_if(expected.begin(), expected.end(),
                               [](const std::string& line) { return line.find("\\.config\\") != std::string::npos; }),
                expected.end());
        // Dropping the .config lines leaves no heading without an entry: opt\newapp, etc\hosts and
        // the tool file still stand under theirs.
        EXPECT_EQ(crlfLines(rig.work("newapp.log")), expected);
        // KeepFiles is not set here and the set stays after the log is written. None of its files,
        // nor newapp.log or the undo record, is among the added files expected above.
        EXPECT_EQ(rig.workFiles(),
                  (std::vector<std::string>{"1.~kv", "C.zone.~kv", "C.~kv", "Copies.~kv", "Uses.~kv", "Z.zone.~kv",
                                            "Z.~kv", "first.log", "mid.log", "newapp.log", "newapp.undo-record"}));
    }
}

}  // namespace
}  // namespace kavrel::test
