// SPDX-License-Identifier: GPL-3.0-or-later
// The folder scanner on real temporary drives: the image's exact text, the order of sections and
// lines, what is listed and what is not, names the format cannot carry, and failures.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "core/snapshot_set.h"
#include "image/disk_image.h"
#include "image/folder_scanner.h"
#include "platform/drives.h"
#include "platform/file_system.h"
#include "support/image_lines.h"
#include "support/isolation.h"
#include "support/recording.h"
#include "support/temp_drive.h"
#include "support/text_lines.h"

namespace kavrel {
namespace {

using Strings = std::vector<std::string>;
using test::crlfLines;
using test::crlfText;
using test::isHeaderLine;
using test::Isolation;
using test::QuotedName;
using test::RecordingProgress;
using test::TempDrive;

// In UTC this instant is 2000/05/13 06:23:20. The image shows minutes only, so the 20 seconds
// never appear in an expected line.
constexpr long long kTime = 958199000;  // a fixed last-write time for the files of a test

// The timestamp the image shows for an instant: its local time, as the scanner formats it.
std::string stamp(long long epoch) {
    // The expected text is computed rather than written out because it depends on the time zone of
    // the machine that runs the test.
    const std::time_t t = static_cast<std::time_t>(epoch);
    struct tm tm {};
    localtime_r(&t, &tm);
    char buffer[80];
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions. The zero padding keeps
    // the stamp 16 characters wide for four-digit years.
    std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min);
    return buffer;
}

// Builds the line the scanner should write for a file: fileLine("z.txt", 5) gives "z.txt" in
// quotes, then 5, then the stamp. The name goes in unchanged, so a caller must pass it as the
// image lists it, already mapped where the format cannot carry the host name.
std::string fileLine(const std::string& name, std::size_t length, long long epoch = kTime) {
    return "\"" + name + "\" " + std::to_string(length) + " " + stamp(epoch);
}

// The entries of a host folder, by name.
Strings hostEntries(const std::string& folder) {
    Strings names;
    // A folder that cannot be opened gives the same empty list as a folder without entries.
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        ::closedir(d);
    }
    // readdir promises no order, so the names are sorted by their bytes to make comparisons
    // repeatable. Uppercase comes before lowercase here, unlike in the image.
    std::sort(names.begin(), names.end());
    return names;
}

// Flattens a list to one comma-separated string, empty for an empty list. The isolated tests need
// this because only an exit code and a text come back from the child.
std::string joined(const Strings& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : ",") + w;
    return out;
}

// A file of the given length and the fixed time.
void fileOf(TempDrive& drive, const std::string& relative, std::size_t length, long long epoch = kTime) {
    // The time must be set after the content is written, since writing would move the last-write
    // time to now.
    drive.file(relative, std::string(length, 'x'));
    drive.touch(relative, epoch);
}

TEST(WriteDiskImage, ListsFoldersDepthFirstWithSortedLines) {
    TempDrive drive;
    drive.dir("b/X");
    drive.dir("b/x");
    drive.dir("A/inner");
    fileOf(drive, "z.txt", 5);
    fileOf(drive, ".hidden", 3);      // a hidden file is listed
    fileOf(drive, ".git/config", 7);  // a hidden folder, skipped: neither listed nor walked
    fileOf(drive, "b/A", 1);
    fileOf(drive, "b/A B", 2);    // "A B" before "A": the space sorts below the quote
    fileOf(drive, "b/A.TXT", 2);  // case twins by their exact names, not by their lines
    fileOf(drive, "b/a.txt", 10);
    fileOf(drive, "b/x/.profile", 4);

    // The same recorder is passed for both progress parameters, so the calls made through either
    // land in one sequence and their relative order can be checked.
    RecordingProgress progress;
    ScanOptions skipDotFolders;
    skipDotFolders.enterDotFolders = false;
    const ScanResult result = WriteDiskImage("C:\\", "C.~kv", progress, progress, skipDotFolders);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(result.written);
    // The whole text is compared, so line ends, the blank line that opens a section and the
    // absence of anything after the last line are checked too. Folder lines come before file
    // lines, and a folder's sections are finished before its next sibling's begin: A, A\inner,
    // then b.
    EXPECT_EQ(TempDrive::read(drive.workHost("C.~kv")), crlfText({"",
                                                                  "Directory of \"C:\\\"",
                                                                  "\"A\" <DIR>",
                                                                  "\"b\" <DIR>",
                                                                  fileLine(".hidden", 3),
                                                                  fileLine("z.txt", 5),
                                                                  "",
                                                                  "Directory of \"C:\\A\\\"",
                                                                  "\"inner\" <DIR>",
                                                                  "",
                                                                  "Directory of \"C:\\A\\inner\\\"",
                                                                  "",
                                                                  "Directory of \"C:\\b\\\"",
                                                                  "\"X\" <DIR>",
                                                                  "\"x\" <DIR>",
                                                                  fileLine("A B", 2),
                                                                  fileLine("A", 1),
                                                                  fileLine("A.TXT", 2),
                                                                  fileLine("a.txt", 10),
                                                                  "",
                                                                  "Directory of \"C:\\b\\X\\\"",
                                                                  "",
                                                                  "Directory of \"C:\\b\\x\\\"",
                                                                  fileLine(".profile", 4)}));
    // One folder event is expected for each section of the image, in the same order. The skipped
    // .git has none, which shows that it was not entered.
    EXPECT_EQ(progress.events,
              (Strings{"show", "hourglass", "folder C:\\", "folder C:\\A\\", "folder C:\\A\\inner\\", "folder C:\\b\\",
                       "folder C:\\b\\X\\", "folder C:\\b\\x\\", "normal", "unload"}));
    // Nothing but the image is left in the work folder.
    EXPECT_EQ(hostEntries(drive.workHost()), (Strings{"C.~kv"}));
}

