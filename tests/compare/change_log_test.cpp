// SPDX-License-Identifier: GPL-3.0-or-later
// The change log: banners, the golden text of whole logs (CR LF included), the watched files'
// messages, and a log that cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/app_state.h"
#include "log/change_log.h"
#include "platform/drives.h"
#include "support/isolation.h"
#include "support/recording.h"
#include "support/temp_drive.h"
#include "support/text_lines.h"

namespace kavrel {
namespace {

using test::crlfText;

// A title sits between two spaces in a line of 66 characters. The 64 left over, less the title,
// are split in two halves, and an odd sign goes to the right: "Modified File" has 13, so 51
// remain, 25 on the left and 26 on the right.
TEST(Banner, Widths) {
    struct Case {
        std::string title;
        std::string line;  // without the leading CR LF
    };
    // The titles of 63 to 101 characters pin the edge where no room is left. From 64 on the left
    // side is empty, and the right side keeps one sign for an odd length and none for an even one,
    // so 65 and 101 end in "=" while 66 does not. Long titles are not cut.
    const std::vector<Case> cases = {
        {"Removed File", std::string(26, '=') + " Removed File " + std::string(26, '=')},
        {"Modified File", std::string(25, '=') + " Modified File " + std::string(26, '=')},
        {"Created New Directory", std::string(21, '=') + " Created New Directory " + std::string(22, '=')},
        {std::string(64, 'x'), " " + std::string(64, 'x') + " "},
        {std::string(63, 'x'), " " + std::string(63, 'x') + " ="},
        {std::string(65, 'x'), " " + std::string(65, 'x') + " ="},
        {std::string(66, 'x'), " " + std::string(66, 'x') + " "},
        {std::string(101, 'x'), " " + std::string(101, 'x') + " ="},
        {"", std::string(32, '=') + "  " + std::string(32, '=')},
        // Characters, not bytes, make the width: "\xC3\x84" is one character.
        {"\xC3\x84"
         "BC",
         std::string(30, '=') +
             " \xC3\x84"
             "BC " +
             std::string(31, '=')},
        // A character beyond U+FFFF is two code units: U+1F600 and "B" are a title of 3.
        {"\xF0\x9F\x98\x80"
         "B",
         std::string(30, '=') +
             " \xF0\x9F\x98\x80"
             "B " +
             std::string(31, '=')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Banner(c.title), "\r\n" + c.line) << c.title;
    }
    // The 2 is the leading CR LF. Counting bytes works here because the title is plain ASCII.
    EXPECT_EQ(Banner("Removed File").size(), 2u + 66u);
}

// The two letters are the codes that start each entry of a ChangeList. A code that is not known
// gives an empty title, not an error.
TEST(SectionTitle, EveryCode) {
    EXPECT_EQ(SectionTitle("MD"), "Created New Directory");
    EXPECT_EQ(SectionTitle("MF"), "Modified File");
    EXPECT_EQ(SectionTitle("NF"), "Added New File");
    EXPECT_EQ(SectionTitle("RD"), "Removed Directory");
    EXPECT_EQ(SectionTitle("RF"), "Removed File");
    EXPECT_EQ(SectionTitle("XX"), "");
}

// Records the order in which date and time are read.
class OrderClock : public test::FixedClock {
public:
    // One letter for each call, "D" for the date and "T" for the time, so a second reading would
    // show up as well as a wrong order.
    std::string order;
    std::string longDate() override {
        order += "D";
        return FixedClock::longDate();
    }
    std::string time24() override {
        order += "T";
        return FixedClock::time24();
    }
};

// A work folder on a temporary drive, a fixed clock and scripted prompts make the whole text of a
// log predictable, so the tests can compare it byte for byte.
class ChangeLog : public ::testing::Test {
protected:
    test::TempDrive drive;
    AppState state;
    OrderClock clock;
    test::ScriptedPrompts prompts;

    ChangeLog() { state.WorkFolder = drive.workFolder(); }

