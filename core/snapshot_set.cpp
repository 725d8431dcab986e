// SPDX-License-Identifier: GPL-3.0-or-later
// The snapshot set in the work folder: its names, the test for a complete set, its deletion.
#include "core/snapshot_set.h"

#include "core/app_state.h"
#include "platform/drives.h"
#include "platform/file_system.h"
#include "platform/forced_stop.h"
#include "platform/text_file.h"

namespace kavrel {

std::string DiskImageName(char drive) { return std::string(1, drive) + ".~kv"; }

std::string CopyName(std::size_t n) { return std::to_string(n) + ".~kv"; }

namespace {
constexpr std::string_view kImageEnd = ".~kv";
constexpr std::string_view kStagedStart = "new-";
}  // namespace

namespace {

// "C.~kv" -> "C" + kind + ".~kv"; any other name gets kind appended.
std::string recordBeside(std::string_view imageName, std::string_view kind) {
    if (imageName.size() >= kImageEnd.size() && imageName.substr(imageName.size() - kImageEnd.size()) == kImageEnd)
        return std::string(imageName.substr(0, imageName.size() - kImageEnd.size())) + std::string(kind) +
               std::string(kImageEnd);
    return std::string(imageName) + std::string(kind);
}

}  // namespace

std::string UnlistedRecordName(std::string_view imageName) { return recordBeside(imageName, ".unlisted"); }

std::string MountsRecordName(std::string_view imageName) { return recordBeside(imageName, ".mounts"); }

std::string ZoneRecordName(std::string_view imageName) { return recordBeside(imageName, ".zone"); }

std::string StagedName(std::string_view name) { return std::string(kStagedStart) + std::string(name); }

std::vector<std::string> SnapshotSetMasks() {
    return {kSnapshotPattern, platform::temporaryFileMask(kSnapshotPattern)};
}

bool FileExists(std::string_view path) {
    // fileLength has no answer for a folder, a missing entry or a drive that is not ready.
    return !path.empty() && platform::fileLength(path).has_value();
}

const CopiesRecord::Entry* CopiesRecord::find(std::string_view path) const {
    for (const Entry& entry : entries)
        if (entry.path == path) return &entry;
    return nullptr;
}

CopiesRecord ReadCopiesRecord(const AppState& state, std::string_view name) {
    CopiesRecord record;
    const std::string path = InWorkFolder(state, name);
    if (!platform::attributes(path)) return record;  // a set of an older version
    record.state = CopiesRecord::State::Unreadable;
    platform::TextReader reader;
    if (!reader.open(path)) {
        record.error = "Unable to open " + std::string(name) + ": " + reader.error();
        return record;
    }
    std::string line;
    while (reader.readLine(line)) {
        // "12 C:\ETC\X.INI": digits, one blank, the path.
        const std::size_t blank = line.find(' ');
        const bool digits = blank != std::string::npos && blank > 0 && blank <= 5 &&
                            line.find_first_not_of("0123456789") == blank;
        if (!digits) {
            record.error = std::string(name) + " holds a line that is not a copy's number and path.";
            record.entries.clear();
            return record;
        }
        record.entries.push_back({static_cast<std::size_t>(std::stoul(line.substr(0, blank))), line.substr(blank + 1)});
    }
    if (reader.failed()) {
        record.error = "Unable to read " + std::string(name) + ": " + reader.error();
        record.entries.clear();
        return record;
    }
    record.state = CopiesRecord::State::Read;
    return record;
}

bool WriteCopiesRecord(const AppState& state, std::string_view name, const std::vector<CopiesRecord::Entry>& entries,
                       std::string* error) {
    platform::TextWriter writer;
    if (writer.open(InWorkFolder(state, name), platform::TextWriter::Mode::Replace)) {
        for (const CopiesRecord::Entry& entry : entries)
            writer.writeLine(std::to_string(entry.number) + " " + entry.path);
        if (writer.commit()) return true;
    }
    if (error) *error = writer.error();
    return false;
}

std::size_t CopyNumberFor(const CopiesRecord& record, const AppState& state, std::size_t n) {
    switch (record.state) {
    case CopiesRecord::State::Absent:
        return n;
    case CopiesRecord::State::Unreadable:
        return 0;
    case CopiesRecord::State::Read:
        break;
    }
    const CopiesRecord::Entry* entry = n >= 1 && n <= state.ScanFiles.size() ? record.find(state.ScanFiles[n - 1])
                                                                              : nullptr;
    return entry ? entry->number : 0;
}

namespace {

// The watched files without a copy, up to limit of them.
std::vector<std::string> withoutCopy(const AppState& state, std::size_t limit) {
    std::vector<std::string> files;
    if (state.ScanFiles.empty()) return files;
    const CopiesRecord record = ReadCopiesRecord(state);
    for (std::size_t n = 1; n <= state.ScanFiles.size() && files.size() < limit; ++n) {
        const std::size_t number = CopyNumberFor(record, state, n);
        // A file of the set is a regular file: a folder, a pipe or a link to nothing is none.
        if (number == 0 || !platform::isRegularFile(InWorkFolder(state, CopyName(number))))
            files.push_back(state.ScanFiles[n - 1]);
    }
    return files;
}

}  // namespace

std::vector<std::string> WatchedFilesWithoutCopy(const AppState& state) {
    return withoutCopy(state, state.ScanFiles.size());
}

bool SnapshotsExist(const AppState& state) {
    for (char drive : state.Disks)
        if (!platform::isRegularFile(InWorkFolder(state, DiskImageName(drive)))) return false;
    return withoutCopy(state, 1).empty();
}

void DeleteSnapshotSet(const AppState& state) {
    // No match is not an error, and a file that cannot be deleted is left as it is.
    (void)platform::deleteMatching(state.WorkFolder, kSnapshotPattern);
}

int DeleteLeftovers(const AppState& state) {
    return platform::deleteMatching(state.WorkFolder, platform::temporaryFileMask(kSnapshotPattern)) +
           platform::deleteMatching(state.WorkFolder, platform::temporaryFileMask("*.log")) +
           (platform::deleteFile(InWorkFolder(state, kTempImageName)) ? 1 : 0) +
           (platform::deleteFile(InWorkFolder(state, UnlistedRecordName(kTempImageName))) ? 1 : 0) +
           (platform::deleteFile(InWorkFolder(state, MountsRecordName(kTempImageName))) ? 1 : 0);
}

namespace {

// The commit record: one line per final name, "R name" to put its staged file in place, "D name"
// to delete it.
bool applyCommit(const AppState& state, const std::vector<std::string>& lines, std::string* error = nullptr) {
    bool whole = true;
    for (const std::string& line : lines) {
        if (line.size() < 3 || line[1] != ' ') continue;
        const std::string name = line.substr(2);
        const std::string final = InWorkFolder(state, name);
        if (line[0] == 'R') {
            const std::string staged = InWorkFolder(state, StagedName(name));
            // Gone already: put in place by the commit that was cut off.
            if (platform::attributes(staged) && !platform::renameFile(staged, final, error)) whole = false;
        } else if (line[0] == 'D') {
            (void)platform::deleteFile(final);  // it need not exist
        }
    }
    (void)platform::syncFolder(state.WorkFolder);
    return whole;
}

}  // namespace

bool CommitStagedSet(const AppState& state, const std::vector<std::string>& staged,
                     const std::vector<std::string>& removed, std::string* error) {
    const platform::ForcedStopHold hold;  // a forced stop meets the set before or after, never midway
    std::vector<std::string> lines;
    for (const std::string& name : staged) {
        (void)platform::syncFile(InWorkFolder(state, StagedName(name)));
        lines.push_back("R " + name);
    }
    for (const std::string& name : removed) lines.push_back("D " + name);
    const std::string record = InWorkFolder(state, kCommitRecordName);
    platform::TextWriter writer;
    if (writer.open(record, platform::TextWriter::Mode::Replace)) {
        for (const std::string& line : lines) writer.writeLine(line);
        if (writer.commit() && platform::syncFile(record) && platform::syncFolder(state.WorkFolder)) {
            // From here on the new set stands: what is not in place yet is put there by recovery.
            if (!applyCommit(state, lines, error)) return false;
            (void)platform::deleteFile(record);
            return true;
        }
    }
    if (error) *error = writer.error();
    (void)platform::deleteFile(record);
    DiscardStagedSet(state);
    return false;
}

void DiscardStagedSet(const AppState& state) {
    (void)platform::deleteMatching(state.WorkFolder, std::string(kStagedStart) + kSnapshotPattern);
}

bool RecoverSnapshotSet(const AppState& state) {
    const platform::ForcedStopHold hold;
    const std::string record = InWorkFolder(state, kCommitRecordName);
    if (!platform::attributes(record)) {
        DiscardStagedSet(state);
        return false;
    }
    platform::TextReader reader;
    std::vector<std::string> lines;
    std::string line;
    if (reader.open(record)) {
        while (reader.readLine(line)) lines.push_back(line);
    }
    if (reader.failed() || !applyCommit(state, lines)) return true;
    return !platform::deleteFile(record);
}

std::string AddBackslash(std::string_view path) {
    std::string out(path);
    if (out.empty() || out.back() != '\\') out.push_back('\\');
    return out;
}

std::string InWorkFolder(const AppState& state, std::string_view name) {
    // Before the state is loaded there is no work folder: the name stays relative to the current one.
    if (state.WorkFolder.empty()) return std::string(name);
    std::string path;
    const bool separatorFirst = !name.empty() && (name[0] == '\\' || name[0] == '/');
    if (platform::driveOf(name) || (separatorFirst && name.size() > 1 && (name[1] == '\\' || name[1] == '/'))) {
        path = name;  // "C:\LOGS\X.LOG", "D:X.LOG" in drive D's current folder, "\\localhost\..."
    } else if (separatorFirst) {
        // From the root of the work folder's drive.
        const char drive = platform::driveOf(state.WorkFolder);
        path = (drive ? std::string(1, drive) + ":" : std::string("\\\\localhost")) + std::string(name);
    } else {
        path = AddBackslash(state.WorkFolder) + std::string(name);
    }
    // "." and ".." resolved, so that every user of the name means one and the same file.
    const auto full = platform::fullPath(path);
    return full ? *full : path;
}

}  // namespace kavrel
