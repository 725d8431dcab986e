// SPDX-License-Identifier: GPL-3.0-or-later
// "After Setup": the name prompt, the drives, the clean-up, the last question and the editor, and
// what it does when a step fails.
#include <gtest/gtest.h>

#include "core/app_state.h"
#include "core/snapshot_set.h"
#include "ops_rig.h"

namespace kavrel::test {
namespace {

// The last question, after what is said of the snapshot set (the rig's clock took it at 14:05).
std::string savedAs(const std::string& name, const std::string& set = "Compared with the snapshot set of 14:05.") {
    // The default is button 1, Yes, where the question about replacing a file has button 2, No.
    return box(set + "\rLogfile saved as " + name + "; do you want to read it now?", "", Buttons::YesNo,
               Icon::Information, 1);
}

// The path is shown whole, with the work folder in front. Button 2, No, is the default, so the
// answer that keeps the file is the one preselected.
std::string replaceQuestion(const std::string& shownPath) {
    return box(shownPath + "\rThis file already exists.\r\rReplace existing file?", "", Buttons::YesNo, Icon::Warning,
               2);
}

// The rest of a log's first line, after its name. When nothing changed between snapshot and run,
// the log is this line alone, so tests can compare the whole file with the name plus this text.
const std::string kHeader = " created on Thursday, December 21, 2000 at 14:05\r\n";

// A rig with a snapshot taken, the recordings cleared, and the final question answered No.
struct AfterRig : OpsRig {
    // The first argument names the drives the rig is made with, the second those the state selects
    // for listing. A test of two drives has to pass both.
    explicit AfterRig(const std::string& letters = "C", const std::string& disks = "C") : OpsRig(letters) {
        state.Disks = disks;
        const OperationResult r = before();
        // The ASSERT macros return from a void function and cannot be used in a constructor, so a
        // snapshot that fails is reported with EXPECT and the test goes on.
        EXPECT_EQ(r.outcome, Outcome::Done) << r.error;
        // This drops the scripted inputs and answers along with the recorded calls, so a test must
        // script its prompts after the rig is made.
        prompts = {};
        progress.events.clear();
    }
};

// Name boxes and messages stand together in the order they came. Tests that care only for the
// messages use shownMessages instead.
std::vector<std::string> sequence(const ScriptedPrompts& prompts) {
    std::vector<std::string> out;
    for (const PromptCall& c : prompts.calls) out.push_back(show(c));
    return out;
}

TEST(AfterSetupName, TypedNamesBecomeLogNames) {
    struct Case {
        std::string typed, log;
    };
    // Outer spaces go, inner ones stay, and ".log" is added even when the typed name already ends
    // in it, so "newapp.log" becomes "newapp.log.log".
    for (const Case& c :
         std::vector<Case>{{"  newapp  ", "newapp.log"}, {"newapp.log", "newapp.log.log"}, {"my log", "my log.log"}}) {
        SCOPED_TRACE("typed [" + c.typed + "]");
        AfterRig rig;
        rig.prompts.inputs = {c.typed};
        rig.prompts.answers = {Answer::No};
        const OperationResult result = rig.after();
        EXPECT_EQ(result.outcome, Outcome::Done);
        EXPECT_EQ(result.logName, c.log);
        EXPECT_EQ(sequence(rig.prompts), (std::vector<std::string>{kNameInput, savedAs(c.log)}));
        // Nothing on the drive changed since the snapshot, so the log holds its first line and no
        // section.
        EXPECT_EQ(rig.work(c.log), c.log + kHeader);
        EXPECT_TRUE(rig.starter.starts.empty());
    }
}

// A name that would break the log's first line, or the lines and report that name it, is refused
// with the reason and the box comes again; nothing is made of it.
TEST(AfterSetupName, ANameThatWouldBreakTheLogIsAskedAgainWithTheReason) {
    struct Case {
        std::string typed, reason;
    };
    // The bytes ED A0 80 would encode a surrogate, which UTF-8 does not allow, and a lone E9
    // begins a sequence that never ends. EF 80 8A is valid UTF-8 for U+F00A, which is 0xF000 plus
    // the byte 0x0A, so it would put a line feed into the host's file name; U+F02F does the same
    // with "/" (0x2F).
    for (const Case& c : std::vector<Case>{
             {"   ", "The log name is empty or blank."},
             {"new\nline", "The log name holds a line feed: a log name may hold no control character."},
             {"new\rline", "The log name holds a carriage return: a log name may hold no control character."},
             {"tab\tbed", "The log name holds a tab: a log name may hold no control character."},
             {"bell\x07", "The log name holds the control character 0x07: a log name may hold no control character."},
             {"del\x7f", "The log name holds the control character 0x7F: a log name may hold no control character."},
             {"caf\xe9", "The log name is not UTF-8 text, which the log's first line must be."},
             {"half\xed\xa0\x80", "The log name is not UTF-8 text, which the log's first line must be."},
             {"esc\xef\x80\x8a", "The log name holds U+F00A, which stands for a line feed in a host file name."},
             {"sub\xef\x80\xafx", "The log name holds U+F02F, which stands for a \"/\" in a host file name."}}) {
        SCOPED_TRACE("typed [" + c.typed + "]");
        AfterRig rig;
        rig.prompts.inputs = {c.typed, "named"};
        // The answers are used in the order of the messages: Ok for the warning about the refused
        // name, then No for the last question.
        rig.prompts.answers = {Answer::Ok, Answer::No};
        EXPECT_EQ(rig.after().logName, "named.log");
        EXPECT_EQ(sequence(rig.prompts),
                  (std::vector<std::string>{kNameInput, box(c.reason, "Save Logfile as...", Buttons::Ok, Icon::Warning),
                                            kNameInput, savedAs("named.log")}));
        // The full list of files shows that the refused name left nothing behind: there are the
        // files of the snapshot set, the log of the accepted name and its undo record.
        EXPECT_EQ(rig.workFiles(),
                  (std::vector<std::string>{"C.zone.~kv", "C.~kv", "Uses.~kv", "named.log", "named.undo-record"}));
    }
    // What stands for a byte that is no control byte is a name like any other.
    AfterRig rig;
    // EF 83 A9 is U+F0E9, which stands for the host byte 0xE9. The log name keeps the three-byte
    // form, while the file on the host is named with the single byte.
    rig.prompts.inputs = {"caf\xef\x83\xa9"};
    rig.prompts.answers = {Answer::No};
    EXPECT_EQ(rig.after().logName, "caf\xef\x83\xa9.log");
    EXPECT_EQ(rig.workFiles(),
              (std::vector<std::string>{"C.zone.~kv", "C.~kv", "Uses.~kv", "caf\xe9.log", "caf\xe9.undo-record"}));
}

TEST(AfterSetupName, CancelLeavesEverythingAsItWas) {
    AfterRig rig;
    rig.window.after = true;
    // No input is scripted, so the name box returns as cancelled. The run ends as Declined, which
    // is different from a failure.
    EXPECT_EQ(rig.after().outcome, Outcome::Declined);
    EXPECT_EQ(sequence(rig.prompts), (std::vector<std::string>{kNameInput}));
    EXPECT_EQ(rig.workFiles(), (std::vector<std::string>{"C.zone.~kv", "C.~kv", "Uses.~kv"}));
    EXPECT_TRUE(rig.progress.events.empty());  // not even the pointer
    // A cancelled run does not count as a log end. Runs that get past the name box count one, even
    // when the log could not be written.
    EXPECT_EQ(rig.window.logEnds, 0);
    EXPECT_TRUE(rig.window.after);
}

TEST(AfterSetupName, ExistingLogIsReplacedOnlyAfterYes) {
    AfterRig rig;
    rig.writeWork("newapp.log", "old content");
    // No, then the box comes again; the file is unchanged meanwhile.
    rig.prompts.inputs = {"newapp", "newapp"};
    // One answer for each message: No to the first question about replacing, Yes to the second,
    // and No to the offer to read the log.
    rig.prompts.answers = {Answer::No, Answer::Yes, Answer::No};
    std::string contentAtSecondQuestion;
    int questions = 0;
    // The hook runs at each message. The count picks the second question, so the file is read
    // after the first No and before the Yes takes effect.
    rig.prompts.onMessage = [&] {
        if (++questions == 2) contentAtSecondQuestion = rig.work("newapp.log");
    };
    const OperationResult result = rig.after();
    EXPECT_EQ(result.outcome, Outcome::Done);
    EXPECT_EQ(sequence(rig.prompts),
              (std::vector<std::string>{kNameInput, replaceQuestion("Z:\\newapp.log"), kNameInput,
                                        replaceQuestion("Z:\\newapp.log"), savedAs("newapp.log")}));
    EXPECT_EQ(contentAtSecondQuestion, "old content");
    EXPECT_EQ(rig.work("newapp.log"), "newapp.log" + kHeader);
}

TEST(AfterSetupName, ExistingLogAnsweredNoThenCancelIsUnchanged) {
    AfterRig rig;
    rig.writeWork("newapp.log", "old content");
    rig.prompts.inputs = {"newapp"};
    rig.prompts.answers = {Answer::No};
    // The No brings the name box back, and with the only input used up that second box counts as
    // cancelled, so the run is Declined.
    EXPECT_EQ(rig.after().outcome, Outcome::Declined);
    EXPECT_EQ(sequence(rig.prompts),
              (std::vector<std::string>{kNameInput, replaceQuestion("Z:\\newapp.log"), kNameInput}));
    EXPECT_EQ(rig.work("newapp.log"), "old content");
    // The former log is there without an undo record, so the declined run left no record for it
    // either.
    EXPECT_EQ(rig.workFiles(), (std::vector<std::string>{"C.zone.~kv", "C.~kv", "Uses.~kv", "newapp.log"}));
}

TEST(AfterSetupName, QuestionJoinsAFolderAndTheNameWithOneBackslash) {
    OpsRig rig;
    std::filesystem::create_directories(rig.drive.workHost("SUB"));
    rig.writeWork("SUB/newapp.log", "old");
    // This folder has no backslash at its end, while the root "Z:\" has one; both must give a path
    // with a single backslash before the name. It is set before the snapshot so that both
    // operations work in the same folder.
    rig.state.WorkFolder = "Z:\\SUB";
    ASSERT_EQ(rig.before().outcome, Outcome::Done);
    rig.prompts = {};
    rig.prompts.inputs = {"newapp"};
    rig.prompts.answers = {Answer::No};
    rig.after();
    // The next line reads the second call, so the test must stop here if there are fewer.
    ASSERT_GE(rig.prompts.calls.size(), 2u);
    EXPECT_EQ(show(rig.prompts.calls[1]), replaceQuestion("Z:\\SUB\\newapp.log"));
}

// The last question names the file that was written, and the editor is given the same: a plain
// name in the work folder as it was typed, any other form by its whole path.
TEST(AfterSetupName, TheSavedQuestionNamesTheFileWritten) {
    struct Case {
        std::string typed, shown, host;
    };
    for (const Case& c : std::vector<Case>{{"plain", "plain.log", "SUB/plain.log"},
                                           {"LOGS\\inner", "LOGS\\inner.log", "SUB/LOGS/inner.log"},
                                           {"LOGS/slashed", "Z:\\SUB\\LOGS\\slashed.log", "SUB/LOGS/slashed.log"},
                                           {"\\rooted", "Z:\\rooted.log", "rooted.log"},
                                           {"/slash", "Z:\\slash.log", "slash.log"},
                                           {"..\\up", "Z:\\up.log", "up.log"}}) {
        SCOPED_TRACE(c.typed);
        OpsRig rig;
        std::filesystem::create_directories(rig.drive.workHost("SUB/LOGS"));
        rig.state.WorkFolder = "Z:\\SUB";
        ASSERT_EQ(rig.before().outcome, Outcome::Done);
        rig.prompts = {};
        rig.prompts.inputs = {c.typed};
        // Yes starts the editor, so the argument it receives can be compared with the name in the
        // question.
        rig.prompts.answers = {Answer::Yes};
        EXPECT_EQ(rig.after().outcome, Outcome::Done);
        EXPECT_EQ(sequence(rig.prompts), (std::vector<std::string>{kNameInput, savedAs(c.shown)}));
        EXPECT_TRUE(TempDrive::exists(rig.drive.workHost(c.host)));
        ASSERT_EQ(rig.starter.starts.size(), 1u);
        EXPECT_EQ(rig.starter.starts[0].argument, c.shown);
    }
}

TEST(AfterSetupName, NameThatCannotBeCreatedBringsTheBoxBackSilently) {
    AfterRig rig;
    // The folder "nodir" does not exist, so the first name cannot be created. The box comes back
    // with no message between, which is why one answer is enough for the whole run.
    rig.prompts.inputs = {"nodir\\x", "ok"};
    rig.prompts.answers = {Answer::No};
    const OperationResult result = rig.after();
    EXPECT_EQ(result.outcome, Outcome::Done);
    EXPECT_EQ(result.logName, "ok.log");
    EXPECT_EQ(sequence(rig.prompts), (std::vector<std::string>{kNameInput, kNameInput, savedAs("ok.log")}));
    EXPECT_EQ(rig.workFiles(),
              (std::vector<std::string>{"C.zone.~kv", "C.~kv", "Uses.~kv", "ok.log", "ok.undo-record"}));
}

TEST(AfterSetup, KeepFilesDecidesWhetherTheSetStays) {
    for (int keep : {0, 1}) {
        SCOPED_TRACE("KeepFiles " + std::to_string(keep));
        OpsRig rig;
        rig.drive.file("A.INI", "a\r\n");
        // A scanned file gives the set a stored copy (1.~kv) and the list Copies.~kv, so the
        // clean-up has more to remove than the image and its records.
        rig.state.ScanFiles = {"C:\\A.INI"};
        rig.state.KeepFiles = keep;
        ASSERT_EQ(rig.before().outcome, Outcome::Done);
        // Taking the set turned this on. The branches below check that it goes off again only when
        // the set is deleted.
        ASSERT_TRUE(rig.window.after);
        rig.prompts = {};
        rig.prompts.inputs = {"newapp"};
        rig.prompts.answers = {Answer::No};
        EXPECT_EQ(rig.after().outcome, Outcome::Done);
        if (keep == 0) {
            // The set goes with its zone record, its copies and its uses record; the log and its
            // undo record are no part of the set and stay.
            EXPECT_EQ(rig.workFiles(), (std::vector<std::string>{"newapp.log", "newapp.undo-record"}));
            EXPECT_FALSE(rig.window.after);
        } else {
            EXPECT_EQ(rig.workFiles(), (std::vector<std::string>{"1.~kv", "C.zone.~kv", "C.~kv", "Copies.~kv",
                                                                 "Uses.~kv", "newapp.log", "newapp.undo-record"}));
            EXPECT_TRUE(rig.window.after);
        }
        EXPECT_EQ(rig.window.logEnds, 1);
        EXPECT_EQ(rig.progress.events.back(), "normal");
    }
}

// A value of the settings file that the program cannot use stops both operations of the window
// with the value and what it may hold, before the name prompt: KeepFiles "yes" deletes nothing.
TEST(AfterSetup, AStoredValueThatCannotBeUsedStopsTheOperationsAndDeletesNothing) {
    AfterRig rig;
    EXPECT_TRUE(rig.drive.store().setValue("Options", "KeepFiles", "yes"));
    LoadAppState(rig.state, rig.drive.store());
    // The loaded value falls back to 1, which by itself would let a run go ahead. The operations
    // must still refuse because of the text that is stored.
    ASSERT_EQ(rig.state.KeepFiles, 1);
    // The content is read before the refused runs, so the comparison at the end shows that the
    // refused snapshot did not replace the image.
    const std::string image = rig.work("C.~kv");
    const std::string refusal =
        "The settings hold values that Kavrel cannot use, so nothing is listed:\rOptions/KeepFiles is \"yes\", "
        "which Kavrel cannot use: it must be 0 (the snapshot set is deleted after After Setup) or 1 (it is "
        "kept).\rStore an allowed value, or remove the setting to use its default.";
    // This input is never used: the refusal comes before the name box, so the sequence below holds
    // two warnings and no input.
    rig.prompts.inputs = {"newapp"};
    EXPECT_EQ(rig.after().outcome, Outcome::Failed);
    EXPECT_EQ(rig.before().outcome, Outcome::Failed);
    EXPECT_EQ(sequence(rig.prompts),
              (std::vector<std::string>{box(refusal, "Making Logfile", Buttons::Ok, Icon::Warning),
                                        box(refusal, "Saving disk images", Buttons::Ok, Icon::Warning)}));
    EXPECT_EQ(rig.workFiles(), (std::vector<std::string>{"C.zone.~kv", "C.~kv", "Uses.~kv"}));
    EXPECT_EQ(rig.work("C.~kv"), image);

    // A value whose default serves as well is said, and the run goes on.
    EXPECT_TRUE(rig.drive.store().setValue("Options", "KeepFiles", "0"));
    EXPECT_TRUE(rig.drive.store().setValue("Options", "Threads", "many"));
    // KeepFiles is usable again and only Threads is not. That has a default to fall back on, so
    // the run warns and goes on instead of stopping.
    LoadAppState(rig.state, rig.drive.store());
    rig.prompts = {};
    rig.prompts.inputs = {"newapp"};
    rig.prompts.answers = {Answer::Ok, Answer::No};
    EXPECT_EQ(rig.after().outcome, Outcome::Done);
    EXPECT_EQ(show(rig.prompts.calls.front()),
              box("Options/Threads is \"many\", which Kavrel cannot use: it must be the number of threads, a whole "
                  "number from 1 to 64, or empty for one per core.\rIts default is taken.",
                  "Making Logfile", Buttons::Ok, Icon::Warning));
    // The run honoured the stored 0: the set is gone after the log was written.
    EXPECT_EQ(rig.workFiles(), (std::vector<std::string>{"newapp.log", "newapp.undo-record"}));
}

TEST(AfterSetup, MissingStoredImageAmongTwoDrives) {
    AfterRig rig("CD", "CD");
    rig.drive.dir("NEWAPP", 'C');
    rig.drive.dir("NEWDIR", 'D');
    // The image of D vanishes after the snapshot but before the run, so the run finds it missing
    // when it comes to that drive.
    std::filesystem::remove(rig.drive.workHost("D.~kv"));
    rig.prompts.inputs = {"newapp"};
    rig.prompts.answers = {Answer::Ok, Answer::No};
    std::vector<std::string> eventsAtMessage;
    // Keeps the last pointer event at the moment of each message, to show that the user does not
    // face a message with the hourglass on.
    rig.prompts.onMessage = [&] { eventsAtMessage.push_back(rig.progress.events.back()); };

    EXPECT_EQ(rig.after().outcome, Outcome::Done);
    EXPECT_EQ(
        shownMessages(rig.prompts),
        (std::vector<std::string>{box("Disk image file D.~kv not found.", "Making Logfile", Buttons::Ok, Icon::Warning),
                                  savedAs("newapp.log")}));
    EXPECT_EQ(eventsAtMessage.front(), "normal");
    // The pointer is the hourglass again after the message, then the normal one at the end.
    const auto& ev = rig.progress.events;
    EXPECT_EQ(std::count(ev.begin(), ev.end(), "show"), 1);  // drive C only
    EXPECT_EQ(ev[ev.size() - 2], "hourglass");
    // Events are dispatched once for the one drive that was listed. Drive D without its image is
    // passed over before any listing, so its new folder is not in the log either.
    EXPECT_EQ(rig.pump.dispatches, 1);
    EXPECT_EQ(rig.work("newapp.log"), "newapp.log" + kHeader +
                                          "\r\n===================== Created New Directory ======================\r\n"
                                          "\"C:\\NEWAPP\\\"\r\n");
    EXPECT_FALSE(rig.inWork(kTempImageName));
}

TEST(AfterSetup, EveryStoredImageMissingStillWritesTheLog) {
    AfterRig rig;
    std::filesystem::remove(rig.drive.workHost("C.~kv"));
    rig.prompts.inputs = {"newapp"};
    rig.prompts.answers = {Answer::Ok, Answer::No};
    // A missing image is only warned about and the outcome stays Done, unlike an image that is
    // there at the start but cannot be compared, which makes the run fail.
    EXPECT_EQ(rig.after().outcome, Outcome::Done);
    EXPECT_EQ(
        shownMessages(rig.prompts),
        (std::vector<std::string>{box("Disk image file C.~kv not found.", "Making Logfile", Buttons::Ok, Icon::Warning),
                                  savedAs("newapp.log")}));
    EXPECT_EQ(std::count(rig.progress.events.begin(), rig.progress.events.end(), "show"), 0);
    EXPECT_EQ(rig.pump.dispatches, 0);
    EXPECT_EQ(rig.work("newapp.log"), "newapp.log" + kHeader);
}

// ---- The snapshot set compared against: when it was taken, and the logs that used it before ----

// After Setup named as typed at the time given, the last question answered No.
void afterAt(OpsRig& rig, const std::string& time, const std::string& name) {
    rig.clock.stamp = time;
    rig.prompts = {};
    // No answer is scripted, and the last question then counts as answered No, so no editor is
    // started.
    rig.prompts.inputs = {name};
    const OperationResult r = rig.after();
    EXPECT_EQ(r.outcome, Outcome::Done) << r.error;
}

TEST(AfterSetupSetUses, TheLastQuestionSaysWhenTheSetWasTakenAndWhichLogsUsedItBefore) {
    OpsRig rig;
    rig.clock.stamp = "2000-12-21T20:19:00+01:00";
    ASSERT_EQ(rig.before().outcome, Outcome::Done);
    // Taking a set begins its record with the time alone; each log written from it later adds one
    // line.
    EXPECT_EQ(rig.work(kUsesRecordName), "Taken 2000-12-21T20:19:00+01:00\r\n");

    struct Use {
        std::string time, typed, set;
    };
    // On the day of the set the times stand alone. Once the clock has moved to the next day, times
    // of the former day carry their date, while 09:00 of the same morning does not. Up to three
    // logs are named and the rest counted: at 09:10 there are four earlier uses, so the text ends
    // with "by 1 more log".
    const std::vector<Use> uses = {
        {"2000-12-21T20:23:00+01:00", "openssh", "Compared with the snapshot set of 20:19."},
        {"2000-12-21T20:40:00+01:00", "apache2", "The snapshot set of 20:19 was used before by openssh.log at 20:23."},
        // Another day: each time with its date. A log below the work folder by its path from there.
        {"2000-12-22T09:00:00+01:00", "LOGS\\nginx",
         "The snapshot set of 2000-12-21 20:19 was used before by openssh.log at 2000-12-21 20:23 and by apache2.log "
         "at 2000-12-21 20:40."},
        {"2000-12-22T09:05:00+01:00", "php",
         "The snapshot set of 2000-12-21 20:19 was used before by openssh.log at 2000-12-21 20:23, by apache2.log at "
         "2000-12-21 20:40 and by LOGS\\nginx.log at 09:00."},
        {"2000-12-22T09:10:00+01:00", "perl",
         "The snapshot set of 2000-12-21 20:19 was used before by openssh.log at 2000-12-21 20:23, by apache2.log at "
         "2000-12-21 20:40, by LOGS\\nginx.log at 09:00 and by 1 more log."},
    };
    std::filesystem::create_directories(rig.drive.workHost("LOGS"));
    // The rows depend on their order. They share one rig whose set is kept, so each run reads the
    // uses that the runs before it recorded.
    for (const Use& use : uses) {
        SCOPED_TRACE(use.typed);
        afterAt(rig, use.time, use.typed);
        EXPECT_EQ(shownMessages(rig.prompts), (std::vector<std::string>{savedAs(use.typed + ".log", use.set)}));
    }
    // The record holds whole paths, while the question names a log in or below the work folder by
    // its path from there.
    EXPECT_EQ(rig.work(kUsesRecordName),
              "Taken 2000-12-21T20:19:00+01:00\r\n"
              "Used 2000-12-21T20:23:00+01:00 Z:\\openssh.log\r\n"
              "Used 2000-12-21T20:40:00+01:00 Z:\\apache2.log\r\n"
              "Used 2000-12-22T09:00:00+01:00 Z:\\LOGS\\nginx.log\r\n"
              "Used 2000-12-22T09:05:00+01:00 Z:\\php.log\r\n"
              "Used 2000-12-22T09:10:00+01:00 Z:\\perl.log\r\n");

    // A new set has a record of its own; a log that was not written is no use.
    rig.clock.stamp = "2000-12-22T10:00:00+01:00";
    rig.prompts = {};
    rig.prompts.answers = {Answer::Yes};
    ASSERT_EQ(rig.before().outcome, Outcome::Done);
    // The five uses of the former set are gone: a new set starts its record afresh instead of
    // adding to the old one.
    EXPECT_EQ(rig.work(kUsesRecordName), "Taken 2000-12-22T10:00:00+01:00\r\n");
    rig.prompts = {};
    // This run is cancelled at the name box and must add no use. The next run therefore still says
    // "Compared with" and not "was used before by".
    EXPECT_EQ(rig.after().outcome, Outcome::Declined);
    afterAt(rig, "2000-12-22T10:30:00+01:00", "next");
    EXPECT_EQ(shownMessages(rig.prompts),
              (std::vector<std::string>{savedAs("next.log", "Compared with the snapshot set of 10:00.")}));

    // With KeepFiles 0 the set goes with its record, and is still said.
    rig.state.KeepFiles = 0;
    // The question still names next.log although the record is removed in the same run, so the
    // uses have to be read before the clean-up.
    afterAt(rig, "2000-12-22T10:45:00+01:00", "last");
    EXPECT_EQ(shownMessages(rig.prompts),
              (std::vector<std::string>{
                  savedAs("last.log", "The snapshot set of 10:00 was used before by next.log at 10:30.")}));
    EXPECT_FALSE(rig.inWork(kUsesRecordName));
    EXPECT_FALSE(rig.inWork("C.~kv"));
}

// Times of the record are told as the clock of now tells them: a set taken before the zone of the
// system changed is said at the time that clock showed then, its day too.
TEST(AfterSetupSetUses, TimesOfAnotherOffsetAreToldAtTheOffsetOfNow) {
    // 11:00 at +01:00 is 10:00 UTC and so 19:00 at +09:00. The date is judged after the conversion
    // too: 23:30 UTC becomes 00:30 of the next day, which is the clock's own day, so no date is
    // given. In the last row 12:00 at +09:30 is 02:30 UTC, which is 21:30 of the day before at
    // -05:00, and the date appears.
    const struct {
        std::string taken, now, said;
    } rows[] = {
        {"2000-12-22T11:00:00+01:00", "2000-12-22T19:30:00+09:00", "Compared with the snapshot set of 19:00."},
        {"2000-12-22T23:30:00Z", "2000-12-23T00:40:00+01:00", "Compared with the snapshot set of 00:30."},
        {"2000-12-23T00:30:00+01:00", "2000-12-22T23:40:00Z", "Compared with the snapshot set of 23:30."},
        {"2000-12-31T20:00:00-05:00", "2001-01-01T09:00:00+09:00", "Compared with the snapshot set of 10:00."},
        {"2000-12-31T12:00:00+09:30", "2001-01-01T09:00:00-05:00",
         "Compared with the snapshot set of 2000-12-30 21:30."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.taken + " " + row.now);
        OpsRig rig;
        rig.clock.stamp = row.taken;
        // The snapshot is taken with the first stamp and its offset; afterAt then moves the clock
        // to the other offset, as a change of the system's zone would.
        ASSERT_EQ(rig.before().outcome, Outcome::Done);
        afterAt(rig, row.now, "x");
        EXPECT_EQ(shownMessages(rig.prompts), (std::vector<std::string>{savedAs("x.log", row.said)}));
    }
}

// The record is input to check: one that is not of its form is said, taken for nothing, and written
// anew with this log; a set without one (of an older version) is of unknown time.
TEST(AfterSetupSetUses, ARecordThatIsMissingOrDamagedIsSaidAndWrittenAnew) {
    const std::string kept = "Taken 2000-12-21T20:19:00+01:00\r\nUsed 2000-12-21T20:23:00+01:00 Z:\\openssh.log\r\n";
    const std::string unknown = "Compared with the snapshot set of unknown time.";
    struct Case {
        const char* what;
        std::string record;  // "-": none
        std::string set;     // what the last question says of the set
        std::string why;     // the record is damaged: why; empty when it is not
        std::string after;   // the record afterwards, before the line of this log
    };
    const std::string notUse = "Uses.~kv holds a line that is not a use of the snapshot set.";
    const std::string noTime = "Uses.~kv does not begin with the time the snapshot set was taken.";
    // One bad line discards the whole record: the row with an "R" line has a valid time and a
    // valid use before it, yet the set becomes one of unknown time. "Taken unknown" is itself a
    // valid first line, and the uses after it are kept. There 14:00 UTC is told as 15:00, as the
    // rig's clock runs at +01:00.
    for (const Case& c : std::vector<Case>{
             {"none", "-", unknown, "", "Taken unknown\r\n"},
             {"of unknown time", "Taken unknown\r\nUsed 2000-12-21T14:00:00Z \\\\localhost\\tmp\\a.log\r\n",
              "The snapshot set of unknown time was used before by \\\\localhost\\tmp\\a.log at 15:00.", "",
              "Taken unknown\r\nUsed 2000-12-21T14:00:00Z \\\\localhost\\tmp\\a.log\r\n"},
             {"whole", kept, "The snapshot set of 20:19 was used before by openssh.log at 20:23.", "", kept},
             {"empty", "", unknown, "Uses.~kv is empty.", "Taken unknown\r\n"},
             {"no time first", "Used 2000-12-21T20:23:00+01:00 Z:\\openssh.log\r\n", unknown, noTime,
              "Taken unknown\r\n"},
             {"a time of no form", "Taken 2000-12-21 20:19\r\n", unknown, noTime, "Taken unknown\r\n"},
             {"a time out of range", "Taken 2000-13-21T20:19:00+01:00\r\n", unknown, noTime, "Taken unknown\r\n"},
             {"a line of another kind", kept + "R ..\\victim\\target.txt\r\n", unknown, notUse, "Taken unknown\r\n"},
             {"a relative path", "Taken 2000-12-21T20:19:00+01:00\r\nUsed 2000-12-21T20:23:00+01:00 ..\\x.log\r\n",
              unknown, notUse, "Taken unknown\r\n"},
             {"a use without a path", "Taken 2000-12-21T20:19:00+01:00\r\nUsed 2000-12-21T20:23:00+01:00\r\n", unknown,
              notUse, "Taken unknown\r\n"},
             {"a line beyond the limit",
              kept + "Used 2000-12-21T20:23:00+01:00 Z:\\" + std::string(600000, 'x') + "\r\n", unknown,
              "Unable to read Uses.~kv: A line is longer than", "Taken unknown\r\n"}}) {
        SCOPED_TRACE(c.what);
        AfterRig rig;
        // The rig has already taken its snapshot and written a good record, so the record is
        // removed or overwritten here, before the run reads it.
        if (c.record == "-") {
            std::filesystem::remove(rig.drive.workHost(kUsesRecordName));
        } else {
            rig.writeWork(kUsesRecordName, c.record);
        }
        rig.prompts.inputs = {"x"};
        EXPECT_EQ(rig.after().outcome, Outcome::Done);
        const auto messages = shownMessages(rig.prompts);
        // A damaged record gives a warning before the last question, a missing or good one only
        // the question. The test stops on a wrong count because the first message is read by index
        // below.
        ASSERT_EQ(messages.size(), c.why.empty() ? 1u : 2u);
        if (!c.why.empty()) {
            // Looking for the text backwards from position 0 asks whether the message begins with
            // it. The reason is not compared to its end, as the row with the overlong line gives
            // only the start of its reason.
            EXPECT_EQ(
                messages[0].rfind("[The record Uses.~kv of the snapshot set is damaged and was ignored: " + c.why, 0),
                0u)
                << messages[0];
            EXPECT_TRUE(messages[0].find("] title [Making Logfile] OK warning default 1") != std::string::npos)
                << messages[0];
        }
        EXPECT_EQ(messages.back(), savedAs("x.log", c.set));
        // Whatever was left of the record, this log's own use is added to it, so the next run
        // again finds a record in good form.
        EXPECT_EQ(rig.work(kUsesRecordName), c.after + "Used 2000-12-21T14:05:00+01:00 Z:\\x.log\r\n");
    }
}

TEST(AfterSetupEditor, LogNameIsOneArgumentOfTheEditor) {
    struct Case {
        std::string editor, typed, argument;
    };
    // The command line of the editor is passed on as it stands and the log name apart from it, so
    // a space or a semicolon in the name needs no quoting. A name that begins with "-" could be
    // read as an option, so "-rf.log" is given as ".\-rf.log".
    for (const Case& c : std::vector<Case>{{"xdg-open", "newapp", "newapp.log"},
                                           {"gedit --new-window", "my log", "my log.log"},
                                           {"\"my editor\" -x", " a;b ", "a;b.log"},
                                           {"xdg-open", "-rf", ".\\-rf.log"}}) {
        SCOPED_TRACE(c.editor + " / " + c.typed);
        AfterRig rig;
        rig.state.Editor = c.editor;
        rig.prompts.inputs = {c.typed};
        rig.prompts.answers = {Answer::Yes};
        EXPECT_EQ(rig.after().outcome, Outcome::Done);
        ASSERT_EQ(rig.starter.starts.size(), 1u);
        EXPECT_EQ(rig.starter.starts[0].commandLine, c.editor);
        EXPECT_EQ(rig.starter.starts[0].argument, c.argument);
        EXPECT_FALSE(rig.starter.starts[0].program);
        EXPECT_EQ(rig.prompts.messages().size(), 1u);
    }
}

TEST(AfterSetupEditor, EditorThatCannotBeStartedIsReportedAndTheLogStays) {
    AfterRig rig;
    rig.state.Editor = "no-such-editor --flag";
    rig.starter.succeed = false;
    rig.prompts.inputs = {"newapp"};
    rig.prompts.answers = {Answer::Yes};
    // The log was complete before the editor was tried, so a failed start brings a message but
    // does not make the operation fail.
    EXPECT_EQ(rig.after().outcome, Outcome::Done);
    const std::string refused = box("Unable to start no-such-editor --flag.", "", Buttons::Ok, Icon::Warning);
    EXPECT_EQ(shownMessages(rig.prompts), (std::vector<std::string>{savedAs("newapp.log"), refused}));
    EXPECT_TRUE(rig.inWork("newapp.log"));
}

TEST(AfterSetupEditor, NoStartsNothing) {
    AfterRig rig;
    rig.prompts.inputs = {"newapp"};
    rig.prompts.answers = {Answer::No};
    rig.after();
    EXPECT_TRUE(rig.starter.starts.empty());
    EXPECT_EQ(shownMessages(rig.prompts), (std::vector<std::string>{savedAs("newapp.log")}));
}

TEST(AfterSetupEditor, WithoutTheOfferNoQuestionIsAsked) {
    AfterRig rig;
    rig.prompts.inputs = {"newapp"};
    AfterSetupOptions options;
    options.offerToOpen = false;
    // The rig's own call takes no options, so the operation is called directly with the rig's
    // context.
    const OperationResult result = MakeLogFile(rig.ctx, options);
    EXPECT_EQ(result.logName, "newapp.log");
    // Without the offer the statement about the snapshot set is not shown either, since it is part
    // of the same question.
    EXPECT_TRUE(rig.prompts.messages().empty());
    EXPECT_TRUE(rig.starter.starts.empty());
}

TEST(Operations, EventsDispatchedDuringAfterSetupStartNoOtherOperation) {
    AfterRig rig;
    const std::string image = rig.work("C.~kv");
    Operations operations(rig.ctx);
    std::vector<Outcome> refused;
    bool exclusiveRan = false;
    // The pump runs this in the middle of makeLogFile, where a click handled by the event loop
    // could start something else. Both operations must return at once as Refused, and runExclusive
    // must return false without calling its function.
    rig.pump.onDispatch = [&] {
        EXPECT_TRUE(operations.busy());
        refused.push_back(operations.takeSnapshot().outcome);
        refused.push_back(operations.makeLogFile().outcome);
        EXPECT_FALSE(operations.runExclusive([&] { exclusiveRan = true; }));
    };
    rig.prompts.inputs = {"newapp"};
    rig.prompts.answers = {Answer::No};
    EXPECT_EQ(operations.makeLogFile().outcome, Outcome::Done);
    // One dispatch shows that the hook did run, and that the refused operations did not get as far
    // as dispatching events themselves.
    EXPECT_EQ(rig.pump.dispatches, 1);
    EXPECT_EQ(refused, (std::vector<Outcome>{Outcome::Refused, Outcome::Refused}));
    EXPECT_FALSE(exclusiveRan);
    // The refused snapshot wrote nothing: the image that the running comparison depends on is the
    // same as before.
    EXPECT_EQ(rig.work("C.~kv"), image);
    // Input was asked once only: the refused After Setup asked nothing.
    EXPECT_EQ(std::count_if(rig.prompts.calls.begin(), rig.prompts.calls.end(),
                            [](const PromptCall& c) { return c.isInput; }),
              1);
    // The object is free again once the operation has returned, so the function that was turned
    // away before now runs.
    EXPECT_FALSE(operations.busy());
    EXPECT_TRUE(operations.runExclusive([&] { exclusiveRan = true; }));
    EXPECT_TRUE(exclusiveRan);
}

TEST(AfterSetupFailure, FreshImageThatCannotBeWrittenLeavesThatDriveOut) {
    AfterRig rig("CD", "CD");
    rig.state.KeepFiles = 0;
    rig.window.after = true;
    rig.drive.dir("NEWDIR", 'D');
    // Both drives are listed into this one temporary image, so blocking its name makes the listing
    // of each drive fail.
    rig.blockWork(kTempImageName);
    rig.prompts.inputs = {"newapp"};
    rig.prompts.answers = {Answer::Ok, Answer::Ok, Answer::No};
    const OperationResult result = rig.after();
    // Failed does not mean that there is no log: it was written and is named in the result, but it
    // lacks drives that were to be compared.
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(result.logName, "newapp.log");  // written, with what could be compared
    const auto messages = rig.prompts.messages();
    ASSERT_EQ(messages.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        const std::string drive = i == 0 ? "C:" : "D:";
        const std::string head = "Drive " + drive + " could not be listed into Disktmp.~kv.\r";
        const std::string tail =
            "\rThe changes of drive " + drive + " are missing from the log.\rThe disk image files are kept.";
        EXPECT_EQ(messages[i].text.rfind(head, 0), 0u) << messages[i].text;
        // The text must be longer than its fixed beginning and end together, so a reason stands
        // between them. Its wording is not fixed here.
        EXPECT_GT(messages[i].text.size(), head.size() + tail.size());
        EXPECT_EQ(messages[i].text.substr(messages[i].text.size() - tail.size()), tail);
        EXPECT_EQ(messages[i].title, "Making Logfile");
        EXPECT_EQ(messages[i].icon, Icon::Warning);
    }
    EXPECT_EQ(show(messages[2]), savedAs("newapp.log"));
    // Events are dispatched after a drive has been listed. Neither listing succeeded, so there was
    // no dispatch.
    EXPECT_EQ(rig.pump.dispatches, 0);
    // The log names the drives left out, with the reason, in its last section.
    const std::string reason =
        messages[0].text.substr(std::string("Drive C: could not be listed into Disktmp.~kv.\r").size());
    // The reason ends at the first line break. The one taken from the message of C also serves for
    // D below, since both drives fail on the same temporary file.
    const std::string why = reason.substr(0, reason.find('\r'));
    EXPECT_EQ(rig.work("newapp.log"), "newapp.log" + kHeader +
                                          "\r\n========================== Not Compared ==========================\r\n"
                                          "\"C:\\\" (not listed: " +
                                          why +
                                          ")\r\n"
                                          "\"D:\\\" (not listed: " +
                                          why + ")\r\n");
    ASSERT_EQ(result.notCompared.drives.size(), 2u);
    EXPECT_EQ(result.notCompared.drives[1].path, "D:\\");
    EXPECT_EQ(result.notCompared.drives[1].reason, "not listed: " + why);
    // The clean-up ran, but the set that the log could not be made from is kept.
    EXPECT_TRUE(rig.inWork("C.~kv"));
    EXPECT_TRUE(rig.inWork("D.~kv"));
    EXPECT_TRUE(rig.window.after);
    EXPECT_EQ(rig.window.logEnds, 1);
    EXPECT_EQ(rig.progress.events.back(), "normal");
}

TEST(AfterSetupFailure, ComparisonThatFailsLeavesThatDriveOut) {
    AfterRig rig("CD", "CD");
    rig.drive.dir("NEWC", 'C');
    rig.drive.dir("NEWD", 'D');
    int dispatch = 0;
    rig.pump.onDispatch = [&] {  // the stored image of C vanishes between listing and merge
        // The hook runs again after D is listed, so the count limits the removal to the first
        // dispatch, which follows the listing of C.
        if (++dispatch == 1) std::filesystem::remove(rig.drive.workHost("C.~kv"));
    };
    rig.prompts.inputs = {"newapp"};
    rig.prompts.answers = {Answer::Ok, Answer::No};
    const OperationResult result = rig.after();
    // The image was there when the run began and its drive was listed, so this is a failed
    // comparison and not the missing image that is only warned about.
    EXPECT_EQ(result.outcome, Outcome::Failed);
    const auto messages = rig.prompts.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text.rfind("Disk image file C.~kv could not be compared with Disktmp.~kv.\r", 0), 0u)
        << messages[0].text;
    EXPECT_NE(messages[0].text.find("\rThe changes of drive C: are missing from the log."), std::string::npos);
    EXPECT_EQ(messages[0].title, "Making Logfile");
    EXPECT_EQ(show(messages[1]), savedAs("newapp.log"));
    const std::string log = rig.work("newapp.log");
    // Drive D is still compared after C has failed, so its new folder appears, while the one on C
    // does not.
    const std::string changes = "newapp.log" + kHeader +
                                "\r\n===================== Created New Directory ======================\r\n"
                                "\"D:\\NEWD\\\"\r\n";
    EXPECT_EQ(log.rfind(changes, 0), 0u) << log;
    // Only the beginning of the reason is looked for, as what follows the colon is not fixed by
    // this test.
    EXPECT_NE(log.find("\r\n========================== Not Compared ==========================\r\n"
                       "\"C:\\\" (not compared: Unable to open the disk image C.~kv: "),
              std::string::npos)
        << log;
    EXPECT_FALSE(rig.inWork(kTempImageName));
}

TEST(AfterSetupFailure, WorkFolderLostDuringTheRunEndsItWithoutTouchingAnotherFolder) {
    AfterRig rig("CD", "CD");
    rig.state.KeepFiles = 0;
    rig.window.after = true;
    namespace fs = std::filesystem;
    const std::string gone = rig.drive.base() + "/work.gone";
    const std::string other = rig.drive.base() + "/other";
    // A handler run by the dispatch moves the work folder away and leaves another folder current,
    // one that holds a set of the same names.
    const auto names = [](const std::string& folder) {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(folder)) found.push_back(e.path().filename().string());
        // A directory iterator gives its entries in no set order, so the names are sorted before
        // two listings are compared.
        std::sort(found.begin(), found.end());
        return found;
    };
    std::vector<std::string> copied;
    rig.pump.onDispatch = [&] {
        // The list is filled by the first dispatch, so a later one would return here and not try
        // to move the folder twice.
        if (!copied.empty()) return;
        // The copy comes before the rename, while the folder can still be found at its old path.
        // It gives the other folder a set under the same names, which any name opened relative to
        // the current folder would then reach.
        fs::copy(rig.drive.workHost(), other);
        copied = names(other);
        fs::rename(rig.drive.workHost(), gone);
        fs::current_path(other);
    };
    rig.prompts.inputs = {"newapp"};
    const OperationResult result = rig.after();
    EXPECT_EQ(result.outcome, Outcome::Failed);
    // No name is given back, so a caller cannot take the run for one that left a log.
    EXPECT_TRUE(result.logName.empty());
    EXPECT_EQ(rig.pump.dispatches, 1);  // drive D was not listed
    EXPECT_EQ(shownMessages(rig.prompts),
              (std::vector<std::string>{box("The working folder Z:\\ cannot be opened.\rDrive C: was not compared "
                                            "and no log was written.\rThe disk image files are kept.",
                                            "Making Logfile", Buttons::Ok, Icon::Warning)}));
    for (const std::string& folder : {gone, other}) {
        SCOPED_TRACE(folder);
        EXPECT_TRUE(fs::exists(folder + "/C.~kv"));
        EXPECT_TRUE(fs::exists(folder + "/D.~kv"));
        EXPECT_FALSE(fs::exists(folder + "/newapp.log"));
    }
    EXPECT_EQ(names(other), copied);  // nothing written or removed there
    EXPECT_TRUE(rig.window.after);
}

