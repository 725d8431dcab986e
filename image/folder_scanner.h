// SPDX-License-Identifier: GPL-3.0-or-later
// The folder scanner: walks one drive and writes its disk image, streaming, one section per folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/interfaces.h"
#include "core/setting_rules.h"
#include "image/listing_rules.h"
#include "image/unlisted_folders.h"

namespace kavrel {

struct ScanResult {
    bool ok = false;
    bool written = false;    // false when root was no drive root and nothing was written
    bool cancelled = false;  // the walk was stopped (ProgressWindow::stopRequested); !ok
    std::string error;       // the reason, when !ok
    // The folders whose entries could not be listed (their sections are empty or cut short), in
    // the order of the image. They are also recorded beside the image (UnlistedRecordName).
    FolderList unlisted;
    // The mount points (another file system, or a bind of a folder) that were listed in their
    // folders and not entered, their sections empty, in the order of the image. They are also
    // recorded beside the image (MountsRecordName).
    FolderList mountPoints;
    // The folders skipped by ScanOptions::skipFolders: listed in their folders, not read, their
    // sections empty, in the order of the image. Also recorded beside the image (SkippedRecordName).
    FolderList skipped;
    // The path of the working folder as its section heads it (ScanOptions::ownFolder, found by
    // its identity), when the walk came to it; empty when it did not.
    std::string ownFolder;
};

// Writes the image of the tree under root ("C:\") into imageName (relative to the current folder or
// absolute). Shows the progress window and the hourglass for the span of the walk. The image is
// written under a temporary name and renamed into place when complete; on failure nothing stands
// under imageName that was not there before, and the former image is untouched. The records of the
// folders that could not be listed and of the mount points are put beside it, and a former record
// removed when there is nothing to record.
// A root whose characters 2 and 3 are not ":\" writes nothing (ok, !written). options say which
// dot-folders and own files are left out.
[[nodiscard]] ScanResult WriteDiskImage(std::string_view root, std::string_view imageName, ProgressWindow& progress,
                                        MousePointer& pointer, const ScanOptions& options = {});

// The threads a scan lists folders on by default: one per core, up to kDefaultScanThreadCap. As
// measured on 15 cores, one thread a core lists fastest with a warm cache and far faster than 8
// with a cold one; more threads than cores gain nothing warm, and past 16 the writer on its one
// thread sets the pace.
inline constexpr unsigned kDefaultScanThreadCap = 16;
// At most kMaxScanThreads (core/setting_rules.h, beside the rule of Options/Threads).
unsigned DefaultScanThreads();

}  // namespace kavrel
