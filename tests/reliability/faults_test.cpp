// SPDX-License-Identifier: GPL-3.0-or-later
// Faults from outside: a full or read-only working folder, a settings file that cannot be written
// or is damaged, a folder that goes while it is listed, a watched file that cannot be read, an
// editor that is not there, a second instance. Each time the user is told, nothing that an earlier
// run left (snapshot set, logs, settings) is lost or changed, and the tool works again once the
// fault is gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "adapters/system_services.h"
#include "compare/tree_compare.h"
#include "core/snapshot_set.h"
#include "platform/settings_store.h"
#include "rig.h"
#include "support/programs.h"

namespace kavrel::test {
namespace {

namespace fs = std::filesystem;

// Every file of a folder with its bytes.
std::map<std::string, std::string> filesOf(const std::string& hostFolder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(hostFolder))
        out[e.path().filename().string()] = TempDrive::read(e.path().string());
    return out;
}

std::vector<std::string> namesOf(const std::map<std::string, std::string>& files) {
    std::vector<std::string> out;
    for (const auto& [name, bytes] : files) out.push_back(name);
    return out;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
bool startsWith(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const auto& t : texts) out += "[" + t + "] ";
    return out;
}

const char* outcomeName(Outcome o) {
    switch (o) {
    case Outcome::Done: return "Done";
    case Outcome::Declined: return "Declined";
    case Outcome::Failed: return "Failed";
    case Outcome::Refused: return "Refused";
    case Outcome::Cancelled: return "Cancelled";
    }
    return "?";
}

// After Setup as the main window runs it, with the last question answered as given.
OperationResult afterAnswering(Rig& rig, const std::string& name, Answer last = Answer::No) {
    rig.prompts.inputs.push_back(name);
    rig.prompts.answers.push_back(last);
    return MakeLogFile(rig.ctx);
}

// The last question, after what is said of the snapshot set (the rig's clock took it at 14:05).
std::string savedAs(const std::string& name, const std::string& set = "Compared with the snapshot set of 14:05.") {
    return set + "\rLogfile saved as " + name + "; do you want to read it now?";
}

// A watched file of many distinct lines, each about 32 bytes.
std::string manyLines(const std::string& tag, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "DEVICE=C:\\" + tag + "\\DRIVER" + std::to_string(10000 + i) + ".SYS\r\n";
    return text;
}

// ---- A full working folder ----

TEST(FullWorkFolder, ImageThatDoesNotFitLeavesTheFormerSetAndTheNextRunSucceeds) {
    Rig rig;
    rig.drive.file("A.INI", "[boot]\r\nshell=old\r\n");
    rig.drive.file("DOS/EDIT.COM", "x");
    rig.state.ScanFiles = {"C:\\A.INI"};
    const std::string work = rig.drive.workHost();
    const std::string settings = platform::SettingsStore::defaultFile();
    KAVREL_CHILD_PASSES(checkIsolated(Isolation::OwnMounts, [&] {
        Findings f;
        mountTmpfs(work, "64k");
        f.expect(rig.before().outcome == Outcome::Done, "the first Before Setup fits");
        f.expect(afterAnswering(rig, "first").outcome == Outcome::Done, "the first log fits");
        const auto earlier = filesOf(work);
        const std::string earlierSettings = TempDrive::read(settings);
        f.expectEq(namesOf(earlier),
                   std::vector<std::string>{"1.~kv", "C.zone.~kv", "C.~kv", "Copies.~kv", "Uses.~kv", "first.log",
                                            "first.undo-record"},
                   "earlier files");

        // The drive grows past what the folder can hold: its image needs some 100 KiB.
        for (int i = 0; i < 3000; ++i) rig.drive.file("BIG/F" + std::to_string(10000 + i) + ".DAT");
        rig.takeMessages();
        rig.prompts.answers = {Answer::Yes};
        const OperationResult result = rig.before();
        f.expect(result.outcome == Outcome::Failed, std::string("outcome ") + outcomeName(result.outcome));
        const auto messages = rig.takeMessages();
        f.expect(messages.size() == 2, "the question and one failure: " + joined(messages));
        if (messages.size() == 2) {
            f.expect(startsWith(messages[1], "Disk image file C.~kv of drive C: could not be written.\r"),
                     "the failure names the image and the drive: " + messages[1]);
            f.expect(has(messages[1], "No space left on device"), "the reason: " + messages[1]);
        }
        const auto now = filesOf(work);
        f.expectEq(namesOf(now), namesOf(earlier), "no partial or temporary file is left");
        f.expect(now == earlier, "the former image, copy and log are unchanged byte for byte");
        f.expect(TempDrive::read(settings) == earlierSettings, "the settings are unchanged");
        f.expect(rig.window.after, "the former set still serves After Setup");

        // Room again: the next Before Setup writes the whole image.
        resizeTmpfs(work, "1m");
        rig.prompts.answers = {Answer::Yes};
        f.expect(rig.before().outcome == Outcome::Done, "Before Setup succeeds once there is room");
        f.expect(rig.takeMessages().size() == 1, "only the question is shown");
        f.expect(has(rig.work("C.~kv"), "\"F12999.DAT\" 0 "), "the new image is whole");
        f.expect(rig.work("first.log") == earlier.at("first.log"), "the earlier log is kept");
        return f.text();
    }));
}

TEST(FullWorkFolder, LogThatDoesNotFitIsNotReportedSavedAndTheEarlierLogsStay) {
    Rig rig;
    rig.drive.file("A.INI", manyLines("OLD", 1100));  // about 36 KiB, the copy of it as much
    rig.drive.file("B.INI", "keep=1\r\n");
    rig.state.ScanFiles = {"C:\\A.INI", "C:\\B.INI"};
    const std::string work = rig.drive.workHost();
    KAVREL_CHILD_PASSES(checkIsolated(Isolation::OwnMounts, [&] {
        Findings f;
        mountTmpfs(work, "68k");  // the set, the first log and its undo record
        f.expect(rig.before().outcome == Outcome::Done, "Before Setup fits");
        f.expect(afterAnswering(rig, "first").outcome == Outcome::Done, "a log of no change fits");
        const auto earlier = filesOf(work);
        f.expectEq(namesOf(earlier),
                   std::vector<std::string>{"1.~kv", "2.~kv", "C.zone.~kv", "C.~kv", "Copies.~kv", "Uses.~kv",
                                            "first.log", "first.undo-record"},
                   "earlier files");

        // Every line changes: the log needs every line twice, more than the folder can hold.
        rig.drive.file("A.INI", manyLines("NEW", 1100));
        rig.drive.file("B.INI", "keep=2\r\n");
        rig.takeMessages();
        rig.state.KeepFiles = 0;  // a failed log must not cost the snapshot set
        rig.window.after = true;
        const OperationResult result = afterAnswering(rig, "second", Answer::Yes);
        f.expect(result.outcome == Outcome::Failed, std::string("outcome ") + outcomeName(result.outcome));
        f.expect(result.logName.empty(), "no log is named as written");
        const auto messages = rig.takeMessages();
        f.expect(messages.size() == 1, "one message: " + joined(messages));
        if (!messages.empty()) {
            f.expect(startsWith(messages[0], "Logfile second.log could not be written.\r"),
                     "the failure names the log: " + messages[0]);
            f.expect(has(messages[0], "No space left on device"), "the reason: " + messages[0]);
            f.expect(has(messages[0], "\rThe disk image files are kept."), "the set is said to be kept");
        }
        for (const auto& m : messages) f.expect(!has(m, "Logfile saved as"), "no saved question: " + m);
        f.expect(rig.starter.starts.empty(), "no editor is started");
        const auto now = filesOf(work);
        f.expectEq(namesOf(now), namesOf(earlier), "no empty, partial or temporary file is left");
        f.expect(now == earlier, "the snapshot set and the earlier log are unchanged byte for byte");
        f.expect(rig.window.after, "After Setup stays available");

        resizeTmpfs(work, "1m");
        const OperationResult again = afterAnswering(rig, "second");
        f.expect(again.outcome == Outcome::Done, "After Setup succeeds once there is room: " + again.error);
        f.expectEq(rig.takeMessages(),
                   std::vector<std::string>{
                       savedAs("second.log", "The snapshot set of 14:05 was used before by first.log at 14:05.")},
                   "messages");
        const std::string log = rig.work("second.log");
        f.expect(has(log, "Removed Line from C:\\A.INI") && has(log, "Added Line to C:\\A.INI") &&
                     has(log, "Added Line to C:\\B.INI") && has(log, "DRIVER11099.SYS"),
                 "the log is whole");
        f.expect(rig.work("first.log") == earlier.at("first.log"), "the earlier log is kept");
        return f.text();
    }));
}

// ---- A read-only working folder ----

TEST(ReadOnlyWorkFolder, NothingIsWrittenNothingIsLostAndBothOperationsWorkAfterwards) {
    Rig rig;
    rig.drive.file("A.INI", "shell=old\r\n");
    rig.state.ScanFiles = {"C:\\A.INI"};
    ASSERT_EQ(rig.before().outcome, Outcome::Done);
    ASSERT_EQ(afterAnswering(rig, "first").outcome, Outcome::Done);
    rig.drive.file("A.INI", "shell=new\r\n");
    rig.takeMessages();
    const std::string work = rig.drive.workHost();
    const auto earlier = filesOf(work);
    KAVREL_CHILD_PASSES(checkIsolated(Isolation::OwnMounts, [&] {
        Findings f;
        mountReadOnly(work);
        rig.prompts.answers = {Answer::Yes};
        f.expect(rig.before().outcome == Outcome::Failed, "Before Setup fails");
        auto messages = rig.takeMessages();
        f.expect(messages.size() == 2, "the question, the image: " + joined(messages));
        if (messages.size() == 2) {
            f.expect(startsWith(messages[1], "Disk image file C.~kv of drive C: could not be written.\r") &&
                         has(messages[1], "Read-only file system") &&
                         has(messages[1], "the former snapshot set is unchanged."),
                     "the image: " + messages[1]);
        }
        // No log can be created: the name prompt comes back, without a message, until cancelled.
        rig.prompts.inputs = {"second", "third"};
        f.expect(MakeLogFile(rig.ctx).outcome == Outcome::Declined, "After Setup ends at the cancel");
        const auto inputs = std::count_if(rig.prompts.calls.begin(), rig.prompts.calls.end(),
                                          [](const PromptCall& c) { return c.isInput; });
        f.expect(inputs == 3, "two names, then the cancel: " + std::to_string(inputs));
        f.expect(rig.takeMessages().empty(), "no message");
        f.expect(filesOf(work) == earlier, "the set and the log are unchanged byte for byte");

        unmount(work);
        rig.prompts.answers = {Answer::Yes};
        f.expect(rig.before().outcome == Outcome::Done, "Before Setup works again");
        f.expect(rig.work("1.~kv") == "shell=new\r\n", "the new copy");
        rig.takeMessages();
        f.expect(afterAnswering(rig, "second").outcome == Outcome::Done, "After Setup works again");
        f.expect(rig.work("first.log") == earlier.at("first.log"), "the earlier log is kept");
        return f.text();
    }));
}

// ---- The settings file ----

struct DamagedSettings {
    const char* what;
    std::string content;
    std::string editor;
    int keepFiles;
    std::string disks;
    std::vector<std::string> scanFiles;
    std::vector<std::string> ignoreFolders;
};

const std::vector<DamagedSettings> kDamaged = {
    {"garbage bytes", std::string("\xFF\xFE\0\x01[[[\n\x02=\x03\n\xC3(\xA0\n", 16), "xdg-open", 1, "C", {}, {}},
    {"cut inside a value",
     "[Options]\nEditor=vi -R\nKeepFiles=0\nDisks=CD\n[ScanFiles]\nItems=3\n1=C:\\\\A.INI\n2=C:\\\\B.I",
     "vi -R",
     0,
     "CD",
     {"C:\\A.INI", "C:\\B.I", ""},
     {}},
    {"cut inside a section name", "[Options]\nDisks=D\n[IgnoreFold", "xdg-open", 1, "D", {}, {}},
    {"garbage among good lines",
     "[Options]\n\x01\x02 no equals\nEditor=nano\n[broken\n=no key\n[IgnoreFolders]\nItems=1\n1=C:\\\\TEMP\\\\\n",
     "nano",
     1,
     "C",
     {},
     {"C:\\TEMP\\"}},
    {"huge counts",
     "[ScanFiles]\nItems=2147483647\n1=C:\\\\A.INI\n[IgnoreFolders]\nItems=99999999999999999999\n"
     "[IgnoreFiles]\nItems=-5\n",
     "xdg-open",
     1,
     "C",
     {"C:\\A.INI"},
     {}},
};

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(Settings, DamagedFilesLoadWhatCanBeReadAndAFailedWriteKeepsThem) {
    TempDrive drive;
    const std::string folder = drive.base() + "/settings";
    const std::string file = folder + "/Kavrel.conf";
    fs::create_directories(folder);
    for (const DamagedSettings& c : kDamaged) {
        SCOPED_TRACE(c.what);
        writeBytes(file, c.content);
        AppState state;
        {
            const platform::SettingsStore store(file);
            LoadAppState(state, store);
        }
        EXPECT_EQ(state.Editor, c.editor);
        EXPECT_EQ(state.KeepFiles, c.keepFiles);
        EXPECT_EQ(state.Disks, c.disks);
        EXPECT_EQ(state.ScanFiles, c.scanFiles);
        EXPECT_EQ(state.IgnoreFolders, c.ignoreFolders);
        EXPECT_TRUE(state.IgnoreFiles.empty());

        // Read-only: every write reports failure and the file keeps every byte.
        KAVREL_CHILD_PASSES(checkIsolated(Isolation::OwnMounts, [&] {
            Findings f;
            mountReadOnly(folder);
            platform::SettingsStore store(file);
            AppState changed = state;
            changed.Editor = "emacs";
            f.expect(!SaveOptions(changed, store), "SaveOptions reports the failure");
            f.expect(!SaveFileLists(changed, store, {"C:\\NEW.INI"}, {"C:\\TMP\\"}),
                     "SaveFileLists reports the failure");
            f.expect(!store.error().empty(), "the store says why");
            f.expect(TempDrive::read(file) == c.content, "the file is unchanged");
            return f.text();
        }));

        // Writable: a write over the damaged file keeps what could be read.
        {
            platform::SettingsStore store(file);
            AppState changed = state;
            changed.RunDrive = "D:";
            EXPECT_TRUE(SaveOptions(changed, store)) << store.error();
        }
        AppState reloaded;
        LoadAppState(reloaded, platform::SettingsStore(file));
        EXPECT_EQ(reloaded.RunDrive, "D:");
        EXPECT_EQ(reloaded.Editor, c.editor);
        EXPECT_EQ(reloaded.Disks, c.disks);
        EXPECT_EQ(reloaded.ScanFiles, c.scanFiles);
        EXPECT_EQ(reloaded.IgnoreFolders, c.ignoreFolders);
    }
}

// ---- A folder that goes while the drive is listed ----

// The progress window of a scan, with a hook on each folder as the scanner reaches it.
class HookedProgress : public ProgressWindow {
public:
    std::function<void(const std::string&)> onFolder;
    void show() override {}
    void setFolder(const std::string& folder) override {
        if (onFolder) onFolder(folder);
    }
    void unload() override {}
};

TEST(FolderGoneWhileListed, TheImageStaysWellFormedAndTheFolderIsNamedAsNotCompared) {
    // The folder goes once its parent has listed it: ahead of the walk, or when the walk reaches it.
    for (const std::string trigger : {"C:\\A\\", "C:\\B\\"}) {
        SCOPED_TRACE("removed at " + trigger);
        Rig rig;
        rig.drive.file("A/a.txt", "a");
        rig.drive.file("B/b1.txt", "b");
        rig.drive.file("B/SUB/s.txt", "s");
        rig.drive.file("D/d.txt", "d");
        ASSERT_EQ(rig.before().outcome, Outcome::Done);
        rig.takeMessages();
        const std::string before = rig.work("C.~kv");

        // On one thread the walk lists a folder when it reaches it; threads may have listed it before.
        rig.state.ScanThreads = 1;
        HookedProgress progress;
        progress.onFolder = [&](const std::string& folder) {
            if (folder == trigger) rig.drive.remove("B");
        };
        OperationContext ctx{
            {rig.prompts, progress, rig.progress, rig.pump, rig.starter, rig.clock}, rig.state, rig.window};
        std::string fresh;
        rig.pump.onDispatch = [&] { fresh = rig.work(kTempImageName); };
        rig.prompts.inputs = {"gone"};
        rig.prompts.answers = {Answer::No};
        rig.state.KeepFiles = 0;
        const OperationResult result = MakeLogFile(ctx);
        // The stored image alone tells what B held: the set stays for another try.
        EXPECT_EQ(result.outcome, Outcome::Failed) << result.error;
        EXPECT_TRUE(rig.inWork("C.~kv"));

        // B keeps the line in its parent and its section, with no entries; nothing below it.
        const std::vector<std::string> lines = crlfLines(fresh);
        const auto header = std::find(lines.begin(), lines.end(), "Directory of \"C:\\B\\\"");
        ASSERT_NE(header, lines.end()) << fresh;
        ASSERT_LT(header + 2, lines.end());
        EXPECT_EQ(header[1], "");
        EXPECT_EQ(header[2], "Directory of \"C:\\D\\\"");
        EXPECT_FALSE(has(fresh, "SUB"));
        EXPECT_TRUE(has(fresh, "\"B\" <DIR>"));
        EXPECT_EQ(std::count(lines.begin(), lines.end(), ""), 4) << "one empty line per section: C:\\, A, B, D";

        // What B held when it went is not known: nothing of it is reported as removed, the user is
        // told, and the log names it.
        EXPECT_EQ(rig.work("gone.log"),
                  "gone.log created on Thursday, December 21, 2000 at 14:05\r\n"
                  "\r\n========================== Not Compared ==========================\r\n"
                  "\"C:\\B\\\" (not listed at After Setup)\r\n");
        EXPECT_EQ(rig.work("C.~kv"), before);
        EXPECT_EQ(rig.takeMessages(),
                  (std::vector<std::string>{"The contents of 1 folder of drive C: were not compared, as they could "
                                            "not be listed: C:\\B\\.\rThe log names them all.\r"
                                            "The disk image files are kept.",
                                            savedAs("gone.log")}));
        ASSERT_EQ(result.notCompared.folders.size(), 1u);
        EXPECT_EQ(result.notCompared.folders[0].path, "C:\\B\\");
        // The fresh image goes, and the record of what it could not list with it.
        EXPECT_EQ(namesOf(filesOf(rig.drive.workHost())),
                  (std::vector<std::string>{"C.zone.~kv", "C.~kv", "Uses.~kv", "gone.log", "gone.undo-record"}));
    }
}

// ---- A Before Setup cut off: one snapshot set is one Before Setup ----

TEST(CutOffBeforeSetup, WhatAKillLeavesIsNeverTakenForAMixedSet) {
    // Set A of the tree as it was; set B of the tree as it is now, which After Setup compares with.
    // Compared with A the log has both changes; with B it has none; a mix would have one of them.
    const std::string withA =
        "x.log created on Thursday, December 21, 2000 at 14:05\r\n"
        "\r\n========================= Modified File ==========================\r\n"
        "\"C:\\x.txt\"\r\n"
        "\r\n=================== Removed Line from C:\\W.INI ===================\r\n"
        "  1  w=1\r\n"
        "\r\n===================== Added Line to C:\\W.INI =====================\r\n"
        "  1  w=2\r\n";
    const std::string withB = "x.log created on Thursday, December 21, 2000 at 14:05\r\n";
    struct Cut {
        const char* when;
        std::vector<std::string> staged;  // files of B written under their staged names
        bool record;                      // the commit record was written
        std::vector<std::string> placed;  // files of B already put in place
        std::string log;                  // what After Setup then writes
    };
    const std::vector<Cut> cuts = {
        {"while the images were written", {"C.~kv"}, false, {}, withA},
        {"while the copies were made", {"C.~kv", "C.zone.~kv", "1.~kv"}, false, {}, withA},
        {"after the commit record", {"C.~kv", "C.zone.~kv", "1.~kv", "Uses.~kv"}, true, {}, withB},
        {"while the files were put in place", {"C.zone.~kv", "1.~kv", "Uses.~kv"}, true, {"C.~kv"}, withB},
        {"before the record was removed", {}, true, {"C.~kv", "C.zone.~kv", "1.~kv", "Uses.~kv"}, withB},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.when);
        Rig rig;
        rig.drive.file("x.txt", "x");
        rig.drive.file("W.INI", "w=1\r\n");
        rig.state.ScanFiles = {"C:\\W.INI"};
        ASSERT_EQ(rig.before().outcome, Outcome::Done);
        const auto setA = filesOf(rig.drive.workHost());
        rig.drive.file("x.txt", "xx");
        rig.drive.file("W.INI", "w=2\r\n");
        rig.clock.stamp = "2000-12-21T15:05:00+01:00";  // its record of uses tells B from A
        rig.prompts.answers = {Answer::Yes};
        ASSERT_EQ(rig.before().outcome, Outcome::Done);
        const auto setB = filesOf(rig.drive.workHost());

        // The work folder as the kill left it.
        for (const auto& [name, bytes] : setA) rig.drive.workFile(name, bytes);
        for (const std::string& name : cut.staged) rig.drive.workFile(StagedName(name), setB.at(name));
        for (const std::string& name : cut.placed) rig.drive.workFile(name, setB.at(name));
        if (cut.record) {
            std::string record;
            for (const char* name : {"C.~kv", "C.zone.~kv", "1.~kv", "Uses.~kv"})
                record += std::string("R ") + name + "\r\n";
            record += "D C.unlisted.~kv\r\n";
            rig.drive.workFile(kCommitRecordName, record);
        }
        rig.takeMessages();

        Operations operations(rig.ctx);
        rig.prompts.inputs = {"x"};
        const OperationResult result = operations.makeLogFile(AfterSetupOptions{false});
        EXPECT_EQ(result.outcome, Outcome::Done) << result.error;
        EXPECT_EQ(rig.work("x.log"), cut.log);
        EXPECT_TRUE(rig.takeMessages().empty());
        // The set that was used stands whole, its record naming this log, and nothing staged is left.
        const auto& used = cut.log == withA ? setA : setB;
        for (const auto& [name, bytes] : used) {
            const std::string use = name == kUsesRecordName ? "Used 2000-12-21T15:05:00+01:00 Z:\\x.log\r\n" : "";
            EXPECT_EQ(rig.work(name), bytes + use) << name;
        }
        for (const auto& [name, bytes] : filesOf(rig.drive.workHost()))
            EXPECT_TRUE(name == "x.log" || name == "x.undo-record" || used.count(name)) << name << " left behind";
    }
}

