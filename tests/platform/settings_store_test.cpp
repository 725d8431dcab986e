// SPDX-License-Identifier: GPL-3.0-or-later
// The settings store on a real file: values read back, the XDG location, a second process,
// hand-edited and damaged files, and a file that cannot be written.
#include "platform/settings_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "support/isolation.h"
#include "support/temp_drive.h"

namespace kavrel::platform {
namespace {

using test::TempDrive;

// Writes raw bytes to disk without going through the store, so a test can set up content the store
// itself would not produce. Binary mode and truncation leave exactly the given bytes. Only the
// file is created, so its folder has to exist beforehand.
void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

TEST(SettingsStore, ValuesReachTheDiskAndAreReadBack) {
    TempDrive drive;
    // The test itself creates no "store" folder, so the first setValue below also depends on the
    // folder being made on demand.
    const std::string file = drive.base() + "/store/Kavrel.conf";
    {
        SettingsStore store(file);
        // The third argument is only a fallback for this one read. The contains check that follows
        // shows that asking with a fallback does not create the key.
        EXPECT_EQ(store.value("Options", "Editor", "xdg-open"), "xdg-open");
        EXPECT_FALSE(store.contains("Options", "Editor"));
        ASSERT_TRUE(store.setValue("Options", "Editor", "gedit --new-window")) << store.error();
        // Comma, semicolon, quotes and equals sign can all carry meaning in a settings file, and
        // the last two bytes are one non-ASCII UTF-8 character. The value has to come back
        // unchanged, which needs escaping on the way out and unescaping on the way in.
        ASSERT_TRUE(store.setValue("Options", "Text", "a, b; \"c\" = d \xC3\xA9"));
        ASSERT_TRUE(store.setValue("ScanFiles", "File1", "C:\\AUTOEXEC.BAT"));
        ASSERT_TRUE(store.setValue("ScanFiles", "Count", "1"));
        ASSERT_TRUE(store.setValue("General", "Key", "in a section named General"));
        ASSERT_TRUE(store.setValues("IgnoreFiles", {{"1", "C:\\WIN.INI"}, {"2", "x = y, z"}, {"Items", "2"}}));
        EXPECT_TRUE(store.error().empty());
    }
    SettingsStore store(file);  // what a second process sees
    EXPECT_EQ(store.value("IgnoreFiles", "1"), "C:\\WIN.INI");
    EXPECT_EQ(store.value("IgnoreFiles", "2"), "x = y, z");
    EXPECT_EQ(store.value("IgnoreFiles", "Items"), "2");
    // Removed only after its three entries were read back. The section list checked below must
    // then lack IgnoreFiles altogether, not show it as an empty section.
    ASSERT_TRUE(store.removeSection("IgnoreFiles"));
    EXPECT_EQ(store.value("Options", "Editor"), "gedit --new-window");
    EXPECT_EQ(store.value("Options", "Text"), "a, b; \"c\" = d \xC3\xA9");
    EXPECT_EQ(store.value("ScanFiles", "File1"), "C:\\AUTOEXEC.BAT");
    EXPECT_EQ(store.value("General", "Key"), "in a section named General");
    auto sections = store.sections();
    // Sorted because this test does not depend on the order in which sections and keys are
    // returned.
    std::sort(sections.begin(), sections.end());
    EXPECT_EQ(sections, (std::vector<std::string>{"General", "Options", "ScanFiles"}));
    auto keys = store.keys("ScanFiles");
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"Count", "File1"}));

    ASSERT_TRUE(store.removeKey("Options", "Text"));
    ASSERT_TRUE(store.removeSection("ScanFiles"));
    // Built after the two removals, so what it sees comes from the file and not from the memory of
    // the first store.
    SettingsStore other(file);
    EXPECT_FALSE(other.contains("Options", "Text"));
    EXPECT_TRUE(other.keys("ScanFiles").empty());
    EXPECT_EQ(other.value("Options", "Editor"), "gedit --new-window");

    ASSERT_TRUE(store.removeAll());
    // Reloading makes the store read the file again, so an empty section list means the entries
    // are gone from disk and not merely from memory.
    store.reload();
    EXPECT_TRUE(store.sections().empty());
    other.reload();
    EXPECT_TRUE(SettingsStore(file).sections().empty());
}

