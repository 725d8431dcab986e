// SPDX-License-Identifier: GPL-3.0-or-later
// The drive bindings (the settings' "Drives" section) as kavrel-cli drive and the options dialog
// change them: one rule for what may be bound, what is stored and what is said of a change.
#pragma once

#include <string>
#include <vector>

namespace kavrel {

struct AppState;
namespace platform {
class SettingsStore;
}

// What a change of the bindings did, and what is to be said of it. The texts hold host folders as
// they are; a front end makes them printable.
struct DriveBindingChange {
    bool done = false;
    std::string refusal;                // why nothing was stored, when !done
    std::vector<std::string> said;      // what was stored, a line each ("D: /home (ready)")
    std::vector<std::string> problems;  // the drive map's problems once the change is stored
    std::vector<std::string> warnings;  // what the change means for the drives and the lists
    // A disk image of the drive in the work folder was listed from what the drive was bound to
    // before: the snapshot set no longer describes the drive.
    bool imageListedBefore = false;
    // The refusal is that the letter has no binding to remove: a front end may point to its list.
    bool notBound = false;
};

// Why hostFolder (absolute, normalised) cannot be bound to letter (A to Z): "cannot bind D: to
// /x: it is a file, not a folder; nothing was stored."; empty when it can be.
std::string DriveBindingRefusal(char letter, const std::string& hostFolder);

// Binds letter to hostFolder (absolute, normalised; a trailing "/" is taken off) and reloads the
// drive map. While no drive is bound, binding another letter than C stores C=/ with it, so that C:
// stays what it was.
[[nodiscard]] DriveBindingChange SetDriveBinding(platform::SettingsStore& store, const AppState& state, char letter,
                                                 std::string hostFolder);

// Removes the binding of letter (in whatever letter case it is stored) and reloads the drive map.
[[nodiscard]] DriveBindingChange RemoveDriveBinding(platform::SettingsStore& store, const AppState& state, char letter);

// One drive of the map as kavrel-cli drive list and the options dialog show it.
struct DriveRow {
    char letter = 0;
    std::string folder;  // the host folder it is bound to
    bool ready = false;  // the folder exists and can be read
    bool watched = false;
    bool byDefault = false;  // C: = / because no drive is bound
};
std::vector<DriveRow> DriveRows(const AppState& state, const platform::SettingsStore& store);

// The Windows forms of an absolute Windows-form path on every drive whose folder holds it, its own
// drive's form first: where drives are nested (C: "/", D: "/home"), the listing of each drive
// reaches the path.
std::vector<std::string> FormsOnDrives(const std::string& windowsPath);

// True when Options/Disks holds the letter (any letter case).
bool WatchesDrive(const AppState& state, char letter);

}  // namespace kavrel
