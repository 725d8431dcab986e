// SPDX-License-Identifier: GPL-3.0-or-later
// The texts that the windows and kavrel-cli both show: the titles and prompts of the operations
// and the questions and messages that both front ends ask or give.
#pragma once

#include <string>
#include <string_view>

namespace kavrel::texts {

// The titles of the operations' message boxes, and the name prompt of After Setup.
inline constexpr const char* kSnapshotTitle = "Saving disk images";
inline constexpr const char* kCopyTitle = "Making copy of a file";
inline constexpr const char* kLogTitle = "Making Logfile";
inline constexpr const char* kNamePrompt = "Type the name - without extension - to save the Logfile with:";
inline constexpr const char* kNameTitle = "Save Logfile as...";

// Where things stand after a stop within a listing (kavrel-cli's interrupt line, the windows'
// Stop), for Before Setup and After Setup.
inline constexpr const char* kStoppedSnapshot = "the disk image being written was discarded.";
inline constexpr const char* kStoppedLog = "no log was written and the snapshot set is unchanged.";

// Where the settings are kept, as the windows name it: the registry that the settings file stands
// for. kavrel-cli names the store itself (platform::SettingsStore::storeName()).
inline constexpr const char* kStoreInWindows = "Windows Registry";

// The question of "Restore Registry..." and of kavrel-cli reset, the store named as storeName.
inline std::string RestoreQuestion(std::string_view storeName) {
    return "Do you want to remove the settings saved by this program in the " + std::string(storeName) +
           "? If you do so, you lost what is specified in the configuration menu.";
}

// The start of the message that After Setup wrote its log, name as the front end shows it.
inline std::string LogfileSavedAs(std::string_view name) { return "Logfile saved as " + std::string(name); }

// A program (the editor, a program of the Run panel) could not be started.
inline std::string UnableToStart(std::string_view program) { return "Unable to start " + std::string(program) + "."; }

// A program that was to open a file (the editor, the file manager) ended with a failure at once.
inline std::string UnableToOpen(std::string_view file, std::string_view program, int exitStatus) {
    return "Unable to open " + std::string(file) + " with " + std::string(program) + " (exit status " +
           std::to_string(exitStatus) + ").";
}

// A folder that the names of an operation or a command are relative to cannot be made current.
inline std::string WorkFolderUnreachable(std::string_view folder) {
    return "The working folder " + std::string(folder) + " cannot be opened.";
}

}  // namespace kavrel::texts