TEST(CutOffBeforeSetup, ASetThatCannotBePutInOrderIsRefused) {
    Rig rig;
    rig.drive.file("W.INI", "w=1\r\n");
    rig.state.ScanFiles = {"C:\\W.INI"};
    rig.state.KeepFiles = 0;
    ASSERT_EQ(rig.before().outcome, Outcome::Done);
    // A commit cut off whose staged image cannot take its place: a folder stands under its name.
    rig.drive.workFile(StagedName("1.~kv"), "w=2\r\n");
    rig.drive.workFile(kCommitRecordName, "R 1.~kv\r\nR C.~kv\r\n");
    rig.drive.workFile(StagedName("C.~kv"), rig.work("C.~kv"));
    std::filesystem::remove(rig.drive.workHost("C.~kv"));
    std::filesystem::create_directory(rig.drive.workHost("C.~kv"));
    rig.takeMessages();

    Operations operations(rig.ctx);
    rig.prompts.inputs = {"x"};
    const OperationResult result = operations.makeLogFile(AfterSetupOptions{false});
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(rig.takeMessages(),
              std::vector<std::string>{"The snapshot set in Z:\\ was being replaced and cannot be put in order "
                                       "(Commit.~kv stays). Run Before Setup again."});
    EXPECT_FALSE(rig.inWork("x.log"));
    EXPECT_EQ(rig.work("1.~kv"), "w=2\r\n");  // put in place: the commit went on as far as it could
    EXPECT_TRUE(rig.inWork(kCommitRecordName));
    EXPECT_TRUE(rig.inWork(StagedName("C.~kv")));

    // Mended, the next operation finishes the commit.
    std::filesystem::remove(rig.drive.workHost("C.~kv"));
    rig.drive.file("W.INI", "w=2\r\n");
    rig.prompts.inputs = {"x"};
    EXPECT_EQ(operations.makeLogFile(AfterSetupOptions{false}).outcome, Outcome::Done);
    EXPECT_EQ(rig.work("x.log"), "x.log created on Thursday, December 21, 2000 at 14:05\r\n");
}

