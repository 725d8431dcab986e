// SPDX-License-Identifier: GPL-3.0-or-later
// The refusals that the operations return typed for the front ends: an incomplete set with the
// watched files that have no copy, the blocker, and a log name refused with its reason.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/snapshot_set.h"
#include "ops_rig.h"

namespace kavrel::test {
namespace {

// A set is incomplete when an image or a copy that the configuration calls for is missing; After
// Setup then asks nothing, touches nothing and names the watched files without a copy.
TEST(Refusals, AnIncompleteSetIsRefusedBeforeTheNamePromptWithTheFilesWithoutACopy) {
    struct Case {
        std::string removed;  // from the set taken
        std::vector<std::string> withoutCopy;
    };
    for (const Case& c : std::vector<Case>{{"C.~kv", {"C:\\B.INI"}}, {"1.~kv", {"C:\\A.INI", "C:\\B.INI"}}}) {
        SCOPED_TRACE(c.removed);
        OpsRig rig;
        rig.drive.file("A.INI", "a");
        rig.state.ScanFiles = {"C:\\A.INI", "C:\\B.INI"};  // B.INI is not there: it has no copy
        ASSERT_EQ(rig.before().outcome, Outcome::Done);
        std::filesystem::remove(rig.drive.workHost(c.removed));
        rig.prompts = {};
        rig.window.after = true;
        const std::vector<std::string> set = rig.workFiles();

        Operations operations(rig.ctx);
        rig.prompts.inputs = {"newapp"};
        const OperationResult result = operations.makeLogFile();
        EXPECT_EQ(result.outcome, Outcome::Refused);
        EXPECT_EQ(result.refusal.kind, Refusal::Kind::IncompleteSet);
        EXPECT_EQ(result.refusal.files, c.withoutCopy);
        EXPECT_TRUE(rig.prompts.calls.empty()) << "the front end says it";
        EXPECT_FALSE(rig.window.after);
        EXPECT_EQ(rig.workFiles(), set);
    }
}

// The blocker is said by the operation and returned as the reason, for either operation.
TEST(Refusals, TheBlockerIsSaidAndReturnedWithItsText) {
    OpsRig rig;
    ASSERT_EQ(::chmod(rig.drive.workHost().c_str(), 0777), 0);
    Operations operations(rig.ctx);
    for (const OperationResult& result : {operations.takeSnapshot(), operations.makeLogFile()}) {
        EXPECT_EQ(result.refusal.kind, Refusal::Kind::Blocked);
        EXPECT_NE(result.refusal.text.find("is not yours alone"), std::string::npos) << result.refusal.text;
        EXPECT_EQ(result.error, result.refusal.text);
    }
    EXPECT_EQ(rig.prompts.messages().size(), 2u);
}

// Each refusal of an answer is told to the prompts, which ask again; when the user then gives up,
// the result keeps the last refusal with the reason the file system gave.
TEST(Refusals, ARefusedLogNameComesBackWithItsReason) {
    struct Case {
        std::string typed;
        LogNameRefusal::Why why;
        std::string path, reason;
    };
    for (const Case& c : std::vector<Case>{
             {"bell\x07", LogNameRefusal::Why::BadName, "",
              "The log name holds the control character 0x07: a log name may hold no control character."},
             {"old", LogNameRefusal::Why::NotReplaced, "Z:\\old.log", ""},
             {"nodir\\x", LogNameRefusal::Why::CannotCreate, "Z:\\nodir\\x.log", "No such file or directory"}}) {
        SCOPED_TRACE(c.typed);
        OpsRig rig;
        ASSERT_EQ(rig.before().outcome, Outcome::Done);
        rig.writeWork("old.log", "kept");
        rig.prompts = {};
        rig.prompts.inputs = {c.typed, ""};
        rig.prompts.answers = {Answer::Ok, Answer::No};
        const OperationResult result = rig.after();
        EXPECT_EQ(result.outcome, Outcome::Declined);
        ASSERT_EQ(result.refusal.kind, Refusal::Kind::LogName);
        EXPECT_EQ(result.refusal.name.why, c.why);
        EXPECT_EQ(result.refusal.name.answer, c.typed);
        EXPECT_EQ(result.refusal.name.path, c.path);
        EXPECT_EQ(result.refusal.name.reason, c.reason);
        EXPECT_EQ(rig.work("old.log"), "kept");
        EXPECT_FALSE(rig.inWork("nodir"));
    }
    // An answer taken after a refusal leaves none in the result.
    OpsRig rig;
    ASSERT_EQ(rig.before().outcome, Outcome::Done);
    rig.prompts = {};
    rig.prompts.inputs = {"nodir\\x", "named"};
    rig.prompts.answers = {Answer::No};
    const OperationResult result = rig.after();
    EXPECT_EQ(result.logName, "named.log");
    EXPECT_EQ(result.refusal.kind, Refusal::Kind::None);
}

}  // namespace
}  // namespace kavrel::test
