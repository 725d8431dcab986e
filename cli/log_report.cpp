// SPDX-License-Identifier: GPL-3.0-or-later
// The summary, the exit status and the JSON report of a log, read back from the log itself so that
// they say exactly what it says.
#include "cli/log_report.h"
#include "cli/json_text.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "compare/attribute_compare.h"
#include "compare/entry_details.h"
#include "core/app_state.h"
#include "core/set_uses.h"
#include "core/snapshot_set.h"
#include "core/strings.h"
#include "image/listing_rules.h"
#include "log/journal.h"
#include "log/log_reader.h"
#include "platform/drives.h"
#include "platform/file_system.h"
#include "platform/forced_stop.h"
#include "platform/system_clock.h"
#include "platform/text_file.h"
#include "platform/utf8.h"

namespace kavrel::cli {

namespace {

using json = nlohmann::ordered_json;

struct Kind {
    const char* code;
    const char* key;       // in the report
    const char* singular;  // in the summary
    const char* plural;
};
constexpr Kind kKinds[] = {
    {"MD", "created_folder", "created folder", "created folders"},
    {"MF", "modified_file", "modified file", "modified files"},
    {"NF", "added_file", "added file", "added files"},
    {"RD", "removed_folder", "removed folder", "removed folders"},
    {"RF", "removed_file", "removed file", "removed files"},
};

// The sections of changed attributes: the kind as the reader gives it, the key in the report.
struct AttributeKind {
    const char* kind;
    const char* key;      // of an entry
    const char* summary;  // of the count
    const char* singular;
    const char* plural;
    AttributeChange::Kind change;  // the kind of the comparison, whose code the record's "by" is under
};
constexpr AttributeKind kAttributeKinds[] = {
    {"permissions", "changed_permissions", "changed_permissions", "changed permissions", "changed permissions",
     AttributeChange::Kind::Permissions},
    {"owner", "changed_owner", "changed_owners", "changed owner", "changed owners", AttributeChange::Kind::Owner},
    {"link_target", "changed_link_target", "changed_link_targets", "changed link target", "changed link targets",
     AttributeChange::Kind::LinkTarget},
    {"content", "changed_content", "changed_contents", "changed content", "changed contents",
     AttributeChange::Kind::Content},
};

std::size_t attributeCountOf(const LogContents& log, std::string_view kind) {
    std::size_t n = 0;
    for (const auto& change : log.attributes) n += change.kind == kind;
    return n;
}

std::string counted(std::size_t n, const char* singular, const char* plural) {
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

std::size_t countOf(const LogContents& log, std::string_view code) {
    std::size_t n = 0;
    for (const auto& change : log.changes) n += change.code == code;
    return n;
}

std::size_t linesOf(const LogContents& log, bool added) {
    std::size_t n = 0;
    for (const auto& file : log.watched) n += (added ? file.added : file.removed).size();
    return n;
}

// The length of the character at text[i]: 1 for ASCII, 0 where no valid UTF-8 sequence starts.
std::size_t sequenceAt(std::string_view text, std::size_t i) {
    if (static_cast<unsigned char>(text[i]) < 0x80) return 1;
    std::uint32_t codePoint = 0;
    return platform::utf8Sequence(text, i, codePoint);
}

// The text with each byte that is not part of a valid UTF-8 sequence as U+FFFD; false in valid when
// there was any.
std::string validUtf8(std::string_view text, bool& valid) {
    std::string out;
    out.reserve(text.size());
    valid = true;
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t n = sequenceAt(text, i); n > 0) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            out.append("\xEF\xBF\xBD");
            valid = false;
            ++i;
        }
    }
    return out;
}

std::string base64(std::string_view bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
    }
    return out;
}

// Sets key to the text; a text that is not valid UTF-8 also gets its exact bytes under key_base64.
void putText(json& object, const std::string& key, std::string_view text) {
    bool valid = true;
    object[key] = validUtf8(text, valid);
    if (!valid) object[key + "_base64"] = base64(text);
}

// A value of a log's line of attributes: a link's target without its quotes.
void putValue(json& object, const std::string& key, std::string_view text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    putText(object, key, text);
}

