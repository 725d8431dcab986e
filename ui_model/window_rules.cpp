// SPDX-License-Identifier: GPL-3.0-or-later
// The handlers' decisions shared by the front ends.
#include "ui_model/window_rules.h"

#include <algorithm>

#include "core/app_state.h"
#include "core/noise_list.h"
#include "core/operation_texts.h"
#include "core/set_change.h"
#include "core/snapshot_set.h"
#include "core/texts.h"
#include "platform/ascii.h"
#include "platform/drives.h"
#include "platform/file_system.h"
#include "platform/settings_store.h"
#include "platform/utf8.h"
#include "ui_model/list_rules.h"

namespace kavrel::ui_model {

namespace {

constexpr char CR = '\r';

// The length of the character at text[i].
std::size_t characterLength(std::string_view text, std::size_t i) {
    if (static_cast<unsigned char>(text[i]) < 0x80) return 1;
    std::uint32_t codePoint = 0;
    const std::size_t n = platform::utf8Sequence(text, i, codePoint);
    return n ? n : 1;
}

bool startsWithRoot(std::string_view path) {
    return path.size() >= 3 && platform::isAsciiLetter(path[0]) && path[1] == ':' && path[2] == '\\';
}

}  // namespace

void warnNotSaved(UserPrompts& prompts, const platform::SettingsStore& store, const std::string& what,
                  const std::string& stillUsed) {
    std::string text = what + " could not be saved in " + store.file() + ".";
    if (!store.error().empty()) text += "\r" + store.error();
    text += "\r" + stillUsed;
    prompts.message(text, "", Buttons::Ok, Icon::Warning);
}

// ---- The configuration dialog ----

std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = characterLength(text, i);
        out.emplace_back(text.substr(i, n));
        i += n;
    }
    return out;
}

std::string driveEntry(std::string_view systemEntry) {
    std::string entry;
    const std::vector<std::string> all = characters(systemEntry);
    for (std::size_t i = 0; i < all.size() && i < 2; ++i) entry += all[i];
    for (char& c : entry) c = platform::upperAscii(c);
    return entry;
}

std::vector<std::string> watchedDriveEntries(std::string_view disks) {
    std::vector<std::string> out;
    for (const std::string& c : characters(disks)) out.push_back(c + ":");
    return out;
}

std::string disksOf(const std::vector<std::string>& entries) {
    std::string disks;
    for (const std::string& entry : entries)
        if (!entry.empty()) disks += entry.substr(0, characterLength(entry, 0));
    return disks;
}

int runDriveIndex(const std::vector<std::string>& entries, std::string_view runDrive) {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == runDrive) return int(i);
    return -1;
}

void applyConfiguration(AppState& state, platform::SettingsStore& store, UserPrompts& prompts,
                        OperationListener& listener, const ConfigValues& values) {
    const AppState before = state;
    // With no run drive chosen (the stored one is not a drive of this system and the user picked
    // none), the former value stays: the next start falls back to the work folder as before.
    if (values.runDrive) state.RunDrive = *values.runDrive;
    state.Editor = values.editor;
    state.KeepFiles = values.keep ? 1 : 0;
    state.Disks = values.disks;

    if (!SaveOptions(state, store)) warnNotSaved(prompts, store, "The configuration", "It is used until Kavrel ends.");

    if (SetAfterConfigurationChange(before, state).complete &&
        prompts.message("Keep existing disk image files?", "Configuration changes", Buttons::YesNo, Icon::Question,
                        1) == Answer::Yes) {
        listener.snapshotSetChanged(true);
        return;
    }
    DeleteSnapshotSet(state);
    listener.snapshotSetChanged(false);
}

// ---- The include/exclude files dialog ----

std::string loadFolder(std::string_view shownFolder, std::string_view chosenDrive) {
    if (startsWithRoot(shownFolder)) return std::string(shownFolder.substr(0, 3));
    if (!chosenDrive.empty()) return std::string(chosenDrive) + "\\";  // a folder under no drive
    return {};
}

