// SPDX-License-Identifier: GPL-3.0-or-later
// The files that "Before Setup" leaves in the working folder, their names, and small file tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/paths.h"

namespace kavrel {

struct AppState;

inline constexpr const char* kTempImageName = "Disktmp.~kv";
inline constexpr const char* kSnapshotPattern = "*.~kv";

std::string DiskImageName(char drive);  // "C.~kv"
std::string CopyName(std::size_t n);    // "3.~kv" for the n-th watched file (1-based)

// The record beside a disk image of the folders that could not be listed into it
// ("C.~kv" -> "C.unlisted.~kv"; a name not ending in ".~kv" gets ".unlisted" appended).
std::string UnlistedRecordName(std::string_view imageName);

// The record beside a disk image of the mount points that were listed in their folders and not
// entered ("C.~kv" -> "C.mounts.~kv"; a name not ending in ".~kv" gets ".mounts" appended).
std::string MountsRecordName(std::string_view imageName);

// The record beside a disk image of the folders that were skipped (Options/SkipIgnored), in the form
// of the record of unlisted folders ("C.~kv" -> "C.skipped.~kv").
std::string SkippedRecordName(std::string_view imageName);

// The record beside a disk image of every entry's attributes, with Options/Attributes 1
// ("C.~kv" -> "C.attrs.~kv"; a name not ending in ".~kv" gets ".attrs" appended).
std::string AttributesRecordName(std::string_view imageName);

// The fresh image of After Setup and the records the scanner puts beside it, as names in the work
// folder: what After Setup deletes when done and what a run cut off leaves.
std::vector<std::string> TempImageNames();

// The record beside a disk image of the time zone its times are in ("C.~kv" -> "C.zone.~kv"; a
// name not ending in ".~kv" gets ".zone" appended).
std::string ZoneRecordName(std::string_view imageName);

// The record beside the copies of which watched file each copy was taken, one line per watched
// file of that Before Setup: the copy's number, a blank, the path ("0" for a file that was not
// found and has no copy). A set without one, written by an older version, has its copies numbered
// by the places of the watched files.
inline constexpr const char* kCopiesRecordName = "Copies.~kv";

// The record of when the set was taken and which logs were written against it (core/set_uses.h).
inline constexpr const char* kUsesRecordName = "Uses.~kv";

// The journal of the recorder (Options/Record), written by kavrel-record from Before Setup until
// After Setup stops it (log/journal.h).
inline constexpr const char* kJournalName = "Journal.~kv";

struct CopiesRecord {
    enum class State { Absent, Read, Unreadable };
    struct Entry {
        std::size_t number = 0;  // 0: no copy
        std::string path;
    };
    State state = State::Absent;
    std::string error;  // Unreadable: why
    std::vector<Entry> entries;