// What else changed of a modified file, as an object of before and after by what changed.
json detailsObject(const std::vector<AttributeChange>& details) {
    json out = json::object();
    for (const AttributeChange& change : details) {
        json values = json::object();
        putValue(values, "before", change.before);
        putValue(values, "after", change.after);
        out[change.kind == AttributeChange::Kind::Permissions ? "permissions"
            : change.kind == AttributeChange::Kind::Owner     ? "owner"
                                                              : "link_target"] = std::move(values);
    }
    return out;
}

// What the images and records hold of the entry at path, on each side that it was there.
void putDetails(json& entry, const EntryDetails* details, const std::string& path) {
    if (!details) return;
    const auto found = details->find(path);
    if (found == details->end()) return;
    const EntryDetail& detail = found->second;
    const EntrySide* newest = detail.after ? &*detail.after : detail.before ? &*detail.before : nullptr;
    if (!newest) return;
    entry["type"] = newest->type;
    if (detail.before && detail.after && detail.before->type != detail.after->type)
        entry["type_before"] = detail.before->type;
    for (const auto& [side, suffix] : {std::pair{&detail.before, "_before"}, std::pair{&detail.after, "_after"}}) {
        if (!*side) continue;
        const EntrySide& s = **side;
        const std::string end = suffix;
        if (s.length) entry["length" + end] = *s.length;
        if (!s.lastWrite.empty()) entry["last_write" + end] = s.lastWrite;
        if (!s.mode.empty()) entry["mode" + end] = s.mode;
        if (!s.owner.empty()) putText(entry, "owner" + end, s.owner);
        if (s.linkTarget) putText(entry, "link_target" + end, *s.linkTarget);
    }
}

// A path in both forms: "windows" as the log has it, "host" the file it names (null for a path on
// no drive of the map).
json pathObject(std::string_view windows) {
    json object = json::object();
    putText(object, "windows", windows);
    if (const auto host = platform::hostPath(windows))
        putText(object, "host", *host);
    else
        object["host"] = nullptr;
    return object;
}

json linesArray(const std::vector<LogContents::Line>& lines) {
    json array = json::array();
    for (const auto& line : lines) {
        json item = {{"number", line.number}};
        putText(item, "text", line.text);
        array.push_back(std::move(item));
    }
    return array;
}

// "Changes: 1 created folder, 0 modified files, ..., 2 added lines", with the not compared when any.
std::string SummaryLine(const LogContents& log) {
    std::string line = "Changes: ";
    for (const Kind& kind : kKinds) line += counted(countOf(log, kind.code), kind.singular, kind.plural) + ", ";
    line += counted(linesOf(log, false), "removed line", "removed lines") + ", ";
    line += counted(linesOf(log, true), "added line", "added lines");
    if (!log.attributes.empty()) {
        line += "; attributes: ";
        bool first = true;
        for (const AttributeKind& kind : kAttributeKinds) {
            const std::size_t n = attributeCountOf(log, kind.kind);
            if (n == 0) continue;
            if (!first) line += ", ";
            first = false;
            line += counted(n, kind.singular, kind.plural);
        }
    }
    if (!log.notCompared.empty()) line += "; not compared: " + std::to_string(log.notCompared.size());
    return line;
}

json processObject(const JournalProcess& process) {
    json object = {{"pid", process.pid}};
    putText(object, "command", process.command);
    if (process.exe.empty())
        object["exe"] = nullptr;
    else
        putText(object, "exe", process.exe);
    return object;
}

const char* treeName(RecordedProgram::Tree tree) {
    switch (tree) {
    case RecordedProgram::Tree::Own: return "setup";
    case RecordedProgram::Tree::Other: return "other";
    case RecordedProgram::Tree::Unknown: return "unknown";
    case RecordedProgram::Tree::NotAsked: break;
    }
    return "";
}

// The makers of an entry: each program's process, and with a run whose process tree it is of.
json byArray(const Recording& recording, const std::vector<std::size_t>& programs) {
    json array = json::array();
    for (const std::size_t i : programs) {
        const RecordedProgram& program = recording.programs[i];
        json item = processObject(program.process);
        if (recording.treeAsked) item["tree"] = treeName(program.tree);
        array.push_back(std::move(item));
    }
    return array;
}

