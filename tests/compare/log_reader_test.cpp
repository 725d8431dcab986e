// SPDX-License-Identifier: GPL-3.0-or-later
// A change log read back: banners, change entries, the watched files' lines, what was not compared,
// and sections of no known kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/change_log.h"
#include "log/log_reader.h"
#include "support/temp_drive.h"
#include "support/text_lines.h"

namespace kavrel {
namespace {

using Strings = std::vector<std::string>;

// The round trip runs each title through Banner and back through BannerTitle. Titles holding "="
// must come back whole, so "a=" may not lose its last character to the run of "=" that closes the
// banner.
TEST(BannerTitle, GivesBackEveryTitleBannerWrites) {
    Strings titles = {"Removed File",
                      "Modified File",
                      "a=",
                      "x",
                      "Added Line to C:\\A=B=",
                      "Removed Line from C:\\\xC3\xA9t\xC3\xA9.ini",
                      "Added Line to C:\\\xF0\x9F\x98\x80"};
    // A banner is 66 characters wide with a blank on each side of the title, so it has room for
    // 64. Lengths 60 to 70 step across the point where the "=" run out: 60 leaves two on each
    // side, 64 leaves none.
    for (std::size_t length = 60; length <= 70; ++length) titles.push_back(std::string(length, 'T'));
    for (const std::string& title : titles) {
        // substr(2) drops the CR LF that Banner puts before the row of "=", because BannerTitle is
        // given a single line without its line end.
        const std::string line = Banner(title).substr(2);
        EXPECT_EQ(BannerTitle(line), title) << line;
    }
    // An empty title is the answer for a line that is no banner. Without a blank between the "="
    // and the text, as in "==Removed File==", the line does not count as one.
    for (const char* line : {"", "=", "== ==", "\"C:\\X\"", "  3  FILES=30", "= Removed File ==", "==Removed File=="})
        EXPECT_EQ(BannerTitle(line), "") << line;
}

// One log holds each kind of section once or more, so the checks below also show that a section
// ends where the next banner begins and that nothing leaks from one list into another.
TEST(ReadLogFile, EveryPartOfALog) {
    test::TempDrive drive;
    // The path has 67 characters, which makes a title of 81 with "Added Line to " before it. That
    // is more than the 64 that fit, so the path must survive a banner that is overfull.
    const std::string longPath = "C:\\" + std::string(60, 'L') + ".INI";
    drive.workFile("x.log", test::crlfText({"x.log created on Thursday, December 21, 2000 at 14:05",
                                            "",
                                            Banner("Created New Directory").substr(2),
                                            "\"C:\\NEWAPP\\\"",
                                            "",
                                            Banner("Added New File").substr(2),
                                            "\"C:\\NEWAPP\\A.DLL\"",
                                            "\"D:\\X.DLL\"",
                                            "",
                                            Banner("Removed File").substr(2),
                                            "\"C:\\OLD\\a.txt\"",
                                            "",
                                            Banner("Removed Line from C:\\CONFIG.SYS").substr(2),
                                            "  3  FILES=30",
                                            "",
                                            Banner("Added Line to C:\\CONFIG.SYS").substr(2),
                                            "  3  FILES=40",
                                            "1234    indented \"text\" \xFF",
                                            "",
                                            Banner("Added Line to " + longPath).substr(2),
                                            "  1  [new]",
                                            "",
                                            Banner("Removed Line from C:\\B.INI").substr(2),
                                            "  7  gone",
                                            "",
                                            Banner("Not Compared").substr(2),
                                            "\"D:\\\" (The drive D: is not ready.)",
                                            "\"C:\\ROOT\\\" (Permission denied)",
                                            "\"C:\\C.INI\"",
                                            "",
                                            Banner("Something Else").substr(2),
                                            "a line"}));
    const LogReadResult read = ReadLogFile("x.log");
    ASSERT_TRUE(read.ok) << read.error;
    const LogContents& log = read.contents;
    EXPECT_EQ(log.header, "x.log created on Thursday, December 21, 2000 at 14:05");
    Strings changes;
    // Code and path are joined into the form that the merge reports: "Created New Directory" gives
    // MD, "Added New File" gives NF and "Removed File" gives RF, in the order of the log.
    for (const auto& c : log.changes) changes.push_back(c.code + c.path);
    EXPECT_EQ(changes, (Strings{"MDC:\\NEWAPP\\", "NFC:\\NEWAPP\\A.DLL", "NFD:\\X.DLL", "RFC:\\OLD\\a.txt"}));

    // Five sections give three entries: the removed and the added lines of C:\CONFIG.SYS share a
    // path and are gathered in one entry, placed where the path was first met.
    ASSERT_EQ(log.watched.size(), 3u);
    EXPECT_EQ(log.watched[0].path, "C:\\CONFIG.SYS");
    ASSERT_EQ(log.watched[0].removed.size(), 1u);
    EXPECT_EQ(log.watched[0].removed[0].number, 3u);
    EXPECT_EQ(log.watched[0].removed[0].text, "FILES=30");
    ASSERT_EQ(log.watched[0].added.size(), 2u);
    EXPECT_EQ(log.watched[0].added[1].number, 1234u);
    // Just two blanks part the number from the text. Of the four after 1234, two belong to the
    // line itself, and the byte FF, which is not valid UTF-8, is passed on unchanged.
    EXPECT_EQ(log.watched[0].added[1].text, "  indented \"text\" \xFF");
    EXPECT_EQ(log.watched[1].path, longPath);
    EXPECT_TRUE(log.watched[1].removed.empty());
    EXPECT_EQ(log.watched[1].added.size(), 1u);
    EXPECT_EQ(log.watched[2].path, "C:\\B.INI");
    EXPECT_EQ(log.watched[2].removed.size(), 1u);

    ASSERT_EQ(log.notCompared.size(), 3u);
    EXPECT_EQ(log.notCompared[0].path, "D:\\");
    EXPECT_EQ(log.notCompared[0].reason, "The drive D: is not ready.");
    EXPECT_EQ(log.notCompared[2].path, "C:\\C.INI");
    // The reason is what stands in parentheses after the quoted path. An entry without them is
    // still kept, with an empty reason.
    EXPECT_EQ(log.notCompared[2].reason, "");

    // A section under a title of no known kind is kept with its lines as they stand, so a reader
    // of the log can still show it.
    ASSERT_EQ(log.other.size(), 1u);
    EXPECT_EQ(log.other[0].title, "Something Else");
    EXPECT_EQ(log.other[0].lines, (Strings{"a line"}));

    EXPECT_FALSE(ReadLogFile("missing.log").ok);
}

TEST(ReadLogFile, AHeaderAloneAndALineOfNoKnownForm) {
    test::TempDrive drive;
    drive.workFile("h.log", test::crlfText({"h.log created on Thursday, December 21, 2000 at 14:05"}));
    LogReadResult read = ReadLogFile("h.log");
    ASSERT_TRUE(read.ok);
    EXPECT_TRUE(read.contents.changes.empty() && read.contents.watched.empty() && read.contents.other.empty());

    // A known title does not suffice: the line below it must be a quoted path. As it is not, the
    // section goes to the unknown ones under its own title, and no change is made up from it.
    drive.workFile("d.log", test::crlfText({"d.log", "", Banner("Modified File").substr(2), "not quoted"}));
    read = ReadLogFile("d.log");
    ASSERT_TRUE(read.ok);
    EXPECT_TRUE(read.contents.changes.empty());
    ASSERT_EQ(read.contents.other.size(), 1u);
    EXPECT_EQ(read.contents.other[0].title, "Modified File");
    EXPECT_EQ(read.contents.other[0].lines, (Strings{"not quoted"}));
}

}  // namespace
}  // namespace kavrel
