// SPDX-License-Identifier: GPL-3.0-or-later
// Recording on Windows: never (platform/windows/recorder.cpp).
#include "platform/recording_probe.h"

namespace kavrel::platform {

std::string recordingRefusal() { return "the Windows build has no recorder"; }

}  // namespace kavrel::platform
