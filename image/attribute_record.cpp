// SPDX-License-Identifier: GPL-3.0-or-later
// The record of attributes: its fields written and read back, its closing lines, its reader.
#include "image/attribute_record.h"

#include <charconv>
#include <cstring>

#include "image/disk_image.h"
#include "platform/name_mapping.h"
#include "platform/text_file.h"

namespace kavrel {

namespace {

using platform::EntryAttributes;

// The keys in the order a line holds them, and the field each stands for.
struct Key {
    char letter;
    unsigned field;
};
// The order is a contract: appendAttributeFields writes in it and parseAttributeFields moves
// forward through it, so a new key needs the same place here and in the writer. u and g share one
// bit, because owner and group are kept as a pair.
constexpr Key kKeys[] = {
    {'m', EntryAttributes::Mode},          {'u', EntryAttributes::Owner},      {'g', EntryAttributes::Owner},
    {'w', EntryAttributes::WriteTime},     {'c', EntryAttributes::ChangeTime}, {'i', EntryAttributes::FileId},
    {'a', EntryAttributes::WinAttributes}, {'r', EntryAttributes::ReparseTag}, {'s', EntryAttributes::OwnerSid},
    {'l', EntryAttributes::LinkTarget},
};

template <typename T>
void appendNumber(std::string& out, T value, int base = 10) {
    // Room for a 64-bit number in octal or a longer base; the result of to_chars goes unchecked,
    // so base 2 would not fit.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

// The fields of fixed length are put together in a buffer on the stack, then appended at once: all
// of them at their longest take 143 bytes.
constexpr std::size_t kFieldsBytes = 160;

// Writes the pairs of decimal digits of n, which has exactly 2 * pairs digits, leading zeros included.
char* putPairs(char* at, std::uint32_t n, int pairs) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    // Fills from the right, two digits a step. With n = 1234567 and pairs = 4 it puts 67 at offset
    // 6, 45 at 4, 23 at 2 and 01 at 0, giving "01234567".
    for (int i = pairs - 1; i >= 0; --i) {
        std::memcpy(at + 2 * i, kPairs + 2 * (n % 100), 2);
        n /= 100;
    }
    return at + 2 * pairs;
}

// Writes at the given place and returns the place after it, so calls chain. The caller must leave
// 24 bytes free: the bound passed on is not the end of the real buffer.
template <typename T>
char* putNumber(char* at, T value, int base = 10) {
    return std::to_chars(at, at + 24, value, base).ptr;
}

// " " letter seconds "." nanoseconds, in nine digits.
char* putTime(char* at, char letter, std::int64_t seconds, std::uint32_t nanoseconds) {
    *at++ = ' ';
    *at++ = letter;
    at = putNumber(at, seconds);
    *at++ = '.';
    *at++ = static_cast<char>('0' + nanoseconds / 100000000 % 10);
    // Nine digits are odd, so the first goes alone and the other eight as four pairs: 5000000
    // gives '0', then "05000000".
    return putPairs(at, nanoseconds % 100000000, 4);
}

// Takes the text as a number if the whole of it is one: overflow, a plus sign, a blank or a "0x"
// prefix fails. A leading zero is refused except in octal, so "0" passes, "07" fails and the mode
// "0644" passes. On failure value is not to be used.
template <typename T>
bool numberOf(std::string_view text, T& value, int base = 10) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return !text.empty() && error == std::errc() && end == text.data() + text.size() &&
           (text.size() == 1 || text[0] != '0' || base == 8);
}

bool timeOf(std::string_view text, std::int64_t& seconds, std::uint32_t& nanoseconds) {
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos || text.size() - dot - 1 != 9) return false;
    if (!numberOf(text.substr(0, dot), seconds) || text[dot + 1] == '-' || text[dot + 1] == '+') return false;
    // Calls from_chars directly, since numberOf would refuse the leading zeros a fraction needs:
    // "1.005000000" is 1 second and 5000000 nanoseconds. The length check above keeps the value
    // under a billion, which fits 32 bits.
    const auto [end, error] = std::from_chars(text.data() + dot + 1, text.data() + text.size(), nanoseconds);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

void appendQuotedTarget(std::string& out, std::string_view hostTarget) {
    out.push_back('"');
    // Each piece between separators is mapped by itself and the separators are copied as they
    // stand, so the mapping can't change the path's structure. "a/b" becomes mapped a, "/", mapped
    // b. For the last piece slash is npos, and substr cuts the oversized count to what is left.
    for (std::size_t from = 0;;) {
        const std::size_t slash = hostTarget.find_first_of("/\\", from);
        platform::appendWindowsName(out, hostTarget.substr(from, slash - from));
        if (slash == std::string_view::npos) break;
        out.push_back(hostTarget[slash]);
        from = slash + 1;
    }
    out.push_back('"');
}

void appendAttributeFields(std::string& out, const EntryAttributes& a) {
    // Nothing checks this buffer's bound while it fills. A new field written through "at" must be
    // counted into kFieldsBytes; one without a fixed length must be appended to out after the
    // buffer, as the SID and the link target are.
    char buffer[kFieldsBytes];
    char* at = buffer;
    const auto key = [&](char letter) {
        *at++ = ' ';
        *at++ = letter;
    };
    if (a.fields & EntryAttributes::Mode) {
        key('m');
        at = putNumber(at, a.mode, 8);
    }
    if (a.fields & EntryAttributes::Owner) {
        key('u');
        at = putNumber(at, a.owner);
        key('g');
        at = putNumber(at, a.group);
    }
    if (a.fields & EntryAttributes::WriteTime) at = putTime(at, 'w', a.writeSeconds, a.writeNanoseconds);
    if (a.fields & EntryAttributes::ChangeTime) at = putTime(at, 'c', a.changeSeconds, a.changeNanoseconds);
    if (a.fields & EntryAttributes::FileId) {
        key('i');
        at = putNumber(at, a.fileId);
    }
    if (a.fields & EntryAttributes::WinAttributes) {
        key('a');
        at = putNumber(at, a.winAttributes, 16);
    }
    if (a.fields & EntryAttributes::ReparseTag) {
        key('r');
        at = putNumber(at, a.reparseTag, 16);
    }
    out.append(buffer, static_cast<std::size_t>(at - buffer));
    // An empty SID is left out though its bit is set, so the bit is not there when the line is
    // read back. The SID must hold no blank, which would end its value for the parser, and no
    // quote, which the parser refuses.
    if ((a.fields & EntryAttributes::OwnerSid) && !a.ownerSid.empty()) {
        out.append(" s");
        out.append(a.ownerSid);
    }
    if (a.fields & EntryAttributes::LinkTarget) {
        out.append(" l");
        appendQuotedTarget(out, a.linkTarget);
    }
}

// Reads what appendAttributeFields wrote, from the first blank to the end of the line. Empty text
// is valid and sets no field. On false, out may be partly filled.
bool parseAttributeFields(std::string_view text, EntryAttributes& out) {
    out = EntryAttributes{};
    std::size_t next = 0;  // the first key that may come
    while (!text.empty()) {
        if (text.size() < 3 || text[0] != ' ') return false;
        const char letter = text[1];
        // The search starts after the last key found, so a key that repeats or comes too late is
        // not found and fails like an unknown one. Keys may be skipped.
        std::size_t k = next;
        while (k < std::size(kKeys) && kKeys[k].letter != letter) ++k;
        if (k == std::size(kKeys)) return false;  // unknown, twice, or out of order
        next = k + 1;
        std::string_view value;
        if (letter == 'l') {
            // The target is last and quoted; the mapping leaves no quote inside it.
            value = text.substr(2);
            if (value.size() < 2 || value.front() != '"' || value.back() != '"' ||
                value.substr(1, value.size() - 2).find('"') != std::string_view::npos)
                return false;
            value = value.substr(1, value.size() - 2);
            // The target stays in the Windows form it has in the record; it is not mapped back to
            // the host's form here.
            out.linkTarget.assign(value);
            out.fields |= EntryAttributes::LinkTarget;
            return true;
        }
        const std::size_t blank = text.find(' ', 2);
        value = text.substr(2, blank == std::string_view::npos ? std::string_view::npos : blank - 2);
        // The rest keeps its leading blank, which the check at the top of the loop expects. A
        // doubled or trailing blank therefore fails there or in the key search.
        text = blank == std::string_view::npos ? std::string_view{} : text.substr(blank);
        bool ok = false;
        switch (letter) {
        case 'm': ok = numberOf(value, out.mode, 8); break;
        case 'u': ok = numberOf(value, out.owner); break;
        // The search can pass over u, so the bit set by u shows that it came first: " u1000 g100"
        // is read, " g100" alone is refused.
        case 'g': ok = numberOf(value, out.group) && (out.fields & EntryAttributes::Owner); break;
        case 'w': ok = timeOf(value, out.writeSeconds, out.writeNanoseconds); break;
        case 'c': ok = timeOf(value, out.changeSeconds, out.changeNanoseconds); break;
        case 'i': ok = numberOf(value, out.fileId); break;
        case 'a': ok = numberOf(value, out.winAttributes, 16); break;
        case 'r': ok = numberOf(value, out.reparseTag, 16); break;
        case 's':
            out.ownerSid.assign(value);
            ok = value.find('"') == std::string_view::npos;
            break;
        }
        if (!ok) return false;
        // Owner and group come as a pair.
        if (letter == 'u' && (text.size() < 2 || text[1] != 'g')) return false;
        out.fields |= kKeys[k].field;
    }
    return true;
}

void OwnerNames::addOwner(std::uint32_t uid) {
    if (owners.count(uid)) return;
    // A number without a name is stored with an empty one, so the system is asked once per number;
    // owner() then gives the number itself.
    owners.emplace(uid, platform::userName(uid).value_or(""));
}

void OwnerNames::addGroup(std::uint32_t gid) {
    if (groups.count(gid)) return;
    groups.emplace(gid, platform::groupName(gid).value_or(""));
}

std::string OwnerNames::owner(std::uint32_t uid) const {
    const auto found = owners.find(uid);
    return found != owners.end() && !found->second.empty() ? found->second : std::to_string(uid);
}

std::string OwnerNames::group(std::uint32_t gid) const {
    const auto found = groups.find(gid);
    return found != groups.end() && !found->second.empty() ? found->second : std::to_string(gid);
}

namespace {

// closing() cuts both prefixes by the length of kOwner, so owner and group prefixes must stay
// equally long.
constexpr std::string_view kOwner = "owner ", kGroup = "group ", kEnd = "end ";

// A user or group name as the record may hold it: printable, no blank.
bool plainName(std::string_view name) {
    if (name.empty() || name.size() > 256) return false;
    // The cast matters where char is signed: without it, bytes above 127, as in UTF-8 names, would
    // compare as negative and be refused.
    for (const char c : name)
        if (static_cast<unsigned char>(c) <= ' ' || c == 127) return false;
    return true;
}

}  // namespace

// Call it once, after the last entry. The reader compares entries with the number of entry lines
// it read, so the count must match exactly.
void WriteAttributeRecordEnd(platform::TextWriter& record, const OwnerNames& names, std::uint64_t entries) {
    std::string line;
    for (const auto* table : {&names.owners, &names.groups})
        for (const auto& [number, name] : *table) {
            // Skips numbers without a name and names that would break the line format; a reader of
            // the record then shows the number instead.
            if (!plainName(name)) continue;
            line.assign(table == &names.owners ? kOwner : kGroup);
            appendNumber(line, number);
            line.append(1, ' ').append(name);
            record.writeLine(line);
        }
    line.assign(kEnd);
    appendNumber(line, entries);
    record.writeLine(line);
}

// Counters, names and damage of an earlier record are not reset, so use one reader for one record.
bool AttributeRecordReader::open(std::string_view name) {
    m_name.assign(name);
    if (!m_reader.open(name, platform::Reach::OwnFile)) {
        m_error = m_reader.error();
        return false;
    }
    // A name, a target of the longest and their mapping, with room.
    m_reader.setLineLimit(8 * platform::kLongestLinkTarget);
    return true;
}

// Keeps the first damage, since later ones may follow from it, and returns false so that callers
// can report and leave in one statement.
bool AttributeRecordReader::damaged(const std::string& what) {
    if (m_damage.empty()) m_damage = "line " + std::to_string(m_line) + " " + what;
    return false;
}

bool AttributeRecordReader::closing(std::string_view line) {
    const bool owner = line.substr(0, kOwner.size()) == kOwner;
    if (owner || line.substr(0, kGroup.size()) == kGroup) {
        const std::string_view rest = line.substr(kOwner.size());
        const std::size_t blank = rest.find(' ');
        std::uint32_t number = 0;
        if (blank == std::string_view::npos || !numberOf(rest.substr(0, blank), number) ||
            !plainName(rest.substr(blank + 1)))
            return damaged("is no line of an attributes record");
        auto& table = owner ? m_names.owners : m_names.groups;
        // Owners and groups have separate tables, so user 1000 and group 1000 may both be named,
        // but a second line for the same user is damage.
        if (!table.emplace(number, std::string(rest.substr(blank + 1))).second) return damaged("names a number twice");
        return true;
    }
    std::uint64_t count = 0;
    if (line.substr(0, kEnd.size()) != kEnd || !numberOf(line.substr(kEnd.size()), count))
        return damaged("is no line of an attributes record");
    if (count != m_entries)
        return damaged("counts " + std::to_string(count) + " entries of " + std::to_string(m_entries));
    m_ended = true;
    return true;
}

// Gives one entry per call. False means the end, damage or a read error, which the caller tells
// apart by the stored messages; after false, entry may be partly filled.
bool AttributeRecordReader::next(Entry& entry) {
    if (!m_damage.empty() || !m_error.empty()) return false;
    std::string_view line;
    // Can be local: once it is set, no path of the loop returns true, so the remaining lines are
    // handled in this same call.
    bool inNames = false;
    while (m_reader.readLine(line)) {
        ++m_line;
        if (m_ended) return damaged("follows the record's end");
        if (m_line == 1) {
            if (line != kAttributesRecordFirstLine) return damaged("is no first line of an attributes record");
            continue;
        }
        // After the first closing line an entry or a section is sent to closing() too, which
        // refuses it.
        if (inNames || line.substr(0, kOwner.size()) == kOwner || line.substr(0, kGroup.size()) == kGroup ||
            line.substr(0, kEnd.size()) == kEnd) {
            inNames = true;
            if (!closing(line)) return false;
            continue;
        }
        if (const std::string_view folder = HeaderPath(line); !folder.empty()) {
            // Folders must strictly ascend, so a section that repeats the last folder is refused
            // as well.
            if (m_inSection && compareFolderPaths(m_folder, folder) >= 0)
                return damaged("heads a section out of the order of the image");
            m_folder.assign(folder);
            m_inSection = true;
            continue;
        }
        if (!m_inSection || line.size() < 3 || line[0] != '"') return damaged("is no line of an attributes record");
        const std::size_t close = line.find('"', 1);
        if (close == std::string_view::npos) return damaged("is no line of an attributes record");
        std::string_view name = line.substr(1, close - 1);
        // A closing backslash marks a subfolder: "docs\" gives the name docs. It is removed before
        // the checks below, so a backslash still found there lies inside the name and is refused.
        entry.subfolder = !name.empty() && name.back() == '\\';
        if (entry.subfolder) name.remove_suffix(1);
        if (name.empty() || name == "." || name == ".." || name.find_first_of("\\/\xFF") != std::string_view::npos)
            return damaged("names no entry a folder can hold");
        // Parsed just to check the line; the entry gets the text of its fields, which can be
        // parsed again when needed.
        platform::EntryAttributes fields;
        if (!parseAttributeFields(line.substr(close + 1), fields)) return damaged("holds fields of no entry");
        // Takes the name from the line, so a subfolder's path keeps its closing backslash. The
        // path must be set before the folder, which is its leading part.
        entry.path.assign(m_folder).append(line.substr(1, close - 1));
        entry.folder = std::string_view(entry.path).substr(0, m_folder.size());
        entry.fields = line.substr(close + 1);
        ++m_entries;
        return true;
    }
    // readLine gives false both at the end and on failure, so a read error must be ruled out
    // before the record is called damaged.
    if (m_reader.failed()) {
        m_error = m_reader.error();
        return false;
    }
    // Without this, a record cut just before its last line break would pass as whole, and one cut
    // inside the digits of its count would be reported as a wrong count.
    if (!m_reader.lastLineEnded()) return damaged("is cut short");
    if (!m_ended) {
        // Steps to the line that should have come, so the message names the missing line and not
        // the last one read.
        ++m_line;
        return damaged(m_line == 1 ? "is missing: the record is empty" : "is missing: the record ends early");
    }
    return false;
}

}  // namespace kavrel
