// SPDX-License-Identifier: GPL-3.0-or-later
// Runs cut off part-way (a kill, a crash): what they leave in the working folder changes nothing
// that a later run does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "core/snapshot_set.h"
#include "rig.h"

namespace kavrel::test {
namespace {

// The progress window of a scan, with a hook on each folder.
class HookedProgress : public ProgressWindow {
public:
    std::function<void()> onFolder;
    void show() override {}
    void setFolder(const std::string&) override {
        if (onFolder) onFolder();
    }
    void unload() override {}
};

TEST(CutOffAfterSetup, NoFileStandsUnderTheLogNameUntilTheLogIsWritten) {
    Rig rig;
    rig.drive.file("A/a.txt", "a");
    ASSERT_EQ(rig.before().outcome, Outcome::Done);
    HookedProgress progress;
    int folders = 0;
    bool logSeen = false;
    progress.onFolder = [&] {
        ++folders;
        logSeen = logSeen || rig.inWork("cut.log");
    };
    OperationContext ctx{
        {rig.prompts, progress, rig.progress, rig.pump, rig.starter, rig.clock}, rig.state, rig.window};
    rig.prompts.inputs = {"cut"};
    EXPECT_EQ(MakeLogFile(ctx, AfterSetupOptions{false}).outcome, Outcome::Done);
    EXPECT_GT(folders, 0);
    EXPECT_FALSE(logSeen) << "a kill during the scan would leave a file under the log's name";
    EXPECT_TRUE(rig.inWork("cut.log"));
}

TEST(CutOffAfterSetup, WhatItLeavesIsClearedAndTheSameNameIsTakenAgainWithoutAQuestion) {
    Rig rig;
    rig.drive.file("A/a.txt", "a");
    ASSERT_EQ(rig.before().outcome, Outcome::Done);
    const std::string image = rig.work("C.~kv");
    rig.drive.file("NEW.TXT", "new");

    // The temporary image, cut in half, and the temporary files of an image, a copy and the log.
    rig.drive.workFile("Disktmp.~kv", image.substr(0, image.size() / 2));
    for (const char* name : {".C.~kv.a1b2c3.part~", ".1.~kv.zzzzzz.part~", ".again.log.Q1w2E3.part~"})
        rig.drive.workFile(name, "cut off");
    Operations operations(rig.ctx);
    rig.prompts.inputs = {"again"};
    const OperationResult result = operations.makeLogFile(AfterSetupOptions{false});
    EXPECT_EQ(result.outcome, Outcome::Done) << result.error;
    EXPECT_TRUE(rig.takeMessages().empty()) << "no question: nothing stood under the name";
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(rig.drive.workHost()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"C.zone.~kv", "C.~kv", "Uses.~kv", "again.log", "again.undo-record"}));
    EXPECT_EQ(rig.work("C.~kv"), image);
    EXPECT_NE(rig.work("again.log").find("\"C:\\NEW.TXT\""), std::string::npos) << rig.work("again.log");
}

}  // namespace
}  // namespace kavrel::test