std::optional<std::string> entryToAdd(int half, std::string_view filesPath, std::optional<std::string_view> selected,
                                      bool wholeFolder) {
    const bool folder = half == 1 && wholeFolder;
    if (!selected && !folder) return std::nullopt;
    std::string entry = AddBackslash(filesPath);
    if (!folder) entry += *selected;
    return half == 1 ? platform::storedPath(entry) : entry;
}

void addUsualNoise(ListControl& ignored, const AppState& state, UserPrompts& prompts, const char* title) {
    const NoiseEntries noise = NoiseOnWatchedDrives(state);
    for (const std::string& entry : noise.entries) addUnique(ignored, platform::storedPath(entry));
    if (noise.leftOut.empty()) return;
    std::string text = "Left out of the noise list, on no watched drive:";
    for (const std::string& path : noise.leftOut) text += " " + path;
    prompts.message(text, title, Buttons::Ok, Icon::Information);
}

std::optional<std::string> newWatchedEntry(std::string_view folder, const std::string& typed, std::string& why) {
    const auto whole = [](std::string_view text) {
        return text.size() >= 3 && platform::isAsciiLetter(text[0]) && text[1] == ':' && text[2] == '\\';
    };
    std::string path = typed;
    std::replace(path.begin(), path.end(), '/', '\\');
    if (path.find_first_not_of(' ') == std::string::npos) {
        why = "Type the name of the file to watch.";
        return std::nullopt;
    }
    std::string entry = whole(path) ? path : AddBackslash(folder) + path;
    if (!whole(entry)) {
        why = "The folder " + std::string(folder) + " is on no drive.";
        return std::nullopt;
    }
    entry[0] = platform::upperAscii(entry[0]);
    if (entry.back() == '\\' || platform::isFolder(entry)) {
        why = entry + " is a folder: a watched entry is a text file.";
        return std::nullopt;
    }
    for (std::size_t start = 3; start <= entry.size();) {
        const std::size_t end = std::min(entry.find('\\', start), entry.size());
        const std::string_view name = std::string_view(entry).substr(start, end - start);
        if (name.empty() || name == "." || name == "..") {
            why = entry + " is no path of a file: each of its names must be one (no empty, \".\" or \"..\").";
            return std::nullopt;
        }
        start = end + 1;
    }
    if (!platform::driveReady(entry[0])) {
        why = entry + " is on drive " + std::string(1, entry[0]) + ":, which is not ready.";
        return std::nullopt;
    }
    if (platform::attributes(entry) && !platform::isRegularFile(entry)) {
        why = entry + " is no regular file.";
        return std::nullopt;
    }
    return entry;
}

void applyFileLists(AppState& state, platform::SettingsStore& store, UserPrompts& prompts,
                    const std::vector<std::string>& watched, const std::vector<std::string>& ignored,
                    const std::vector<std::string>* newFiles) {
    if (newFiles) state.NewFiles = *newFiles;
    if (!SaveFileLists(state, store, watched, ignored))
        warnNotSaved(prompts, store, "The file lists", "They are used until Kavrel ends.");
}

// ---- The main window ----

void sayAfterSnapshot(UserPrompts& prompts, const OperationResult& result, bool stoppedToClose) {
    if (result.outcome == Outcome::Cancelled && !stoppedToClose)
        prompts.message(std::string("Before Setup was stopped; ") + texts::kStoppedSnapshot, texts::kSnapshotTitle,
                        Buttons::Ok, Icon::Information);
}

void sayAfterLog(UserPrompts& prompts, const AppState& state, const OperationResult& result, bool stoppedToClose) {
    sayRefusal(prompts, state, result.refusal);
    if (result.outcome == Outcome::Cancelled && !stoppedToClose)
        prompts.message(std::string("After Setup was stopped; ") + texts::kStoppedLog, texts::kLogTitle, Buttons::Ok,
                        Icon::Information);
}

std::string configurationWarning() {
    return std::string("WARNING: changes in configuration could") + CR + "invalidate existing disk image files.";
}

