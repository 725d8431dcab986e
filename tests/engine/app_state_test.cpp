// SPDX-License-Identifier: GPL-3.0-or-later
// The configuration in the settings store: defaults, numbers, list counts, the saved sections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app_state.h"
#include "platform/drives.h"
#include "platform/settings_store.h"
#include "support/temp_drive.h"

namespace kavrel {
namespace {

using Strings = std::vector<std::string>;
using test::TempDrive;

// What a fresh process would read: the same file, opened anew.
AppState loadFresh(TempDrive& drive) {
    // Opens a second store on the path of drive.store() instead of reusing that object, so what a
    // test expects of the returned state also covers what reached the file.
    platform::SettingsStore store(drive.store().file());
    AppState state;
    LoadAppState(state, store);
    return state;
}

TEST(LoadAppState, CleanStoreGivesTheDefaults) {
    TempDrive drive;
    AppState state;
    // Put in before the load so that the empty list expected below shows ScanFiles being replaced;
    // a load that appended would leave "left over" in front.
    state.ScanFiles = {"left over"};
    LoadAppState(state, drive.store());
    // No WorkFolder is stored here or in the next test: the value follows the process's current
    // folder, while the other defaults stand in for keys absent from the store.
    EXPECT_EQ(state.WorkFolder, "Z:\\");
    EXPECT_EQ(state.RunDrive, "A:");
    EXPECT_EQ(state.Editor, "xdg-open");
    EXPECT_EQ(state.KeepFiles, 1);
    EXPECT_EQ(state.Disks, "C");
    EXPECT_TRUE(state.ScanFiles.empty());
    EXPECT_TRUE(state.IgnoreFolders.empty());
    EXPECT_TRUE(state.IgnoreFiles.empty());
    EXPECT_TRUE(state.SettingProblems.empty());
}

TEST(LoadAppState, WorkFolderIsTheCurrentFolder) {
    TempDrive drive;
    drive.dir("TEMP");
    // Must come before LoadAppState, which takes the current folder at the moment it runs. ASSERT,
    // because after a failed change the comparison below would say nothing about the load.
    ASSERT_TRUE(platform::makeCurrent("C:\\TEMP"));
    AppState state;
    LoadAppState(state, drive.store());
    EXPECT_EQ(state.WorkFolder, "C:\\TEMP");
}

TEST(LoadAppState, StoredOptionsAreRead) {
    TempDrive drive;
    auto& store = drive.store();
    EXPECT_TRUE(store.setValue("Options", "RunDrive", "D:"));
    EXPECT_TRUE(store.setValue("Options", "Editor", "kate --new"));
    EXPECT_TRUE(store.setValue("Options", "Disks", "CD"));
    EXPECT_TRUE(store.setValue("Options", "KeepFiles", "0"));
    const AppState state = loadFresh(drive);
    EXPECT_EQ(state.RunDrive, "D:");
    EXPECT_EQ(state.Editor, "kate --new");
    EXPECT_EQ(state.Disks, "CD");
    EXPECT_EQ(state.KeepFiles, 0);
}

// Each value is read by its setting's rule: one it refuses is noted, and never taken for a value
// that deletes the snapshot set (KeepFiles) or lists less than was asked for.
TEST(LoadAppState, StoredValuesAreCheckedByTheirRules) {
    TempDrive drive;
    // Fine expects no SettingProblem at all. Blocks and Warns both expect exactly one, and differ
    // in its blocksOperations flag: true for Blocks, false for Warns.
    enum Effect { Fine, Blocks, Warns };
    const struct {
        const char* section;
        const char* key;
        const char* text;
        Effect effect;
        // Each row stores a single key, so a row about another setting expects the defaults 1 and
        // 0 here. A refused KeepFiles also ends at 1: "0.4" must not be cut to 0, nor "yes" or an
        // empty text be read as 0.
        int keepFiles;  // KeepFiles and ListCreatedContents as loaded
        int listContents;
    } cases[] = {
        {"Options", "KeepFiles", "0", Fine, 0, 0},
        {"Options", "KeepFiles", "1", Fine, 1, 0},
        {"Options", "KeepFiles", "yes", Blocks, 1, 0},
        {"Options", "KeepFiles", "abc", Blocks, 1, 0},
        {"Options", "KeepFiles", "0.4", Blocks, 1, 0},
        {"Options", "KeepFiles", "-1", Blocks, 1, 0},
        {"Options", "KeepFiles", "", Blocks, 1, 0},
        {"Options", "ListCreatedContents", "1", Fine, 1, 1},
        {"Options", "ListCreatedContents", "on", Blocks, 1, 0},
        {"Options", "ListCreatedContents", "1abc", Blocks, 1, 0},
        {"Options", "Disks", "CD", Fine, 1, 0},
        {"Options", "Disks", "", Fine, 1, 0},
        {"Options", "Disks", "C?", Blocks, 1, 0},
        {"Options", "Disks", "cd", Blocks, 1, 0},
        {"Options", "Disks", "CDC", Blocks, 1, 0},
        {"Options", "HiddenFolders", " Skip ", Fine, 1, 0},
        {"Options", "HiddenFolders", "ENTER", Fine, 1, 0},
        {"Options", "HiddenFolders", "hide", Blocks, 1, 0},
        {"ScanFiles", "Items", "3", Fine, 1, 0},
        {"IgnoreFiles", "Items", "-4", Blocks, 1, 0},
        {"IgnoreFolders", "Items", "two", Blocks, 1, 0},
        {"Options", "Threads", "4", Fine, 1, 0},
        {"Options", "Threads", "65", Warns, 1, 0},
        {"Options", "RunDrive", "d:", Fine, 1, 0},
        {"Options", "RunDrive", "D", Warns, 1, 0},
        {"Options", "Editor", "", Fine, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + "=\"" + c.text + "\"");
        // Clears the key of the row before. Without it a refused value such as KeepFiles "yes"
        // would still be there for the next rows, and their problem counts and loaded numbers
        // would be wrong.
        ASSERT_TRUE(drive.store().removeAll());
        ASSERT_TRUE(drive.store().setValue(c.section, c.key, c.text));
        AppState state;
        LoadAppState(state, drive.store());
        EXPECT_EQ(state.KeepFiles, c.keepFiles);
        EXPECT_EQ(state.ListCreatedContents, c.listContents);
        if (c.effect == Fine) {
            // The message after << is evaluated only when the expectation fails, that is when the
            // list has an element, so front() is not called on an empty vector.
            EXPECT_TRUE(state.SettingProblems.empty()) << state.SettingProblems.front().text();
            continue;
        }
        // ASSERT and not EXPECT, as front() below needs an element. A failure here leaves the
        // whole test, so the rows after it are not run.
        ASSERT_EQ(state.SettingProblems.size(), 1u);
        const SettingProblem& problem = state.SettingProblems.front();
        EXPECT_EQ(problem.blocksOperations, c.effect == Blocks);
        // rfind with position 0 can match only at the start, so a result of 0 means "begins with".
        // For KeepFiles "yes" the text must begin: Options/KeepFiles is "yes", which Kavrel cannot
        // use: it must be. The rule that follows is not compared, so its wording can change
        // without touching this table.
        EXPECT_EQ(problem.text().rfind(std::string(c.section) + "/" + c.key + " is \"" + c.text +
                                           "\", which Kavrel cannot use: it must be ",
                                       0),
                  0u)
            << problem.text();
    }
    // The texts of the options, as stored, for the dialog to show.
    ASSERT_TRUE(drive.store().setValue("Options", "Disks", "cd"));
    // A refused Disks keeps its stored text in the state, unlike a refused KeepFiles, which falls
    // back to its default number. Code that uses Disks therefore can't take it as valid without
    // looking at SettingProblems.
    EXPECT_EQ(loadFresh(drive).Disks, "cd");
}

// The listing options are parsed where they are loaded or set; a value not understood takes the
// default (dot-folders entered, one thread per core), which the layers below read typed.
TEST(LoadAppState, ListingOptionsAreParsedIntoTypedValues) {
    TempDrive drive;
    const struct {
        const char* key;
        const char* text;
        // Both fields are checked for every row, so a HiddenFolders row expects 0 threads and a
        // Threads row expects no skipping. " 4 " gives 4, as the blanks around a value are
        // dropped; "65" is refused and gives 0, the value for one thread per core.
        bool skip;
        unsigned threads;
    } cases[] = {
        {"HiddenFolders", " Skip ", true, 0}, {"HiddenFolders", "enter", false, 0}, {"HiddenFolders", "hide", false, 0},
        {"Threads", " 4 ", false, 4},         {"Threads", "65", false, 0},          {"Threads", "", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=\"" + c.text + "\"");
        ASSERT_TRUE(drive.store().removeAll());
        ASSERT_TRUE(drive.store().setValue("Options", c.key, c.text));
        const AppState state = loadFresh(drive);
        EXPECT_EQ(state.SkipDotFolders, c.skip);
        EXPECT_EQ(state.ScanThreads, c.threads);
    }

    // Set by the options dialog, and for one run by kavrel-cli --threads, in place of a refused value.
    AppState state = loadFresh(drive);
    // The typed fields are expected to follow in the same state, with no reload: "skip" becomes
    // true and "2" becomes 2.
    ASSERT_TRUE(SaveListingOptions(state, drive.store(), "skip", 0, "2").stored);
    EXPECT_TRUE(state.SkipDotFolders);
    EXPECT_EQ(state.ScanThreads, 2u);
    ASSERT_TRUE(drive.store().setValue("Options", "Threads", "many"));
    state = loadFresh(drive);
    // The "skip" saved above is still stored and is valid, so the one problem is that of Threads
    // "many". It has to be present here for the empty list after the override to mean anything.
    ASSERT_EQ(state.SettingProblems.size(), 1u);
    // Takes no store, so the change is one of the state: the number, its text and the noted
    // problem are updated together, and a later load would meet the stored "many" again.
    OverrideThreads(state, "3");
    EXPECT_EQ(state.ScanThreads, 3u);
    EXPECT_EQ(state.Threads, "3");
    EXPECT_TRUE(state.SettingProblems.empty());
}

// The configuration dialog writes its four options: their problems go, or are noted anew.
TEST(SaveOptions, NotesTheProblemsOfWhatItWrites) {
    TempDrive drive;
    ASSERT_TRUE(drive.store().setValue("Options", "KeepFiles", "yes"));
    ASSERT_TRUE(drive.store().setValue("Options", "HiddenFolders", "hide"));
    AppState state = loadFresh(drive);
    ASSERT_EQ(state.SettingProblems.size(), 2u);
    // Replaces a good value by a refused one, while KeepFiles, refused on loading, now holds its
    // default 1. The save thus cures one problem and brings in another, and the count stays at 2.
    state.Disks = "C?";
    // True although "C?" is not a usable Disks: the result tells whether the options were stored,
    // not whether they are valid. The reload at the end finds "C?" in the file and notes it again.
    ASSERT_TRUE(SaveOptions(state, drive.store()));
    ASSERT_EQ(state.SettingProblems.size(), 2u);
    EXPECT_EQ(state.SettingProblems[0].key, "HiddenFolders");  // not written: still there
    EXPECT_EQ(state.SettingProblems[1].key, "Disks");
    EXPECT_EQ(loadFresh(drive).SettingProblems.size(), 2u);
}

// The count sets the length of the list, and keys start at 1, so key n lands at index n - 1. With
// a count of 3 and keys 1, 3 and 4, index 1 is an empty string and key 4 is left out. An empty
// entry keeps the ones after it at their places.
TEST(LoadAppState, MissingEntriesUnderTheCountAreEmpty) {
    TempDrive drive;
    auto& store = drive.store();
    EXPECT_TRUE(store.setValue("ScanFiles", "Items", "3"));
    EXPECT_TRUE(store.setValue("ScanFiles", "1", "C:\\AUTOEXEC.BAT"));
    EXPECT_TRUE(store.setValue("ScanFiles", "3", "C:\\CONFIG.SYS"));
    EXPECT_TRUE(store.setValue("ScanFiles", "4", "beyond the count"));
    EXPECT_TRUE(store.setValue("IgnoreFolders", "Items", "2"));
    EXPECT_TRUE(store.setValue("IgnoreFolders", "1", "C:\\TEMP\\"));
    EXPECT_TRUE(store.setValue("IgnoreFolders", "2", "C:\\WINDOWS\\TEMP\\"));
    // A negative count gives an empty list even though key 1 is stored below it.
    EXPECT_TRUE(store.setValue("IgnoreFiles", "Items", "-4"));
    EXPECT_TRUE(store.setValue("IgnoreFiles", "1", "C:\\WIN.INI"));
    const AppState state = loadFresh(drive);
    EXPECT_EQ(state.ScanFiles, (Strings{"C:\\AUTOEXEC.BAT", "", "C:\\CONFIG.SYS"}));
    EXPECT_EQ(state.IgnoreFolders, (Strings{"C:\\TEMP\\", "C:\\WINDOWS\\TEMP\\"}));
    EXPECT_TRUE(state.IgnoreFiles.empty());
}

TEST(LoadAppState, HugeCountsKeepEveryStoredEntryAndReturnAtOnce) {
    TempDrive drive;
    auto& store = drive.store();
    // A count far beyond the 16-bit range: cut to the highest stored key, gaps empty.
    EXPECT_TRUE(store.setValue("ScanFiles", "Items", "4000000000000"));
    EXPECT_TRUE(store.setValue("ScanFiles", "1", "first"));
    EXPECT_TRUE(store.setValue("ScanFiles", "40000", "last"));
    // Leading zeros disqualify a key. Read as the number 40001 it would lie below the count and
    // make the list one entry longer than the 40000 expected.
    EXPECT_TRUE(store.setValue("ScanFiles", "0040001", "not a list key"));
    // Keys beyond the count are not entries of the list.
    EXPECT_TRUE(store.setValue("IgnoreFolders", "Items", "32768"));
    // The highest key within the count of 32768 is 2, so the list ends there with two entries, the
    // first of them an empty gap. Key 32769 is one past the count and is dropped.
    EXPECT_TRUE(store.setValue("IgnoreFolders", "2", "C:\\A\\"));
    EXPECT_TRUE(store.setValue("IgnoreFolders", "32769", "C:\\B\\"));
    // No entry at all: an empty list.
    EXPECT_TRUE(store.setValue("IgnoreFiles", "Items", "99999999999999999999999"));
    const AppState state = loadFresh(drive);
    // ASSERT, since front(), [1] and back() below need a list that is long enough.
    ASSERT_EQ(state.ScanFiles.size(), 40000u);
    EXPECT_EQ(state.ScanFiles.front(), "first");
    EXPECT_EQ(state.ScanFiles[1], "");
    EXPECT_EQ(state.ScanFiles.back(), "last");
    EXPECT_EQ(state.IgnoreFolders, (Strings{"", "C:\\A\\"}));
    EXPECT_TRUE(state.IgnoreFiles.empty());
}

// Filling the gaps up to key 900000000000 would take that many strings in memory. Here the stored
// entries are packed together in key order instead: "second" moves from place 2 to the front, and
// no empty entries are made. Positions are given up so that no entry is lost.
TEST(LoadAppState, AnAbsurdKeyBelowAHugeCountLosesNoEntry) {
    TempDrive drive;
    auto& store = drive.store();
    EXPECT_TRUE(store.setValue("ScanFiles", "Items", "999999999999"));
    EXPECT_TRUE(store.setValue("ScanFiles", "2", "second"));
    EXPECT_TRUE(store.setValue("ScanFiles", "900000000000", "far away"));
    const AppState state = loadFresh(drive);
    EXPECT_EQ(state.ScanFiles, (Strings{"second", "far away"}));
}

TEST(SaveOptions, WritesTheFourOptions) {
    TempDrive drive;
    AppState state;
    state.RunDrive = "E:";
    state.Editor = "gedit";
    // Differs from the default of 1, so the 0 loaded at the end must have come from the file. The
    // drive letters are likewise expected back in the order given, "DC", not sorted.
    state.KeepFiles = 0;
    state.Disks = "DC";
    ASSERT_TRUE(SaveOptions(state, drive.store()));
    platform::SettingsStore reread(drive.store().file());
    EXPECT_EQ(reread.value("Options", "RunDrive"), "E:");
    EXPECT_EQ(reread.value("Options", "Editor"), "gedit");
    EXPECT_EQ(reread.value("Options", "KeepFiles"), "0");
    EXPECT_EQ(reread.value("Options", "Disks"), "DC");
    const AppState loaded = loadFresh(drive);
    EXPECT_EQ(loaded.Disks, "DC");
    EXPECT_EQ(loaded.KeepFiles, 0);
}

TEST(SaveFileLists, SplitsTheIgnoredListAndRewritesTheSections) {
    TempDrive drive;
    auto& store = drive.store();
    // Seeds a longer list than the one saved below. If the save only wrote over keys 1 and 2, the
    // old 3 to 5 would stay in the section and show up in the key count.
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(store.setValue("ScanFiles", std::to_string(i), "old " + std::to_string(i)));
    EXPECT_TRUE(store.setValue("ScanFiles", "Items", "5"));
    EXPECT_TRUE(store.setValue("IgnoreFiles", "7", "old ignored"));

    AppState state;
    // The last argument mixes folders and files, and a trailing backslash tells them apart:
    // "C:\TEMP\" and "D:\" go to IgnoreFolders, "C:\WIN.INI" and "D:\X" to IgnoreFiles. Each part
    // keeps the order of the input and is numbered from 1 in its own section.
    ASSERT_TRUE(SaveFileLists(state, store, {"C:\\CONFIG.SYS", "C:\\AUTOEXEC.BAT"},
                              {"C:\\TEMP\\", "C:\\WIN.INI", "D:\\", "D:\\X"}));
    EXPECT_EQ(state.ScanFiles, (Strings{"C:\\CONFIG.SYS", "C:\\AUTOEXEC.BAT"}));
    EXPECT_EQ(state.IgnoreFolders, (Strings{"C:\\TEMP\\", "D:\\"}));
    EXPECT_EQ(state.IgnoreFiles, (Strings{"C:\\WIN.INI", "D:\\X"}));

    platform::SettingsStore reread(store.file());
    EXPECT_EQ(reread.keys("ScanFiles").size(), 3u);  // "1", "2", "Items": the former "5" is gone
    EXPECT_FALSE(reread.contains("ScanFiles", "5"));
    EXPECT_FALSE(reread.contains("IgnoreFiles", "7"));
    EXPECT_EQ(reread.value("ScanFiles", "Items"), "2");
    EXPECT_EQ(reread.value("ScanFiles", "2"), "C:\\AUTOEXEC.BAT");
    EXPECT_EQ(reread.value("IgnoreFolders", "Items"), "2");
    EXPECT_EQ(reread.value("IgnoreFolders", "1"), "C:\\TEMP\\");
    EXPECT_EQ(reread.value("IgnoreFiles", "Items"), "2");
    EXPECT_EQ(reread.value("IgnoreFiles", "1"), "C:\\WIN.INI");

    const AppState loaded = loadFresh(drive);
    EXPECT_EQ(loaded.ScanFiles, state.ScanFiles);
    EXPECT_EQ(loaded.IgnoreFolders, state.IgnoreFolders);
    EXPECT_EQ(loaded.IgnoreFiles, state.IgnoreFiles);
}

TEST(SaveFileLists, EmptyListsWriteZeroCounts) {
    TempDrive drive;
    AppState state;
    state.ScanFiles = {"x"};
    ASSERT_TRUE(SaveFileLists(state, drive.store(), {}, {}));
    EXPECT_TRUE(state.ScanFiles.empty());
    platform::SettingsStore reread(drive.store().file());
    // An empty list is stored as an explicit count of "0" in its section, not by leaving the
    // section out.
    for (const char* section : {"ScanFiles", "IgnoreFolders", "IgnoreFiles"})
        EXPECT_EQ(reread.value(section, "Items"), "0") << section;
}

TEST(SaveSettings, AStoreThatRefusesWritesIsReported) {
    TempDrive drive;
    drive.file("not-a-folder");
    // The store's folder is a plain file: nothing can be written there, not even by root.
    platform::SettingsStore store(drive.host("not-a-folder") + "/Kavrel.conf");
    AppState state;
    // With a store that can't be written, both saves must return false. That result is the
    // caller's sign that the file lags behind the state, because the lists in the state are
    // replaced all the same.
    EXPECT_FALSE(SaveOptions(state, store));
    EXPECT_FALSE(SaveFileLists(state, store, {"C:\\A.TXT"}, {}));
    EXPECT_EQ(state.ScanFiles, (Strings{"C:\\A.TXT"}));  // the running tool goes on with the lists
}

TEST(RemoveAllSettings, ClearsTheStoreButNotTheStateNorTheDriveMap) {
    TempDrive drive;
    AppState state;
    // Not the default "C", so the state keeping "CZ" and the fresh load giving "C" can be told
    // apart after the removal.
    state.Disks = "CZ";
    ASSERT_TRUE(SaveOptions(state, drive.store()));
    ASSERT_TRUE(SaveFileLists(state, drive.store(), {"C:\\A.TXT"}, {"C:\\TEMP\\"}));
    EXPECT_TRUE(RemoveAllSettings(drive.store()));
    EXPECT_EQ(state.Disks, "CZ");
    EXPECT_EQ(state.ScanFiles, (Strings{"C:\\A.TXT"}));

    platform::SettingsStore reread(drive.store().file());
    // The test itself writes no Drives section; it was in the drive's store beforehand and has to
    // outlive the removal, with its entry for C.
    EXPECT_EQ(reread.sections(), (Strings{"Drives"}));
    EXPECT_TRUE(reread.contains("Drives", "C"));
    const AppState loaded = loadFresh(drive);
    EXPECT_EQ(loaded.Disks, "C");
    EXPECT_TRUE(loaded.ScanFiles.empty());
    EXPECT_TRUE(loaded.IgnoreFolders.empty());

    // A store with nothing in it: nothing to remove, no error.
    platform::SettingsStore empty(drive.workHost("none.conf"));
    EXPECT_TRUE(RemoveAllSettings(empty));
    // The removal must not add a section either, Drives included, to a store that had none.
    EXPECT_TRUE(empty.sections().empty());
}

}  // namespace
}  // namespace kavrel
