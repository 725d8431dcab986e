// SPDX-License-Identifier: GPL-3.0-or-later
// The text helpers and the disk image's line forms and orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "core/strings.h"
#include "image/disk_image.h"
#include "support/image_lines.h"

namespace kavrel {
namespace {

using Strings = std::vector<std::string>;
using test::DirLine;
using test::FileLine;
using test::FormatTimestamp;
using test::HeaderLine;
using test::isHeaderLine;
using test::QuotedName;

TEST(SortStrings, OrdersByLowercasedTextThenExactBytes) {
    // '_' (95) lies between 'Z' (90) and 'a' (97): only a lowercasing sort puts "Zx" after "_x".
    Strings list = {"b", "Zx", "a", "B", "ab", "A", "_x", "\xC3\xA9", "z"};
    SortStrings(list);
    // "A" and "a" lower to the same text, so their exact bytes decide, 65 before 97. The last
    // entry begins with byte 0xC3, which is 195 as unsigned and so lies above 'z' (122).
    EXPECT_EQ(list, (Strings{"_x", "A", "a", "ab", "B", "b", "z", "Zx", "\xC3\xA9"}));
}

TEST(SortStrings, SortsOnlyTheGivenRange) {
    Strings list = {"z", "c", "B", "a", "y"};
    // Both bounds are zero-based indexes and both belong to the range: entries 1 to 3, "c", "B",
    // "a", become "a", "B", "c", while "z" and "y" outside it stay.
    SortStrings(list, 1, 3);
    EXPECT_EQ(list, (Strings{"z", "a", "B", "c", "y"}));
    SortStrings(list, 3, 3);  // one entry, and an empty list, change nothing
    Strings empty;
    SortStrings(empty);
    EXPECT_EQ(list, (Strings{"z", "a", "B", "c", "y"}));
    EXPECT_TRUE(empty.empty());
}

TEST(CompareNoCase, TiesBrokenByExactBytesAsUnsigned) {
    EXPECT_LT(compareNoCase("A.TXT", "a.txt"), 0);
    EXPECT_GT(compareNoCase("a.txt", "A.TXT"), 0);
    EXPECT_EQ(compareNoCase("same", "same"), 0);
    EXPECT_LT(compareNoCase("a", "ab"), 0);
    // 'z' is 122 and 0x80 is 128 as unsigned, but -128 as a signed char, so a comparison of signed
    // characters would turn this order round.
    EXPECT_LT(compareNoCase("z", "\x80"), 0);
    // compareLowered ends at the lowercased text, so it gives 0 for a pair that compareNoCase
    // would still separate by bytes.
    EXPECT_EQ(compareLowered("ABC", "abc"), 0);
}

TEST(LeadingNumber, ReadsTheLeadingDecimalNumberRoundedHalfToEven) {
    const struct {
        const char* text;
        long long value;
    } cases[] = {
        {"0", 0},    {"1", 1},   {"abc", 0}, {"", 0},   {" 7", 7},    {"12abc", 12}, {"2.5", 2}, {"3.5", 4}, {"0.5", 0},
        {"1.51", 2}, {"-5", -5}, {"+3", 3},  {".5", 0}, {"-2.5", -2}, {"1 2", 1},    {"-", 0},   {"1.", 1},  {"x1", 0},
    };
    // Halves go to the even neighbour: 2.5 gives 2, but 3.5 gives 4. Reading stops where the
    // number cannot go on ("12abc" gives 12), and text without a leading number gives 0.
    for (const auto& c : cases) EXPECT_EQ(leadingNumber(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(leadingNumber("99999999999999999999999999"), std::numeric_limits<long long>::max());
    EXPECT_EQ(leadingNumber("-99999999999999999999999999"), std::numeric_limits<long long>::min());
}

TEST(TrimSpaces, RemovesOuterSpacesOnly) {
    EXPECT_EQ(trimSpaces("  newapp  "), "newapp");
    EXPECT_EQ(trimSpaces("a b"), "a b");
    EXPECT_EQ(trimSpaces("   "), "");
    EXPECT_EQ(trimSpaces("\tx "), "\tx");
}

TEST(QuotedName, TextBetweenTheFirstTwoQuotes) {
    EXPECT_EQ(QuotedName("\"EDIT.COM\" 413 2000/05/13 06:22"), "EDIT.COM");
    // A backslash does not escape the quote after it; otherwise a folder path, which ends in one,
    // would never find its closing quote.
    EXPECT_EQ(QuotedName("Directory of \"C:\\DOS\\\""), "C:\\DOS\\");
    EXPECT_EQ(QuotedName("no quotes"), "no quotes");
    EXPECT_EQ(QuotedName("one \" quote"), "one \" quote");
    EXPECT_EQ(QuotedName(EndMark), EndMark);
    EXPECT_EQ(QuotedName("\"\" <DIR>"), "");
}

TEST(LineParsers, HeaderPathAndFileLineNameTakeWellFormedLinesOnly) {
    struct Case {
        const char* line;
        // The views refer to string literals, which live as long as the program, so they stay
        // valid when the rows are copied into the vector.
        std::string_view header, file;
    };
    const std::vector<Case> cases = {
        {"Directory of \"C:\\DOS\\\"", "C:\\DOS\\", ""},
        {"Directory of \"C:\\\"", "C:\\", ""},
        {"Directory of \"C:\\DOS\"", "", ""},  // no closing backslash
        {"Directory of \"C:\\DO", "", ""},     // cut short
        {"directory of \"C:\\\"", "", ""},
        {"\"EDIT.COM\" 413 2000/05/13 06:22", "", "EDIT.COM"},
        {"\"A B\" 0 2000/05/13 06:22", "", "A B"},
        {"\"EDIT.COM\" 413", "", ""},  // cut short after the length
        {"\"EDIT.COM\" x 2000/05/13 06:22", "", ""},
        {"\"\" 0 2000/05/13 06:22", "", ""},
        {"\"\xFF\" 0 2000/05/13 06:22", "", ""},  // would read as the end mark
        {"\"DOS\" <DIR>", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // Each line goes to both parsers, so a header is also shown to be no file line and the
        // reverse. A row with two empty texts is taken by neither.
        EXPECT_EQ(HeaderPath(c.line), c.header) << c.line;
        EXPECT_EQ(FileLineName(c.line), c.file) << c.line;
    }
}

TEST(LineForms, HeaderSubfolderAndFileLines) {
    EXPECT_EQ(HeaderLine("C:\\DOS\\"), "Directory of \"C:\\DOS\\\"");
    EXPECT_EQ(DirLine("DOS"), "\"DOS\" <DIR>");
    EXPECT_EQ(FileLine("AUTOEXEC.BAT", 412, {2000, 5, 13, 8, 43}), "\"AUTOEXEC.BAT\" 412 2000/05/13 08:43");
    EXPECT_EQ(FileLine("big", std::numeric_limits<std::uint64_t>::max(), {1999, 12, 31, 23, 59}),
              "\"big\" 18446744073709551615 1999/12/31 23:59");
    EXPECT_TRUE(isHeaderLine(HeaderLine("C:\\")));
    EXPECT_FALSE(isHeaderLine("directory of \"C:\\\""));
    EXPECT_TRUE(isDirLine(DirLine("x")));
    EXPECT_FALSE(isDirLine(FileLine("x", 0, {2000, 1, 1, 0, 0})));
}

TEST(LineForms, TimestampsOutsideFourDigitYearsStayWhole) {
    EXPECT_EQ(FormatTimestamp({5, 1, 2, 3, 4}), "0005/01/02 03:04");
    EXPECT_EQ(FormatTimestamp({12345, 1, 2, 3, 4}), "12345/01/02 03:04");
    // The widest fields a damaged time can have: nothing cut off, nothing read past the buffer.
    const int big = std::numeric_limits<int>::min();
    // Each of the five fields takes 11 characters here, which with the four separators makes a
    // time of 59 characters instead of the usual 16.
    EXPECT_EQ(FileLine("x", std::numeric_limits<std::uint64_t>::max(), {big, big, big, big, big}),
              "\"x\" 18446744073709551615 -2147483648/-2147483648/-2147483648 -2147483648:-2147483648");
}

TEST(CompareFolderPaths, ComponentByComponentFolderBeforeItsSubfolders) {
    // The order the scanner writes its sections in.
    const Strings ordered = {"C:\\",      "C:\\_\\",   "C:\\A\\", "C:\\A\\B\\", "C:\\A\\b\\",     "C:\\a\\",
                             "C:\\A B\\", "C:\\A.B\\", "C:\\B\\", "C:\\Z\\",    "C:\\\xC3\xA9\\", EndMark};
    // Plain byte order would put "C:\A B\" before "C:\A\B\", as a space (32) is below a backslash
    // (92). By components "A" is the shorter beginning of "A B", so the whole subtree of "A" comes
    // first.
    for (std::size_t i = 0; i < ordered.size(); ++i)
        for (std::size_t j = 0; j < ordered.size(); ++j) {
            const int c = compareFolderPaths(ordered[i], ordered[j]);
            // Every pair is compared in both directions, so the sign must follow the positions in
            // the list, and only an entry compared with itself may give 0.
            EXPECT_EQ(c < 0, i < j) << ordered[i] << " vs " << ordered[j];
            EXPECT_EQ(c == 0, i == j) << ordered[i] << " vs " << ordered[j];
        }
    EXPECT_EQ(compareFolderPaths("C:\\A\\", "C:\\A"), 0);
}

TEST(CompareFileNames, NamesAsTheyStandInTheirLines) {
    // "A B" before "A" (a space sorts below the closing quote); case twins by exact bytes.
    const Strings ordered = {"!", "_", "A B", "A", "A.TXT", "a.txt", "a.txu", "B", "z", "\xC3\xA9", EndMark};
    for (std::size_t i = 0; i < ordered.size(); ++i)
        for (std::size_t j = 0; j < ordered.size(); ++j) {
            // The closing quote (34) takes part in the order: the space (32) in "A B" sorts before
            // it, and the dot (46) in "A.TXT" after it, which puts "A" between the two.
            const int c = compareFileNames(ordered[i], ordered[j]);
            EXPECT_EQ(c < 0, i < j) << ordered[i] << " vs " << ordered[j];
            EXPECT_EQ(c == 0, i == j) << ordered[i] << " vs " << ordered[j];
        }
}

}  // namespace
}  // namespace kavrel
