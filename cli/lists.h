// SPDX-License-Identifier: GPL-3.0-or-later
// kavrel-cli's commands over the lists of the include/exclude dialog (watch, ignore) and over the
// drive bindings (drive). Paths are taken in host form ("/etc/nginx/") or in Windows form
// ("C:\etc\nginx\") and stored in Windows form through the drive map.
#pragma once

#include <string>
#include <vector>

namespace kavrel::cli {

enum class ListKind { Watched, Ignored };

// watch|ignore add PATH..., watch|ignore remove PATH..., watch|ignore list. verb is "add",
// "remove" or "list" (the caller has checked the words); noise adds or removes the noise list's
// entries besides the paths (ignore only); newFiles (watch add only) takes files that do not exist
// yet and stores them in NewFiles too. Returns the exit status: 0 done, 1 refused or failed
// (nothing is stored when any PATH is refused).
[[nodiscard]] int RunListCommand(ListKind kind, const std::string& verb, const std::vector<std::string>& paths,
                                 bool noise, bool newFiles = false);

// drive set LETTER FOLDER, drive remove LETTER, drive list. The caller has checked the number of
// words. Returns the exit status as RunListCommand does, 2 (nothing said) when the
// first argument is no drive letter.
[[nodiscard]] int RunDriveCommand(const std::string& verb, const std::vector<std::string>& arguments);

}  // namespace kavrel::cli
