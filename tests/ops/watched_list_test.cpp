// SPDX-License-Identifier: GPL-3.0-or-later
// The watched text files changed between Before Setup and After Setup: each file is compared with
// the copy that was taken of it, whatever its place in the list now; a file that has no copy of its
// own is named as not compared and the set is kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/snapshot_set.h"
#include "ops_rig.h"
#include "support/text_lines.h"

namespace kavrel::test {
namespace {

using Strings = std::vector<std::string>;

// The log after its header line, without empty lines, each banner shown by its title alone.
Strings logBody(const std::string& log) {
    Strings out;
    const Strings lines = crlfLines(log);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty()) continue;
        if (line.front() == '=' || line.front() == ' ') {
            const auto first = line.find_first_not_of("= "), last = line.find_last_not_of("= ");
            if (line.front() == '=' || line.back() == '=') {
                out.push_back(line.substr(first, last - first + 1));
                continue;
            }
        }
        out.push_back(line);
    }
    return out;
}

// Every file of the work folder with its content.
std::map<std::string, std::string> workContents(const OpsRig& rig) {
    std::map<std::string, std::string> out;
    for (const std::string& name : rig.workFiles()) out[name] = rig.work(name);
    return out;
}

// The files of a set after an After Setup that kept it: its record of uses names the log too, at the
// rig's time.
std::map<std::string, std::string> usedBy(std::map<std::string, std::string> set, const std::string& log) {
    set.at(kUsesRecordName) += "Used 2000-12-21T14:05:00+01:00 " + log + "\r\n";
    return set;
}

OperationResult afterNamed(OpsRig& rig, const std::string& name) {
    rig.prompts = {};
    rig.prompts.inputs = {name};
    AfterSetupOptions options;
    options.offerToOpen = false;
    return MakeLogFile(rig.ctx, options);
}

std::string notWatched(const std::string& path) {
    return box(path + " was not watched at Before Setup: the snapshot set holds no copy of it.<CR>" + path +
                   " is not compared.<CR>The disk image files are kept.",
               "Comparing file", Buttons::Ok, Icon::Warning);
}

