// SPDX-License-Identifier: GPL-3.0-or-later
// The disk image's lines as whole strings, for building expected images and taking written ones
// apart in tests. The scanner appends the same forms to its buffers (image/disk_image.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "image/disk_image.h"

namespace kavrel::test {

inline std::string HeaderLine(std::string_view folderPath) {  // Directory of "C:\DOS\"
    std::string line;
    appendHeaderLine(line, folderPath);
    return line;
}

inline std::string DirLine(std::string_view name) {  // "DOS" <DIR>
    std::string line;
    appendDirLine(line, name);
    return line;
}

inline std::string FileLine(std::string_view name, std::uint64_t length, const platform::LocalTime& t) {
    std::string line;
    appendFileLine(line, name, length, t);
    return line;
}

// Whether a line begins as a header line does ("Directory of "), well-formed or not.
inline bool isHeaderLine(std::string_view line) { return line.substr(0, kHeaderPrefix.size()) == kHeaderPrefix; }

// The time field of a file line: yyyy/mm/dd hh:mm.
inline std::string FormatTimestamp(const platform::LocalTime& t) {
    const std::string line = FileLine("", 0, t);
    return line.substr(std::string_view("\"\" 0 ").size());
}

// The text between the first and the second double quote; the whole text when it has fewer than
// two. Lax on purpose: the name of a header, subfolder or file line alike.
inline std::string_view QuotedName(std::string_view line) {
    const auto first = line.find('"');
    if (first == std::string_view::npos) return line;
    const auto second = line.find('"', first + 1);
    if (second == std::string_view::npos) return line;
    return line.substr(first + 1, second - first - 1);
}

}  // namespace kavrel::test
