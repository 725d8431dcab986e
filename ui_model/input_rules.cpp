// SPDX-License-Identifier: GPL-3.0-or-later
// Input dropped while an operation runs.
#include "ui_model/input_rules.h"

namespace kavrel::ui_model {

bool dropsInput(InputKind kind, bool inOpenModalWindow, bool draining) {
    if (kind == InputKind::None) return false;
    return draining || !inOpenModalWindow;
}

}  // namespace kavrel::ui_model
