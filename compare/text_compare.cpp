// SPDX-License-Identifier: GPL-3.0-or-later
// The line comparison of a watched text file with its copy: each line of the copy uses up the
// lowest-numbered equal line of the watched file that is still there, found through a table of
// the ascending line numbers of each text.
#include "compare/text_compare.h"

#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "log/change_log.h"
#include "platform/text_file.h"

namespace kavrel {

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// The watched file held whole: the texts of its lines one after the other, and where each ends.
struct LineTable {
    std::string text;
    std::vector<std::size_t> ends;

    std::size_t size() const { return ends.size(); }
    std::string_view line(std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(text).substr(begin, ends[i] - begin);
    }
};

TextCompareResult unreadable(std::string_view path, const platform::TextReader& reader) {
    TextCompareResult result;
    result.unreadable = std::string(path);
    result.error = reader.error().empty() ? "read error" : reader.error();
    return result;
}

void appendLine(std::string& block, std::string_view text) { block.append(text).append("\r\n"); }

}  // namespace

std::string NumberedLine(std::size_t number, std::string_view text) {
    std::string digits = std::to_string(number);
    std::string out;
    out.reserve(3 + 2 + text.size());
    if (digits.size() < 3) out.append(3 - digits.size(), ' ');
    out.append(digits).append("  ").append(text);
    return out;
}

TextCompareResult CompareTextFile(std::string_view copyName, std::string_view currentPath,
                                  platform::TextWriter& log, bool watchedMissing) {
    platform::TextReader reader;
    std::string line;

    LineTable watched;
    if (!watchedMissing) {
        if (!reader.open(currentPath)) return unreadable(currentPath, reader);
        while (reader.readLine(line)) {
            watched.text.append(line);
            watched.ends.push_back(watched.text.size());
        }
        if (reader.failed()) return unreadable(currentPath, reader);
        reader.close();
    }
    const std::size_t n = watched.size();

    // For each text, the lowest line number not used up yet; next links each line to the next
    // one of equal text, so the numbers of one text are taken in ascending order.
    std::vector<std::uint32_t> next(n, kNone);
    std::unordered_map<std::string_view, std::uint32_t> first;
    first.reserve(n);
    for (std::size_t i = n; i-- > 0;) {
        const std::string_view text = watched.line(i);
        if (text.empty()) continue;  // an empty copy line is never looked up
        auto [it, inserted] = first.try_emplace(text, static_cast<std::uint32_t>(i));
        if (!inserted) {
            next[i] = it->second;
            it->second = static_cast<std::uint32_t>(i);
        }
    }
    std::vector<bool> usedUp(n, false);

    std::string removed;
    if (!reader.open(copyName)) return unreadable(copyName, reader);
    std::size_t counter = 0;
    while (reader.readLine(line)) {
        ++counter;
        if (line.empty()) continue;
        const auto it = first.find(line);
        if (it != first.end() && it->second != kNone) {
            usedUp[it->second] = true;
            it->second = next[it->second];
            continue;
        }
        if (removed.empty()) appendLine(removed, Banner("Removed Line from " + std::string(currentPath)));
        appendLine(removed, NumberedLine(counter, line));
    }
    if (reader.failed()) return unreadable(copyName, reader);
    reader.close();

    std::string added;
    for (std::size_t k = 0; k < n; ++k) {
        const std::string_view text = watched.line(k);
        if (usedUp[k] || text.empty()) continue;
        if (added.empty()) appendLine(added, Banner("Added Line to " + std::string(currentPath)));
        appendLine(added, NumberedLine(k + 1, text));
    }

    // Written only once both files were read whole, so a file that failed leaves no half block.
    log.write(removed);
    log.write(added);
    TextCompareResult result;
    result.ok = true;
    return result;
}

}  // namespace kavrel
