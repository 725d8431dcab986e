// SPDX-License-Identifier: GPL-3.0-or-later
// The file system through the wide API: attributes, local times, whole-or-nothing writes, the walker.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>

#include "compare/ignore_lists.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "platform/windows/wide.h"
#include "windows/win_drive.h"

#include <aclapi.h>
#include <sddl.h>

namespace kavrel::test {
namespace {

using platform::LocalTime;
using FileSystemTest = WinDriveTest;

const std::string kSmile = "\xF0\x9F\x98\x80";  // U+1F600, outside the BMP

// The names come back in byte order whatever order the system lists them in, so a test can compare
// them with a fixed list. A folder that cannot be listed gives an empty vector, the same as an
// empty folder.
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
    // The comparisons are exact, not masked: a bit such as the archive attribute, which Windows
    // puts on new files, must not show through. RO.TXT has to answer ReadOnly alone.
    EXPECT_EQ(attributes(path("PLAIN")), unsigned(Directory));
    EXPECT_EQ(attributes(path("HID")), unsigned(Directory | Hidden));
    EXPECT_EQ(attributes(path("SYS")), unsigned(Directory | System));
    EXPECT_EQ(attributes(path("RO.TXT")), unsigned(ReadOnly));
    EXPECT_EQ(attributes(path(".dotted")), 0u);  // a leading "." makes nothing hidden
    EXPECT_FALSE(attributes(path("MISSING")).has_value());
    // A listing must give the same bits as the question about a single path. A name that the
    // listing left out would read as 0 here, so the two nonzero expectations also prove that the
    // entries are there.
    std::map<std::string, unsigned> listed;
    const auto entries = listFolder(path(""));
    ASSERT_TRUE(entries);
    for (const auto& e : *entries) listed[e.name] = e.attributes;
    EXPECT_EQ(listed["HID"], unsigned(Directory | Hidden));
    EXPECT_EQ(listed["RO.TXT"], unsigned(ReadOnly));
    EXPECT_EQ(fileLength(path("RO.TXT")), 1u);
    // A folder has no length at all, which is kept apart from the length 0 of an empty file.
    EXPECT_FALSE(fileLength(path("PLAIN")).has_value());
    EXPECT_TRUE(isFolder(path("PLAIN")));
    EXPECT_FALSE(isFolder(path("RO.TXT")));
}

TEST_F(FileSystemTest, LastWriteTimesTakeTheOffsetInForceAtThatInstant) {
    TIME_ZONE_INFORMATION zone{};
    ::GetTimeZoneInformation(&zone);
    // Month 0 in DaylightDate is how Windows says that the zone does not change its clocks.
    // Without a change, winter and summer would have one offset, and a conversion that applied
    // today's offset to both files would pass unnoticed.
    if (zone.DaylightDate.wMonth == 0 || zone.DaylightBias == 0)
        GTEST_SKIP() << "the time zone has no daylight saving time (the test runner sets TZ to one that has)";
    // 2024-01-15 12:00 UTC and 2024-07-15 12:00 UTC.
    file("WINTER.TXT");
    file("SUMMER.TXT");
    // The times are seconds since 1970 in UTC, both at noon, which leaves up to twelve hours on
    // either side before the local date changes and the sums below stop holding.
    setTime("WINTER.TXT", 1705320000);
    setTime("SUMMER.TXT", 1721044800);
    const LocalTime winter = *platform::lastWriteTime(path("WINTER.TXT"));
    const LocalTime summer = *platform::lastWriteTime(path("SUMMER.TXT"));
    // Minutes by which local time is ahead of UTC, counted from noon. In a zone at UTC+1 with
    // summer time, winter reads 13:00 and gives 60, summer reads 14:00 and gives 120. At UTC-3:30
    // the winter clock reads 8:30: (8 - 12) * 60 + 30 = -210.
    const int winterOffset = (winter.hour - 12) * 60 + winter.minute;
    const int summerOffset = (summer.hour - 12) * 60 + summer.minute;
    // Windows defines UTC as local time plus bias, so the sign is turned round: a Bias of -60 with
    // a StandardBias of 0 is an offset of +60. This takes January to be in standard time.
    EXPECT_EQ(winterOffset, -static_cast<int>(zone.Bias + zone.StandardBias));
    // Only the change between the seasons is compared: with a DaylightBias of -60 and a
    // StandardBias of 0, summer must be 60 minutes ahead of winter, as 120 - 60 in the example
    // above.
    EXPECT_EQ(summerOffset - winterOffset, -static_cast<int>(zone.DaylightBias - zone.StandardBias));
    EXPECT_EQ(winter.year, 2024);
    EXPECT_EQ(summer.month, 7);
}

TEST_F(FileSystemTest, NamesOutsideTheBmpAreListedAndOpened) {
    file(kSmile + "/" + kSmile + ".txt", "smile\r\n");
    // The character is both the folder's name and part of the file's, so it has to survive as a
    // surrogate pair in the path that is opened and again in the name that is listed.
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
    // Three failures follow, each for its own cause: no source, a folder as the source, and a
    // target whose folder does not exist. The first two aim at DST.TXT, which must keep what the
    // successful copy put there.
    EXPECT_FALSE(platform::copyFile(path("GONE.TXT"), path("DST.TXT"), &error));
    EXPECT_FALSE(error.empty());
    dir("FOLDER");
    EXPECT_FALSE(platform::copyFile(path("FOLDER"), path("DST.TXT"), &error));
    EXPECT_FALSE(platform::copyFile(path("SRC.TXT"), path("NO\\SUCH\\DST.TXT"), &error));
    EXPECT_EQ(read(path("DST.TXT")), "new contents");
    // The listing shows that neither the copy that succeeded nor those that failed left a
    // temporary file behind.
    EXPECT_EQ(namesIn(path("")), (std::vector<std::string>{"DST.TXT", "FOLDER", "SRC.TXT"}));
}

TEST_F(FileSystemTest, AReplacedTextStandsAsAHiddenTemporaryFileUntilCommitted) {
    file("IMAGE.TXT", "former\r\n");
    platform::TextWriter writer;
    ASSERT_TRUE(writer.open(path("IMAGE.TXT")));
    writer.writeLine("new");
    const auto names = namesIn(path(""));
    ASSERT_EQ(names.size(), 2u);
    // The test counts on the temporary name sorting before IMAGE.TXT. The mask check on the next
    // line would catch the two being swapped.
    const std::string temp = names[0];
    EXPECT_TRUE(platform::matchesMask(temp, platform::temporaryFileMask("*.TXT"))) << temp;
    EXPECT_EQ(*platform::attributes(path(temp)) & platform::Hidden, unsigned(platform::Hidden));
    EXPECT_EQ(read(path("IMAGE.TXT")), "former\r\n");
    ASSERT_TRUE(writer.commit()) << writer.error();
    EXPECT_EQ(read(path("IMAGE.TXT")), "new\r\n");
    // The hidden attribute belongs to the temporary file only. If it stayed on after the commit,
    // the finished file would vanish from ordinary listings.
    EXPECT_EQ(*platform::attributes(path("IMAGE.TXT")) & platform::Hidden, 0u);
    EXPECT_EQ(namesIn(path("")), std::vector<std::string>{"IMAGE.TXT"});

    // The same writer is opened again after a commit, and once more after being abandoned, so
    // neither ending may leave state that spoils the next use.
    ASSERT_TRUE(writer.open(path("IMAGE.TXT")));
    writer.writeLine("abandoned");
    writer.abandon();
    EXPECT_EQ(read(path("IMAGE.TXT")), "new\r\n");
    EXPECT_EQ(namesIn(path("")), std::vector<std::string>{"IMAGE.TXT"});

    ASSERT_TRUE(writer.open(path("IMAGE.TXT"), platform::TextWriter::Mode::Append));
    writer.writeLine("more");
    ASSERT_TRUE(writer.commit());
    // Appending keeps the former text, and the line given up above must not turn up between the
    // two.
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
    // The loop ends at the first false, which stands for the end of the file as well as for an
    // error; failed() tells the two apart. The unended "four" is still handed out as a line.
    for (std::string line; reader.readLine(line);) lines.push_back(line);
    EXPECT_FALSE(reader.failed());
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four"}));
    EXPECT_FALSE(reader.lastLineEnded());
    file("ENDED.TXT", "one\r\n");
    ASSERT_TRUE(reader.open(path("ENDED.TXT")));
    // Read to the end for the sake of lastLineEnded() alone, which speaks of the last line read.
    for (std::string line; reader.readLine(line);) {
    }
    EXPECT_TRUE(reader.lastLineEnded());
    // A line longer than the limit fails the reader before it is read whole (it spans buffers).
    file("LONG.TXT", "short\n" + std::string(platform::TextReader::kBufferSize + 10, 'x') + "\n");
    ASSERT_TRUE(reader.open(path("LONG.TXT")));
    reader.setLineLimit(1000);
    std::string line;
    // The limit applies to each line and not to the file, so "short" is still delivered before the
    // long line fails.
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
    // Both spellings count towards the 2. The folder E.~KV matches the mask too, but it is neither
    // deleted nor counted.
    EXPECT_EQ(platform::deleteMatching(path(""), "*.~kv"), 2);
    EXPECT_EQ(namesIn(path("")), (std::vector<std::string>{"E.~KV", "KEEP.LOG"}));
    EXPECT_TRUE(platform::deleteFile(path("KEEP.LOG")));
    // Deleting a file that is already gone is a failure, not a quiet success.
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
    EXPECT_TRUE(seen["HID"].hidden && seen["HID"].isFolder && !seen["HID"].system);
    EXPECT_TRUE(seen["SYS"].system && !seen["SYS"].hidden);
    EXPECT_FALSE(seen["OPEN"].hidden || seen["OPEN"].system);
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
    // The owner is the account that made the file: the token's user, or its default owner for new
    // objects (the Administrators group when elevated; wine gives the user). A file that is no
    // reparse point has no target.
    HANDLE token = nullptr;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    const auto sidText = [&](TOKEN_INFORMATION_CLASS kind) {
        alignas(8) char buffer[256];
        DWORD size = 0;
        wchar_t* text = nullptr;
        if (!::GetTokenInformation(token, kind, buffer, sizeof buffer, &size)) return std::string();
        PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid
                                     : reinterpret_cast<TOKEN_OWNER*>(buffer)->Owner;
        if (!::ConvertSidToStringSidW(sid, &text)) return std::string();
        const std::string out = platform::win::fromWide(text);
        ::LocalFree(text);
        return out;
    };
    const std::string user = sidText(TokenUser), owner = sidText(TokenOwner);
    ::CloseHandle(token);
    ASSERT_FALSE(user.empty());
    EXPECT_NE(a.fields & A::OwnerSid, 0u);
    EXPECT_TRUE(a.ownerSid == user || a.ownerSid == owner) << a.ownerSid << " is neither " << user << " nor " << owner;
    EXPECT_EQ(a.fields & (A::LinkTarget | A::ReparseTag), 0u);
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
    // With the attributes, a symbolic link's target; wine's links of the host carry no tag and give
    // no target, and none is made up for them.
    root->readAttributes(true);
    ASSERT_TRUE(root->forEachEntry([&](const ScanEntry& e) { seen[e.name] = e; }));
    const EntryAttributes& link = seen["LINK"].attributes;
    ASSERT_NE(link.fields & EntryAttributes::ReparseTag, 0u);
    if (IsReparseTagNameSurrogate(link.reparseTag)) {
        ASSERT_NE(link.fields & EntryAttributes::LinkTarget, 0u);
        EXPECT_EQ(link.linkTarget, path("REAL"));
    } else {
        EXPECT_EQ(link.fields & EntryAttributes::LinkTarget, 0u) << link.linkTarget;
    }
}

// A reparse point's data as FSCTL_GET_REPARSE_POINT gives it: the header (tag, length of the rest),
// then for a symbolic link or a junction the offsets and lengths of the substitute and the print
// name (and a link's flags), then the two names.
std::string reparseData(DWORD tag, std::wstring_view substitute, std::wstring_view print, DWORD flags = 0) {
    std::string body;
    const auto put16 = [&](std::size_t v) {
        body += static_cast<char>(v & 0xFF);
        body += static_cast<char>(v >> 8 & 0xFF);
    };
    put16(0);
    put16(substitute.size() * 2);
    put16(substitute.size() * 2);
    put16(print.size() * 2);
    if (tag == IO_REPARSE_TAG_SYMLINK) {
        put16(flags & 0xFFFF);
        put16(flags >> 16);
    }
    for (const std::wstring_view name : {substitute, print})
        for (const wchar_t c : name) put16(static_cast<std::uint16_t>(c));
    std::string out;
    const auto header = [&](std::size_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8 & 0xFF);
    };
    header(tag & 0xFFFF);
    header(tag >> 16);
    header(body.size());
    header(0);
    return out + body;
}

