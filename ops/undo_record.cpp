// SPDX-License-Identifier: GPL-3.0-or-later
// The undo record: written by After Setup beside its log, read and checked by the undo.
#include "ops/undo_record.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <set>

#include "compare/ignore_lists.h"
#include "core/app_state.h"
#include "core/snapshot_set.h"
#include "platform/drives.h"

namespace kavrel {
namespace {

// Gathers what a setup put down and changed, writes it as text beside the log, and reads that text
// back under strict checks. WriteUndoRecord digests the log, notes the root of each drive, takes
// the state of every entry it keeps and the bytes of watched files, then passes the result of
// UndoRecordText to replaceEntry. ReadUndoRecord loads such a file and leaves the judging to
// ParseUndoRecord, which refuses the whole record at the first line that does not fit. Writer and
// parser share no table of the layout, so a change to one needs the same change in the other.
// Lines end in CR LF, and file contents stand between them as raw bytes behind their length.
constexpr std::string_view kFirstLine = "Kavrel undo record 1";
constexpr std::string_view kEnd = "End";

// The default covers Missing and also any kind without a case of its own, which would then read
// back as Missing. A new kind needs a letter here and in kindOf.
char kindLetter(platform::EntryKind kind) {
    switch (kind) {
    case platform::EntryKind::File: return 'F';
    case platform::EntryKind::Folder: return 'D';
    case platform::EntryKind::Link: return 'L';
    case platform::EntryKind::Other: return 'O';
    default: return 'M';
    }
}

// The inverse of kindLetter. A letter outside these five gives nullopt, which makes ParseState
// refuse the state.
std::optional<platform::EntryKind> kindOf(char c) {
    switch (c) {
    case 'F': return platform::EntryKind::File;
    case 'D': return platform::EntryKind::Folder;
    case 'L': return platform::EntryKind::Link;
    case 'O': return platform::EntryKind::Other;
    case 'M': return platform::EntryKind::Missing;
    default: return std::nullopt;
    }
}

// Reads a number starting exactly at at and moves at past its last digit: "12 7" from 0 gives 12
// and leaves at on the space. Leading blanks and "+" are refused, and so is a value that does not
// fit T. On failure at and value stay as they were.
template <typename T>
bool number(std::string_view text, std::size_t& at, T& value, int base = 10) {
    if (at >= text.size()) return false;
    const char* begin = text.data() + at;
    const auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value, base);
    if (ec != std::errc() || end == begin) return false;
    at = static_cast<std::size_t>(end - text.data());
    return true;
}

// Moves at only on a match, so checks chained with || stop at the first byte that is out of place.
bool skip(std::string_view text, std::size_t& at, char c) {
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
}

// One line of text from at (without its CR LF); false at the end or for a line without CR LF.
bool line(std::string_view text, std::size_t& at, std::string_view& out) {
    // Only the pair CR LF ends a line; a lone CR or LF stays part of it.
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string_view::npos) return false;
    out = text.substr(at, end - at);
    at = end + 2;
    return true;
}