// ---- Private watched files ----

TEST(PrivateWatchedFile, TheLogIsNoMoreReadableThanTheFilesItQuotesAndCopiesKeepTheirMode) {
    struct Case {
        const char* name;
        mode_t fileMode, folderMode;
        bool changed;  // the file's lines show in the log
        mode_t copyMode, logMode;
    };
    const std::vector<Case> cases = {
        {"readable by all", 0644, 0755, true, 0644, 0644},
        {"owner only", 0600, 0755, true, 0600, 0600},
        {"owner and group", 0640, 0755, true, 0640, 0600},
        {"readable, in a folder others cannot search", 0644, 0700, true, 0644, 0600},
        {"owner only, unchanged: no line quoted", 0600, 0755, false, 0600, 0644},
    };
    const mode_t oldMask = ::umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // The test's own folders let everyone through (a temporary folder is made for its owner alone).
        for (const std::string& folder : {rig.drive.base(), rig.drive.root(), rig.drive.workHost()})
            ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        rig.drive.file("ETC/KEY", "secret=1\r\n");
        ASSERT_EQ(::chmod(rig.drive.host("ETC/KEY").c_str(), c.fileMode), 0);
        ASSERT_EQ(::chmod(rig.drive.host("ETC").c_str(), c.folderMode), 0);
        rig.state.ScanFiles = {"C:\\ETC\\KEY"};
        ASSERT_EQ(rig.before().outcome, Outcome::Done);
        EXPECT_EQ(std::filesystem::status(rig.drive.workHost("1.~kv")).permissions(),
                  static_cast<std::filesystem::perms>(c.copyMode));
        if (c.changed) {
            rig.drive.file("ETC/KEY", "secret=2\r\n");
            ASSERT_EQ(::chmod(rig.drive.host("ETC/KEY").c_str(), c.fileMode), 0);
        }
        ASSERT_EQ(rig.after("x").outcome, Outcome::Done);
        EXPECT_EQ(has(rig.work("x.log"), "secret=1"), c.changed);
        EXPECT_EQ(std::filesystem::status(rig.drive.workHost("x.log")).permissions(),
                  static_cast<std::filesystem::perms>(c.logMode));
        ::chmod(rig.drive.host("ETC").c_str(), 0755);
    }
    ::umask(oldMask);
}