std::string linuxLinkData(std::string_view target, std::uint32_t version = 2) {
    std::string out = {'\x1D', '\0', '\0', '\xA0'};
    const std::size_t length = 4 + target.size();
    out += {static_cast<char>(length & 0xFF), static_cast<char>(length >> 8), '\0', '\0'};
    out += {static_cast<char>(version), '\0', '\0', '\0'};
    return out + std::string(target);
}

// The target a reparse point names: a link's or a junction's print name, else its substitute name
// in the form a user types; the Linux subsystem's links in their own bytes; nothing for other tags
// and for data that is cut short or names what lies outside it.
TEST(ReparseTargets, AreThePrintNameOrTheSubstituteNameAndNothingElse) {
    using platform::win::reparseTarget;
    const std::string link = reparseData(IO_REPARSE_TAG_SYMLINK, L"\\??\\C:\\Data\\App", L"C:\\Data\\App");
    // The print name's offset, past the end of the names.
    std::string printOutside = link;
    printOutside[12] = static_cast<char>(0x40);
    std::string oddOffset = link;
    oddOffset[12] = static_cast<char>(oddOffset[12] + 1);
    const struct {
        const char* what;
        std::string data;
        std::optional<std::string> target;
    } cases[] = {
        {"a symbolic link", link, "C:\\Data\\App"},
        {"a relative link", reparseData(IO_REPARSE_TAG_SYMLINK, L"..\\lib", L"..\\lib", 1), "..\\lib"},
        {"a junction", reparseData(IO_REPARSE_TAG_MOUNT_POINT, L"\\??\\D:\\Users", L"D:\\Users"), "D:\\Users"},
        {"a junction without a print name", reparseData(IO_REPARSE_TAG_MOUNT_POINT, L"\\??\\D:\\Users", L""),
         "D:\\Users"},
        {"a link to a share", reparseData(IO_REPARSE_TAG_SYMLINK, L"\\??\\UNC\\server\\share\\x", L""),
         "\\\\server\\share\\x"},
        {"a name outside ASCII", reparseData(IO_REPARSE_TAG_SYMLINK, L"\\??\\C:\\\u00DCber", L"C:\\\u00DCber"),
         "C:\\\xC3\x9C"
         "ber"},
        {"a link of the Linux subsystem", linuxLinkData("../lib/libx.so.1"), "../lib/libx.so.1"},
        {"a placeholder of OneDrive", reparseData(0x9000701A, L"x", L"x"), std::nullopt},
        {"a deduplicated file", reparseData(IO_REPARSE_TAG_DEDUP, L"x", L"x"), std::nullopt},
        {"an unknown version of the Linux subsystem's link", linuxLinkData("x", 1), std::nullopt},
        {"no more than a header's half", link.substr(0, 6), std::nullopt},
        {"a link cut within its names", link.substr(0, link.size() - 2), std::nullopt},
        {"a print name outside the data", printOutside, std::nullopt},
        {"a name at an odd offset", oddOffset, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(reparseTarget(c.data.data(), c.data.size()), c.target) << c.what;
    EXPECT_EQ(reparseTarget(nullptr, 0), std::nullopt);
}

// A folder reparse point is a link only when its tag is a name surrogate: the placeholders of
// OneDrive's Files On-Demand (Desktop, Documents backed up there) and the folders of other file
// system filters are folders to enter.
TEST(ReparseFolders, ANameSurrogateIsALinkAndAnyOtherTagAFolder) {
    using platform::win::ReparseFolder;
    const struct {
        DWORD tag;
        ReparseFolder kind;
    } cases[] = {
        {0x9000701A, ReparseFolder::Folder},                           // OneDrive's placeholder folder
        {IO_REPARSE_TAG_CLOUD, ReparseFolder::Folder},                 // other cloud placeholders
        {0x80000017, ReparseFolder::Folder},                           // a compressed system folder
        {IO_REPARSE_TAG_DEDUP, ReparseFolder::Folder},                 // deduplicated data
        {IO_REPARSE_TAG_SYMLINK, ReparseFolder::Link},                 // a symbolic link
        {0, ReparseFolder::Link},                                      // no tag given: wine shows the host's links so
        {0xA000001D, ReparseFolder::Link},                             // a link of the Linux subsystem
        {IO_REPARSE_TAG_MOUNT_POINT, ReparseFolder::MaybeMountPoint},  // a junction or a mounted volume
    };
    for (const auto& c : cases) EXPECT_EQ(platform::win::reparseFolderKind(c.tag), c.kind) << std::hex << c.tag;
}

// The system attribute keeps a folder out whatever Options/HiddenFolders says; the hidden one is the
// setting's to decide.
TEST(FolderVisibility, TheSystemAttributeOutweighsTheHiddenOne) {
    using platform::win::FolderVisibility;
    const struct {
        DWORD attributes;
        FolderVisibility visibility;
    } cases[] = {
        {FILE_ATTRIBUTE_DIRECTORY, FolderVisibility::Listed},
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, FolderVisibility::Listed},
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN, FolderVisibility::Hidden},  // AppData, ProgramData
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM, FolderVisibility::System},
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, FolderVisibility::System},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::win::folderVisibility(c.attributes), c.visibility) << std::hex << c.attributes;
}

