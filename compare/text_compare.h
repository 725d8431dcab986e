// SPDX-License-Identifier: GPL-3.0-or-later
// The line comparison of a watched text file with its copy.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

// Lines with their line numbers, in the order they were added, their texts held in one buffer.
class NumberedLines {
public:
    void add(std::size_t number, std::string_view text) {
        m_text.append(text);
        m_ends.push_back(m_text.size());
        m_numbers.push_back(number);
    }
    std::size_t size() const { return m_numbers.size(); }
    bool empty() const { return m_numbers.empty(); }
    std::size_t number(std::size_t i) const { return m_numbers[i]; }
    std::string_view text(std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : m_ends[i - 1];
        return std::string_view(m_text).substr(begin, m_ends[i] - begin);
    }

private:
    std::string m_text;
    std::vector<std::size_t> m_ends;
    std::vector<std::size_t> m_numbers;
};

struct TextCompareResult {
    bool ok = false;
    std::string unreadable;  // the Windows-form path of the file that could not be read
    std::string error;       // why
    NumberedLines removed;   // lines of the copy the watched file no longer has, copy's numbers
    NumberedLines added;     // lines of the watched file the copy did not have, its own numbers
};

// Compares the copy with the watched file at currentPath: the non-empty lines of the copy that the
// watched file no longer has, and the non-empty lines of the watched file that the copy did not
// have, each in line order. Each copy line uses up the lowest-numbered equal watched line not yet
// used up. watchedMissing: the watched file is gone; it is compared as if it were empty. When a
// file cannot be read (!ok), both lists are empty.
TextCompareResult CompareTextFile(std::string_view copyName, std::string_view currentPath,
                                  bool watchedMissing = false);

}  // namespace kavrel