    // The entry of path (the first, for a path watched twice); null when it was not watched.
    const Entry* find(std::string_view path) const;
};

// The record of the work folder's set, or of the file name given (relative to the work folder).
CopiesRecord ReadCopiesRecord(const AppState& state, std::string_view name = kCopiesRecordName);
// Writes the record under name, relative to the work folder, whole or not at all.
[[nodiscard]] bool WriteCopiesRecord(const AppState& state, std::string_view name,
                                     const std::vector<CopiesRecord::Entry>& entries, std::string* error);

// The number of the copy that the watched file at place n (1-based) of ScanFiles is compared with:
// the copy the record says was taken of its path, 0 when it has none (not found at Before Setup,
// not watched then, or the record cannot be read); n itself for a set without a record.
std::size_t CopyNumberFor(const CopiesRecord& record, const AppState& state, std::size_t n);

// True when path is in the state's NewFiles: it is watched even while it does not exist.
bool WatchedAsNew(const AppState& state, std::string_view path);

// True when the watched file at place n (1-based) of ScanFiles is one of NewFiles that the record
// names with no copy: it was absent at Before Setup, and is compared with an empty copy.
bool RecordedAbsent(const CopiesRecord& record, const AppState& state, std::size_t n);

// A set is replaced whole or not at all. Before Setup writes every file of the new set under its
// staged name ("C.~kv" -> "new-C.~kv"); CommitStagedSet then puts them all in place through a
// commit record, which RecoverSnapshotSet finishes when the commit was cut off.
std::string StagedName(std::string_view name);
inline constexpr const char* kCommitRecordName = "Commit.~kv";

// Every name that the snapshot set uses in the work folder, as masks: disk images, copies and their
// record, the record of the set's uses, the temporary image, the records beside images, a set being
// written and its commit record (all "*.~kv"), and the hidden files that their writes go through
// (".C.~kv.XXXXXX.part~").
std::vector<std::string> SnapshotSetMasks();

// True when name is exactly one of the names that a file of a committed set goes by: a disk image
// ("C.~kv", drive letters A to Z), the records beside one ("C.unlisted.~kv", "C.mounts.~kv",
// "C.zone.~kv"), a copy ("12.~kv"), the record of the copies, the record of the set's uses, the
// journal. No
// other name (a path, a staged or temporary name, another letter case) is one.
bool IsSetFileName(std::string_view name);

// Kavrel acts only on files of its own in the work folder: when entries under the names it uses
// there (SnapshotSetMasks and the hidden files of logs being written) are links, or belong to
// another user, the message that names them and says that nothing was read, replaced or deleted;
// empty when there are none (or the folder cannot be listed, which the operation then meets).
std::string ForeignFilesMessage(const AppState& state);

// True when the length of the named file can be read: false for a missing file, a folder, a
// drive that is not ready.
bool FileExists(std::string_view path);

// True when the state watches no drive and no file: its snapshot set is empty (and SnapshotsExist is
// true with nothing there), and has no record of its own.
bool WatchesNothing(const AppState& state);

// True when every disk image and copy that the state calls for is a regular file (links followed)
// in its WorkFolder: the copy of each watched file is the one CopyNumberFor names, so a file no
// longer watched is no longer called for, and one watched since the set was taken has none.
bool SnapshotsExist(const AppState& state);

// The watched files that the set holds no copy for (the test of SnapshotsExist), in their order.
std::vector<std::string> WatchedFilesWithoutCopy(const AppState& state);

// Deletes every "*.~kv" file of the work folder; errors ignored.
void DeleteSnapshotSet(const AppState& state);

// Deletes what an operation cut off by a crash, a kill or a power cut left in the work folder: the
// hidden temporary files of images, copies and logs (".C.~kv.XXXXXX.part~"), the temporary image
// and the records beside it; errors ignored. Only safe while no other operation writes in the folder. Returns the
// number deleted.
int DeleteLeftovers(const AppState& state);

// Puts the staged files in place as one set: staged are final names whose staged files exist
// (each replaces the file of its final name), removed are final names to delete; every one a name
// of the set (IsSetFileName), or nothing is done but discarding the staged files. The commit record
// is made durable first; once it stands the set counts as replaced, and a commit cut off after it
// is finished by RecoverSnapshotSet. False (error filled) when the record could not be written: the
// staged files are then discarded and the former set is untouched; or when a staged file could not
// be put in place: the record then stands, for RecoverSnapshotSet to finish or for After Setup to
// refuse the set.
[[nodiscard]] bool CommitStagedSet(const AppState& state, const std::vector<std::string>& staged,
                                   const std::vector<std::string>& removed, std::string* error);

// Deletes every staged file ("new-*.~kv"); errors ignored.
void DiscardStagedSet(const AppState& state);

struct SetRecovery {
    bool recordStands = false;  // a commit record still stands: the set could not be put in order
    // Not empty when the record was refused, which nothing of it is carried out for: a line that
    // is not "R NAME" or "D NAME" of a name of the set (IsSetFileName), or a file it names (or the
    // record itself) that is no file of Kavrel's own. The message says which and what to do.
    std::string refusal;
};

// Before the set is used: finishes a commit that was cut off (its record stands), or else deletes
// staged files that a Before Setup cut off before its commit left. Every line of the record is
// checked before any is carried out. Errors ignored; only safe while no other operation writes in
// the folder.
[[nodiscard]] SetRecovery RecoverSnapshotSet(const AppState& state);

}  // namespace kavrel
