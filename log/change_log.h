// SPDX-License-Identifier: GPL-3.0-or-later
// The change log: header, one titled section per change code, the text-file blocks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compare/attribute_compare.h"
#include "compare/text_compare.h"
#include "compare/tree_compare.h"
#include "core/interfaces.h"

namespace kavrel {

namespace platform {
class TextWriter;
}
struct AppState;

// CR LF followed by the banner line of title: s "=", a blank, the title, a blank, s "=", and one
// more "=" when the title's length is odd, with s = (64 - length) / 2, never below 0; the length
// counts 16-bit code units (a character beyond U+FFFF is two).
std::string Banner(std::string_view title);

// The title of a change code's section ("MD" -> "Created New Directory"); empty for another code.
std::string_view SectionTitle(std::string_view code);

// A numbered line: the number right-aligned in three characters, two blanks, the text.
std::string NumberedLine(std::size_t number, std::string_view text);

// Compares the copy with the watched file at currentPath (CompareTextFile) and writes what it
// found into log: the removed lines under "Removed Line from " + currentPath, the added lines under
// "Added Line to " + currentPath, each block only when it has a line. A file that cannot be read
// writes nothing.
[[nodiscard]] TextCompareResult LogTextFile(std::string_view copyName, std::string_view currentPath,
                                            platform::TextWriter& log, bool watchedMissing = false,
                                            bool copyMissing = false);

// What a run of After Setup could not compare: named in the log, in a section of its own that is
// there only when something was not compared, and handed to the caller.
struct NotCompared {
    struct Item {
        std::string path;    // Windows form; a drive's root or a folder ends in "\"
        std::string reason;  // why, in a few words
    };
    std::vector<Item> drives;        // drives left out of the log ("D:\")
    std::vector<Item> folders;       // folders whose contents were not compared ("C:\ROOT\")
    std::vector<Item> watchedFiles;  // watched files not compared with their copies
    std::vector<Item> recording;     // the journal of the setup, where it is not whole

    bool empty() const { return drives.empty() && folders.empty() && watchedFiles.empty() && recording.empty(); }
};

// The title of the log's section of what was not compared.
inline constexpr std::string_view kNotComparedTitle = "Not Compared";
// The titles of a watched file's two blocks begin so; the file's path follows.
inline constexpr std::string_view kRemovedLinesTitle = "Removed Line from ";
inline constexpr std::string_view kAddedLinesTitle = "Added Line to ";

// A section that the log holds after those of the comparison: its title and its lines.
struct LogSection {
    std::string title;
    std::vector<std::string> lines;
};

struct LogResult {
    bool ok = false;
    std::string error;  // why the log could not be written whole
};

// Writes the log anew (all or nothing: a log that could not be written whole does not replace the
// former file). Sorts changes in place. Compares every watched text file into it, showing
// "Created new ... file." for a watched file without copy and a message for one that cannot be
// compared: unreadable, no regular file, on a drive that is not ready, or with a copy that cannot be
// read. Such files are added to notCompared. When notCompared then holds anything, the log ends with
// a section that names it all; the sections of after follow it, each with its banner.
// attributes, when given, adds the sections of changed attributes after the blocks of the watched
// files, each only when it has an entry, and the details and marks of the entries of the change
// sections: "C:\X" permissions 0644 -> 4755 (setuid).
[[nodiscard]] LogResult WriteLogFile(std::string_view logName, ChangeList& changes, const AppState& state, Clock& clock,
                                     UserPrompts& prompts, NotCompared& notCompared,
                                     const AttributeChanges* attributes = nullptr,
                                     const std::vector<LogSection>& after = {});
// The same, for a caller that has nothing else to report as not compared.
[[nodiscard]] LogResult WriteLogFile(std::string_view logName, ChangeList& changes, const AppState& state, Clock& clock,
                                     UserPrompts& prompts);

}  // namespace kavrel
