// SPDX-License-Identifier: GPL-3.0-or-later
// The comparison of two records of attributes (image/attribute_record.h) of one drive: what changed
// of the entries that both images hold, beyond their lengths and minutes, and which entries gained
// setuid, setgid or write access for every user.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "compare/tree_compare.h"

namespace kavrel {

class IgnoreLists;

struct AttributeChange {
    enum class Kind { Permissions, Owner, LinkTarget, Content };
    Kind kind = Kind::Content;
    std::string path;           // Windows form; a folder's ends in "\"
    std::string before, after;  // as the log shows them ("0755", "root:root", "\"/usr/bin/vim\""); empty for Content
    std::string note;           // the marks ("setuid, world-writable"), or "replaced" for Content
};

struct AttributeChanges {
    // The entries of the log's sections of attributes, in the order they are found.
    std::vector<AttributeChange> entries;
    // For an entry that the log names under Modified File: what else changed of it (no Content:
    // Modified File says that), before and after apart; DetailsText gives them as its line shows them.
    std::map<std::string, std::vector<AttributeChange>> details;
    // For an entry that gained setuid, setgid or write access for all (or was made with them): the
    // marks its line shows wherever the log names it ("setuid, world-writable").
    std::map<std::string, std::string> marks;

    bool empty() const { return entries.empty() && details.empty() && marks.empty(); }
};

// The title of the log's section of each kind.
std::string_view AttributeSectionTitle(AttributeChange::Kind kind);

// The code an entry of each kind goes by beside the merge's (MD, NF, MF, ...) where both are one
// list of changes: "AP" permissions, "AO" owner, "AL" link target, "AC" content.
std::string_view AttributeChangeCode(AttributeChange::Kind kind);

// The details of a modified file as its line shows them: "permissions 0644 -> 4755; owner root:root
// -> www-data:www-data".
std::string DetailsText(const std::vector<AttributeChange>& changes);

struct AttributeCompareResult {
    bool ok = false;
    std::string error;  // names the record that could not be read
};

// Compares the records beside both images (each a file of Kavrel's own). newImageName is the image
// beside the new record: a file whose length it gives as 0 (the same at both scans, or the merge
// would name it as modified) has no contents to have changed, and is named as changed in contents
// only when it was replaced (a new file number). changes[from..] are the
// merge's entries of this drive: an entry it names as modified gets its attribute changes as details
// rather than entries of their own. Ignored folders and files, and the files named by options'
// ownFolder and ownNames, are left out. A record that the scanner cannot have written is refused
// whole (the error names it), and nothing is added to out.
[[nodiscard]] AttributeCompareResult CompareAttributeRecords(std::string_view oldRecordName,
                                                             std::string_view newRecordName,
                                                             std::string_view newImageName, const ChangeList& changes,
                                                             std::size_t from, const IgnoreLists& ignore,
                                                             const CompareOptions& options, AttributeChanges& out);

}  // namespace kavrel
