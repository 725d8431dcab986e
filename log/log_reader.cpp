// SPDX-License-Identifier: GPL-3.0-or-later
// The change log read back, section by section.
#include "log/log_reader.h"

#include "log/change_log.h"
#include "platform/text_file.h"

namespace kavrel {

namespace {

std::string_view codeOfTitle(std::string_view title) {
    for (std::string_view code : {"MD", "MF", "NF", "RD", "RF"})
        if (SectionTitle(code) == title) return code;
    return {};
}

// The path of a line `"path"`, or of `"path" (reason)` with the reason; false for another line.
bool quotedLine(std::string_view line, std::string& path, std::string* reason) {
    if (line.size() < 2 || line.front() != '"') return false;
    const std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos || close == 1) return false;
    const std::string_view rest = line.substr(close + 1);
    if (!rest.empty()) {
        if (!reason || rest.size() < 3 || rest.substr(0, 2) != " (" || rest.back() != ')') return false;
        reason->assign(rest.substr(2, rest.size() - 3));
    } else if (reason) {
        reason->clear();
    }
    path.assign(line.substr(1, close - 1));
    return true;
}

// The marks at the end of rest (" (setuid, world-writable)"): taken off rest into marks. Marks are
// words of lowercase letters and '-'.
void takeMarks(std::string_view& rest, std::vector<std::string>& marks) {
    marks.clear();
    if (rest.size() < 3 || rest.back() != ')') return;
    const std::size_t open = rest.rfind(" (");
    if (open == std::string_view::npos) return;
    const std::string_view inside = rest.substr(open + 2, rest.size() - open - 3);
    std::vector<std::string> found;
    for (std::size_t from = 0;;) {
        const std::size_t comma = inside.find(", ", from);
        const std::string_view word = inside.substr(from, comma == std::string_view::npos ? comma : comma - from);
        if (word.empty() || word.find_first_not_of("abcdefghijklmnopqrstuvwxyz-") != std::string_view::npos) return;
        found.emplace_back(word);
        if (comma == std::string_view::npos) break;
        from = comma + 2;
    }
    marks = std::move(found);
    rest = rest.substr(0, open);
}

// A line of a change section with what a record of attributes adds: `"path"`, then details and
// marks, each when there are any.
bool changeLine(std::string_view line, LogContents::Change& change) {
    if (line.size() < 2 || line.front() != '"') return false;
    const std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos || close == 1) return false;
    std::string_view rest = line.substr(close + 1);
    takeMarks(rest, change.marks);
    if (!rest.empty() && (rest[0] != ' ' || rest.size() == 1)) return false;
    change.details.assign(rest.empty() ? rest : rest.substr(1));
    change.path.assign(line.substr(1, close - 1));
    return true;
}

// A line of a section of changed attributes: `"path" BEFORE -> AFTER (marks)`; for a change of
// contents `"path"` or `"path" (replaced)`.
bool attributeLine(std::string_view line, bool content, LogContents::AttributeChange& change) {
    if (line.size() < 2 || line.front() != '"') return false;
    const std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos || close == 1) return false;
    std::string_view rest = line.substr(close + 1);
    takeMarks(rest, change.marks);
    change.path.assign(line.substr(1, close - 1));
    if (content) return rest.empty();
    if (rest.size() < 2 || rest[0] != ' ') return false;
    rest.remove_prefix(1);
    // A quoted target may hold " -> " itself: it ends at its closing quote.
    std::size_t arrow = rest.find(" -> ");
    if (!rest.empty() && rest[0] == '"') {
        const std::size_t end = rest.find('"', 1);
        if (end == std::string_view::npos) return false;
        arrow = rest.find(" -> ", end);
    }
    if (arrow == std::string_view::npos) return false;
    change.before.assign(rest.substr(0, arrow));
    change.after.assign(rest.substr(arrow + 4));
    return !change.before.empty() && !change.after.empty();
}

// The kind of a section of changed attributes by its title; empty for another title.
std::string_view attributeKindOf(std::string_view title) {
    using Kind = AttributeChange::Kind;
    if (title == AttributeSectionTitle(Kind::Permissions)) return "permissions";
    if (title == AttributeSectionTitle(Kind::Owner)) return "owner";
    if (title == AttributeSectionTitle(Kind::LinkTarget)) return "link_target";
    if (title == AttributeSectionTitle(Kind::Content)) return "content";
    return {};
}

// A numbered line: blanks, the number, two blanks, the text.
bool numberedLine(std::string_view line, LogContents::Line& out) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t digits = i;
    std::size_t number = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
        number = number * 10 + static_cast<std::size_t>(line[i] - '0');
        ++i;
    }
    if (i == digits || i - digits > 18 || line.substr(i, 2) != "  ") return false;
    out.number = number;
    out.text.assign(line.substr(i + 2));
    return true;
}

