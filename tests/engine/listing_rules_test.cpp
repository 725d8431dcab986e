// SPDX-License-Identifier: GPL-3.0-or-later
// What the scanner lists of each folder: dot-folders entered or skipped, and Kavrel's own files in
// its working folder left out, on real temporary drives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/snapshot_set.h"
#include "image/disk_image.h"
#include "image/folder_scanner.h"
#include "platform/settings_store.h"
#include "support/image_lines.h"
#include "support/recording.h"
#include "support/temp_drive.h"
#include "support/text_lines.h"

namespace kavrel {
namespace {

using Strings = std::vector<std::string>;
using test::isHeaderLine;
using test::QuotedName;
using test::RecordingProgress;
using test::TempDrive;

// Each section of an image as its header path followed by its lines' quoted names.
Strings sections(const std::string& imageHost) {
    Strings out;
    for (const std::string& line : test::crlfLines(TempDrive::read(imageHost))) {
        if (line.empty()) continue;
        if (isHeaderLine(line))
            out.push_back(std::string(QuotedName(line)));
        else
            out.back() += " " + std::string(QuotedName(line));
    }
    return out;
}

TEST(ScanOptions, DotFoldersAreEnteredUnlessSkipped) {
    TempDrive drive;
    drive.file(".profile", "p");
    drive.file(".config/app/settings.ini", "x");
    drive.file(".git/HEAD", "h");
    drive.file("home/.local/share/tool.py", "t");
    drive.file("home/readme", "r");
    const struct {
        bool enter;
        Strings expected;
    } cases[] = {
        {true,
         {"C:\\ .config .git home .profile", "C:\\.config\\ app", "C:\\.config\\app\\ settings.ini", "C:\\.git\\ HEAD",
          "C:\\home\\ .local readme", "C:\\home\\.local\\ share", "C:\\home\\.local\\share\\ tool.py"}},
        {false, {"C:\\ home .profile", "C:\\home\\ readme"}},
    };
    for (const auto& c : cases) {
        ScanOptions options;
        options.enterDotFolders = c.enter;
        RecordingProgress progress;
        ASSERT_TRUE(WriteDiskImage("C:\\", "C.~kv", progress, progress, options).ok);
        EXPECT_EQ(sections(drive.workHost("C.~kv")), c.expected) << "enter " << c.enter;
    }
}

TEST(ScanOptions, FromTheSettings) {
    TempDrive drive;
    const struct {
        const char* stored;  // nullptr: not stored
        bool enter;
    } cases[] = {{nullptr, true},   {"enter", true}, {"skip", false}, {"SKIP", false},
                 {" Skip ", false}, {"", true},      {"no", true},    {"skipped", true}};
    for (const auto& c : cases) {
        platform::SettingsStore& store = drive.store();
        if (c.stored)
            EXPECT_TRUE(store.setValue("Options", "HiddenFolders", c.stored));
        else
            EXPECT_TRUE(store.removeKey("Options", "HiddenFolders"));
        AppState state;
        LoadAppState(state, store);
        EXPECT_EQ(ScanOptionsFor(state).enterDotFolders, c.enter) << (c.stored ? c.stored : "(none)");
    }
    {
        AppState state;
        LoadAppState(state, drive.store());
        EXPECT_EQ(state.ListCreatedContents, 0);
        EXPECT_TRUE(drive.store().setValue("Options", "ListCreatedContents", "1"));
        LoadAppState(state, drive.store());
        EXPECT_EQ(state.ListCreatedContents, 1);
    }
}

TEST(ScanOptions, OwnFilesAreTheSnapshotSetAndTheLogOfTheRun) {
    TempDrive drive;
    AppState state;
    state.WorkFolder = "Z:\\";
    const ScanOptions plain = ScanOptionsFor(state);
    EXPECT_EQ(plain.ownFolder, "Z:\\");
    Strings masks = SnapshotSetMasks();
    masks.push_back("*.undo-record");
    EXPECT_EQ(plain.ownMasks, masks);
    EXPECT_TRUE(plain.ownNames.empty());
    EXPECT_EQ(ScanOptionsFor(state, "new.log").ownNames, (Strings{"new.log"}));
    EXPECT_EQ(ScanOptionsFor(state, "new.log", "new.json").ownNames, (Strings{"new.log", "new.json"}));
    EXPECT_EQ(ScanOptionsFor(state, "Z:\\abs.log").ownNames, (Strings{"abs.log"}));
    // A log in another folder is not in the working folder.
    drive.dir("LOGS");
    EXPECT_TRUE(ScanOptionsFor(state, "C:\\LOGS\\x.log").ownNames.empty());
    EXPECT_TRUE(ScanOptionsFor(state, "SUB\\x.log").ownNames.empty());
}

TEST(ScanOptions, OwnFilesOfTheWorkingFolderAreLeftOutAndNothingElse) {
    TempDrive drive("C");
    // The work folder is drive Z: Kavrel's files, an earlier log, a name that differs in case only,
    // and a snapshot name in a subfolder, which is no file of Kavrel's.
    for (const char* name : {"C.~kv", "1.~kv", "Disktmp.~kv", "old.log", "c.~kv", "other.~kv"})
        drive.workFile(name, "x");
    std::filesystem::create_directory(drive.workHost("sub"));
    drive.workFile("sub/C.~kv", "x");

    ScanOptions own;
    own.ownFolder = "Z:\\";
    own.ownNames = {"C.~kv", "1.~kv", "Disktmp.~kv"};
    RecordingProgress progress;
    // The image being written is itself one of the own files, wherever its temporary name stands.
    ASSERT_TRUE(WriteDiskImage("Z:\\", "Disktmp.~kv", progress, progress, own).ok);
    EXPECT_EQ(sections(drive.workHost("Disktmp.~kv")),
              (Strings{"Z:\\ sub c.~kv old.log other.~kv", "Z:\\sub\\ C.~kv"}));
    // Without the rule every file is listed, the image under its own name, on any number of threads.
    for (unsigned threads : {1u, 2u, 8u}) {
        ScanOptions plain;
        plain.threads = threads;
        ASSERT_TRUE(WriteDiskImage("Z:\\", "Disktmp.~kv", progress, progress, plain).ok);
        EXPECT_EQ(sections(drive.workHost("Disktmp.~kv")),
                  (Strings{"Z:\\ sub 1.~kv C.~kv c.~kv Disktmp.~kv old.log other.~kv", "Z:\\sub\\ C.~kv"}))
            << threads << " threads";
    }
    // Every name of the snapshot set, whatever its letter case, and the temporary files of its
    // writes; the log of the run by its exact name.
    drive.workFile(".C.~kv.a1b2c3.part~", "x");
    drive.workFile("C.unlisted.~kv", "x");
    drive.workFile("notes.~kv.txt", "x");
    drive.workFile("run.log", "x");
    AppState state;
    state.WorkFolder = "Z:\\";
    ASSERT_TRUE(WriteDiskImage("Z:\\", "Disktmp.~kv", progress, progress, ScanOptionsFor(state, "run.log")).ok);
    EXPECT_EQ(sections(drive.workHost("Disktmp.~kv")), (Strings{"Z:\\ sub notes.~kv.txt old.log", "Z:\\sub\\ C.~kv"}));
    // The same folder reached through another drive is the same folder, and the scan says where in
    // the image it met it.
    platform::SettingsStore& store = drive.store();
    EXPECT_TRUE(store.setValue("Drives", "W", drive.workHost()));
    drive.remap();
    state.WorkFolder = "W:\\";
    const ScanResult scan = WriteDiskImage("Z:\\", "Disktmp.~kv", progress, progress, ScanOptionsFor(state));
    ASSERT_TRUE(scan.ok);
    EXPECT_EQ(sections(drive.workHost("Disktmp.~kv"))[0], "Z:\\ sub notes.~kv.txt old.log run.log");
    EXPECT_EQ(scan.ownFolder, "Z:\\");
}

}  // namespace
}  // namespace kavrel
