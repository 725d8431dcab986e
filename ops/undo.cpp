// SPDX-License-Identifier: GPL-3.0-or-later
// The undo of a setup: its plan from the log and the record beside it, the manifest that makes
// carrying it out resumable, and the redo.
#include "ops/undo.h"

#include <algorithm>
#include <map>

#include "compare/ignore_lists.h"
#include "core/app_state.h"
#include "core/snapshot_set.h"
#include "log/log_reader.h"
#include "platform/held_entries.h"

namespace kavrel {
namespace {

using platform::EntryKind;
using platform::EntryState;
using platform::Place;
using Action = UndoItem::Action;

constexpr std::string_view kManifestFirstLine = "Kavrel undo manifest 1";
constexpr const char* kManifestName = "manifest";

// Folds only A to Z, byte by byte and whatever the locale, so the bytes of a UTF-8 name outside
// ASCII pass unchanged.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string workBase(const AppState& state) { return AddBackslash(state.WorkFolder); }

// A Place is a base and a path below it; everything in the work folder is addressed from the work
// folder as its base.
Place inWork(const AppState& state, const std::string& below) { return {workBase(state), below}; }

// Where an entry of a drive goes in NAME.undo/: below its drive letter.
Place savedPlace(const AppState& state, std::string_view name, const std::string& path) {
    // With the name "app", "C:\tmp\a.txt" becomes "app.undo\C\tmp\a.txt". The path must begin with
    // a letter, a colon and a backslash, as the first three characters are cut by position.
    return inWork(state, UndoFolderName(name) + "\\" + path.substr(0, 1) + "\\" + path.substr(3));
}

Place manifestPlace(const AppState& state, std::string_view name) {
    return inWork(state, UndoFolderName(name) + "\\" + kManifestName);
}

// The same entry moved: all but the place it has (another file system gives another identity).
bool sameMoved(const EntryState& a, const EntryState& b) {
    // The identity is made equal in a copy first, so that sameEntry decides on the remaining
    // fields alone.
    EntryState c = b;
    c.identity = a.identity;
    return platform::sameEntry(a, c);
}

// The entry After Setup recorded, still there. A folder is known by its kind, mode and owner: one
// that a redo made again is another inode, and what it holds is checked entry by entry.
bool sameRecorded(const EntryState& recorded, const EntryState& now) {
    // Files and links are held to the full comparison, identity included. That is why RedoUndo has
    // to write new identities into the record after a move back across file systems.
    if (recorded.kind != EntryKind::Folder) return platform::sameEntry(recorded, now);
    return now.kind == EntryKind::Folder && recorded.mode == now.mode && recorded.owner == now.owner &&
           recorded.group == now.group;
}

// What differs between the state After Setup found and the state now, in a few words.
std::string difference(const EntryState& was, const EntryState& now) {
    // The first difference found is the one told, from the most telling to the least. The last
    // answer is reached when all the fields tested here agree, which leaves the identity. A link's
    // mode is not given as a reason.
    if (was.kind != now.kind) return now.kind == EntryKind::Link ? "a link stands there now" : "another kind of entry";
    if (was.length != now.length) return "its length";
    if (was.modified != now.modified) return "its last-write time";
    if (was.mode != now.mode && was.kind != EntryKind::Link) return "its mode";
    if (was.owner != now.owner || was.group != now.group) return "its owner";
    return "another file stands under its name";
}

bool under(std::string_view path, std::string_view folder) {
    // The closing backslash keeps a mere common beginning from counting: "C:\Work\a" and "C:\Work"
    // itself are under "C:\work", but "C:\work2" is not. The case of ASCII letters does not
    // matter.
    const std::string f = lower(AddBackslash(folder));
    return lower(path).rfind(f, 0) == 0 || lower(AddBackslash(path)) == f;
}

// A manifest line is split at its spaces, so a digest must go in as one word. parseManifest turns
// each ':' back into a space, which gives the same digest as long as its text holds no ':' of its
// own.
std::string digestToken(const std::string& digest) {
    std::string t = digest;
    std::replace(t.begin(), t.end(), ' ', ':');
    return t;
}

// One entry to carry out. state is the entry as it stood when ApplyUndo planned the line, before
// the undo touched anything; both directions compare the drive against it. For Restore a state of
// kind Missing means that the setup had removed the file.
struct ManifestLine {
    enum class Kind { Move, Restore, Folder, Times } kind = Kind::Move;
    EntryState state;
    std::string afterDigest, beforeDigest;  // Restore: the file's bytes after setup, and before
    std::string path;
};

struct Manifest {
    // The digest of the log that the undo was planned from. It ties the manifest to one After
    // Setup, as a later log may take the same name.
    std::string log;
    std::vector<ManifestLine> lines;
};

// These words are read back by parseManifest; a word changed here has to be changed there too.
const char* kindWord(ManifestLine::Kind kind) {
    switch (kind) {
    case ManifestLine::Kind::Move: return "Move";
    case ManifestLine::Kind::Restore: return "Restore";
    case ManifestLine::Kind::Folder: return "Folder";
    default: return "Times";
    }
}

// Writes what parseManifest reads: the first line, the Log line, one line for each entry, then
// End. The End line lets the reader tell a whole manifest from one cut short. The path stands last
// and in quotes, so the spaces in it need no escape.
std::string manifestText(const Manifest& m) {
    std::string text = std::string(kManifestFirstLine) + "\r\nLog " + m.log + "\r\n";
    for (const ManifestLine& l : m.lines) {
        text += std::string(kindWord(l.kind)) + " " + StateText(l.state);
        if (l.kind == ManifestLine::Kind::Restore)
            text += " " + digestToken(l.afterDigest) + " " + digestToken(l.beforeDigest);
        text += " \"" + l.path + "\"\r\n";
    }
    return text + "End\r\n";
}

// Accepts only a plain absolute path with a capital drive letter. A root such as "C:\" passes with
// rootToo alone; a trailing or doubled backslash is refused, as it would make an empty name.
bool validDrivePath(const std::string& path, bool rootToo = false) {
    if (rootToo && path.size() == 3 && path[0] >= 'A' && path[0] <= 'Z' && path.compare(1, 2, ":\\") == 0) return true;
    if (path.size() < 4 || path[0] < 'A' || path[0] > 'Z' || path.compare(1, 2, ":\\") != 0) return false;
    if (path.back() == '\\' || path.find("\\\\") != std::string::npos) return false;
    // Goes through the names one at a time, as "." or ".." could lead a path out of the folder it
    // seems to lie in. For "C:\a\..\b" the names are "a" at 3 and ".." at 5, and there it ends
    // with false.
    for (std::size_t start = 3;;) {
        const std::size_t end = path.find('\\', start);
        const std::string name = path.substr(start, end == std::string::npos ? end : end - start);
        if (name == "." || name == "..") return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

// Reads strictly: one line out of order or out of form discards the whole manifest, since the
// lines decide what is moved and removed. The reason goes into why, when the caller gave one.
std::optional<Manifest> parseManifest(std::string_view text, std::string* why) {
    Manifest m;
    const auto bad = [&](const std::string& what) -> std::optional<Manifest> {
        if (why) *why = what;
        return std::nullopt;
    };
    std::size_t at = 0;
    // Takes one line up to its CR LF and moves at past it. Text without a closing CR LF is no
    // line, so a manifest cut in the middle of a line fails.
    const auto next = [&](std::string_view& l) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string_view::npos) return false;
        l = text.substr(at, end - at);
        at = end + 2;
        return true;
    };
    std::string_view l;
    if (!next(l) || l != kManifestFirstLine) return bad("not a manifest of this version");
    if (!next(l) || l.substr(0, 4) != "Log ") return bad("no Log line");
    m.log = std::string(l.substr(4));
    for (;;) {
        if (!next(l)) return bad("it ends before its End line");
        if (l == "End") break;
        ManifestLine line;
        const std::size_t space = l.find(' ');
        const std::string_view word = l.substr(0, space);
        if (word == "Move")
            line.kind = ManifestLine::Kind::Move;
        else if (word == "Restore")
            line.kind = ManifestLine::Kind::Restore;
        else if (word == "Folder")
            line.kind = ManifestLine::Kind::Folder;
        else if (word == "Times")
            line.kind = ManifestLine::Kind::Times;
        else
            return bad("a line of no kind the manifest has");
        // Where the state begins. On a line without a space the sum wraps to 0, but the position
        // is then not used, as the state is taken as damaged without parsing.
        std::size_t p = space + 1;
        const auto state = space == std::string_view::npos ? std::nullopt : ParseState(l, p);
        if (!state) return bad("a damaged line");
        line.state = *state;
        if (line.kind == ManifestLine::Kind::Restore) {
            // ParseState leaves p on the space after the state. Each turn takes one word and
            // leaves p on the space behind it, so after two turns p stands where the path of any
            // other line would begin.
            for (std::string* digest : {&line.afterDigest, &line.beforeDigest}) {
                if (p >= l.size() || l[p] != ' ') return bad("a damaged Restore line");
                const std::size_t end = l.find(' ', p + 1);
                if (end == std::string_view::npos) return bad("a damaged Restore line");
                *digest = std::string(l.substr(p + 1, end - p - 1));
                std::replace(digest->begin(), digest->end(), ':', ' ');
                p = end;
            }
        }
        // At least a space and two quotes must be left, so that the closing quote cannot be the
        // opening one. With p at 20 and the path "C:\a" the line is 27 long, and 27 - 20 - 3 gives
        // the 4 characters of the path.
        if (p + 3 > l.size() || l.substr(p, 2) != " \"" || l.back() != '"') return bad("a line without its path");
        line.path = std::string(l.substr(p + 2, l.size() - p - 3));
        // Only a line that gives a folder its times back may name a drive's root.
        if (!validDrivePath(line.path, line.kind == ManifestLine::Kind::Times) ||
            line.path.find('"') != std::string::npos)
            return bad("a line whose path is not one of a drive: " + line.path);
        // The kind of line and the kind of entry must agree: Move takes files and links, Restore a
        // file or a missing one, Folder and Times a folder. Carrier relies on this and does not
        // test the pairing again.
        const bool fileKind = line.state.kind == EntryKind::File || line.state.kind == EntryKind::Link;
        if ((line.kind == ManifestLine::Kind::Move && !fileKind) ||
            (line.kind == ManifestLine::Kind::Restore && line.state.kind != EntryKind::File &&
             line.state.kind != EntryKind::Missing) ||
            (line.kind != ManifestLine::Kind::Move && line.kind != ManifestLine::Kind::Restore &&
             line.state.kind != EntryKind::Folder))
            return bad("a line of a kind of entry it cannot name: " + line.path);
        m.lines.push_back(std::move(line));
    }
    // Nothing may follow End; text behind it would otherwise be passed over without a word.
    if (at != text.size()) return bad("text after its End line");
    return m;
}

// The bytes of an own file of the work folder, reached without following links.
bool readOwn(const AppState& state, const std::string& name, std::string& bytes, std::string& why) {
    // The ownership test comes first, so a file that is not Kavrel's own is refused before any of
    // its bytes are used.
    const std::string path = workBase(state) + name;
    if (!platform::isOwnFile(path, &why)) {
        why = path + ": " + why;
        return false;
    }
    const Place place = inWork(state, name);
    const auto st = platform::entryState(place, &why);
    if (!st || !platform::readEntry(place, *st, bytes, &why)) return false;
    return true;
}

// Without an error and without a manifest there is no undo to go on with. present is also true for
// a manifest that stands there but cannot be used; error then says why.
struct ManifestRead {
    bool present = false;
    std::optional<Manifest> manifest;
    std::string error;
};

ManifestRead readManifest(const AppState& state, std::string_view name) {
    ManifestRead read;
    std::string why;
    const Place folder = inWork(state, UndoFolderName(name));
    const auto st = platform::entryState(folder, &why);
    if (!st) {
        read.error = why;
        return read;
    }
    // No folder means that no undo was begun, which is no error.
    if (st->kind == EntryKind::Missing) return read;
    if (st->kind != EntryKind::Folder) {
        read.present = true;
        read.error = workBase(state) + folder.below + " is no folder.";
        return read;
    }
    const auto ms = platform::entryState(manifestPlace(state, name), &why);
    if (!ms || ms->kind == EntryKind::Missing) return read;
    read.present = true;
    std::string text;
    if (!readOwn(state, manifestPlace(state, name).below, text, why)) {
        read.error = why;
        return read;
    }
    read.manifest = parseManifest(text, &why);
    if (!read.manifest) read.error = workBase(state) + manifestPlace(state, name).below + " is damaged (" + why + ").";
    return read;
}

std::string drivePart(const std::string& path) { return path.substr(0, 3); }

}  // namespace

namespace {
// Zero takes the plural too: 1 gives "1 file to remove", 0 gives "0 files to remove".
std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}
}  // namespace

