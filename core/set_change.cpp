// SPDX-License-Identifier: GPL-3.0-or-later
// What a change of the configuration does to the snapshot set.
#include "core/set_change.h"

#include <algorithm>

#include "core/app_state.h"
#include "core/snapshot_set.h"

namespace kavrel {

// Gives two separate answers about the set: whether the images and copies that the new state needs
// are there, and whether the record of the copies accounts for its watched files. The record's
// state picks the case; only a readable record leads to a comparison file by file.
SetAfterChange SetAfterConfigurationChange(const AppState& before, const AppState& now) {
    SetAfterChange change;
    change.complete = SnapshotsExist(now);
    const CopiesRecord record = ReadCopiesRecord(now);
    switch (record.state) {
    case CopiesRecord::State::Absent:
        // A state that watches nothing passes SnapshotsExist without any file, so WatchesNothing
        // keeps it from counting as an old set.
        if ((SnapshotsExist(before) && !WatchesNothing(before)) || FileExists(InWorkFolder(before, CopyName(1))))
            change.stale = SetAfterChange::Stale::NumberedByPlaces;
        return change;
    case CopiesRecord::State::Unreadable:
        change.stale = SetAfterChange::Stale::RecordUnreadable;
        change.error = record.error;
        return change;
    case CopiesRecord::State::Read: break;
    }
    // A file watched before as well is not reported, even when the record lacks it.
    for (const std::string& path : now.ScanFiles)
        if (!record.find(path) &&
            std::find(before.ScanFiles.begin(), before.ScanFiles.end(), path) == before.ScanFiles.end())
            change.files.push_back(path);
    if (!change.files.empty()) change.stale = SetAfterChange::Stale::FilesWithoutCopy;
    return change;
}

}  // namespace kavrel
