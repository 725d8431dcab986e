// SPDX-License-Identifier: GPL-3.0-or-later
// Handing a file to a program that opens it (the editor, the file manager), followed for a moment so
// that one that fails at once is said instead of nothing showing.
#pragma once

#include <functional>
#include <string>

#include "core/interfaces.h"

class QObject;

namespace kavrel::ui {

// How long such a program is followed: an end with a failure within it is a failure to open.
inline constexpr int kOpenMomentMs = 2000;

// Starts opener (a command line) with path (Windows form). A start that fails says startFailure. A
// program that ends with a failure within the moment says texts::UnableToOpen(shown, opener,
// status), and then onFailure runs. The following ends with context. True when it was started.
bool openFollowed(ProcessStarter& processes, UserPrompts& prompts, const std::string& opener, const std::string& path,
                  const std::string& shown, const std::string& startFailure, QObject* context,
                  std::function<void()> onFailure = {});

}  // namespace kavrel::ui
