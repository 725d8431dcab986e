// SPDX-License-Identifier: GPL-3.0-or-later
// The system's drives and each drive's current folder.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/drives.h"
#include "platform/file_system.h"
#include "platform/settings_store.h"
#include "windows/win_drive.h"

namespace kavrel::test {
namespace {

using DrivesTest = WinDriveTest;

char absentLetter() {
    const std::string letters = platform::driveLetters();
    for (char c = 'B'; c <= 'Y'; ++c)
        if (letters.find(c) == std::string::npos) return c;
    return 0;
}

TEST_F(DrivesTest, AreTheSystemsDriveLetters) {
    const std::string letters = platform::driveLetters();
    EXPECT_NE(letters.find('C'), std::string::npos) << letters;
    EXPECT_NE(letters.find(drive()), std::string::npos) << letters;
    EXPECT_TRUE(std::is_sorted(letters.begin(), letters.end()));
    EXPECT_TRUE(platform::driveReady(drive()));
    EXPECT_EQ(platform::driveHostRoot(drive()), std::string(1, drive()) + ":\\");
    const char absent = absentLetter();
    ASSERT_NE(absent, 0);
    EXPECT_FALSE(platform::driveReady(absent));
    EXPECT_FALSE(platform::fullPath(std::string(1, absent) + ":\\X").has_value());
    EXPECT_FALSE(platform::changeDrive(absent));
    EXPECT_TRUE(platform::currentFolderExists());
}

// A letter bound to a folder that is not there (KAVREL_TEST_NOT_READY): a drive of the system,
// not ready, which no walk or change of drive opens.
TEST_F(DrivesTest, ADriveWhoseFolderIsMissingIsNotReady) {
    const char* variable = std::getenv("KAVREL_TEST_NOT_READY");
    if (!variable || !variable[0])
        GTEST_SKIP() << "KAVREL_TEST_NOT_READY names no drive (scripts/test-windows.sh does)";
    const char letter = variable[0];
    EXPECT_NE(platform::driveLetters().find(letter), std::string::npos);
    EXPECT_EQ(platform::driveHostRoot(letter), std::string(1, letter) + ":\\");
    EXPECT_FALSE(platform::driveReady(letter));
    EXPECT_FALSE(platform::changeDrive(letter));
    EXPECT_EQ(platform::currentFolder(), path("", work()));
    std::string why;
    EXPECT_FALSE(platform::FolderWalker::openRoot(letter, &why));
    EXPECT_EQ(why, "The device is not ready.");
}

// A current folder removed while the process stands in it is told apart from one that is there.
// Windows lets nobody remove a process's current folder; under wine a program of the host can.
TEST_F(DrivesTest, ACurrentFolderThatWasRemovedIsSaidToBeGone) {
    dir("GONE", work());
    ASSERT_TRUE(platform::makeCurrent(path("GONE", work())));
    EXPECT_TRUE(platform::currentFolderExists());
    if (!underWine()) GTEST_SKIP() << "Windows keeps a process's current folder";
    ASSERT_TRUE(removeByHost(path("GONE", work())));
    EXPECT_FALSE(platform::currentFolderExists());
}

// The "Drives" section of the Linux layer binds nothing here, so whatever it holds is no problem
// of the map, and the system's drives stay.
TEST_F(DrivesTest, TheDrivesSectionBindsNothing) {
    platform::SettingsStore store("Software\\KavrelTest\\Drives");
    ASSERT_TRUE(store.setValues("Drives", {{"C", "/"}, {"CD", "/x"}, {"Q", "relative"}}));
    const std::string before = platform::driveLetters();
    EXPECT_TRUE(platform::loadDriveMap(store).empty());
    EXPECT_TRUE(platform::driveMapProblems().empty());
    EXPECT_FALSE(platform::drivesAreBound());
    EXPECT_EQ(platform::driveLetters(), before);
    EXPECT_EQ(platform::driveLetters().find('Q'), std::string::npos);
    EXPECT_TRUE(store.usable());
    EXPECT_TRUE(store.removeAll());
}

TEST_F(DrivesTest, FullPathsResolveAgainstTheCurrentFolders) {
    dir("A/B");
    dir("WORK/SUB", work());
    ASSERT_TRUE(platform::makeCurrent(path("WORK", work())));
    ASSERT_TRUE(platform::changeFolder(path("A\\B")));  // another drive: its own current folder
    const std::string k(1, drive()), w(1, work());
    struct Case {
        std::string in, out;
    } cases[] = {
        {"SUB\\x.txt", w + ":\\WORK\\SUB\\x.txt"},
        {"..\\..\\..\\x", w + ":\\x"},
        {"\\TOP", w + ":\\TOP"},
        {k + ":x.txt", k + ":\\A\\B\\x.txt"},
        {k + ":", k + ":\\A\\B"},
        {k + ":\\A\\.\\B\\..\\C\\", k + ":\\A\\C"},
        {k + ":/A/B", k + ":\\A\\B"},
        {"\\\\server\\share\\a\\..\\b", "\\\\server\\share\\b"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::fullPath(c.in).value_or("<none>"), c.out) << c.in;
    EXPECT_EQ(platform::currentFolder(), w + ":\\WORK");
}

TEST_F(DrivesTest, EachDriveKeepsItsCurrentFolder) {
    dir("A/B");
    dir("WORK", work());
    ASSERT_TRUE(platform::makeCurrent(path("WORK", work())));
    ASSERT_TRUE(platform::changeFolder(path("A")));
    EXPECT_EQ(platform::currentFolder(), path("WORK", work()));
    EXPECT_EQ(platform::currentFolderOf(drive()), path("A"));
    ASSERT_TRUE(platform::changeDrive(drive()));
    EXPECT_EQ(platform::currentFolder(), path("A"));
    ASSERT_TRUE(platform::changeFolder("B"));
    ASSERT_TRUE(platform::changeDrive(work()));
    EXPECT_EQ(platform::currentFolder(), path("WORK", work()));
    EXPECT_EQ(platform::currentFolderOf(drive()), path("A\\B"));
    EXPECT_FALSE(platform::changeFolder(path("MISSING")));
    EXPECT_EQ(platform::driveOf(path("A")), drive());
}

}  // namespace
}  // namespace kavrel::test
