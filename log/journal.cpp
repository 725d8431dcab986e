// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the recorder's journal as input to check, and folding it into the comparison.
#include "log/journal.h"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "compare/attribute_compare.h"
#include "compare/ignore_lists.h"
#include "core/snapshot_set.h"
#include "core/strings.h"
#include "image/disk_image.h"
#include "platform/file_system.h"
#include "platform/temporary_name.h"
#include "platform/text_file.h"

namespace kavrel {

namespace {

// Turns the recorder's text journal into one short history per path, then joins these histories
// with the changes found by comparing the listings. Reading needs the header first, lets each
// line's tag decide what it fills in, and stops at the first line that does not parse. A path
// keeps its first and last event kind plus a few flags, enough to tell a passing file from a
// rewritten one. Folding works on a journal that was read, collects entries by pid, counts and
// sorts the programs, and then swaps pids for indices. The result is finally laid out as titled
// lines.
constexpr std::string_view kHeader = "Kavrel journal 1 ";
constexpr std::size_t kPidsKept = 16;  // makers kept per path: a path that many touch names the first

// Takes decimal digits alone: a sign, a blank or an empty text fails. The limit of 19 digits rules
// out overflow, as 9999999999999999999 still fits in 64 unsigned bits. On failure out may hold the
// digits read so far ("12a" leaves 12), so callers must test the result first.
bool toNumber(std::string_view text, unsigned long long& out) {
    if (text.empty() || text.size() > 19) return false;
    out = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + static_cast<unsigned>(c - '0');
    }
    return true;
}

// Splits off the next word (up to a blank) of text.
std::string_view nextWord(std::string_view& text) {
    // Without a blank, find gives npos, so the word is the whole text and nothing remains. Two
    // blanks in a row give an empty word, which toNumber then refuses.
    const std::size_t blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    return word;
}

// Splits off a quoted text ("..."), then the blank after it; false when text does not begin with one.
bool nextQuoted(std::string_view& text, std::string& out) {
    // There is no escape for a quote: the next one ends the text. An empty pair of quotes is
    // accepted and gives an empty out, as for a process whose program is not known.
    if (text.size() < 2 || text.front() != '"') return false;
    const std::size_t close = text.find('"', 1);
    if (close == std::string_view::npos) return false;
    const std::string_view inside = text.substr(1, close - 1);
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would
    // otherwise be negative and count as control characters.
    for (const char c : inside)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    out.assign(inside);
    text = text.substr(close + 1);
    // Anything after the closing quote must be set off by a blank: "a" "b" leaves "b" for the next
    // call, while "a"b is refused.
    if (!text.empty()) {
        if (text.front() != ' ') return false;
        text.remove_prefix(1);
    }
    return true;
}

bool readHeader(std::string_view line, long& pid, unsigned long long& start) {
    if (line.substr(0, kHeader.size()) != kHeader) return false;
    std::string_view rest = line.substr(kHeader.size());
    unsigned long long number = 0;
    // The upper bound keeps the cast to long lossless even where long has 32 bits; the same bound
    // is used for the pids of the other lines.
    if (!toNumber(nextWord(rest), number) || number == 0 || number > 0x7FFFFFFF) return false;
    pid = static_cast<long>(number);
    return toNumber(nextWord(rest), start) && rest.empty();
}

// A path of a watched drive in Windows form, without a line end or a quote, that names no "." or
// ".." component.
bool isDrivePath(std::string_view path, std::string_view drives) {
    // The drive letter is compared as it stands, so its case must match drives. The root itself,
    // such as C:\, passes and never enters the loop below.
    if (path.size() < 3 || path[1] != ':' || path[2] != '\\' || drives.find(path[0]) == std::string_view::npos)
        return false;
    // An empty component would give one file two spellings, and so two separate entries in the map
    // of paths.
    if (path.find("\\\\") != std::string_view::npos) return false;
    // Starts behind "C:\" and takes one component at a time; C:\a\..\b passes "a" and fails at
    // "..". A closing backslash puts at on the end of the path, which ends the loop.
    for (std::size_t at = 3; at < path.size();) {
        std::size_t end = path.find('\\', at);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(at, end - at);
        if (part == "." || part == "..") return false;
        at = end + 1;
    }
    return true;
}

// A rename counts as a removal at the old path (F) and as a making at the new one (T), so both
// ends fit the same tests as D and C.
bool removedKind(char kind) { return kind == 'D' || kind == 'F'; }
bool madeKind(char kind) { return kind == 'C' || kind == 'T'; }

void addMaker(Journal::Path& entry, long maker) {
    if (entry.pids.size() < kPidsKept && std::find(entry.pids.begin(), entry.pids.end(), maker) == entry.pids.end())
        entry.pids.push_back(maker);
}

// A folder renamed from one path to another (both ending in "\"): what it held then (every entry
// below it that had not been removed) goes on under the new path, after what that path saw before.
void carryFolder(Journal& journal, const std::string& from, const std::string& to) {
    std::vector<std::pair<std::string, Journal::Path>> moved;
    for (auto at = journal.paths.upper_bound(from);
         at != journal.paths.end() && at->first.compare(0, from.size(), from) == 0;) {
        // What was already gone before the rename did not move with the folder, so its history
        // stays under the old path.
        if (removedKind(at->second.last)) {
            ++at;
            continue;
        }
        moved.emplace_back(to + at->first.substr(from.size()), std::move(at->second));
        at = journal.paths.erase(at);
    }
    for (auto& [path, entry] : moved) {
        Journal::Path& target = journal.paths[path];
        // A first of 0 means that operator[] has just created the target, so the carried history
        // can be taken whole. Otherwise the two are merged and the target keeps its own first
        // event.
        if (!target.first) {
            target = std::move(entry);
            continue;
        }
        target.replaced |= madeKind(entry.first) || entry.replaced;
        if (entry.last != 'W' && entry.last != 'A') target.last = entry.last;
        target.written |= entry.written;
        target.attributes |= entry.attributes;
        for (const long pid : entry.pids) addMaker(target, pid);
    }
}

// One line after the header; false when it is no journal line. renamedFrom: the folder the line
// before renamed away (empty for none), which a folder arriving in this line's event carries.
bool readLine(std::string_view line, std::string_view drives, Journal& journal, std::string& renamedFrom) {
    // The folder name is taken over and cleared before anything is parsed, so it lives for one
    // line. An 'f' event therefore pairs only with a 't' event on the very next line; any line
    // between them drops it.
    const std::string from = std::move(renamedFrom);
    renamedFrom.clear();
    std::string_view rest = line;
    const std::string_view tag = nextWord(rest);
    unsigned long long number = 0;
    if (tag == "S" || tag == "Z") {
        if (!toNumber(rest, number)) return false;
        (tag == "S" ? journal.began : journal.stopped) = static_cast<std::int64_t>(number);
        return true;
    }
    if (tag == "L") {
        const std::string_view what = nextWord(rest);
        if (!toNumber(rest, number)) return false;
        // Overflow numbers are treated as running totals and unwritten ones as amounts to add: 3
        // and then 5 gives 5 overflows, but 8 unwritten.
        if (what == "overflow")
            journal.overflows = std::max<std::uint64_t>(journal.overflows, number);
        else if (what == "unwritten")
            journal.unwritten += number;
        else
            return false;
        return true;
    }
    if (tag == "P") {
        JournalProcess process;
        unsigned long long pid = 0, parent = 0;
        if (!toNumber(nextWord(rest), pid) || !toNumber(nextWord(rest), parent) ||
            !toNumber(nextWord(rest), process.start) || pid == 0 || pid > 0x7FFFFFFF || parent > 0x7FFFFFFF)
            return false;
        if (!nextQuoted(rest, process.command) || !nextQuoted(rest, process.exe) || !rest.empty()) return false;
        process.pid = static_cast<long>(pid);
        process.parent = static_cast<long>(parent);
        // A later line for the same pid replaces the earlier one, so a pid used twice is described
        // by its last process.
        journal.processes[process.pid] = std::move(process);
        return true;
    }
    if (tag == "E") {
        const std::string_view kind = nextWord(rest);
        unsigned long long pid = 0;
        std::string path;
        // The length is tested first because kind[0] needs a character to be there. All checks
        // come before the map is touched, so a refused line leaves no entry behind. Unlike in a P
        // line, pid 0 is accepted here.
        if (kind.size() != 1 || std::string_view("CDFTWAcdfta").find(kind[0]) == std::string_view::npos ||
            !toNumber(nextWord(rest), pid) || pid > 0x7FFFFFFF || !nextQuoted(rest, path) || !rest.empty() ||
            !isDrivePath(path, drives))
            return false;
        // Lowercase kinds are folder events. They are folded to uppercase for the history, and the
        // folder is marked by the closing backslash of its key instead.
        const bool folder = kind[0] >= 'a';
        const char upper = folder ? static_cast<char>(kind[0] - 'a' + 'A') : kind[0];
        if (folder && path.back() != '\\') path += '\\';
        Journal::Path& entry = journal.paths[path];
        // This must come before first is set, or every newly created path would count as replaced.
        // Events D then C give first D, last C and replaced; a lone C gives no replaced.
        if ((upper == 'C' || upper == 'T') && entry.first) entry.replaced = true;
        if (!entry.first) entry.first = upper;
        // Writing or changing attributes does not alter whether the path exists, so it does not
        // displace an earlier kind: C then W leaves last at C. It is stored only when nothing came
        // before, so that last is never 0 after an event.
        entry.last = upper == 'W' || upper == 'A' ? (entry.last ? entry.last : upper) : upper;
        entry.written |= upper == 'W';
        entry.attributes |= upper == 'A';
        addMaker(entry, static_cast<long>(pid));
        if (kind[0] == 'f') renamedFrom = path;
        if (kind[0] == 't' && !from.empty() && from != path) carryFolder(journal, from, path);
        return true;
    }
    return false;
}

const char* changeName(std::string_view code) {
    if (code == "MD") return "created folder";
    if (code == "RD") return "removed folder";
    if (code == "NF") return "added file";
    if (code == "MF") return "modified file";
    if (code == "RF") return "removed file";
    if (code == AttributeChangeCode(AttributeChange::Kind::Permissions)) return "changed permissions";
    if (code == AttributeChangeCode(AttributeChange::Kind::Owner)) return "changed owner";
    if (code == AttributeChangeCode(AttributeChange::Kind::LinkTarget)) return "changed link target";
    if (code == AttributeChangeCode(AttributeChange::Kind::Content)) return "changed content";
    return "change";
}

}  // namespace

