// SPDX-License-Identifier: GPL-3.0-or-later
// The change log writer: header, the change sections, then the blocks of every watched text file.
#include "log/change_log.h"

#include <algorithm>

#include "compare/text_compare.h"
#include "core/app_state.h"
#include "core/snapshot_set.h"
#include "core/strings.h"
#include "platform/drives.h"
#include "platform/file_system.h"
#include "platform/text_file.h"

namespace kavrel {

namespace {

// Width in 16-bit code units: a UTF-8 continuation byte starts none, a character beyond U+FFFF
// (four bytes, lead byte F0-F4) takes two, every other character one.
std::size_t codeUnits(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) == 0x80) continue;
        count += byte >= 0xF0 && byte <= 0xF4 ? 2 : 1;
    }
    return count;
}

// The section of what was not compared: each path quoted as in the change sections, then why.
void writeNotCompared(platform::TextWriter& log, const NotCompared& notCompared) {
    if (notCompared.empty()) return;
    log.writeLine(Banner(kNotComparedTitle));
    for (const auto* items :
         {&notCompared.drives, &notCompared.folders, &notCompared.watchedFiles, &notCompared.recording})
        for (const NotCompared::Item& item : *items) {
            std::string line;
            line.reserve(item.path.size() + item.reason.size() + 4);
            line.append(1, '"').append(item.path).append(1, '"');
            if (!item.reason.empty()) line.append(" (").append(item.reason).append(1, ')');
            log.writeLine(line);
        }
}

// What a change line says of its entry's attributes: for a modified file what changed beside its
// length or time, then the marks of what the entry gained.
void appendAttributeNotes(std::string& line, std::string_view path, bool modified, const AttributeChanges& attributes) {
    if (modified)
        if (const auto details = attributes.details.find(std::string(path)); details != attributes.details.end())
            line.append(1, ' ').append(DetailsText(details->second));
    if (const auto marks = attributes.marks.find(std::string(path)); marks != attributes.marks.end())
        line.append(" (").append(marks->second).append(1, ')');
}

// The sections of changed attributes, one for each kind that has entries, each by path.
void writeAttributeSections(platform::TextWriter& log, const AttributeChanges& attributes) {
    using Kind = AttributeChange::Kind;
    for (const Kind kind : {Kind::Permissions, Kind::Owner, Kind::LinkTarget, Kind::Content}) {
        std::vector<const AttributeChange*> entries;
        for (const AttributeChange& change : attributes.entries)
            if (change.kind == kind) entries.push_back(&change);
        if (entries.empty()) continue;
        std::sort(entries.begin(), entries.end(), [](const AttributeChange* a, const AttributeChange* b) {
            return compareNoCase(a->path, b->path) < 0;
        });
        log.writeLine(Banner(AttributeSectionTitle(kind)));
        for (const AttributeChange* change : entries) {
            std::string line;
            line.append(1, '"').append(change->path).append(1, '"');
            if (!change->before.empty() || !change->after.empty())
                line.append(1, ' ').append(change->before).append(" -> ").append(change->after);
            if (!change->note.empty()) line.append(" (").append(change->note).append(1, ')');
            log.writeLine(line);
        }
    }
}

// Why a watched file that is not there to read cannot be compared; empty when it is simply gone
// (its drive is ready and nothing stands under its name), which compares it as an empty file.
std::string whyNotThere(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':' && !platform::driveReady(path[0]))
        return "The drive " + path.substr(0, 2) + " is not ready.";
    std::string why;
    if (platform::isAbsent(path, &why)) return {};
    return why.empty() ? "It cannot be read." : why;
}

}  // namespace

std::string Banner(std::string_view title) {
    const std::size_t length = codeUnits(title);
    const std::size_t s = length < 64 ? (64 - length) / 2 : 0;
    std::string out;
    out.reserve(2 + 2 * s + title.size() + 3);
    out.append("\r\n").append(s, '=').append(1, ' ').append(title).append(1, ' ').append(s, '=');
    if (length % 2 == 1) out.push_back('=');
    return out;
}

