// SPDX-License-Identifier: GPL-3.0-or-later
// The disk image format: one section per folder, "Directory of" headers, subfolder and file lines,
// and the helpers that take lines apart and order them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace kavrel {

// "No more": a single byte 0xFF, which never occurs in UTF-8 and sorts after every name and path.
inline const std::string EndMark = std::string(1, '\xFF');
inline bool isEndMark(std::string_view s) { return s.size() == 1 && s[0] == '\xFF'; }

inline constexpr std::string_view kHeaderPrefix = "Directory of ";
inline constexpr std::string_view kDirSuffix = "<DIR>";

// The line forms of the writer, appended to a buffer.
void appendHeaderLine(std::string& out, std::string_view folderPath);  // Directory of "C:\DOS\"
void appendDirLine(std::string& out, std::string_view name);           // "DOS" <DIR>
// "AUTOEXEC.BAT" 412 2000/05/13 08:43: name, length, last-write time as yyyy/mm/dd hh:mm.
void appendFileLine(std::string& out, std::string_view name, std::uint64_t length, const platform::LocalTime& t);

// Whether a line ends as a subfolder line does ("<DIR>"); the merge tells them from file lines by it,
// once a line: a file line ends with a digit of its time, so the last byte tells most at once.
inline bool isDirLine(std::string_view line) {
    return !line.empty() && line.back() == '>' && line.size() >= kDirSuffix.size() &&
           line.substr(line.size() - kDirSuffix.size()) == kDirSuffix;
}

// The folder path of a well-formed header line ("Directory of " + quote + path ending in "\" +
// quote); empty for any other line, a header cut short among them.
std::string_view HeaderPath(std::string_view line);

// The name of a well-formed file line (quote, name, quote, blank, length, blank, time); empty for
// any other line, a line cut short among them, and for a name that reads as EndMark (the scanner
// never writes one: the byte is mapped).
std::string_view FileLineName(std::string_view line);

// The order of the sections: folder paths compared component by component, each by (lowercased,
// exact), a folder before the folders below it. EndMark after every path. <0, 0, >0.
int compareFolderPaths(std::string_view a, std::string_view b);

// The order of file lines within a section: names compared as they stand in their lines, with the
// closing quote ("A B" before "A"), by (lowercased, exact). EndMark after every name.
int compareFileNames(std::string_view a, std::string_view b);

}  // namespace kavrel
