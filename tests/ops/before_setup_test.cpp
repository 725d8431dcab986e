// SPDX-License-Identifier: GPL-3.0-or-later
// "Before Setup": the images and copies it writes, its two questions, and what it does on failure.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/snapshot_set.h"
#include "ops_rig.h"

namespace kavrel::test {
namespace {

// Runs the snapshot and log operations on an OpsRig and compares what they leave behind: the
// messages shown, the files in the work folder, the progress events and the window's after flag. A
// test sets up the drive, the state and the queued answers first, because the operation reads them
// while it runs. The box helper builds the expected message text, so a change of wording, title,
// buttons or icon fails the comparison. Some tests call TakeSnapshot or the rig directly, while
// others go through Operations, which also clears leftovers and checks the work folder.
const std::string kReplace =
    box("Disk image files already exist. Replace?", "Saving disk images", Buttons::YesNo, Icon::Warning, 2);

// The path goes in unquoted and unchecked, so an empty entry gives "File  not found." with two
// spaces, which one test below expects.
std::string notFound(const std::string& path) {
    return box("File " + path + " not found.", "Making copy of a file", Buttons::Ok, Icon::Information);
}

// Notes, each time the progress window is shown, which files of the set stand in the work folder.
class WatchingProgress : public RecordingProgress {
public:
    // Keeps a reference, so the rig must be declared before this object and outlive it.
    explicit WatchingProgress(OpsRig& rig) : m_rig(rig) {}
    // One entry per call of show, with the names separated by single spaces; an empty string means
    // that none of the names was there.
    std::vector<std::string> atShow;
    // Looks at the folder first and only then passes the call on, so the entry describes the
    // moment before the drive is listed.
    void show() override {
        std::string present;
        // Covers both the final names and the staged "new-" names. The fixed order makes the
        // joined string predictable, whatever order the folder itself would give.
        for (const char* name : {"C.~kv", "D.~kv", "1.~kv", "new-C.~kv", "new-D.~kv", "new-1.~kv"})
            if (m_rig.inWork(name)) present += std::string(present.empty() ? "" : " ") + name;
        atShow.push_back(present);
        RecordingProgress::show();
    }

private:
    OpsRig& m_rig;
};

// With drives C and D, the window is shown once per drive. At the first show nothing is there; at
// the second only new-C.~kv is, so C was written before D began and no copy had been made yet.
TEST(BeforeSetup, WritesEveryImageInFullBeforeTheNextAndBeforeTheFirstCopy) {
    OpsRig rig("CD");
    rig.state.Disks = "CD";
    rig.drive.file("CONFIG.SYS", "FILES=30\r\n");
    rig.drive.dir("WINDOWS");
    rig.state.ScanFiles = {"C:\\CONFIG.SYS"};
    WatchingProgress progress(rig);
    // The context is built by hand so that the watching progress replaces the rig's own; the same
    // object fills two of its places.
    OperationContext ctx{{rig.prompts, progress, progress, rig.pump, rig.starter, rig.clock}, rig.state, rig.window};

    const OperationResult result = TakeSnapshot(ctx);

    EXPECT_EQ(result.outcome, Outcome::Done);
    EXPECT_TRUE(rig.prompts.calls.empty());  // no set was there: no question
    // The images are staged until the whole set is written.
    EXPECT_EQ(progress.atShow, (std::vector<std::string>{"", "new-C.~kv"}));
    // No "new-" name is left, so the staged files have taken their final names. The list is in
    // byte order: "C.zone.~kv" precedes "C.~kv" because 'z' (0x7A) sorts before '~' (0x7E).
    EXPECT_EQ(rig.workFiles(), (std::vector<std::string>{"1.~kv", "C.zone.~kv", "C.~kv", "Copies.~kv", "D.zone.~kv",
                                                         "D.~kv", "Uses.~kv"}));
    EXPECT_EQ(rig.work("1.~kv"), "FILES=30\r\n");
    EXPECT_NE(rig.work("C.~kv").find("Directory of \"C:\\WINDOWS\\\""), std::string::npos);
    const auto& ev = progress.events;
    EXPECT_EQ(std::count(ev.begin(), ev.end(), "show"), 2);
    EXPECT_EQ(std::count(ev.begin(), ev.end(), "unload"), 2);
    const auto firstC = std::find(ev.begin(), ev.end(), "folder C:\\");
    const auto firstD = std::find(ev.begin(), ev.end(), "folder D:\\");
    // Both must be found before positions are compared: a missing D entry would be end(), which
    // lies after the first "unload" and would pass the check below.
    ASSERT_NE(firstC, ev.end());
    ASSERT_NE(firstD, ev.end());
    // The first "unload" divides the two drives: C is listed before it and D after it.
    EXPECT_LT(firstC, std::find(ev.begin(), ev.end(), "unload"));
    EXPECT_GT(firstD, std::find(ev.begin(), ev.end(), "unload"));
    EXPECT_TRUE(rig.window.after);
}

// Leftovers are cleared on the way through Operations, and the snapshot is still taken afterwards.
TEST(Operations, LeftoversOfCutOffWritesGoAndNothingElse) {
    OpsRig rig;
    // Two forms count as leftovers: a leading dot, a file name, six letters or digits and
    // ".part~"; and the Disktmp names.
    const std::vector<std::string> leftovers = {".C.~kv.a1B2c3.part~",      ".1.~kv.zzzzzz.part~",
                                                ".newapp.log.Q0q0Q0.part~", "Disktmp.~kv",
                                                "Disktmp.unlisted.~kv",     "Disktmp.mounts.~kv"};
    // Near misses that must survive: ".notes.part~" and ".C.~kv.part~" lack the six-character
    // piece, and "draft.part~" also lacks the leading dot.
    const std::vector<std::string> others = {".notes.part~", "draft.part~", ".C.~kv.part~", "old.log"};
    for (const auto& name : leftovers) rig.writeWork(name, "cut off");
    for (const auto& name : others) rig.writeWork(name, "mine");
    Operations operations(rig.ctx);

    EXPECT_EQ(operations.takeSnapshot().outcome, Outcome::Done);

    for (const auto& name : leftovers) EXPECT_FALSE(rig.inWork(name)) << name;
    for (const auto& name : others) EXPECT_EQ(rig.work(name), "mine") << name;
    EXPECT_TRUE(rig.inWork("C.~kv"));
}

TEST(BeforeSetup, CompleteSetIsReplacedOnlyAfterYes) {
    OpsRig rig;
    rig.drive.file("WIN.INI", "[windows]\r\n");
    rig.state.ScanFiles = {"C:\\WIN.INI"};
    // The first run makes the set complete; without it the next run would have no reason to ask.
    ASSERT_EQ(rig.before().outcome, Outcome::Done);
    const std::string image = rig.work("C.~kv");
    rig.drive.dir("NEWAPP");
    rig.drive.file("WIN.INI", "[windows]\r\nload=newapp\r\n");

    // Cleared so that a later true can come only from the runs below.
    rig.window.after = false;
    rig.prompts.answers = {Answer::No};
    EXPECT_EQ(rig.before().outcome, Outcome::Declined);
    EXPECT_EQ(shownMessages(rig.prompts), (std::vector<std::string>{kReplace}));
    EXPECT_EQ(rig.work("C.~kv"), image);
    EXPECT_EQ(rig.work("1.~kv"), "[windows]\r\n");
    EXPECT_FALSE(rig.window.after);  // left as it was
    EXPECT_TRUE(rig.progress.events.size() > 0);
    const std::size_t eventsBefore = rig.progress.events.size();

    // A fresh recorder drops the first question, so the next comparison sees the messages of the
    // second run alone.
    rig.prompts = {};
    rig.prompts.answers = {Answer::Yes};
    EXPECT_EQ(rig.before().outcome, Outcome::Done);
    EXPECT_EQ(shownMessages(rig.prompts), (std::vector<std::string>{kReplace}));
    EXPECT_NE(rig.work("C.~kv").find("\"NEWAPP\" <DIR>"), std::string::npos);
    EXPECT_EQ(rig.work("1.~kv"), "[windows]\r\nload=newapp\r\n");
    EXPECT_TRUE(rig.window.after);
    EXPECT_GT(rig.progress.events.size(), eventsBefore);
}

// The question depends on the whole set being there. Here 1.~kv is missing, so the stale image is
// replaced with no answer queued.
TEST(BeforeSetup, PartialSetIsOverwrittenWithoutAQuestion) {
    OpsRig rig;
    rig.drive.file("A.INI", "a");
    rig.state.ScanFiles = {"C:\\A.INI"};
    rig.writeWork("C.~kv", "stale");  // the image is there, the copy is not
    EXPECT_EQ(rig.before().outcome, Outcome::Done);
    EXPECT_TRUE(rig.prompts.calls.empty());
    EXPECT_NE(rig.work("C.~kv"), "stale");
    EXPECT_EQ(rig.work("1.~kv"), "a");
}

TEST(BeforeSetup, MissingWatchedFilesAreReportedAndSkipped) {
    OpsRig rig;
    rig.drive.file("B.INI", "b");
    rig.drive.dir("DIR");
    // Only the second entry is an ordinary file, so its copy is 2.~kv and the numbers 1, 3 and 4
    // stay unused. An empty entry and a folder are reported just like a missing file.
    rig.state.ScanFiles = {"C:\\MISSING.INI", "C:\\B.INI", "", "C:\\DIR"};
    EXPECT_EQ(rig.before().outcome, Outcome::Done);
    EXPECT_EQ(shownMessages(rig.prompts),
              (std::vector<std::string>{notFound("C:\\MISSING.INI"), notFound(""), notFound("C:\\DIR")}));
    // Numbered by position.
    EXPECT_EQ(rig.workFiles(), (std::vector<std::string>{"2.~kv", "C.zone.~kv", "C.~kv", "Copies.~kv", "Uses.~kv"}));
    EXPECT_EQ(rig.work("2.~kv"), "b");
    // The outcome is Done, yet three of the four copies do not exist, so the flag stays off.
    EXPECT_FALSE(rig.window.after);
}

// A missing source does not remove the copy already stored under its number. No replace question
// appears, since the image was not there at the start.
TEST(BeforeSetup, CopyOfAnEarlierRunStaysWhenItsFileIsMissing) {
    OpsRig rig;
    rig.state.ScanFiles = {"C:\\GONE.INI"};
    rig.writeWork("1.~kv", "earlier");
    EXPECT_EQ(rig.before().outcome, Outcome::Done);
    EXPECT_EQ(shownMessages(rig.prompts), (std::vector<std::string>{notFound("C:\\GONE.INI")}));
    EXPECT_EQ(rig.work("1.~kv"), "earlier");
    EXPECT_TRUE(rig.window.after);  // the set counts as complete
}

// With no drives and no watched files, nothing of the set can be missing, so it counts as
// complete: the question is asked and the flag is set.
TEST(BeforeSetup, NothingWatchedAsksAndWritesNothing) {
    OpsRig rig;
    rig.state.Disks = "";
    rig.prompts.answers = {Answer::Yes};
    EXPECT_EQ(rig.before().outcome, Outcome::Done);
    EXPECT_EQ(shownMessages(rig.prompts), (std::vector<std::string>{kReplace}));
    EXPECT_TRUE(rig.workFiles().empty());
    EXPECT_TRUE(rig.progress.events.empty());
    EXPECT_TRUE(rig.window.after);
}

// A set is replaced whole or not at all: a file of it that cannot be written leaves the former set.
TEST(BeforeSetup, AFileOfTheSetThatCannotBeWrittenReplacesNothing) {
    // The head is the expected start of the message, up to the reason.
    struct Case {
        const char* blocked;
        std::string head, title;
    };
    const std::vector<Case> cases = {
        {"C.~kv", "Disk image file C.~kv of drive C: could not be written.\r", "Saving disk images"},
        {"D.~kv", "Disk image file D.~kv of drive D: could not be written.\r", "Saving disk images"},
        {"1.~kv", "File C:\\A.INI could not be copied to 1.~kv.\r", "Making copy of a file"},
        {"2.~kv", "File C:\\B.INI could not be copied to 2.~kv.\r", "Making copy of a file"},
        {"Copies.~kv", "The record of the copies Copies.~kv could not be written.\r", "Saving disk images"},
    };
    // A new rig for each row keeps the files and messages of one case out of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocked);
        OpsRig rig("CD");
        rig.state.Disks = "CD";
        rig.drive.file("A.INI", "a");
        rig.drive.file("B.INI", "b");
        rig.state.ScanFiles = {"C:\\A.INI", "C:\\B.INI"};
        for (const char* name : {"C.~kv", "D.~kv", "1.~kv", "2.~kv"})
            if (std::string(name) != c.blocked) rig.writeWork(name, std::string("former ") + name);
        rig.blockWork(c.blocked);
        rig.window.after = false;
        rig.prompts.answers = {Answer::Yes};

        const OperationResult result = rig.before();

        EXPECT_EQ(result.outcome, Outcome::Failed);
        const auto messages = rig.prompts.messages();
        // The only message is the failure itself, so the replace question is not shown, even in
        // the Copies.~kv row, where all four former files exist.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text.substr(0, c.head.size()), c.head);
        const std::string tail = "\rNo disk image file or copy was replaced: the former snapshot set is unchanged.";
        // Text longer than head and tail together must have something between them; the wording of
        // the reason is left open.
        EXPECT_GT(messages[0].text.size(), c.head.size() + tail.size()) << "the reason is given";
        EXPECT_EQ(messages[0].text.substr(messages[0].text.size() - tail.size()), tail);
        EXPECT_EQ(messages[0].title, c.title);
        EXPECT_EQ(messages[0].icon, Icon::Warning);
        EXPECT_NE(result.error.find(c.blocked), std::string::npos);
        for (const char* name : {"C.~kv", "D.~kv", "1.~kv", "2.~kv"}) {
            if (std::string(name) != c.blocked) {
                EXPECT_EQ(rig.work(name), std::string("former ") + name);
            }
        }
        EXPECT_TRUE(rig.progress.events.empty()) << "nothing was listed";
        EXPECT_FALSE(rig.window.after);
    }
}

TEST(BeforeSetup, ReadOnlyWorkFolderKeepsTheFormerSet) {
    OpsRig rig;
    rig.drive.file("A.INI", "new");
    rig.state.ScanFiles = {"C:\\A.INI"};
    rig.writeWork("C.~kv", "former image");
    rig.writeWork("1.~kv", "former copy");
    KAVREL_CHILD_PASSES(assertIsolated(Isolation::OwnMounts, [&] {
        // The former files had to be written earlier, because nothing can be created here once the
        // mount is read-only.
        mountReadOnly(rig.drive.workHost());
        rig.prompts.answers = {Answer::Yes};
        EXPECT_EQ(rig.before().outcome, Outcome::Failed);
        const auto messages = rig.prompts.messages();
        ASSERT_EQ(messages.size(), 2u);  // the question, the image
        // A result of 0 from rfind with position 0 means that the text starts with this head.
        EXPECT_EQ(messages[1].text.rfind("Disk image file C.~kv of drive C: could not be written.\r", 0), 0u);
        EXPECT_EQ(rig.work("C.~kv"), "former image");
        EXPECT_EQ(rig.work("1.~kv"), "former copy");
        // No staged file, zone file or record was added beside the former set.
        EXPECT_EQ(rig.workFiles(), (std::vector<std::string>{"1.~kv", "C.~kv"}));
    }));
}

TEST(Operations, WorkFolderOnAVanishedDriveIsReportedAndNothingIsWritten) {
    OpsRig rig("CW");
    rig.drive.file("A.INI", "a");
    rig.state.ScanFiles = {"C:\\A.INI"};
    rig.state.WorkFolder = "W:\\";
    rig.drive.remove("", 'W');
    const std::string text = "The working folder W:\\ cannot be opened.";

    // Starts as true here, to show that a failed run does not clear the flag either.
    rig.window.after = true;
    EXPECT_EQ(rig.before().outcome, Outcome::Failed);
    EXPECT_EQ(shownMessages(rig.prompts),
              (std::vector<std::string>{box(text, "Saving disk images", Buttons::Ok, Icon::Warning)}));
    EXPECT_TRUE(rig.window.after);

    rig.prompts = {};
    // A name is queued, so an unwanted name prompt would show up as a second call.
    rig.prompts.inputs = {"newapp"};
    const OperationResult result = rig.after();
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(result.error, text);
    ASSERT_EQ(rig.prompts.calls.size(), 1u);  // no name prompt
    EXPECT_EQ(show(rig.prompts.calls[0]), box(text, "Making Logfile", Buttons::Ok, Icon::Warning));
    EXPECT_TRUE(rig.workFiles().empty());
    EXPECT_TRUE(rig.progress.events.empty());
}

// The window runs the operations through the same check: in a working folder that others may write
// to, neither operation asks anything or touches a file there, not even a leftover of its own.
TEST(Operations, AWorkFolderThatOthersMayWriteToIsRefusedBeforeAnythingInItIsTouched) {
    OpsRig rig;
    rig.drive.file("A.INI", "a");
    rig.state.ScanFiles = {"C:\\A.INI"};
    const std::string leftover = ".C.~kv.a1B2c3.part~";
    rig.drive.workFile(leftover, "cut off");
    // An explicit chmod is not narrowed by the umask, so the folder really has the mode 0777
    // quoted in the message.
    ASSERT_EQ(::chmod(rig.drive.workHost().c_str(), 0777), 0);
    const std::string text =
        "The working folder Z:\\ is not yours alone: other users may write to it (mode 0777), "
        "and a file put there by another user could make Kavrel replace or delete any file. Run "
        "Kavrel in a folder of your own that no other user can write to.";
    Operations operations(rig.ctx);
    EXPECT_EQ(operations.takeSnapshot().outcome, Outcome::Failed);
    rig.prompts.inputs = {"newapp"};
    const OperationResult result = operations.makeLogFile();
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(result.error, text);
    EXPECT_EQ(shownMessages(rig.prompts),
              (std::vector<std::string>{box(text, "Saving disk images", Buttons::Ok, Icon::Warning),
                                        box(text, "Making Logfile", Buttons::Ok, Icon::Warning)}));
    EXPECT_EQ(rig.prompts.calls.size(), 2u) << "no name prompt";
    // This name has the form that a normal run clears away, so its survival shows that the folder
    // check comes before the clearing.
    EXPECT_EQ(rig.workFiles(), std::vector<std::string>{leftover});
    EXPECT_TRUE(rig.progress.events.empty());
    ASSERT_EQ(::chmod(rig.drive.workHost().c_str(), 0755), 0);
}

}  // namespace
}  // namespace kavrel::test