std::string NumberedLine(std::size_t number, std::string_view text) {
    std::string digits = std::to_string(number);
    std::string out;
    out.reserve(3 + 2 + text.size());
    if (digits.size() < 3) out.append(3 - digits.size(), ' ');
    out.append(digits).append("  ").append(text);
    return out;
}

TextCompareResult LogTextFile(std::string_view copyName, std::string_view currentPath, platform::TextWriter& log,
                              bool watchedMissing, bool copyMissing) {
    // The blocks go into the log as the lines are found; a file that then fails takes them back.
    class Blocks : public TextLineSink {
    public:
        Blocks(platform::TextWriter& log, std::string_view path) : m_log(log), m_path(path) {}
        void removed(std::size_t number, std::string_view text) override {
            line(m_removedBanner, kRemovedLinesTitle, number, text);
        }
        void added(std::size_t number, std::string_view text) override {
            line(m_addedBanner, kAddedLinesTitle, number, text);
        }

    private:
        void line(bool& banner, std::string_view title, std::size_t number, std::string_view text) {
            if (!banner) {
                m_log.writeLine(Banner(std::string(title) + std::string(m_path)));
                banner = true;
            }
            m_log.writeLine(NumberedLine(number, text));
        }
        platform::TextWriter& m_log;
        std::string_view m_path;
        bool m_removedBanner = false, m_addedBanner = false;
    };
    const std::uint64_t start = log.position();
    Blocks blocks(log, currentPath);
    const TextCompareResult found = CompareTextFile(copyName, currentPath, blocks, watchedMissing, copyMissing);
    // A rewind that fails leaves the writer failed, and so the log is never committed.
    if (!found.ok) (void)log.rewind(start);
    return found;
}

std::string_view SectionTitle(std::string_view code) {
    if (code == "MD") return "Created New Directory";
    if (code == "MF") return "Modified File";
    if (code == "NF") return "Added New File";
    if (code == "RD") return "Removed Directory";
    if (code == "RF") return "Removed File";
    return {};
}

LogResult WriteLogFile(std::string_view logName, ChangeList& changes, const AppState& state, Clock& clock,
                       UserPrompts& prompts) {
    NotCompared notCompared;
    return WriteLogFile(logName, changes, state, clock, prompts, notCompared);
}