std::string UndoCountsLine(const UndoCounts& c) {
    return "Plan: " + counted(c.remove, "file to remove", "files to remove") + ", " +
           counted(c.removeFolder, "folder to remove", "folders to remove") + ", " +
           counted(c.restore, "file to restore", "files to restore") + ", " +
           counted(c.cannotUndo, "change that cannot be undone", "changes that cannot be undone") + ", " +
           counted(c.leftAlone, "entry left alone", "entries left alone") + ".";
}

UndoCounts UndoPlan::counts() const {
    UndoCounts c;
    for (const UndoItem& item : items) {
        switch (item.action) {
        case Action::Remove: ++c.remove; break;
        case Action::RemoveFolder: ++c.removeFolder; break;
        case Action::Restore: ++c.restore; break;
        case Action::CannotUndo: ++c.cannotUndo; break;
        case Action::LeftAlone: ++c.leftAlone; break;
        }
    }
    return c;
}

// True for an empty list of steps as well. ApplyUndo adds a step that is not done for each entry
// it cannot undo or leaves alone, so such an undo is not complete even if every move succeeded.
bool UndoApplyResult::complete() const {
    return ok && !stopped && std::all_of(steps.begin(), steps.end(), [](const UndoStep& s) { return s.done; });
}

// The log, its record and the undo folder are all found from the one name that the user gives.
std::string UndoLogName(std::string_view name) { return std::string(name) + ".log"; }
std::string UndoFolderName(std::string_view name) { return std::string(name) + ".undo"; }