// ---- A folder that cannot be listed ----

TEST(UnlistedFolder, BothOperationsTellAndItsContentsAreNotTakenAsCreated) {
    // No permission at all; or its names may be read but not what they are (no search permission).
    for (const mode_t mode : {0000, 0644}) {
        SCOPED_TRACE(mode == 0 ? "mode 0" : "mode 0644");
        Rig rig;
        rig.drive.file("SECRET/a.txt", "a");
        rig.drive.file("SECRET/SUB/b.txt", "b");
        rig.drive.file("x.txt", "x");
        const std::string secret = rig.drive.host("SECRET");
        // An owner mapped nowhere: its permissions hold in a user namespace of the test's own.
        ASSERT_EQ(::chown(secret.c_str(), 54321, 54321), ::geteuid() == 0 ? 0 : -1);
        ASSERT_EQ(::chmod(secret.c_str(), mode), 0);
        const Isolation how = ::geteuid() == 0 ? Isolation::NoOverride : Isolation::AsNobody;
        const test::ChildRun child = test::assertIsolated(how, [&] {
            EXPECT_EQ(rig.before().outcome, Outcome::Done);
            EXPECT_EQ(rig.takeMessages(),
                      std::vector<std::string>{"1 folder of drive C: could not be listed: C:\\SECRET\\.\r"
                                               "Their contents are not in the disk image, and After Setup cannot "
                                               "compare them."});
            EXPECT_EQ(rig.work("C.unlisted.~kv"), "C:\\SECRET\\\r\n");
        });
        ::chmod(secret.c_str(), 0755);
        KAVREL_CHILD_PASSES(child);

        // Readable now, with a change in it and one beside it.
        rig.drive.file("SECRET/new.txt", "n");
        rig.drive.file("x.txt", "xx");
        rig.state.KeepFiles = 0;
        const OperationResult result = rig.after("x");
        EXPECT_EQ(result.outcome, Outcome::Done) << result.error;
        EXPECT_EQ(rig.takeMessages(),
                  std::vector<std::string>{"The contents of 1 folder of drive C: were not compared, as they could "
                                           "not be listed: C:\\SECRET\\.\rThe log names them all."});
        EXPECT_EQ(rig.work("x.log"),
                  "x.log created on Thursday, December 21, 2000 at 14:05\r\n"
                  "\r\n========================= Modified File ==========================\r\n"
                  "\"C:\\x.txt\"\r\n"
                  "\r\n========================== Not Compared ==========================\r\n"
                  "\"C:\\SECRET\\\" (not listed at Before Setup)\r\n");
        ASSERT_EQ(result.notCompared.folders.size(), 1u);
        EXPECT_EQ(result.notCompared.folders[0].reason, "not listed at Before Setup");
        // Nothing more the set could tell: it goes as usual.
        EXPECT_FALSE(rig.inWork("C.~kv"));
        EXPECT_FALSE(rig.inWork("C.unlisted.~kv"));
    }
}

