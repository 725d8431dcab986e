// SPDX-License-Identifier: GPL-3.0-or-later
// The line comparison of a watched text file with its copy: each line of the copy uses up the
// lowest-numbered equal line of the watched file that is still there, found through a table of
// the ascending line numbers of each text.
#include "compare/text_compare.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/file_system.h"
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

// The distinct texts of the line table, by open addressing: for each, one line holding it and a
// line number that the caller keeps (the first one not used up).
class TextIndex {
public:
    TextIndex(const LineTable& table, std::size_t lines) : m_table(table) {
        std::size_t size = 16;
        while (size < 2 * lines) size *= 2;
        m_slots.assign(size, Slot{});
        m_mask = size - 1;
    }

    // The number kept for text, made line when the text is new.
    std::uint32_t& firstOf(std::string_view text, std::uint32_t line) {
        const std::uint64_t h = hash(text);
        Slot& slot = probe(text, h);
        if (slot.line == kNone) slot = Slot{tag(h), line, line};
        return slot.first;
    }

    // The number kept for text; nullptr when no line holds it.
    std::uint32_t* find(std::string_view text) {
        Slot& slot = probe(text, hash(text));
        return slot.line == kNone ? nullptr : &slot.first;
    }

private:
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t line = kNone;   // a line of this text; kNone for a free slot
        std::uint32_t first = kNone;
    };

    static std::uint32_t tag(std::uint64_t h) { return static_cast<std::uint32_t>(h >> 32); }

    // The slot that holds text, or the free slot where it would go.
    Slot& probe(std::string_view text, std::uint64_t h) {
        for (std::size_t i = h & m_mask;; i = (i + 1) & m_mask) {
            Slot& slot = m_slots[i];
            if (slot.line == kNone || (slot.hash == tag(h) && m_table.line(slot.line) == text)) return slot;
        }
    }

    static std::uint64_t hash(std::string_view text) {
        std::uint64_t h = 0x9E3779B97F4A7C15ull ^ text.size();
        const char* p = text.data();
        std::size_t left = text.size();
        for (; left >= 8; p += 8, left -= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
            h ^= h >> 31;
        }
        std::uint64_t tail = 0;
        std::memcpy(&tail, p, left);
        h = (h ^ tail) * 0x94D049BB133111EBull;
        return h ^ (h >> 29);
    }

    const LineTable& m_table;
    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
};

TextCompareResult unreadable(std::string_view path, const platform::TextReader& reader) {
    TextCompareResult result;
    result.unreadable = std::string(path);
    result.error = reader.error().empty() ? "read error" : reader.error();
    return result;
}

}  // namespace

TextCompareResult CompareTextFile(std::string_view copyName, std::string_view currentPath,
                                  bool watchedMissing) {
    TextCompareResult result;
    platform::TextReader reader;
    std::string line;

    LineTable watched;
    if (!watchedMissing) {
        if (!reader.open(currentPath)) return unreadable(currentPath, reader);
        if (const auto length = platform::fileLength(currentPath); length && *length < (1u << 30))
            watched.text.reserve(static_cast<std::size_t>(*length));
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
    TextIndex index(watched, n);
    for (std::size_t i = n; i-- > 0;) {
        const std::string_view text = watched.line(i);
        if (text.empty()) continue;  // an empty copy line is never looked up
        std::uint32_t& first = index.firstOf(text, static_cast<std::uint32_t>(i));
        if (first != i) {
            next[i] = first;
            first = static_cast<std::uint32_t>(i);
        }
    }
    std::vector<bool> usedUp(n, false);

    if (!reader.open(copyName)) return unreadable(copyName, reader);
    std::size_t counter = 0;
    while (reader.readLine(line)) {
        ++counter;
        if (line.empty()) continue;
        std::uint32_t* first = index.find(line);
        if (first != nullptr && *first != kNone) {
            usedUp[*first] = true;
            *first = next[*first];
            continue;
        }
        result.removed.add(counter, line);
    }
    if (reader.failed()) return unreadable(copyName, reader);
    reader.close();

    for (std::size_t k = 0; k < n; ++k) {
        const std::string_view text = watched.line(k);
        if (usedUp[k] || text.empty()) continue;
        result.added.add(k + 1, text);
    }
    result.ok = true;
    return result;
}

}  // namespace kavrel
