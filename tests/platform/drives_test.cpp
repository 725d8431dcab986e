// SPDX-License-Identifier: GPL-3.0-or-later
// The drive map: Windows paths to host paths and back, the localhost form, each drive's current
// folder, drives that are not ready, and the map read from the settings store.
#include "platform/drives.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include "platform/name_mapping.h"
#include "platform/settings_store.h"
#include "support/temp_drive.h"

namespace kavrel::platform {
namespace {

using test::TempDrive;

// The folder the process itself is in, asked of the system and not of the drive map, so that a
// test can see whether a change of folder reached the host. getcwd gives a path free of symbolic
// links, which is why the tests compare it with real(). The result is empty when the call fails,
// and then it equals no expected folder.
std::string hostCwd() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? buffer : "";
}

// Resolves symbolic links, because the temporary folder may itself lie behind one and getcwd would
// then name it differently. A path that cannot be resolved comes back as it was, so a failing
// comparison still shows it.
std::string real(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? buffer : path;
}

TEST(Drives, WindowsPathsMapToHostPaths) {
    TempDrive drive("CD");
    const std::string c = drive.root('C');
    struct Case {
        std::string windows;
        std::optional<std::string> host;
    };
    // No value means that hostPath refuses the name: a letter that is not bound, or a server other
    // than localhost. ".." stops at the drive's root, so C:\..\.. is the root itself, while a path
    // without a drive stays relative and keeps its "..". The name made by toWindowsName stands for
    // a quote, a backslash, a line feed and the byte FF, which have to come back unchanged.
    const Case cases[] = {
        {"C:\\", c},
        {"C:\\A\\B.TXT", c + "/A/B.TXT"},
        {"c:\\a", c + "/a"},
        {"C:\\A\\", c + "/A"},
        {"C:/A/B", c + "/A/B"},
        {"C:\\A\\..\\B", c + "/B"},
        {"C:\\..\\..", c},
        {"C:\\.\\A\\\\B", c + "/A/B"},
        {"D:\\X", drive.root('D') + "/X"},
        {"C:\\a" + toWindowsName("\"q\\r\n\xFF"), c + "/a\"q\\r\n\xFF"},
        {"C.~kv", "C.~kv"},
        {"sub\\x.txt", "sub/x.txt"},
        {"..\\x", "../x"},
        {"\\\\localhost\\tmp\\x", "/tmp/x"},
        {"\\\\LOCALHOST\\", "/"},
        {"Q:\\X", std::nullopt},
        {"\\\\server\\share", std::nullopt},
    };
    for (const Case& k : cases) EXPECT_EQ(hostPath(k.windows), k.host) << k.windows;
}

TEST(Drives, HostPathsMapToTheLongestDriveRoot) {
    TempDrive drive("D");
    const std::string d = drive.root('D');
    // D's folder lies below C's "/", so a path on D fits both roots and the longer one has to win.
    // The slash at the end of D's root is not kept, as the check of driveHostRoot shows.
    setDriveMap({{'C', "/"}, {'D', d + "/"}});
    EXPECT_EQ(driveLetters(), "CD");
    EXPECT_EQ(hostPath("C:\\"), "/");
    EXPECT_EQ(hostPath("C:\\A"), "/A");
    EXPECT_EQ(hostPath("D:\\A"), d + "/A");
    EXPECT_EQ(driveHostRoot('d'), d);
    EXPECT_EQ(windowsPath("/usr/bin/"), "C:\\usr\\bin");
    EXPECT_EQ(windowsPath("/"), "C:\\");
    EXPECT_EQ(windowsPath(d), "D:\\");
    EXPECT_EQ(windowsPath(d + "/x/y"), "D:\\x\\y");
    // A root is a whole folder: "drive-Dx" beside it is not on it.
    std::string sibling = "C:" + d + "x";
    for (char& ch : sibling)
        if (ch == '/') ch = '\\';
    EXPECT_EQ(windowsPath(d + "x"), sibling);
    // A name the formats cannot carry goes there and back.
    const std::string odd = d + "/a\\b\"c\r";
    // The backslash here belongs to the host name. Were it taken for a separator on the way back,
    // the path would lead into a folder "a".
    EXPECT_EQ(hostPath(windowsPath(odd)), odd);
}

TEST(Drives, TwoLettersOnOneFolderNameItByTheCurrentDrive) {
    TempDrive drive("D");
    const std::string d = drive.root('D');
    setDriveMap({{'D', d}, {'E', d}, {'F', d}});
    // All three letters fit the path equally well, so the current drive decides. A choice fixed to
    // the first or the last letter of the map would fail on at least one turn.
    for (const char letter : {'E', 'D', 'F'}) {
        ASSERT_TRUE(changeDrive(letter));
        EXPECT_EQ(windowsPath(d + "/x"), std::string(1, letter) + ":\\x");
        EXPECT_EQ(currentFolder(), std::string(1, letter) + ":\\");
    }
    // With the current folder under none of them, the first letter names it.
    ASSERT_EQ(::chdir(drive.base().c_str()), 0);
    EXPECT_EQ(currentFolder().rfind("\\\\localhost\\", 0), 0u);
    EXPECT_EQ(windowsPath(d), "D:\\");
}

TEST(Drives, PathsUnderNoDriveUseTheLocalhostForm) {
    TempDrive drive("D");
    EXPECT_EQ(windowsPath("/tmp/x"), "\\\\localhost\\tmp\\x");
    EXPECT_EQ(windowsPath("/"), "\\\\localhost\\");
    EXPECT_EQ(hostPath("\\\\localhost\\tmp\\x"), "/tmp/x");
    // The tool can start in such a folder: its current folder has that form and maps back.
    ASSERT_EQ(::chdir((drive.base() + "/config").c_str()), 0);
    // chdir was called directly, so the drive functions were not told of the move and have to
    // learn the folder from the process.
    const std::string current = currentFolder();
    EXPECT_EQ(current.rfind("\\\\localhost\\", 0), 0u) << current;
    EXPECT_EQ(hostPath(current), real(drive.base() + "/config"));
    EXPECT_TRUE(changeFolder("Kavrel"));
    EXPECT_EQ(hostCwd(), real(drive.base() + "/config/Kavrel"));
    EXPECT_TRUE(makeCurrent("D:\\"));
    EXPECT_EQ(currentFolder(), "D:\\");
}

TEST(Drives, EachDriveKeepsItsCurrentFolder) {
    TempDrive drive("CD");
    drive.dir("A/B", 'C');
    drive.dir("X", 'D');
    EXPECT_EQ(currentFolder(), "Z:\\");

    // makeCurrent changes the drive and its folder together, changeFolder sets the folder of the
    // drive named in its path without going there, and changeDrive returns to the folder that
    // drive last had. The steps below build on each other, so their order matters.
    ASSERT_TRUE(makeCurrent("C:\\A\\B"));
    EXPECT_EQ(currentFolder(), "C:\\A\\B");
    EXPECT_EQ(hostCwd(), real(drive.root('C') + "/A/B"));

    // Another drive's folder changes that drive only.
    ASSERT_TRUE(changeFolder("D:\\X"));
    EXPECT_EQ(currentFolder(), "C:\\A\\B");
    EXPECT_EQ(currentFolderOf('D'), "D:\\X");
    // A letter without a backslash after the colon means that drive's current folder, not its
    // root. From C:\A\B, "C:..\f" goes up one level and gives A/f.
    EXPECT_EQ(hostPath("D:file"), drive.root('D') + "/X/file");
    EXPECT_EQ(hostPath("C:"), drive.root('C') + "/A/B");
    EXPECT_EQ(hostPath("C:..\\f"), drive.root('C') + "/A/f");

    ASSERT_TRUE(changeDrive('D'));
    EXPECT_EQ(currentFolder(), "D:\\X");
    EXPECT_EQ(hostCwd(), real(drive.root('D') + "/X"));
    EXPECT_EQ(currentFolderOf('C'), "C:\\A\\B");

    ASSERT_TRUE(changeFolder(".."));
    EXPECT_EQ(currentFolder(), "D:\\");
    ASSERT_TRUE(changeFolder("X"));
    EXPECT_EQ(currentFolder(), "D:\\X");
    ASSERT_TRUE(changeFolder("\\"));
    EXPECT_EQ(currentFolder(), "D:\\");

    ASSERT_TRUE(changeDrive('c'));
    EXPECT_EQ(currentFolder(), "C:\\A\\B");

    // A refused change must leave both the drive and its folder alone; the last line of the test
    // checks this after all four refusals.
    EXPECT_FALSE(changeFolder("C:\\missing"));
    EXPECT_FALSE(changeDrive('Q'));
    EXPECT_FALSE(makeCurrent("Q:\\"));
    drive.file("A/file.txt", "x", 'C');
    EXPECT_FALSE(changeFolder("C:\\A\\file.txt"));
    EXPECT_EQ(currentFolder(), "C:\\A\\B");
}

TEST(Drives, FullPathsAreCompletedByTheCurrentFolders) {
    TempDrive drive("CD");
    drive.dir("A/B", 'C');
    ASSERT_TRUE(makeCurrent("C:\\A\\B"));
    ASSERT_TRUE(changeFolder("D:\\"));
    // C stands two levels deep and D at its root. "C:..\..\.." asks for three steps up from C:\A\B
    // and stops at C:\. A letter comes out in upper case and a closing backslash is dropped.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"C:", "C:\\A\\B"},       {"C:SUB", "C:\\A\\B\\SUB"},
        {"C:..\\..\\..", "C:\\"}, {"c:\\x\\.\\y\\..\\z\\", "C:\\x\\z"},
        {"SUB", "C:\\A\\B\\SUB"}, {"\\SUB", "C:\\SUB"},
        {"D:NEW", "D:\\NEW"},     {"C:\\not\\there", "C:\\not\\there"},  // the file system is not asked
        {"Q:\\X", std::nullopt},  {"\\\\otherhost\\share", std::nullopt},
    };
    for (const auto& [path, full] : cases) EXPECT_EQ(fullPath(path), full) << path;
}

