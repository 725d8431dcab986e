// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a change log back: its header, its change entries, the lines of each watched file, and
// what was not compared, exactly as the writer put them down.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

struct LogContents {
    struct Change {
        std::string code;  // "MD", "MF", "NF", "RD", "RF"
        std::string path;  // Windows form, as the log shows it
        // With a record of attributes: what else changed of a modified file ("permissions 0644 ->
        // 4755; owner root:root -> a:a"), and the marks of what the entry gained ("setuid").
        std::string details = {};
        std::vector<std::string> marks = {};
    };
    // An entry of a section of changed attributes.
    struct AttributeChange {
        std::string kind;  // "permissions", "owner", "link_target", "content"
        std::string path;
        std::string before, after;       // empty for content; a link's targets with their quotes
        std::vector<std::string> marks;  // "setuid", ...; "replaced" for content in a new file
    };
    struct Line {
        std::size_t number = 0;
        std::string text;  // the line's bytes as the watched file or its copy holds them
    };
    // The blocks of one watched file, in the order of the log.
    struct WatchedFile {
        std::string path;
        std::vector<Line> removed, added;
    };
    struct NotCompared {
        std::string path;  // a drive's root or a folder ends in "\"
        std::string reason;
    };
    // A section of no kind the reader knows: its title and lines as they stand.
    struct Section {
        std::string title;
        std::vector<std::string> lines;
    };

    std::string header;
    std::vector<Change> changes;
    std::vector<AttributeChange> attributes;
    std::vector<WatchedFile> watched;
    std::vector<NotCompared> notCompared;
    std::vector<Section> other;
};

struct LogReadResult {
    bool ok = false;
    std::string error;
    LogContents contents;
};

// Reads the log at path (relative to the current folder or absolute). A section is an empty line,
// a banner line and its lines; a change line is a quoted path, a watched file's line is a numbered
// line. A line that fits no form of its section is kept in `other` under that section's title, so
// nothing of the log is lost.
[[nodiscard]] LogReadResult ReadLogFile(std::string_view path);

// The title of a banner line (without the CR LF that Banner puts before it); empty when the line
// is not a banner that Banner writes.
std::string BannerTitle(std::string_view line);

}  // namespace kavrel