TEST(WriteDiskImage, SubfoldersAndFilesInTheirOwnOrders) {
    // Subfolders by (lowercased, exact) name; files by their names as they stand in their lines.
    TempDrive drive;
    // Made in an order that is not the expected one, so a scanner that kept the order of the host
    // folder would be caught.
    for (const char* name : {"b", "A", "A B", "a", "A.B", "_"}) drive.dir(name);
    for (const char* name : {"z.txt", "Z.TXT", "!", "_x", "x y"}) fileOf(drive, std::string("A/") + name, 0);
    RecordingProgress progress;
    ASSERT_TRUE(WriteDiskImage("C:\\", "C.~kv", progress, progress).ok);
    Strings headers;
    for (const auto& line : crlfLines(TempDrive::read(drive.workHost("C.~kv"))))
        if (isHeaderLine(line)) headers.push_back(std::string(QuotedName(line)));
    // '_' (95) sorts before 'a' (97) once names are lowercased. "A" and "a" are then equal and
    // their exact bytes decide. "A B" comes before "A.B" because the space (32) is below the dot
    // (46).
    EXPECT_EQ(headers, (Strings{"C:\\", "C:\\_\\", "C:\\A\\", "C:\\a\\", "C:\\A B\\", "C:\\A.B\\", "C:\\b\\"}));
    // The sections must rise strictly under compareFolderPaths, so the scanner's walk and the
    // comparison must agree on the order, and no folder may appear twice.
    for (std::size_t i = 1; i < headers.size(); ++i) EXPECT_LT(compareFolderPaths(headers[i - 1], headers[i]), 0);

    const Strings lines = crlfLines(TempDrive::read(drive.workHost("C.~kv")));
    // Folder A has no subfolders, so its five file lines follow the header directly. The check for
    // end() must come before the iterator is moved past it.
    const auto a = std::find(lines.begin(), lines.end(), "Directory of \"C:\\A\\\"");
    ASSERT_NE(a, lines.end());
    // Plain byte order would put "Z.TXT" first of the four names with letters, as 'Z' (90) is
    // below '_' (95). Lowercased, it comes after "x y" and ties with "z.txt", and the exact bytes
    // settle the tie.
    EXPECT_EQ(Strings(a + 1, a + 6), (Strings{fileLine("!", 0), fileLine("_x", 0), fileLine("x y", 0),
                                              fileLine("Z.TXT", 0), fileLine("z.txt", 0)}));
}

TEST(WriteDiskImage, AnEmptyDriveIsTwoLines) {
    TempDrive drive;
    RecordingProgress progress;
    ASSERT_TRUE(WriteDiskImage("C:\\", "C.~kv", progress, progress).ok);
    EXPECT_EQ(TempDrive::read(drive.workHost("C.~kv")), crlfText({"", "Directory of \"C:\\\""}));
}

