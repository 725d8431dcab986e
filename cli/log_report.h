// SPDX-License-Identifier: GPL-3.0-or-later
// What kavrel-cli tells of a log it wrote: a one-line summary, whether anything changed, and the
// report for scripts (NAME.json).
#pragma once

#include <ostream>
#include <string>

#include "log/log_reader.h"

namespace kavrel {
struct AppState;
}

namespace kavrel::cli {

// "Changes: 1 created folder, 0 modified files, ..., 2 added lines", with the not compared when any.
std::string SummaryLine(const LogContents& log);

// True when the log names a change of the tree or a line of a watched file.
bool HasChanges(const LogContents& log);

// The report of the log at logPath (absolute Windows form) as JSON text: always valid UTF-8.
// Windows-form paths are given as the log has them; a host path or a line that is not valid UTF-8
// is given with each invalid byte as U+FFFD, and exactly, in base64, under the same key with
// "_base64" appended. time is the moment of the report, as RFC 3339 text.
std::string JsonReport(const LogContents& log, const AppState& state, const std::string& logPath,
                       const std::string& time);

// The current local time as RFC 3339 text ("2026-12-22T08:05:00+01:00").
std::string Rfc3339Now();

// The report's file for a log: the log's path with ".log" replaced by ".json".
std::string ReportPath(const std::string& logPath);

// Writes the report beside the log: readable by its owner alone unless the log is readable by
// others (then as the file creation mask lets). False with the reason.
bool WriteJsonReport(const std::string& reportPath, const std::string& json, const std::string& logPath,
                     std::string& error);

struct ReportOutcome {
    bool ok = false;
    bool changes = false;  // the log names a change
    std::string error;     // why the log could not be read back or the report not written
};

// Reads back the log at logPath (absolute Windows form), prints its summary line to out and, when
// json, writes the report beside it and prints where.
ReportOutcome ReportLog(const AppState& state, const std::string& logPath, bool json, std::ostream& out);

}  // namespace kavrel::cli