json entriesArray(const Recording& recording, const std::vector<RecordedEntry>& entries, const char* whatKey) {
    json array = json::array();
    for (const RecordedEntry& entry : entries) {
        json item = pathObject(entry.path);
        item[whatKey] = entry.what;
        item["by"] = byArray(recording, entry.programs);
        array.push_back(std::move(item));
    }
    return array;
}

// The titles of the sections a recording adds to the log, which the report gives as its own keys.
bool isRecordingTitle(const std::string& title) {
    return title == "Created and Removed During Setup" || title == "Written Without a Change of Length or Time" ||
           title == "Changed by Other Programs" || title == "Programs";
}

// True when the log names a change of the tree or a line of a watched file.
bool HasChanges(const LogContents& log) {
    return !log.changes.empty() || !log.attributes.empty() || linesOf(log, false) + linesOf(log, true) > 0;
}

// The report of the log at logPath (absolute Windows form) as JSON text: always valid UTF-8.
// Windows-form paths are given as the log has them; a host path or a line that is not valid UTF-8
// is given with each invalid byte as U+FFFD, and exactly, in base64, under the same key with
// "_base64" appended. time is the moment of the report, as RFC 3339 text.
std::string JsonReport(const LogContents& log, const AppState& state, const std::string& logPath, const SetUses& uses,
                       const std::string& time, const Recording* recording, const AttributeChanges* attributes,
                       const EntryDetails* details) {
    if (recording && !recording->present) recording = nullptr;
    json report = json::object();
    report["format"] = "kavrel-report";
    report["version"] = 1;
    report["time"] = time;
    json logObject = pathObject(logPath);
    putText(logObject, "header", log.header);
    report["log"] = std::move(logObject);
    // A folder in Windows form ends in "\", as the log writes folders and as the drives' roots are.
    report["working_folder"] = pathObject(AddBackslash(state.WorkFolder));

    json drives = json::array();
    for (char letter : state.Disks) {
        const std::string root = std::string(1, letter) + ":\\";
        json drive = pathObject(root);
        drive["letter"] = std::string(1, letter);
        drives.push_back(std::move(drive));
    }
    report["drives"] = std::move(drives);
    // The settings as the run took them, whatever their spelling in the file.
    json settings = {{"ListCreatedContents", state.ListCreatedContents != 0 ? 1 : 0}};
    settings["HiddenFolders"] = ScanOptionsFor(state).enterDotFolders ? "enter" : "skip";
    if (state.Attributes) settings["Attributes"] = 1;
    if (state.SkipIgnored) settings["SkipIgnored"] = 1;
    report["settings"] = std::move(settings);

    // The set compared against: when it was taken (null when not known) and the logs written
    // against it before this one.
    json snapshot = json::object();
    snapshot["time"] = uses.taken.empty() ? json(nullptr) : json(uses.taken);
    json usedBefore = json::array();
    for (const SetUses::Use& use : uses.uses) usedBefore.push_back({{"time", use.time}, {"log", pathObject(use.log)}});
    snapshot["used_before"] = std::move(usedBefore);
    if (uses.state == SetUses::State::Damaged) putText(snapshot, "record_damaged", uses.error);
    report["snapshot"] = std::move(snapshot);

    json summary = json::object();
    for (const Kind& kind : kKinds) summary[std::string(kind.key) + "s"] = countOf(log, kind.code);
    summary["removed_lines"] = linesOf(log, false);
    summary["added_lines"] = linesOf(log, true);
    for (const AttributeKind& kind : kAttributeKinds)
        if (!log.attributes.empty()) summary[std::string(kind.summary)] = attributeCountOf(log, kind.kind);
    summary["not_compared"] = log.notCompared.size();
    report["summary"] = std::move(summary);

    json changes = json::array();
    for (const auto& change : log.changes) {
        json entry = json::object();
        for (const Kind& kind : kKinds)
            if (change.code == kind.code) entry["kind"] = kind.key;
        entry["code"] = change.code;
        entry.update(pathObject(change.path));
        if (!change.details.empty() && attributes)
            if (const auto found = attributes->details.find(change.path); found != attributes->details.end())
                entry["attributes"] = detailsObject(found->second);
        if (!change.marks.empty()) entry["marks"] = change.marks;
        putDetails(entry, details, change.path);
        if (recording) {
            const auto found = recording->by.find(change.code + change.path);
            entry["by"] = found == recording->by.end() ? json::array() : byArray(*recording, found->second);
        }
        changes.push_back(std::move(entry));
    }
    for (const auto& change : log.attributes) {
        json entry = json::object();
        const AttributeKind* kind = nullptr;
        for (const AttributeKind& k : kAttributeKinds)
            if (change.kind == k.kind) kind = &k;
        if (kind) entry["kind"] = kind->key;
        entry.update(pathObject(change.path));
        if (change.kind != "content") {
            putValue(entry, "before", change.before);
            putValue(entry, "after", change.after);
        }
        const bool replaced = std::find(change.marks.begin(), change.marks.end(), "replaced") != change.marks.end();
        if (change.kind == "content") entry["replaced"] = replaced;
        if (!change.marks.empty() && change.kind != "content") entry["marks"] = change.marks;
        putDetails(entry, details, change.path);
        if (recording && kind) {
            const auto found = recording->by.find(std::string(AttributeChangeCode(kind->change)) + change.path);
            entry["by"] = found == recording->by.end() ? json::array() : byArray(*recording, found->second);
        }
        changes.push_back(std::move(entry));
    }
    report["changes"] = std::move(changes);
    if (recording) {
        report["transient"] = entriesArray(*recording, recording->transient, "kind");
        report["written"] = entriesArray(*recording, recording->written, "what");
        json processes = json::array();
        for (const RecordedProgram& program : recording->programs) {
            json item = processObject(program.process);
            json parents = json::array();
            for (const JournalProcess& parent : program.parents) parents.push_back(processObject(parent));
            item["parents"] = std::move(parents);
            item["changes"] = program.changes;
            if (recording->treeAsked) item["tree"] = treeName(program.tree);
            processes.push_back(std::move(item));
        }
        report["processes"] = std::move(processes);
    }

    // Every watched file of the configuration, with the lines the log gives it; the log's blocks
    // come in the order of the list.
    json watched = json::array();
    std::size_t next = 0;
    const auto addFile = [&](std::string_view path, const LogContents::WatchedFile* blocks) {
        json file = pathObject(path);
        file["removed_lines"] = blocks ? linesArray(blocks->removed) : json::array();
        file["added_lines"] = blocks ? linesArray(blocks->added) : json::array();
        watched.push_back(std::move(file));
    };
    for (const std::string& path : state.ScanFiles) {
        const LogContents::WatchedFile* blocks = nullptr;
        if (next < log.watched.size() && log.watched[next].path == path) blocks = &log.watched[next++];
        addFile(path, blocks);
    }
    for (; next < log.watched.size(); ++next) addFile(log.watched[next].path, &log.watched[next]);
    report["watched_files"] = std::move(watched);

    json notCompared = json::array();
    for (const auto& item : log.notCompared) {
        json entry = json::object();
        const bool folder = !item.path.empty() && item.path.back() == '\\';
        const bool journal = item.path.size() > std::string_view(kJournalName).size() &&
                             item.path.ends_with(std::string("\\") + kJournalName);
        entry["kind"] = folder && item.path.size() == 3 ? "drive"
                        : folder                        ? "folder"
                        : journal                       ? "recording"
                                                        : "watched_file";
        entry.update(pathObject(item.path));
        putText(entry, "reason", item.reason);
        notCompared.push_back(std::move(entry));
    }
    report["not_compared"] = std::move(notCompared);

    if (!log.other.empty()) {
        json other = json::array();
        for (const auto& section : log.other) {
            if (recording && isRecordingTitle(section.title)) continue;
            json entry = json::object();
            putText(entry, "title", section.title);
            json lines = json::array();
            for (const auto& line : section.lines) {
                json text = json::object();
                putText(text, "text", line);
                lines.push_back(std::move(text));
            }
            entry["lines"] = std::move(lines);
            other.push_back(std::move(entry));
        }
        if (!other.empty()) report["other_sections"] = std::move(other);
    }

    std::string text = report.dump(2);
    // Every line Kavrel writes ends with CR LF; a string in the text never holds a line end itself.
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 2);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    out += "\r\n";
    return out;
}