TEST(WriteDiskImage, RootsThatAreNoDriveRootWriteNothing) {
    TempDrive drive;
    // "C:" without its backslash is refused, though the next test shows that a folder below the
    // root may be given without one.
    for (const char* root : {"C", "CX\\", "", "C:", "C\\:"}) {
        RecordingProgress progress;
        const ScanResult result = WriteDiskImage(root, "C.~kv", progress, progress);
        // Such a root is no error: ok is true and only written tells that there is no image. A
        // caller that needs the file has to look at written as well.
        EXPECT_TRUE(result.ok) << root;
        EXPECT_FALSE(result.written) << root;
        EXPECT_TRUE(progress.events.empty()) << root;
    }
    EXPECT_TRUE(hostEntries(drive.workHost()).empty());
}

TEST(WriteDiskImage, TheRootAsGivenAndAFolderBelowIt) {
    TempDrive drive;
    fileOf(drive, "TEMP/SUB/a.txt", 1);
    fileOf(drive, "top.txt", 1);
    RecordingProgress progress;
    // The root is given without its last backslash and the header has it added. top.txt lies above
    // the scanned folder and must not appear.
    ASSERT_TRUE(WriteDiskImage("C:\\TEMP", "T.~kv", progress, progress).ok);
    EXPECT_EQ(TempDrive::read(drive.workHost("T.~kv")),
              crlfText({"", "Directory of \"C:\\TEMP\\\"", "\"SUB\" <DIR>", "", "Directory of \"C:\\TEMP\\SUB\\\"",
                        fileLine("a.txt", 1)}));
    ASSERT_TRUE(WriteDiskImage("c:\\", "c.~kv", progress, progress).ok);
    // The header keeps the letter case of the root as it was passed. Index 0 is the blank line
    // that opens the section, so the header is at 1.
    EXPECT_EQ(crlfLines(TempDrive::read(drive.workHost("c.~kv")))[1], "Directory of \"c:\\\"");
}

TEST(WriteDiskImage, ADriveThatIsNotReadyIsReportedAndWritesNothing) {
    TempDrive drive;
    // Unlike the malformed roots of the earlier test, these are well formed but lead to nothing
    // that can be listed, so the result is a failure with a reason.
    for (const char* root : {"Q:\\", "C:\\MISSING\\"}) {
        RecordingProgress progress;
        const ScanResult result = WriteDiskImage(root, "C.~kv", progress, progress);
        EXPECT_FALSE(result.ok) << root;
        EXPECT_FALSE(result.error.empty()) << root;
        // No event at all means the failure is found before the progress display is shown, so
        // there is nothing to put back.
        EXPECT_TRUE(progress.events.empty()) << root;
    }
    EXPECT_TRUE(hostEntries(drive.workHost()).empty());
}

TEST(WriteDiskImage, ReplacesTheFormerImage) {
    TempDrive drive;
    fileOf(drive, "new.txt", 1);
    // The former text has 56 bytes and the new image 52. Writing over it without cutting the file
    // would leave four old bytes at the end, which the exact comparison below would catch.
    drive.workFile("C.~kv", "a much longer former image that must not survive in part");
    RecordingProgress progress;
    ASSERT_TRUE(WriteDiskImage("C:\\", "C.~kv", progress, progress).ok);
    EXPECT_EQ(TempDrive::read(drive.workHost("C.~kv")),
              crlfText({"", "Directory of \"C:\\\"", fileLine("new.txt", 1)}));
}

TEST(WriteDiskImage, AnImageWrittenOnTheScannedDriveListsItselfUnderItsOwnName) {
    TempDrive drive;
    fileOf(drive, "KAVREL/a.txt", 1);
    // Reads the image again at each call and gathers the lines between the KAVREL header and the
    // next blank line, or the end of the image when that section is the last.
    const auto rootSection = [&] {
        const Strings lines = crlfLines(TempDrive::read(drive.host("KAVREL/C.~kv")));
        Strings section;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == "Directory of \"C:\\KAVREL\\\"")
                for (std::size_t k = i + 1; k < lines.size() && !lines[k].empty(); ++k) section.push_back(lines[k]);
        return section;
    };
    RecordingProgress progress;
    // The first image: the file being written is there under its name, empty so far.
    ASSERT_TRUE(WriteDiskImage("C:\\", "C:\\KAVREL\\C.~kv", progress, progress).ok);
    Strings section = rootSection();
    ASSERT_EQ(section.size(), 2u) << joined(section);
    // rfind with position 0 tests for a prefix. For the image's own line the time is that of the
    // run and cannot be known in advance, so the comparison stops after the length.
    EXPECT_EQ(section[0].rfind("\"a.txt\" 1 ", 0), 0u) << section[0];
    EXPECT_EQ(section[1].rfind("\"C.~kv\" 0 ", 0), 0u) << section[1];
    // Replacing it: one line for the image, the former one being the file it replaces.
    ASSERT_TRUE(WriteDiskImage("C:\\", "C:\\KAVREL\\C.~kv", progress, progress).ok);
    section = rootSection();
    ASSERT_EQ(section.size(), 2u) << joined(section);
    // The length is 0 again although the replaced image had content: the line describes the new
    // file while it is still empty, not the one it replaces.
    EXPECT_EQ(section[1].rfind("\"C.~kv\" 0 ", 0), 0u) << section[1];
    // Byte order puts "C.~kv" before "a.txt" here, while the image lists them the other way round.
    // The exact list also shows that no helper file stays in the folder.
    EXPECT_EQ(joined(hostEntries(drive.host("KAVREL"))), "C.~kv,a.txt");
}

