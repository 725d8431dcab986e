// SPDX-License-Identifier: GPL-3.0-or-later
// What kavrel-cli tells of a log it wrote: a one-line summary, whether anything changed, and the
// report for scripts (NAME.json).
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kavrel {
struct AppState;
struct SetUses;
struct Recording;
struct AttributeChanges;
struct EntryDetail;
}  // namespace kavrel

namespace kavrel::cli {

struct ReportOutcome {
    bool ok = false;
    bool changes = false;  // the log names a change
    std::string error;     // why the log could not be read back or the report not written
};

// The report's file for a log: the log's path with ".log" replaced by kReportExtension.
inline constexpr std::string_view kReportExtension = ".json";
std::string ReportPath(const std::string& logPath);

// Reads back the log at logPath (absolute Windows form), prints its summary line to out and, when
// json, writes the report beside it and prints where; snapshot is the record of the snapshot set
// that the log was compared against, as it stood before; recording, the journal folded into the
// comparison (null or not present: none), gives the report "transient", "written", "processes" and
// a "by" of each change; attributes, what the records of attributes told (null: none), gives a
// modified file's "attributes"; details, what the images and records hold of each side of an entry
// (null: nothing), gives each entry's type, length, last write, mode, owner and target. A report that could not be
// written leaves no former report beside the log (the error says what became of it).
ReportOutcome ReportLog(const AppState& state, const std::string& logPath, const SetUses& snapshot, bool json,
                        std::ostream& out, const Recording* recording = nullptr,
                        const AttributeChanges* attributes = nullptr,
                        const std::unordered_map<std::string, EntryDetail>* details = nullptr);

// Removes the report at reportPath, written for another log than the one beside it now. What to add to
// the message that it does not describe the log: "; the former report X was removed", or that it could
// not be; empty when there was none.
std::string FormerReportRemoved(const std::string& reportPath);

}  // namespace kavrel::cli