TEST(Drives, ADriveWhoseFolderIsMissingIsNotReady) {
    TempDrive drive("C");
    EXPECT_TRUE(drive.store().setValue("Drives", "E", drive.base() + "/missing"));
    drive.remap();
    // The entry is well formed, so E stays among the letters although its folder is missing; it is
    // the readiness check and the change of drive that fail.
    EXPECT_EQ(driveLetters(), "CEZ");
    EXPECT_TRUE(driveReady('C'));
    EXPECT_FALSE(driveReady('E'));
    EXPECT_FALSE(driveReady('Q'));
    EXPECT_FALSE(changeDrive('E'));
    EXPECT_EQ(currentFolder(), "Z:\\");
}

TEST(Drives, TheMapIsReadFromTheStore) {
    TempDrive drive("C");
    SettingsStore& store = drive.store();
    EXPECT_TRUE(store.setValue("Drives", "d", drive.root('C')));    // lower case letter: taken as D
    EXPECT_TRUE(store.setValue("Drives", "1", drive.root('C')));    // not a letter
    EXPECT_TRUE(store.setValue("Drives", "EE", drive.root('C')));   // not one letter
    EXPECT_TRUE(store.setValue("Drives", "F", "relative/folder"));  // not absolute
    EXPECT_TRUE(store.setValue("Drives", "G", ""));
    drive.remap();
    EXPECT_EQ(driveLetters(), "CDZ");
    EXPECT_EQ(currentFolder(), "Z:\\") << "the host current folder keeps its drive";
    EXPECT_EQ(driveMapProblems(),
              (std::vector<std::string>{"The drive 1=" + drive.root('C') + " is not named by one letter A to Z.",
                                        "The drive EE=" + drive.root('C') + " is not named by one letter A to Z.",
                                        "The drive F=relative/folder is not bound to an absolute folder.",
                                        "The drive G= is not bound to an absolute folder."}));

    // With no section left the default map applies: C alone, bound to "/". Z is gone too, so the
    // current folder, which has not moved, now gets a name on C.
    EXPECT_TRUE(store.removeSection("Drives"));
    drive.remap();
    EXPECT_EQ(driveLetters(), "C");
    EXPECT_EQ(driveHostRoot('C'), "/");
    EXPECT_EQ(currentFolder(), windowsPath(hostCwd()));
    EXPECT_EQ(currentFolder().substr(0, 3), "C:\\");
}