std::string UndoNameProblem(std::string_view name) {
    // Finds no character other than a space in an empty name either, so this one test covers both
    // cases.
    if (name.find_first_not_of(' ') == std::string_view::npos) return "the log name is empty or blank.";
    // The name becomes part of paths in the work folder; a separator would let it point into
    // another folder.
    if (name.find('\\') != std::string_view::npos || name.find('/') != std::string_view::npos)
        return "the log name must be a plain name of the working folder, without \"\\\" or \"/\".";
    // Read as unsigned, so that the bytes of UTF-8 letters, 0x80 and above, are not negative and
    // taken for control characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return "the log name holds a control character.";
    return {};
}

// Looks and decides, but moves and writes nothing. The checks before the first entry refuse the
// whole undo; from there on, a doubt about one entry only leaves that entry alone. ApplyUndo calls
// this again for itself and so does not depend on a plan shown earlier.
UndoPlanResult PlanUndo(const AppState& state, std::string_view name) {
    UndoPlanResult r;
    if (const std::string why = UndoNameProblem(name); !why.empty()) {
        r.error = why;
        return r;
    }
    if (std::string why; !platform::heldEntriesAvailable(&why)) {
        r.error = why;
        return r;
    }
    const std::string logName = UndoLogName(name);
    const std::string logPath = workBase(state) + logName;
    std::string logBytes, why;
    if (!readOwn(state, logName, logBytes, why)) {
        r.error = "The log cannot be read: " + why;
        return r;
    }
    const UndoRecordRead record = ReadUndoRecord(workBase(state) + UndoRecordName(logName));
    if (!record.record) {
        r.error = "There is no record to undo " + logName + " with: " + record.error +
                  " After Setup writes it beside the log it writes.";
        return r;
    }
    r.record = *record.record;
    // The record holds the digest of the log it was written for. A log edited or written anew has
    // another, and its entries can then no longer be matched to the recorded states.
    if (r.record.log != Digest(logBytes)) {
        r.error = UndoRecordName(logName) + " was written for another " + logName +
                  ": the log was changed or written again since. Nothing is undone without the record of its "
                  "own After Setup.";
        return r;
    }
    for (const UndoRecord::Drive& d : r.record.drives) {
        // A drive letter is only a name for a folder. If the map now points it elsewhere, the same
        // paths would name other files, so the identity of each root is compared before any entry
        // is looked at.
        const auto root = platform::entryState({std::string(1, d.letter) + ":\\", ""}, &why);
        if (!root || root->kind != EntryKind::Folder || !(root->identity == d.root)) {
            r.error = "Drive " + std::string(1, d.letter) +
                      ": is not the folder it was when the log was written (the drive map changed): nothing is "
                      "undone.";
            return r;
        }
    }
    const LogReadResult log = ReadLogFile(logPath);
    if (!log.ok) {
        r.error = "The log cannot be read: " + log.error;
        return r;
    }
    const ManifestRead manifest = readManifest(state, name);
    // Only tells the caller that an undo is under way. A damaged manifest does not fail the plan;
    // ApplyUndo reads it again and stops at its error.
    r.pending = manifest.present;

    const IgnoreLists ignore = IgnoreLists::fromState(state);
    std::map<std::string, const UndoRecord::Entry*> recorded;
    for (const UndoRecord::Entry& e : r.record.entries) recorded[e.path] = &e;
    // The decision on each recorded path, by which a folder learns what becomes of its contents.
    // It works because the entries are gone through backwards, from the contents to the folder.
    std::map<std::string, Action> decided;
    std::vector<UndoItem> removals, alone;
    // Deepest first: a folder is decided after everything in it.
    for (auto it = r.record.entries.rbegin(); it != r.record.entries.rend(); ++it) {
        const UndoRecord::Entry& e = *it;
        UndoItem item;
        item.path = e.path;
        item.notInLog = !e.named;
        const bool isFolder = e.state.kind == EntryKind::Folder;
        const auto leave = [&](const std::string& text) {
            item.action = Action::LeftAlone;
            item.why = text;
        };
        // The root's device is the measure for the entry below it: another device means that
        // something else is mounted in between.
        const auto root = platform::entryState({drivePart(e.path), ""});
        std::string reason;
        const auto now = platform::entryState(DrivePlace(e.path), &reason);
        // Both directions count: an entry in the work folder could be the log or the undo folder
        // itself, and a folder that holds the work folder cannot be taken away from around it. The
        // tests that follow need the order they have, as now is read only after it is known to
        // hold a state.
        if (under(e.path, state.WorkFolder) || under(state.WorkFolder, e.path))
            leave("it lies in the working folder, or holds it");
        else if (isFolder ? ignore.IsIgnoredFolder(e.path + "\\") : ignore.IsIgnoredFile(e.path))
            leave("it is in the ignore list");
        else if (!now)
            leave(reason);
        else if (now->kind == EntryKind::Missing)
            leave("it is no longer there");
        else if (!root || now->identity.device != root->identity.device)
            leave("it lies on another file system than its drive");
        else if (!sameRecorded(e.state, *now))
            leave("changed since After Setup (" + difference(e.state, *now) + ")");
        else if (e.state.kind == EntryKind::Other)
            leave("it is no file, link or folder");
        else if (!isFolder)
            item.action = Action::Remove;
        else {
            // A folder starts as removable and is kept if its present contents speak against it.
            // The names are read from the drive and not from the record, so what came after After
            // Setup is seen.
            item.action = Action::RemoveFolder;
            const auto names = platform::folderNames(DrivePlace(e.path), &reason);
            if (!names) leave(reason);
            std::string unnamed, kept;
            for (const std::string& n : names ? *names : std::vector<std::string>{}) {
                const std::string child = e.path + "\\" + n;
                const auto found = decided.find(child);
                // No decision on a child means that the record does not have it. The smallest path
                // is kept, so that the message does not depend on the order in which the folder is
                // listed.
                if (found == decided.end() && (unnamed.empty() || child < unnamed)) unnamed = child;
                if (found != decided.end() && found->second == Action::LeftAlone && (kept.empty() || child < kept))
                    kept = child;
            }
            // With "a.dll" to be removed and "b.ini" left alone in "C:\app", the folder is left
            // alone too. That goes into decided in its turn, so the folders above it stay for the
            // same reason.
            if (!unnamed.empty())
                leave("it holds " + unnamed + ", which the log does not name");
            else if (!kept.empty())
                leave("it holds " + kept + ", which is left alone");
        }
        // Stored before the item is moved away, and also for entries that stay, as the folder
        // above looks for both.
        decided[e.path] = item.action;
        (item.action == Action::LeftAlone ? alone : removals).push_back(std::move(item));
    }
    std::reverse(removals.begin(), removals.end());
    // Files before the folders that hold them: the folders go once empty.
    std::stable_partition(removals.begin(), removals.end(),
                          [](const UndoItem& i) { return i.action == Action::Remove; });
    // A path sorts after its own beginning, so in descending order "C:\app\sub" comes before
    // "C:\app" and a folder is empty of folders when its turn comes.
    std::stable_sort(removals.begin() + static_cast<std::ptrdiff_t>(std::count_if(
                                            removals.begin(), removals.end(),
                                            [](const UndoItem& i) { return i.action == Action::Remove; })),
                     removals.end(), [](const UndoItem& a, const UndoItem& b) { return a.path > b.path; });

    // Created folders and added files of the log that After Setup no longer found.
    for (const LogContents::Change& c : log.contents.changes) {
        if (c.code != "MD" && c.code != "NF") continue;
        // The log closes a folder's path with a backslash and the record does not; it is cut off
        // for the lookup, except from a drive's root.
        std::string path = c.path;
        if (path.size() > 3 && path.back() == '\\') path.pop_back();
        if (!recorded.count(path))
            alone.push_back({Action::LeftAlone, path, "it was gone when the log was written", false});
    }

    std::vector<UndoItem> restores;
    // The watched files, lowered in case. The loop over the log's changes skips these, or a file
    // that can be restored would be listed a second time as one that cannot.
    std::map<std::string, bool> watchedPaths;
    for (const UndoRecord::Watched& w : r.record.watched) {
        watchedPaths[lower(w.path)] = true;
        UndoItem item{Action::Restore, w.path, "", false};
        std::string reason;
        const auto now = platform::entryState(DrivePlace(w.path), &reason);
        // Filled by the comparison with the former bytes below and used again by the branch after
        // it, which compares the same bytes with those After Setup found.
        std::string bytes;
        if (!now) {
            item = {Action::LeftAlone, w.path, reason, false};
        } else if (w.after.kind == EntryKind::Missing) {
            if (now->kind != EntryKind::Missing)
                item = {Action::LeftAlone, w.path, "changed since After Setup (a file stands there again)", false};
            else
                item.why =
                    "removed by the setup: written again with mode 0600, owned by the user running Kavrel "
                    "(its mode and owner were not kept)";
        } else if (now->kind == EntryKind::File && platform::readEntry(DrivePlace(w.path), *now, bytes) &&
                   bytes == w.before) {
            // The user or another program has put the file back, or the setup never changed it:
            // there is nothing to restore and nothing to tell.
            continue;  // as before setup already
        } else if (!sameMoved(w.after, *now) || bytes != w.afterBytes) {
            item = {Action::LeftAlone, w.path,
                    "changed since After Setup (" +
                        (sameMoved(w.after, *now) ? std::string("its content") : difference(w.after, *now)) + ")",
                    false};
        }
        (item.action == Action::Restore ? restores : alone).push_back(std::move(item));
    }
    std::vector<UndoItem> cannot;
    // The log names these changes, but only watched files have a kept copy. They go into the plan
    // all the same, so that the user sees what the undo will not bring back.
    for (const LogContents::Change& c : log.contents.changes) {
        if (c.code == "MF" || c.code == "RF") {
            if (watchedPaths.count(lower(c.path))) continue;
            cannot.push_back({Action::CannotUndo, c.path,
                              c.code == "MF" ? "modified: its former content was never kept"
                                             : "removed: its former content was never kept",
                              false});
        } else if (c.code == "RD") {
            cannot.push_back({Action::CannotUndo, c.path, "removed: what it held was never kept", false});
        }
    }
    // The order in which the plan is shown. ApplyUndo keeps it for the removals but takes the
    // restores to the front.
    for (auto* part : {&removals, &restores, &cannot, &alone})
        r.plan.items.insert(r.plan.items.end(), part->begin(), part->end());
    r.ok = true;
    return r;
}