TEST(WatchedListChanged, EachFileIsComparedWithItsOwnCopy) {
    const std::string A = "C:\\A.INI", B = "C:\\B.INI", C = "C:\\C.INI", CC = "C:\\CC.INI", D = "C:\\D.INI";
    const Strings bBlock = {"Added Line to " + B, "  2  b2"}, cBlock = {"Added Line to " + C, "  2  c2"},
                  dBlock = {"Added Line to " + D, "  2  d2"};
    const auto join = [](std::initializer_list<Strings> parts) {
        Strings out;
        for (const Strings& part : parts) out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    struct Case {
        const char* what;
        Strings watched;  // the list at After Setup; Before Setup watched B, C and D
        bool complete;    // the set counts as complete with that list
        Outcome outcome;
        Strings log;
        Strings messages;
    };
    const Case cases[] = {
        {"C removed", {B, D}, true, Outcome::Done, join({bBlock, dBlock}), {}},
        {"A added before the others",
         {A, B, C, D},
         false,
         Outcome::Failed,
         join({bBlock, cBlock, dBlock, {"Not Compared", "\"" + A + "\" (not watched at Before Setup)"}}),
         {notWatched(A)}},
        {"C replaced by CC at its place",
         {B, CC, D},
         false,
         Outcome::Failed,
         join({bBlock, dBlock, {"Not Compared", "\"" + CC + "\" (not watched at Before Setup)"}}),
         {notWatched(CC)}},
        {"the order turned round", {D, C, B}, true, Outcome::Done, join({dBlock, cBlock, bBlock}), {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        OpsRig rig;
        rig.state.Disks = "";  // the watched files alone
        rig.state.KeepFiles = 0;
        for (const char* name : {"A", "B", "C", "CC", "D"}) {
            std::string line = name;
            for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            rig.drive.file(std::string(name) + ".INI", line + "1\r\n");
        }
        rig.state.ScanFiles = {B, C, D};
        ASSERT_EQ(rig.before().outcome, Outcome::Done);
        ASSERT_TRUE(rig.window.after);
        const auto set = workContents(rig);
        ASSERT_EQ(set.at(kCopiesRecordName), "1 " + B + "\r\n2 " + C + "\r\n3 " + D + "\r\n");

        // What the setup program does: a second line in every file.
        for (const char* name : {"A", "B", "C", "CC", "D"}) {
            std::string line = name;
            for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            rig.drive.file(std::string(name) + ".INI", line + "1\r\n" + line + "2\r\n");
        }
        rig.state.ScanFiles = k.watched;
        EXPECT_EQ(SnapshotsExist(rig.state), k.complete);

        const OperationResult result = afterNamed(rig, "x");
        EXPECT_EQ(result.outcome, k.outcome) << result.error;
        EXPECT_EQ(logBody(rig.work("x.log")), k.log);
        EXPECT_EQ(shownMessages(rig.prompts), k.messages);
        // A complete run with KeepFiles 0 takes the set; one that left a file out keeps it whole.
        std::map<std::string, std::string> kept = workContents(rig);
        kept.erase("x.log");
        EXPECT_EQ(kept.erase("x.undo-record"), 1u);
        EXPECT_EQ(kept, k.outcome == Outcome::Done ? decltype(kept){} : usedBy(set, "Z:\\x.log"));
    }
}

TEST(WatchedListChanged, AMissingFileKeepsTheCopyTakenOfItAtItsNewPlace) {
    OpsRig rig;
    rig.state.Disks = "";
    rig.drive.file("A.INI", "a1\r\n");
    rig.drive.file("B.INI", "b1\r\n");
    rig.drive.file("C.INI", "c1\r\n");
    rig.state.ScanFiles = {"C:\\B.INI", "C:\\C.INI"};
    ASSERT_EQ(rig.before().outcome, Outcome::Done);

    // B is gone at the next Before Setup, and A, watched since, takes its place.
    rig.drive.remove("B.INI");
    rig.state.ScanFiles = {"C:\\A.INI", "C:\\B.INI", "C:\\C.INI"};
    rig.prompts = {};
    ASSERT_EQ(rig.before().outcome, Outcome::Done);
    EXPECT_EQ(shownMessages(rig.prompts),
              (Strings{box("File C:\\B.INI not found.", "Making copy of a file", Buttons::Ok, Icon::Information)}));
    EXPECT_EQ(rig.work("1.~kv"), "a1\r\n");
    EXPECT_EQ(rig.work("2.~kv"), "b1\r\n");  // the copy the first run took of B
    EXPECT_EQ(rig.work("3.~kv"), "c1\r\n");
    EXPECT_EQ(rig.work(kCopiesRecordName), "1 C:\\A.INI\r\n2 C:\\B.INI\r\n3 C:\\C.INI\r\n");
    EXPECT_TRUE(rig.window.after);

    rig.drive.file("B.INI", "b1\r\nb2\r\n");
    rig.drive.file("C.INI", "c2\r\n");
    const OperationResult result = afterNamed(rig, "x");
    EXPECT_EQ(result.outcome, Outcome::Done) << result.error;
    EXPECT_EQ(logBody(rig.work("x.log")), (Strings{"Added Line to C:\\B.INI", "  2  b2", "Removed Line from C:\\C.INI",
                                                   "  1  c1", "Added Line to C:\\C.INI", "  1  c2"}));

    // A file not found that never had a copy: none is kept for it, and the set is not complete.
    rig.state.ScanFiles = {"C:\\A.INI", "C:\\B.INI", "C:\\C.INI", "C:\\NEVER.INI"};
    rig.prompts = {};
    rig.prompts.answers = {Answer::Yes};
    ASSERT_EQ(rig.before().outcome, Outcome::Done);
    EXPECT_EQ(rig.work(kCopiesRecordName), "1 C:\\A.INI\r\n2 C:\\B.INI\r\n3 C:\\C.INI\r\n0 C:\\NEVER.INI\r\n");
    EXPECT_FALSE(rig.window.after);
}

TEST(WatchedListChanged, ARecordThatCannotBeReadComparesNothingAndKeepsTheSet) {
    OpsRig rig;
    rig.state.Disks = "";
    rig.state.KeepFiles = 0;
    rig.drive.file("B.INI", "b1\r\n");
    rig.state.ScanFiles = {"C:\\B.INI"};
    ASSERT_EQ(rig.before().outcome, Outcome::Done);
    rig.writeWork(kCopiesRecordName, "one C:\\B.INI\r\n");
    rig.drive.file("B.INI", "b1\r\nb2\r\n");
    EXPECT_FALSE(SnapshotsExist(rig.state));
    const auto set = workContents(rig);

    const OperationResult result = afterNamed(rig, "x");
    EXPECT_EQ(result.outcome, Outcome::Failed);
    const std::string why = "Copies.~kv holds a line that is not a copy's number and path.";
    EXPECT_EQ(logBody(rig.work("x.log")), (Strings{"Not Compared", "\"C:\\B.INI\" (" + why + ")"}));
    EXPECT_EQ(shownMessages(rig.prompts),
              (Strings{box(why + "<CR>C:\\B.INI is not compared.<CR>The disk image files are kept.", "Comparing file",
                           Buttons::Ok, Icon::Warning)}));
    auto kept = workContents(rig);
    kept.erase("x.log");
    EXPECT_EQ(kept.erase("x.undo-record"), 1u);
    EXPECT_EQ(kept, usedBy(set, "Z:\\x.log"));
}

TEST(WatchedListChanged, ASetWithoutRecordIsNumberedByPlaces) {
    // As an older version left it: the copies alone.
    OpsRig rig;
    rig.state.Disks = "";
    rig.drive.file("B.INI", "b1\r\nb2\r\n");
    rig.drive.file("C.INI", "c1\r\n");
    rig.writeWork("1.~kv", "b1\r\n");
    rig.writeWork("2.~kv", "c1\r\n");
    rig.state.ScanFiles = {"C:\\B.INI", "C:\\C.INI"};
    EXPECT_TRUE(SnapshotsExist(rig.state));
    rig.state.ScanFiles.push_back("C:\\D.INI");
    EXPECT_FALSE(SnapshotsExist(rig.state));
    rig.state.ScanFiles.pop_back();
    rig.state.KeepFiles = 1;
    const OperationResult result = afterNamed(rig, "x");
    EXPECT_EQ(result.outcome, Outcome::Done) << result.error;
    EXPECT_EQ(logBody(rig.work("x.log")), (Strings{"Added Line to C:\\B.INI", "  2  b2"}));

    // Before Setup over it with B missing keeps copy 1 as B's, and records it so.
    rig.drive.remove("B.INI");
    rig.prompts = {};
    rig.prompts.answers = {Answer::Yes};
    ASSERT_EQ(rig.before().outcome, Outcome::Done);
    EXPECT_EQ(rig.work("1.~kv"), "b1\r\n");
    EXPECT_EQ(rig.work(kCopiesRecordName), "1 C:\\B.INI\r\n2 C:\\C.INI\r\n");
}

}  // namespace
}  // namespace kavrel::test
