// SPDX-License-Identifier: GPL-3.0-or-later
// Drive letters bound to host folders, Windows-form paths ("C:\DIR\FILE") and their host paths, and
// the current folder of each drive. Process-wide state, as on Windows.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel::platform {

class SettingsStore;

// Why KEY=VALUE cannot be an entry of the "Drives" section, alike when the map is loaded and when
// an entry is stored: the key is not one letter A to Z, the value is no absolute folder, or it
// names something that is there and is no folder (a file, a pipe, a device; links followed). A
// folder that is missing is no fault: its drive is not ready. Where the drives are the system's
// own, which nothing binds, no entry has a fault.
enum class BindingFault { None, NotALetter, NotAbsolute, NotAFolder };
BindingFault driveBindingFault(std::string_view key, std::string_view value);

// Reads the bindings from the store's "Drives" section (key = letter, value = absolute host
// folder); only a section without any entry gives the map C: -> "/". An entry with a
// driveBindingFault, and two entries of one letter in different case, are left out of the map and
// returned as problems, one text each, naming the entries. Resets every drive's
// current folder to its root, except the one the host current folder lies on.
std::vector<std::string> loadDriveMap(const SettingsStore& store);

// True where drives are letters bound to host folders by the "Drives" section (Linux); false where
// they are the system's own (Windows), which nothing binds.
bool drivesAreBound();

// The problems of the last loadDriveMap (none after setDriveMap): while there are any, no
// operation may trust the map.
const std::vector<std::string>& driveMapProblems();

// Replaces the map directly (letters upper-cased; host roots absolute). Empty: C: -> "/".
void setDriveMap(const std::map<char, std::string>& bindings);

// The letters of the map in letter order ("CD").
std::string driveLetters();

// The host folder a drive is bound to; nullopt for a letter that is not in the map.
std::optional<std::string> driveHostRoot(char letter);

// True when the letter is in the map and its folder exists and can be read.
bool driveReady(char letter);

// True when a host folder exists and can be read: what a drive bound to it would be.
bool hostFolderReady(const std::string& hostFolder);

// Host path of a Windows-form path. "L:\A\B" -> root(L)/A/B; "L:" or "L:rest" -> resolved against
// drive L's current folder; a relative name ("C.~kv", "sub\x.txt") -> a relative host path, resolved
// by the system against the process's current folder; "\\localhost\..." (a host folder under no
// drive) -> "/..."; "\X" -> X on the current drive. ".." climbs within an absolute path but never
// above the drive's root. nullopt when the drive is not in the map, and for another host's path.
std::optional<std::string> hostPath(std::string_view windowsPath);

// Windows form of an absolute host path: the drive whose root is the longest prefix, then the rest
// mapped name by name. A path under no drive becomes "\\localhost\" + its mapped components.
std::string windowsPath(std::string_view absoluteHostPath);

// The absolute Windows form of a path: a drive-relative one ("C:SUB", "SUB", "\SUB") completed by
// the current folder, "." and ".." resolved, no trailing "\" except at a drive root. nullopt for a
// drive that is not in the map or another host's path. The file system is not consulted.
std::optional<std::string> fullPath(std::string_view windowsPath);

// The process's current folder in Windows form (no trailing "\" except at a drive root). A host
// current folder under no drive (the tool was started there) is given as "\\localhost\" + its
// mapped components, which every function here accepts and maps back.
std::string currentFolder();

// False when the host's current folder no longer exists (it was removed while the process stood
// in it): currentFolder() then gives only the last folder known, or none.
bool currentFolderExists();

// The current folder of one drive ("D:\" until the process makes another folder of it current).
std::optional<std::string> currentFolderOf(char letter);

// Makes the drive current: the process's current folder becomes that drive's current folder.
// False when the drive is not in the map or not ready.
[[nodiscard]] bool changeDrive(char letter);

// Makes the folder the current folder of its drive, and the process's current folder when its
// drive is the current drive (or it lies under no drive). False when it is not a folder.
[[nodiscard]] bool changeFolder(std::string_view windowsFolder);

// changeDrive(drive of folder) then changeFolder(folder): what every operation does first.
[[nodiscard]] bool makeCurrent(std::string_view windowsFolder);

// The drive letter of an absolute Windows-form path ('C' for "C:\X"), or 0.
char driveOf(std::string_view windowsPath);

}  // namespace kavrel::platform