// A quoted path at the end of a line: no quote, no control byte, no backslash at either end.
std::optional<std::string> quotedPath(std::string_view rest) {
    // The length check keeps a single quote from counting as both the opening and the closing one.
    if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') return std::nullopt;
    const std::string_view path = rest.substr(1, rest.size() - 2);
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and would
    // be refused as control bytes.
    for (char c : path)
        if (c == '"' || static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    return std::string(path);
}

// "C:\x\y": a drive letter, ":\", and at least one name, none empty, "." or "..".
bool drivePath(std::string_view path) {
    // Four bytes is the shortest form, "C:\x". The letter must be a capital.
    if (path.size() < 4 || path[0] < 'A' || path[0] > 'Z' || path.substr(1, 2) != ":\\") return false;
    std::string_view rest = path.substr(3);
    for (;;) {
        const std::size_t end = rest.find('\\');
        // At the last name end is npos and substr takes all that is left. A trailing backslash
        // leaves an empty last name, so "C:\x\" is refused.
        const std::string_view name = rest.substr(0, end);
        if (name.empty() || name == "." || name == "..") return false;
        if (end == std::string_view::npos) return true;
        rest = rest.substr(end + 1);
    }
}

// A block of raw bytes after a line "WORD LENGTH", ended by CR LF.
bool bytesBlock(std::string_view text, std::size_t& at, std::size_t length, std::string& out) {
    // The length alone says where the block ends, so the bytes may hold CR LF or a line "End" of
    // their own. at must not lie beyond the text, as the subtraction is unsigned.
    if (text.size() - at < length + 2 || text.substr(at + length, 2) != "\r\n") return false;
    out.assign(text.substr(at, length));
    at += length + 2;
    return true;
}

// "C:\x\" becomes "C:\x", the form in which entries are recorded, while the root "C:\" keeps its
// backslash.
std::string unquotedFolder(std::string path) {
    if (path.size() > 3 && path.back() == '\\') path.pop_back();
    return path;
}

// Every entry in the created folder, folders before what they hold, files and links as they
// stand; nothing of the ignore lists, the work folder or another file system.
void walkCreated(const std::string& folder, const platform::FileIdentity& root, const IgnoreLists& ignore,
                 const std::string& workFolder, std::set<std::string>& seen, std::vector<UndoRecord::Entry>& out) {
    // A folder that cannot be listed adds nothing below it, and the walk goes on with its
    // siblings.
    const auto names = platform::folderNames(DrivePlace(folder));
    if (!names) return;
    std::vector<std::string> sorted = *names;
    std::sort(sorted.begin(), sorted.end());
    for (const std::string& name : sorted) {
        const std::string path = folder + "\\" + name;
        const auto state = platform::entryState(DrivePlace(path));
        if (!state || state->kind == platform::EntryKind::Missing) continue;
        // Another device number than the drive's root means another file system is mounted here;
        // neither it nor anything below it is recorded.
        if (state->identity.device != root.device) continue;
        const bool isFolder = state->kind == platform::EntryKind::Folder;
        // The ignore lists are asked about folders with a trailing backslash and about files
        // without one.
        if (isFolder ? ignore.IsIgnoredFolder(path + "\\") : ignore.IsIgnoredFile(path)) continue;
        if (AddBackslash(path) == AddBackslash(workFolder)) continue;
        // A path already seen is not recorded again, but if it is a folder it is still walked
        // below.
        if (seen.insert(path).second) out.push_back({path, false, *state});
        // A link has a kind of its own, so a link to a folder is recorded but not entered, and the
        // walk cannot loop through it.
        if (isFolder) walkCreated(path, root, ignore, workFolder, seen, out);
    }
}

}  // namespace

// "app.log" gives "app.undo-record". The ending is compared with its case, so "app.LOG" gives
// "app.LOG.undo-record".
std::string UndoRecordName(std::string_view logName) {
    std::string name(logName);
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".log") == 0) name.resize(name.size() - 4);
    return name + ".undo-record";
}

// The product wraps at 64 bits, as FNV-1a needs. The hash is padded to 16 hex digits, so the text
// holds 16 digits and a NUL; an empty file gives "0 cbf29ce484222325".
std::string Digest(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return std::to_string(bytes.size()) + " " + text;
}

platform::Place DrivePlace(std::string_view path) {
    if (path.size() < 3) return {std::string(path), ""};
    std::string below(path.substr(3));
    if (!below.empty() && below.back() == '\\') below.pop_back();
    return {std::string(path.substr(0, 3)), below};
}

// The mode is written in octal and the other numbers in decimal, in the order ParseState reads
// them. Five 64-bit numbers of up to 20 characters, the three shorter ones, the letter and the
// blanks come to about 140 characters, within the buffer.
std::string StateText(const platform::EntryState& s) {
    char text[200];
    std::snprintf(text, sizeof text, "%c %llu %lld %lld %o %u %u %llu %llu", kindLetter(s.kind),
                  static_cast<unsigned long long>(s.length), static_cast<long long>(s.modified),
                  static_cast<long long>(s.accessed), s.mode, s.owner, s.group,
                  static_cast<unsigned long long>(s.identity.device),
                  static_cast<unsigned long long>(s.identity.inode));
    return text;
}

