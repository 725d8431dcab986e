// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's clock and process starter implemented over the platform layer, for the programs.
// The engine itself never includes this: it sees only the interfaces of core/interfaces.h.
#pragma once

#include "core/interfaces.h"

namespace kavrel::adapters {

// The system clock (platform/system_clock.h).
class SystemClock : public Clock {
public:
    std::string longDate() override;
    std::string time24() override;
    std::string rfc3339() override;
};

// Starts commands through the process functions of the platform layer (platform/process.h).
class SystemProcessStarter : public ProcessStarter {
public:
    bool startWithArgument(const std::string& commandLine, const std::string& argument) override;
    std::shared_ptr<const FollowedProgram> startFollowed(const std::string& commandLine,
                                                         const std::string& argument) override;
    bool startProgram(const std::string& programPath) override;
    std::shared_ptr<const StartedSetup> startSetup(const std::string& programPath) override;
};

}  // namespace kavrel::adapters
