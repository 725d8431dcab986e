// SPDX-License-Identifier: GPL-3.0-or-later
// The inputs the fuzz targets once failed on (fuzz/regressions/<target>/), and their seed corpora,
// run through the targets' own checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "fuzz/fuzz_checks.h"
#include "support/temp_drive.h"

namespace fs = std::filesystem;

namespace kavrel {
namespace {

// Replays stored input files through the fuzz checks, where an empty string means the input
// passed, then tests the reference helpers behind those checks on fixed cases. Each replay test
// gives runKept a folder name and a check, and requires a count above zero, so that a wrong path
// or an emptied folder fails instead of passing with nothing run. The path is taken from __FILE__,
// three levels up from this source, so the source tree must still be there at run time.
const fs::path kFuzzFolder = fs::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz";

using Check = std::function<std::string(const std::uint8_t*, std::size_t)>;

// Runs every kept input of one target; returns how many there were.
int runKept(const std::string& target, const Check& check) {
    int count = 0;
    for (const char* kind : {"regressions", "corpus"}) {
        const fs::path folder = kFuzzFolder / kind / target;
        // A target may have only one of the two folders; directory_iterator would throw on a
        // missing one.
        if (!fs::is_directory(folder)) continue;
        for (const auto& entry : fs::directory_iterator(folder)) {
            // A README is not counted, so a folder holding nothing else still leaves the count at
            // 0.
            if (!entry.is_regular_file() || entry.path().filename() == "README") continue;
            const std::string bytes = fuzz::readBytes(entry.path().string());
            SCOPED_TRACE(entry.path().string());
            // EXPECT rather than ASSERT: after a failing input the others still run, and the trace
            // names the file.
            EXPECT_EQ(check(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "");
            ++count;
        }
    }
    return count;
}

TEST(FuzzRegressions, MergeInputs) {
    test::TempDrive drive;
    EXPECT_GT(runKept("merge", fuzz::checkMerge), 0) << "no input found under " << kFuzzFolder;
}

TEST(FuzzRegressions, TextCompareInputs) {
    test::TempDrive drive;
    EXPECT_GT(runKept("text_compare", fuzz::checkTextCompare), 0);
}

TEST(FuzzRegressions, SettingsInputs) {
    test::TempDrive drive;
    int n = 0;
    EXPECT_GT(runKept("settings",
                      [&](const std::uint8_t* data, std::size_t size) {
                          // The counter gives each input its own file, fuzz-1.conf, fuzz-2.conf
                          // and so on, so none meets what an earlier one left under its name.
                          return fuzz::checkSettings(data, size,
                                                     drive.workHost("fuzz-" + std::to_string(++n) + ".conf"));
                      }),
              0);
}

TEST(FuzzRegressions, NameMappingInputs) { EXPECT_GT(runKept("name_mapping", fuzz::checkNameMapping), 0); }

// The reference parts of the checks, on cases worked out by hand.
TEST(FuzzRegressions, ReferencePartsAgreeWithHandWorkedCases) {
    test::TempDrive drive;
    const std::string same = "\r\nDirectory of \"C:\\\"\r\n\"a\" 1 2001/01/01 00:00\r\n";
    // The explicit length keeps the two zero bytes; built from the literal alone, the string would
    // be empty.
    const std::string input = same + std::string("\0\0", 2) + same;
    EXPECT_EQ(fuzz::checkMerge(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()), "");
    // The first X pairs with the only X of the other list, so the second is reported as removed,
    // under its own line number 3.
    EXPECT_EQ(fuzz::referenceTextCompare({"X", "Y", "X"}, {"X", "Z"}, "F"),
              "\r\n" + std::string(22, '=') + " Removed Line from F " + std::string(22, '=') + "=\r\n" +
                  "  2  Y\r\n  3  X\r\n\r\n" + std::string(24, '=') + " Added Line to F " + std::string(24, '=') +
                  "=\r\n  2  Z\r\n");
    // CR, LF and CR LF each end a line, so "\r\r\n" is two ends and gives one empty line.
    EXPECT_EQ(fuzz::splitLines("a\r\r\nb\rc\n\nd"), (std::vector<std::string>{"a", "", "b", "c", "", "d"}));
}

// The reference reader, orders and change list of the merge check, on cases worked out by hand.
TEST(FuzzRegressions, MergeReferenceAgreesWithHandWorkedCases) {
    const fuzz::ReferenceIgnore ignore{{"c:\\skip\\"}, {"C:\\A\\LOG.TXT"}};
    // LOST follows the cut-off entry without a blank line, so it opens no section. The last header
    // lacks the closing backslash of its path and gives none either.
    const std::string image =
        "\r\nDirectory of \"C:\\\"\r\n\"A\" <DIR>\r\n\"x\" 1 2001/01/01 00:00\r\n\"cut\" 1\r\n"
        "Directory of \"C:\\LOST\\\"\r\n\r\nDirectory of \"C:\\SKIP\\\"\r\n\"s\" 1 t\r\n"
        "Directory of \"C:\\A\\\"\r\n\"log.txt\" 2 t\r\n\r\nDirectory of \"C:\\B\"\r\n";
    const auto sections = fuzz::referenceRead(image, ignore);
    ASSERT_EQ(sections.size(), 2u);  // the header inside C:\ is read past, SKIP is ignored
    EXPECT_EQ(sections[0].path, "C:\\");
    ASSERT_EQ(sections[0].files.size(), 1u);
    EXPECT_EQ(sections[0].files[0].first, "x");
    EXPECT_EQ(sections[1].path, "C:\\A\\");  // found by the search through the ignored section

    const fuzz::FolderOrder folders;
    EXPECT_TRUE(folders("C:\\A\\", "C:\\A\\Z\\"));
    // A subfolder comes before a sibling with a longer name, though a space (0x20) is below a
    // backslash (0x5C) in plain byte order.
    EXPECT_TRUE(folders("C:\\A\\Z\\", "C:\\A B\\"));
    EXPECT_TRUE(folders("C:\\A\\", "C:\\a\\"));
    EXPECT_FALSE(fuzz::FolderOrder::plain("C:\\\\"));
    const fuzz::FileOrder files;
    // Unlike in std::string order, the longer name comes first here. Letter case only breaks ties:
    // "A" is before "a", yet "a" is before "B".
    EXPECT_TRUE(files("A B", "A"));
    EXPECT_TRUE(files("A", "a"));
    EXPECT_TRUE(files("a", "B"));

    fuzz::ImageTree before, after;
    before["C:\\"]["x"] = "\"x\" 1 t";
    before["C:\\A\\"]["log.txt"] = "\"log.txt\" 1 t";
    before["C:\\OLD\\"]["o"] = "\"o\" 1 t";
    // The subscript alone adds a folder without files. Its removal must go unreported, as it lies
    // under the ignored SKIP.
    before["C:\\SKIP\\SUB\\"];
    after["C:\\"]["x"] = "\"x\" 2 t";
    after["C:\\"]["y"] = "\"y\" 1 t";
    after["C:\\A\\"]["log.txt"] = "\"log.txt\" 2 t";
    after["C:\\NEW\\"]["n"] = "\"n\" 1 t";
    // OLD is listed with its file, but NEW without n, since listing the contents of created
    // folders is not asked for. The change to log.txt is ignored despite its different letter
    // case.
    EXPECT_EQ(fuzz::referenceChanges(before, after, ignore),
              (std::vector<std::string>{"MDC:\\NEW\\", "MFC:\\x", "NFC:\\y", "RDC:\\OLD\\", "RFC:\\OLD\\o"}));
    EXPECT_EQ(fuzz::imageOf(after).substr(0, 44), "\r\nDirectory of \"C:\\\"\r\n\"x\" 2 t\r\n\"y\" 1 t\r\n\r\nDi");

    // The judge of images as the scanner writes them, on one and on a breach of each kind.
    const std::string good =
        "\r\nDirectory of \"C:\\\"\r\n\"A\" <DIR>\r\n\"B\" <DIR>\r\n\"a\" 1 1\r\n\"b\" 0 1\r\n"
        "\r\nDirectory of \"C:\\A\\\"\r\n\r\nDirectory of \"C:\\B\\\"\r\n";
    EXPECT_EQ(fuzz::referenceImageRoot(good), "C:\\");
    // Changes the first match in a fresh copy of good. The text must occur there, or replace
    // throws out_of_range.
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string image = good;
        return image.replace(image.find(from), from.size(), to);
    };
    // In turn: two repeated names, folders out of order, a file named like a folder, two bad
    // names, two malformed lengths, a repeated section, another drive, and a section that no <DIR>
    // entry announces.
    for (const std::string& bad :
         {with("\"a\" 1", "\"b\" 1"), with("\"b\" 0", "\"a\" 0"), with("\"A\" <DIR>\r\n\"B\"", "\"B\" <DIR>\r\n\"A\""),
          with("\"a\" 1", "\"A\" 1"), with("\"a\" 1", "\"..\" 1"), with("\"a\" 1", "\"a\\\\b\" 1"),
          with("\"a\" 1", "\"a\" -1"), with("\"b\" 0", "\"b\" 01"), with("C:\\B\\", "C:\\A\\"),
          with("C:\\B\\", "Q:\\B\\"), good + "\r\nDirectory of \"C:\\C\\\"\r\n"})
        EXPECT_EQ(fuzz::referenceImageRoot(bad), "") << bad;
}

}  // namespace
}  // namespace kavrel
