// SPDX-License-Identifier: GPL-3.0-or-later
// The sorted file lists of the include/exclude dialog and kavrel-cli.
#include "core/file_lists.h"

#include <algorithm>

#include "core/app_state.h"

namespace kavrel {

namespace {

// Adding entries one by one at their sorted places is a stable sort by the lowercased texts.
std::vector<std::string> sortedAsAdded(std::vector<std::string> list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const std::string& a, const std::string& b) { return compareLowered(a, b) < 0; });
    return list;
}

}  // namespace

std::size_t AddSorted(std::vector<std::string>& list, std::string entry) {
    const std::size_t place =
        SortedPlace(list.size(), entry, [&](std::size_t i) -> const std::string& { return list[i]; });
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(place), std::move(entry));
    return place;
}

bool AddUnique(std::vector<std::string>& list, const std::string& entry) {
    if (std::find(list.begin(), list.end(), entry) != list.end()) return false;
    AddSorted(list, entry);
    return true;
}

std::size_t RemoveExact(std::vector<std::string>& list, std::string_view entry) {
    const auto end = std::remove(list.begin(), list.end(), entry);
    const auto removed = static_cast<std::size_t>(list.end() - end);
    list.erase(end, list.end());
    return removed;
}

std::vector<std::string> WatchedList(const AppState& state) { return sortedAsAdded(state.ScanFiles); }

std::vector<std::string> IgnoredList(const AppState& state) {
    std::vector<std::string> list = state.IgnoreFolders;
    list.insert(list.end(), state.IgnoreFiles.begin(), state.IgnoreFiles.end());
    return sortedAsAdded(std::move(list));
}

}  // namespace kavrel
