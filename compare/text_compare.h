// SPDX-License-Identifier: GPL-3.0-or-later
// The line comparison of a watched text file with its copy.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kavrel {

// Receives the lines a comparison finds, as it finds them.
class TextLineSink {
public:
    virtual ~TextLineSink() = default;
    // A line of the copy that the watched file no longer has, with its number in the copy; called in
    // copy order while the copy is read, so a comparison that then fails (!ok) has called it for
    // lines that the caller must take back.
    virtual void removed(std::size_t number, std::string_view text) = 0;
    // A line of the watched file that the copy did not have, with its number; called in line order
    // once both files are read whole.
    virtual void added(std::size_t number, std::string_view text) = 0;
};

struct TextCompareResult {
    bool ok = false;
    std::string unreadable;              // the Windows-form path of the file that could not be read
    std::string error;                   // why
    std::size_t removed = 0, added = 0;  // lines given to the sink
};

// Compares the copy (a file of Kavrel's own, platform::isOwnFile, or it is unreadable) with the
// watched file at currentPath: the non-empty lines of the copy that the
// watched file no longer has, and the non-empty lines of the watched file that the copy did not
// have, each in line order. Each copy line uses up the lowest-numbered equal watched line not yet
// used up. watchedMissing: the watched file is gone; it is compared as if it were empty.
// copyMissing: the file was absent when the set was taken; copyName is not read, and every line of
// the watched file is added.
// The watched file is held whole, with one slot of 16 bytes per distinct non-empty line and a
// quarter more; the copy is read as a stream.
[[nodiscard]] TextCompareResult CompareTextFile(std::string_view copyName, std::string_view currentPath,
                                                TextLineSink& sink, bool watchedMissing = false,
                                                bool copyMissing = false);

}  // namespace kavrel
