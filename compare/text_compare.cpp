// SPDX-License-Identifier: GPL-3.0-or-later
// The line comparison of a watched text file with its copy. Which lines a copy line uses up depends
// only on counts: of the equal lines of one text, the first k of the watched file are used up,
// where k is the smaller of the two files' counts of it, and the copy's lines of that text beyond
// the watched file's count are removed. So the watched file is held as its text alone, with one
// table slot per distinct line holding its count and how many of it the copy has used up.
#include "compare/text_compare.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/file_system.h"
#include "platform/text_file.h"

namespace kavrel {

namespace {

// The watched file held whole: each line followed by '\n', which no line holds (a line ends there).
struct WatchedText {
    std::string text;
    std::size_t nonEmpty = 0;

    std::string_view lineAt(std::size_t offset) const {
        const void* end = std::memchr(text.data() + offset, '\n', text.size() - offset);
        return std::string_view(text).substr(offset, static_cast<const char*>(end) - (text.data() + offset));
    }
};

std::uint64_t hashOf(std::string_view text) {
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

// The distinct non-empty lines of the watched file, by open addressing. A slot packs the offset of
// the first line of its text (40 bits, plus one so that 0 is a free slot) with 24 bits of the hash.
class LineCounts {
public:
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t count = 0;  // lines of this text in the watched file
        std::uint32_t used = 0;   // of them used up by the copy
    };

    LineCounts(const WatchedText& watched) : m_watched(watched) {
        m_slots.assign(watched.nonEmpty + watched.nonEmpty / 4 + 16, Slot{});
    }

    // The slot of text, taken for the line at offset when the text is new.
    Slot& add(std::string_view text, std::size_t offset) {
        const std::uint64_t h = hashOf(text);
        Slot& slot = probe(text, h);
        if (slot.key == 0) slot.key = (static_cast<std::uint64_t>(offset + 1) << 24) | (h >> 40);
        return slot;
    }
    // The slot of text; nullptr when no line of the watched file holds it.
    Slot* find(std::string_view text) {
        Slot& slot = probe(text, hashOf(text));
        return slot.key == 0 ? nullptr : &slot;
    }

private:
    Slot& probe(std::string_view text, std::uint64_t h) {
        const std::uint64_t tag = h >> 40;
        std::size_t i = static_cast<std::size_t>((static_cast<unsigned __int128>(h) * m_slots.size()) >> 64);
        for (;; i = i + 1 == m_slots.size() ? 0 : i + 1) {
            Slot& slot = m_slots[i];
            if (slot.key == 0) return slot;
            if ((slot.key & 0xFFFFFF) == tag && m_watched.lineAt((slot.key >> 24) - 1) == text) return slot;
        }
    }

    const WatchedText& m_watched;
    std::vector<Slot> m_slots;
};

constexpr std::uint64_t kLargestText = (std::uint64_t{1} << 40) - 2;

TextCompareResult unreadable(std::string_view path, const std::string& why) {
    TextCompareResult result;
    result.unreadable = std::string(path);
    result.error = why.empty() ? "read error" : why;
    return result;
}

}  // namespace

TextCompareResult CompareTextFile(std::string_view copyName, std::string_view currentPath, TextLineSink& sink,
                                  bool watchedMissing, bool copyMissing) {
    TextCompareResult result;
    platform::TextReader reader;
    std::string line;

    WatchedText watched;
    if (!watchedMissing) {
        if (!reader.open(currentPath)) return unreadable(currentPath, reader.error());
        if (const auto length = platform::fileLength(currentPath); length && *length < kLargestText)
            watched.text.reserve(static_cast<std::size_t>(*length) + 1);
        while (reader.readLine(line)) {
            watched.text.append(line).push_back('\n');
            if (!line.empty()) ++watched.nonEmpty;
        }
        if (reader.failed()) return unreadable(currentPath, reader.error());
        reader.close();
        if (watched.text.size() > kLargestText || watched.nonEmpty >= std::numeric_limits<std::uint32_t>::max())
            return unreadable(currentPath, "The file is too large to be compared");
    }

    LineCounts counts(watched);
    for (std::size_t at = 0; at < watched.text.size();) {
        const std::string_view text = watched.lineAt(at);
        if (!text.empty()) ++counts.add(text, at).count;
        at += text.size() + 1;
    }

    if (!copyMissing && !reader.open(copyName, platform::Reach::OwnFile)) return unreadable(copyName, reader.error());
    std::size_t counter = 0;
    while (!copyMissing && reader.readLine(line)) {
        ++counter;
        if (line.empty()) continue;
        LineCounts::Slot* slot = counts.find(line);
        if (slot && slot->used < slot->count) {
            ++slot->used;
            continue;
        }
        sink.removed(counter, line);
        ++result.removed;
    }
    if (reader.failed()) return unreadable(copyName, reader.error());
    reader.close();

    // The first lines of each text, as many as the copy used up, are the used ones.
    std::size_t number = 0;
    for (std::size_t at = 0; at < watched.text.size();) {
        const std::string_view text = watched.lineAt(at);
        at += text.size() + 1;
        ++number;
        if (text.empty()) continue;
        LineCounts::Slot* slot = counts.find(text);
        if (slot->used > 0) {
            --slot->used;
            continue;
        }
        sink.added(number, text);
        ++result.added;
    }
    result.ok = true;
    return result;
}

}  // namespace kavrel
