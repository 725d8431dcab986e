// SPDX-License-Identifier: GPL-3.0-or-later
// What a change of the configuration does to the snapshot set in the work folder: one rule, which
// the windows show as their question (keep the set or delete it) and kavrel-cli as warnings.
#pragma once

#include <string>
#include <vector>

namespace kavrel {

struct AppState;

struct SetAfterChange {
    // Why the set no longer stands for every file watched now.
    enum class Stale {
        No,                // it holds a copy of each file that it held one of before the change
        NumberedByPlaces,  // a set of an older version: its copies go by the places of the files then
        RecordUnreadable,  // its record of the copies cannot be read (error says why)
        FilesWithoutCopy,  // files watched now were not watched when it was taken (files, in order)
    };
    // After Setup can compare against the set (SnapshotsExist of the new state): it may be kept.
    bool complete = false;
    Stale stale = Stale::No;
    std::string error;
    std::vector<std::string> files;
};

// The set in now's work folder after the configuration went from before to now. The record of
// the copies says of which file each copy was taken, so a file no longer watched takes nothing
// from the set; a file watched anew has no copy, and After Setup refuses the set until Before
// Setup has run again.
SetAfterChange SetAfterConfigurationChange(const AppState& before, const AppState& now);

}  // namespace kavrel
