// SPDX-License-Identifier: GPL-3.0-or-later
// The line comparison of a watched text file with its copy.
#pragma once

#include <string>
#include <string_view>

namespace kavrel {

namespace platform { class TextWriter; }

struct TextCompareResult {
    bool ok = false;
    std::string unreadable;  // the Windows-form path of the file that could not be read
    std::string error;       // why
};

// Writes into log the non-empty lines of the copy that the watched file no longer has (under
// "Removed Line from " + currentPath, with the copy's line numbers) and the lines of the watched
// file the copy did not have (under "Added Line to " + currentPath, with the watched file's line
// numbers). Each copy line uses up the lowest-numbered equal watched line not yet used up.
// watchedMissing: the watched file is gone; it is compared as if it were empty.
TextCompareResult CompareTextFile(std::string_view copyName, std::string_view currentPath,
                                  platform::TextWriter& log, bool watchedMissing = false);

// A numbered line: the number right-aligned in three characters, two blanks, the text.
std::string NumberedLine(std::size_t number, std::string_view text);

}  // namespace kavrel
