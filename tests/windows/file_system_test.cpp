// SPDX-License-Identifier: GPL-3.0-or-later
// The file system through the wide API: attributes, local times, whole-or-nothing writes, the walker.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/file_system.h"
#include "platform/text_file.h"
#include "windows/win_drive.h"

#include <aclapi.h>
#include <sddl.h>

namespace kavrel::test {
namespace {

using platform::LocalTime;
using FileSystemTest = WinDriveTest;

const std::string kSmile = "\xF0\x9F\x98\x80";  // U+1F600, outside the BMP

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : platform::listFolder(folder).value_or(std::vector<platform::FolderEntry>{}))
        names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(FileSystemTest, AttributesAreTheSystemsOwn) {
    dir("PLAIN");
    dir("HID");
    dir("SYS");
    file("RO.TXT", "x");
    file(".dotted", "x");
    addAttributes("HID", FILE_ATTRIBUTE_HIDDEN);
    addAttributes("SYS", FILE_ATTRIBUTE_SYSTEM);
    addAttributes("RO.TXT", FILE_ATTRIBUTE_READONLY);
    using namespace platform;
    EXPECT_EQ(attributes(path("PLAIN")), unsigned(Directory));
    EXPECT_EQ(attributes(path("HID")), unsigned(Directory | Hidden));
    EXPECT_EQ(attributes(path("SYS")), unsigned(Directory | System));
    EXPECT_EQ(attributes(path("RO.TXT")), unsigned(ReadOnly));
    EXPECT_EQ(attributes(path(".dotted")), 0u);  // a leading "." makes nothing hidden
    EXPECT_FALSE(attributes(path("MISSING")).has_value());
    std::map<std::string, unsigned> listed;
    const auto entries = listFolder(path(""));
    ASSERT_TRUE(entries);
    for (const auto& e : *entries) listed[e.name] = e.attributes;
    EXPECT_EQ(listed["HID"], unsigned(Directory | Hidden));
    EXPECT_EQ(listed["RO.TXT"], unsigned(ReadOnly));
    EXPECT_EQ(fileLength(path("RO.TXT")), 1u);
    EXPECT_FALSE(fileLength(path("PLAIN")).has_value());
    EXPECT_TRUE(isFolder(path("PLAIN")));
    EXPECT_FALSE(isFolder(path("RO.TXT")));
}

TEST_F(FileSystemTest, LastWriteTimesTakeTheOffsetInForceAtThatInstant) {
    TIME_ZONE_INFORMATION zone{};
    ::GetTimeZoneInformation(&zone);
    if (zone.DaylightDate.wMonth == 0 || zone.DaylightBias == 0)
        GTEST_SKIP() << "the time zone has no daylight saving time (the test runner sets TZ to one that has)";
    // 2024-01-15 12:00 UTC and 2024-07-15 12:00 UTC.
    file("WINTER.TXT");
    file("SUMMER.TXT");
    setTime("WINTER.TXT", 1705320000);
    setTime("SUMMER.TXT", 1721044800);
    const LocalTime winter = *platform::lastWriteTime(path("WINTER.TXT"));
    const LocalTime summer = *platform::lastWriteTime(path("SUMMER.TXT"));
    const int winterOffset = (winter.hour - 12) * 60 + winter.minute;
    const int summerOffset = (summer.hour - 12) * 60 + summer.minute;
    EXPECT_EQ(winterOffset, -static_cast<int>(zone.Bias + zone.StandardBias));
    EXPECT_EQ(summerOffset - winterOffset, -static_cast<int>(zone.DaylightBias - zone.StandardBias));
    EXPECT_EQ(winter.year, 2024);
    EXPECT_EQ(summer.month, 7);
}

TEST_F(FileSystemTest, NamesOutsideTheBmpAreListedAndOpened) {
    file(kSmile + "/" + kSmile + ".txt", "smile\r\n");
    EXPECT_EQ(namesIn(path(kSmile)), std::vector<std::string>{kSmile + ".txt"});
    platform::TextReader reader;
    ASSERT_TRUE(reader.open(path(kSmile + "\\" + kSmile + ".txt"))) << reader.error();
    std::string line;
    ASSERT_TRUE(reader.readLine(line));
    EXPECT_EQ(line, "smile");
}

TEST_F(FileSystemTest, CopiesAreWholeOrNothing) {
    file("SRC.TXT", "new contents");
    file("DST.TXT", "former");
    std::string error;
    ASSERT_TRUE(platform::copyFile(path("SRC.TXT"), path("DST.TXT"), &error)) << error;
    EXPECT_EQ(read(path("DST.TXT")), "new contents");
    EXPECT_FALSE(platform::copyFile(path("GONE.TXT"), path("DST.TXT"), &error));
    EXPECT_FALSE(error.empty());
    dir("FOLDER");
    EXPECT_FALSE(platform::copyFile(path("FOLDER"), path("DST.TXT"), &error));
    EXPECT_FALSE(platform::copyFile(path("SRC.TXT"), path("NO\\SUCH\\DST.TXT"), &error));
    EXPECT_EQ(read(path("DST.TXT")), "new contents");
    EXPECT_EQ(namesIn(path("")), (std::vector<std::string>{"DST.TXT", "FOLDER", "SRC.TXT"}));
}

TEST_F(FileSystemTest, AReplacedTextStandsAsAHiddenTemporaryFileUntilCommitted) {
    file("IMAGE.TXT", "former\r\n");
    platform::TextWriter writer;
    ASSERT_TRUE(writer.open(path("IMAGE.TXT")));
    writer.writeLine("new");
    const auto names = namesIn(path(""));
    ASSERT_EQ(names.size(), 2u);
    const std::string temp = names[0];
    EXPECT_TRUE(platform::matchesMask(temp, platform::temporaryFileMask("*.TXT"))) << temp;
    EXPECT_EQ(*platform::attributes(path(temp)) & platform::Hidden, unsigned(platform::Hidden));
    EXPECT_EQ(read(path("IMAGE.TXT")), "former\r\n");
    ASSERT_TRUE(writer.commit()) << writer.error();
    EXPECT_EQ(read(path("IMAGE.TXT")), "new\r\n");
    EXPECT_EQ(*platform::attributes(path("IMAGE.TXT")) & platform::Hidden, 0u);
    EXPECT_EQ(namesIn(path("")), std::vector<std::string>{"IMAGE.TXT"});

    ASSERT_TRUE(writer.open(path("IMAGE.TXT")));
    writer.writeLine("abandoned");
    writer.abandon();
    EXPECT_EQ(read(path("IMAGE.TXT")), "new\r\n");
    EXPECT_EQ(namesIn(path("")), std::vector<std::string>{"IMAGE.TXT"});

    ASSERT_TRUE(writer.open(path("IMAGE.TXT"), platform::TextWriter::Mode::Append));
    writer.writeLine("more");
    ASSERT_TRUE(writer.commit());
    EXPECT_EQ(read(path("IMAGE.TXT")), "new\r\nmore\r\n");
}

// What the operations ask before they write (canReplace, isAbsent, isRegularFile) and whether a log
// may quote a file (readableByAll), answered as on Linux.
TEST_F(FileSystemTest, TheChecksBeforeAWriteAnswerAsOnLinux) {
    using namespace platform;
    // (A read-only file is left out: wine keeps the attribute as the host's write permission, which
    // root, as the tests often run, is not held to.)
    file("OLD.LOG", "kept");
    dir("FOLDER");
    struct Case {
        std::string name;
        bool replaceable, absent, regular;
    } cases[] = {
        {"NEW.LOG", true, true, false},
        {"OLD.LOG", true, false, true},
        {"FOLDER", false, false, false},
        {"MISSING\\X.LOG", false, true, false},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(canReplace(path(c.name), &why), c.replaceable) << c.name;
        EXPECT_EQ(why.empty(), c.replaceable) << c.name << ": " << why;
        EXPECT_EQ(isAbsent(path(c.name)), c.absent) << c.name;
        EXPECT_EQ(isRegularFile(path(c.name)), c.regular) << c.name;
    }
    std::string why;
    EXPECT_FALSE(canReplace(path("FOLDER"), &why));
    EXPECT_EQ(why, "Is a directory");
    // Nothing is left behind, and nothing is changed.
    EXPECT_EQ(namesIn(path("")), (std::vector<std::string>{"FOLDER", "OLD.LOG"}));
    EXPECT_EQ(read(path("OLD.LOG")), "kept");
    EXPECT_FALSE(isAbsent("Q:\\X", &why));
    EXPECT_FALSE(why.empty());

    TextWriter own;
    ASSERT_TRUE(own.open(path("OWN.LOG"), TextWriter::Mode::Replace, TextWriter::Access::OwnerOnly));
    own.writeLine("private");
    ASSERT_TRUE(own.commit());
    EXPECT_FALSE(readableByAll(path("OWN.LOG")));
    TextWriter shared;
    ASSERT_TRUE(shared.open(path("SHARED.LOG")));
    shared.writeLine("public");
    ASSERT_TRUE(shared.commit());
    EXPECT_EQ(readableByAll(path("SHARED.LOG")), readableByAll(path("OLD.LOG")));
}

TEST_F(FileSystemTest, ReadsLinesEndedByLfCrLfOrALoneCr) {
    file("T.TXT", "one\ntwo\r\nthree\rfour");
    platform::TextReader reader;
    ASSERT_TRUE(reader.open(path("T.TXT")));
    std::vector<std::string> lines;
    for (std::string line; reader.readLine(line);) lines.push_back(line);
    EXPECT_FALSE(reader.failed());
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four"}));
    EXPECT_FALSE(reader.lastLineEnded());
    file("ENDED.TXT", "one\r\n");
    ASSERT_TRUE(reader.open(path("ENDED.TXT")));
    for (std::string line; reader.readLine(line);) {
    }
    EXPECT_TRUE(reader.lastLineEnded());
    // A line longer than the limit fails the reader before it is read whole (it spans buffers).
    file("LONG.TXT", "short\n" + std::string(platform::TextReader::kBufferSize + 10, 'x') + "\n");
    ASSERT_TRUE(reader.open(path("LONG.TXT")));
    reader.setLineLimit(1000);
    std::string line;
    EXPECT_TRUE(reader.readLine(line));
    EXPECT_FALSE(reader.readLine(line));
    EXPECT_TRUE(reader.failed());
    EXPECT_EQ(reader.error(), "A line is longer than 1000 bytes");
    dir("D");
    EXPECT_FALSE(reader.open(path("D")));
    EXPECT_FALSE(reader.open(path("MISSING.TXT")));
    EXPECT_FALSE(reader.error().empty());
}

TEST_F(FileSystemTest, DeletesFilesMatchingAMaskWithoutRegardToCase) {
    file("C.~KV");
    file("d.~kv");
    file("KEEP.LOG");
    dir("E.~KV");
    EXPECT_EQ(platform::deleteMatching(path(""), "*.~kv"), 2);
    EXPECT_EQ(namesIn(path("")), (std::vector<std::string>{"E.~KV", "KEEP.LOG"}));
    EXPECT_TRUE(platform::deleteFile(path("KEEP.LOG")));
    EXPECT_FALSE(platform::deleteFile(path("KEEP.LOG")));
}

TEST_F(FileSystemTest, TheWalkerFlagsHiddenAndSystemFoldersAndKnowsTheImageBeingWritten) {
    dir("HID");
    dir("SYS");
    dir("OPEN/INNER");
    file("OPEN/F.TXT", "12345");
    file("OPEN/C.~KV", "former image");
    addAttributes("HID", FILE_ATTRIBUTE_HIDDEN);
    addAttributes("SYS", FILE_ATTRIBUTE_SYSTEM);
    auto root = platform::FolderWalker::openRoot(drive());
    ASSERT_TRUE(root);
    std::map<std::string, platform::ScanEntry> seen;
    ASSERT_TRUE(root->forEachEntry([&](const platform::ScanEntry& e) { seen[e.name] = e; }));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen["HID"].hidden && seen["HID"].isFolder);
    EXPECT_TRUE(seen["SYS"].hidden);
    EXPECT_FALSE(seen["OPEN"].hidden);
    EXPECT_FALSE(seen["OPEN"].mountPoint);

