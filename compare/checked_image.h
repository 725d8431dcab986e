// SPDX-License-Identifier: GPL-3.0-or-later
// A disk image read for the merge, every line checked against what the scanner writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_file.h"

namespace kavrel {

// The lines of one image, each checked as it is read: an empty line, the root's header, then a
// section for every folder in the order of the scanner's walk (each the next subfolder of the
// depth-first order of the subfolder lines before it, so every one under the root), in each
// section the subfolder lines and then the file lines, each kind in the order the scanner sorts it,
// no name twice, every name one that a folder can hold (not empty, "." or "..", no '\', '/' or byte
// 0xFF) and every length the decimal form of a 64-bit number; the last line whole. Damage ends the
// lines as the end of the image would, and is named (damage()).
// Beside the current line it holds the subfolder names of the folders on the path from the root to
// the current one, as the scanner's walk does.
class CheckedImage {
public:
    // False when the image (relative to the current folder, or absolute) cannot be opened: error().
    [[nodiscard]] bool open(std::string_view name);
    // The image read beside this one, in step with it: a file line alike to the other's current
    // line after alike lines is not checked twice.
    void pairWith(const CheckedImage& other) { m_other = &other; }

    // The next line into line(), which stands until the next read. False at the end of the image, at
    // damage and on a read error.
    [[nodiscard]] bool read();
    std::string_view line() const { return m_line; }
    // Whether the current line is a header, and the folder it heads.
    bool atHeader() const { return m_header; }
    const std::string& folder() const { return m_path; }
    // True when the current line is known to be alike to the paired image's current line, byte for
    // byte; false when that is not known.
    bool alikeToOther() const { return m_matched != 0 && m_other != nullptr && m_matched == m_other->m_number; }

    // Once read() has returned false:
    bool failed() const { return m_reader.failed() && m_damage.empty(); }  // a read error
    const std::string& error() const { return m_reader.error(); }          // it, or why open() failed
    const std::string& damage() const { return m_damage; }                 // empty for none
    const std::string& root() const { return m_root; }                     // of the first header
    void close() { m_reader.close(); }

private:
    // The subfolders of one folder on the path, in the order of their lines.
    struct Level {
        std::string names;                // one after another
        std::vector<std::uint32_t> ends;  // where each name ends in names
        std::size_t next = 0;             // the first whose section has not come yet
        std::size_t pathLength = 0;       // of the folder's path
        std::uint64_t hashes = 0;         // a bit of 64 for each name (nameHash)
        std::string_view name(std::size_t i) const {
            const std::size_t from = i == 0 ? 0 : ends[i - 1];
            return std::string_view(names).substr(from, ends[i] - from);
        }
        void reset(std::size_t length);
        bool holds(std::string_view name) const;
    };

    void atEnd();
    bool damaged(std::string_view what);
    bool header(std::string_view line);
    bool subfolderLine(std::string_view line);
    bool fileLine(std::string_view line);
    bool lengthOrLine(std::string_view line, std::size_t close);
    bool checkedFile(std::size_t close, bool roomy);
    void keepName(std::size_t close, bool roomy);
    const char* lastName() const { return m_lastLong ? m_lastString.data() : m_lastWords; }

    platform::TextReader m_reader;
    std::string_view m_line;  // in the reader's buffer until the next read
    std::uint64_t m_number = 0;
    // Every subfolder line has a section of its own, the root's is the one more: an image cut at
    // the end of a line is short of sections.
    std::uint64_t m_headers = 0, m_subfolders = 0;
    bool m_expectHeader = false;
    bool m_header = false;  // the current line is a header
    std::string m_root;
    std::string m_path;           // the current section's folder
    std::size_t m_depth = 0;      // its depth below the root
    std::vector<Level> m_levels;  // by depth: the subfolders of each folder on the path
    std::string m_damage;

    // The file line before the current one, in the current section.
    bool m_files = false;         // there is one
    std::size_t m_lastClose = 0;  // where its name ends
    bool m_lastRoomy = false;     // eight bytes or more stand after its name's quote
    char m_lastWords[256];        // its name as keepName keeps it
    std::string m_lastString;
    bool m_lastLong = false;

    // What the paired image may take from this one's current line.
    const CheckedImage* m_other = nullptr;
    bool m_checkedFile = false;   // it is a file line that passed
    bool m_ordered = false;       // ... after the file line before it
    std::uint64_t m_matched = 0;  // the number of the paired image's line that it is alike to
};

}  // namespace kavrel