std::string ProgramName(const JournalProcess& process) {
    return (process.command.empty() ? std::string("process") : process.command) + " " + std::to_string(process.pid);
}

bool ReadJournalRecorder(std::string_view path, long& pid, unsigned long long& start) {
    platform::TextReader reader;
    if (!reader.open(path, platform::Reach::OwnFile)) return false;
    std::string line;
    return reader.readLine(line) && readHeader(line, pid, start);
}

Journal ReadJournal(std::string_view path, std::string_view drives) {
    Journal journal;
    // No journal is an ordinary case and no error: the state stays Absent and error stays empty.
    if (!platform::attributes(path)) return journal;
    platform::TextReader reader;
    if (!reader.open(path, platform::Reach::OwnFile)) {
        journal.state = Journal::State::Unreadable;
        journal.error = reader.error();
        return journal;
    }
    std::string_view line;
    if (!reader.readLine(line) || !readHeader(line, journal.recorderPid, journal.recorderStart)) {
        journal.state = Journal::State::Unreadable;
        journal.error = reader.failed() ? reader.error() : std::string("it is no journal of kavrel-record");
        return journal;
    }
    // Set before the lines are read, so a damaged line further on still leaves the journal usable
    // up to that point.
    journal.state = Journal::State::Read;
    std::size_t number = 1;
    std::string renamedFrom;
    while (reader.readLine(line)) {
        ++number;
        // Nothing may follow the end; a line that is cut off is where a killed recorder stopped.
        if (journal.stopped != 0 || !readLine(line, drives, journal, renamedFrom)) {
            if (!reader.lastLineEnded()) break;
            journal.damagedLine = number;
            break;
        }
    }
    // A read error overrides Read, and FoldJournal then ignores whatever had been gathered.
    if (reader.failed()) {
        journal.state = Journal::State::Unreadable;
        journal.error = reader.error();
    }
    return journal;
}

