// SPDX-License-Identifier: GPL-3.0-or-later
// What the windows' handlers decide, without a toolkit: the configuration dialog's entries and its
// OK, the include/exclude dialog's entries and its OK, and the main window's program start, log
// opening and deletion, configuration warning and settings removal. The front ends show; these
// decide, through the engine's prompts and services.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/interfaces.h"
#include "ops/operations.h"

namespace kavrel {
struct AppState;
namespace platform {
class SettingsStore;
}
}  // namespace kavrel

namespace kavrel::ui_model {

class ListControl;

// The warning of an OK whose values the store refused: "<what> could not be saved in <file>.",
// the store's reason when it gives one, and stillUsed, each on a line of its own.
void warnNotSaved(UserPrompts& prompts, const platform::SettingsStore& store, const std::string& what,
                  const std::string& stillUsed);

// ---- The configuration dialog ----

// The characters of a text one by one (a UTF-8 sequence kept whole; a byte that begins none is a
// character of its own).
std::vector<std::string> characters(std::string_view text);
// An entry of the available drives and of the run drive list for an entry of the system's drive
// list ("c: [/]"): its first two characters, ASCII letters upper-cased ("C:").
std::string driveEntry(std::string_view systemEntry);
// The entries of the watched drives for Disks: each character as stored, then ":" (not
// upper-cased, not checked, duplicates kept).
std::vector<std::string> watchedDriveEntries(std::string_view disks);
// Disks for the watched drives' entries, in list order: the first character of each.
std::string disksOf(const std::vector<std::string>& entries);
// The position of the run drive among the entries (an exact comparison: "c:" is not "C:"); -1.
int runDriveIndex(const std::vector<std::string>& entries, std::string_view runDrive);

struct ConfigValues {
    std::optional<std::string> runDrive;  // none chosen: the former value stays
    std::string editor;                   // exactly as typed
    bool keep = false;
    std::string disks;
};
// The configuration dialog's OK: the values go to the state and the store (a refusal of the store
// is said), then the snapshot set is kept (asked when it is complete) or deleted, and the listener
// is told whether After Setup can compare against it.
void applyConfiguration(AppState& state, platform::SettingsStore& store, UserPrompts& prompts,
                        OperationListener& listener, const ConfigValues& values);

// ---- The include/exclude files dialog ----

// The folder a half's folder list opens at Load: the root of the folder it shows ("C:\"), or, for a
// folder under no drive, the root of the chosen drive; empty when there is neither.
std::string loadFolder(std::string_view shownFolder, std::string_view chosenDrive);
// The entry that Add puts in a half's list: the file list's folder with "\" and the selected name,
// or, in half 1 with "Folder" ticked, the folder alone with "\". nullopt when Add does nothing (no
// file selected and not a whole folder). An ignore entry (half 1) takes the form that the file
// system keeps (platform::storedPath: long names, the stored letter case), as kavrel-cli ignore add
// stores it: the listing names entries so.
std::optional<std::string> entryToAdd(int half, std::string_view filesPath, std::optional<std::string_view> selected,
                                      bool wholeFolder);
// The entry that "New file..." puts in the watched list for what the user typed, in the folder the
// file list shows: a name or a path below the folder ("\" or "/" between its names), or a whole
// path ("C:\etc\app.conf"); the file need not exist, nor the folders above it. nullopt (why: the
// sentence to say, in kavrel-cli watch add's words where it has them) for a folder, an entry that is
// there but no regular file, and a path with an empty, "." or ".." name or on no ready drive.
std::optional<std::string> newWatchedEntry(std::string_view folder, const std::string& typed, std::string& why);
// "Add usual noise": the noise list on the watched drives (the list of kavrel-cli ignore add
// --noise), each entry in the form the file system keeps, added to the ignore half's list where it
// is not yet; what lies on no watched drive is named in a message.
void addUsualNoise(ListControl& ignored, const AppState& state, UserPrompts& prompts, const char* title);
// The include/exclude dialog's OK: the three lists to the state and the store (a refusal is said).
// newFiles: the watched entries that need not exist at Before Setup (NewFiles, as kavrel-cli watch
// add --new stores them); null keeps those of the state.
void applyFileLists(AppState& state, platform::SettingsStore& store, UserPrompts& prompts,
                    const std::vector<std::string>& watched, const std::vector<std::string>& ignored,
                    const std::vector<std::string>* newFiles = nullptr);

// ---- The main window ----

// What the window says once Before Setup has returned (the operation said each failure itself): a
// stop, unless the user stopped it to end the tool.
void sayAfterSnapshot(UserPrompts& prompts, const OperationResult& result, bool stoppedToClose);
// What the window says once After Setup has returned: a refusal left to the windows to say
// (sayRefusal), and a stop, unless the user stopped it to end the tool.
void sayAfterLog(UserPrompts& prompts, const AppState& state, const OperationResult& result, bool stoppedToClose);

// "WARNING: changes in configuration could" CR "invalidate existing disk image files."
std::string configurationWarning();
// The Configuration command's question: asked only while After Setup is enabled. True to go on.
bool confirmConfiguration(UserPrompts& prompts, bool afterEnabled);
// The program that a double-click or Enter in the Run panel's file list starts: the list's folder,
// "\" unless it ends in one, and the selected name (empty for none).
std::string programPath(std::string_view folder, std::string_view selectedName);
// Program start: a program that has vanished (or no selection) rereads the Run panel's lists
// (reread) and starts nothing; otherwise the program's own folder becomes current and it starts.
// Failures are said. With setups, the program is started as the setup of a recording
// (ProcessStarter::startSetup) and added to them.
void startRunPanelProgram(Services& services, std::string_view folder, std::string_view selectedName,
                          const std::function<void()>& reread,
                          std::vector<std::shared_ptr<const StartedSetup>>* setups = nullptr);
// The process tree that After Setup tells apart, as kavrel-cli run gives it: the roots of the Run
// panel programs started as the setup that have told theirs. nullopt when none has.
std::optional<ProcessTree> setupTree(const std::vector<std::shared_ptr<const StartedSetup>>& setups);
// Log open: the work folder becomes current. With Options/Viewer "editor" the editor starts with the
// log's name and the result is empty; otherwise the result is the log's absolute path, for the front
// end's change viewer to show. Failures are said (the result is then empty).
std::string openLog(Services& services, const AppState& state, const std::string& name);
// Delete in the Logfile panel: asked, and on Yes the log goes from the work folder. True when the
// list must be read again (the answer was Yes).
bool deleteLog(UserPrompts& prompts, const AppState& state, const std::string& name);
// Restore Registry: asked, and on Yes every stored setting goes (a refusal is not said).
void restoreRegistry(UserPrompts& prompts, platform::SettingsStore& store);

// After an operation of the main window: what it leaves to the windows to say (an incomplete set,
// which After Setup refuses before anything is asked; After is enabled while the set is complete,
// and a file of it may have gone since). The operation has said the rest.
void sayRefusal(UserPrompts& prompts, const AppState& state, const Refusal& refusal);

}  // namespace kavrel::ui_model
