// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the platform layer: what the forced stop needs of each system, and the list of the hidden
// temporary files being written, which it removes.
#pragma once

#include <functional>
#include <string>

namespace kavrel::platform {

// A temporary file that this process created and is writing (a host path), until it is renamed
// into place or deleted.
void noteTemporary(const std::string& hostPath);
void forgetTemporary(const std::string& hostPath);

// Starts watch on a thread of its own that no stop signal is delivered to.
void startStopWatcher(std::function<void()> watch);
// Deletes one file by its host path; errors ignored.
void removeHostFile(const std::string& hostPath);
// Writes line to standard error, waiting at most a moment, and ends the program at once as the stop
// request received would have ended it.
[[noreturn]] void endAtOnceByStopRequest(const std::string& line);

}  // namespace kavrel::platform