Recording FoldJournal(const Journal& journal, const ChangeList& changes, const IgnoreLists& ignore,
                      const std::string& ownFolder, const std::vector<std::string>& ownMasks,
                      const std::vector<std::string>& ownNames, const ProcessTree* tree) {
    Recording recording;
    if (journal.state != Journal::State::Read) return recording;
    recording.present = true;
    recording.treeAsked = tree != nullptr;
    const std::string own = ownFolder.empty() ? std::string() : AddBackslash(ownFolder);
    const auto excluded = [&](const std::string& path) {
        const bool folder = path.back() == '\\';
        if (ignore.IsIgnoredFolder(path) || (!folder && ignore.IsIgnoredFile(path))) return true;
        // Only files directly in the own folder can be Kavrel's own; folders, and files further
        // down, which the backslash test below catches, stay in the report.
        if (own.empty() || folder || path.size() <= own.size() || path.compare(0, own.size(), own) != 0) return false;
        std::string_view name = std::string_view(path).substr(own.size());
        if (name.find('\\') != std::string_view::npos) return false;
        // A file of Kavrel's own being written in its place, ".NAME.XXXXXX.part~", is as much its own.
        constexpr std::size_t kMark = 1 + 6;  // ".XXXXXX" before the end
        // The strict comparison leaves at least one character for NAME. For example,
        // .log.txt.a1B2c3.part~ is cut to log.txt, which is then looked up like a finished file.
        if (name.size() > 1 + kMark + platform::kTemporaryEnd.size() && name.front() == '.' &&
            name.substr(name.size() - platform::kTemporaryEnd.size()) == platform::kTemporaryEnd)
            name = name.substr(1, name.size() - 1 - kMark - platform::kTemporaryEnd.size());
        if (std::find(ownNames.begin(), ownNames.end(), name) != ownNames.end()) return true;
        return std::any_of(ownMasks.begin(), ownMasks.end(),
                           [&](const std::string& mask) { return platform::matchesMask(name, mask); });
    };

    // The entries by their makers' pids first; the pids become indices once every count is known.
    std::map<long, std::size_t> counts;
    struct Pending {
        RecordedEntry entry;
        std::vector<long> pids;
    };
    std::vector<Pending> transient, written, byOthers;
    std::vector<std::pair<std::string, std::vector<long>>> by;
    // A program's count is the number of reported entries naming it, not of its events. A path's
    // pids hold no duplicates, so an entry adds one per maker.
    const auto count = [&](const std::vector<long>& pids) {
        for (const long pid : pids) ++counts[pid];
    };
    std::unordered_set<std::string> changed;
    changed.reserve(changes.size());
    for (const std::string& change : changes) {
        const std::string path = change.substr(2);
        // Noted even when the journal knows no maker, so that a path already in the change list
        // does not turn up again as transient or written.
        changed.insert(path);
        const auto found = journal.paths.find(path);
        if (found == journal.paths.end() || found->second.pids.empty()) continue;
        by.emplace_back(change, found->second.pids);
        count(found->second.pids);
    }
    for (const auto& [path, entry] : journal.paths) {
        if (changed.count(path) || excluded(path)) continue;
        const bool folder = path.back() == '\\';
        // Only the ends of a history count: C, W, D is transient. A path that was there at the
        // start and at the end can go to the written list, while one made and kept, or there and
        // then removed, goes to neither.
        if (madeKind(entry.first) && removedKind(entry.last)) {
            transient.push_back({{path, folder ? "folder" : "file", {}}, entry.pids});
            count(entry.pids);
        } else if (!folder && !madeKind(entry.first) && !removedKind(entry.last)) {
            // Joins the flags that are set: events D, C, W on a file give "written, replaced".
            std::string what;
            for (const auto& [flag, text] :
                 {std::pair{entry.written, "written"}, std::pair{entry.attributes, "attributes changed"},
                  std::pair{entry.replaced, "replaced"}})
                if (flag) what += (what.empty() ? "" : ", ") + std::string(text);
            if (what.empty()) continue;
            written.push_back({{path, what, {}}, entry.pids});
            count(entry.pids);
        }
    }

    // A root of the run's tree: the process and the time it started (0: any).
    const auto isRoot = [&](long pid, unsigned long long start) {
        if (!tree) return false;
        // Comparing the start time as well keeps a process that merely got the root's pid from
        // passing for it. A root with start 0 matches on the pid alone.
        const auto same = [&](long rootPid, unsigned long long rootStart) {
            return pid == rootPid && (rootStart == 0 || start == rootStart);
        };
        return same(tree->root, tree->rootStart) ||
               std::any_of(tree->moreRoots.begin(), tree->moreRoots.end(),
                           [&](const auto& root) { return same(root.first, root.second); });
    };
    const auto isRootPid = [&](long pid) {
        return tree && (pid == tree->root || std::any_of(tree->moreRoots.begin(), tree->moreRoots.end(),
                                                         [&](const auto& root) { return root.first == pid; }));
    };

    // Each program, with its parents up to one that is listed itself, and whether it is the run's.
    for (const auto& [pid, changesMade] : counts) {
        RecordedProgram program;
        const auto found = journal.processes.find(pid);
        // A maker without a P line still gets a program, with just its pid; ProgramName then shows
        // it as "process 1234".
        program.process = found != journal.processes.end() ? found->second : JournalProcess{pid, 0, 0, {}, {}};
        program.changes = changesMade;
        long parent = program.process.parent;
        // The depth limit ends the walk should the recorded parents form a circle, which reused
        // pids can bring about.
        for (int depth = 0; parent > 0 && depth < 16; ++depth) {
            const auto up = journal.processes.find(parent);
            program.parents.push_back(up != journal.processes.end() ? up->second
                                                                    : JournalProcess{parent, 0, 0, {}, {}});
            // Tested after the parent was added, so the chain includes the one it stops at. If 30
            // came from 20 and 20 from 10, and 10 is listed itself, the parents of 30 are 20 and
            // 10.
            if (counts.count(parent) || up == journal.processes.end() || isRootPid(parent)) break;
            parent = up->second.parent;
        }
        if (tree) {
            program.tree = RecordedProgram::Tree::Unknown;
            long at = pid;
            // Climbs from the program itself towards the root. A missing process, an unknown
            // parent or the depth limit leaves Unknown, since none of them shows whose program it
            // is.
            for (int depth = 0; depth < 64; ++depth) {
                const auto step = journal.processes.find(at);
                if (step == journal.processes.end()) break;
                const JournalProcess& process = step->second;
                // The root has to be tested before the check for parent 1 below, or a root started
                // directly by process 1 would be taken for another program.
                if (isRoot(process.pid, process.start)) {
                    program.tree = RecordedProgram::Tree::Own;
                    break;
                }
                // The test for a positive adopter is needed because 0 means an unknown parent in
                // the journal and no adopter in the tree; the two must not match.
                if (process.parent == tree->adopter && tree->adopter > 0) {
                    program.tree = RecordedProgram::Tree::Own;
                    break;
                }
                if (process.parent <= 1) {
                    if (process.parent == 1 || process.pid == 1) program.tree = RecordedProgram::Tree::Other;
                    break;
                }
                at = process.parent;
            }
        }
        recording.programs.push_back(std::move(program));
    }
    // The programs come in ascending pid order from the map, and a stable sort keeps that order
    // among equal counts, so the log comes out the same each time.
    std::stable_sort(recording.programs.begin(), recording.programs.end(),
                     [](const RecordedProgram& a, const RecordedProgram& b) { return a.changes > b.changes; });
    // Built only after the sort, as the positions are final from here on. at() finds each pid
    // because every list handed to indices was counted before.
    std::unordered_map<long, std::size_t> index;
    for (std::size_t i = 0; i < recording.programs.size(); ++i) index[recording.programs[i].process.pid] = i;
    const auto indices = [&](const std::vector<long>& pids) {
        std::vector<std::size_t> out;
        for (const long pid : pids) out.push_back(index.at(pid));
        return out;
    };
    const auto byPath = [](const Pending& a, const Pending& b) {
        return compareFolderPaths(a.entry.path, b.entry.path) < 0;
    };
    for (auto* list : {&transient, &written}) {
        std::sort(list->begin(), list->end(), byPath);
        for (Pending& item : *list) {
            item.entry.programs = indices(item.pids);
            (list == &transient ? recording.transient : recording.written).push_back(std::move(item.entry));
        }
    }
    ChangeList others;
    for (auto& [change, pids] : by) {
        std::vector<std::size_t> made = indices(pids);
        // One maker that is the run's own or Unknown is enough to keep the change out. The list is
        // never empty here, as changes without a maker were skipped earlier; all_of would be true
        // for an empty one.
        if (tree && std::all_of(made.begin(), made.end(), [&](std::size_t i) {
                return recording.programs[i].tree == RecordedProgram::Tree::Other;
            }))
            others.push_back(change);
        recording.by.emplace(change, std::move(made));
    }
    SortStrings(others);
    for (const std::string& change : others)
        recording.byOthers.push_back(
            {change.substr(2), changeName(std::string_view(change).substr(0, 2)), recording.by.at(change)});
    return recording;
}

