// SPDX-License-Identifier: GPL-3.0-or-later
// The line comparison searched from slot 1 with a stop slot after the last line, as plainly as it
// can be written: the measure the real comparison is checked and timed against.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "log/change_log.h"

namespace kavrel::test {

// slots holds the lines of the watched file at path; nextCopyLine(line) gives the copy's lines one
// by one and false at the end; writeLine receives each log line without its line end.
template <class NextLine, class WriteLine>
void SearchFromSlot1(std::vector<std::string> slots, NextLine&& nextCopyLine, const std::string& path,
                     WriteLine&& writeLine) {
    const std::size_t n = slots.size();
    slots.emplace_back();
    bool banner = false;
    std::size_t counter = 0;
    std::string line;
    while (nextCopyLine(line)) {
        ++counter;
        if (line.empty()) continue;
        slots[n] = line;
        std::size_t k = 0;
        while (slots[k] != line) ++k;
        if (k < n) {
            slots[k].clear();
            continue;
        }
        if (!banner) writeLine(Banner("Removed Line from " + path));
        banner = true;
        writeLine(NumberedLine(counter, line));
    }
    banner = false;
    for (std::size_t k = 0; k < n; ++k) {
        if (slots[k].empty()) continue;
        if (!banner) writeLine(Banner("Added Line to " + path));
        banner = true;
        writeLine(NumberedLine(k + 1, slots[k]));
    }
}

}  // namespace kavrel::test