    platform::TextWriter image;
    ASSERT_TRUE(image.open(path("OPEN\\C.~KV")));
    const auto pending = image.pending();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->targetName, "C.~KV");
    platform::FolderWalker open = root->subfolder("OPEN");
    ASSERT_TRUE(open.open());
    EXPECT_EQ(open.identity(), pending->folder);
    seen.clear();
    int matches = 0;
    ASSERT_TRUE(open.forEachEntry([&](const platform::ScanEntry& e) {
        seen[e.name] = e;
        if (e.identity == pending->file) ++matches;
    }));
    EXPECT_EQ(matches, 1);
    EXPECT_EQ(seen["F.TXT"].length, 5u);
    EXPECT_TRUE(seen["INNER"].isFolder);
    EXPECT_EQ(seen.size(), 4u);  // INNER, F.TXT, C.~KV and the image being written
    image.abandon();
    EXPECT_FALSE(root->subfolder("MISSING").forEachEntry([](const platform::ScanEntry&) {}));
}

TEST_F(FileSystemTest, TheWalkerGivesWhatWindowsHasOfAnEntrysAttributesAndNoMode) {
    file("R.TXT", "r");
    setTime("R.TXT", 1577836800);
    addAttributes("R.TXT", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    auto root = platform::FolderWalker::openRoot(drive());
    ASSERT_TRUE(root);
    std::map<std::string, platform::ScanEntry> seen;
    ASSERT_TRUE(root->forEachEntry([&](const platform::ScanEntry& e) { seen[e.name] = e; }));
    EXPECT_EQ(seen["R.TXT"].attributes.fields, 0u);  // asked for nothing: nothing filled
    root->readAttributes(true);
    seen.clear();
    ASSERT_TRUE(root->forEachEntry([&](const platform::ScanEntry& e) { seen[e.name] = e; }));
    using A = platform::EntryAttributes;
    const A& a = seen["R.TXT"].attributes;
    EXPECT_EQ(a.fields & (A::Mode | A::Owner), 0u);  // no meaning on Windows: left out
    EXPECT_NE(a.fields & A::WinAttributes, 0u);
    EXPECT_EQ(a.winAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
              static_cast<std::uint32_t>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(a.writeSeconds, 1577836800);
    EXPECT_EQ(a.writeNanoseconds, 0u);
    EXPECT_EQ(a.fileId, seen["R.TXT"].identity.inode);
}

// What Kavrel keeps in its folder is used only when it is its own: a link under one of its names (a
// reparse point: wine shows a host's link as one when it leads to a folder) is neither copied,
// renamed nor deleted, and what it leads to is untouched.
TEST_F(FileSystemTest, OnlyFilesOfItsOwnAreReadRenamedAndDeleted) {
    using namespace platform;
    file("REAL/TARGET.TXT", "target\r\n");
    file("C.~kv", "image\r\n");
    if (!folderLink("D.~kv", "REAL")) GTEST_SKIP() << "the system refused to make a link: " << win::lastErrorText();
    std::string why;
    EXPECT_TRUE(isOwnFile(path("C.~kv"), &why)) << why;
    EXPECT_FALSE(isOwnFile(path("D.~kv"), &why));
    EXPECT_EQ(why, "Is a symbolic link");
    TextReader reader;
    EXPECT_TRUE(reader.open(path("C.~kv"), Reach::OwnFile)) << reader.error();
    reader.close();
    const auto foreign = foreignEntries(path(""), {"*.~kv"});
    ASSERT_TRUE(foreign);
    ASSERT_EQ(foreign->size(), 1u);
    EXPECT_EQ((*foreign)[0].name, "D.~kv");
    EXPECT_EQ((*foreign)[0].why, "Is a symbolic link");
    EXPECT_FALSE(copyFile(path("D.~kv"), path("E.~kv"), &why, Reach::OwnFile));
    EXPECT_FALSE(renameOwnFile(path("D.~kv"), path("E.~kv"), &why));
    EXPECT_FALSE(renameOwnFile(path("C.~kv"), path("D.~kv"), &why));
    EXPECT_EQ(why, "Is a symbolic link");
    EXPECT_FALSE(deleteOwnFile(path("D.~kv")));
    EXPECT_EQ(deleteMatching(path(""), "*.~kv"), 1);
    EXPECT_EQ(namesIn(path("")), (std::vector<std::string>{"D.~kv", "REAL"}));
    EXPECT_EQ(read(path("REAL\\TARGET.TXT")), "target\r\n");
}

// A folder that another account may write to is no working folder; one of the user's own is.
TEST_F(FileSystemTest, AFolderThatOthersMayWriteToIsNotPrivate) {
    using namespace platform;
    std::string why;
    EXPECT_TRUE(isPrivateFolder(path("", work()), &why)) << why;
    dir("OPEN");
    // The owner's full access, and everyone's right to add files.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)(A;;0x100003;;;WD)",
                                                                       SDDL_REVISION_1, &descriptor, nullptr));
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    std::wstring open = *win::systemPath(path("OPEN"));
    const DWORD set = ::SetNamedSecurityInfoW(open.data(), SE_FILE_OBJECT,
                                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                              nullptr, dacl, nullptr);
    ::LocalFree(descriptor);
    if (set != ERROR_SUCCESS) GTEST_SKIP() << "the system keeps no access list here: " << win::errorText(set);
    EXPECT_FALSE(isPrivateFolder(path("OPEN"), &why));
    EXPECT_EQ(why.rfind("other users may write to it (", 0), 0u) << why;
}