// A file for its owner alone grants access to the user by SID: the owner rights would stand for the
// Administrators group when an elevated program writes it.
TEST(OwnerOnlyAccess, IsGrantedToTheUserGivenNotToTheOwnerRights) {
    PSID user = nullptr;
    ASSERT_TRUE(::ConvertStringSidToSidW(L"S-1-5-21-1004336348-1177238915-682003330-1001", &user));
    const std::wstring text = platform::win::ownerOnlyAccessText(user);
    EXPECT_EQ(text, L"D:P(A;;FA;;;S-1-5-21-1004336348-1177238915-682003330-1001)");
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(
        ::ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor, nullptr));
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) && dacl);
    ASSERT_EQ(dacl->AceCount, 1);
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(::GetAce(dacl, 0, reinterpret_cast<void**>(&ace)));
    EXPECT_TRUE(::EqualSid(&ace->SidStart, user));
    ::LocalFree(descriptor);
    ::LocalFree(user);
    EXPECT_EQ(platform::win::ownerOnlyAccessText(nullptr), L"");
}

// The names that Windows keeps for its devices, or trims, are no names of a file.
TEST(FileNames, DeviceNamesAndTrailingDotsAndBlanksAreRefused) {
    for (const char* refused : {"con", "CON", "nul.log", "Aux.txt.log", "prn", "COM1", "com0.log", "LPT9.x",
                                "COM\xC2\xB9.log", "nul .log", "name.", "name ", "a:b.log", "a<b", "a|b", "a?b", "a*b"})
        EXPECT_NE(platform::fileNameProblem(refused), "") << refused;
    for (const char* taken : {"console.log", "nullify.log", "com.log", "COM10.log", "LPT.log", "auxiliary", "x.con",
                              "a.b.log", "my con.log", ".log",
                              "\xC3\x9C"
                              "ber.log"})
        EXPECT_EQ(platform::fileNameProblem(taken), "") << taken;
    EXPECT_NE(platform::fileNameProblem("nul.log").find("\"nul.log\" names a device on Windows"), std::string::npos);
}