TEST(AfterSetupFailure, LogThatCannotBeWrittenIsNeverReportedAsSaved) {
    AfterRig rig;
    rig.state.KeepFiles = 0;
    rig.window.after = true;
    rig.pump.onDispatch = [&] {  // something takes the log's place before it is written
        // The name is freed and then blocked during the dispatch. The name box has accepted it by
        // then, so the failure comes only when the log is written.
        std::filesystem::remove(rig.drive.workHost("newapp.log"));
        rig.blockWork("newapp.log");
    };
    rig.prompts.inputs = {"newapp"};
    const OperationResult result = rig.after();
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_TRUE(result.logName.empty());
    const auto messages = rig.prompts.messages();
    // The failure is the only message: the question that calls the log saved must not follow it.
    ASSERT_EQ(messages.size(), 1u);
    const std::string head = "Logfile newapp.log could not be written.\r";
    EXPECT_EQ(messages[0].text.rfind(head, 0), 0u) << messages[0].text;
    const std::string tail = "\rThe disk image files are kept.";
    EXPECT_EQ(messages[0].text.substr(messages[0].text.size() - tail.size()), tail);
    EXPECT_GT(messages[0].text.size(), head.size() + tail.size());  // the reason
    EXPECT_EQ(messages[0].title, "Making Logfile");
    EXPECT_EQ(messages[0].buttons, Buttons::Ok);
    EXPECT_EQ(messages[0].icon, Icon::Warning);
    EXPECT_TRUE(rig.starter.starts.empty());
    EXPECT_TRUE(rig.inWork("C.~kv"));  // KeepFiles 0, but the log is not there to replace it
    EXPECT_TRUE(rig.window.after);
    EXPECT_FALSE(rig.inWork(kTempImageName));
    // The end of the log is signalled once even for a run that failed, while a run cancelled at
    // the name box signals none.
    EXPECT_EQ(rig.window.logEnds, 1);
}

