// SPDX-License-Identifier: GPL-3.0-or-later
// What kavrel-cli tells of a log it wrote: a one-line summary, whether anything changed, and the
// report for scripts (NAME.json).
#pragma once

#include <ostream>
#include <string>

namespace kavrel {
struct AppState;
}

namespace kavrel::cli {

struct ReportOutcome {
    bool ok = false;
    bool changes = false;  // the log names a change
    std::string error;     // why the log could not be read back or the report not written
};

// The report's file for a log: the log's path with ".log" replaced by ".json".
std::string ReportPath(const std::string& logPath);

// Reads back the log at logPath (absolute Windows form), prints its summary line to out and, when
// json, writes the report beside it and prints where.
ReportOutcome ReportLog(const AppState& state, const std::string& logPath, bool json, std::ostream& out);

}  // namespace kavrel::cli
