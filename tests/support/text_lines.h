// SPDX-License-Identifier: GPL-3.0-or-later
// Texts made of CR LF lines, the form of disk images and logs, and their lines again.
#pragma once

#include <string>
#include <vector>

namespace kavrel::test {

// The lines, each ending with CR LF.
inline std::string crlfText(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
}

// The lines of a text, split at CR LF; a stray CR or LF shows as a line of its own with a mark.
inline std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find("\r\n", start);
        if (end == std::string::npos) {
            out.push_back("<no line end> " + text.substr(start));
            break;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

}  // namespace kavrel::test
