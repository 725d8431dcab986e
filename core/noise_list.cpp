// SPDX-License-Identifier: GPL-3.0-or-later
// The noise list and its entries on the watched drives.
#include "core/noise_list.h"

#include <cstdlib>

#include "core/app_state.h"
#include "core/drive_bindings.h"
#include "core/snapshot_set.h"
#include "platform/drives.h"

namespace kavrel {

// Turns a fixed table of host paths into ignore entries for the watched drives. Each path has its
// "~" replaced by the home folder, is put in Windows form and is then written once for each
// watched drive that reaches it; a path that none reaches is handed back in host form. A trailing
// "/" in the table is what marks a folder, and it decides whether the entry ends in a backslash.
const std::vector<NoiseEntry>& NoiseList() {
    static const std::vector<NoiseEntry> list = {
        {"/tmp/", "temporary files"},
        {"/var/tmp/", "temporary files kept across restarts"},
        {"/var/log/", "the logs, apt's (/var/log/apt/) and dpkg's (/var/log/dpkg.log) among them"},
        {"/var/cache/apt/", "apt's package caches and the packages it downloaded"},
        {"/var/lib/apt/lists/", "the package indexes that apt-get update downloads"},
        {"/var/cache/man/", "man-db's index caches"},
        {"/var/cache/ldconfig/aux-cache", "ldconfig's cache of what it read, rewritten by every run"},
        {"/var/cache/debconf/config.dat-old", "debconf's copy of its former answers"},
        {"/var/cache/debconf/passwords.dat-old", "debconf's copy of its former passwords"},
        {"/var/cache/debconf/templates.dat-old", "debconf's copy of its former templates"},
        {"/var/lib/dpkg/status-old", "dpkg's copy of its former status"},
        {"/var/lib/dpkg/available-old", "dpkg's copy of its former list of available packages"},
        {"/var/lib/dpkg/lock", "dpkg's locks"},
        {"/var/lib/dpkg/lock-frontend", "dpkg's locks"},
        {"/var/lib/dpkg/triggers/Lock", "dpkg's locks"},
        {"/var/lib/dpkg/updates/", "dpkg's journal of status changes, emptied at the end of each run"},
        {"~/.cache/", "the caches of the user who runs Kavrel"},
        {"~/.npm/_logs/", "npm's logs of its runs"},
    };
    return list;
}

std::string NoiseHostPath(const NoiseEntry& noise) {
    const std::string path = noise.path;
    if (path.rfind("~/", 0) != 0) return path;
    const char* home = std::getenv("HOME");
    // Without an absolute HOME the result is empty, and NoiseOnWatchedDrives drops the entry from
    // both of its lists.
    if (!home || !*home || home[0] != '/') return {};
    std::string base = home;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // substr(1) drops only the "~": HOME "/root/" gives "/root/.cache/", and HOME "/" gives
    // "/.cache/" rather than "//.cache/".
    return (base == "/" ? "" : base) + path.substr(1);
}

NoiseEntries NoiseOnWatchedDrives(const AppState& state) {
    NoiseEntries out;
    for (const NoiseEntry& noise : NoiseList()) {
        const std::string host = NoiseHostPath(noise);
        if (host.empty()) continue;  // no home folder
        const bool folder = host.back() == '/';
        std::string path = platform::windowsPath(host);
        // The length test keeps a bare root such as "C:\" whole.
        if (path.size() > 3 && path.back() == '\\') path.pop_back();
        bool onWatched = false;
        if (platform::driveOf(path)) {
            // With C: at "/" and D: at "/home" both watched, a path under /home yields two
            // entries.
            for (const std::string& form : FormsOnDrives(path)) {
                if (!WatchesDrive(state, platform::driveOf(form))) continue;
                out.entries.push_back(folder ? AddBackslash(form) : form);
                onWatched = true;
            }
        }
        // One watched form is enough to keep the path out of leftOut.
        if (!onWatched) out.leftOut.push_back(host);
    }
    return out;
}

}  // namespace kavrel
