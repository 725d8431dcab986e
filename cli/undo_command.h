// SPDX-License-Identifier: GPL-3.0-or-later
// kavrel-cli undo NAME [--apply] [--json] and kavrel-cli redo NAME.
#pragma once

#include <string>

namespace kavrel::cli {

// Prints the plan of undoing the setup that NAME.log names, or with apply carries it out; with
// writeReport also writes NAME.undo.json. 0 when all of it was carried out (or the plan printed),
// 1 when some of it could not be, each named with why, or when it could not start.
int RunUndo(const std::string& name, bool apply, bool writeReport);

// Moves everything of NAME.undo/ back. 0 when all went back, 1 otherwise.
int RunRedo(const std::string& name);

}  // namespace kavrel::cli
