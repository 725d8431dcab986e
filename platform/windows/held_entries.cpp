// SPDX-License-Identifier: GPL-3.0-or-later
// Entries reached without following links, on Windows: not built yet. Every call says so, and the
// undo of a setup refuses with that reason before it looks at anything.
#include "platform/held_entries.h"

namespace kavrel::platform {
namespace {

constexpr const char* kNotHere =
    "Taking a setup back is not available in the Windows build: moving entries without following "
    "reparse points, with their owners and times, is not written for Windows yet.";

bool refuse(std::string* why) {
    if (why) *why = kNotHere;
    return false;
}

}  // namespace

std::optional<EntryState> entryState(const Place&, std::string* why) {
    refuse(why);
    return std::nullopt;
}

std::optional<std::vector<std::string>> folderNames(const Place&, std::string* why) {
    refuse(why);
    return std::nullopt;
}

bool readEntry(const Place&, const EntryState&, std::string&, std::string* why) { return refuse(why); }
bool moveEntry(const Place&, const Place&, const EntryState&, bool, std::string* why) { return refuse(why); }
bool copyEntry(const Place&, const Place&, const EntryState&, std::string* why) { return refuse(why); }
bool removeEntry(const Place&, const EntryState&, std::string* why) { return refuse(why); }
bool removeEmptyFolder(const Place&, const EntryState&, std::string* why) { return refuse(why); }
bool makeFolder(const Place&, const EntryState*, std::string* why) { return refuse(why); }
bool setTimes(const Place&, const EntryState&, std::string* why) { return refuse(why); }
bool replaceEntry(const Place&, std::string_view, const EntryState&, const EntryState*, std::string* why) {
    return refuse(why);
}
bool heldEntriesAvailable(std::string* why) { return refuse(why); }

}  // namespace kavrel::platform