LogResult WriteLogFile(std::string_view logName, ChangeList& changes, const AppState& state, Clock& clock,
                       UserPrompts& prompts, NotCompared& notCompared, const AttributeChanges* attributes,
                       const std::vector<LogSection>& after) {
    LogResult result;
    platform::TextWriter log;
    const auto writeFailed = [&] {
        result.error = "Unable to write " + std::string(logName) + ": " + log.error();
        return result;
    };
    // Written readable by its owner alone: it becomes readable by others at the end only when
    // it quotes no line of a file that not everyone may read.
    if (!log.open(InWorkFolder(state, logName), platform::TextWriter::Mode::Replace,
                  platform::TextWriter::Access::OwnerOnly))
        return writeFailed();
    bool quotesPrivateLines = false;

    const std::string date = clock.longDate();
    const std::string time = clock.time24();
    log.writeLine(std::string(logName) + " created on " + date + " at " + time);

    SortStrings(changes);
    std::string_view previous;
    bool first = true;
    for (const std::string& entry : changes) {
        const std::string_view text(entry);
        const std::string_view code = text.substr(0, 2);
        if (first || code != previous) {
            first = false;
            previous = code;
            const std::string_view title = SectionTitle(code);
            // A code without a title of its own still gets a section, so that no entry is lost.
            log.writeLine(Banner(title.empty() ? code : title));
        }
        std::string line;
        line.reserve(entry.size());
        line.append(1, '"').append(text.substr(code.size())).append(1, '"');
        if (attributes) appendAttributeNotes(line, text.substr(code.size()), code == "MF", *attributes);
        log.writeLine(line);
    }

    const std::vector<std::string>& watched = state.ScanFiles;
    // Each watched file is compared with the copy that was taken of it, whatever its place now.
    const CopiesRecord record = watched.empty() ? CopiesRecord{} : ReadCopiesRecord(state);
    for (std::size_t n = 1; n <= watched.size() && !log.failed(); ++n) {
        const std::string& currentPath = watched[n - 1];
        // A record that cannot be read, or one that does not name this file (it was watched only
        // after Before Setup), leaves nothing that tells what the file held before.
        if (record.state == CopiesRecord::State::Unreadable ||
            (record.state == CopiesRecord::State::Read && !record.find(currentPath))) {
            const bool unreadable = record.state == CopiesRecord::State::Unreadable;
            std::string text = unreadable ? record.error
                                          : currentPath +
                                                " was not watched at Before Setup: the snapshot set "
                                                "holds no copy of it.";
            text += "\r" + currentPath + " is not compared.";
            if (state.KeepFiles == 0) text += "\rThe disk image files are kept.";
            prompts.message(text, "Comparing file", Buttons::Ok, Icon::Warning);
            notCompared.watchedFiles.push_back(
                {currentPath, unreadable ? record.error : std::string("not watched at Before Setup")});
            continue;
        }
        const std::size_t number = CopyNumberFor(record, state, n);
        const std::string copyName = InWorkFolder(state, CopyName(number));
        const bool haveWatched = FileExists(currentPath);
        // A file watched before it existed, absent at Before Setup: what it holds now is added.
        const bool absentBefore = RecordedAbsent(record, state, n);
        if (absentBefore && !haveWatched) continue;
        const bool haveCopy = absentBefore || (number != 0 && FileExists(copyName));
        if (!haveCopy) {
            if (haveWatched)
                prompts.message("Created new " + currentPath + " file.", "Comparing file", Buttons::Ok,
                                Icon::Information);
            continue;
        }
        // A watched file that is gone while its copy is there is compared as if it were empty:
        // every line it held shows as removed. One that cannot be looked at (its drive is not
        // ready, its folder cannot be read) is not compared: its copy is all that is known.
        TextCompareResult compared;
        if (const std::string why = haveWatched ? std::string() : whyNotThere(currentPath); !why.empty()) {
            compared.unreadable = currentPath;
            compared.error = why;
        } else {
            compared = LogTextFile(copyName, currentPath, log, !haveWatched, absentBefore);
            if ((compared.removed > 0 && !platform::readableByAll(copyName)) ||
                (compared.added > 0 && !platform::readableByAll(currentPath)))
                quotesPrivateLines = true;
        }
        if (!compared.ok) {
            std::string text = "Unable to read " + compared.unreadable;
            std::string reason = compared.error;
            if (compared.unreadable != currentPath) {
                text += " (the copy of " + currentPath + ")";
                reason = "its copy " + CopyName(number) + ": " + reason;
            }
            text += ": " + compared.error;
            text += "\r" + currentPath + " is not compared.";
            if (state.KeepFiles == 0) text += "\rThe disk image files are kept.";
            prompts.message(text, "Comparing file", Buttons::Ok, Icon::Warning);
            notCompared.watchedFiles.push_back({currentPath, reason});
        }
    }

    if (attributes && !log.failed()) writeAttributeSections(log, *attributes);
    if (!log.failed()) writeNotCompared(log, notCompared);
    for (const LogSection& section : after) {
        if (section.lines.empty()) continue;
        log.writeLine(Banner(section.title));
        for (const std::string& line : section.lines) log.writeLine(line);
    }
    log.setAccess(quotesPrivateLines ? platform::TextWriter::Access::OwnerOnly : platform::TextWriter::Access::Shared);
    if (!log.commit()) return writeFailed();
    result.ok = true;
    return result;
}

}  // namespace kavrel