// A link to a folder (a junction, a symbolic link) is an entry of its folder, never a folder: what
// it points to is listed where it stands, once.
TEST_F(FileSystemTest, ALinkToAFolderIsListedAndNeverFollowed) {
    file("REAL/INSIDE.TXT", "x");
    if (!folderLink("LINK", "REAL"))
        GTEST_SKIP() << "the system refused to make a link: " << platform::win::lastErrorText();
    using namespace platform;
    const auto a = attributes(path("LINK"));
    ASSERT_TRUE(a);
    EXPECT_FALSE(*a & Directory);
    const auto entries = listFolder(path(""));
    ASSERT_TRUE(entries);
    std::map<std::string, unsigned> listed;
    for (const auto& e : *entries) listed[e.name] = e.attributes;
    EXPECT_EQ(listed.size(), 2u);
    EXPECT_FALSE(listed["LINK"] & Directory);
    EXPECT_TRUE(listed["REAL"] & Directory);
    auto root = FolderWalker::openRoot(drive());
    ASSERT_TRUE(root);
    std::map<std::string, ScanEntry> seen;
    ASSERT_TRUE(root->forEachEntry([&](const ScanEntry& e) { seen[e.name] = e; }));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen["LINK"].isFolder);
    EXPECT_FALSE(seen["LINK"].mountPoint);
    EXPECT_TRUE(seen["REAL"].isFolder);
}

}  // namespace
}  // namespace kavrel::test
