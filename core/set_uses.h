// SPDX-License-Identifier: GPL-3.0-or-later
// The record of the snapshot set's uses (Uses.~kv): when Before Setup put the set in place, and
// which logs After Setup wrote against it, so that a set compared against again is said to be.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/snapshot_set.h"

namespace kavrel {

struct AppState;

// The record, one line each, CR LF: "Taken " and the time the set was put in place ("unknown" for a
// set of an older version, which had no record), then for each log written against it, oldest
// first, "Used ", the time, a blank and the log's absolute Windows-form path. Times are local with
// their offset, RFC 3339 ("2026-12-31T20:19:00+01:00"). It is only ever shown, never acted on.
struct SetUses {
    enum class State { Absent, Read, Damaged };
    struct Use {
        std::string time;
        std::string log;
    };
    State state = State::Absent;
    std::string error;  // Damaged: why; nothing else of the record is kept then
    std::string taken;  // empty when not known
    std::vector<Use> uses;
};

// The record of the work folder's set, or of the file name given (relative to the work folder).
SetUses ReadSetUses(const AppState& state, std::string_view name = kUsesRecordName);
// Writes the record under name, relative to the work folder, whole or not at all.
[[nodiscard]] bool WriteSetUses(const AppState& state, std::string_view name, const SetUses& record,
                                std::string* error);

// True for a local time as the record holds it: "2026-12-31T20:19:00+01:00" or "...:00Z".
bool IsRecordTime(std::string_view text);

// What After Setup says of the set it compared against, its record as it stood before this run and
// now the time of this run: "Compared with the snapshot set of 20:19." or, when logs were written
// against it before, "The snapshot set of 20:19 was used before by openssh.log at 20:23." (a
// time of another day than now with its date first, "2026-12-30 20:19"; a log below the work folder
// by its path from there).
std::string SetUsesNote(const AppState& state, const SetUses& record, std::string_view now);

}  // namespace kavrel
