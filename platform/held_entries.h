// SPDX-License-Identifier: GPL-3.0-or-later
// Entries reached from a folder without following any link below it: their state, and the moves,
// copies and writes that taking a setup back (and giving it again) is made of.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace kavrel::platform {

// An entry below a folder. The base is a Windows-form folder opened as it stands (a drive's root, the
// work folder: what the configuration names); below is the path from it, names separated by "\",
// each of which is opened without following a link. Empty below: the base itself.
struct Place {
    std::string base;
    std::string below;
};

enum class EntryKind { Missing, File, Folder, Link, Other };

struct EntryState {
    EntryKind kind = EntryKind::Missing;
    std::uint64_t length = 0;   // a file's bytes, a link's target's length
    std::int64_t modified = 0;  // nanoseconds since 1970-01-01 UTC
    std::int64_t accessed = 0;
    std::uint32_t mode = 0;  // permission bits, set-id and sticky bits included (07777)
    std::uint32_t owner = 0, group = 0;
    FileIdentity identity;
};

// True when two states agree in everything a setup's entry is known by: kind, length, modified
// time, mode, owner, group and identity (the accessed time is no change). A folder's length and
// modified time change with what it holds: they are not compared for folders.
bool sameEntry(const EntryState& a, const EntryState& b);

// The state of the entry. Kind Missing when it, or a folder on the way, does not exist. nullopt
// (why set) when a link, a file or anything but a folder stands on the way in place of a folder,
// when a name on the way is empty, "." or "..", or when it cannot be looked at.
std::optional<EntryState> entryState(const Place& place, std::string* why = nullptr);

// The names in a folder reached that way (Windows form), in no particular order; nullopt (why set)
// when it is no folder or cannot be listed.
std::optional<std::vector<std::string>> folderNames(const Place& folder, std::string* why = nullptr);

// The bytes of a file (a link: its target's text), reached that way, when it is still expected
// (sameEntry). False (why set) otherwise.
[[nodiscard]] bool readEntry(const Place& place, const EntryState& expected, std::string& bytes,
                             std::string* why = nullptr);

// Moves a file or a link, as it stands, to a place where nothing stands, only while it is still
// expected; missing folders on the way to `to` are made (mode 0700, the running user's) when
// makeFolders is true. Across file systems the entry is copied (content, mode, owner, group, times;
// a link as a link) under a temporary name beside `to`, synced, renamed into place, and only then
// removed from `from`: a stop in between leaves the entry whole where it was, with at most a
// complete copy at `to`. False (why set) when nothing was moved.
[[nodiscard]] bool moveEntry(const Place& from, const Place& to, const EntryState& expected, bool makeFolders,
                             std::string* why = nullptr);

// Copies a file to a place where nothing stands (mode, owner, group and times kept), synced, while
// it is still expected; missing folders on the way are made as moveEntry makes them.
[[nodiscard]] bool copyEntry(const Place& from, const Place& to, const EntryState& expected,
                             std::string* why = nullptr);

// Removes a file or a link that is still expected. False (why set) when nothing was removed.
[[nodiscard]] bool removeEntry(const Place& place, const EntryState& expected, std::string* why = nullptr);

// Removes a folder that is still expected (kind, mode, owner, group, identity) and empty.
[[nodiscard]] bool removeEmptyFolder(const Place& place, const EntryState& expected, std::string* why = nullptr);

// Makes a folder where nothing stands: with mode, owner and group of like, or, without like, mode
// 0700 and the running user's. The folders on the way must be there.
[[nodiscard]] bool makeFolder(const Place& place, const EntryState* like, std::string* why = nullptr);

// Sets the modified and accessed times of the entry (a link's own) to those of times.
[[nodiscard]] bool setTimes(const Place& place, const EntryState& times, std::string* why = nullptr);

// Writes bytes whole in place of the entry, only while it is still expected (Missing: nothing
// stands there): under a temporary name beside it, with mode, owner and group of like (without
// like mode 0600 and the running user's), synced, renamed over it, the folder synced. On failure
// the entry is as it was.
[[nodiscard]] bool replaceEntry(const Place& place, std::string_view bytes, const EntryState& expected,
                                const EntryState* like, std::string* why = nullptr);

// Whether the calls above can be carried out on this system; false with why when they cannot.
bool heldEntriesAvailable(std::string* why = nullptr);

}  // namespace kavrel::platform