    // Takes the list by reference because WriteLogFile sorts it in place. A failed write is
    // reported without ending the test, and the text then read back is compared by the caller all
    // the same.
    std::string write(ChangeList& changes, const std::string& name = "newapp.log") {
        const LogResult result = WriteLogFile(name, changes, state, clock, prompts);
        EXPECT_TRUE(result.ok) << result.error;
        return test::TempDrive::read(drive.workHost(name));
    }
};

// The header carries the name of the log, so this text fits only the tests that write newapp.log.
const std::string kHeader = "newapp.log created on Thursday, December 21, 2000 at 14:05\r\n";

// With nothing changed and no watched file the log ends after its header: no banner is written and
// no message is shown. The clock is read once for the date and then once for the time.
TEST_F(ChangeLog, HeaderAloneForNoChanges) {
    ChangeList changes;
    EXPECT_EQ(write(changes), kHeader);
    EXPECT_EQ(clock.order, "DT");
    EXPECT_TRUE(prompts.calls.empty());
}

// Covers both halves of a log at once: the sections made from the change list, then the line
// differences of a watched file that has a copy in the work folder.
TEST_F(ChangeLog, TheCompleteExample) {
    std::vector<std::string> now = {"DEVICE=C:\\DOS\\HIMEM.SYS", "BUFFERS=20", "FILES=40"};
    // Eight filler lines, 4 to 11, bring the added driver line to number 12, which shows that
    // numbers are right-aligned in three columns: "  3" but " 12".
    for (int i = 4; i <= 11; ++i) now.push_back("REM " + std::to_string(i));
    now.push_back("DEVICE=C:\\NEWAPP\\NEWAPP.SYS");
    std::vector<std::string> before(now.begin(), now.end() - 1);
    before[2] = "FILES=30";
    drive.file("CONFIG.SYS", crlfText(now));
    drive.workFile("1.~kv", crlfText(before));
    // The copy of a watched file is found by its place in this list, counted from 1: the first
    // entry belongs to 1.~kv.
    state.ScanFiles = {"C:\\CONFIG.SYS"};

    // Each entry is a two-letter code directly followed by the path. They are given in reverse
    // here, so the expected order of sections can only come from sorting.
    ChangeList changes = {"NFC:\\WINDOWS\\SYSTEM\\NEWAPP.DLL", "MFC:\\CONFIG.SYS", "MDC:\\NEWAPP\\"};
    EXPECT_EQ(write(changes),
              "newapp.log created on Thursday, December 21, 2000 at 14:05\r\n"
              "\r\n"
              "===================== Created New Directory ======================\r\n"
              "\"C:\\NEWAPP\\\"\r\n"
              "\r\n"
              "========================= Modified File ==========================\r\n"
              "\"C:\\CONFIG.SYS\"\r\n"
              "\r\n"
              "========================= Added New File =========================\r\n"
              "\"C:\\WINDOWS\\SYSTEM\\NEWAPP.DLL\"\r\n"
              "\r\n"
              "================ Removed Line from C:\\CONFIG.SYS =================\r\n"
              "  3  FILES=30\r\n"
              "\r\n"
              "================== Added Line to C:\\CONFIG.SYS ===================\r\n"
              "  3  FILES=40\r\n"
              " 12  DEVICE=C:\\NEWAPP\\NEWAPP.SYS\r\n");
    EXPECT_TRUE(prompts.calls.empty());
}

TEST_F(ChangeLog, SectionsInCodeOrderEntriesIgnoringCase) {
    // In plain byte order "B.TXT" would come before "a.txt", since capitals have the lower codes;
    // the expected log has them the other way round. There is no MF entry, so no banner for
    // modified files may appear.
    ChangeList changes = {"RFC:\\OLD\\B.TXT", "MDC:\\NEW\\", "RDC:\\OLD\\",
                          "RFC:\\OLD\\a.txt", "NFD:\\X.DLL", "MDD:\\TMP\\"};
    EXPECT_EQ(write(changes), kHeader +
                                  "\r\n===================== Created New Directory ======================\r\n"
                                  "\"C:\\NEW\\\"\r\n"
                                  "\"D:\\TMP\\\"\r\n"
                                  "\r\n========================= Added New File =========================\r\n"
                                  "\"D:\\X.DLL\"\r\n"
                                  "\r\n======================= Removed Directory ========================\r\n"
                                  "\"C:\\OLD\\\"\r\n"
                                  "\r\n========================== Removed File ==========================\r\n"
                                  "\"C:\\OLD\\a.txt\"\r\n"
                                  "\"C:\\OLD\\B.TXT\"\r\n");
    // The list stays sorted for the caller.
    EXPECT_EQ(changes, (ChangeList{"MDC:\\NEW\\", "MDD:\\TMP\\", "NFD:\\X.DLL", "RDC:\\OLD\\", "RFC:\\OLD\\a.txt",
                                   "RFC:\\OLD\\B.TXT"}));
}

TEST_F(ChangeLog, WatchedFilesWithoutCopyOrWithoutThemselves) {
    drive.file("NEW.INI", "X\r\n");
    drive.file("SAME.INI", "A\r\nB\r\n");
    drive.workFile("2.~kv", "A\r\nB\r\n");
    drive.workFile("3.~kv", "gone 1\r\n\r\ngone 3\r\n");  // C:\GONE.INI no longer exists
    state.ScanFiles = {"C:\\NEW.INI", "C:\\SAME.INI", "C:\\GONE.INI", "C:\\NEVER.INI"};
    std::string logWhenAsked;
    prompts.onMessage = [&] { logWhenAsked = "asked"; };

    ChangeList changes;
    EXPECT_EQ(write(changes), kHeader +
                                  "\r\n================= Removed Line from C:\\GONE.INI ==================\r\n"
                                  "  1  gone 1\r\n"
                                  "  3  gone 3\r\n");
    ASSERT_EQ(prompts.messages().size(), 1u);
    const test::PromptCall call = prompts.messages()[0];
    EXPECT_EQ(call.text, "Created new C:\\NEW.INI file.");
    EXPECT_EQ(call.title, "Comparing file");
    EXPECT_EQ(call.buttons, Buttons::Ok);
    EXPECT_EQ(call.icon, Icon::Information);
    EXPECT_EQ(logWhenAsked, "asked");
}

// Five watched files fail in different ways, and the two after them must still be compared. Each
// failure has to show in three places: a warning, an entry in notCompared and a line at the end of
// the log.
TEST_F(ChangeLog, WatchedFilesThatCannotBeComparedAreNamedAndTheOthersCompared) {
    // Reading a process's own memory at offset 0 fails with an I/O error, while its length reads.
    EXPECT_TRUE(drive.store().setValue("Drives", "P", "/proc/self"));
    // A drive whose folder does not exist is not ready. That must not be taken for a deleted file,
    // which would log all lines of its copy as removed.
    EXPECT_TRUE(drive.store().setValue("Drives", "Q", drive.base() + "/no-such-drive"));
    drive.remap();
    EXPECT_TRUE(platform::makeCurrent(drive.workFolder()));
    // Opening a FIFO to read normally blocks until a writer appears, so a comparison that did not
    // refuse it could hang here.
    ASSERT_EQ(::mkfifo(drive.host("PIPE.INI").c_str(), 0644), 0);
    drive.dir("DIR.INI");
    drive.file("CP.INI", "x\r\n");
    drive.file("B.INI", "new\r\n");
    struct Case {
        std::string watched;
        std::string reason;  // in the section; "" for a file that is compared
    };
    const std::vector<Case> cases = {
        {"P:\\mem", "Cannot read the file: Input/output error"},
        {"C:\\PIPE.INI", "Cannot open the file: Not a regular file"},
        {"C:\\DIR.INI", "Is a directory"},
        {"Q:\\X.INI", "The drive Q: is not ready."},
        {"C:\\CP.INI", "its copy 5.~kv: Cannot open the file: Not a regular file"},
        {"C:\\B.INI", ""},
        {"C:\\GONE.INI", ""},  // gone from a drive that is ready: compared as an empty file
    };
    // The copies are numbered from 1 like the watched files. Number 5 is left out because mkfifo
    // below fails if the name already exists.
    for (std::size_t n = 1; n <= cases.size(); ++n) {
        state.ScanFiles.push_back(cases[n - 1].watched);
        if (n != 5) drive.workFile(std::to_string(n) + ".~kv", "old\r\n");
    }
    ASSERT_EQ(::mkfifo(drive.workHost("5.~kv").c_str(), 0644), 0);
    state.KeepFiles = 0;

    ChangeList changes;
    NotCompared notCompared;
    // The caller passes in the drives it could not compare, and WriteLogFile adds the watched
    // files to the same object. In the log the drives come first.
    notCompared.drives.push_back({"D:\\", "not listed: The drive is not ready."});
    const LogResult result = WriteLogFile("newapp.log", changes, state, clock, prompts, notCompared);
    ASSERT_TRUE(result.ok) << result.error;
    const auto messages = prompts.messages();
    ASSERT_EQ(messages.size(), 5u);
    std::string section =
        "\r\n========================== Not Compared ==========================\r\n"
        "\"D:\\\" (not listed: The drive is not ready.)\r\n";
    // Counts only the cases that have a reason, so the messages must come in the order of the
    // watched files, with none for the two that are compared.
    std::size_t shown = 0;
    for (const Case& c : cases) {
        if (c.reason.empty()) continue;
        SCOPED_TRACE(c.watched);
        const test::PromptCall& m = messages[shown++];
        const bool ofCopy = c.watched == "C:\\CP.INI";
        const std::string head =
            ofCopy ? "Unable to read Z:\\5.~kv (the copy of C:\\CP.INI): " : "Unable to read " + c.watched + ": ";
        // Only the start and the end of the message are checked; the exact reason is checked
        // through the section in the log.
        EXPECT_EQ(m.text.rfind(head, 0), 0u) << m.text;
        const std::string tail = "\r" + c.watched + " is not compared.\rThe disk image files are kept.";
        // The minimum keeps the subtraction from wrapping below zero when the message is shorter
        // than the expected end, where substr would throw instead of letting the comparison fail.
        EXPECT_EQ(m.text.substr(m.text.size() - std::min(m.text.size(), tail.size())), tail) << m.text;
        EXPECT_EQ(m.title, "Comparing file");
        EXPECT_EQ(m.icon, Icon::Warning);
        section += "\"" + c.watched + "\" (" + c.reason + ")\r\n";
    }
    ASSERT_EQ(notCompared.watchedFiles.size(), 5u);
    EXPECT_EQ(notCompared.watchedFiles[3].path, "Q:\\X.INI");
    EXPECT_EQ(notCompared.watchedFiles[3].reason, "The drive Q: is not ready.");
    // The line differences come before the section of what was not compared, which closes the log.
    // C:\GONE.INI has only removed lines, as an empty file adds none.
    EXPECT_EQ(test::TempDrive::read(drive.workHost("newapp.log")),
              kHeader +
                  "\r\n=================== Removed Line from C:\\B.INI ===================\r\n"
                  "  1  old\r\n"
                  "\r\n===================== Added Line to C:\\B.INI =====================\r\n"
                  "  1  new\r\n"
                  "\r\n================= Removed Line from C:\\GONE.INI ==================\r\n"
                  "  1  old\r\n" +
                  section);
}

// Passing a NotCompared must not by itself produce the section: it stays empty when all watched
// files could be read, and the log then ends with the ordinary sections.
TEST_F(ChangeLog, NothingLeftOutWritesNoSectionOfIt) {
    drive.file("A.INI", "same\r\n");
    drive.workFile("1.~kv", "same\r\n");
    state.ScanFiles = {"C:\\A.INI"};
    ChangeList changes = {"MDC:\\X\\"};
    NotCompared notCompared;
    ASSERT_TRUE(WriteLogFile("newapp.log", changes, state, clock, prompts, notCompared).ok);
    EXPECT_TRUE(notCompared.empty());
    EXPECT_EQ(test::TempDrive::read(drive.workHost("newapp.log")),
              kHeader + "\r\n===================== Created New Directory ======================\r\n\"C:\\X\\\"\r\n");
}

// The former text is longer than the header of 60 bytes, so writing over it without cutting it off
// would leave a visible rest.
TEST_F(ChangeLog, ReplacesAFormerLog) {
    drive.workFile("newapp.log", "former text that is longer than the new log will be ...........\r\n");
    ChangeList changes;
    EXPECT_EQ(write(changes), kHeader);
}

TEST_F(ChangeLog, ALogThatCannotBeCreatedIsReported) {
    // A folder that already has the name of the log makes creating the file fail.
    std::filesystem::create_directory(drive.workHost("busy.log"));
    ChangeList changes = {"MDC:\\X\\"};
    const LogResult result = WriteLogFile("busy.log", changes, state, clock, prompts);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("busy.log"), std::string::npos) << result.error;
    EXPECT_TRUE(std::filesystem::is_directory(drive.workHost("busy.log")));
    // The folder is still the only entry, so the failed attempt left no other file behind in the
    // work folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(drive.workHost()), {}), 1);
}

TEST_F(ChangeLog, AFullDiskLeavesTheFormerLogUntouched) {
    // A small tmpfs in a mount namespace of a child process stands for a full disk.
    const std::string small = drive.workHost("small");
    std::filesystem::create_directory(small);
    // The child reports through the returned string, empty for success, since a failed EXPECT in
    // another process would not count in this one.
    KAVREL_CHILD_PASSES(test::checkIsolated(test::Isolation::OwnMounts, [&]() -> std::string {
        test::mountTmpfs(small, "64k");
        { std::ofstream(small + "/x.log", std::ios::binary) << "former\r\n"; }
        platform::setDriveMap({{'S', small}});
        AppState inSmall;
        inSmall.WorkFolder = "S:\\";
        ChangeList changes;
        // Each entry takes at least 16 bytes in the log, as in "S:\FILE0.TXT" with its quotes and
        // CR LF, so 20000 of them need over 300000 bytes where the disk holds 65536.
        for (int i = 0; i < 20000; ++i) changes.push_back("NFS:\\FILE" + std::to_string(i) + ".TXT");
        test::FixedClock fixed;
        test::ScriptedPrompts none;
        const LogResult result = WriteLogFile("x.log", changes, inSmall, fixed, none);
        const std::string former = test::TempDrive::read(small + "/x.log");
        int entries = 0;
        for (const auto& e : std::filesystem::directory_iterator(small)) entries += e.is_regular_file();
        // All must hold together: the failure is reported with a text, the former log is intact,
        // and it is the only file, so no partly written one remains.
        if (!result.ok && !result.error.empty() && former == "former\r\n" && entries == 1) return {};
        return "ok " + std::to_string(result.ok) + ", error [" + result.error + "], former log [" + former +
               "], files " + std::to_string(entries);
    }));
}

}  // namespace
}  // namespace kavrel