namespace {

// One manifest line carried out, towards the undo or back.
class Carrier {
public:
    // drives: the letters of the log's drives, the only ones a line may touch.
    Carrier(const AppState& state, std::string_view name, const UndoRecord* record, std::string drives)
        : m_state(state), m_name(name), m_record(record), m_drives(std::move(drives)) {}

    // Why a manifest line may not act on its path: a drive that is not one of the log's, or a place
    // in the working folder. Empty when it may.
    std::string outOfReach(const ManifestLine& l) const {
        // Lines can come from a manifest read from disk, so each one is held to the drives again
        // before it is acted on. The path must not be empty; the parser and the plan both see to
        // that.
        if (m_drives.find(l.path[0]) == std::string::npos)
            return "its drive is not one of the drives of the log: left as it is";
        // A folder's times may be given back though it holds the working folder: that touches
        // nothing in it.
        if (under(l.path, m_state.WorkFolder) ||
            (l.kind != ManifestLine::Kind::Times && under(m_state.WorkFolder, l.path)))
            return "it lies in the working folder, or holds it: left as it is";
        return {};
    }

    // Each kind first looks at both places, the original and the one in NAME.undo/, and tells from
    // them how far an earlier run came. A line already carried out gives true without a change,
    // which is what lets ApplyUndo go through the whole manifest again after a stop.
    bool undo(const ManifestLine& l, std::string& why) {
        if (why = outOfReach(l); !why.empty()) return false;
        const Place orig = DrivePlace(l.path);
        const Place saved = savedPlace(m_state, m_name, l.path);
        const auto o = platform::entryState(orig, &why);
        if (!o) return false;
        switch (l.kind) {
        case ManifestLine::Kind::Move: {
            const auto v = platform::entryState(saved, &why);
            if (!v) return false;
            // The original must be the very entry that was planned; the saved one may have another
            // identity, as it may have come over from another file system.
            const bool origSame = platform::sameEntry(*o, l.state);
            const bool savedSame = v->kind != EntryKind::Missing && sameMoved(l.state, *v);
            if (origSame && v->kind == EntryKind::Missing) return platform::moveEntry(orig, saved, l.state, true, &why);
            if (o->kind == EntryKind::Missing && savedSame) return true;
            // Both stand there with the same bytes: the copy was finished and the original not yet
            // removed. Removing the original completes the move.
            if (origSame && savedSame && sameBytes(orig, *o, saved, *v))
                return platform::removeEntry(orig, l.state, &why);  // a move across file systems cut off
            why = o->kind == EntryKind::Missing ? l.path + " is gone, and not into " + shownSaved(l.path)
                                                : "changed since the undo began: left as it is";
            return false;
        }
        case ManifestLine::Kind::Restore: {
            std::string bytes;
            const bool isFile = o->kind == EntryKind::File && platform::readEntry(orig, *o, bytes);
            // Already as before the setup, so a second run has nothing to do here.
            if (isFile && Digest(bytes) == l.beforeDigest) return true;
            const UndoRecord::Watched* w = watched(l.path);
            // The former bytes are kept in the record and not in the manifest, which has only
            // their digest. The two must agree, or something other than the planned content would
            // be written.
            if (!w || Digest(w->before) != l.beforeDigest) {
                why = "the record beside the log no longer holds its bytes before setup";
                return false;
            }
            // The setup had removed this file. It is written again only where nothing stands now,
            // and there is no version of the setup to save first.
            if (l.state.kind == EntryKind::Missing) {
                if (o->kind != EntryKind::Missing) {
                    why = "changed since the undo began: left as it is";
                    return false;
                }
                return platform::replaceEntry(orig, w->before, EntryState{}, nullptr, &why);
            }
            // The file must still be the setup's version in state and in bytes; an edit made since
            // would be lost by the replacement.
            if (!isFile || !platform::sameEntry(*o, l.state) || Digest(bytes) != l.afterDigest) {
                why = "changed since the undo began: left as it is";
                return false;
            }
            const auto v = platform::entryState(saved, &why);
            if (!v) return false;
            // The setup's version is copied aside before it is replaced, since redo writes it back
            // from that copy. A failed copy leaves the original untouched.
            if (v->kind == EntryKind::Missing && !platform::copyEntry(orig, saved, l.state, &why)) return false;
            return platform::replaceEntry(orig, w->before, l.state, &l.state, &why);
        }
        case ManifestLine::Kind::Folder:
            // A folder already gone was removed by an earlier run. Otherwise it goes only if
            // empty, which the order of the lines has to bring about.
            if (o->kind == EntryKind::Missing) return true;
            return platform::removeEmptyFolder(orig, l.state, &why);
        case ManifestLine::Kind::Times: return true;
        }
        return false;
    }

