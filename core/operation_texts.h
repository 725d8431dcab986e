// SPDX-License-Identifier: GPL-3.0-or-later
// The messages and questions of Before Setup and After Setup, step by step, and the refusals that
// each front end words itself. A CR breaks a line, as in a message box.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/snapshot_set.h"
#include "core/strings.h"

namespace kavrel::texts {

inline std::string letterDrive(char letter) { return std::string(1, letter) + ":"; }

// "1 folder", "3 folders".
inline std::string FolderCount(std::size_t n) { return n == 1 ? "1 folder" : std::to_string(n) + " folders"; }

// --- Both operations ---

// Why a drive was neither listed nor compared when its folder is not there or cannot be read.
inline std::string DriveNotReady(char letter) { return "The drive " + letterDrive(letter) + " is not ready."; }

inline std::string UsesNotWritten() {
    return std::string("The record of the snapshot set ") + kUsesRecordName + " could not be written.";
}

// --- Before Setup ---

inline constexpr const char* kReplaceImages = "Disk image files already exist. Replace?";
inline constexpr const char* kSetUnchanged =
    "No disk image file or copy was replaced: the former snapshot set is unchanged.";

inline std::string ImageNotWritten(std::string_view image, char letter) {
    return "Disk image file " + std::string(image) + " of drive " + letterDrive(letter) + " could not be written.";
}
inline std::string CopyNotMade(std::string_view path, std::string_view copy) {
    return "File " + std::string(path) + " could not be copied to " + std::string(copy) + ".";
}
// A watched file that is missing keeps the copy an earlier run took, under its number now.
inline std::string KeptCopyNotMade(std::string_view kept, std::string_view path, std::string_view copy) {
    return "The copy " + std::string(kept) + " of " + std::string(path) + " could not be copied to " +
           std::string(copy) + ".";
}
inline std::string CopiesRecordNotWritten() {
    return std::string("The record of the copies ") + kCopiesRecordName + " could not be written.";
}
inline std::string ZoneRecordNotWritten(std::string_view record, char letter) {
    return "The time zone record " + std::string(record) + " of drive " + letterDrive(letter) +
           " could not be written.";
}
inline std::string WatchedFileNotFound(std::string_view path) { return "File " + std::string(path) + " not found."; }
inline std::string FoldersNotListed(const std::vector<std::string>& folders, char letter) {
    return FolderCount(folders.size()) + " of drive " + letterDrive(letter) +
           " could not be listed: " + FirstFolders(folders) + ".\r" +
           "Their contents are not in the disk image, and After Setup cannot compare them.";
}
inline constexpr const char* kSetNotPutInPlace = "The snapshot set could not be put in place.";
inline constexpr const char* kSetFinishedLater = "It is finished at the next operation, or After Setup refuses it.";

// --- After Setup ---

// After Setup refused the set: the images or copies that the configuration calls for are not all
// there. before says how a snapshot set is taken in the front end ("Before Setup"); files are the
// watched files that the set holds no copy of, the first three named.
inline std::string IncompleteSet(std::string_view workFolder, std::string_view before,
                                 const std::vector<std::string>& files) {
    std::string text =
        "The snapshot set in " + AddBackslash(workFolder) + " is incomplete: run " + std::string(before) + " first.";
    if (!files.empty()) text += "\rIt holds no copy of " + FirstFolders(files) + ".";
    return text;
}
inline std::string SetCannotBeOrdered(std::string_view workFolder) {
    return "The snapshot set in " + AddBackslash(workFolder) + " was being replaced and cannot be put in order (" +
           kCommitRecordName + " stays). Run Before Setup again.";
}
inline std::string ReplaceLogQuestion(std::string_view logPath) {
    return std::string(logPath) + "\rThis file already exists.\r\rReplace existing file?";
}
inline constexpr const char* kImagesKept = "The disk image files are kept.";
inline std::string ImageNotFound(std::string_view image) {
    return "Disk image file " + std::string(image) + " not found.";
}
// Options/Attributes is 1 and the image of a drive was written without its record of attributes.
inline std::string AttributesNotRecorded(std::string_view image) {
    return "The disk image " + std::string(image) +
           " was written without a record of permissions, owners and link targets (Options/Attributes was 0 at "
           "Before Setup): its drive is compared by lengths and times alone. Run Before Setup again to compare them.";
}
inline std::string DriveChangesMissing(std::string_view drive) {
    return "The changes of drive " + std::string(drive) + " are missing from the log.";
}
// The zone of the stored image is not the one in force now.
inline std::string ZoneNote(std::string_view before, std::string_view now) {
    return (before == now ? "The rules of the time zone " + std::string(before) + " have changed since Before Setup."
                          : "The time zone is " + std::string(now) + " now; at Before Setup it was " +
                                std::string(before) + ".") +
           "\rThe times of the files are compared as " + std::string(before) +
           " gave them, so that none is taken for modified for it.";
}
inline std::string DriveNotListed(std::string_view drive) {
    return "Drive " + std::string(drive) + " could not be listed into " + kTempImageName + ".";
}
inline std::string DriveNotCompared(std::string_view drive) {
    return "Drive " + std::string(drive) + " was not compared and no log was written.";
}
inline std::string ImageNotCompared(std::string_view image) {
    return "Disk image file " + std::string(image) + " could not be compared with " + kTempImageName + ".";
}
inline std::string ContentsNotCompared(const std::vector<std::string>& folders, std::string_view drive) {
    return "The contents of " + FolderCount(folders.size()) + " of drive " + std::string(drive) +
           " were not compared, as they could not be listed: " + FirstFolders(folders) + ".\rThe log names them all.";
}
inline std::string WatchedFileNotCompared(std::string_view path, std::string_view reason) {
    return "The watched file " + std::string(path) + " was not compared: " + std::string(reason);
}
inline std::string UsesRecordDamaged(std::string_view error) {
    return std::string("The record ") + kUsesRecordName +
           " of the snapshot set is damaged and was ignored: " + std::string(error);
}
inline constexpr const char* kUseNotRecorded = "A later After Setup is not told that this log used the set.";
inline std::string LogNotWritten(std::string_view name) {
    return "Logfile " + std::string(name) + " could not be written.";
}
inline std::string FormerLogUnchanged(std::string_view name) {
    return "The former file " + std::string(name) + " is unchanged.";
}
inline constexpr const char* kReadItNow = "; do you want to read it now?";

}  // namespace kavrel::texts
