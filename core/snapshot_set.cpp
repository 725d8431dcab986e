// SPDX-License-Identifier: GPL-3.0-or-later
// The snapshot set in the work folder: its names, the test for a complete set, its deletion.
#include "core/snapshot_set.h"

#include <algorithm>
#include <optional>

#include "core/app_state.h"
#include "core/strings.h"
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

std::string SkippedRecordName(std::string_view imageName) { return recordBeside(imageName, ".skipped"); }

std::string ZoneRecordName(std::string_view imageName) { return recordBeside(imageName, ".zone"); }

std::string AttributesRecordName(std::string_view imageName) { return recordBeside(imageName, ".attrs"); }

std::vector<std::string> TempImageNames() {
    return {kTempImageName, UnlistedRecordName(kTempImageName), MountsRecordName(kTempImageName),
            SkippedRecordName(kTempImageName), AttributesRecordName(kTempImageName)};
}

std::string StagedName(std::string_view name) { return std::string(kStagedStart) + std::string(name); }

std::vector<std::string> SnapshotSetMasks() {
    return {kSnapshotPattern, platform::temporaryFileMask(kSnapshotPattern)};
}

bool IsSetFileName(std::string_view name) {
    if (name == kCopiesRecordName || name == kUsesRecordName || name == kJournalName) return true;
    if (name.size() > kImageEnd.size() && name.substr(name.size() - kImageEnd.size()) == kImageEnd) {
        const std::string_view stem = name.substr(0, name.size() - kImageEnd.size());
        // A copy's number: up to five digits (the copies record's bound), no leading zero.
        if (stem.size() <= 5 && stem[0] != '0' && stem.find_first_not_of("0123456789") == std::string_view::npos)
            return true;
    }
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::string image = DiskImageName(letter);
        if (name == image || name == UnlistedRecordName(image) || name == MountsRecordName(image) ||
            name == SkippedRecordName(image) || name == ZoneRecordName(image) || name == AttributesRecordName(image))
            return true;
    }
    return false;
}

namespace {

// A text read from a file, shown in a message: every byte but printable ASCII as '?' (nothing of it
// can steer a terminal), cut after 80 bytes.
std::string shownText(std::string_view text) {
    constexpr std::size_t kShown = 80;
    std::string out;
    for (char c : text.substr(0, kShown)) {
        const auto byte = static_cast<unsigned char>(c);
        out += byte < 0x20 || byte >= 0x7f ? '?' : c;
    }
    if (text.size() > kShown) out += "...";
    return out;
}

// "C.~kv is a symbolic link; 1.~kv is owned by another user, nobody (uid 65534)", the first three.
std::string foreignList(const std::vector<platform::ForeignEntry>& entries) {
    std::string text;
    for (std::size_t i = 0; i < entries.size() && i < 3; ++i) {
        std::string why = entries[i].why;
        if (!why.empty()) why[0] = lowerAscii(why[0]);
        text += (i ? "; " : "") + entries[i].name + " " + why;
    }
    if (entries.size() > 3) text += "; and " + std::to_string(entries.size() - 3) + " more";
    return text;
}

}  // namespace

std::string ForeignFilesMessage(const AppState& state) {
    std::vector<std::string> masks = SnapshotSetMasks();
    masks.push_back(platform::temporaryFileMask("*.log"));
    const auto foreign = platform::foreignEntries(state.WorkFolder, masks);
    if (!foreign || foreign->empty()) return {};
    return "Kavrel acts only on files of its own, and the working folder " + AddBackslash(state.WorkFolder) +
           " holds others under the names it uses: " + foreignList(*foreign) +
           ". Nothing was read, replaced or deleted. Remove them, or work in a folder of your own.";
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
    if (!reader.open(path, platform::Reach::OwnFile)) {
        record.error = "Unable to open " + std::string(name) + ": " + reader.error();
        return record;
    }
    std::string line;
    while (reader.readLine(line)) {
        // "12 C:\ETC\X.INI": digits, one blank, the path.
        const std::size_t blank = line.find(' ');
        const bool digits =
            blank != std::string::npos && blank > 0 && blank <= 5 && line.find_first_not_of("0123456789") == blank;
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
    case CopiesRecord::State::Absent: return n;
    case CopiesRecord::State::Unreadable: return 0;
    case CopiesRecord::State::Read: break;
    }
    const CopiesRecord::Entry* entry =
        n >= 1 && n <= state.ScanFiles.size() ? record.find(state.ScanFiles[n - 1]) : nullptr;
    return entry ? entry->number : 0;
}