TEST(SettingsStore, TextThatIsNotUtf8IsRefusedAndNothingIsStored) {
    TempDrive drive;
    const std::string file = drive.base() + "/store/Kavrel.conf";
    SettingsStore store(file);
    ASSERT_TRUE(store.setValue("Drives", "D", "/srv/data")) << store.error();
    // The file's bytes after one good write. They are compared again after the refused writes,
    // which catches even a rewrite that leaves the entries readable but changes the text.
    const std::string stored = TempDrive::read(file);
    // A folder whose name is no UTF-8 would come back as another folder: refused, whole.
    EXPECT_FALSE(store.setValue("Drives", "E", "/srv/caf\xe9"));
    EXPECT_EQ(store.error(),
              "The value of Drives/E is not UTF-8 text, which the settings file cannot hold; "
              "nothing was stored.");
    // One bad value refuses the whole batch: F is valid on its own, yet it must not be stored, and
    // the key list below still holds only D.
    EXPECT_FALSE(store.setValues("Drives", {{"F", "/srv/f"}, {"G", "/srv/\xff"}}));
    // Here the key is the bad part, a lead byte without its continuation byte. The message
    // therefore says "a setting" where the one above names Drives/E, since the name itself could
    // not be shown as text.
    EXPECT_FALSE(store.setValue("Drives", "\xc3", "/srv/h"));
    EXPECT_EQ(store.error(),
              "The value of a setting is not UTF-8 text, which the settings file cannot hold; "
              "nothing was stored.");
    EXPECT_EQ(TempDrive::read(file), stored);
    SettingsStore other(file);
    EXPECT_EQ(other.keys("Drives"), (std::vector<std::string>{"D"}));
    // Valid UTF-8 of every length is stored as it is.
    ASSERT_TRUE(store.setValue("Drives", "E", "/srv/caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80")) << store.error();
    EXPECT_EQ(SettingsStore(file).value("Drives", "E"), "/srv/caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80");
}