bool confirmConfiguration(UserPrompts& prompts, bool afterEnabled) {
    if (!afterEnabled) return true;
    return prompts.message(configurationWarning(), "", Buttons::OkCancel, Icon::Warning, 1) == Answer::Ok;
}

std::string programPath(std::string_view folder, std::string_view selectedName) {
    return AddBackslash(folder) + std::string(selectedName);
}

void startRunPanelProgram(Services& services, std::string_view folder, std::string_view selectedName,
                          const std::function<void()>& reread,
                          std::vector<std::shared_ptr<const StartedSetup>>* setups) {
    const std::string program = programPath(folder, selectedName);
    if (!FileExists(program)) {
        // Vanished since the list was read, or nothing selected: as Re-read.
        reread();
        return;
    }
    // The program is started in its own folder, never in whichever was current.
    const std::string where(folder);
    if (!platform::makeCurrent(where)) {
        services.prompts.message("The folder " + where + " cannot be opened.", "", Buttons::Ok, Icon::Warning);
        return;
    }
    if (setups) {
        if (auto started = services.processes.startSetup(program))
            setups->push_back(std::move(started));
        else
            services.prompts.message(texts::UnableToStart(program), "", Buttons::Ok, Icon::Warning);
        return;
    }
    if (!services.processes.startProgram(program))
        services.prompts.message(texts::UnableToStart(program), "", Buttons::Ok, Icon::Warning);
}

std::optional<ProcessTree> setupTree(const std::vector<std::shared_ptr<const StartedSetup>>& setups) {
    std::optional<ProcessTree> tree;
    for (const auto& setup : setups) {
        const auto root = setup->root();
        if (!root) continue;
        if (!tree)
            tree = ProcessTree{root->pid, root->start, 0};
        else
            tree->moreRoots.emplace_back(root->pid, root->start);
    }
    return tree;
}

namespace {

// The name is relative: it must address the log in the work folder, wherever a program start left
// the current folder. False, said, when the work folder cannot be made current.
bool workFolderCurrent(Services& services, const AppState& state) {
    if (platform::makeCurrent(state.WorkFolder)) return true;
    services.prompts.message(texts::WorkFolderUnreachable(state.WorkFolder), "", Buttons::Ok, Icon::Warning);
    return false;
}

void startEditor(Services& services, const AppState& state, const std::string& name) {
    if (!services.processes.startWithArgument(state.Editor, name))
        services.prompts.message(texts::UnableToStart(state.Editor), "", Buttons::Ok, Icon::Warning);
}

}  // namespace

std::string openLog(Services& services, const AppState& state, const std::string& name) {
    if (!workFolderCurrent(services, state)) return {};
    if (!state.LogsInEditor) return AddBackslash(state.WorkFolder) + name;
    startEditor(services, state, name);
    return {};
}

bool deleteLog(UserPrompts& prompts, const AppState& state, const std::string& name) {
    if (prompts.message("Delete " + name + "?", "", Buttons::YesNo, Icon::Question, 1) != Answer::Yes) return false;
    // A log that cannot be deleted is left; the list shows what is on the disk.
    (void)platform::deleteFile(AddBackslash(state.WorkFolder) + name);
    return true;
}

void restoreRegistry(UserPrompts& prompts, platform::SettingsStore& store) {
    const std::string question = texts::RestoreQuestion(texts::kStoreInWindows);
    if (prompts.message(question, "", Buttons::YesNo, Icon::Warning, 2) != Answer::Yes) return;
    // The running tool keeps the configuration it has; a refusal of the store is not reported.
    (void)RemoveAllSettings(store);
}

void sayRefusal(UserPrompts& prompts, const AppState& state, const Refusal& refusal) {
    if (refusal.kind == Refusal::Kind::IncompleteSet)
        prompts.message(texts::IncompleteSet(state.WorkFolder, "Before Setup", refusal.files), texts::kLogTitle,
                        Buttons::Ok, Icon::Warning);
}

}  // namespace kavrel::ui_model
