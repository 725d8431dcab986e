// SPDX-License-Identifier: GPL-3.0-or-later
// The lines of a few named entries of a disk image: what the image holds of each (a folder, or a
// file's length and last-write minute), found in one pass over it.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace kavrel {

struct ImageEntry {
    bool folder = false;
    std::uint64_t length = 0;  // a file's
    std::string lastWrite;     // a file's, as its line holds it: "2000/05/13 08:43"
};

// The parts of a file line (quote, name, quote, blank, length, blank, time); false for any other line.
bool ParseFileLine(std::string_view line, std::string_view& name, std::uint64_t& length, std::string_view& time);

struct ImageEntriesResult {
    bool ok = false;
    std::string error;  // names the image
};

// Reads the image (checked as the merge reads it) for the entries at paths (Windows form, a folder's
// ending in "\") and puts each that it holds into out.
[[nodiscard]] ImageEntriesResult ReadImageEntries(std::string_view imageName, const std::set<std::string>& paths,
                                                  std::map<std::string, ImageEntry>& out);

}  // namespace kavrel
