// SPDX-License-Identifier: GPL-3.0-or-later
// The deafness of the tool while an operation runs: the user's input is dropped, never held back
// and acted on once the operation has ended.
#pragma once

#include <QObject>

namespace kavrel::ui {

// While a guard lives, every input event of the user (keys, the mouse and its wheel, touch,
// tablets, shortcuts, context menus, drops) is dropped, except in a modal window opened meanwhile
// (the operation's own message boxes and dialogs, with their drop-down lists). When the guard ends,
// the input that the window system still holds (given while the operation kept the thread busy,
// when nothing read it) is taken from the queue and dropped too. One guard at a time.
class InputGuard : public QObject {
public:
    InputGuard();
    ~InputGuard() override;
    InputGuard(const InputGuard&) = delete;
    InputGuard& operator=(const InputGuard&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_draining = false;
};

}  // namespace kavrel::ui
