// SPDX-License-Identifier: GPL-3.0-or-later
// The deafness of the tool while an operation runs, without a toolkit: which input is dropped, and
// the count of operations on the stack, with a close asked for meanwhile held until the last ends.
#pragma once

#include <functional>

namespace kavrel::ui_model {

// The user's input as the front ends sort their events into it; None for everything else
// (painting, timers, the window system's own messages), which is never dropped.
enum class InputKind { None, Key, MouseButton, Wheel, Shortcut, ContextMenu, Touch, Tablet, Drop };

// Whether an event is dropped while an operation runs: every input of the user, except in a modal
// window opened meanwhile (the operation's message boxes and dialogs, with their drop-down lists).
// While draining (the guard ends, and the input given while the thread was busy is taken from the
// queue) every input is dropped, wherever it goes.
bool dropsInput(InputKind kind, bool inOpenModalWindow, bool draining);

// The operations on the stack of the main window: an operation can open a modal window whose
// handlers start another (which the operations refuse), and a close of the window asked for
// meanwhile must wait until the last has returned.
class BusyState {
public:
    // True when this is the first operation: the front end starts dropping input.
    bool enter() { return m_depth++ == 0; }
    // True when this was the last one: the front end stops dropping input.
    bool leave() { return --m_depth == 0; }
    bool busy() const { return m_depth > 0; }
    // A close asked for while busy: false, and the close is remembered; true when the window may
    // close now.
    bool mayClose() {
        if (m_depth == 0) return true;
        m_closePending = true;
        return false;
    }
    // After leave(): true once, when a close was asked for and nothing runs any more.
    bool takePendingClose() {
        if (m_depth > 0 || !m_closePending) return false;
        m_closePending = false;
        return true;
    }
    // Runs an operation on the stack: startDropping before the first one, stopDropping after the
    // last one (also when it throws), then close when a close was asked for meanwhile.
    void run(const std::function<void()>& operation, const std::function<void()>& startDropping,
             const std::function<void()>& stopDropping, const std::function<void()>& close);

private:
    int m_depth = 0;
    bool m_closePending = false;
};

}  // namespace kavrel::ui_model