// ---- A watched file that cannot be read ----

TEST(UnreadableWatchedFile, ItIsNamedAndTheOtherWatchedFilesAreStillCopiedAndCompared) {
    Rig rig;
    rig.drive.file("A.INI", "a=1\r\n");
    rig.drive.file("PIPE.INI", "p=1\r\n");
    rig.drive.file("C.INI", "c=1\r\n");
    rig.state.ScanFiles = {"C:\\A.INI", "C:\\PIPE.INI", "C:\\C.INI"};
    ASSERT_EQ(rig.before().outcome, Outcome::Done);
    const std::string pipeCopy = rig.work("2.~kv");

    // A named pipe with no writer takes the file's place: opening it to read would wait for ever.
    rig.drive.remove("PIPE.INI");
    ASSERT_EQ(::mkfifo(rig.drive.host("PIPE.INI").c_str(), 0644), 0);
    rig.drive.file("A.INI", "a=2\r\n");
    rig.drive.file("C.INI", "c=2\r\n");
    rig.takeMessages();

    // Its copy is the only record of what it held: the run is incomplete and the set stays.
    rig.state.KeepFiles = 0;
    const OperationResult result = afterAnswering(rig, "pipe");
    EXPECT_EQ(result.outcome, Outcome::Failed) << result.error;
    const auto messages = rig.prompts.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text,
              "Unable to read C:\\PIPE.INI: Cannot open the file: Not a regular file\r"
              "C:\\PIPE.INI is not compared.\rThe disk image files are kept.");
    EXPECT_EQ(messages[0].title, "Comparing file");
    EXPECT_EQ(messages[0].icon, Icon::Warning);
    EXPECT_EQ(messages[1].text, savedAs("pipe.log"));
    const std::string log = rig.work("pipe.log");
    EXPECT_TRUE(has(log, "Removed Line from C:\\A.INI") && has(log, "  1  a=1\r\n")) << log;
    EXPECT_TRUE(has(log, "Added Line to C:\\C.INI") && has(log, "  1  c=2\r\n")) << log;
    EXPECT_FALSE(has(log, "Line from C:\\PIPE.INI") || has(log, "Line to C:\\PIPE.INI"))
        << "no half block for the unreadable file";
    EXPECT_TRUE(endsWith(log,
                         "\r\n========================== Not Compared ==========================\r\n"
                         "\"C:\\PIPE.INI\" (Cannot open the file: Not a regular file)\r\n"))
        << log;
    EXPECT_EQ(rig.work("2.~kv"), pipeCopy);
    EXPECT_TRUE(rig.inWork("C.~kv"));
    EXPECT_TRUE(rig.window.after);
    rig.state.KeepFiles = 1;

    // Before Setup names it too and replaces nothing of the set: a set is one Before Setup.
    rig.takeMessages();
    rig.prompts.answers = {Answer::Yes};
    EXPECT_EQ(rig.before().outcome, Outcome::Failed);
    const auto copyMessages = rig.takeMessages();
    ASSERT_EQ(copyMessages.size(), 2u);
    EXPECT_TRUE(startsWith(copyMessages[1], "File C:\\PIPE.INI could not be copied to 2.~kv.\r")) << copyMessages[1];
    EXPECT_EQ(rig.work("1.~kv"), "a=1\r\n");
    EXPECT_EQ(rig.work("2.~kv"), pipeCopy);
    EXPECT_EQ(rig.work("3.~kv"), "c=1\r\n");

    // The file is readable again: both operations take it as before.
    rig.drive.remove("PIPE.INI");
    rig.drive.file("PIPE.INI", "p=2\r\n");
    rig.prompts.answers = {Answer::Yes};
    EXPECT_EQ(rig.before().outcome, Outcome::Done);
    EXPECT_EQ(rig.work("2.~kv"), "p=2\r\n");
}