// The current local time as RFC 3339 text ("2026-12-22T08:05:00+01:00").
std::string Rfc3339Now() { return platform::rfc3339Now(); }

// Writes the report beside the log: readable by its owner alone unless the log is readable by
// others (then as the file creation mask lets). False with the reason.
bool WriteJsonReport(const std::string& reportPath, const std::string& json, const std::string& logPath,
                     std::string& error) {
    // The report quotes the lines the log quotes: it is readable by others only when the log is.
    // It is written readable by its owner alone until then, so no one else can read it meanwhile.
    bool shared = false;
    if (const auto hostLog = platform::hostPath(logPath)) {
        std::error_code ec;
        const auto perms = std::filesystem::status(*hostLog, ec).permissions();
        using std::filesystem::perms;
        shared = !ec && (perms & (perms::group_read | perms::others_read)) != perms::none;
    }
    platform::TextWriter writer;
    if (!writer.open(reportPath, platform::TextWriter::Mode::Replace, platform::TextWriter::Access::OwnerOnly)) {
        error = writer.error();
        return false;
    }
    if (shared) writer.setAccess(platform::TextWriter::Access::Shared);
    writer.write(json);
    // A stop meets the report before or after it replaces the former one (which it then removes).
    const platform::ForcedStopHold hold;
    if (!writer.commit()) {
        error = writer.error();
        return false;
    }
    return true;
}

}  // namespace

