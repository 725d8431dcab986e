// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the platform layer: the hidden temporary file beside a target that copies and rewritten
// text files are written to before they are renamed into place, and the opening of the files they
// are read from.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace kavrel::platform {

// Creates a new file "." + name + ".XXXXXX.part~" in the target's folder, open for writing.
// Returns the descriptor, or -1 with errno set.
int createTemporaryBeside(const std::string& targetHostPath, mode_t mode, std::string& tempHostPath);

// Opens a regular file (links followed) for reading, without waiting on a named pipe; a pipe, a
// device or a folder is refused. Returns the descriptor with st filled, or -1 with why set to the
// reason ("No such file or directory", "Not a regular file").
int openRegularFile(const std::string& hostPath, struct stat& st, std::string& why);

}  // namespace kavrel::platform
