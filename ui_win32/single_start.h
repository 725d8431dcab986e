// SPDX-License-Identifier: GPL-3.0-or-later
// One kavrel.exe per user session: a second start brings the running one's main window to the
// front instead of showing a second copy.
#pragma once

#include "ui_win32/window.h"

namespace kavrel::win32ui {

// The message that asks the main window to come to the front (registered once).
UINT raiseMessage();

// Brings window to the front: restored when it is minimised, and the window it shows in front of
// it (a dialog it has open) given the activation.
void raiseWindow(HWND window);

// For a second start: asks the running instance's main window in this session to come to the
// front, letting its process take the foreground. False when there is none to ask.
bool raiseRunning();

}  // namespace kavrel::win32ui
