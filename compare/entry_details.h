// SPDX-License-Identifier: GPL-3.0-or-later
// What the images, and the records of attributes beside them, hold of each side of a changed entry:
// gathered by the merge for the report, where it is asked for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace kavrel {

struct EntrySide {
    std::string type;                     // "file", "link", "folder", "other"
    std::optional<std::uint64_t> length;  // a file's, as its image line gives it
    std::string lastWrite;                // a file's, as its image line gives it: "2000/05/13 08:43"
    // From the record of attributes, where it holds the entry; empty where not.
    std::string mode;                       // the permission bits as the log shows them ("0755", "R--")
    std::string owner;                      // as the log shows it ("root:root", a SID)
    std::optional<std::string> linkTarget;  // a link's target in host form
};

struct EntryDetail {
    std::optional<EntrySide> before, after;  // absent: the entry was not there
};

// By path in Windows form (a folder's ends in "\").
using EntryDetails = std::unordered_map<std::string, EntryDetail>;

}  // namespace kavrel