std::vector<LogSection> RecordingSections(const Recording& recording) {
    std::vector<LogSection> sections;
    const auto makers = [&](const std::vector<std::size_t>& programs) {
        std::string text;
        for (const std::size_t i : programs)
            text += (text.empty() ? "" : ", ") + ProgramName(recording.programs[i].process);
        return text;
    };
    const auto quoted = [](const std::string& path) { return "\"" + path + "\""; };
    LogSection transient{"Created and Removed During Setup", {}};
    for (const RecordedEntry& entry : recording.transient) {
        const std::string who = makers(entry.programs);
        transient.lines.push_back(quoted(entry.path) + (who.empty() ? "" : " (by " + who + ")"));
    }
    LogSection written{"Written Without a Change of Length or Time", {}};
    for (const RecordedEntry& entry : recording.written) {
        const std::string who = makers(entry.programs);
        written.lines.push_back(quoted(entry.path) + " (" + entry.what + (who.empty() ? "" : " by " + who) + ")");
    }
    // No case without makers is needed here, unlike in the two sections above, since FoldJournal
    // puts only changes with known makers into byOthers.
    LogSection others{"Changed by Other Programs", {}};
    for (const RecordedEntry& entry : recording.byOthers)
        others.lines.push_back(quoted(entry.path) + " (" + entry.what + ", by " + makers(entry.programs) + ")");
    LogSection programs{"Programs", {}};
    for (const RecordedProgram& program : recording.programs) {
        // A finished line may read: cc 30 (/usr/bin/cc), started by make 20 < sh 10: 3 changes;
        // the setup's own. The nearest parent comes first, and without a tree the last part is
        // left out.
        std::string line = ProgramName(program.process);
        if (!program.process.exe.empty()) line += " (" + program.process.exe + ")";
        for (std::size_t i = 0; i < program.parents.size(); ++i)
            line += (i == 0 ? ", started by " : " < ") + ProgramName(program.parents[i]);
        line += ": " + std::to_string(program.changes) + (program.changes == 1 ? " change" : " changes");
        if (program.tree == RecordedProgram::Tree::Own) line += "; the setup's own";
        if (program.tree == RecordedProgram::Tree::Other) line += "; another program";
        if (program.tree == RecordedProgram::Tree::Unknown) line += "; ended before it could be told apart";
        programs.lines.push_back(std::move(line));
    }
    // This list fixes the order of the sections in the log.
    for (LogSection* section : {&transient, &written, &others, &programs})
        if (!section->lines.empty()) sections.push_back(std::move(*section));
    return sections;
}

}  // namespace kavrel
