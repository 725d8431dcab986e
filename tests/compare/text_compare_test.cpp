// SPDX-License-Identifier: GPL-3.0-or-later
// The line comparison of a watched file with its copy: the listed cases, and the same output as
// a plain search from the first line on random files.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "compare/text_compare.h"
#include "fuzz/fuzz_checks.h"
#include "log/change_log.h"
#include "platform/text_file.h"
#include "support/slot_search.h"
#include "support/temp_drive.h"
#include "support/text_lines.h"

namespace kavrel {
namespace {

using test::crlfText;

// The log text of the search from slot 1 (support/slot_search.h).
std::string plainSearch(const std::string& copy, const std::string& watched, const std::string& path) {
    const std::vector<std::string> copyLines = fuzz::splitLines(copy);
    std::size_t next = 0;
    std::string out;
    test::SearchFromSlot1(
        fuzz::splitLines(watched),
        [&](std::string& line) {
            if (next == copyLines.size()) return false;
            line = copyLines[next++];
            return true;
        },
        path, [&](const std::string& logLine) { out += logLine + "\r\n"; });
    return out;
}

class TextCompare : public ::testing::Test {
protected:
    test::TempDrive drive;

    // A file of the work folder, the current one.

    // The log text written for the copy and the watched file C:\W.INI.
    std::string compare(const std::string& copy, const std::string& watched, bool watchedMissing = false) {
        drive.file("W.INI", watched);
        drive.workFile("1.~kv", copy);
        platform::TextWriter log;
        EXPECT_TRUE(log.open("out.log"));
        const TextCompareResult result = LogTextFile("1.~kv", "C:\\W.INI", log, watchedMissing);
        EXPECT_TRUE(result.ok) << result.unreadable << ": " << result.error;
        EXPECT_TRUE(log.commit()) << log.error();
        return test::TempDrive::read(drive.workHost("out.log"));
    }
};

// Titles of 26 and 22 characters: 19 and 21 "=" on each side.
const std::string kRemoved =
    "\r\n" + std::string(19, '=') + " Removed Line from C:\\W.INI " + std::string(19, '=') + "\r\n";
const std::string kAdded = "\r\n" + std::string(21, '=') + " Added Line to C:\\W.INI " + std::string(21, '=') + "\r\n";

struct TextCase {
    const char* name;
    std::vector<std::string> copy, watched;
    std::string expected;
};

TEST_F(TextCompare, ListedCases) {
    const std::vector<TextCase> cases = {
        {"identical", {"A", "", "B"}, {"A", "", "B"}, ""},
        {"both empty", {}, {}, ""},
        {"watched file now empty", {"A", "", "B"}, {}, kRemoved + "  1  A\r\n  3  B\r\n"},
        {"copy empty", {}, {"A", "", "B"}, kAdded + "  1  A\r\n  3  B\r\n"},
        {"moved lines are not reported", {"A", "", "B", "C"}, {"A", "C", "B", "D"}, kAdded + "  4  D\r\n"},
        {"repeats in the copy", {"X", "Y", "X"}, {"X", "Z"}, kRemoved + "  2  Y\r\n  3  X\r\n" + kAdded + "  2  Z\r\n"},
        {"repeats in the watched file", {"X"}, {"X", "Q", "X"}, kAdded + "  2  Q\r\n  3  X\r\n"},
        {"letter case counts", {"path=a"}, {"PATH=a"}, kRemoved + "  1  path=a\r\n" + kAdded + "  1  PATH=a\r\n"},
        {"blanks are not empty", {" "}, {"\t"}, kRemoved + "  1   \r\n" + kAdded + "  1  \t\r\n"},
        {"empty lines are never reported", {"", "", "A"}, {"A", "", ""}, ""},
    };
    for (const TextCase& c : cases) EXPECT_EQ(compare(crlfText(c.copy), crlfText(c.watched)), c.expected) << c.name;
}

TEST_F(TextCompare, TheAutoexecExample) {
    drive.file("AUTOEXEC.BAT", crlfText({"PROMPT $P$G", "PATH C:\\DOS;C:\\WINDOWS;C:\\NEWAPP", "SET TEMP=C:\\TEMP", "",
                                         "C:\\NEWAPP\\LOADER.EXE"}));
    drive.workFile("1.~kv", crlfText({"PROMPT $P$G", "", "PATH C:\\DOS;C:\\WINDOWS", "SET TEMP=C:\\TEMP"}));
    platform::TextWriter log;
    ASSERT_TRUE(log.open("out.log"));
    ASSERT_TRUE(LogTextFile("1.~kv", "C:\\AUTOEXEC.BAT", log).ok);
    ASSERT_TRUE(log.commit());
    EXPECT_EQ(test::TempDrive::read(drive.workHost("out.log")),
              "\r\n"
              "=============== Removed Line from C:\\AUTOEXEC.BAT ================\r\n"
              "  3  PATH C:\\DOS;C:\\WINDOWS\r\n"
              "\r\n"
              "================= Added Line to C:\\AUTOEXEC.BAT ==================\r\n"
              "  2  PATH C:\\DOS;C:\\WINDOWS;C:\\NEWAPP\r\n"
              "  5  C:\\NEWAPP\\LOADER.EXE\r\n");
}

TEST_F(TextCompare, LineEndsOfEveryKindDivideAlike) {
    // The same lines with other line ends, and no line end after the last one.
    EXPECT_EQ(compare("A\r\nB\rC\n\nD", "A\nB\r\nC\r\rD\r\n"), "");
    EXPECT_EQ(compare("A\r\rB", "A\r\nB\n"), "");
    EXPECT_EQ(compare("A\r\n", "A\r\n\r\n"), "");
}

TEST_F(TextCompare, AWatchedFileThatIsGoneIsComparedAsEmpty) {
    EXPECT_EQ(compare(crlfText({"A", "", "B"}), "ignored", true), kRemoved + "  1  A\r\n  3  B\r\n");
}

TEST(NumberedLine, RightAlignedInThreeCharacters) {
    EXPECT_EQ(NumberedLine(7, "x"), "  7  x");
    EXPECT_EQ(NumberedLine(42, "x"), " 42  x");
    EXPECT_EQ(NumberedLine(123, "x"), "123  x");
    EXPECT_EQ(NumberedLine(1234, "x"), "1234  x");
    EXPECT_EQ(NumberedLine(1, ""), "  1  ");
}

TEST_F(TextCompare, SameAsThePlainSearchOnRandomFiles) {
    const std::vector<std::string> texts = {"A", "B", "C", "a", "A ", "", "", "X=1", "X=2"};
    const std::vector<std::string> ends = {"\r\n", "\n", "\r"};
    auto randomFile = [&](std::mt19937& rng) {
        std::string bytes;
        const int lines = std::uniform_int_distribution<int>(0, 30)(rng);
        for (int i = 0; i < lines; ++i) {
            bytes += texts[rng() % texts.size()];
            if (i + 1 < lines || rng() % 2) bytes += ends[rng() % ends.size()];
        }
        return bytes;
    };
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        const std::string copy = randomFile(rng), watched = randomFile(rng);
        ASSERT_EQ(compare(copy, watched), plainSearch(copy, watched, "C:\\W.INI")) << "seed " << seed;
    }
}

TEST_F(TextCompare, BeyondSixteenBitLineCounts) {
    // 40,000 lines each, most of them shared, with repeats; too many for the plain search to be quick,
    // so the expected blocks are built by hand.
    std::string copy, watched;
    for (int i = 1; i <= 40000; ++i) {
        copy += "line " + std::to_string(i % 1000) + "\n";
        watched += (i == 39999 ? std::string("new") : "line " + std::to_string(i % 1000)) + "\n";
    }
    // Line 39999 of the copy ("line 999") loses its partner: the watched file's last "line 999"
    // was line 39999 before; the copy's 40 repeats of "line 999" use up the watched file's 39.
    EXPECT_EQ(compare(copy, watched), kRemoved + "39999  line 999\r\n" + kAdded + "39999  new\r\n");
}

TEST_F(TextCompare, AFileThatCannotBeReadIsNamed) {
    drive.file("W.INI", "A\n");
    drive.dir("FOLDER.INI");
    drive.workFile("1.~kv", "A\n");
    platform::TextWriter log;
    ASSERT_TRUE(log.open("out.log"));
    TextCompareResult result = LogTextFile("1.~kv", "C:\\FOLDER.INI", log);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.unreadable, "C:\\FOLDER.INI");
    EXPECT_FALSE(result.error.empty());
    result = LogTextFile("2.~kv", "C:\\W.INI", log);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.unreadable, "2.~kv");
    ASSERT_TRUE(log.commit());
    EXPECT_EQ(test::TempDrive::read(drive.workHost("out.log")), "");
}

}  // namespace
}  // namespace kavrel
