// SPDX-License-Identifier: GPL-3.0-or-later
// The snapshot set in the work folder: its names, the test for a complete set, its deletion.
#include "core/snapshot_set.h"

#include "core/app_state.h"
#include "platform/file_system.h"
#include "platform/text_file.h"

namespace kavrel {

std::string DiskImageName(char drive) { return std::string(1, drive) + ".~kv"; }

std::string CopyName(std::size_t n) { return std::to_string(n) + ".~kv"; }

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
    for (char drive : state.Disks)
        if (!FileExists(InWorkFolder(state, DiskImageName(drive)))) return false;
    for (std::size_t n = 1; n <= state.ScanFiles.size(); ++n)
        if (!FileExists(InWorkFolder(state, CopyName(n)))) return false;
    return true;
}

void DeleteSnapshotSet(const AppState& state) {
    // No match is not an error, and a file that cannot be deleted is left as it is.
    (void)platform::deleteMatching(state.WorkFolder, kSnapshotPattern);
}

int DeleteLeftovers(const AppState& state) {
    return platform::deleteMatching(state.WorkFolder, platform::temporaryFileMask(kSnapshotPattern)) +
           platform::deleteMatching(state.WorkFolder, platform::temporaryFileMask("*.log"));
}

std::string AddBackslash(std::string_view path) {
    std::string out(path);
    if (out.empty() || out.back() != '\\') out.push_back('\\');
    return out;
}

std::string InWorkFolder(const AppState& state, std::string_view name) {
    // Before the state is loaded there is no work folder: the name stays relative to the current one.
    if (state.WorkFolder.empty()) return std::string(name);
    // A name with a drive ("C:\LOGS\X.LOG") or from a root ("\X.LOG") is not relative: it names
    // the same file as the current folder, which is the work folder, resolves it to.
    if (!name.empty() && (name[0] == '\\' || (name.size() >= 2 && name[1] == ':'))) return std::string(name);
    return AddBackslash(state.WorkFolder) + std::string(name);
}

}  // namespace kavrel
