// SPDX-License-Identifier: GPL-3.0-or-later
// The watched files and the ignore lists as the include/exclude dialog and kavrel-cli edit them:
// entries kept in ascending order of their lowercased texts, each new one put at its sorted place
// (after the entries whose lowercased texts equal its own), an exact duplicate refused.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/strings.h"

namespace kavrel {

struct AppState;

// The place a new entry takes among count sorted entries, textAt(i) giving entry i (0-based): the
// first position whose lowercased text is greater than the new entry's.
template <class TextAt>
std::size_t SortedPlace(std::size_t count, std::string_view text, TextAt&& textAt) {
    std::size_t lo = 0;
    std::size_t hi = count;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (compareLowered(textAt(mid), text) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Puts entry at its sorted place in list and returns the position. No duplicate test.
std::size_t AddSorted(std::vector<std::string>& list, std::string entry);
// Adds entry at its sorted place unless an entry equals it exactly (letter case counts). False when
// refused.
bool AddUnique(std::vector<std::string>& list, const std::string& entry);
// Removes every entry that equals entry exactly; returns how many went.
std::size_t RemoveExact(std::vector<std::string>& list, std::string_view entry);

// The two lists as the dialog holds them once loaded from the state: the watched files are
// ScanFiles added one by one; the ignored entries are IgnoreFolders and then IgnoreFiles added one
// by one, mixed in one list. Saved back with SaveFileLists, they give what the dialog's OK stores.
std::vector<std::string> WatchedList(const AppState& state);
std::vector<std::string> IgnoredList(const AppState& state);

}  // namespace kavrel
