// SPDX-License-Identifier: GPL-3.0-or-later
// The real clock: the locale's long date and the 24-hour time.
#pragma once

#include "core/interfaces.h"

namespace kavrel::platform {

class SystemClock : public Clock {
public:
    std::string longDate() override;
    std::string time24() override;
};

// Starts commands through the process functions of this layer.
class SystemProcessStarter : public ProcessStarter {
public:
    bool startWithArgument(const std::string& commandLine, const std::string& argument) override;
    bool startProgram(const std::string& programPath) override;
};

}  // namespace kavrel::platform