    // The way back of undo, line for line, with the same rule: the finished state gives true, the
    // state that undo left is acted on, anything else is left with a reason. It needs no bytes
    // from the record, as the setup's versions lie in NAME.undo/.
    bool redo(const ManifestLine& l, std::string& why) {
        if (why = outOfReach(l); !why.empty()) return false;
        const Place orig = DrivePlace(l.path);
        const Place saved = savedPlace(m_state, m_name, l.path);
        const auto o = platform::entryState(orig, &why);
        if (!o) return false;
        switch (l.kind) {
        case ManifestLine::Kind::Folder:
            // A folder made by an earlier redo is another inode, so it is accepted by owner and
            // mode. Its times are left to the end.
            if (o->kind == EntryKind::Folder && o->owner == l.state.owner && o->mode == l.state.mode) return true;
            if (o->kind != EntryKind::Missing) {
                why = "the place is taken";
                return false;
            }
            return platform::makeFolder(orig, &l.state, &why);
        case ManifestLine::Kind::Move: {
            const auto v = platform::entryState(saved, &why);
            if (!v) return false;
            // The identity is left out on both sides here, as either copy may have crossed file
            // systems.
            const bool savedSame = v->kind != EntryKind::Missing && sameMoved(l.state, *v);
            const bool origSame = o->kind != EntryKind::Missing && sameMoved(l.state, *o);
            // Moved by the state just read from the saved entry and not by the line's, whose
            // identity may be that of the file before it was copied.
            if (o->kind == EntryKind::Missing && savedSame) return platform::moveEntry(saved, orig, *v, false, &why);
            if (origSame && v->kind == EntryKind::Missing) return true;
            // The mirror of the case in undo: the copy back was finished, so it is the saved one
            // that goes.
            if (origSame && savedSame && sameBytes(orig, *o, saved, *v))
                return platform::removeEntry(saved, *v, &why);  // a move back across file systems cut off
            why = o->kind == EntryKind::Missing ? shownSaved(l.path) + " is not there or has changed"
                                                : "the place is taken";
            return false;
        }
        case ManifestLine::Kind::Restore: {
            std::string bytes;
            const bool isFile = o->kind == EntryKind::File && platform::readEntry(orig, *o, bytes);
            // The setup had removed the file and undo wrote it again. Redo takes it away, but only
            // while it still holds the bytes that undo wrote.
            if (l.state.kind == EntryKind::Missing) {
                if (o->kind == EntryKind::Missing) return true;
                if (isFile && Digest(bytes) == l.beforeDigest) return platform::removeEntry(orig, *o, &why);
                why = "the place is taken";
                return false;
            }
            const auto v = platform::entryState(saved, &why);
            if (!v) return false;
            // The setup's version is in its place, in state and in bytes; a saved copy still there
            // is no longer needed.
            if (isFile && platform::sameEntry(*o, l.state) && Digest(bytes) == l.afterDigest) {
                if (v->kind == EntryKind::Missing) return true;
                return platform::removeEntry(saved, *v, &why);
            }
            // Only the bytes that undo wrote may be overwritten; anything else is somebody's later
            // work.
            if (!isFile || Digest(bytes) != l.beforeDigest) {
                why = "the place is taken: it changed since the undo";
                return false;
            }
            std::string after;
            if (v->kind == EntryKind::Missing || !platform::readEntry(saved, *v, after, &why)) {
                if (why.empty()) why = shownSaved(l.path) + " is not there";
                return false;
            }
            // The saved copy is measured against the manifest before it replaces anything, so a
            // copy changed in NAME.undo/ does not reach the drive.
            if (Digest(after) != l.afterDigest) {
                why = shownSaved(l.path) + " has changed";
                return false;
            }
            // The times come after the bytes, as writing sets new ones. The saved copy is removed
            // only after both have succeeded, so a failure here does not cost the setup's version.
            if (!platform::replaceEntry(orig, after, *o, &l.state, &why) || !platform::setTimes(orig, l.state, &why))
                return false;
            const auto back = platform::entryState(orig, &why);
            if (!back) return false;
            return platform::removeEntry(saved, *v, &why);
        }
        case ManifestLine::Kind::Times: {
            // Times belong to the folder that was recorded. If another stands there, or none,
            // nothing is set and the line counts as done.
            if (o->kind != EntryKind::Folder || !(o->identity == l.state.identity)) return true;
            return platform::setTimes(orig, l.state, &why);
        }
        }
        return false;
    }