// Stops right behind the inode and leaves the rest of the line to the caller: a quoted path after
// an Entry, a length after "After". On failure at may already have moved.
std::optional<platform::EntryState> ParseState(std::string_view text, std::size_t& at) {
    platform::EntryState s;
    if (at >= text.size()) return std::nullopt;
    const auto kind = kindOf(text[at++]);
    if (!kind) return std::nullopt;
    s.kind = *kind;
    // Each field must follow its predecessor after exactly one blank. A mode above 07777 holds
    // more than the permission, setuid, setgid and sticky bits and is refused.
    if (!skip(text, at, ' ') || !number(text, at, s.length) || !skip(text, at, ' ') || !number(text, at, s.modified) ||
        !skip(text, at, ' ') || !number(text, at, s.accessed) || !skip(text, at, ' ') || !number(text, at, s.mode, 8) ||
        s.mode > 07777 || !skip(text, at, ' ') || !number(text, at, s.owner) || !skip(text, at, ' ') ||
        !number(text, at, s.group) || !skip(text, at, ' ') || !number(text, at, s.identity.device) ||
        !skip(text, at, ' ') || !number(text, at, s.identity.inode))
        return std::nullopt;
    return s;
}

// Drives come before entries because the parser refuses an entry whose drive it has not read yet.
std::string UndoRecordText(const UndoRecord& record) {
    std::string text = std::string(kFirstLine) + "\r\n";
    text += "Log " + record.log + "\r\n";
    text += std::string("Contents ") + (record.contentsListed ? "listed" : "not listed") + "\r\n";
    for (const UndoRecord::Drive& d : record.drives)
        text += std::string("Drive ") + d.letter + " " + std::to_string(d.root.device) + " " +
                std::to_string(d.root.inode) + "\r\n";
    for (const UndoRecord::Entry& e : record.entries)
        text +=
            std::string("Entry ") + (e.named ? "named " : "found ") + StateText(e.state) + " \"" + e.path + "\"\r\n";
    // A block has its own CR LF after the counted bytes: a file "ab" CR LF is written as "Before
    // 4", its four bytes, then one more CR LF that the length does not count.
    for (const UndoRecord::Watched& w : record.watched) {
        text += "Watched \"" + w.path + "\"\r\n";
        text += "Before " + std::to_string(w.before.size()) + "\r\n" + w.before + "\r\n";
        text +=
            "After " + StateText(w.after) + " " + std::to_string(w.afterBytes.size()) + "\r\n" + w.afterBytes + "\r\n";
    }
    text += std::string(kEnd) + "\r\n";
    return text;
}

