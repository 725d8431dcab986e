// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder's journal read back as input to check, and folded into a comparison.
#include "log/journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "compare/ignore_lists.h"
#include "support/temp_drive.h"

namespace kavrel {
namespace {

using test::TempDrive;

constexpr const char* kStart = "Kavrel journal 1 4242 99\r\nS 1700000000\r\nP 10 1 5 \"sh\" \"C:\\bin\\sh\"\r\n";

// A line that is no journal line ends the reading there: what came before is used, nothing after.
TEST(Journal, ADamagedLineEndsTheReadingThere) {
    const std::vector<std::pair<std::string, const char*>> cases = {
        {"E X 10 \"C:\\a\"", "an unknown kind"},
        {"E C 10 \"D:\\a\"", "a drive that is not watched"},
        {"E C 10 \"C:\\a\\..\\..\\etc\"", "a path that climbs"},
        {"E C 10 \"C:\\a", "a quote left open"},
        {"E C ten \"C:\\a\"", "a pid that is no number"},
        {"P 11 10 5 \"sh\"", "a process without its program"},
        {"L lost 3", "an unknown loss"},
        {"Z 1700000001\r\nE C 10 \"C:\\b\"", "a line after the end"},
        {"rm -rf /", "no journal line at all"},
    };
    for (const auto& [line, what] : cases) {
        SCOPED_TRACE(what);
        TempDrive drive;
        drive.workFile("Journal.~kv", std::string(kStart) + "E C 10 \"C:\\kept\"\r\n" + line +
                                          "\r\nE C 10 \"C:\\after\"\r\nZ 1700000002\r\n");
        const Journal journal = ReadJournal("Z:\\Journal.~kv", "C");
        ASSERT_EQ(journal.state, Journal::State::Read);
        EXPECT_EQ(journal.damagedLine, line.rfind("Z ", 0) == 0 ? 6u : 5u);
        EXPECT_EQ(journal.paths.count("C:\\kept"), 1u);
        EXPECT_EQ(journal.paths.count("C:\\after"), 0u);
    }
}

// A journal reached through a link, or one that is no journal, is not read.
TEST(Journal, OnlyKavrelsOwnJournalIsRead) {
    TempDrive drive;
    drive.workFile("real", std::string(kStart) + "Z 1\r\n");
    ASSERT_EQ(::symlink(drive.workHost("real").c_str(), drive.workHost("Journal.~kv").c_str()), 0);
    EXPECT_EQ(ReadJournal("Z:\\Journal.~kv", "C").state, Journal::State::Unreadable);
    drive.workFile("Other.~kv", "[Options]\r\n");
    const Journal other = ReadJournal("Z:\\Other.~kv", "C");
    EXPECT_EQ(other.state, Journal::State::Unreadable);
    EXPECT_EQ(other.error, "it is no journal of kavrel-record");
    EXPECT_EQ(ReadJournal("Z:\\Missing.~kv", "C").state, Journal::State::Absent);
}

// What each path's events make of it against the listings' changes.
TEST(Journal, FoldTellsTransientWrittenAndWhoMadeEachChange) {
    TempDrive drive;
    drive.workFile("Journal.~kv", std::string(kStart) +
                                      "P 20 10 6 \"dpkg\" \"C:\\usr\\bin\\dpkg\"\r\n"
                                      "E C 20 \"C:\\etc\\x.dpkg-new\"\r\n"
                                      "E W 20 \"C:\\etc\\x.dpkg-new\"\r\n"
                                      "E F 20 \"C:\\etc\\x.dpkg-new\"\r\n"
                                      "E T 20 \"C:\\etc\\x\"\r\n"
                                      "E c 10 \"C:\\tmp\\unpack\"\r\n"
                                      "E d 10 \"C:\\tmp\\unpack\"\r\n"
                                      "E W 10 \"C:\\etc\\same\"\r\n"
                                      "E A 20 \"C:\\etc\\mode\"\r\n"
                                      "E D 20 \"C:\\etc\\swap\"\r\n"
                                      "E T 20 \"C:\\etc\\swap\"\r\n"
                                      "E W 10 \"C:\\var\\log\\noise\"\r\n"
                                      "E C 10 \"Z:\\C.~kv\"\r\n"
                                      "E W 10 \"Z:\\keep\"\r\n"
                                      // Kavrel's own files while they are written in their place.
                                      "E C 10 \"Z:\\.L.log.a1B2c3.part~\"\r\n"
                                      "E D 10 \"Z:\\.L.log.a1B2c3.part~\"\r\n"
                                      "E C 10 \"Z:\\.C.~kv.Xy12zz.part~\"\r\n"
                                      "E D 10 \"Z:\\.C.~kv.Xy12zz.part~\"\r\n"
                                      "Z 1700000009\r\n");
    const Journal journal = ReadJournal("Z:\\Journal.~kv", "CZ");
    ASSERT_EQ(journal.state, Journal::State::Read);
    const IgnoreLists ignore({"C:\\var\\log\\"}, {});
    const ChangeList changes = {"NFC:\\etc\\x", "NFC:\\etc\\untouched"};
    const ProcessTree tree{20, 6, 0};
    const Recording recording = FoldJournal(journal, changes, ignore, "Z:\\", {"*.~kv"}, {"L.log"}, &tree);

    ASSERT_EQ(recording.transient.size(), 2u);
    EXPECT_EQ(recording.transient[0].path, "C:\\etc\\x.dpkg-new");
    EXPECT_EQ(recording.transient[0].what, "file");
    EXPECT_EQ(recording.transient[1].path, "C:\\tmp\\unpack\\");
    EXPECT_EQ(recording.transient[1].what, "folder");
    std::vector<std::pair<std::string, std::string>> written;
    for (const RecordedEntry& entry : recording.written) written.emplace_back(entry.path, entry.what);
    // The work folder's own files are left out; another file there is not.
    EXPECT_EQ(written, (std::vector<std::pair<std::string, std::string>>{{"C:\\etc\\mode", "attributes changed"},
                                                                         {"C:\\etc\\same", "written"},
                                                                         {"C:\\etc\\swap", "replaced"},
                                                                         {"Z:\\keep", "written"}}));
    ASSERT_EQ(recording.by.count("NFC:\\etc\\x"), 1u);
    EXPECT_EQ(recording.by.count("NFC:\\etc\\untouched"), 0u);
    const RecordedProgram& dpkg = recording.programs[recording.by.at("NFC:\\etc\\x").at(0)];
    EXPECT_EQ(dpkg.process.command, "dpkg");
    EXPECT_EQ(dpkg.tree, RecordedProgram::Tree::Own);
    EXPECT_EQ(dpkg.changes, 4u);  // x, x.dpkg-new, mode, swap
    ASSERT_EQ(recording.programs.size(), 2u);
    EXPECT_EQ(recording.programs[1].process.command, "sh");
    EXPECT_EQ(recording.programs[1].tree, RecordedProgram::Tree::Other);
    EXPECT_TRUE(recording.byOthers.empty());

    // A setup of several programs (each one the window's Run panel started): a process under any of
    // the roots is the setup's own, each root told by its start too.
    const struct {
        unsigned long long start;
        RecordedProgram::Tree dpkgTree;
    } roots[] = {{6, RecordedProgram::Tree::Own}, {7, RecordedProgram::Tree::Other}};
    for (const auto& root : roots) {
        SCOPED_TRACE(root.start);
        const ProcessTree several{99, 1, 0, {{20, root.start}}};
        const Recording folded = FoldJournal(journal, changes, ignore, "Z:\\", {"*.~kv"}, {}, &several);
        EXPECT_EQ(folded.programs[folded.by.at("NFC:\\etc\\x").at(0)].tree, root.dpkgTree);
    }
}

// A folder made, filled and renamed into place (as installers unpack): what it held when renamed
// is made at its new name, by its maker; what was removed before stays where it was.
TEST(Journal, ARenamedFolderCarriesWhatItHeld) {
    TempDrive drive;
    drive.workFile("Journal.~kv", std::string(kStart) +
                                      "P 20 10 6 \"tar\" \"C:\\bin\\tar\"\r\n"
                                      "E c 20 \"C:\\opt\\unpack\"\r\n"
                                      "E C 20 \"C:\\opt\\unpack\\app\"\r\n"
                                      "E W 20 \"C:\\opt\\unpack\\app\"\r\n"
                                      "E c 20 \"C:\\opt\\unpack\\lib\"\r\n"
                                      "E C 20 \"C:\\opt\\unpack\\lib\\x.so\"\r\n"
                                      "E C 20 \"C:\\opt\\unpack\\scratch\"\r\n"
                                      "E D 20 \"C:\\opt\\unpack\\scratch\"\r\n"
                                      "E f 10 \"C:\\opt\\unpack\"\r\n"
                                      "E t 10 \"C:\\opt\\app\"\r\n"
                                      "E W 10 \"C:\\opt\\app\\app\"\r\n"
                                      "Z 1700000009\r\n");
    const Journal journal = ReadJournal("Z:\\Journal.~kv", "CZ");
    ASSERT_EQ(journal.state, Journal::State::Read);
    const ChangeList changes = {"MDC:\\opt\\app\\", "MDC:\\opt\\app\\lib\\", "NFC:\\opt\\app\\app",
                                "NFC:\\opt\\app\\lib\\x.so"};
    const Recording recording = FoldJournal(journal, changes, IgnoreLists({}, {}), "Z:\\", {"*.~kv"}, {}, nullptr);

    std::vector<std::string> transient;
    for (const RecordedEntry& entry : recording.transient) transient.push_back(entry.path);
    EXPECT_EQ(transient, (std::vector<std::string>{"C:\\opt\\unpack\\", "C:\\opt\\unpack\\scratch"}));
    EXPECT_TRUE(recording.written.empty());
    for (const char* change : {"NFC:\\opt\\app\\app", "NFC:\\opt\\app\\lib\\x.so", "MDC:\\opt\\app\\lib\\"}) {
        ASSERT_EQ(recording.by.count(change), 1u) << change;
        EXPECT_EQ(recording.programs[recording.by.at(change).at(0)].process.command, "tar") << change;
    }
    // The folder itself arrived by the rename: its mover is its maker there.
    ASSERT_EQ(recording.by.count("MDC:\\opt\\app\\"), 1u);
    EXPECT_EQ(recording.programs[recording.by.at("MDC:\\opt\\app\\").at(0)].process.command, "sh");
    // Written again at the new name: the later writer is named after the maker.
    EXPECT_EQ(recording.by.at("NFC:\\opt\\app\\app").size(), 2u);
}

}  // namespace
}  // namespace kavrel