// ---- An editor that does not exist ----

TEST(MissingEditor, UnableToStartIsShownAndTheLogStays) {
    for (const std::string editor : {"kavrel-no-such-editor", "/no/such/folder/editor --read-only", "vi 'unclosed"}) {
        SCOPED_TRACE(editor);
        Rig rig;
        ASSERT_EQ(rig.before().outcome, Outcome::Done);
        rig.takeMessages();
        adapters::SystemProcessStarter starter;
        OperationContext ctx{
            {rig.prompts, rig.progress, rig.progress, rig.pump, starter, rig.clock}, rig.state, rig.window};
        rig.state.Editor = editor;
        rig.prompts.inputs = {"newapp"};
        rig.prompts.answers = {Answer::Yes};
        EXPECT_EQ(MakeLogFile(ctx).outcome, Outcome::Done);
        const auto messages = rig.prompts.messages();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].text, savedAs("newapp.log"));
        EXPECT_EQ(messages[1].text, "Unable to start " + editor + ".");
        EXPECT_EQ(messages[1].title, "");
        EXPECT_EQ(messages[1].buttons, Buttons::Ok);
        EXPECT_EQ(messages[1].icon, Icon::Warning);
        EXPECT_EQ(rig.work("newapp.log"), "newapp.log created on Thursday, December 21, 2000 at 14:05\r\n");
        EXPECT_TRUE(rig.inWork("C.~kv"));

        // An editor that can be started: no message.
        rig.takeMessages();
        rig.state.Editor = "true";
        rig.prompts.inputs = {"again"};
        rig.prompts.answers = {Answer::Yes};
        EXPECT_EQ(MakeLogFile(ctx).outcome, Outcome::Done);
        const std::string usedBefore = "The snapshot set of 14:05 was used before by newapp.log at 14:05.";
        EXPECT_EQ(rig.takeMessages(), (std::vector<std::string>{savedAs("again.log", usedBefore)}));
    }
}

