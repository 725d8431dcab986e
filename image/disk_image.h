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

// The text between the first and the second double quote; the whole text when it has fewer than two.
std::string_view QuotedName(std::string_view line);

// The path lowercased with one trailing "\" removed ("C:\WINDOWS\" -> "c:\windows", "C:\" -> "c:").
std::string DirKey(std::string_view path);

// Line forms of the writer.
std::string HeaderLine(std::string_view folderPath);   // Directory of "C:\DOS\"
std::string DirLine(std::string_view name);            // "DOS" <DIR>
std::string FileLine(std::string_view name, std::uint64_t length, const platform::LocalTime& t);
std::string FormatTimestamp(const platform::LocalTime& t);  // yyyy/mm/dd hh:mm
// The same forms appended to a buffer, without building a string of their own.
void appendHeaderLine(std::string& out, std::string_view folderPath);
void appendDirLine(std::string& out, std::string_view name);
void appendFileLine(std::string& out, std::string_view name, std::uint64_t length, const platform::LocalTime& t);
void appendTimestamp(std::string& out, const platform::LocalTime& t);

bool isHeaderLine(std::string_view line);
bool isDirLine(std::string_view line);

// The order of the sections: folder paths compared component by component, each by (lowercased,
// exact), a folder before the folders below it. EndMark after every path. <0, 0, >0.
int compareFolderPaths(std::string_view a, std::string_view b);

// The order of file lines within a section: names compared as they stand in their lines, with the
// closing quote ("A B" before "A"), by (lowercased, exact). EndMark after every name.
int compareFileNames(std::string_view a, std::string_view b);

}  // namespace kavrel
