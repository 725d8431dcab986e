// SPDX-License-Identifier: GPL-3.0-or-later
// The text of kavrel-cli --help, for the system it runs on: one table of rows, each with the words
// of both systems and, where Windows behaves otherwise, the words for Windows.
#pragma once

#include <string>

namespace kavrel::cli {

enum class HelpSystem {
    Linux,    // drive letters bound to host folders, the recorder, undo
    Windows,  // the system's own drive letters; no recorder, no undo
};

// The usage text up to the system's stop requests (stopRequests: "Ctrl-C, ..."), and after them.
std::string HelpText(HelpSystem system, const std::string& stopRequests);

}  // namespace kavrel::cli