    // For the folders that redo made again. They have a new identity, and the Times case of redo
    // would pass them over; so this asks only that a folder stands there.
    bool setFolderTimes(const ManifestLine& l, std::string& why) {
        if (why = outOfReach(l); !why.empty()) return false;
        const Place orig = DrivePlace(l.path);
        const auto o = platform::entryState(orig, &why);
        if (!o || o->kind != EntryKind::Folder) return false;
        return platform::setTimes(orig, l.state, &why);
    }

private:
    // False also when either side cannot be read. The callers remove one of two copies on a true,
    // so a doubt has to keep both.
    bool sameBytes(const Place& a, const EntryState& as, const Place& b, const EntryState& bs) const {
        std::string x, y;
        return platform::readEntry(a, as, x) && platform::readEntry(b, bs, y) && x == y;
    }
    std::string shownSaved(const std::string& path) const {
        return workBase(m_state) + savedPlace(m_state, m_name, path).below.substr(0);
    }
    // Null without a record, which is how RedoUndo builds its Carrier. The path must match
    // exactly, case included, as it was taken from the same record.
    const UndoRecord::Watched* watched(const std::string& path) const {
        if (!m_record) return nullptr;
        for (const UndoRecord::Watched& w : m_record->watched)
            if (w.path == path) return &w;
        return nullptr;
    }

