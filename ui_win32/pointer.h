// SPDX-License-Identifier: GPL-3.0-or-later
// The hourglass mouse pointer, the one dispatch of pending events, and the deafness of the tool's
// modeless windows while an operation runs.
#pragma once

#include "core/interfaces.h"

namespace kavrel::win32ui {

// True while a HourglassPointer shows the hourglass; the tool's windows show it over themselves.
bool hourglassShown();

class HourglassPointer : public MousePointer {
public:
    ~HourglassPointer() override;
    void setHourglass() override;
    // Undoes only what setHourglass() set, so an unbalanced call changes nothing.
    void setNormal() override;

private:
    int m_set = 0;
};

// One dispatch of the thread's pending messages, through the tool's routing.
class Win32EventPump : public EventPump {
public:
    void dispatchPending() override;
};

// While a guard lives, every input message of the user (keys, mouse buttons and wheel, touch,
// pen, drops) to a modeless window of the tool (the main and help windows) is dropped, in every
// message loop of the thread (a message box's own among them); a modal window opened meanwhile
// (the operation's message boxes and dialogs, with their drop-down lists) takes its input. When the
// guard ends, the input the system still holds (given while the thread was busy) is taken from the
// queue and dropped too. One guard at a time.
class InputGuard {
public:
    InputGuard();
    ~InputGuard();
    InputGuard(const InputGuard&) = delete;
    InputGuard& operator=(const InputGuard&) = delete;
};

}  // namespace kavrel::win32ui
