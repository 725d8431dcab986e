// SPDX-License-Identifier: GPL-3.0-or-later
// The snapshot set in the work folder: names, the completeness test, deletion, the file helpers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_state.h"
#include "core/snapshot_set.h"
#include "platform/drives.h"
#include "platform/file_system.h"
#include "support/temp_drive.h"

namespace kavrel {
namespace {

using test::TempDrive;

// True when a name of the work folder matches one of SnapshotSetMasks (letter case ignored), as the
// scanner matches the names it leaves out of the image.
bool IsSnapshotSetName(std::string_view name) {
    for (const std::string& mask : SnapshotSetMasks())
        if (platform::matchesMask(name, mask)) return true;
    return false;
}

// Builds the state by hand, with no settings read and no file made, so each test decides what lies
// on the drive. Every letter of disks stands for one drive: "CD" calls for "C.~kv" and "D.~kv".
AppState workState(const TempDrive& drive, const std::string& disks, int watched) {
    AppState state;
    state.WorkFolder = drive.workFolder();
    state.Disks = disks;
    // Counted from 1 because the copies are: the first entry pairs with "1.~kv", the second with
    // "2.~kv".
    for (int i = 1; i <= watched; ++i) state.ScanFiles.push_back("C:\\WATCHED" + std::to_string(i) + ".INI");
    return state;
}

// The content matters just to tests that read it back or want an empty file; for the others it is
// enough that the file exists.
void put(const TempDrive& drive, const std::string& name, const std::string& content = "x") {
    drive.workFile(name, content);
}

TEST(SnapshotNames, ImagesAndCopies) {
    EXPECT_EQ(DiskImageName('C'), "C.~kv");
    EXPECT_EQ(CopyName(1), "1.~kv");
    EXPECT_EQ(CopyName(12), "12.~kv");
    EXPECT_STREQ(kTempImageName, "Disktmp.~kv");
}

TEST(SnapshotNames, EveryNameOfTheSetIsKnownAsOne) {
    // The last two are temporary names of a write: a dot, the final name, six letters or digits,
    // then ".part~".
    for (const char* name : {"C.~kv", "c.~KV", "12.~kv", "Disktmp.~kv", "C.unlisted.~kv", "Disktmp.unlisted.~kv",
                             "C.mounts.~kv", ".C.~kv.a1B2c3.part~", ".Disktmp.~kv.zzzzzz.part~"})
        EXPECT_TRUE(IsSnapshotSetName(name)) << name;
    // Near misses: a temporary name without its six characters, one whose final name is a log, and
    // "~kv" with no dot before it.
    for (const char* name : {"C.kv", "new.log", "C.~kv.bak", ".C.~kv.part~", ".x.log.a1B2c3.part~", "~kv"})
        EXPECT_FALSE(IsSnapshotSetName(name)) << name;
}

// The names that a commit record may name: those of the files of a set, exactly.
TEST(SnapshotNames, ACommitNamesOnlyFilesOfTheSet) {
    // A drive letter must be a capital, and a copy number runs from 1 to 99999 with no leading
    // zero.
    const std::vector<std::string> names = {"C.~kv",     "Z.~kv",      "C.unlisted.~kv", "1.~kv",        "12.~kv",
                                            "99999.~kv", "Copies.~kv", "Uses.~kv",       "C.mounts.~kv", "C.zone.~kv"};
    // Stricter than the masks: "c.~kv" and "Disktmp.~kv" match a mask but are refused here. Any
    // folder or drive part is refused too, so that a name in a commit record cannot lead out of
    // the work folder. "0", "01" and "100000" stand just outside the range of copy numbers, and a
    // space at either end is not trimmed.
    const std::vector<std::string> others = {"..\\victim\\target.txt",
                                             "..\\C.~kv",
                                             "Z:\\C.~kv",
                                             "\\C.~kv",
                                             "SUB\\C.~kv",
                                             "C:C.~kv",
                                             "\\\\localhost\\etc\\passwd",
                                             "c.~kv",
                                             "CD.~kv",
                                             "0.~kv",
                                             "01.~kv",
                                             "100000.~kv",
                                             ".~kv",
                                             "Disktmp.~kv",
                                             "Commit.~kv",
                                             "new-C.~kv",
                                             ".C.~kv.a1B2c3.part~",
                                             " C.~kv",
                                             "C.~kv ",
                                             "x.log",
                                             ""};
    for (const std::string& name : names) EXPECT_TRUE(IsSetFileName(name)) << name;
    for (const std::string& name : others) EXPECT_FALSE(IsSetFileName(name)) << name;
}

// An empty path becomes a lone backslash, not an empty string, so callers that mean "no folder"
// must test for it first.
TEST(AddBackslash, AddsOneWhereNoneIs) {
    EXPECT_EQ(AddBackslash("C:\\"), "C:\\");
    EXPECT_EQ(AddBackslash("C:\\TEMP"), "C:\\TEMP\\");
    EXPECT_EQ(AddBackslash(""), "\\");
    EXPECT_EQ(AddBackslash("C:"), "C:\\");
}

// The two folders differ in their ending: "C:\KAVREL" needs a backslash before the name, while
// "Z:\" must not get a second one.
TEST(InWorkFolder, ResolvesAgainstTheWorkFolder) {
    AppState state;
    state.WorkFolder = "C:\\KAVREL";
    EXPECT_EQ(InWorkFolder(state, "C.~kv"), "C:\\KAVREL\\C.~kv");
    state.WorkFolder = "Z:\\";
    EXPECT_EQ(InWorkFolder(state, "new.log"), "Z:\\new.log");
}

TEST(SnapshotsExist, EveryImageAndEveryCopyIsNeeded) {
    TempDrive drive;
    // Calls for three files: "C.~kv", "D.~kv" and "1.~kv". They are put one after another, and the
    // answer must stay false until the last is there.
    AppState state = workState(drive, "CD", 1);
    EXPECT_FALSE(SnapshotsExist(state));
    put(drive, "C.~kv");
    put(drive, "1.~kv");
    EXPECT_FALSE(SnapshotsExist(state));  // "D.~kv" is missing
    put(drive, "D.~kv");
    EXPECT_TRUE(SnapshotsExist(state));

    state.ScanFiles.push_back("C:\\SECOND.INI");  // a second watched file needs "2.~kv"
    EXPECT_FALSE(SnapshotsExist(state));
    put(drive, "2.~kv", "");  // an empty copy is a copy
    EXPECT_TRUE(SnapshotsExist(state));

    // Names are resolved against the work folder, not the current folder.
    ASSERT_TRUE(platform::makeCurrent("C:\\"));
    EXPECT_TRUE(SnapshotsExist(state));
}

TEST(SnapshotsExist, NothingCalledForIsComplete) {
    TempDrive drive;
    // With no drives and no watched files there is nothing to miss, so even an empty work folder
    // counts as complete. A caller cannot take true to mean that a snapshot was made.
    EXPECT_TRUE(SnapshotsExist(workState(drive, "", 0)));
}

TEST(SnapshotsExist, OnlyARegularFileIsAFileOfTheSet) {
    TempDrive drive;
    // The target of the link "F.~kv" below. The link is relative, so it resolves within the work
    // folder.
    put(drive, "real", "image");
    ASSERT_EQ(::mkdir(drive.workHost("C.~kv").c_str(), 0755), 0);      // a folder
    ASSERT_EQ(::symlink("gone", drive.workHost("D.~kv").c_str()), 0);  // a link to nothing
    // Opening a pipe for reading waits for a writer, so a check that simply opened the file could
    // hang here.
    ASSERT_EQ(::mkfifo(drive.workHost("E.~kv").c_str(), 0600), 0);     // a pipe
    ASSERT_EQ(::symlink("real", drive.workHost("F.~kv").c_str()), 0);  // a link to a file
    // One drive at a time, so that a wrong answer for one kind of file is not hidden by a right
    // one for another.
    for (const char* disks : {"C", "D", "E"}) EXPECT_FALSE(SnapshotsExist(workState(drive, disks, 0))) << disks;
    EXPECT_TRUE(SnapshotsExist(workState(drive, "F", 0)));
}

TEST(SnapshotsExist, WithARecordEachWatchedFileNeedsTheCopyTakenOfItsPath) {
    TempDrive drive;
    AppState state = workState(drive, "C", 0);
    put(drive, "C.~kv");
    // Copies 1 to 3 stay in place through all the cases and "4.~kv" is never made, so the outcome
    // turns on the record and the watched list alone.
    for (const char* copy : {"1.~kv", "2.~kv", "3.~kv"}) put(drive, copy);
    const std::string a = "C:\\A.INI", b = "C:\\B B.INI", c = "C:\\C.INI";
    struct Case {
        const char* what;
        std::string record;  // "" for none
        std::vector<std::string> watched;
        bool complete;
    };
    // The number ends at the first space and the path runs to the end of the line, so "C:\B B.INI"
    // keeps its own space.
    const std::string abc = "1 " + a + "\r\n2 " + b + "\r\n3 " + c + "\r\n";
    // A path is looked up in the record, and the number found there names the copy that must
    // exist; 0 means that none was taken. In "one replaced by another at its place" three files
    // are watched and three copies exist, so counting would pass it: it fails because "C:\BB.INI"
    // has no entry. A damaged record fails the whole set, though the line of the watched file is
    // sound.
    const Case cases[] = {
        {"the list of Before Setup", abc, {a, b, c}, true},
        {"one removed", abc, {a, c}, true},
        {"places changed", abc, {c, a}, true},
        {"one added", abc, {a, "C:\\AA.INI", b, c}, false},
        {"one replaced by another at its place", abc, {a, "C:\\BB.INI", c}, false},
        {"a file not found at Before Setup", "1 " + a + "\r\n0 " + b + "\r\n", {a, b}, false},
        {"its copy gone", "1 " + a + "\r\n4 " + b + "\r\n", {a, b}, false},
        {"the gone copy's file no longer watched", "1 " + a + "\r\n4 " + b + "\r\n", {a}, true},
        {"a record that is damaged", "1 " + a + "\r\nx " + b + "\r\n", {a}, false},
        // A set of an older version: copy n is of entry n, whatever its path.
        {"no record, as many copies", "", {c, b, a}, true},
        {"no record, one more watched", "", {a, b, c, "C:\\D.INI"}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string record = drive.workHost(kCopiesRecordName);
        // Clears the record of the case before, or the cases without one would be judged by it.
        // Removing a file that is not there is no error.
        std::filesystem::remove(record);
        if (!k.record.empty()) put(drive, kCopiesRecordName, k.record);
        state.ScanFiles = k.watched;
        EXPECT_EQ(SnapshotsExist(state), k.complete);
    }
}

TEST(CopiesRecord, WrittenAndReadBack) {
    TempDrive drive;
    const AppState state = workState(drive, "C", 0);
    EXPECT_EQ(ReadCopiesRecord(state).state, CopiesRecord::State::Absent);
    // Numbers out of order, a 0 and an empty path: the record must keep the entries as given,
    // neither sorting nor dropping any.
    const std::vector<CopiesRecord::Entry> entries = {{2, "C:\\A B\\X.INI"}, {0, "C:\\GONE.INI"}, {12, ""}};
    std::string error;
    ASSERT_TRUE(WriteCopiesRecord(state, kCopiesRecordName, entries, &error)) << error;
    EXPECT_EQ(drive.read(drive.workHost(kCopiesRecordName)), "2 C:\\A B\\X.INI\r\n0 C:\\GONE.INI\r\n12 \r\n");
    const CopiesRecord record = ReadCopiesRecord(state);
    // Fatal on failure, as is the size check, because the entries are indexed below.
    ASSERT_EQ(record.state, CopiesRecord::State::Read) << record.error;
    ASSERT_EQ(record.entries.size(), 3U);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(record.entries[i].number, entries[i].number);
        EXPECT_EQ(record.entries[i].path, entries[i].path);
    }
    // The result points into the record's own entries, so it is valid only as long as the record
    // is.
    EXPECT_EQ(record.find("C:\\GONE.INI"), &record.entries[1]);
    EXPECT_EQ(record.find("c:\\gone.ini"), nullptr);  // paths match exactly, as the lists do
    // In turn: no space after the number, no number, a letter within the number, and six digits
    // where five are the most.
    for (const char* damaged : {"2C:\\X.INI\r\n", " C:\\X.INI\r\n", "1x C:\\X.INI\r\n", "123456 C:\\X\r\n"}) {
        put(drive, kCopiesRecordName, damaged);
        const CopiesRecord read = ReadCopiesRecord(state);
        EXPECT_EQ(read.state, CopiesRecord::State::Unreadable) << damaged;
        // No entries are handed out from a damaged record, not even those that could be read.
        EXPECT_TRUE(read.entries.empty());
        EXPECT_NE(read.error.find(kCopiesRecordName), std::string::npos) << read.error;
    }
    EXPECT_TRUE(IsSnapshotSetName(kCopiesRecordName));
    // The record is covered under its temporary name as well, so a scan of the work folder leaves
    // it out even while it is being written.
    EXPECT_TRUE(IsSnapshotSetName(StagedName(kCopiesRecordName)));
}

TEST(FileExists, OnlyForAFileWhoseLengthCanBeRead) {
    TempDrive drive;
    drive.file("AUTOEXEC.BAT", "echo");
    drive.file("EMPTY.TXT");
    drive.dir("DOS");
    EXPECT_TRUE(FileExists("C:\\AUTOEXEC.BAT"));
    EXPECT_TRUE(FileExists("C:\\EMPTY.TXT"));
    EXPECT_FALSE(FileExists("C:\\DOS"));
    EXPECT_FALSE(FileExists("C:\\DOS\\"));
    EXPECT_FALSE(FileExists("C:\\"));
    EXPECT_FALSE(FileExists("C:\\MISSING.TXT"));
    EXPECT_FALSE(FileExists("C:\\NO\\SUCH\\FOLDER.TXT"));
    // A drive that is not defined gives false like any missing file, so callers need not check the
    // drive first.
    EXPECT_FALSE(FileExists("Q:\\NOT A DRIVE.TXT"));
    EXPECT_FALSE(FileExists(""));
}

TEST(DeleteSnapshotSet, RemovesEveryWorkingFileAndNothingElse) {
    TempDrive drive;
    const AppState state = workState(drive, "C", 1);
    DeleteSnapshotSet(state);  // nothing there: nothing happens
    // "D.~kv" belongs to no drive of this state, yet it must go: deletion follows the names, not
    // the lists in the state. "C.~kv" and "c.~KV" are two files on a host that tells letter case
    // apart, and both must go.
    for (const char* name : {"C.~kv", "D.~kv", "1.~kv", "Disktmp.~kv", "c.~KV"}) put(drive, name);
    // Each misses the pattern by a little: a longer extension, no tilde, no dot before it.
    for (const char* name : {"new.log", "C.~kvx", "C.kv", "keep~kv"}) put(drive, name);
    DeleteSnapshotSet(state);
    for (const char* name : {"C.~kv", "D.~kv", "1.~kv", "Disktmp.~kv", "c.~KV"})
        EXPECT_FALSE(TempDrive::exists(drive.workHost(name))) << name;
    for (const char* name : {"new.log", "C.~kvx", "C.kv", "keep~kv"})
        EXPECT_TRUE(TempDrive::exists(drive.workHost(name))) << name;
    EXPECT_FALSE(SnapshotsExist(state));
}

}  // namespace
}  // namespace kavrel
