// SPDX-License-Identifier: GPL-3.0-or-later
// The usual noise of a Debian system: the changes that every installation or every run of the
// system makes and that tell nothing about the setup. kavrel-cli ignore add --noise and the
// include/exclude files dialog's "Add usual noise" add the same list.
#pragma once

#include <string>
#include <vector>

namespace kavrel {

struct AppState;

// One host path of the noise list: a folder when it ends in "/"; "~" stands for $HOME.
struct NoiseEntry {
    const char* path;
    const char* what;
};

// In the order the README lists them.
const std::vector<NoiseEntry>& NoiseList();

// The host path of an entry, "~" taken as $HOME; empty when there is no home.
std::string NoiseHostPath(const NoiseEntry& noise);

// The noise list as ignore entries (Windows form, a folder ending in "\") on the watched drives
// that hold each path, in the list's order; and the host paths that lie on no watched drive.
struct NoiseEntries {
    std::vector<std::string> entries;
    std::vector<std::string> leftOut;
};
NoiseEntries NoiseOnWatchedDrives(const AppState& state);

}  // namespace kavrel