json JsonPath(std::string_view windows) { return pathObject(windows); }

void JsonText(json& object, const std::string& key, std::string_view text) { putText(object, key, text); }

bool WriteReportFile(const std::string& reportPath, const std::string& text, const std::string& logPath,
                     std::string& error) {
    return WriteJsonReport(reportPath, text, logPath, error);
}

std::string ReportPath(const std::string& logPath) {
    constexpr std::string_view kLog = ".log";
    std::string path = logPath;
    if (path.size() >= kLog.size() && path.compare(path.size() - kLog.size(), kLog.size(), kLog) == 0)
        path.resize(path.size() - kLog.size());
    return path.append(kReportExtension);
}

std::string FormerReportRemoved(const std::string& reportPath) {
    if (!platform::attributes(reportPath)) return {};
    return platform::deleteFile(reportPath) ? "; the former report " + reportPath + " was removed"
                                            : "; the former report " + reportPath + " could not be removed";
}

ReportOutcome ReportLog(const AppState& state, const std::string& logPath, const SetUses& snapshot, bool json,
                        std::ostream& out, const Recording* recording, const AttributeChanges* attributes,
                        const EntryDetails* details) {
    ReportOutcome outcome;
    const std::string reportPath = ReportPath(logPath);
    const LogReadResult read = ReadLogFile(logPath);
    if (!read.ok) {
        outcome.error = "the log " + logPath + " could not be read back: " + read.error;
        if (json) outcome.error = sentence(outcome.error + FormerReportRemoved(reportPath));
        return outcome;
    }
    outcome.changes = HasChanges(read.contents);
    out << SummaryLine(read.contents) << "\n";
    if (json) {
        std::string why;
        if (!WriteJsonReport(
                reportPath,
                JsonReport(read.contents, state, logPath, snapshot, Rfc3339Now(), recording, attributes, details),
                logPath, why)) {
            outcome.error = sentence("the report " + reportPath + " could not be written: " + why +
                                     FormerReportRemoved(reportPath));
            return outcome;
        }
        const auto host = platform::hostPath(reportPath);
        // The host form, where it is another (on Windows the two are one).
        out << "Report saved as " << reportPath << (host && *host != reportPath ? " (" + *host + ")" : std::string())
            << "\n";
    }
    outcome.ok = true;
    return outcome;
}

}  // namespace kavrel::cli