// The line number in why counts only lines taken by next; line ends inside the raw blocks are not
// counted, so it can be lower than the one an editor shows.
std::optional<UndoRecord> ParseUndoRecord(std::string_view text, std::string* why) {
    std::size_t at = 0;
    std::string_view l;
    std::size_t lineNumber = 0;
    const auto bad = [&](const std::string& what) -> std::optional<UndoRecord> {
        if (why) *why = "line " + std::to_string(lineNumber) + ": " + what;
        return std::nullopt;
    };
    const auto next = [&] {
        ++lineNumber;
        return line(text, at, l);
    };
    UndoRecord record;
    if (!next() || l != kFirstLine) return bad("not an undo record of this version");
    if (!next() || l.substr(0, 4) != "Log ") return bad("no Log line");
    record.log = std::string(l.substr(4));
    if (!next() || (l != "Contents listed" && l != "Contents not listed")) return bad("no Contents line");
    record.contentsListed = l == "Contents listed";
    std::set<std::string> paths;
    for (;;) {
        if (!next()) return bad("the record ends before its End line");
        if (l == kEnd) break;
        if (l.substr(0, 6) == "Drive ") {
            UndoRecord::Drive d;
            // In "Drive C 2049 2" the letter is byte 6 and the blank after it byte 7, where the
            // numbers' checks begin. The length is tested first, so l[6] exists.
            std::size_t p = 7;
            if (l.size() < 8 || l[6] < 'A' || l[6] > 'Z' || !skip(l, p, ' ') || !number(l, p, d.root.device) ||
                !skip(l, p, ' ') || !number(l, p, d.root.inode) || p != l.size())
                return bad("a damaged Drive line");
            d.letter = l[6];
            record.drives.push_back(d);
        } else if (l.substr(0, 6) == "Entry ") {
            UndoRecord::Entry e;
            std::size_t p = 6;
            if (l.substr(p, 6) == "named ")
                e.named = true;
            else if (l.substr(p, 6) != "found ")
                return bad("a damaged Entry line");
            p += 6;
            const auto state = ParseState(l, p);
            if (!state || !skip(l, p, ' ')) return bad("a damaged Entry line");
            const auto path = quotedPath(l.substr(p));
            if (!path || !drivePath(*path)) return bad("an Entry line without a path of a drive");
            if (std::none_of(record.drives.begin(), record.drives.end(),
                             [&](const UndoRecord::Drive& d) { return d.letter == (*path)[0]; }))
                return bad("an entry of a drive the record does not name: " + *path);
            // One path with two states would leave open which one holds, so a repeated entry makes
            // the whole record invalid.
            if (!paths.insert(*path).second) return bad("an entry named twice: " + *path);
            e.path = *path;
            e.state = *state;
            record.entries.push_back(std::move(e));
        } else if (l.substr(0, 8) == "Watched ") {
            UndoRecord::Watched w;
            const auto path = quotedPath(l.substr(8));
            if (!path || !drivePath(*path)) return bad("a Watched line without a path of a drive");
            w.path = *path;
            // 7 is the length of "Before ". next has already moved at behind this line, so
            // bytesBlock starts at the first content byte.
            std::size_t length = 0, p = 7;
            if (!next() || l.substr(0, 7) != "Before " || !number(l, p, length) || p != l.size() ||
                !bytesBlock(text, at, length, w.before))
                return bad("a damaged Before block");
            p = 6;
            if (!next() || l.substr(0, 6) != "After ") return bad("no After block");
            const auto state = ParseState(l, p);
            if (!state || !skip(l, p, ' ') || !number(l, p, length) || p != l.size() ||
                !bytesBlock(text, at, length, w.afterBytes))
                return bad("a damaged After block");
            w.after = *state;
            record.watched.push_back(std::move(w));
        } else {
            // Unknown lines are not skipped: a new kind of line in UndoRecordText needs a branch
            // here, or its records are refused.
            return bad("a line of no kind the record has");
        }
    }
    // End must close the text; even an empty line after it makes the record damaged.
    if (at != text.size()) return bad("text after the End line");
    return record;
}

// Either record or error is set. Ownership is checked before anything is read, and a parse failure
// is reported with its line.
UndoRecordRead ReadUndoRecord(std::string_view path) {
    UndoRecordRead read;
    std::string why;
    if (!platform::isOwnFile(path, &why)) {
        read.error = std::string(path) + ": " + why;
        return read;
    }
    // The base keeps its trailing backslash. Without any backslash rfind gives npos, npos + 1
    // wraps to 0, and the whole path becomes the name.
    const platform::Place place = {std::string(path.substr(0, path.rfind('\\') + 1)),
                                   std::string(path.substr(path.rfind('\\') + 1))};
    const auto state = platform::entryState(place, &why);
    std::string text;
    if (!state || !platform::readEntry(place, *state, text, &why)) {
        read.error = std::string(path) + ": " + why;
        return read;
    }
    read.record = ParseUndoRecord(text, &why);
    if (!read.record) read.error = std::string(path) + " is damaged (" + why + ").";
    return read;
}

