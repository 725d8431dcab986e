// SPDX-License-Identifier: GPL-3.0-or-later
// Windows-form paths as the operations and the front ends name the files of the work folder.
#pragma once

#include <string>
#include <string_view>

namespace kavrel {

struct AppState;

// The path with "\" appended when it does not end in one ("" gives "\").
std::string AddBackslash(std::string_view path);

// The absolute Windows-form path of a name as the operations use it: a plain name ("x.log",
// "LOGS\x.log", "..\x.log") below the work folder, "\x.log" or "/x.log" from the root of the work
// folder's drive, "D:x.log" in drive D's current folder, "D:\DIR\x.log" as it stands; "." and ".."
// resolved, never above a drive's root.
std::string InWorkFolder(const AppState& state, std::string_view name);

}  // namespace kavrel
