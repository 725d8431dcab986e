// SPDX-License-Identifier: GPL-3.0-or-later
// The record of attributes beside a disk image: for every entry of the image its mode, owner, link
// target, times to the nanosecond and file number, as far as the system has them. The image keeps
// its format; the record follows its sections:
//   Kavrel attributes 1
//   Directory of "C:\"                       (each section's header, as in the image)
//   "bin" m40755 u0 g0 w1700000000.5 c1700000000.5 i12    (an entry: its quoted name, its fields)
//   "sh" m120777 u0 g0 w... c... i13 l"dash"              (a link's target last)
//   owner 0 root                             (the names of the owners and groups met, by number)
//   group 0 root
//   end 3                                    (the count of entries: a record cut short lacks it)
// Each field is a letter and its value: m mode (octal), u owner, g group, w last write and c last
// change (seconds since 1970 UTC, '.', nanoseconds), i file number, a Windows attribute bits (hex),
// r reparse tag (hex), s owner SID, l link target (quoted, in the form of names: control bytes,
// quotes and bytes of no UTF-8 mapped as names are). A field the system has no meaning for is left
// out.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/text_file.h"

namespace kavrel {

inline constexpr std::string_view kAttributesRecordFirstLine = "Kavrel attributes 1";

// The fields of an entry as its record line holds them, after the quoted name: " m100644 u0 ...".
void appendAttributeFields(std::string& out, const platform::EntryAttributes& attributes);

// The fields of a record line back (text: what follows the quoted name); false for anything that
// appendAttributeFields does not write.
[[nodiscard]] bool parseAttributeFields(std::string_view text, platform::EntryAttributes& out);

// A link target in the form of the record and the log: quoted, its bytes mapped as a name's are,
// the separators '/' and '\' kept (a Windows link's target is a path of Windows form).
void appendQuotedTarget(std::string& out, std::string_view hostTarget);

// The owners and groups met in a walk, by number, named where the system names them.
struct OwnerNames {
    std::map<std::uint32_t, std::string> owners, groups;  // number -> name ("" where none)
    void addOwner(std::uint32_t uid);
    void addGroup(std::uint32_t gid);
    // "root", or the number where there is no name.
    std::string owner(std::uint32_t uid) const;
    std::string group(std::uint32_t gid) const;
};

// Writes the record's closing lines: the names, then "end COUNT".
void WriteAttributeRecordEnd(platform::TextWriter& record, const OwnerNames& names, std::uint64_t entries);

// Reads a record line by line, checking each as CheckedImage checks an image's lines.
class AttributeRecordReader {
public:
    struct Entry {
        std::string path;         // the folder's path and the name; a subfolder's ends in "\"
        std::string_view folder;  // the section's folder, within path
        std::string_view fields;  // the line after the quoted name, until the next read
        bool subfolder = false;   // the entry is a folder (its mode or attribute bits say so)
    };

    // False when it cannot be opened (error()).
    [[nodiscard]] bool open(std::string_view name);
    // The next entry; false at the end, at damage or on a read error (damage(), error()).
    [[nodiscard]] bool next(Entry& entry);
    const std::string& damage() const { return m_damage; }
    const std::string& error() const { return m_error; }
    // Once next() returned false with no damage: the names at the record's end.
    const OwnerNames& names() const { return m_names; }

private:
    bool damaged(const std::string& what);
    bool closing(std::string_view line);

    platform::TextReader m_reader;
    std::string m_name;
    std::string m_folder;
    std::string m_damage, m_error;
    std::uint64_t m_line = 0, m_entries = 0;
    bool m_ended = false, m_inSection = false;
    OwnerNames m_names;
};

}  // namespace kavrel
