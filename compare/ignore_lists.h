// SPDX-License-Identifier: GPL-3.0-or-later
// The ignore lists: folders whose contents, and files whose modifications, the merge leaves out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

struct AppState;

class IgnoreLists {
public:
    IgnoreLists() = default;
    // Both lists as AppState holds them (sorted case-insensitively; re-sorted here if not).
    IgnoreLists(std::vector<std::string> folders, std::vector<std::string> files);
    static IgnoreLists fromState(const AppState& state);

    // Letter case is ignored as the file system ignores it (platform::nameCaseKey): ASCII letters on
    // every system, on Windows the others too.
    // True when an entry of the folder list begins the path (ignoring case): the folder itself or
    // one below it. Each probe is a binary search, one per folder level of the path.
    bool IsIgnoredFolder(std::string_view path) const;
    // True when the path equals an entry of the file list, ignoring case.
    bool IsIgnoredFile(std::string_view path) const;

private:
    std::vector<std::string> m_folders;  // keys (platform::nameCaseKey), sorted
    std::vector<std::string> m_files;    // keys, sorted
    std::size_t m_shortestFolder = 0;    // lengths of the folder entries, to skip levels early
    std::size_t m_longestFolder = 0;
};

}  // namespace kavrel