TEST(WriteDiskImage, LinksAreFilesAndAreNotFollowed) {
    TempDrive drive;
    fileOf(drive, "A/inside.txt", 6);
    drive.link("toA", "A");                    // a link to a folder
    drive.link("dangling", "no/such/target");  // a link to nothing
    drive.link(".hiddenlink", "A");            // hidden, but a file: listed
    drive.touch("toA", kTime);
    drive.touch("dangling", kTime);
    drive.touch(".hiddenlink", kTime);
    RecordingProgress progress;
    ASSERT_TRUE(WriteDiskImage("C:\\", "C.~kv", progress, progress).ok);
    // A link's length is that of its target's text: 1 for "A" and 14 for "no/such/target", not the
    // 6 bytes of the file behind it. Only the real folder A gets a section, so inside.txt is
    // listed once.
    EXPECT_EQ(
        TempDrive::read(drive.workHost("C.~kv")),
        crlfText({"", "Directory of \"C:\\\"", "\"A\" <DIR>", fileLine(".hiddenlink", 1), fileLine("dangling", 14),
                  fileLine("toA", 1), "", "Directory of \"C:\\A\\\"", fileLine("inside.txt", 6)}));
}

TEST(WriteDiskImage, NamesTheFormatCannotCarryAreListedMapped) {
    TempDrive drive;
    // Host names with a quote, a backslash, CR, LF, a byte that is no UTF-8, and the bytes of a
    // private-use character of the kind the mapping uses.
    const struct {
        // The rows stand in the order in which the image lists them, because the expected lines
        // are built straight from this table. A new row has to go to its sorted place.
        const char* host;
        // A byte that cannot stand in the image becomes the private-use character U+F000 plus its
        // value, in UTF-8: the quote, 0x22, becomes U+F022. The last row holds those very bytes as
        // a host name, so its three bytes are mapped one by one and the two names stay distinct.
        const char* listed;
    } names[] = {
        {"back\\slash",
         "back\xEF\x81\x9C"
         "slash"},
        {"bad\xFFutf",
         "bad\xEF\x83\xBF"
         "utf"},
        {"cr\rname",
         "cr\xEF\x80\x8D"
         "name"},
        {"lf\nname",
         "lf\xEF\x80\x8A"
         "name"},
        {"q\"x", "q\xEF\x80\xA2x"},
        {"\xEF\x80\xA2", "\xEF\x83\xAF\xEF\x82\x80\xEF\x82\xA2"},
    };
    // Lengths run from 1 to 6, one per name, so a line that belongs to another host file shows up
    // by its length.
    std::size_t length = 1;
    Strings expected = {"", "Directory of \"C:\\\"", "\"dir\xEF\x80\xA2q\" <DIR>"};
    for (const auto& n : names) {
        fileOf(drive, n.host, length);
        expected.push_back(fileLine(n.listed, length++));
    }
    fileOf(drive, "dir\"q/in.txt", 9);
    expected.insert(expected.end(), {"", "Directory of \"C:\\dir\xEF\x80\xA2q\\\"", fileLine("in.txt", 9)});

    RecordingProgress progress;
    ASSERT_TRUE(WriteDiskImage("C:\\", "C.~kv", progress, progress).ok);
    const std::string text = TempDrive::read(drive.workHost("C.~kv"));
    EXPECT_EQ(text, crlfText(expected));

    // Every listed path leads back to its own host file.
    std::string folder;
    // A header sets the folder for the lines after it. Its quoted name ends in a backslash, so a
    // file's name can be appended as it is.
    for (const auto& line : crlfLines(text)) {
        if (line.empty() || isDirLine(line)) continue;
        if (isHeaderLine(line)) {
            folder = std::string(QuotedName(line));
            continue;
        }
        const std::string path = folder + std::string(QuotedName(line));
        const auto host = platform::hostPath(path);
        ASSERT_TRUE(host) << path;
        struct stat st {};
        ASSERT_EQ(::lstat(host->c_str(), &st), 0) << *host;
        // The line is rebuilt with the length of the file that hostPath found. As the lengths
        // differ, a path that led to a wrong file would not match.
        EXPECT_EQ(line, fileLine(std::string(QuotedName(line)), static_cast<std::size_t>(st.st_size)));
    }
    // Index 4 is the row with the quote; rows added above it shift this index.
    EXPECT_EQ(*platform::hostPath("C:\\" + std::string(names[4].listed)), drive.host("q\"x"));
    EXPECT_EQ(*platform::hostPath("C:\\dir\xEF\x80\xA2q\\in.txt"), drive.host("dir\"q/in.txt"));
}

