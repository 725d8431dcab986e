// SPDX-License-Identifier: GPL-3.0-or-later
// Windows-form paths as the operations and the front ends name the files of the work folder.
#include "core/paths.h"

#include "core/app_state.h"
#include "platform/drives.h"

namespace kavrel {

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
