// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the platform layer: the hidden temporary file beside a target that copies and rewritten
// text files are written to before they are renamed into place.
#pragma once

#include <sys/types.h>

#include <string>

namespace kavrel::platform {

// Creates a new file "." + name + ".XXXXXX.part~" in the target's folder, open for writing.
// Returns the descriptor, or -1 with errno set.
int createTemporaryBeside(const std::string& targetHostPath, mode_t mode, std::string& tempHostPath);

}  // namespace kavrel::platform
