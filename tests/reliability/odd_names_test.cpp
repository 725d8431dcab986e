// SPDX-License-Identifier: GPL-3.0-or-later
// Names that hold every byte a Linux name may hold, end to end: Before Setup, After Setup, and
// every path of the log mapped back to exactly its host file.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "platform/name_mapping.h"
#include "rig.h"

namespace kavrel::test {
namespace {

constexpr long long kOldTime = 978307200;   // 2001-01-01
constexpr long long kNewTime = 1009843200;  // 2002-01-01

// One name per byte 1..255 but '/', the byte alone ("..." for '.', which cannot stand alone), and
// the same byte between letters; then names that mix what the formats cannot carry.
std::vector<std::string> oddNames() {
    std::vector<std::string> names;
    for (int b = 1; b <= 255; ++b) {
        if (b == '/') continue;
        const std::string byte(1, static_cast<char>(b));
        names.push_back(b == '.' ? "..." : byte);
        names.push_back("a" + byte + "z");
    }
    for (const char* s : {"q\"uote\"",
                          "back\\slash\\",
                          "cr\rlf\nboth\r\n",
                          "\xff\xfe",
                          "\xc3\x28",
                          "\xed\xa0\x80",
                          "\xf4\x90\x80\x80",
                          "\xe2\x82",
                          "\xef\x80\x80",
                          "\xef\x80\xa2",
                          "\xef\x83\xbf",
                          "pua \xef\x80\x81\xef\x80\x82",
                          "\xee\x80\x80",
                          "\xef\xbf\xbd",
                          "\xc3\xa9t\xc3\xa9",
                          "Directory of \"C:\\\"",
                          "<DIR>",
                          "x <DIR>",
                          " lead",
                          "trail ",
                          "A.TXT",
                          "a.txt",
                          "\x7f\x01\x1f",
                          "!",
                          "\"\" <DIR>"})
        names.push_back(s);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// Folders with odd names, each holding one file with an odd name.
const std::vector<std::string> kOddFolders = {"d\"q", "d\\b", "d\r\n", "d\xff", "d\xef\x80\x80", "D\x01", "d\x01"};

class OddNames : public ::testing::Test {
protected:
    void SetUp() override {
        names = oddNames();
        for (const auto& n : names) rig.drive.file(n, "x");
        for (const auto& f : kOddFolders) rig.drive.file(f + "/f" + f, "y");
        rig.drive.file("watch\"\\\x01\xff.ini", "A\r\nB\r\n");
        for (const auto& n : names) rig.drive.touch(n, kOldTime);
        for (const auto& f : kOddFolders) rig.drive.touch(f + "/f" + f, kOldTime);
        rig.drive.touch("watch\"\\\x01\xff.ini", kOldTime);
        rig.state.ScanFiles = {"C:\\" + platform::toWindowsName("watch\"\\\x01\xff.ini")};
    }

    // The lines of the log after its header, each section's entries mapped back to host paths.
    struct Log {
        std::map<std::string, std::set<std::string>> entries;  // section title -> host paths
        std::vector<std::string> others;                       // every line that is no entry
    };
    Log readLog(const std::string& name) {
        Log log;
        const std::string text = rig.work(name);
        EXPECT_EQ(text.find('\xff'), std::string::npos) << "a byte 0xFF in the log";
        const auto lines = crlfLines(text);
        EXPECT_FALSE(lines.empty());
        std::string section;
        bool afterEmpty = false;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a stray line end in [" << line << "]";
            if (line.empty() || afterEmpty) {
                // A banner follows every empty line: "===== title =====", or " title =" when long.
                section = line;
                if (!line.empty()) {
                    section.erase(0, section.find_first_not_of('='));
                    section.erase(section.find_last_not_of('=') + 1);
                    section = section.substr(1, section.size() - 2);
                }
                log.others.push_back(section);
                afterEmpty = line.empty();
                continue;
            }
            if (line.size() >= 2 && line.front() == '"' && line.back() == '"') {
                const std::string path = line.substr(1, line.size() - 2);
                EXPECT_EQ(path.find('"'), std::string::npos) << "a quote inside the path [" << line << "]";
                auto host = platform::hostPath(path);
                EXPECT_TRUE(host.has_value()) << path;
                if (!host) continue;
                if (host->size() > 1 && host->back() == '/') host->pop_back();
                EXPECT_TRUE(log.entries[section].insert(*host).second) << "listed twice: " << path;
                continue;
            }
            log.others.push_back(line);
        }
        return log;
    }

    Rig rig;
    std::vector<std::string> names;
};

TEST_F(OddNames, NoChangeGivesTheHeaderAlone) {
    ASSERT_GT(names.size(), 500u);
    const OperationResult before = rig.before();
    ASSERT_EQ(before.outcome, Outcome::Done) << before.error;
    EXPECT_EQ(rig.takeMessages(), std::vector<std::string>{});

    // The image holds every name on one line of its own.
    const std::string image = rig.work("C.~kv");
    EXPECT_EQ(image.find('\xff'), std::string::npos);
    std::size_t fileLines = 0;
    for (const auto& line : crlfLines(image)) {
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        fileLines += !line.empty() && line.front() == '"' && line.find("\" <DIR>") == std::string::npos;
    }
    EXPECT_EQ(fileLines, names.size() + kOddFolders.size() + 1);

    const OperationResult after = rig.after("same");
    ASSERT_EQ(after.outcome, Outcome::Done) << after.error;
    EXPECT_EQ(rig.takeMessages(), std::vector<std::string>{});
    EXPECT_EQ(rig.work("same.log"), "same.log created on Thursday, December 21, 2000 at 14:05\r\n");
}

TEST_F(OddNames, OneChangePerNameGivesExactlyThoseChangesMappedBackToTheirFiles) {
    ASSERT_EQ(rig.before().outcome, Outcome::Done);
    rig.takeMessages();

    // Every file grows, the watched file gets a line changed; one odd folder goes with its file,
    // another comes; one odd file goes, one comes.
    std::set<std::string> modified, added, removed, created, removedFolders;
    const auto host = [&](const std::string& rel) { return rig.drive.host(rel); };
    for (const auto& n : names) {
        if (n == "a.txt") continue;
        std::ofstream(host(n), std::ios::binary | std::ios::app) << "+";
        rig.drive.touch(n, kNewTime);
        modified.insert(host(n));
    }
    for (const auto& f : kOddFolders) {
        if (f == "d\xff") continue;
        std::ofstream(host(f + "/f" + f), std::ios::binary | std::ios::app) << "+";
        modified.insert(host(f + "/f" + f));
    }
    rig.drive.remove("a.txt");
    removed.insert(host("a.txt"));
    rig.drive.remove("d\xff");
    removedFolders.insert(host("d\xff"));
    removed.insert(host("d\xff/fd\xff"));
    rig.drive.file("new\"\\\r\n\xfe\xef\x80\x80", "n");
    added.insert(host("new\"\\\r\n\xfe\xef\x80\x80"));
    rig.drive.dir("n\xff\x01\"/sub\\");
    created.insert(host("n\xff\x01\""));
    created.insert(host("n\xff\x01\"/sub\\"));
    rig.drive.file("watch\"\\\x01\xff.ini", "A\r\nC\r\n");
    rig.drive.touch("watch\"\\\x01\xff.ini", kNewTime);
    modified.insert(host("watch\"\\\x01\xff.ini"));

    const OperationResult after = rig.after("changed");
    ASSERT_EQ(after.outcome, Outcome::Done) << after.error;
    EXPECT_EQ(rig.takeMessages(), std::vector<std::string>{});
    Log log = readLog("changed.log");

    EXPECT_EQ(log.entries["Created New Directory"], created);
    EXPECT_EQ(log.entries["Removed Directory"], removedFolders);
    EXPECT_EQ(log.entries["Modified File"], modified);
    EXPECT_EQ(log.entries["Added New File"], added);
    EXPECT_EQ(log.entries["Removed File"], removed);
    EXPECT_EQ(log.entries.size(), 5u);

    const std::string watched = rig.state.ScanFiles[0];
    const std::vector<std::string> blocks = {"",
                                             "Created New Directory",
                                             "",
                                             "Modified File",
                                             "",
                                             "Added New File",
                                             "",
                                             "Removed Directory",
                                             "",
                                             "Removed File",
                                             "",
                                             "Removed Line from " + watched,
                                             "  2  B",
                                             "",
                                             "Added Line to " + watched,
                                             "  2  C"};
    EXPECT_EQ(log.others, blocks);
}

}  // namespace
}  // namespace kavrel::test
