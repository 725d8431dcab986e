// SPDX-License-Identifier: GPL-3.0-or-later
// The comparison of two records of attributes. The old record is held as a sorted table of two
// hashes an entry (its path's and its fields'), the new one is read against it, and the old record
// is read once more for the few entries whose fields differ.
#include "compare/attribute_compare.h"

#include <algorithm>
#include <functional>
#include <set>
#include <unordered_map>

#include "compare/ignore_lists.h"
#include "compare/image_entries.h"
#include "image/attribute_record.h"

namespace kavrel {

namespace {

using platform::EntryAttributes;

// The mode bits of the records' Linux entries.
constexpr std::uint32_t kTypeMask = 0170000, kFolder = 0040000, kLink = 0120000, kRegular = 0100000;
constexpr std::uint32_t kSetUid = 04000, kSetGid = 02000, kSticky = 01000, kOthersWrite = 0002;
constexpr std::uint32_t kPermissionBits = 07777;
// The Windows attribute bits whose change is one of permissions: read-only, hidden, system.
constexpr std::uint32_t kWinReadOnly = 1, kWinHidden = 2, kWinSystem = 4, kWinFolder = 16, kWinReparse = 0x400;

std::uint64_t hashOf(std::string_view text) { return std::hash<std::string_view>{}(text); }

struct Seen {
    std::uint64_t path, fields;
    bool operator<(const Seen& other) const { return path < other.path; }
};

bool has(const EntryAttributes& a, unsigned field) { return (a.fields & field) != 0; }

bool isFolder(const EntryAttributes& a) {
    if (has(a, EntryAttributes::Mode)) return (a.mode & kTypeMask) == kFolder;
    return has(a, EntryAttributes::WinAttributes) && (a.winAttributes & kWinFolder);
}

bool isLink(const EntryAttributes& a) {
    if (has(a, EntryAttributes::Mode)) return (a.mode & kTypeMask) == kLink;
    return has(a, EntryAttributes::LinkTarget) || has(a, EntryAttributes::ReparseTag);
}

bool isRegular(const EntryAttributes& a) {
    if (has(a, EntryAttributes::Mode)) return (a.mode & kTypeMask) == kRegular;
    return has(a, EntryAttributes::WinAttributes) && !(a.winAttributes & (kWinFolder | kWinReparse));
}

// The marks of what an entry has that gives others a way in: setuid and setgid on anything but a
// folder (where setgid only passes the group on), write access for all on anything but a link (whose
// own bits mean nothing) and a sticky folder (where no one may rename what is not theirs).
std::vector<std::string> risks(const EntryAttributes& a) {
    std::vector<std::string> out;
    if (!has(a, EntryAttributes::Mode)) return out;
    const bool folder = isFolder(a), link = isLink(a);
    if (!folder && !link && (a.mode & kSetUid)) out.push_back("setuid");
    if (!folder && !link && (a.mode & kSetGid)) out.push_back("setgid");
    if (!link && (a.mode & kOthersWrite) && !(folder && (a.mode & kSticky))) out.push_back("world-writable");
    return out;
}

// The marks that now has and before had not; all of now's when there was no before.
std::string marksGained(const EntryAttributes* before, const EntryAttributes& now) {
    const std::vector<std::string> had = before ? risks(*before) : std::vector<std::string>{};
    std::string out;
    for (const std::string& mark : risks(now)) {
        if (std::find(had.begin(), had.end(), mark) != had.end()) continue;
        if (!out.empty()) out += ", ";
        out += mark;
    }
    return out;
}

std::string typeName(const EntryAttributes& a) {
    switch (a.mode & kTypeMask) {
    case kRegular: return "file";
    case kFolder: return "folder";
    case kLink: return "link";
    default: return "other";
    }
}

std::string octal(std::uint32_t bits) {
    std::string out(4, '0');
    for (int i = 3; i >= 0; --i, bits >>= 3) out[static_cast<std::size_t>(i)] = static_cast<char>('0' + (bits & 7));
    return out;
}

// Windows' bits of permission as letters: "R", "H", "S", "-" for each that is not set.
std::string winBits(std::uint32_t bits) {
    std::string out;
    out += bits & kWinReadOnly ? 'R' : '-';
    out += bits & kWinHidden ? 'H' : '-';
    out += bits & kWinSystem ? 'S' : '-';
    return out;
}

struct Side {
    EntryAttributes fields;
    const OwnerNames* names = nullptr;
};

std::string ownerText(const Side& s) {
    if (has(s.fields, EntryAttributes::OwnerSid)) return s.fields.ownerSid;
    return s.names->owner(s.fields.owner) + ":" + s.names->group(s.fields.group);
}

bool permissionsDiffer(const EntryAttributes& a, const EntryAttributes& b, std::string& before, std::string& after) {
    if (has(a, EntryAttributes::Mode) && has(b, EntryAttributes::Mode)) {
        const bool typeChanged = (a.mode & kTypeMask) != (b.mode & kTypeMask);
        // A link's own bits mean nothing: only its type leaving or becoming a link counts.
        if (!typeChanged && isLink(a)) return false;
        if (!typeChanged && (a.mode & kPermissionBits) == (b.mode & kPermissionBits)) return false;
        before = octal(a.mode & kPermissionBits);
        after = octal(b.mode & kPermissionBits);
        if (typeChanged) {
            before = typeName(a) + " " + before;
            after = typeName(b) + " " + after;
        }
        return true;
    }
    if (has(a, EntryAttributes::WinAttributes) && has(b, EntryAttributes::WinAttributes)) {
        constexpr std::uint32_t kBits = kWinReadOnly | kWinHidden | kWinSystem;
        if ((a.winAttributes & kBits) == (b.winAttributes & kBits)) return false;
        before = winBits(a.winAttributes);
        after = winBits(b.winAttributes);
        return true;
    }
    return false;
}

// An owner that one side could not read (or whose record was written without owners) is not known
// to have changed.
bool ownersDiffer(const Side& a, const Side& b) {
    if (has(a.fields, EntryAttributes::OwnerSid) || has(b.fields, EntryAttributes::OwnerSid))
        return has(a.fields, EntryAttributes::OwnerSid) && has(b.fields, EntryAttributes::OwnerSid) &&
               a.fields.ownerSid != b.fields.ownerSid;
    if (!has(a.fields, EntryAttributes::Owner) || !has(b.fields, EntryAttributes::Owner)) return false;
    return a.fields.owner != b.fields.owner || a.fields.group != b.fields.group;
}

std::string quoted(const std::string& target) { return "\"" + target + "\""; }

// What changed between the two sides of one entry, into out (or into its details).
void classify(const std::string& path, const Side& a, const Side& b, bool modified, AttributeChanges& out) {
    using Kind = AttributeChange::Kind;
    std::vector<AttributeChange> found;
    const std::string marks = marksGained(&a.fields, b.fields);
    std::string before, after;
    const bool permissions = permissionsDiffer(a.fields, b.fields, before, after);
    if (permissions) found.push_back({Kind::Permissions, path, before, after, marks});
    const bool owner = ownersDiffer(a, b);
    if (owner) found.push_back({Kind::Owner, path, ownerText(a), ownerText(b), {}});
    // A link on both sides whose target one side could not read is not known to point elsewhere.
    const bool targetUnread = isLink(a.fields) && isLink(b.fields) &&
                              has(a.fields, EntryAttributes::LinkTarget) != has(b.fields, EntryAttributes::LinkTarget);
    const bool link =
        (isLink(a.fields) || isLink(b.fields)) && !targetUnread && a.fields.linkTarget != b.fields.linkTarget;
    if (link) found.push_back({Kind::LinkTarget, path, quoted(a.fields.linkTarget), quoted(b.fields.linkTarget), {}});
    if (isRegular(a.fields) && isRegular(b.fields)) {
        const bool replaced = has(a.fields, EntryAttributes::FileId) && a.fields.fileId != b.fields.fileId;
        const bool written =
            a.fields.writeSeconds != b.fields.writeSeconds || a.fields.writeNanoseconds != b.fields.writeNanoseconds;
        // The change time moves with every change of the attributes above, too: alone, it tells of
        // a change of contents only when none of them moved.
        const bool changed = a.fields.changeSeconds != b.fields.changeSeconds ||
                             a.fields.changeNanoseconds != b.fields.changeNanoseconds;
        if (replaced || written || (changed && !permissions && !owner))
            found.push_back({Kind::Content, path, {}, {}, replaced ? "replaced" : ""});
    }
    if (!marks.empty()) out.marks[path] = marks;
    if (found.empty()) return;
    if (!modified) {
        for (AttributeChange& change : found) out.entries.push_back(std::move(change));
        return;
    }
    // Named once, under Modified File: its length or minute changed, and so did what follows.
    std::vector<AttributeChange> details;
    for (AttributeChange& change : found)
        if (change.kind != Kind::Content) details.push_back(std::move(change));  // said by Modified File itself
    if (!details.empty()) out.details[path] = std::move(details);
}

// The changes of contents of files that are empty at both scans (lines: what the new image holds of
// them) are passed over, unless the file was replaced: an empty file holds nothing to change, but a
// new one in its place is another file.
void dropEmptyFiles(const std::map<std::string, ImageEntry>& lines, std::vector<AttributeChange>& entries) {
    std::erase_if(entries, [&](const AttributeChange& change) {
        if (change.kind != AttributeChange::Kind::Content || !change.note.empty()) return false;
        const auto line = lines.find(change.path);
        return line != lines.end() && !line->second.folder && line->second.length == 0;
    });
}

// One side of an entry in the report, completed with what its record says.
void completeSide(EntrySide& side, const EntryAttributes& a, const OwnerNames& names) {
    if (has(a, EntryAttributes::Mode))
        side.type = typeName(a);
    else if (isFolder(a) || isLink(a) || isRegular(a))
        side.type = isFolder(a) ? "folder" : isLink(a) ? "link" : "file";
    if (has(a, EntryAttributes::Mode))
        side.mode = octal(a.mode & kPermissionBits);
    else if (has(a, EntryAttributes::WinAttributes))
        side.mode = winBits(a.winAttributes);
    if (has(a, EntryAttributes::OwnerSid) || has(a, EntryAttributes::Owner)) side.owner = ownerText(Side{a, &names});
    if (has(a, EntryAttributes::LinkTarget)) side.linkTarget = a.linkTarget;
}

}  // namespace

std::string_view AttributeSectionTitle(AttributeChange::Kind kind) {
    switch (kind) {
    case AttributeChange::Kind::Permissions: return "Changed Permissions";
    case AttributeChange::Kind::Owner: return "Changed Owner";
    case AttributeChange::Kind::LinkTarget: return "Changed Link Target";
    case AttributeChange::Kind::Content: return "Changed Content, Same Length and Minute";
    }
    return {};
}

std::string_view AttributeChangeCode(AttributeChange::Kind kind) {
    switch (kind) {
    case AttributeChange::Kind::Permissions: return "AP";
    case AttributeChange::Kind::Owner: return "AO";
    case AttributeChange::Kind::LinkTarget: return "AL";
    case AttributeChange::Kind::Content: return "AC";
    }
    return {};
}

std::string DetailsText(const std::vector<AttributeChange>& changes) {
    using Kind = AttributeChange::Kind;
    std::string text;
    for (const AttributeChange& change : changes) {
        if (!text.empty()) text += "; ";
        text += change.kind == Kind::Permissions ? "permissions " : change.kind == Kind::Owner ? "owner " : "link ";
        text += change.before + " -> " + change.after;
    }
    return text;
}

AttributeCompareResult CompareAttributeRecords(std::string_view oldRecordName, std::string_view newRecordName,
                                               std::string_view newImageName, const ChangeList& changes,
                                               std::size_t from, const IgnoreLists& ignore,
                                               const CompareOptions& options, AttributeChanges& out) {
    AttributeCompareResult result;
    const auto failed = [&](std::string_view name, const AttributeRecordReader& reader) {
        result.error = reader.damage().empty()
                           ? "Unable to read the attributes record " + std::string(name) + ": " + reader.error()
                           : "The attributes record " + std::string(name) + " is damaged: " + reader.damage() + ".";
        return result;
    };
    const auto leftOut = [&](const AttributeRecordReader::Entry& e) {
        if (ignore.IsIgnoredFolder(e.folder) || ignore.IsIgnoredFile(e.path)) return true;
        if (e.subfolder && ignore.IsIgnoredFolder(e.path)) return true;
        if (e.folder == options.ownFolder)
            for (const std::string& name : options.ownNames)
                if (std::string_view(e.path).substr(e.folder.size()) == name) return true;
        return false;
    };

    // For the report: the record's fields of each side of the entries that it asks about.
    EntryDetails* const details = options.details;
    std::unordered_map<std::string, EntryAttributes> oldSides, newSides;
    const auto keepSide = [&](const AttributeRecordReader::Entry& e, bool before) {
        if (!details) return;
        const auto detail = details->find(e.path);
        if (detail == details->end() || !(before ? detail->second.before : detail->second.after)) return;
        EntryAttributes fields;
        (void)parseAttributeFields(e.fields, fields);  // checked by the reader
        (before ? oldSides : newSides).emplace(e.path, std::move(fields));
    };

    // The old record as a table of hashes.
    std::vector<Seen> seen;
    AttributeRecordReader oldReader;
    if (!oldReader.open(oldRecordName)) return failed(oldRecordName, oldReader);
    AttributeRecordReader::Entry entry;
    while (oldReader.next(entry)) {
        seen.push_back({hashOf(entry.path), hashOf(entry.fields)});
        keepSide(entry, true);
    }
    if (!oldReader.damage().empty() || !oldReader.error().empty()) return failed(oldRecordName, oldReader);
    std::sort(seen.begin(), seen.end());

    // The new record against it: entries whose fields differ, and new ones that bring a risk.
    std::unordered_map<std::uint64_t, std::pair<std::string, EntryAttributes>> differing;
    std::vector<std::pair<std::string, EntryAttributes>> added;
    AttributeRecordReader newReader;
    if (!newReader.open(newRecordName)) return failed(newRecordName, newReader);
    while (newReader.next(entry)) {
        keepSide(entry, false);
        const std::uint64_t path = hashOf(entry.path);
        const auto at = std::lower_bound(seen.begin(), seen.end(), Seen{path, 0});
        const bool there = at != seen.end() && at->path == path;
        if (there && at->fields == hashOf(entry.fields)) continue;
        EntryAttributes fields;
        (void)parseAttributeFields(entry.fields, fields);  // checked by the reader
        if (!there) {
            if (!risks(fields).empty() && !leftOut(entry)) added.emplace_back(entry.path, std::move(fields));
            continue;
        }
        if (leftOut(entry)) continue;
        differing.emplace(path, std::make_pair(entry.path, std::move(fields)));
    }
    if (!newReader.damage().empty() || !newReader.error().empty()) return failed(newRecordName, newReader);

    // The old sides of the entries that differ; the record is read to its end for its names.
    AttributeRecordReader again;
    if (!again.open(oldRecordName)) return failed(oldRecordName, again);
    std::unordered_map<std::uint64_t, EntryAttributes> olds;
    while (again.next(entry)) {
        if (differing.empty()) continue;
        const auto found = differing.find(hashOf(entry.path));
        if (found == differing.end() || found->second.first != entry.path) continue;
        EntryAttributes fields;
        (void)parseAttributeFields(entry.fields, fields);
        olds.emplace(found->first, std::move(fields));
    }
    if (!again.damage().empty() || !again.error().empty()) return failed(oldRecordName, again);

    std::set<std::string_view> modified;
    for (std::size_t i = from; i < changes.size(); ++i)
        if (std::string_view(changes[i]).substr(0, 2) == "MF") modified.insert(std::string_view(changes[i]).substr(2));

    AttributeChanges found;
    for (const auto& [hash, item] : differing) {
        const auto old = olds.find(hash);
        if (old == olds.end()) continue;
        const Side a{old->second, &again.names()}, b{item.second, &newReader.names()};
        classify(item.first, a, b, modified.count(item.first) != 0, found);
    }
    for (const auto& [path, fields] : added) found.marks[path] = marksGained(nullptr, fields);

    // What the new image holds of the files whose contents changed by their times alone, and, for
    // the report, of every entry of the sections of attributes (their lines are alike in both).
    std::set<std::string> lookUp;
    for (const AttributeChange& change : found.entries)
        if ((change.kind == AttributeChange::Kind::Content && change.note.empty()) ||
            (details && !details->count(change.path)))
            lookUp.insert(change.path);
    std::map<std::string, ImageEntry> lines;
    if (!lookUp.empty() && !newImageName.empty()) {
        const ImageEntriesResult read = ReadImageEntries(newImageName, lookUp, lines);
        if (!read.ok) {
            result.error = read.error;
            return result;
        }
    }
    dropEmptyFiles(lines, found.entries);
    if (details) {
        for (const AttributeChange& change : found.entries) {
            if (details->count(change.path)) continue;
            const auto item = differing.find(hashOf(change.path));
            const auto old = olds.find(hashOf(change.path));
            if (item == differing.end() || old == olds.end()) continue;
            EntrySide side;
            if (const auto line = lines.find(change.path); line != lines.end()) {
                side.type = line->second.folder ? "folder" : "file";
                if (!line->second.folder) {
                    side.length = line->second.length;
                    side.lastWrite = line->second.lastWrite;
                }
            }
            EntryDetail& detail = (*details)[change.path];
            detail.before = detail.after = side;
            oldSides.emplace(change.path, old->second);
            newSides.emplace(change.path, item->second.second);
        }
        for (const auto& [path, fields] : oldSides) completeSide(*(*details)[path].before, fields, again.names());
        for (const auto& [path, fields] : newSides) completeSide(*(*details)[path].after, fields, newReader.names());
    }
    for (AttributeChange& change : found.entries) out.entries.push_back(std::move(change));
    for (auto& [path, text] : found.details) out.details[path] = std::move(text);
    for (auto& [path, text] : found.marks) out.marks[path] = std::move(text);
    result.ok = true;
    return result;
}

}  // namespace kavrel