    // Held by reference, as the record is by pointer: both belong to the caller and must outlive
    // the Carrier. The name and the letters are its own copies.
    const AppState& m_state;
    std::string m_name;
    const UndoRecord* m_record;
    std::string m_drives;
};

// Drives C and E give "CE", the form of AppState's Disks, so that either can be handed to a
// Carrier.
std::string driveLetters(const UndoRecord& record) {
    std::string letters;
    for (const UndoRecord::Drive& d : record.drives) letters += d.letter;
    return letters;
}

// Gives a line back its action for the list of steps. Times has none of its own and falls under
// RemoveFolder.
Action actionOf(const ManifestLine& l) {
    switch (l.kind) {
    case ManifestLine::Kind::Move: return Action::Remove;
    case ManifestLine::Kind::Restore: return Action::Restore;
    default: return Action::RemoveFolder;
    }
}

// Empties NAME.undo/ of the folders a complete redo left in it, deepest first, then removes it.
void clearUndoFolder(const Place& folder) {
    // Calls itself for each folder inside before it tries the one it was given, so a chain of
    // empty folders goes from the bottom up. A folder that cannot be listed is left.
    const auto names = platform::folderNames(folder);
    if (!names) return;
    for (const std::string& n : *names) {
        const Place child = {folder.base, folder.below + "\\" + n};
        const auto st = platform::entryState(child);
        if (st && st->kind == EntryKind::Folder) clearUndoFolder(child);
        // What a copy cut off by a kill left behind goes; anything else stays.
        if (st && st->kind == EntryKind::File && platform::matchesMask(n, ".*.part~"))
            (void)platform::removeEntry(child, *st);  // one that cannot go keeps the folder, said by its staying
    }
    if (const auto st = platform::entryState(folder); st && st->kind == EntryKind::Folder)
        (void)platform::removeEmptyFolder(folder, *st);  // one that still holds anything stays
}

}  // namespace

// Plans, writes the manifest, then carries out its lines. A manifest already there takes the place
// of the new plan: the lines on disk are gone through from the start, and leaveOut has no say in
// them. Failures of single entries do not stop the rest; they are told in the steps.
UndoApplyResult ApplyUndo(const AppState& state, std::string_view name, const std::set<std::string>& leaveOut,
                          const UndoProgress& progress) {
    UndoApplyResult r;
    UndoPlanResult planned = PlanUndo(state, name);
    if (!planned.ok) {
        r.error = planned.error;
        return r;
    }
    const ManifestRead read = readManifest(state, name);
    if (!read.error.empty()) {
        r.error = read.error;
        return r;
    }
    Manifest manifest;
    if (read.manifest) {
        manifest = *read.manifest;
        // The same log name can have served two setups. Going on with the lines of the other one
        // would mix both in one undo folder.
        if (manifest.log != planned.record.log) {
            r.error = workBase(state) + UndoFolderName(name) +
                      " holds the undo of another run of this log: redo it first, or move it away.";
            return r;
        }
    } else {
        manifest.log = planned.record.log;
        // Each parent folder as it stands before anything is moved, for the Times lines that redo
        // uses at the end.
        std::map<std::string, EntryState> parents;
        std::set<std::string> removedFolders;
        for (const UndoItem& item : planned.plan.items) {
            // Left out by the caller's wish, so it gets neither a line nor a step.
            if (leaveOut.count(item.path)) continue;
            if (item.action == Action::CannotUndo || item.action == Action::LeftAlone) {
                r.steps.push_back({item, false, item.why});
                continue;
            }
            std::string why;
            // Looked at again for the line's own state: it is this one, with its present identity
            // and times, that undo compares and redo gives back.
            const auto now = platform::entryState(DrivePlace(item.path), &why);
            if (!now) {
                r.steps.push_back({item, false, why});
                continue;
            }
            ManifestLine line;
            line.path = item.path;
            line.state = *now;
            if (item.action == Action::Restore) {
                line.kind = ManifestLine::Kind::Restore;
                for (const UndoRecord::Watched& w : planned.record.watched)
                    if (w.path == item.path) {
                        // Both digests go into the line, so that a later run can tell the two
                        // versions of the file apart by content.
                        line.afterDigest = Digest(w.afterBytes);
                        line.beforeDigest = Digest(w.before);
                    }
            } else {
                line.kind = item.action == Action::Remove ? ManifestLine::Kind::Move : ManifestLine::Kind::Folder;
                if (item.action == Action::RemoveFolder) removedFolders.insert(item.path);
            }
            // The folder the entry is in, a drive's root too: taking the entry out, and putting it
            // back, changes that folder's times.
            const std::size_t slash = item.path.rfind('\\');
            // In "C:\a.txt" the last backslash is at 2 and the parent is the root "C:\", kept with
            // its backslash; in "C:\app\a.txt" it is at 6 and the parent is "C:\app".
            if (slash != std::string::npos && slash >= 2) {
                const std::string parent = slash == 2 ? item.path.substr(0, 3) : item.path.substr(0, slash);
                if (!parents.count(parent))
                    if (const auto ps = platform::entryState(DrivePlace(parent)); ps && ps->kind == EntryKind::Folder)
                        parents[parent] = *ps;
            }
            manifest.lines.push_back(std::move(line));
        }
        // Restores first, then the files, then the folders deepest first: the plan's order.
        std::stable_partition(manifest.lines.begin(), manifest.lines.end(),
                              [](const ManifestLine& l) { return l.kind == ManifestLine::Kind::Restore; });
        // A folder that is itself removed has its times in its Folder line already; a Times line
        // would be a second one for the same path.
        for (const auto& [path, st] : parents)
            if (!removedFolders.count(path)) manifest.lines.push_back({ManifestLine::Kind::Times, st, "", "", path});
        // Nothing to carry out is a success, and no undo folder is made for it. The steps may
        // still name the entries left alone.
        if (manifest.lines.empty()) {
            r.ok = true;
            return r;
        }
        std::string why;
        const Place folder = inWork(state, UndoFolderName(name));
        const auto fs = platform::entryState(folder, &why);
        if (!fs || (fs->kind == EntryKind::Missing && !platform::makeFolder(folder, nullptr, &why))) {
            r.error = "The folder " + workBase(state) + folder.below + " cannot be made: " + why;
            return r;
        }
        // The manifest must stand before the first entry moves. Without it an undo cut off halfway
        // could be neither resumed nor redone, so a failure here ends the run.
        if (!platform::replaceEntry(manifestPlace(state, name), manifestText(manifest), EntryState{}, nullptr, &why)) {
            r.error = "The manifest " + workBase(state) + manifestPlace(state, name).below +
                      " cannot be written, and nothing was moved: " + why;
            return r;
        }
    }
    // From here ok says only that the undo ran; complete() tells whether every step succeeded.
    r.ok = true;
    Carrier carrier(state, name, &planned.record, driveLetters(planned.record));
    std::size_t step = 0;
    const std::size_t count = manifest.lines.size();
    for (const ManifestLine& l : manifest.lines) {
        // Asked before each line, so a stop falls between two entries. The manifest stays, and the
        // next call goes on from it.
        if (progress && !progress(step++, count, l.path)) {
            r.stopped = true;
            return r;
        }
        // These lines are written for the redo alone; the undo counts them in its progress and
        // does nothing else with them.
        if (l.kind == ManifestLine::Kind::Times) continue;
        std::string why;
        const bool done = carrier.undo(l, why);
        UndoItem item{actionOf(l), l.path, "", false};
        r.steps.push_back({item, done, done ? std::string() : why});
    }
    return r;
}

