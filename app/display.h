// SPDX-License-Identifier: GPL-3.0-or-later
// Kavrel's windows need a display. Without one the program says so in one line, names kavrel-cli
// for the same work in a terminal, and ends with status 1 instead of aborting inside Qt.
#pragma once

#include <QtGlobal>

#include <string>
#include <vector>

namespace kavrel::app {

// The line printed when no display can be opened; reason says why ("none is set").
std::string noDisplayMessage(const std::string& reason);

// False when Qt would have no display to open: no DISPLAY, no WAYLAND_DISPLAY, and no platform
// named by QT_QPA_PLATFORM or a -platform argument. True does not promise that the display opens.
bool displayNamed(int argc, char** argv);

// Held while the QApplication is built. Should Qt fail to open its platform there, the process
// ends with noDisplayMessage and status 1; Qt's messages of that failure are left out of the line.
// Messages of a construction that succeeds are passed on when the guard is released.
class DisplayGuard {
public:
    DisplayGuard();
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard&) = delete;
    DisplayGuard& operator=(const DisplayGuard&) = delete;

    // Qt's messages go where they went before, the held ones first.
    void release();

private:
    QtMessageHandler m_previous = nullptr;
    bool m_active = false;
};

}  // namespace kavrel::app