TEST(WriteDiskImage, AHundredThousandFilesInOneFolderAreListedWhole) {
    TempDrive drive;
    drive.dir("big");
    const std::string folder = drive.host("big");
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dirFd, 0);
    constexpr int kFiles = 100000;
    for (int i = 0; i < kFiles; ++i) {
        char name[16];
        // 7919 shares no factor with 100000, so the products modulo 100000 give each number once,
        // in scattered order: 0, 7919, 15838 and so on. The largest product, 99999 * 7919 =
        // 791892081, still fits in an int.
        std::snprintf(name, sizeof name, "f%06d", (i * 7919) % kFiles);
        // O_EXCL makes a repeated name fail here instead of silently leaving fewer files. Opening
        // relative to dirFd spares the full path lookup for each file.
        const int fd = ::openat(dirFd, name, O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0) << name;
        ::close(fd);
    }
    ::close(dirFd);

    RecordingProgress progress;
    ASSERT_TRUE(WriteDiskImage("C:\\", "C.~kv", progress, progress).ok);
    const Strings lines = crlfLines(TempDrive::read(drive.workHost("C.~kv")));
    const auto header = std::find(lines.begin(), lines.end(), "Directory of \"C:\\big\\\"");
    ASSERT_NE(header, lines.end());
    // The big folder's section is the last of the image, so what follows its header must be
    // exactly its files.
    ASSERT_EQ(lines.end() - header - 1, kFiles);
    for (int i = 0; i < kFiles; ++i) {
        char name[16];
        // The numbers are padded with zeros to six digits, so the order of the names is the order
        // of the numbers.
        std::snprintf(name, sizeof name, "f%06d", i);
        const std::string& line = header[1 + i];
        ASSERT_EQ(QuotedName(line), name);
        // These files carry the time at which they were created, not kTime, so only the text up to
        // the length is compared.
        const std::string start = "\"" + std::string(name) + "\" 0 ";
        ASSERT_EQ(line.compare(0, start.size(), start), 0) << line;
    }
}

// A chain of folders made and removed one level at a time: its whole host path is longer than the
// system's path limit.
class FolderChain {
public:
    // Goes down with mkdirat and openat relative to the current folder, as one path for the whole
    // chain would be refused by the system. One or two descriptors are open at a time. A failure
    // ends the loop early, so the caller must check levels() before relying on the depth.
    FolderChain(const std::string& base, const std::string& name, int levels) : m_base(base), m_name(name) {
        int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < levels && fd >= 0; ++i) {
            const int next =
                ::mkdirat(fd, name.c_str(), 0755) == 0 ? ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY) : -1;
            ::close(fd);
            fd = next;
            // Counts a level only once it has been opened; the destructor goes down by this count.
            if (fd >= 0) ++m_levels;
        }
        if (fd >= 0) {
            const int file = ::openat(fd, "bottom.txt", O_WRONLY | O_CREAT, 0644);
            if (file >= 0) {
                // Set after the file is created and through its descriptor, since its full path is
                // too long to name. Both the access and the write time get kTime.
                const struct timespec times[2] = {{kTime, 0}, {kTime, 0}};
                ::futimens(file, times);
                ::close(file);
            }
            ::close(fd);
        }
    }
    // Opens the whole chain first and then removes it from the bottom up. It holds a descriptor
    // for every level at once, 301 for 300 levels, so it must not run while a low descriptor limit
    // is in force.
    ~FolderChain() {
        std::vector<int> fds{::open(m_base.c_str(), O_RDONLY | O_DIRECTORY)};
        for (int i = 0; i < m_levels && fds.back() >= 0; ++i)
            fds.push_back(::openat(fds.back(), m_name.c_str(), O_RDONLY | O_DIRECTORY));
        if (fds.back() >= 0) ::unlinkat(fds.back(), "bottom.txt", 0);
        // A folder can only be removed when it is empty, so each is removed through its parent
        // after the one below it has gone. The loop stops before index 0, the base, which is not
        // the chain's to remove.
        for (std::size_t i = fds.size() - 1; i > 0; --i) {
            if (fds[i] >= 0) ::close(fds[i]);
            if (fds[i - 1] >= 0) ::unlinkat(fds[i - 1], m_name.c_str(), AT_REMOVEDIR);
        }
        if (fds[0] >= 0) ::close(fds[0]);
    }
    int levels() const { return m_levels; }