TEST(SettingsStore, TheDefaultFileFollowsXdgConfigHome) {
    TempDrive drive;
    // Holds only while XDG_CONFIG_HOME names the config folder under the drive's base, so the
    // drive has to be constructed first.
    EXPECT_EQ(SettingsStore::defaultFile(), drive.base() + "/config/Kavrel/Kavrel.conf");
    SettingsStore store;
    EXPECT_EQ(store.file(), SettingsStore::defaultFile());
    // The value to put back at the end, built from the drive's base and not read from the
    // environment.
    const std::string saved = drive.base() + "/config";
    ::unsetenv("XDG_CONFIG_HOME");
    // HOME may be unset, and building a std::string from a null pointer is undefined, hence the
    // check before it is used.
    const char* home = std::getenv("HOME");
    if (home) {
        // EXPECT and not ASSERT: a failing ASSERT would leave the test at once and skip the setenv
        // below, so later tests in the same process would run without the variable.
        EXPECT_EQ(SettingsStore::defaultFile(), std::string(home) + "/.config/Kavrel/Kavrel.conf");
    }
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

TEST(SettingsStore, AnotherProcessSeesChangesAfterReload) {
    TempDrive drive;
    const std::string file = drive.base() + "/k.conf";
    SettingsStore reader(file);
    // Queried before the file has any content, so the reader has already looked once and found
    // nothing. The reload further down has to replace that earlier view.
    EXPECT_EQ(reader.value("S", "K", "none"), "none");
    SettingsStore writer(file);
    EXPECT_TRUE(writer.setValue("S", "K", "set"));
    reader.reload();
    EXPECT_EQ(reader.value("S", "K", "none"), "set");
}

TEST(SettingsStore, HandEditedAndDamagedFilesAreReadAsFarAsTheyGo) {
    TempDrive drive;
    const std::string file = drive.base() + "/hand.conf";
    writeFile(file,
              "[Options]\n"
              "Editor=vi -R\n"
              "List=a, b,c\n"
              "\x01\x02 garbage without equals\n"
              "[broken section\n"
              "=no key\n"
              "[Disks]\n"
              "Disks=CD\n");
    SettingsStore store(file);
    EXPECT_EQ(store.value("Options", "Editor"), "vi -R");
    // A list written by hand with uneven spacing is read as one text with its parts joined by a
    // comma and a space, so "a, b,c" becomes "a, b, c". The original spacing is not kept.
    EXPECT_EQ(store.value("Options", "List"), "a, b, c");
    // This section stands after the damaged lines, so reading must go on past them and not stop at
    // the first.
    EXPECT_EQ(store.value("Disks", "Disks"), "CD");
    EXPECT_EQ(store.value("Options", "Missing", "default"), "default");
    // And it can still be written.
    EXPECT_TRUE(store.setValue("Options", "KeepFiles", "1")) << store.error();
    EXPECT_EQ(SettingsStore(file).value("Options", "KeepFiles"), "1");
    EXPECT_EQ(SettingsStore(file).value("Options", "Editor"), "vi -R");

    // The length is given because the text contains NUL bytes: without it the string would end at
    // the first one, after two bytes instead of eight.
    writeFile(file, std::string("\xFF\xFE\0\0[[[\n", 8));
    SettingsStore binary(file);
    EXPECT_EQ(binary.value("Options", "Editor", "xdg-open"), "xdg-open");
}

TEST(SettingsStore, AFileThatCannotBeWrittenIsReported) {
    TempDrive drive;
    // /dev/null is a device and not a folder, so no folder can be created below it, whatever
    // rights the test runs with.
    SettingsStore impossible("/dev/null/Kavrel/Kavrel.conf");
    EXPECT_FALSE(impossible.setValue("Options", "Editor", "vi"));
    EXPECT_FALSE(impossible.error().empty());
    EXPECT_FALSE(impossible.setValues("Options", {{"Editor", "vi"}, {"Disks", "C"}}));

    // A folder in the way (a file stands where the folder should be), then moved away: the next
    // write succeeds and takes the one that failed with it.
    const std::string blocked = drive.base() + "/blocked";
    // An empty regular file takes the name the folder needs, so the settings file below it cannot
    // be created until it is removed.
    writeFile(blocked, "");
    SettingsStore store(blocked + "/Kavrel.conf");
    EXPECT_FALSE(store.setValue("Options", "Editor", "vi"));
    EXPECT_FALSE(store.error().empty());
    // The same value again. The store may already hold it in memory from the failed attempt, but
    // that must not count as success while the disk lacks it.
    EXPECT_FALSE(store.setValue("Options", "Editor", "vi"));
    std::filesystem::remove(blocked);
    std::filesystem::create_directory(blocked);
    EXPECT_TRUE(store.setValue("Options", "KeepFiles", "1")) << store.error();
    // A successful write clears the error text left by the failed ones.
    EXPECT_TRUE(store.error().empty());
    EXPECT_EQ(SettingsStore(blocked + "/Kavrel.conf").value("Options", "KeepFiles"), "1");

    drive.dir("RO");
    const std::string ro = drive.host("RO");
    // Inside the lambda a check reports by returning text and an empty string means success, so
    // plain conditions stand where EXPECT is used elsewhere.
    KAVREL_CHILD_PASSES(test::checkIsolated(test::Isolation::OwnMounts, [&]() -> std::string {
        test::mountTmpfs(ro, "64k");
        const std::string file = ro + "/Kavrel.conf";
        {
            // The first write has to happen while the mount is still writable. The block ends this
            // store's life before the remount.
            SettingsStore store(file);
            if (!store.setValue("Options", "Editor", "vi")) return "first write: " + store.error();
        }
        test::remountReadOnly(ro);
        SettingsStore store(file);
        if (store.setValue("Options", "KeepFiles", "1")) return "a write to a read-only file reported success";
        if (store.error().empty()) return "no error text";
        // The failed write must not cost the store what it had loaded, nor, as the next check
        // shows with a fresh store, change the file.
        if (store.value("Options", "Editor") != "vi") return "a stored entry was lost";
        if (SettingsStore(file).value("Options", "Editor") != "vi") return "the file lost an entry";
        return {};
    }));
}

TEST(SettingsStore, ADamagedFileThatCannotBeWrittenIsReported) {
    TempDrive drive;
    drive.dir("RO");
    const std::string ro = drive.host("RO");
    KAVREL_CHILD_PASSES(test::checkIsolated(test::Isolation::OwnMounts, [&]() -> std::string {
        test::mountTmpfs(ro, "64k");
        const std::string file = ro + "/Kavrel.conf";
        // Written directly so that the damage is on disk before the mount becomes read-only. The
        // Editor entry comes ahead of the damaged lines and must stay readable.
        writeFile(file, "[Options]\nEditor=vi\n[broken\n\x01\x02\n");
        test::remountReadOnly(ro);
        SettingsStore store(file);
        if (store.value("Options", "Editor") != "vi") return "the readable part was not used";
        // Damage and a failing write together: having read a usable part must not hide that the
        // new entry was not saved.
        if (store.setValue("Options", "KeepFiles", "1")) return "a write to a damaged read-only file reported success";
        if (store.error().empty()) return "no error text";
        return {};
    }));
}

}  // namespace
}  // namespace kavrel::platform