TEST(AfterSetupFailure, FullDiskKeepsTheFormerLogAndRemovesTheEmptyNewOne) {
    OpsRig rig;
    // The body runs in a child with mounts of its own, so the small file system laid over the work
    // folder does not reach the other tests.
    KAVREL_CHILD_PASSES(assertIsolated(Isolation::OwnMounts, [&] {
        // The mount comes before the snapshot, because it hides whatever the folder held; a set
        // taken earlier would no longer be found.
        mountTmpfs(rig.drive.workHost(), "256k");
        ASSERT_EQ(rig.before().outcome, Outcome::Done);
        rig.writeWork("old.log", "old content");
        // The disk is filled at the dispatch, when the drive has been listed and the log is still
        // to be written, so it is the log that meets the full disk.
        rig.pump.onDispatch = [&] { fillUp(rig.drive.workHost()); };

        // A log that the user agreed to replace keeps its content.
        rig.prompts = {};
        rig.prompts.inputs = {"old"};
        rig.prompts.answers = {Answer::Yes};
        EXPECT_EQ(rig.after().outcome, Outcome::Failed);
        auto messages = rig.prompts.messages();
        // The first message is the question about replacing old.log, the second the failure. The
        // offer to read the log is missing.
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[1].text.rfind("Logfile old.log could not be written.\r", 0), 0u);
        EXPECT_NE(messages[1].text.find("\rThe former file old.log is unchanged."), std::string::npos);
        // The Yes allowed the replacement, but the old content may be given up only once the new
        // log is written in full.
        EXPECT_EQ(rig.work("old.log"), "old content");

        // A new log: the empty file that the name prompt left is removed again.
        std::filesystem::remove(rig.drive.workHost("filler"));
        rig.prompts = {};
        rig.prompts.inputs = {"fresh"};
        // With the filler removed the drive can be listed again. The hook is still set and fills
        // the disk once more, so this run fails at the same step, now with no former log to keep.
        EXPECT_EQ(rig.after().outcome, Outcome::Failed);
        messages = rig.prompts.messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text.rfind("Logfile fresh.log could not be written.\r", 0), 0u);
        EXPECT_FALSE(rig.inWork("fresh.log"));
        // The set outlives both failed runs, so After Setup can be repeated once there is room on
        // the disk.
        EXPECT_TRUE(rig.inWork("C.~kv"));
    }));
}

}  // namespace
}  // namespace kavrel::test
