// SPDX-License-Identifier: GPL-3.0-or-later
// Text files: the reader's line ends (across its buffer too) and open failures, the writer's
// replace-when-committed and append, and its failures (a full disk, a read-only folder).
#include "platform/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/isolation.h"
#include "support/temp_drive.h"

namespace kavrel::platform {
namespace {

using test::TempDrive;
namespace fs = std::filesystem;

// The lines of a file, read as copies and again as views into the reader: both the same.
std::vector<std::string> readAll(const std::string& windowsPath) {
    TextReader reader;
    EXPECT_TRUE(reader.open(windowsPath)) << reader.error();
    std::vector<std::string> lines;
    std::string line;
    while (reader.readLine(line)) lines.push_back(line);
    // readLine returns false both at the end of the file and on a read error, so failed() has to
    // be asked to tell them apart.
    EXPECT_FALSE(reader.failed()) << reader.error();
    EXPECT_TRUE(reader.open(windowsPath)) << reader.error();
    std::vector<std::string> views;
    // A view points into the reader and may not outlast the next readLine, so the loop copies each
    // one into a string before reading on.
    std::string_view view;
    while (reader.readLine(view)) views.emplace_back(view);
    EXPECT_FALSE(reader.failed()) << reader.error();
    // Compared as a plain truth value because some callers use lines longer than the reader's
    // buffer, which EXPECT_EQ would print in full.
    EXPECT_TRUE(views == lines) << "views and copies differ";
    return lines;
}

// Sorted, as directory iteration has no fixed order. Hidden names are included, so a leftover
// temporary file shows up whatever it is called.
std::vector<std::string> namesIn(const std::string& hostFolder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(hostFolder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using Lines = std::vector<std::string>;

TEST(TextReader, LineEnds) {
    TempDrive drive;
    struct Case {
        std::string content;
        Lines lines;
    };
    // CR, LF and CR LF each end one line, and an end at the very end of the file adds no empty
    // line after it. In "a\r\r\nb" the first CR ends "a", the CR LF ends an empty line, and "b"
    // follows. A NUL byte is ordinary content.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"\n\n", {"", ""}},
        {"\r\n\r\n", {"", ""}},
        {std::string("nul\0byte\n", 9), {std::string("nul\0byte", 8)}},
    };
    for (const Case& c : cases) {
        drive.file("T.TXT", c.content);
        // PrintToString shows CR, LF and NUL as escapes, so a failing case can be recognised in
        // the output.
        EXPECT_EQ(readAll("C:\\T.TXT"), c.lines) << testing::PrintToString(c.content);
    }
}

TEST(TextReader, LineEndsAcrossTheBufferBoundary) {
    TempDrive drive;
    const std::size_t b = TextReader::kBufferSize;
    // One byte short of the buffer, so the character appended next takes the buffer's last place
    // and whatever follows it falls into the next read.
    const std::string fill(b - 1, 'x');
    struct Case {
        std::string content;
        Lines lines;
    };
    const Case cases[] = {
        {fill + "\r\nnext", {fill, "next"}},  // CR last in the buffer, LF first in the next
        {fill + "\rnext", {fill, "next"}},    // a lone CR last in the buffer
        {fill + "\r", {fill}},                // ... and last in the file
        {fill + "\r\r\n", {fill, ""}},
        {fill + "x\r\n",
         {
             fill + "x",
         }},  // the line fills the buffer exactly
        {std::string(3 * b + 7, 'y') + "\nz", {std::string(3 * b + 7, 'y'), "z"}},
    };
    for (const Case& c : cases) {
        drive.file("T.TXT", c.content);
        const Lines lines = readAll("C:\\T.TXT");
        // The count is checked first and only sizes are printed, since the contents are several
        // buffers long.
        ASSERT_EQ(lines.size(), c.lines.size()) << c.content.size();
        EXPECT_TRUE(lines == c.lines) << "content of " << c.content.size() << " bytes";
    }
}

TEST(TextReader, OpenFailures) {
    TempDrive drive;
    drive.dir("DIR");
    TextReader reader;
    EXPECT_FALSE(reader.open("C:\\missing.txt"));
    EXPECT_NE(reader.error().find("No such file"), std::string::npos) << reader.error();
    // On Linux a folder can be opened for reading and only the read fails, so open itself has to
    // look at what kind of file it got.
    EXPECT_FALSE(reader.open("C:\\DIR"));
    EXPECT_FALSE(reader.open("Q:\\x"));
    std::string line;
    // Reading after a failed open simply yields no line.
    EXPECT_FALSE(reader.readLine(line));
}

TEST(TextWriter, ReplaceStandsUnderItsNameOnlyWhenCommitted) {
    TempDrive drive;
    drive.file("OUT.TXT", "former");
    TextWriter writer;
    ASSERT_TRUE(writer.open("C:\\OUT.TXT")) << writer.error();
    writer.writeLine("first");
    writer.write("raw");
    // write adds no line end, so "raw" and this empty writeLine together make the single line
    // "raw".
    writer.writeLine("");
    // Twice the buffer, so data has to leave memory before the commit. The check below shows that
    // it did not go into the file under its final name.
    writer.writeLine(std::string(TextWriter::kBufferSize * 2, 'L'));
    EXPECT_EQ(TempDrive::read(drive.host("OUT.TXT")), "former");
    ASSERT_TRUE(writer.commit()) << writer.error();
    EXPECT_EQ(TempDrive::read(drive.host("OUT.TXT")),
              "first\r\nraw\r\n" + std::string(TextWriter::kBufferSize * 2, 'L') + "\r\n");
    EXPECT_EQ(namesIn(drive.root()), (std::vector<std::string>{"OUT.TXT"}));

    // Abandoned, or dropped without a commit: the former file stays and nothing is left beside it.
    ASSERT_TRUE(writer.open("C:\\OUT.TXT"));
    writer.writeLine("new");
    writer.abandon();
    {
        // No commit and no abandon: the destructor alone has to discard what was written.
        TextWriter dropped;
        ASSERT_TRUE(dropped.open("C:\\OUT.TXT"));
        dropped.writeLine("new");
    }
    // Seven characters are the word "first" plus CR LF, enough to tell the committed content from
    // "new".
    EXPECT_EQ(TempDrive::read(drive.host("OUT.TXT")).substr(0, 7), "first\r\n");
    EXPECT_EQ(namesIn(drive.root()), (std::vector<std::string>{"OUT.TXT"}));
}

TEST(TextWriter, RewindTakesBackWhatWasWrittenAfterAPosition) {
    TempDrive drive;
    // Used both before and after the mark, so the position to return to can itself lie beyond the
    // first buffer.
    const std::string big(TextWriter::kBufferSize + 100, 'B');  // beyond the buffer: written out
    struct Case {
        const char* name;
        std::string before, after;
    };
    for (const Case& c : {Case{"within the buffer", "head", "tail"}, Case{"written out already", "head", big},
                          Case{"from the written part", big, big + big}}) {
        SCOPED_TRACE(c.name);
        TextWriter writer;
        ASSERT_TRUE(writer.open("C:\\OUT.TXT"));
        writer.writeLine(c.before);
        const std::uint64_t mark = writer.position();
        // The two extra bytes are the CR LF of writeLine: "head" gives a mark of 6. Positions
        // count bytes of output, whether still buffered or already written out.
        EXPECT_EQ(mark, c.before.size() + 2);
        writer.writeLine(c.after);
        EXPECT_TRUE(writer.rewind(mark));
        EXPECT_EQ(writer.position(), mark);
        // "end" with its line end is 5 bytes and "tail" with its own is 6, so a rewind that only
        // moved the position without cutting off the rest would leave a stray byte in the result.
        writer.writeLine("end");
        ASSERT_TRUE(writer.commit()) << writer.error();
        EXPECT_EQ(TempDrive::read(drive.host("OUT.TXT")), c.before + "\r\nend\r\n");
    }
}

TEST(TextReader, ALineLimitAndTheEndOfTheLastLine) {
    TempDrive drive;
    drive.file("ENDED.TXT", "a\r\nb\r\n");
    drive.file("OPEN.TXT", "a\r\nb");
    drive.file("LONG.TXT", std::string(3 * TextReader::kBufferSize, 'x') + "\r\n");
    // Both files give the same two lines, so only lastLineEnded can tell whether the final "b" had
    // a line end.
    for (const auto& [name, ended] : {std::pair{"ENDED.TXT", true}, std::pair{"OPEN.TXT", false}}) {
        TextReader reader;
        ASSERT_TRUE(reader.open(std::string("C:\\") + name));
        std::string line;
        while (reader.readLine(line)) {
        }
        // Asked only after the loop has read to the end, when the last line is known.
        EXPECT_EQ(reader.lastLineEnded(), ended) << name;
    }
    TextReader reader;
    // Set before open, so opening a file must not reset it. The line is three times as long as the
    // limit.
    reader.setLineLimit(TextReader::kBufferSize);
    ASSERT_TRUE(reader.open("C:\\LONG.TXT"));
    std::string line;
    EXPECT_FALSE(reader.readLine(line));
    EXPECT_TRUE(reader.failed());
    // rfind with position 0 matches only at the start of the text, so this checks how the message
    // begins.
    EXPECT_EQ(reader.error().rfind("A line is longer than", 0), 0u) << reader.error();
}

TEST(TextWriter, AppendWritesInPlace) {
    TempDrive drive;
    {
        TextWriter writer;
        ASSERT_TRUE(writer.open("Z:\\new.log", TextWriter::Mode::Append));
        writer.writeLine("one");
        ASSERT_TRUE(writer.commit());
    }
    // A second writer on the same file has to continue after "one" and not replace it, which the
    // default mode would do.
    TextWriter writer;
    ASSERT_TRUE(writer.open("Z:\\new.log", TextWriter::Mode::Append));
    writer.writeLine("two");
    ASSERT_TRUE(writer.commit());
    EXPECT_EQ(TempDrive::read(drive.workHost("new.log")), "one\r\ntwo\r\n");
}

TEST(TextWriter, FailuresAreReported) {
    TempDrive drive;
    TextWriter writer;
    EXPECT_FALSE(writer.open("C:\\nofolder\\OUT.TXT"));
    EXPECT_TRUE(writer.failed());
    EXPECT_NE(writer.error().find("No such file"), std::string::npos) << writer.error();
    // A commit after a failed open fails as well, so a caller that checks only the commit still
    // learns of it.
    EXPECT_FALSE(writer.commit());
    EXPECT_FALSE(writer.open("Q:\\OUT.TXT"));

    // Only a regular file is appended to: a device or a pipe without a reader (which would hold
    // the open) is refused at once.
    ASSERT_EQ(::mkfifo(drive.host("PIPE").c_str(), 0600), 0);
    for (const char* path : {"\\\\localhost\\dev\\full", "C:\\PIPE"}) {
        EXPECT_FALSE(writer.open(path, TextWriter::Mode::Append)) << path;
        // The exact text shows that the kind of file was the reason, and not a path that could not
        // be resolved.
        EXPECT_EQ(writer.error(), "Cannot create the file: Not a regular file") << path;
    }
}

TEST(TextWriter, AFullDiskLeavesTheFormerFile) {
    TempDrive drive;
    drive.dir("SMALL");
    const std::string small = drive.host("SMALL");
    KAVREL_CHILD_PASSES(test::checkIsolated(test::Isolation::OwnMounts, [&]() -> std::string {
        test::mountTmpfs(small, "64k");
        // Created after the mount, because mounting over the folder hides whatever it held before.
        FILE* f = std::fopen((small + "/C.~kv").c_str(), "w");
        std::fputs("former image", f);
        std::fclose(f);
        TextWriter writer;
        if (!writer.open("C:\\SMALL\\C.~kv")) return "open: " + writer.error();
        // Each line is 33 characters plus CR LF, 35 bytes, so 20000 of them make 700000 bytes
        // against a 64 KiB mount. The results of the single writes are not looked at: the failure
        // has to be remembered until the commit.
        for (int i = 0; i < 20000; ++i) writer.writeLine("\"FILE.TXT\" 12345 2000/12/21 14:05");
        if (writer.commit()) return "an image larger than the disk was committed";
        if (writer.error().find("No space") == std::string::npos) return "reason: " + writer.error();
        if (TempDrive::read(small + "/C.~kv") != "former image") return "the former image was changed";
        // The unfinished output must be gone too, or it would go on filling the small disk.
        if (namesIn(small) != std::vector<std::string>{"C.~kv"}) return "a temporary file was left";
        return {};
    }));
}

TEST(TextWriter, AReadOnlyFolderIsReported) {
    TempDrive drive;
    drive.dir("RO");
    const std::string ro = drive.host("RO");
    KAVREL_CHILD_PASSES(test::checkIsolated(test::Isolation::OwnMounts, [&]() -> std::string {
        test::mountTmpfs(ro, "64k");
        // Made read-only before the writer exists, so the failure is already due at open and not
        // first at the commit.
        test::remountReadOnly(ro);
        TextWriter writer;
        if (writer.open("C:\\RO\\C.~kv")) return "opened a file on a read-only mount";
        // Part of the system's own text for a read-only file system, so the real cause has to
        // reach the caller.
        if (writer.error().find("Read-only") == std::string::npos) return "reason: " + writer.error();
        return {};
    }));
}

}  // namespace
}  // namespace kavrel::platform