bool WatchedAsNew(const AppState& state, std::string_view path) {
    return std::find(state.NewFiles.begin(), state.NewFiles.end(), path) != state.NewFiles.end();
}

bool RecordedAbsent(const CopiesRecord& record, const AppState& state, std::size_t n) {
    if (record.state != CopiesRecord::State::Read || n < 1 || n > state.ScanFiles.size()) return false;
    const CopiesRecord::Entry* entry = record.find(state.ScanFiles[n - 1]);
    return entry && entry->number == 0 && WatchedAsNew(state, entry->path);
}

namespace {

// The watched files without a copy, up to limit of them.
std::vector<std::string> withoutCopy(const AppState& state, std::size_t limit) {
    std::vector<std::string> files;
    if (state.ScanFiles.empty()) return files;
    const CopiesRecord record = ReadCopiesRecord(state);
    for (std::size_t n = 1; n <= state.ScanFiles.size() && files.size() < limit; ++n) {
        const std::size_t number = CopyNumberFor(record, state, n);
        if (RecordedAbsent(record, state, n)) continue;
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

bool WatchesNothing(const AppState& state) { return state.Disks.empty() && state.ScanFiles.empty(); }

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
    int deleted = platform::deleteMatching(state.WorkFolder, platform::temporaryFileMask(kSnapshotPattern)) +
                  platform::deleteMatching(state.WorkFolder, platform::temporaryFileMask("*.log"));
    for (const std::string& name : TempImageNames())
        if (platform::deleteOwnFile(InWorkFolder(state, name))) ++deleted;
    return deleted;
}

namespace {

// The commit record: one line per final name, "R name" to put its staged file in place, "D name"
// to delete it.
struct CommitLine {
    char action = 0;  // 'R' or 'D'
    std::string name;
};

// The lines of a record, each checked; nullopt with the line at fault when one is no "R NAME" or
// "D NAME" of a name of the set.
std::optional<std::vector<CommitLine>> parseCommit(const std::vector<std::string>& lines, std::string& fault) {
    std::vector<CommitLine> parsed;
    for (const std::string& line : lines) {
        const bool shaped = line.size() >= 3 && (line[0] == 'R' || line[0] == 'D') && line[1] == ' ';
        if (!shaped || !IsSetFileName(std::string_view(line).substr(2))) {
            fault = line;
            return std::nullopt;
        }
        parsed.push_back({line[0], line.substr(2)});
    }
    return parsed;
}

std::string recordOf(const AppState& state) {
    return std::string("The commit record ") + kCommitRecordName + " in " + AddBackslash(state.WorkFolder);
}

constexpr const char* kNothingDone =
    "nothing of it was carried out. Look at it, delete it, and run Before Setup again.";

// Why the record may not be carried out: a file it would rename, replace or delete that is no file
// of Kavrel's own; empty when there is none.
std::string foreignTargets(const AppState& state, const std::vector<CommitLine>& lines) {
    std::vector<std::string> names;
    for (const CommitLine& line : lines) {
        names.push_back(line.name);
        if (line.action == 'R') names.push_back(StagedName(line.name));
    }
    const auto foreign = platform::foreignEntries(state.WorkFolder, names);
    if (!foreign || foreign->empty()) return {};
    return recordOf(state) + " acts on files that are not Kavrel's own: " + foreignList(*foreign) + "; " + kNothingDone;
}

bool applyCommit(const AppState& state, const std::vector<CommitLine>& lines, std::string* error = nullptr) {
    bool whole = true;
    for (const CommitLine& line : lines) {
        const std::string final = InWorkFolder(state, line.name);
        if (line.action == 'R') {
            const std::string staged = InWorkFolder(state, StagedName(line.name));
            // Gone already: put in place by the commit that was cut off.
            if (platform::attributes(staged) && !platform::renameOwnFile(staged, final, error)) whole = false;
        } else {
            (void)platform::deleteOwnFile(final);  // it need not exist
        }
    }
    (void)platform::syncFolder(state.WorkFolder);
    return whole;
}

}  // namespace

bool CommitStagedSet(const AppState& state, const std::vector<std::string>& staged,
                     const std::vector<std::string>& removed, std::string* error) {
    const platform::ForcedStopHold hold;  // a forced stop meets the set before or after, never midway
    std::vector<CommitLine> lines;
    for (const std::string& name : staged) {
        (void)platform::syncFile(InWorkFolder(state, StagedName(name)));
        lines.push_back({'R', name});
    }
    for (const std::string& name : removed) lines.push_back({'D', name});
    // A record that recovery would refuse is never written: a file of the set goes by a name of it.
    for (const CommitLine& line : lines) {
        if (!IsSetFileName(line.name)) {
            if (error) *error = line.name + " is no name of a file of the snapshot set.";
            DiscardStagedSet(state);
            return false;
        }
    }
    const std::string record = InWorkFolder(state, kCommitRecordName);
    platform::TextWriter writer;
    if (writer.open(record, platform::TextWriter::Mode::Replace)) {
        for (const CommitLine& line : lines) writer.writeLine(std::string(1, line.action) + " " + line.name);
        if (writer.commit() && platform::syncFile(record) && platform::syncFolder(state.WorkFolder)) {
            // From here on the new set stands: what is not in place yet is put there by recovery.
            if (!applyCommit(state, lines, error)) return false;
            (void)platform::deleteOwnFile(record);
            return true;
        }
    }
    if (error) *error = writer.error();
    (void)platform::deleteOwnFile(record);
    DiscardStagedSet(state);
    return false;
}

void DiscardStagedSet(const AppState& state) {
    (void)platform::deleteMatching(state.WorkFolder, std::string(kStagedStart) + kSnapshotPattern);
}

SetRecovery RecoverSnapshotSet(const AppState& state) {
    const platform::ForcedStopHold hold;
    const std::string record = InWorkFolder(state, kCommitRecordName);
    SetRecovery recovery;
    if (!platform::attributes(record)) {
        DiscardStagedSet(state);
        return recovery;
    }
    recovery.recordStands = true;
    if (const auto foreign = platform::foreignEntries(state.WorkFolder, {kCommitRecordName});
        foreign && !foreign->empty()) {
        recovery.refusal = recordOf(state) + " is not Kavrel's own: " + foreignList(*foreign) + "; " + kNothingDone;
        return recovery;
    }
    platform::TextReader reader;
    // A record of Kavrel's holds a few short lines: a longer one is none of its.
    reader.setLineLimit(4096);
    std::vector<std::string> lines;
    std::string line;
    if (reader.open(record, platform::Reach::OwnFile)) {
        while (reader.readLine(line)) lines.push_back(line);
    }
    if (reader.failed()) return recovery;
    std::string fault;
    const auto parsed = parseCommit(lines, fault);
    if (!parsed) {
        recovery.refusal = recordOf(state) + " holds the line \"" + shownText(fault) +
                           "\", which names no file of the snapshot set: Kavrel did not write it, and " + kNothingDone;
        return recovery;
    }
    recovery.refusal = foreignTargets(state, *parsed);
    if (!recovery.refusal.empty() || !applyCommit(state, *parsed)) return recovery;
    recovery.recordStands = !platform::deleteOwnFile(record);
    return recovery;
}

}  // namespace kavrel