private:
    std::string m_base, m_name;
    int m_levels = 0;
};

TEST(WriteDiskImage, ADeepTreeIsListedWholeWithFewDescriptors) {
    TempDrive drive;
    // 300 names of 20 bytes with a separator each make 6300 bytes, more than the 4096 that Linux
    // allows for a path.
    constexpr int kLevels = 300;
    const std::string name = "a-folder-of-20-bytes";
    // Declared after drive and so destroyed before it: the deep folders are gone by the time the
    // drive itself is.
    FolderChain chain(drive.root(), name, kLevels);
    ASSERT_EQ(chain.levels(), kLevels);

    // Far fewer descriptors than levels.
    struct rlimit former {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &former), 0);
    struct rlimit low = former;
    // Only the soft limit is lowered. The hard limit stays as it was, so the former value can be
    // set again without privileges.
    low.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    RecordingProgress progress;
    // No assertion may stand between this call and the restoring of the limit: an early return
    // would leave the later tests and the chain's destructor with 64 descriptors.
    const ScanResult result = WriteDiskImage("C:\\", "C.~kv", progress, progress);
    ::setrlimit(RLIMIT_NOFILE, &former);
    ASSERT_TRUE(result.ok) << result.error;

    Strings expected;
    std::string folder = "C:\\";
    // Runs from 0 to kLevels inclusive, as the root has a section too: 301 in all. All but the
    // last list the next folder, the last lists bottom.txt.
    for (int i = 0; i <= kLevels; ++i) {
        expected.insert(expected.end(), {"", "Directory of \"" + folder + "\""});
        expected.push_back(i < kLevels ? "\"" + name + "\" <DIR>" : fileLine("bottom.txt", 0));
        folder += name + "\\";
    }
    // The text is too long to be shown whole: the sections it holds, and whether it is exact.
    const std::string text = TempDrive::read(drive.workHost("C.~kv"));
    const Strings lines = crlfLines(text);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return isHeaderLine(l); }),
              kLevels + 1);
    EXPECT_TRUE(text == crlfText(expected)) << "the image differs from the chain";
}

// The isolated cases run the scan in a child; it reports with its exit code and its output.

TEST(WriteDiskImage, AMountPointIsListedButNotWalkedAndRecordedBesideTheImage) {
    TempDrive drive;
    drive.dir("mnt");
    drive.dir("bound");
    fileOf(drive, "plain/p.txt", 1);
    fileOf(drive, "z.txt", 2);
    // A record from an earlier scan, naming a folder that does not exist here; the scan must
    // replace it and not add to it.
    drive.workFile("C.mounts.~kv", "C:\\FORMER\\\r\n");
    const std::string mountPoint = drive.host("mnt");
    // Exit code 3 means the mount could not be made and 1 that the scan failed. The image and its
    // records go to the real work folder, so the parent can read them after the child has ended.
    const auto child = test::runIsolated(Isolation::OwnMounts, [&](std::string& out) {
        if (!test::tryMountTmpfs(mountPoint, "64k")) {
            out = "cannot mount a tmpfs";
            return 3;
        }
        ::close(::open((mountPoint + "/inside.txt").c_str(), O_WRONLY | O_CREAT, 0644));
        ::mkdir((mountPoint + "/deeper").c_str(), 0755);
        // A folder of the same file system bound onto another: a mount point as well.
        test::bindFolder(drive.host("plain"), drive.host("bound"));
        RecordingProgress progress;
        const ScanResult result = WriteDiskImage("C:\\", "Z:\\C.~kv", progress, progress);
        out = result.error + joined(result.mountPoints);
        return result.ok ? 0 : 1;
    });
    KAVREL_SKIP_UNLESS_RAN(child);
    ASSERT_EQ(child.exitCode, 0) << child.output;
    // The mount points come sorted by path, although mnt was mounted first.
    EXPECT_EQ(child.output, "C:\\bound\\,C:\\mnt\\");
    // Both mount points have a header and nothing below it: inside.txt and deeper exist in the
    // tmpfs, and p.txt is reachable through bound, yet they are listed only where they are not
    // behind a mount.
    EXPECT_EQ(TempDrive::read(drive.workHost("C.~kv")),
              crlfText({"", "Directory of \"C:\\\"", "\"bound\" <DIR>", "\"mnt\" <DIR>", "\"plain\" <DIR>",
                        fileLine("z.txt", 2), "", "Directory of \"C:\\bound\\\"", "", "Directory of \"C:\\mnt\\\"", "",
                        "Directory of \"C:\\plain\\\"", fileLine("p.txt", 1)}));
    EXPECT_EQ(TempDrive::read(drive.workHost("C.mounts.~kv")), crlfText({"C:\\bound\\", "C:\\mnt\\"}));

    // No mount point: no record.
    RecordingProgress progress;
    // The mounts ended with the child's namespace, so in this process mnt and bound are ordinary
    // empty folders. The record of the first scan is still there and has to be removed by this
    // one.
    const ScanResult again = WriteDiskImage("C:\\", "Z:\\C.~kv", progress, progress);
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_TRUE(again.mountPoints.empty());
    EXPECT_FALSE(TempDrive::exists(drive.workHost("C.mounts.~kv")));
}