namespace kavrel::platform {
namespace {

// A file edited by hand, in other letter cases than the tool writes: every name is found, and a
// write goes to the spelling that is stored instead of a second copy of it.
TEST(SettingsStore, NamesMatchWithoutRegardToLetterCase) {
    TempDrive drive;
    const std::string file = drive.base() + "/store/Kavrel.conf";
    std::filesystem::create_directories(drive.base() + "/store");
    writeFile(file, "[options]\nkeepfiles=0\nDISKS=D\n[scanfiles]\nitems=1\n1=x\n[drives]\nc=/\n");
    SettingsStore store(file);
    EXPECT_EQ(store.value("Options", "KeepFiles"), "0");
    EXPECT_EQ(store.value("OPTIONS", "Disks"), "D");
    EXPECT_TRUE(store.contains("ScanFiles", "Items"));
    // Compared without sorting, so the order counts here, and "items" comes back in the spelling
    // of the file although it was asked for as "Items".
    EXPECT_EQ(store.keys("ScanFiles"), (std::vector<std::string>{"1", "items"}));
    // KeepFiles matches the stored keepfiles and changes it from 0 to 1. Editor is new and has to
    // join the existing [options] section.
    ASSERT_TRUE(store.setValues("Options", {{"KeepFiles", "1"}, {"Editor", "vi"}}));
    ASSERT_TRUE(store.removeKey("Options", "Disks"));
    ASSERT_TRUE(store.removeSection("ScanFiles"));

    const std::string text = TempDrive::read(file);
    // One search covers section, order and values: Editor was added, keepfiles kept its spelling,
    // and nothing stands between them.
    EXPECT_NE(text.find("[options]\nEditor=vi\nkeepfiles=1\n"), std::string::npos) << text;
    // "[Options]" would mean a second copy of the section. The other names would mean that a
    // removal missed an entry because its letter case differed.
    for (const char* gone : {"[Options]", "DISKS", "[scanfiles]", "[ScanFiles]"})
        EXPECT_EQ(text.find(gone), std::string::npos) << gone << " in " << text;
    EXPECT_NE(text.find("[drives]\nc=/\n"), std::string::npos) << text;
}

// A pipe or a device in the settings file's place is never opened, so nothing waits on it: the
// store reads as empty, no write is made, and the reason is given.
TEST(SettingsStore, APipeInTheFilesPlaceIsNeitherReadNorWritten) {
    TempDrive drive;
    const std::string file = drive.base() + "/store/Kavrel.conf";
    std::filesystem::create_directories(drive.base() + "/store");
    // Opening a pipe for reading normally waits for a writer, and none exists here, so a store
    // that opened it would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    SettingsStore store(file);
    EXPECT_EQ(store.value("Options", "Disks", "C"), "C");
    EXPECT_TRUE(store.sections().empty());
    // Reading alone sets the error, before any write is tried, so a caller can tell an unusable
    // file from an empty one.
    EXPECT_EQ(store.error(), "The settings file " + file + " is not a regular file.");
    EXPECT_FALSE(store.setValue("Options", "Disks", "D"));
    EXPECT_FALSE(store.removeAll());
    store.reload();
    // Still a pipe after the refused write, removeAll and reload: it was neither deleted nor
    // replaced by a regular file.
    EXPECT_TRUE(std::filesystem::is_fifo(file));
}

}  // namespace
}  // namespace kavrel::platform
