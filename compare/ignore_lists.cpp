// SPDX-License-Identifier: GPL-3.0-or-later
// The ignore lists: sorted lowercased paths, searched once per folder level of a path.
#include "compare/ignore_lists.h"

#include <algorithm>

#include "core/app_state.h"
#include "core/strings.h"
#include "platform/file_system.h"

namespace kavrel {

namespace {

// The key of a text by the file system's case rule (platform::nameCaseKey): for an ASCII text the
// text itself, which the searches lower as they compare.
std::string_view keyOf(std::string_view text, std::string& storage) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return text;
    storage = platform::nameCaseKey(text);
    return storage;
}

// Keys (platform::nameCaseKey), sorted, without duplicates; empty entries mean nothing and are
// dropped.
std::vector<std::string> prepared(std::vector<std::string> list, bool folders) {
    std::vector<std::string> out;
    out.reserve(list.size());
    for (std::string& entry : list) {
        if (entry.empty()) continue;
        std::string key = platform::nameCaseKey(entry);
        // A folder entry names a folder: it covers paths that continue with "\" only.
        if (folders && key.back() != '\\') key.push_back('\\');
        out.push_back(std::move(key));
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Whether the sorted list of keys holds the key of text (keyOf).
bool holds(const std::vector<std::string>& list, std::string_view text) {
    // The keys' ASCII letters are lowercase already, so comparing lowered texts orders them as stored.
    const auto it = std::lower_bound(list.begin(), list.end(), text, [](const std::string& entry, std::string_view t) {
        return compareLowered(entry, t) < 0;
    });
    return it != list.end() && compareLowered(*it, text) == 0;
}

}  // namespace

IgnoreLists::IgnoreLists(std::vector<std::string> folders, std::vector<std::string> files)
    : m_folders(prepared(std::move(folders), true)), m_files(prepared(std::move(files), false)) {
    for (const std::string& entry : m_folders) {
        m_shortestFolder = m_shortestFolder == 0 ? entry.size() : std::min(m_shortestFolder, entry.size());
        m_longestFolder = std::max(m_longestFolder, entry.size());
    }
}

IgnoreLists IgnoreLists::fromState(const AppState& state) {
    return IgnoreLists(state.IgnoreFolders, state.IgnoreFiles);
}

bool IgnoreLists::IsIgnoredFolder(std::string_view given) const {
    if (m_folders.empty()) return false;
    std::string storage;
    const std::string_view path = keyOf(given, storage);
    // Every prefix of the path that ends at a "\" names the path's folder or one above it; an
    // entry begins the path exactly when it equals one of them.
    const std::size_t last = std::min(path.size(), m_longestFolder);
    for (std::size_t cut = path.find('\\'); cut != std::string_view::npos && cut < last;
         cut = path.find('\\', cut + 1)) {
        if (cut + 1 < m_shortestFolder) continue;
        if (holds(m_folders, path.substr(0, cut + 1))) return true;
    }
    return false;
}

bool IgnoreLists::IsIgnoredFile(std::string_view path) const {
    if (m_files.empty()) return false;
    std::string storage;
    return holds(m_files, keyOf(path, storage));
}

}  // namespace kavrel
