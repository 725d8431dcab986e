// SPDX-License-Identifier: GPL-3.0-or-later
// The records of folders beside a disk image: one folder path per line.
#include "image/unlisted_folders.h"

#include <algorithm>
#include "image/disk_image.h"
#include "platform/file_system.h"
#include "platform/text_file.h"

namespace kavrel {

// Keeps lists of folder paths as text records, one path a line, and reads them back. Writing ends
// with the record still open: the caller owns the writer and must commit it, while a failed write
// is abandoned here. Both readers take an absent record for an empty list and return nullopt for
// one that cannot be read. They differ in strictness: one accepts whatever lines are not empty,
// the other refuses the whole record at the first line of the wrong form, drive or order.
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
    // readLine returns false on an error as well as at the end; without this test a list read in
    // part would pass for the full one.
    if (reader.failed()) {
        if (error) *error = "Unable to read " + name + ": " + reader.error();
        return std::nullopt;
    }
    return folders;
}

namespace {

// A folder path as the scanner writes one below a root: "C:\", then names, each followed by "\".
bool isFolderBelowRoot(std::string_view path) {
    // The shortest path accepted has five characters, as "C:\A\"; the root "C:\" is refused. The
    // required last backslash also means that the find below always succeeds.
    if (path.size() < 5 || path[1] != ':' || path[2] != '\\' || path.back() != '\\') return false;
    if (!((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) return false;
    // For "C:\TMP\" the name runs from 3 to 6, then from becomes 7, the size, and the loop ends. A
    // doubled backslash gives an empty name and is refused.
    for (std::size_t from = 3; from < path.size();) {
        const std::size_t end = path.find('\\', from);
        const std::string_view name = path.substr(from, end - from);
        if (name.empty() || name == "." || name == "..") return false;
        for (const char c : name)
            if (static_cast<unsigned char>(c) < 0x20 || c == '/' || c == '\xFF') return false;
        from = end + 1;
    }
    return true;
}

}  // namespace

std::optional<FolderList> ReadSkippedRecord(std::string_view imageName, std::string* error) {
    const std::string name = SkippedRecordName(imageName);
    FolderList folders;
    if (!platform::attributes(name)) return folders;  // no record: nothing was skipped
    platform::TextReader reader;
    if (!reader.open(name, platform::Reach::OwnFile)) {
        if (error) *error = "Unable to open " + name + ": " + reader.error();
        return std::nullopt;
    }
    std::string line;
    for (std::size_t number = 1; reader.readLine(line); ++number) {
        const bool sameDrive = folders.empty() || line.compare(0, 3, folders.front(), 0, 3) == 0;
        // The form is checked first, so only well-formed paths are compared. The order is strict:
        // a repeated folder is damage too, and so is a blank line.
        if (!isFolderBelowRoot(line) || !sameDrive ||
            (!folders.empty() && compareFolderPaths(folders.back(), line) >= 0)) {
            if (error)
                *error = "The record " + name + " is damaged: line " + std::to_string(number) +
                         " is no folder the scanner skips.";
            return std::nullopt;
        }
        folders.push_back(line);
    }
    if (reader.failed()) {
        if (error) *error = "Unable to read " + name + ": " + reader.error();
        return std::nullopt;
    }
    return folders;
}

}  // namespace kavrel