// An ignore entry is stored by the names that the listing gives: a short name resolved to the long
// one, the letter case as stored; what does not exist is kept as given.
TEST_F(FileSystemTest, APathIsStoredByItsLongNamesInTheirStoredCase) {
    const std::string lower =
        "\xC3\xBCn\xC3\xAF"
        "c\xC3\xB6"
        "d\xC3\xA9";  // ünïcödé
    const std::string upper =
        "\xC3\x9CN\xC3\x8F"
        "C\xC3\x96"
        "D\xC3\x89";  // ÜNÏCÖDÉ
    dir("LevelEngage Temp/" + lower);
    wchar_t shortName[MAX_PATH];
    const std::wstring longPath = *platform::win::systemPath(path("LevelEngage Temp"));
    const DWORD n = ::GetShortPathNameW(longPath.c_str(), shortName, MAX_PATH);
    ASSERT_GT(n, 0u);
    const std::string shortPath = platform::win::fromWide(std::wstring_view(shortName, n)).substr(4);  // "\\?\"
    ASSERT_NE(shortPath, path("LevelEngage Temp")) << "the system gave no short name";
    EXPECT_EQ(platform::storedPath(shortPath), path("LevelEngage Temp"));
    EXPECT_EQ(platform::storedPath(shortPath + "\\" + upper + "\\"), path("LevelEngage Temp\\" + lower + "\\"));
    EXPECT_EQ(platform::storedPath(path("levelengage temp\\" + upper + "\\Gone\\x.TXT")),
              path("LevelEngage Temp\\" + lower + "\\Gone\\x.TXT"));
    EXPECT_EQ(platform::storedPath(path("*.tmp")), path("*.tmp"));
}

