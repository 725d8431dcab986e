// SPDX-License-Identifier: GPL-3.0-or-later
// A stop asked for through the progress window: the listing ends, the operation reports
// Outcome::Cancelled, and what was stored before stays.
#include <gtest/gtest.h>

#include "ops_rig.h"

namespace kavrel::test {
namespace {

// Asks to stop from the first folder of stopDrive on.
class StoppingProgress : public RecordingProgress {
public:
    // The stored prefix has the form "D:\", so only a path on that drive matches it, the drive's
    // root included.
    explicit StoppingProgress(char stopDrive) : m_prefix(std::string(1, stopDrive) + ":\\") {}
    void setFolder(const std::string& folder) override {
        RecordingProgress::setFolder(folder);
        // rfind with position 0 tests for a prefix. The flag is never cleared, so every later
        // question gets the same answer. The base class has already recorded the folder by then,
        // so the folder that triggers the stop counts as one event of its drive.
        if (folder.rfind(m_prefix, 0) == 0) m_stop = true;
    }
    bool stopRequested() override { return m_stop; }
    // Counts the recorded events that start with, for example, "folder D:". The letter is matched
    // as given, in upper case.
    int folders(char drive) const {
        return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const std::string& e) {
            return e.rfind(std::string("folder ") + drive + ":", 0) == 0;
        }));
    }

private:
    std::string m_prefix;
    bool m_stop = false;
};

bool anyPartial(const std::vector<std::string>& names) {
    return std::any_of(names.begin(), names.end(),
                       [](const std::string& n) { return n.find(".part~") != std::string::npos; });
}

struct StopRig : OpsRig {
    // The base rig watches C alone, so the state is widened to both drives. Each drive gets
    // several folders; with just one, a count of 1 on D would not show that the listing had ended
    // early.
    StopRig() : OpsRig("CD") {
        state.Disks = "CD";
        for (const char* folder : {"A", "A/B", "C"}) {
            drive.dir(folder, 'C');
            drive.dir(folder, 'D');
        }
        drive.file("CONFIG.SYS", "FILES=30\r\n");
        state.ScanFiles = {"C:\\CONFIG.SYS"};
    }
    OperationContext stopping(StoppingProgress& progress) {
        // The same progress object fills two places of the context. All else comes from the rig,
        // so the prompts, the state and the window can be checked there after the run.
        return {{prompts, progress, progress, pump, starter, clock}, state, window};
    }
};

TEST(Stop, BeforeSetupEndsWithinTheListingAndKeepsTheFormerSetWhole) {
    StopRig rig;
    // Plain text stands in for both images, so any replacement shows up as changed content.
    rig.writeWork("C.~kv", "former image C");
    rig.writeWork("D.~kv", "former image");
    StoppingProgress progress('D');
    OperationContext ctx = rig.stopping(progress);

    const OperationResult result = TakeSnapshot(ctx);

    EXPECT_EQ(result.outcome, Outcome::Cancelled);
    // A stop fills the error text of the result, yet no message box is shown for it.
    EXPECT_FALSE(result.error.empty());
    EXPECT_TRUE(rig.prompts.messages().empty());
    EXPECT_EQ(progress.folders('D'), 1);  // nothing listed after the stop
    EXPECT_GT(progress.folders('C'), 1);
    EXPECT_EQ(rig.work("D.~kv"), "former image");
    EXPECT_EQ(rig.work("C.~kv"), "former image C");  // the image of C, listed whole, was not put in place
    EXPECT_EQ(rig.workFiles(), (std::vector<std::string>{"C.~kv", "D.~kv"}));
    EXPECT_FALSE(anyPartial(rig.workFiles()));
    EXPECT_EQ(progress.events.back(), "unload");
    EXPECT_EQ(std::count(progress.events.begin(), progress.events.end(), "normal"), 2);
}

TEST(Stop, AfterSetupWritesNoLogAndLeavesTheSetAsItWas) {
    StopRig rig;
    ASSERT_EQ(rig.before().outcome, Outcome::Done);
    // The names and contents right after a complete Before Setup are what the stopped run is
    // measured against.
    const std::vector<std::string> set = rig.workFiles();
    const std::string imageC = rig.work("C.~kv"), imageD = rig.work("D.~kv");
    // With KeepFiles 0 a completed comparison takes the set away, so finding it whole afterwards
    // shows that a stopped run skips that step.
    rig.state.KeepFiles = 0;
    rig.prompts.inputs = {"newapp"};
    StoppingProgress progress('D');
    OperationContext ctx = rig.stopping(progress);

    const OperationResult result = MakeLogFile(ctx);

    EXPECT_EQ(result.outcome, Outcome::Cancelled);
    EXPECT_TRUE(result.logName.empty());
    EXPECT_TRUE(rig.prompts.messages().empty());
    EXPECT_EQ(rig.workFiles(), set);  // no log, no temporary image, every file of the set
    EXPECT_EQ(rig.work("C.~kv"), imageC);
    EXPECT_EQ(rig.work("D.~kv"), imageD);
    EXPECT_TRUE(rig.window.after);
    EXPECT_EQ(rig.window.logEnds, 0);
    EXPECT_EQ(progress.events.back(), "normal");
}

}  // namespace
}  // namespace kavrel::test
