// SPDX-License-Identifier: GPL-3.0-or-later
// What the held entries of every system agree on: when two states are one entry.
#include "platform/held_entries.h"

namespace kavrel::platform {

bool sameEntry(const EntryState& a, const EntryState& b) {
    if (a.kind != b.kind || a.owner != b.owner || a.group != b.group || !(a.identity == b.identity)) return false;
    if (a.kind != EntryKind::Link && a.mode != b.mode) return false;
    if (a.kind == EntryKind::Folder) return true;
    return a.length == b.length && a.modified == b.modified;
}

}  // namespace kavrel::platform