// ---- A second instance ----

struct CliResult {
    int status = -1;
    std::string err;
};

std::string cliProgram() { return cliProgramPath(); }

// kavrel-cli with the settings and working folder of the rig.
CliResult runCli(const std::string& program, const std::string& folder, const std::vector<std::string>& args) {
    CliResult result;
    int err[2];
    if (::pipe(err) != 0) return result;
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(err[1], STDERR_FILENO);
        ::close(err[0]);
        ::close(err[1]);
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(err[1]);
    char buffer[4096];
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        result.err.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(err[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(SecondInstance, AnOperationInTheSameWorkingFolderIsRefusedWhileOneRuns) {
    const std::string cli = cliProgram();
    if (::access(cli.c_str(), X_OK) != 0) GTEST_SKIP() << "no kavrel-cli program at " << cli;
    Rig rig;
    rig.drive.dir("NEW");
    ASSERT_EQ(rig.before().outcome, Outcome::Done);
    rig.drive.dir("NEWER");
    rig.takeMessages();
    const std::string image = rig.work("C.~kv");
    const std::string work = rig.drive.workHost();

    // The main window runs After Setup; while it merges, another program works in the same folder.
    Operations first(rig.ctx);
    std::vector<CliResult> clis;
    std::vector<OperationResult> seconds;
    std::vector<std::string> secondMessages;
    rig.pump.onDispatch = [&] {
        clis.push_back(runCli(cli, work, {"--yes", "before"}));
        clis.push_back(runCli(cli, work, {"--yes", "after", "rival"}));
        ScriptedPrompts prompts;
        OperationContext ctx{
            {prompts, rig.progress, rig.progress, rig.pump, rig.starter, rig.clock}, rig.state, rig.window};
        Operations second(ctx);  // a second engine, as another instance has one
        seconds.push_back(second.takeSnapshot());
        seconds.push_back(second.makeLogFile());
        for (const auto& m : prompts.messages()) secondMessages.push_back(m.text);
        EXPECT_TRUE(prompts.inputs.empty());
    };
    rig.prompts.inputs = {"first"};
    rig.prompts.answers = {Answer::No};
    const OperationResult result = first.makeLogFile();
    EXPECT_EQ(result.outcome, Outcome::Done) << result.error;
    rig.pump.onDispatch = nullptr;

    const std::string refusal =
        "Another Kavrel operation is running in the working folder Z:\\. Try again when it has ended.";
    ASSERT_EQ(clis.size(), 2u);
    for (const CliResult& c : clis) {
        EXPECT_EQ(c.status, 1) << c.err;
        EXPECT_TRUE(has(c.err, refusal)) << c.err;
    }
    ASSERT_EQ(seconds.size(), 2u);
    EXPECT_EQ(seconds[0].outcome, Outcome::Refused);
    EXPECT_EQ(seconds[1].outcome, Outcome::Refused);
    EXPECT_EQ(secondMessages, (std::vector<std::string>{refusal, refusal}));

    // The first run was not disturbed: its log has the change, the stored image is the one it used.
    EXPECT_TRUE(has(rig.work("first.log"), "\"C:\\NEWER\\\"")) << rig.work("first.log");
    EXPECT_EQ(rig.work("C.~kv"), image);
    EXPECT_FALSE(rig.inWork("rival.log"));
    EXPECT_FALSE(rig.inWork(kTempImageName));
    EXPECT_EQ(rig.takeMessages(), (std::vector<std::string>{savedAs("first.log")}));

    // Once it has ended, the other program runs.
    const CliResult later = runCli(cli, work, {"--yes", "after", "rival"});
    EXPECT_EQ(later.status, 0) << later.err;
    EXPECT_TRUE(rig.inWork("rival.log"));
}

}  // namespace
}  // namespace kavrel::test