class SectionReader {
public:
    explicit SectionReader(LogContents& contents) : m_contents(contents) {}

    void begin(std::string title) {
        m_title = std::move(title);
        m_code = codeOfTitle(m_title);
        m_attributeKind = attributeKindOf(m_title);
        m_block = Block::None;
        if (m_title.rfind(kRemovedLinesTitle, 0) == 0) {
            // The removed lines of a file always come first: each such block starts a file's entry.
            m_contents.watched.push_back({m_title.substr(kRemovedLinesTitle.size()), {}, {}});
            m_block = Block::Removed;
        } else if (m_title.rfind(kAddedLinesTitle, 0) == 0) {
            const std::string path = m_title.substr(kAddedLinesTitle.size());
            // The added lines follow the removed lines of the same file, or stand alone.
            if (m_contents.watched.empty() || !m_lastWasRemoved || m_contents.watched.back().path != path)
                m_contents.watched.push_back({path, {}, {}});
            m_block = Block::Added;
        }
        m_lastWasRemoved = m_block == Block::Removed;
    }

    void line(const std::string& text) {
        if (!m_code.empty()) {
            LogContents::Change change{std::string(m_code), {}, {}, {}};
            // Only a modified file's line tells what else changed of it.
            if (changeLine(text, change) && (change.details.empty() || m_code == "MF"))
                return m_contents.changes.push_back(std::move(change));
        } else if (!m_attributeKind.empty()) {
            LogContents::AttributeChange change{std::string(m_attributeKind), {}, {}, {}, {}};
            if (attributeLine(text, m_attributeKind == "content", change))
                return m_contents.attributes.push_back(std::move(change));
        } else if (m_block != Block::None) {
            LogContents::Line numbered;
            if (numberedLine(text, numbered)) {
                auto& file = m_contents.watched.back();
                (m_block == Block::Removed ? file.removed : file.added).push_back(std::move(numbered));
                return;
            }
        } else if (m_title == kNotComparedTitle) {
            LogContents::NotCompared item;
            if (quotedLine(text, item.path, &item.reason)) return m_contents.notCompared.push_back(std::move(item));
        }
        keep(text);
    }

    // A section with no lines of a known form keeps its title too.
    void end() {
        if (m_code.empty() && m_attributeKind.empty() && m_block == Block::None && m_title != kNotComparedTitle &&
            !m_keptTitle)
            m_contents.other.push_back({m_title, {}});
        m_keptTitle = false;
    }

private:
    enum class Block { None, Removed, Added };

    void keep(const std::string& text) {
        if (!m_keptTitle || m_contents.other.empty() || m_contents.other.back().title != m_title) {
            m_contents.other.push_back({m_title, {}});
            m_keptTitle = true;
        }
        m_contents.other.back().lines.push_back(text);
    }

    LogContents& m_contents;
    std::string m_title;
    std::string_view m_code;
    std::string_view m_attributeKind;
    Block m_block = Block::None;
    bool m_lastWasRemoved = false;
    bool m_keptTitle = false;
};

}  // namespace

std::string BannerTitle(std::string_view line) {
    std::size_t s = 0;
    while (s < line.size() && line[s] == '=') ++s;
    if (s + 2 > line.size() || line[s] != ' ') return {};
    // The title is the line less s + 1 bytes in front and s + 1 behind, or s + 2 behind when its
    // length is odd: whichever Banner gives the line back.
    for (const std::size_t behind : {s + 1, s + 2}) {
        if (s + 1 + behind > line.size()) continue;
        const std::string_view title = line.substr(s + 1, line.size() - (s + 1) - behind);
        if (!title.empty() && std::string_view(Banner(title)).substr(2) == line) return std::string(title);
    }
    return {};
}

LogReadResult ReadLogFile(std::string_view path) {
    LogReadResult result;
    platform::TextReader reader;
    if (!reader.open(path)) {
        result.error = reader.error();
        return result;
    }
    LogContents& contents = result.contents;
    SectionReader section(contents);
    std::string line;
    bool first = true, inSection = false, afterEmpty = false;
    while (reader.readLine(line)) {
        if (first) {
            contents.header = line;
            first = false;
            continue;
        }
        if (line.empty()) {
            afterEmpty = true;
            continue;
        }
        if (afterEmpty) {
            afterEmpty = false;
            if (std::string title = BannerTitle(line); !title.empty()) {
                if (inSection) section.end();
                section.begin(std::move(title));
                inSection = true;
                continue;
            }
        }
        // A line before the first section belongs to the header (a log name that held a line end).
        if (!inSection) {
            contents.header += "\n" + line;
            continue;
        }
        section.line(line);
    }
    if (inSection) section.end();
    if (reader.failed()) {
        result.error = reader.error();
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace kavrel
