// SPDX-License-Identifier: GPL-3.0-or-later
// kavrel-cli's After Setup on what it finds in its disk images: a stored image that the scanner
// cannot have written is refused whole, and Kavrel's own log and report are no changes of setup.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli_rig.h"

namespace kavrel::test {
namespace {

// Every regular file of a folder with its bytes.
std::map<std::string, std::string> filesOf(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.is_regular_file()) files[e.path().filename().string()] = TempDrive::read(e.path().string());
    return files;
}

using Lines = std::vector<std::string>;

Lines linesOf(const std::string& text) {
    Lines lines;
    std::size_t from = 0;
    for (std::size_t end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2)
        lines.push_back(text.substr(from, end - from));
    return lines;
}

std::string textOf(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The index of the first line that begins with start.
std::size_t lineAt(const Lines& lines, const std::string& start) {
    const auto at =
        std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    EXPECT_NE(at, lines.end()) << start;
    return static_cast<std::size_t>(at - lines.begin());
}

// The image of this tree (lines numbered from 1):
//   1 (empty)  2 Directory of "C:\"  3 "A" <DIR>  4 "B" <DIR>  5 "r1.txt" ...  6 "r2.txt" ...
//   7 (empty)  8 Directory of "C:\A\"  9 "a1.txt" ...  10 "a2.txt" ...
//   11 (empty)  12 Directory of "C:\B\"  13 "b.txt" ...
void makeTree(TempDrive& drive) {
    drive.file("A/a1.txt", "a1");
    drive.file("A/a2.txt", "a2");
    drive.file("B/b.txt", "b");
    drive.file("r1.txt", "r1");
    drive.file("r2.txt", "r2");
}

TEST(CliImages, AStoredImageTheScannerCannotHaveWrittenIsRefusedWholeAndTheSetKept) {
    struct Damage {
        const char* name;
        std::function<void(Lines&)> edit;
        std::string says;  // what is wrong with the image
    };
    const std::vector<Damage> damages = {
        {"entries out of order", [](Lines& l) { std::swap(l[lineAt(l, "\"r1.txt\"")], l[lineAt(l, "\"r2.txt\"")]); },
         "line 6 is out of order"},
        {"a file listed twice",
         [](Lines& l) {
             const std::size_t a1 = lineAt(l, "\"a1.txt\"");
             l.insert(l.begin() + a1, l[a1]);
         },
         "line 10 repeats a name"},
        {"sections out of order",
         [](Lines& l) {
             // C:\B\'s section before C:\A\'s.
             const std::size_t a = lineAt(l, "Directory of \"C:\\A\\\"") - 1,
                               b = lineAt(l, "Directory of \"C:\\B\\\"") - 1;
             Lines moved(l.begin() + b, l.end());
             moved.insert(moved.end(), l.begin() + a, l.begin() + b);
             l.erase(l.begin() + a, l.end());
             l.insert(l.end(), moved.begin(), moved.end());
         },
         "line 8 is a section out of order"},
        {"a section listed twice",
         [](Lines& l) {
             const std::size_t a = lineAt(l, "Directory of \"C:\\A\\\"") - 1,
                               b = lineAt(l, "Directory of \"C:\\B\\\"") - 1;
             const Lines section(l.begin() + a, l.begin() + b);
             l.insert(l.begin() + b, section.begin(), section.end());
         },
         "line 12 is a section out of order"},
        {"a section of another root",
         [](Lines& l) {
             l.insert(l.end(), {"", "Directory of \"Q:\\zzz\\\"", "\"f\" 1 2000/01/01 00:00"});
         },
         "line 15 is a section outside C:\\"},
        {"a file named ..", [](Lines& l) { l[lineAt(l, "\"r1.txt\"")].replace(1, 6, ".."); },
         "line 5 holds a name that no file or folder can have"},
        {"a name holding \\", [](Lines& l) { l[lineAt(l, "\"r1.txt\"")].replace(1, 6, "..\\..\\etc\\passwd"); },
         "line 5 holds a name that no file or folder can have"},
        {"a folder named ..",
         [](Lines& l) {
             l[lineAt(l, "\"A\" <DIR>")] = "\"..\" <DIR>";
             l[lineAt(l, "Directory of \"C:\\A\\\"")] = "Directory of \"C:\\..\\\"";
         },
         "line 3 holds a name that no file or folder can have"},
        {"a negative length", [](Lines& l) { l[lineAt(l, "\"r1.txt\"")].replace(9, 1, "-2"); },
         "line 5 holds a length that is no number of bytes"},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        TempDrive drive;
        makeTree(drive);
        ASSERT_EQ(runCli(drive, {"set", "Options", "Disks", "C"}).status, 0);
        ASSERT_EQ(runCli(drive, {"set", "Options", "KeepFiles", "0"}).status, 0);
        ASSERT_EQ(runCli(drive, {"before"}).status, 0);
        Lines image = linesOf(TempDrive::read(drive.workHost("C.~kv")));
        ASSERT_EQ(image.size(), 13u) << textOf(image);
        const bool failedBefore = ::testing::Test::HasFailure();
        d.edit(image);
        if (!failedBefore && ::testing::Test::HasFailure()) return;  // a line to edit was not there
        drive.workFile("C.~kv", textOf(image));
        const auto set = filesOf(drive.workHost());
        const std::string settings = TempDrive::read(drive.base() + "/config/Kavrel/Kavrel.conf");
        // Changes that a merge of the damaged image would hide among invented ones.
        drive.file("NEW.TXT", "new");
        drive.remove("B/b.txt");

        const CliRun r = runCli(drive, {"--json", "--exit-code", "after", "x"});
        const std::string reason = "The disk image C.~kv is damaged: " + d.says + ".";
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(has(r.err, "Disk image file C.~kv could not be compared with Disktmp.~kv.\n" + reason +
                                   "\nThe changes of drive C: are missing from the log.\n"))
            << r.err;
        EXPECT_TRUE(has(r.err, "After Setup did not complete")) << r.err;
        const std::string log = TempDrive::read(drive.workHost("x.log"));
        EXPECT_TRUE(has(log, "\r\n\"C:\\\" (not compared: " + reason + ")\r\n")) << log;
        for (const char* invented : {"Added", "Removed", "Modified", "Created", "Deleted"})
            EXPECT_FALSE(has(log, invented)) << log;
        const nlohmann::json report = nlohmann::json::parse(TempDrive::read(drive.workHost("x.json")));
        EXPECT_EQ(report.at("not_compared").size(), 1u);
        if (report.at("not_compared").size() == 1) {
            EXPECT_EQ(report.at("not_compared")[0].at("reason"), "not compared: " + reason);
        }

        // The set, byte for byte but for the use of it that its record adds, and the settings:
        // KeepFiles 0 deletes nothing after a run left incomplete.
        auto after = filesOf(drive.workHost());
        after.erase("x.log");
        after.erase("x.json");
        EXPECT_EQ(after.erase("x.undo-record"), 1u);
        EXPECT_TRUE(usedOnceMore(set.at("Uses.~kv"), after["Uses.~kv"], "Z:\\x.log"));
        after["Uses.~kv"] = set.at("Uses.~kv");
        EXPECT_TRUE(after == set) << "the snapshot set changed";
        EXPECT_EQ(TempDrive::read(drive.base() + "/config/Kavrel/Kavrel.conf"), settings);
    }
}

// In a working folder on a watched drive, the log and the report being written are left out of
// both listings: a former file of their names, from before Before Setup or from an earlier After
// Setup against the same set, is neither removed nor added nor changed in the log.
TEST(CliImages, TheLogAndReportBeingWrittenAreNoChangesOfSetup) {
    struct Case {
        const char* name;
        std::vector<std::string> former;   // written in the working folder before Before Setup
        std::vector<std::string> earlier;  // an After Setup run before, against the same set
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"a former log", {"x.log"}, {}, {"--yes", "after", "x"}},
        {"a former log and report", {"x.log", "x.json"}, {}, {"--yes", "--json", "after", "x"}},
        {"the log and report of an earlier After Setup",
         {},
         {"--json", "after", "x"},
         {"--yes", "--json", "after", "x"}},
        {"a log of another name beside them", {"x.log", "x.json"}, {}, {"--yes", "after", "y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDrive drive;
        drive.file("work/keep.txt", "keep");
        const std::string work = drive.host("work");
        for (const std::string& name : c.former) drive.file("work/" + name, "old\n");
        ASSERT_EQ(runCli(drive, {"set", "Options", "Disks", "C"}, {}, work).status, 0);
        ASSERT_EQ(runCli(drive, {"before"}, {}, work).status, 0);
        if (!c.earlier.empty()) {
            ASSERT_EQ(runCli(drive, c.earlier, {}, work).status, 0);
        }
        drive.file("NEW.TXT", "a change of setup");

        const CliRun r = runCli(drive, c.args, {}, work);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string name = c.args.back();
        const std::string log = TempDrive::read(drive.host("work/" + name + ".log"));
        EXPECT_TRUE(has(log, "\"C:\\NEW.TXT\"")) << log;
        // keep.txt is unchanged and the set is left out: whatever of the working folder is named
        // is Kavrel's own.
        EXPECT_FALSE(has(log, "C:\\work\\")) << log;
        if (std::find(c.args.begin(), c.args.end(), "--json") != c.args.end()) {
            const nlohmann::json report = nlohmann::json::parse(TempDrive::read(drive.host("work/" + name + ".json")));
            EXPECT_EQ(report.at("changes").size(), 1u) << report.at("changes").dump();
            EXPECT_EQ(report.at("changes")[0].at("windows"), "C:\\NEW.TXT");
        }
    }
}

}  // namespace
}  // namespace kavrel::test
