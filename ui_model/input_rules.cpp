// SPDX-License-Identifier: GPL-3.0-or-later
// Input dropped while an operation runs.
#include "ui_model/input_rules.h"

namespace kavrel::ui_model {

// Decides for a single event whether it is dropped, and counts nested operations so that dropping
// starts with the first and stops with the last.
bool dropsInput(InputKind kind, bool inOpenModalWindow, bool draining) {
    if (kind == InputKind::None) return false;
    return draining || !inOpenModalWindow;
}

void BusyState::run(const std::function<void()>& operation, const std::function<void()>& startDropping,
                    const std::function<void()>& stopDropping, const std::function<void()>& close) {
    if (enter()) startDropping();
    struct Unblock {
        BusyState* busy;
        const std::function<void()>& stopDropping;
        ~Unblock() {
            if (busy->leave()) stopDropping();
        }
    };
    {
        // The inner block ends this guard before the pending close is looked at, which needs the
        // depth back at 0. An operation that throws still leaves, but skips the close.
        Unblock unblock{this, stopDropping};
        operation();
    }
    if (takePendingClose()) close();
}

}  // namespace kavrel::ui_model
