// SPDX-License-Identifier: GPL-3.0-or-later
// The snapshot set in the work folder: its names, the test for a complete set, its deletion.
#include "core/snapshot_set.h"

#include "core/app_state.h"
#include "platform/drives.h"
#include "platform/file_system.h"
#include "platform/text_file.h"

namespace kavrel {

std::string DiskImageName(char drive) { return std::string(1, drive) + ".~kv"; }

std::string CopyName(std::size_t n) { return std::to_string(n) + ".~kv"; }

std::vector<std::string> SnapshotSetMasks() {
    return {kSnapshotPattern, platform::temporaryFileMask(kSnapshotPattern)};
}

bool IsSnapshotSetName(std::string_view name) {
    for (const std::string& mask : SnapshotSetMasks())
        if (platform::matchesMask(name, mask)) return true;
    return false;
}

bool FileExists(std::string_view path) {
    // fileLength has no answer for a folder, a missing entry or a drive that is not ready.
    return !path.empty() && platform::fileLength(path).has_value();
}

bool CanCreateFile(std::string_view path) {
    if (path.empty()) return false;
    platform::TextWriter writer;
    if (!writer.open(path, platform::TextWriter::Mode::Append)) return false;
    return writer.commit();
}

bool SnapshotsExist(const AppState& state) {
    // A file of the set is a regular file: a folder, a pipe or a link to nothing is none.
    for (char drive : state.Disks)
        if (!platform::isRegularFile(InWorkFolder(state, DiskImageName(drive)))) return false;
    for (std::size_t n = 1; n <= state.ScanFiles.size(); ++n)
        if (!platform::isRegularFile(InWorkFolder(state, CopyName(n)))) return false;
    return true;
}

void DeleteSnapshotSet(const AppState& state) {
    // No match is not an error, and a file that cannot be deleted is left as it is.
    (void)platform::deleteMatching(state.WorkFolder, kSnapshotPattern);
}

int DeleteLeftovers(const AppState& state) {
    return platform::deleteMatching(state.WorkFolder, platform::temporaryFileMask(kSnapshotPattern)) +
           platform::deleteMatching(state.WorkFolder, platform::temporaryFileMask("*.log")) +
           (platform::deleteFile(InWorkFolder(state, kTempImageName)) ? 1 : 0);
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