TEST(WriteDiskImage, AnUnreadableFolderHasAnEmptySectionAndIsRecordedBesideTheImage) {
    TempDrive drive;
    fileOf(drive, "secret/inner.txt", 3);
    drive.dir("secret/deeper");
    fileOf(drive, "zz/after.txt", 4);
    drive.workFile("C.unlisted.~kv", "C:\\FORMER\\\r\n");
    const std::string secret = drive.host("secret");
    // One body for both ways of running below: in a child when the test runs as root, directly
    // otherwise.
    const auto scan = [&](std::string& out) {
        RecordingProgress progress;
        const ScanResult result = WriteDiskImage("C:\\", "Z:\\C.~kv", progress, progress);
        out = result.error + joined(result.unlisted);
        return result.ok ? 0 : 1;
    };
    // An owner that is mapped nowhere, and no permission for anyone.
    ASSERT_EQ(::chown(secret.c_str(), 54321, 54321), ::geteuid() == 0 ? 0 : -1);
    // Without root the chown fails and the folder stays the user's own, so mode 0 alone keeps it
    // unread. The mode is set back right after the scan, before any check can return early and
    // leave a locked folder behind.
    ASSERT_EQ(::chmod(secret.c_str(), 0), 0);
    test::ChildRun child;
    if (::geteuid() == 0) {
        // Root reads every folder; in a user namespace of its own it cannot read this one.
        child = test::runIsolated(Isolation::NoOverride, scan);
    } else {
        // Filled in by hand so that the checks below need not know which way the scan ran.
        child.ran = true;
        child.exitCode = scan(child.output);
    }
    ::chmod(secret.c_str(), 0700);
    KAVREL_SKIP_UNLESS_RAN(child);
    ASSERT_EQ(child.exitCode, 0) << child.output;
    // Only the folder that could not be read is named. Its subfolder deeper stays unknown to the
    // scan and has neither a line nor a record.
    EXPECT_EQ(child.output, "C:\\secret\\");
    // The image keeps its format; the folder is named in the record beside it, which replaced the former.
    EXPECT_EQ(TempDrive::read(drive.workHost("C.~kv")),
              crlfText({"", "Directory of \"C:\\\"", "\"secret\" <DIR>", "\"zz\" <DIR>", "",
                        "Directory of \"C:\\secret\\\"", "", "Directory of \"C:\\zz\\\"", fileLine("after.txt", 4)}));
    EXPECT_EQ(TempDrive::read(drive.workHost("C.unlisted.~kv")), crlfText({"C:\\secret\\"}));
    EXPECT_EQ(ReadUnlistedRecord("Z:\\C.~kv"), FolderList{"C:\\secret\\"});

    // Listed whole again: the record goes.
    RecordingProgress progress;
    const ScanResult again = WriteDiskImage("C:\\", "Z:\\C.~kv", progress, progress);
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_TRUE(again.unlisted.empty());
    EXPECT_FALSE(TempDrive::exists(drive.workHost("C.unlisted.~kv")));
    // With no record beside the image the list is empty, the same answer as for an image whose
    // folders were all listed.
    EXPECT_EQ(ReadUnlistedRecord("Z:\\C.~kv"), FolderList{});
}