// Names are told apart, and matched by the ignore lists, as the file system tells them apart: by
// their upper case, letters beyond ASCII too.
TEST(NameCase, KeysFollowTheFileSystemsCaseRule) {
    const std::string lower =
        "k:\\\xC3\xBCn\xC3\xAF"
        "c\xC3\xB6"
        "d\xC3\xA9";  // ünïcödé
    const std::string upper =
        "K:\\\xC3\x9CN\xC3\x8F"
        "C\xC3\x96"
        "D\xC3\x89";  // ÜNÏCÖDÉ
    EXPECT_EQ(platform::nameCaseKey(lower), platform::nameCaseKey(upper));
    EXPECT_EQ(platform::nameCaseKey("C:\\Program Files"), "c:\\program files");
    EXPECT_NE(platform::nameCaseKey("\xC3\xA4"), platform::nameCaseKey("a"));  // ä is no a
    const IgnoreLists ignore({upper + "\\"}, {"K:\\\xC3\x84.TXT"});            // Ä.TXT
    EXPECT_TRUE(ignore.IsIgnoredFolder(lower + "\\a.txt"));
    EXPECT_TRUE(ignore.IsIgnoredFolder(lower + "\\"));
    EXPECT_FALSE(ignore.IsIgnoredFolder(lower + "x\\a.txt"));
    EXPECT_TRUE(ignore.IsIgnoredFile("k:\\\xC3\xA4.txt"));  // ä.txt
    EXPECT_FALSE(ignore.IsIgnoredFile("k:\\a.txt"));
}

}  // namespace
}  // namespace kavrel::test