// Works from the manifest and NAME.undo/, without a new plan. It can be called again after a stop
// or a failure, as the manifest is removed only once all is back.
UndoApplyResult RedoUndo(const AppState& state, std::string_view name, const UndoProgress& progress) {
    UndoApplyResult r;
    if (const std::string why = UndoNameProblem(name); !why.empty()) {
        r.error = why;
        return r;
    }
    if (std::string why; !platform::heldEntriesAvailable(&why)) {
        r.error = why;
        return r;
    }
    const ManifestRead read = readManifest(state, name);
    if (!read.error.empty() || !read.manifest) {
        r.error = !read.error.empty()
                      ? read.error
                      : "Nothing to redo: " + workBase(state) + UndoFolderName(name) + " holds no manifest of an undo.";
        return r;
    }
    r.ok = true;
    const Manifest& m = *read.manifest;
    // Folders first (a folder before the folders in it), then the files, then every folder's times.
    std::vector<const ManifestLine*> order;
    // The manifest has the deepest folder first, so read backwards it gives "C:\app" before
    // "C:\app\sub", the order in which they can be made.
    for (auto it = m.lines.rbegin(); it != m.lines.rend(); ++it)
        if (it->kind == ManifestLine::Kind::Folder) order.push_back(&*it);
    for (const ManifestLine& l : m.lines)
        if (l.kind == ManifestLine::Kind::Move || l.kind == ManifestLine::Kind::Restore) order.push_back(&l);
    // The drives of the log, as its record names them; without the record, the watched drives.
    const UndoRecordRead record = ReadUndoRecord(workBase(state) + UndoRecordName(UndoLogName(name)));
    // The record is given as null, since redo takes no bytes from it. Its drives count only if it
    // belongs to the same log as the manifest.
    Carrier carrier(state, name, nullptr,
                    record.record && record.record->log == m.log ? driveLetters(*record.record) : state.Disks);
    std::size_t step = 0;
    // One more than the entries, for the setting of the times, which is reported as a single step.
    const std::size_t count = order.size() + 1;
    for (const ManifestLine* l : order) {
        if (progress && !progress(step++, count, l->path)) {
            r.stopped = true;
            return r;
        }
        std::string why;
        const bool done = carrier.redo(*l, why);
        r.steps.push_back({{actionOf(*l), l->path, "", false}, done, done ? std::string() : why});
    }
    if (progress && !progress(step++, count, "")) {
        r.stopped = true;
        return r;
    }
    // The times last: every move into a folder changed its own.
    for (const ManifestLine& l : m.lines) {
        std::string why;
        // The times add a step only when they fail, as these folders have their step from the
        // making already.
        if (l.kind == ManifestLine::Kind::Folder && !carrier.setFolderTimes(l, why))
            r.steps.push_back({{Action::RemoveFolder, l.path, "", false}, false, "its times: " + why});
        if (l.kind == ManifestLine::Kind::Times && !carrier.redo(l, why))
            r.steps.push_back({{Action::RemoveFolder, l.path, "", false}, false, "its times: " + why});
    }
    // An entry copied back from another file system is another inode: the record follows it, so
    // that the setup can be undone again.
    std::map<std::string, platform::FileIdentity> moved;
    for (const ManifestLine& l : m.lines)
        if (l.kind == ManifestLine::Kind::Move)
            if (const auto now = platform::entryState(DrivePlace(l.path)); now && now->kind != EntryKind::Missing &&
                                                                           sameMoved(l.state, *now) &&
                                                                           !(now->identity == l.state.identity))
                moved[l.path] = now->identity;
    // Without this, PlanUndo would find the recorded identity changed and leave the file alone as
    // another one under its name.
    if (!moved.empty()) {
        const std::string recordName = UndoRecordName(UndoLogName(name));
        UndoRecordRead record = ReadUndoRecord(workBase(state) + recordName);
        const Place recordPlace = inWork(state, recordName);
        const auto recordState = platform::entryState(recordPlace);
        // A record of another log is not touched; its entries have nothing to do with this
        // manifest.
        if (record.record && recordState && record.record->log == m.log) {
            for (UndoRecord::Entry& e : record.record->entries)
                if (const auto it = moved.find(e.path); it != moved.end() && e.state.identity == [&] {
                        for (const ManifestLine& l : m.lines)
                            if (l.path == e.path) return l.state.identity;
                        return platform::FileIdentity{};
                    }())
                    e.state.identity = it->second;
            std::string why;
            // A failure is added as a step that is not done, which keeps the manifest in place
            // below.
            if (!platform::replaceEntry(recordPlace, UndoRecordText(*record.record), *recordState, &*recordState, &why))
                r.steps.push_back({{Action::Remove, workBase(state) + recordName, "", false},
                                   false,
                                   "the record could not follow the entries copied back: " + why});
        }
    }
    // Anything short of complete keeps the manifest and the saved entries, so that the redo can be
    // tried again.
    if (r.complete()) {
        std::string why;
        const Place manifest = manifestPlace(state, name);
        if (const auto st = platform::entryState(manifest, &why); st && st->kind == EntryKind::File)
            (void)platform::removeEntry(manifest, *st, &why);  // all is back: a leftover is said below
        // Comes after the manifest is removed, as clearUndoFolder leaves such a file alone and the
        // folder would stay because of it.
        clearUndoFolder(inWork(state, UndoFolderName(name)));
    }
    return r;
}

}  // namespace kavrel
