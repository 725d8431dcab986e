// SPDX-License-Identifier: GPL-3.0-or-later
// The values each stored setting may hold: one rule per setting that the program reads, applied
// where the settings are loaded and by kavrel-cli set.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavrel {

// A stored value that the program cannot use.
struct SettingProblem {
    std::string section, key;  // as the rule spells them ("Options", "KeepFiles")
    std::string value;         // the value as it stands
    std::string allowed;       // what the setting may hold, as a clause: "it must be 0 (...) or 1 (...)"
    // False where the default serves as well (the threads, the Run panel's drive): it is taken and
    // the operations run. True where a default could list, log or delete other than what was meant.
    bool blocksOperations = true;

    // "Options/KeepFiles is "yes", which Kavrel cannot use: it must be 0 (...) or 1 (...)."
    std::string text() const;
};

// The problem of value as section/key, names matched without regard to letter case; nullopt when
// the program can use it, or reads no such setting (Options/Editor and the entries of the lists
// take any text). A binding of the "Drives" section is checked by the drive map's own rule.
std::optional<SettingProblem> CheckSetting(std::string_view section, std::string_view key, std::string_view value);

// At most kMaxScanThreads: more list no faster, and what each thread keeps for itself would take
// the room of the listings waiting to be written.
inline constexpr unsigned kMaxScanThreads = 64;

// The number of threads an Options/Threads text asks for: 0 (the default) for an empty text, 1 to
// kMaxScanThreads for that number, nullopt for anything else.
std::optional<unsigned> ScanThreadsSetting(std::string_view text);

// Options/Viewer: true for "editor" (the windows open logs in the editor), false for "viewer" (in the
// change viewer), any letter case, blanks around; nullopt for anything else.
std::optional<bool> LogsInEditorSetting(std::string_view text);

// Options/HiddenFolders: true for "skip", false for "enter" (any letter case, blanks around),
// nullopt for anything else.
std::optional<bool> SkipDotFoldersSetting(std::string_view text);

}  // namespace kavrel
