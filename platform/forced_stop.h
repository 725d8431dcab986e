// SPDX-License-Identifier: GPL-3.0-or-later
// The last resort of a stop request (platform/console.h) that the program does not act on in time,
// and the steps that it lets finish first.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace kavrel::platform {

// From now on, a stop request that has not ended the program within grace ends it all the same,
// wherever the program is (working through a long step, waiting on a full pipe): once no
// ForcedStopHold stands, the hidden temporary files that the program is writing are removed, cleanUp
// runs on a thread of its own while the program's other threads go on, the line it returns (when
// not empty) is written to standard error, waiting at most a moment for a terminal or a pipe that
// takes no output, and the program ends as the request would have ended it. Stop requests must be
// caught already (catchStopRequests). Called at most once.
void setForcedStop(std::chrono::milliseconds grace, std::function<std::string()> cleanUp);

// While one lives, a forced stop waits for it: for a step that must run to its end once begun (a
// snapshot set being put in place), which the clean-up must not meet half done. Holds may nest.
class ForcedStopHold {
public:
    ForcedStopHold();
    ~ForcedStopHold();
    ForcedStopHold(const ForcedStopHold&) = delete;
    ForcedStopHold& operator=(const ForcedStopHold&) = delete;
};

}  // namespace kavrel::platform
