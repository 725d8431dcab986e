// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of the drive map that need no system calls: the same on every system.
#include "platform/ascii.h"
#include "platform/drives.h"

namespace kavrel::platform {

bool makeCurrent(std::string_view windowsFolder) {
    if (const char letter = driveOf(windowsFolder)) {
        if (!changeDrive(letter)) return false;
    }
    return changeFolder(windowsFolder);
}

char driveOf(std::string_view windowsPath) {
    if (windowsPath.size() >= 2 && windowsPath[1] == ':' && isAsciiLetter(windowsPath[0]))
        return upperAscii(windowsPath[0]);
    return 0;
}

}  // namespace kavrel::platform
