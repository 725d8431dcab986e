// SPDX-License-Identifier: GPL-3.0-or-later
// The records of folders beside a disk image: one folder path per line.
#include "image/unlisted_folders.h"

#include <algorithm>
#include "platform/file_system.h"

#include "platform/text_file.h"

namespace kavrel {

bool WriteFolderRecord(std::string_view recordName, const FolderList& folders, platform::TextWriter& record,
                       std::string* error) {
    if (!record.open(recordName, platform::TextWriter::Mode::Replace)) {
        if (error) *error = record.error();
        return false;
    }
    for (const std::string& folder : folders) record.writeLine(folder);
    if (record.failed()) {
        if (error) *error = record.error();
        record.abandon();
        return false;
    }
    return true;
}

std::optional<FolderList> ReadUnlistedRecord(std::string_view imageName, std::string* error) {
    const std::string name = UnlistedRecordName(imageName);
    FolderList folders;
    if (!platform::attributes(name)) return folders;  // no record: every folder was listed
    platform::TextReader reader;
    if (!reader.open(name, platform::Reach::OwnFile)) {
        if (error) *error = "Unable to open " + name + ": " + reader.error();
        return std::nullopt;
    }
    std::string line;
    while (reader.readLine(line))
        if (!line.empty()) folders.push_back(line);
    if (reader.failed()) {
        if (error) *error = "Unable to read " + name + ": " + reader.error();
        return std::nullopt;
    }
    return folders;
}

}  // namespace kavrel
