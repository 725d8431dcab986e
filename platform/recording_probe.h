// SPDX-License-Identifier: GPL-3.0-or-later
// Whether this process could record a setup, asked without starting the recorder: for the windows
// to say beside the setting that turns recording on.
#pragma once

#include <string>

namespace kavrel::platform {

// Why recording cannot be had here, as a clause in the recorder's own words ("recording needs the
// privilege CAP_SYS_ADMIN, which this process does not have"); empty when it can. A file system
// that refuses its marks is known only when the recorder starts.
std::string recordingRefusal();

}  // namespace kavrel::platform