TEST(WriteDiskImage, AFormerRecordThatCannotBeRemovedTakesTheImageWithIt) {
    // A folder under a record's name is no file of Kavrel's own: it stays, and would be read as the
    // record of the new image.
    for (const std::string record : {"C.unlisted.~kv", "C.mounts.~kv"}) {
        SCOPED_TRACE(record);
        TempDrive drive;
        fileOf(drive, "a.txt", 1);
        // The inner folder keeps the outer one from being empty, so a removal that also accepts
        // empty folders fails as well.
        std::filesystem::create_directories(drive.workHost(record + "/keep"));
        RecordingProgress progress;
        const ScanResult result = WriteDiskImage("C:\\", "Z:\\C.~kv", progress, progress);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.written);
        EXPECT_EQ(result.error, "The former record Z:\\" + record + " could not be removed.");
        // The image must be gone too: left beside a stale record, it would be read together with
        // folders that its own scan never named.
        EXPECT_EQ(hostEntries(drive.workHost()), (Strings{record}));
    }
}

TEST(WriteDiskImage, AReadOnlyWorkFolderFailsAndKeepsTheFormerImage) {
    TempDrive drive;
    fileOf(drive, "a.txt", 1);
    drive.workFile("C.~kv", "former image");
    const std::string work = drive.workHost();
    const auto child = test::runIsolated(Isolation::OwnMounts, [&](std::string& out) {
        if (!test::tryMountReadOnly(work)) {
            out = "cannot make the work folder read-only";
            return 3;
        }
        RecordingProgress progress;
        const ScanResult result = WriteDiskImage("C:\\", "Z:\\C.~kv", progress, progress);
        // Every hourglass must be matched by a return to the normal pointer, even on failure.
        // Equal counts also accept a scan that failed before showing either.
        const bool balanced = std::count(progress.events.begin(), progress.events.end(), "hourglass") ==
                              std::count(progress.events.begin(), progress.events.end(), "normal");
        const bool canCreate = platform::canReplace("Z:\\new.log");
        out = result.error;
        if (result.ok || result.written || result.error.empty()) return 1;
        if (!balanced) return 2;
        // The codes tell the failures apart: 1 for a wrong scan result, 2 for a pointer left as an
        // hourglass, 3 for no read-only mount, 4 when canReplace claims that a file can be made in
        // the read-only folder.
        return canCreate ? 4 : 0;
    });
    KAVREL_SKIP_UNLESS_RAN(child);
    EXPECT_EQ(child.exitCode, 0) << child.output;
    EXPECT_EQ(TempDrive::read(drive.workHost("C.~kv")), "former image");
    EXPECT_EQ(hostEntries(work), (Strings{"C.~kv"}));
}

TEST(WriteDiskImage, AFullDiskLeavesNoImage) {
    TempDrive drive;
    // A line takes at least 55 bytes with its line end, so the 400 lines come to more than 22000
    // bytes, well over the 16 KiB of the tmpfs below.
    for (int i = 0; i < 400; ++i) fileOf(drive, "many/a-rather-long-file-name-number-" + std::to_string(i), 1);
    const std::string work = drive.workHost();
    const auto child = test::runIsolated(Isolation::OwnMounts, [&](std::string& out) {
        if (!test::tryMountTmpfs(work, "16k")) {
            out = "cannot mount a small tmpfs";
            return 3;
        }
        RecordingProgress progress;
        const ScanResult result = WriteDiskImage("C:\\", "Z:\\C.~kv", progress, progress);
        // The folder has to be listed here, as the tmpfs exists for the child alone and the parent
        // would see the folder beneath it. The size is tested first because size() - 2 would wrap
        // round with fewer than two events.
        out = result.error + "|" + joined(hostEntries(work)) + "|" +
              (progress.events.size() >= 2 ? progress.events[progress.events.size() - 2] + "," + progress.events.back()
                                           : "");
        // The codes are turned round: a scan that succeeds on the full disk is the failure.
        return result.ok ? 1 : 0;
    });
    KAVREL_SKIP_UNLESS_RAN(child);
    ASSERT_EQ(child.exitCode, 0) << child.output;
    // The error text stands before the first bar, so a bar at position 0 means that the scan
    // failed without a reason.
    const auto bar = child.output.find('|');
    EXPECT_NE(bar, 0u) << "no reason given";
    EXPECT_EQ(child.output.substr(bar), "||normal,unload");  // nothing left behind, pointer restored
}

}  // namespace
}  // namespace kavrel