// A map whose entries are all wrong is empty: the default C: -> "/" stands only for a section
// without entries, so a typing error never turns into a scan of the whole machine.
TEST(Drives, WrongEntriesNeverFallBackToTheRoot) {
    TempDrive drive("C");
    const std::string file = drive.base() + "/other.conf";
    struct Case {
        std::string section, letters;
        std::vector<std::string> problems;
    };
    // "~" is not expanded, so the first entry is no absolute folder and leaves no letters at all.
    // In the second case c and C claim one letter: neither is kept, and D is unaffected.
    for (const Case& c :
         std::vector<Case>{{"C=~/data\n", "", {"The drive C=~/data is not bound to an absolute folder."}},
                           {"c=/a\nC=/b\nD=/\n", "D", {"The drives C=/b and c=/a are one letter."}},
                           {"", "C", {}}}) {
        SCOPED_TRACE(c.section);
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the store below reads it. Truncating removes the section of the case before.
        std::ofstream(file, std::ios::trunc) << "[Drives]\n" << c.section;
        const SettingsStore store(file);
        EXPECT_EQ(loadDriveMap(store), c.problems);
        EXPECT_EQ(driveMapProblems(), c.problems);
        EXPECT_EQ(driveLetters(), c.letters);
    }
    // Relies on the empty section being the last case, since the map it loaded is still in force
    // here.
    EXPECT_EQ(driveHostRoot('C'), "/");
}

TEST(Drives, DriveOfAPath) {
    // The letter is given in upper case, and 0 stands for a path that names no drive.
    EXPECT_EQ(driveOf("C:\\X"), 'C');
    EXPECT_EQ(driveOf("d:"), 'D');
    EXPECT_EQ(driveOf("X"), 0);
    EXPECT_EQ(driveOf("\\\\localhost\\x"), 0);
    EXPECT_EQ(driveOf(""), 0);
}

}  // namespace
}  // namespace kavrel::platform
