// SPDX-License-Identifier: GPL-3.0-or-later
// The configuration held for the whole run, and its persistence in the settings store.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/setting_rules.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace kavrel {

namespace platform {
class SettingsStore;
}

struct AppState {
    std::string WorkFolder;  // current folder at start-up, Windows form; empty when it was removed
    std::string RunDrive = "A:";
    std::string Editor = platform::defaultEditor();
    bool LogsInEditor = false;  // Options/Viewer "editor": the windows open logs in the editor
    int KeepFiles = 1;          // 0 deletes the snapshot set after "After Setup"
    std::string Disks = "C";    // one drive letter per character
    std::string HiddenFolders = platform::hiddenFoldersDefault();  // as stored; "skip": hidden folders are not listed
    // HiddenFolders parsed: "skip" or "enter" in any case; anything else takes the system's default.
    bool SkipDotFolders = std::string_view(platform::hiddenFoldersDefault()) == "skip";
    int ListCreatedContents = 0;         // 1: the files of a created folder are logged as added
    int Attributes = 0;                  // 1: a record of modes, owners, link targets beside each image
    int SkipIgnored = 0;                 // 1: the ignored folders are neither listed nor entered
    std::string Threads;                 // as stored: the threads a scan lists folders on; empty: one per core
    unsigned ScanThreads = 0;            // Threads parsed: 1 to 64; 0 (empty, or not understood): one per core
    int Record = 0;                      // 1: Before Setup starts the recorder (kavrel-record)
    std::vector<std::string> ScanFiles;  // entry n (1-based) is copied to "n.~kv"
    // The watched files that need not exist at Before Setup (kavrel-cli watch add --new): one that
    // is missing then is recorded as absent and compared with an empty copy. Entries that are not
    // in ScanFiles mean nothing.
    std::vector<std::string> NewFiles;
    std::vector<std::string> IgnoreFolders;  // each ends in "\", sorted case-insensitively
    std::vector<std::string> IgnoreFiles;    // sorted case-insensitively
    // The stored values that their rules refuse (CheckSetting), in the order they were read.
    std::vector<SettingProblem> SettingProblems;
};

// Fills every field: WorkFolder from the process's current folder, the rest from the store with
// the defaults where keys are missing. A stored count beyond the entries that are there is cut to
// the highest stored entry (when above 32767), so no stored entry is lost and nothing hangs.
// A value that its rule refuses is noted in SettingProblems; KeepFiles is then 1 and
// ListCreatedContents 0, SkipDotFolders the system's default (skip on Windows) and ScanThreads 0, the other options
// keep the text as stored, and a list its count as read. The text of each option is parsed here, once: the layers below
// read the typed fields.
void LoadAppState(AppState& state, const platform::SettingsStore& store);

// Options/Threads for this run only (kavrel-cli --threads), in place of the stored value whatever
// it holds: the text and its number; a problem noted of the stored value goes. threads is one that
// ScanThreadsSetting takes.
void OverrideThreads(AppState& state, const std::string& threads);

// Writes the four "Options" values of the configuration dialog (HiddenFolders and
// ListCreatedContents are set in the store only), and notes their problems anew. False when the
// store did not take them.
[[nodiscard]] bool SaveOptions(AppState& state, platform::SettingsStore& store);

// What StoreSettings did: the first value that its rule refused (nothing was stored then), or
// whether the store took them all.
struct StoredSettings {
    std::optional<SettingProblem> refused;
    bool stored = false;
};

// Stores the values of one section as kavrel-cli set stores a value: each is checked by its rule
// (CheckSetting) first, and when one is refused nothing is stored.
[[nodiscard]] StoredSettings StoreSettings(platform::SettingsStore& store, const std::string& section,
                                           const std::vector<std::pair<std::string, std::string>>& values);

// The options of the options dialog. Attributes, Record and SkipIgnored left empty are left as they
// stand.
struct ListingOptions {
    std::string hiddenFolders;
    int listCreatedContents = 0;
    std::string threads;
    std::optional<int> attributes;
    std::optional<int> record;
    std::optional<int> skipIgnored = {};
};

// The listing options as the options dialog sets them, stored through StoreSettings: only those
// that differ from the state's are written. On success the state holds them, and the problems of
// those written are gone (a refused value left as it was stays noted).
[[nodiscard]] StoredSettings SaveListingOptions(AppState& state, platform::SettingsStore& store,
                                                const ListingOptions& options);
[[nodiscard]] inline StoredSettings SaveListingOptions(AppState& state, platform::SettingsStore& store,
                                                       const std::string& hiddenFolders, int listCreatedContents,
                                                       const std::string& threads) {
    return SaveListingOptions(state, store, ListingOptions{hiddenFolders, listCreatedContents, threads, {}, {}});
}

// Replaces ScanFiles (watched, in order) and the two ignore lists (ignored entries ending in "\" go
// to IgnoreFolders, the others to IgnoreFiles, in order), in the state and in the store. NewFiles
// is stored too, without the entries that are no longer watched.
[[nodiscard]] bool SaveFileLists(AppState& state, platform::SettingsStore& store,
                                 const std::vector<std::string>& watched, const std::vector<std::string>& ignored);

// Deletes every stored setting but the drive map (the "Drives" section), for "Restore Registry"
// and kavrel-cli reset alike; the state in memory is left as it is. False when the store refused
// a removal (its error() says why); a store with nothing in it is no error.
[[nodiscard]] bool RemoveAllSettings(platform::SettingsStore& store);

}  // namespace kavrel
