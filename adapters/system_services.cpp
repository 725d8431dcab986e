// SPDX-License-Identifier: GPL-3.0-or-later
// The real clock and process starter behind the engine's interfaces.
#include "adapters/system_services.h"

#include "platform/process.h"
#include "platform/system_clock.h"

namespace kavrel::adapters {

// Passes the engine's clock and process calls straight to the platform functions, holding no state
// of its own. The two starters that return an object wrap the platform's handle in a local type
// derived from the engine's interface, so the caller can go on asking about the program through a
// shared pointer without seeing a platform type.
std::string SystemClock::longDate() { return platform::longDate(); }

std::string SystemClock::time24() { return platform::time24(); }

std::string SystemClock::rfc3339() { return platform::rfc3339Now(); }

bool SystemProcessStarter::startWithArgument(const std::string& commandLine, const std::string& argument) {
    return platform::startWithArgument(commandLine, argument);
}

std::shared_ptr<const FollowedProgram> SystemProcessStarter::startFollowed(const std::string& commandLine,
                                                                           const std::string& argument) {
    // Owns the platform handle by value, so it lasts until the last shared pointer to this object
    // is gone.
    struct Followed : FollowedProgram {
        explicit Followed(platform::StartedProgram started) : program(std::move(started)) {}
        std::optional<int> exitStatus() const override { return program.exitStatus(); }
        platform::StartedProgram program;
    };
    auto started = platform::startFollowed(commandLine, argument);
    // A failed start gives null, so a caller has to test the pointer before asking for exitStatus.
    if (!started) return nullptr;
    return std::make_shared<Followed>(std::move(*started));
}

bool SystemProcessStarter::startProgram(const std::string& programPath) { return platform::startProgram(programPath); }

std::shared_ptr<const StartedSetup> SystemProcessStarter::startSetup(const std::string& programPath) {
    struct Marked : StartedSetup {
        explicit Marked(platform::ProgramMark started) : mark(std::move(started)) {}
        std::optional<SetupRoot> root() const override {
            // The mark is asked anew on each call and nothing is cached here; no root gives an
            // empty optional.
            const auto root = mark.root();
            if (!root) return std::nullopt;
            return SetupRoot{root->pid, root->start};
        }
        platform::ProgramMark mark;
    };
    auto mark = platform::startProgramMarked(programPath);
    if (!mark) return nullptr;
    return std::make_shared<Marked>(std::move(*mark));
}

}  // namespace kavrel::adapters