// An unreadable log, or a place for the record that cannot be used, ends the call with false. A
// single entry or watched file whose state cannot be had is left out, and the record is still
// written. why may be null.
bool WriteUndoRecord(const AppState& state, std::string_view logName, const ChangeList& changes, std::string* why) {
    const auto fail = [&](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    UndoRecord record;
    record.contentsListed = state.ListCreatedContents != 0;
    const std::string workFolder = state.WorkFolder;
    // The log and its record stand side by side, wherever the name put the log.
    const std::string logPath = InWorkFolder(state, logName);
    const std::size_t cut = logPath.rfind('\\');
    const platform::Place logPlace = {logPath.substr(0, cut + 1), logPath.substr(cut + 1)};
    std::string reason;
    const auto logState = platform::entryState(logPlace, &reason);
    std::string logBytes;
    if (!logState || !platform::readEntry(logPlace, *logState, logBytes, &reason)) return fail(reason);
    // The digest is of the log as it stands on disk, so the log must be complete before this call.
    record.log = Digest(logBytes);
    for (char letter : state.Disks) {
        const auto root = platform::entryState({std::string(1, letter) + ":\\", ""}, &reason);
        // A drive whose root is not a folder gets no Drive line. Its entries are then dropped
        // below, which keeps the parser's rule that an entry's drive is named.
        if (root && root->kind == platform::EntryKind::Folder) record.drives.push_back({letter, root->identity});
    }
    const auto rootOf = [&](char letter) -> const UndoRecord::Drive* {
        for (const UndoRecord::Drive& d : record.drives)
            if (d.letter == letter) return &d;
        return nullptr;
    };
    const IgnoreLists ignore = IgnoreLists::fromState(state);
    std::set<std::string> seen;
    for (const std::string& change : changes) {
        // A change is a two-letter code followed directly by its path: "MDC:\x\" has the code "MD"
        // and becomes the path "C:\x". Other codes give no entry.
        const std::string code = change.substr(0, 2);
        if (code != "MD" && code != "NF") continue;
        const std::string path = unquotedFolder(change.substr(2));
        const UndoRecord::Drive* drive = path.empty() ? nullptr : rootOf(path[0]);
        if (!drive || !drivePath(path)) continue;
        const auto now = platform::entryState(DrivePlace(path));
        // What has gone since the comparison has no state to check an undo against.
        if (!now || now->kind == platform::EntryKind::Missing) continue;
        // seen is shared with walkCreated, so a path enters the record once however it was
        // reached.
        if (seen.insert(path).second) record.entries.push_back({path, true, *now});
        // When the log already lists the contents, they come as changes of their own and no walk
        // is needed. The kind is that of now: a folder since replaced by a link is not entered.
        if (code == "MD" && !record.contentsListed && now->kind == platform::EntryKind::Folder)
            walkCreated(path, drive->root, ignore, workFolder, seen, record.entries);
    }
    // Folders before what they hold: the paths' order, a folder's path being the start of its files'.
    std::stable_sort(record.entries.begin(), record.entries.end(),
                     [](const UndoRecord::Entry& a, const UndoRecord::Entry& b) { return a.path < b.path; });

    const CopiesRecord copies = ReadCopiesRecord(state);
    // Watched files are numbered from 1 and ScanFiles from 0, hence n - 1 below. A copy number of
    // 0 means there is no copy, so no former bytes to record.
    for (std::size_t n = 1; n <= state.ScanFiles.size(); ++n) {
        const std::size_t number = CopyNumberFor(copies, state, n);
        if (number == 0) continue;
        const platform::Place copyPlace = {AddBackslash(workFolder), CopyName(number)};
        const auto copyState = platform::entryState(copyPlace);
        UndoRecord::Watched w;
        w.path = state.ScanFiles[n - 1];
        if (!copyState || copyState->kind != platform::EntryKind::File ||
            !platform::readEntry(copyPlace, *copyState, w.before) || !drivePath(w.path))
            continue;
        // A failed query and a missing file differ here: the first is skipped, the second is
        // recorded as Missing with no bytes.
        const auto after = platform::entryState(DrivePlace(w.path));
        if (!after) continue;
        w.after = *after;
        if (after->kind == platform::EntryKind::File && !platform::readEntry(DrivePlace(w.path), *after, w.afterBytes))
            continue;
        if (after->kind != platform::EntryKind::File && after->kind != platform::EntryKind::Missing) continue;
        // Only content counts: a file with equal bytes but a new time or mode is not recorded.
        if (after->kind == platform::EntryKind::File && w.afterBytes == w.before) continue;
        record.watched.push_back(std::move(w));
    }

    // Built from the log's own folder and file name, so "app.log" puts "app.undo-record" beside
    // it.
    const platform::Place place = {logPlace.base, UndoRecordName(logPlace.below)};
    const auto former = platform::entryState(place, &reason);
    // No state at all means the place could not be examined, and nothing is written. Missing is
    // fine for a first record; anything else there must pass isOwnFile before it is replaced.
    if (!former) return fail(reason);
    if (former->kind != platform::EntryKind::Missing && !platform::isOwnFile(place.base + place.below, &reason))
        return fail(place.below + ": " + reason);
    if (!platform::replaceEntry(place, UndoRecordText(record), *former, nullptr, &reason)) return fail(reason);
    return true;
}

}  // namespace kavrel
