// SPDX-License-Identifier: GPL-3.0-or-later
// The record kept beside a disk image of the folders whose entries could not be listed (no
// permission, gone, an I/O error): their sections in the image are empty or cut short, so their
// contents must not be taken as created or removed. The image itself keeps its format. The record
// of the mount points that were not entered has the same form.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/snapshot_set.h"

namespace kavrel {

namespace platform {
class TextWriter;
}

// Folder paths ("C:\ROOT\"), in the order the scanner met them.
using FolderList = std::vector<std::string>;

// Opens the record recordName (UnlistedRecordName or MountsRecordName of an image) for writing and
// writes folders into it, one a line; commit() puts it in place. False (error filled) when it could
// not be written. Only called with folders to record.
[[nodiscard]] bool WriteFolderRecord(std::string_view recordName, const FolderList& folders,
                                     platform::TextWriter& record, std::string* error);

// The folders recorded beside imageName: empty when there is no record. nullopt when a record
// exists but cannot be read (error filled).
[[nodiscard]] std::optional<FolderList> ReadUnlistedRecord(std::string_view imageName, std::string* error = nullptr);

// The folders recorded as skipped beside imageName (SkippedRecordName): empty when there is no
// record. Each line is checked to be what the scanner writes: a folder below the root of one drive
// ("C:\TMP"), each after the one before in the order of the image. nullopt when the record cannot be
// read or is damaged (error filled, naming it).
[[nodiscard]] std::optional<FolderList> ReadSkippedRecord(std::string_view imageName, std::string* error = nullptr);

}  // namespace kavrel
