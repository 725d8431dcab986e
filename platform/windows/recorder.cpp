// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder on Windows: not available (no fanotify); Before Setup says so and compares by listings.
#include "platform/recorder.h"

#include <windows.h>

namespace kavrel::platform {

RecorderStart startRecorder(std::string_view, std::string_view) { return {false, "the Windows build has no recorder"}; }

RecorderStop stopRecorder(const ProcessMark&) { return RecorderStop::NotRunning; }

ProcessMark thisProcess() { return {static_cast<long>(GetCurrentProcessId()), 0}; }

void setRecorderProgram(const std::string&) {}

}  // namespace kavrel::platform
