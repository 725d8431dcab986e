// SPDX-License-Identifier: GPL-3.0-or-later
// Binding and unbinding drives, checked and said alike for both front ends.
#include "core/drive_bindings.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/app_state.h"
#include "core/setting_rules.h"
#include "core/snapshot_set.h"
#include "platform/ascii.h"
#include "platform/drives.h"
#include "platform/name_mapping.h"
#include "platform/settings_store.h"

namespace kavrel {

namespace {

constexpr const char* kDrives = "Drives";

std::string drive(char letter) { return std::string(1, letter) + ":"; }

// Looks for the image only when the drive is in state.Disks: a file left from a drive that is no
// longer watched does not count.
bool imageOf(const AppState& state, char letter) {
    return WatchesDrive(state, letter) && FileExists(InWorkFolder(state, DiskImageName(letter)));
}

}  // namespace

// Both sides are upper-cased, so Disks "cd" watches 'D' as well as 'd'. An empty Disks watches
// nothing.
bool WatchesDrive(const AppState& state, char letter) {
    return std::any_of(state.Disks.begin(), state.Disks.end(),
                       [&](char c) { return platform::upperAscii(c) == platform::upperAscii(letter); });
}

// An empty result means the rule takes the binding; SetDriveBinding goes on to store only then.
// The text names the drive, the folder and what the rule allows.
std::string DriveBindingRefusal(char letter, const std::string& hostFolder) {
    // The binding's rule, as the drive map applies it when it is loaded.
    if (const auto problem = CheckSetting(kDrives, std::string(1, letter), hostFolder))
        return "cannot bind " + drive(letter) + " to " + hostFolder + ": " + problem->allowed + "; nothing was stored.";
    return {};
}

// Works in a fixed order: normalise, check, store, reload the drive map, then describe the result.
// A refusal or a failed write returns with done not set and the loaded map untouched.
DriveBindingChange SetDriveBinding(platform::SettingsStore& store, const AppState& state, char letter,
                                   std::string hostFolder) {
    DriveBindingChange change;
    letter = platform::upperAscii(letter);
    while (hostFolder.size() > 1 && hostFolder.back() == '/') hostFolder.pop_back();
    // Checked after the trailing slashes are gone, so the text checked is the text stored:
    // "/mnt/d//" becomes "/mnt/d", while "/" alone stays.
    change.refusal = DriveBindingRefusal(letter, hostFolder);
    if (!change.refusal.empty()) return change;

    std::vector<std::pair<std::string, std::string>> values;
    // The default binding stays what it was once another drive is bound.
    const bool keepDefault = store.keys(kDrives).empty() && letter != 'C';
    // Binding D in a store without drives writes C as "/" and D in one call. With any drive
    // already stored, or when C itself is being bound, only the given letter is written.
    if (keepDefault) values.emplace_back("C", "/");
    values.emplace_back(std::string(1, letter), hostFolder);
    if (!store.setValues(kDrives, values)) {
        change.refusal = "cannot store the drive " + std::string(1, letter) + ": " + store.error();
        return change;
    }
    change.done = true;
    if (keepDefault) change.said.push_back("C: / stays bound (it was the default while no drive was bound)");
    // The reload must come before the queries below: they take no store, so they answer from the
    // map loaded here.
    change.problems = platform::loadDriveMap(store);
    const bool ready = platform::driveReady(letter);
    change.said.push_back(drive(letter) + " " + hostFolder + " (" + (ready ? "ready" : "not ready") + ")");
    if (!ready)
        change.warnings.push_back(drive(letter) + " is not ready: " + hostFolder + " is missing or cannot be read.");
    // Folders are compared as text with the normalised hostFolder. Sharing a folder gives a
    // warning for each other drive and does not undo the binding.
    for (char other : platform::driveLetters())
        if (other != letter && platform::driveHostRoot(other) == hostFolder)
            change.warnings.push_back(drive(other) + " is bound to the same folder.");
    change.imageListedBefore = imageOf(state, letter);
    return change;
}

DriveBindingChange RemoveDriveBinding(platform::SettingsStore& store, const AppState& state, char letter) {
    DriveBindingChange change;
    letter = platform::upperAscii(letter);
    const std::string key(1, letter);
    if (!store.contains(kDrives, key)) {
        // With nothing stored, C is bound only by default, so there is no key to remove. That case
        // gets its own text and leaves notBound unset, unlike a letter that is simply not bound.
        if (store.keys(kDrives).empty() && letter == 'C')
            change.refusal = "C: is / by default while no drive is bound: bind the drives you want instead.";
        else {
            change.refusal = "drive " + drive(letter) + " is not bound.";
            change.notBound = true;
        }
        return change;
    }
    // The store finds keys whatever their letter case: "d" goes too.
    while (store.contains(kDrives, key)) {
        if (!store.removeKey(kDrives, key)) {
            change.refusal = "cannot remove the drive " + key + ": " + store.error();
            return change;
        }
    }
    change.done = true;
    change.said.push_back("Removed " + drive(letter));
    change.problems = platform::loadDriveMap(store);
    if (store.keys(kDrives).empty()) change.said.push_back("No drive is bound now: C: is / by default.");

    std::size_t onDrive = 0;
    // NewFiles is left out because its entries count only when they are in ScanFiles too, which is
    // counted here.
    for (const auto* list : {&state.ScanFiles, &state.IgnoreFolders, &state.IgnoreFiles})
        onDrive += static_cast<std::size_t>(std::count_if(
            list->begin(), list->end(), [&](const std::string& entry) { return platform::driveOf(entry) == letter; }));
    // Asked of the reloaded map, not assumed: removing the last binding, when it was C, leaves C
    // at "/" by default, so neither warning below applies.
    const bool unbound = !platform::driveHostRoot(letter);
    if (onDrive && unbound)
        change.warnings.push_back(std::to_string(onDrive) + (onDrive == 1 ? " entry" : " entries") +
                                  " of the watched files and the ignore list " + (onDrive == 1 ? "is" : "are") +
                                  " on " + drive(letter) + ", which is bound to no folder now.");
    if (WatchesDrive(state, letter) && unbound)
        change.warnings.push_back("drive " + drive(letter) + " is still watched (Options/Disks is \"" + state.Disks +
                                  "\"): Before Setup and After Setup will report it missing.");
    change.imageListedBefore = imageOf(state, letter);
    return change;
}

// Gives the path as passed in first, then its spelling on each other drive whose folder contains
// it. With C at "/" and D at "/mnt/d", "D:\src\a" also yields "C:\mnt\d\src\a".
std::vector<std::string> FormsOnDrives(const std::string& path) {
    std::vector<std::string> forms{path};
    const auto host = platform::hostPath(path);
    if (!host || host->empty() || (*host)[0] != '/') return forms;
    for (char letter : platform::driveLetters()) {
        if (letter == platform::driveOf(path)) continue;
        const auto root = platform::driveHostRoot(letter);
        if (!root) continue;
        std::string_view rest;
        // The root needs its own case, since the test below wants a '/' right after the folder,
        // and "/mnt" has 'm' after "/". That test keeps "/mnt/d" from matching "/mnt/data".
        if (*root == "/") {
            rest = std::string_view(*host).substr(1);
        } else if (host->compare(0, root->size(), *root) == 0 &&
                   (host->size() == root->size() || (*host)[root->size()] == '/')) {
            rest = std::string_view(*host).substr(root->size());
        } else {
            continue;
        }
        std::string form = std::string(1, letter) + ":\\";
        bool first = true;
        // Empty names are skipped, so the leading slash in "/src/a" adds nothing. The form already
        // ends in a backslash, hence no separator before the first name; a path equal to the
        // drive's folder stays "D:\".
        while (!rest.empty()) {
            const std::size_t slash = rest.find('/');
            const std::string_view name = rest.substr(0, slash);
            if (!name.empty()) {
                if (!first) form += '\\';
                platform::appendWindowsName(form, name);
                first = false;
            }
            if (slash == std::string_view::npos) break;
            rest.remove_prefix(slash + 1);
        }
        forms.push_back(form);
    }
    return forms;
}

std::vector<DriveRow> DriveRows(const AppState& state, const platform::SettingsStore& store) {
    // One answer for the whole table: the default applies only while no drive is stored, so every
    // row carries the same flag.
    const bool byDefault = platform::drivesAreBound() && store.keys(kDrives).empty();
    std::vector<DriveRow> rows;
    for (char letter : platform::driveLetters()) {
        DriveRow row;
        row.letter = letter;
        row.folder = platform::driveHostRoot(letter).value_or("");
        row.ready = platform::driveReady(letter);
        row.watched = WatchesDrive(state, letter);
        row.byDefault = byDefault;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace kavrel
