// SPDX-License-Identifier: GPL-3.0-or-later
// The forced stop: a thread that watches for a stop request the program has not acted on in time.
// The same on every system; what differs is in forced_stop_native.h.
#include "platform/forced_stop.h"

#include <mutex>
#include <set>
#include <thread>

#include "platform/console.h"
#include "platform/forced_stop_native.h"

namespace kavrel::platform {
namespace {

constexpr auto kLookInterval = std::chrono::milliseconds(10);

// Never destroyed: the watcher may still run while the program's static objects go.
std::recursive_mutex& holdMutex() {
    static auto* mutex = new std::recursive_mutex;
    return *mutex;
}

struct Temporaries {
    std::mutex mutex;
    std::set<std::string> paths;
};

Temporaries& temporaries() {
    static auto* list = new Temporaries;
    return *list;
}

}  // namespace

ForcedStopHold::ForcedStopHold() { holdMutex().lock(); }
ForcedStopHold::~ForcedStopHold() { holdMutex().unlock(); }

void noteTemporary(const std::string& hostPath) {
    Temporaries& list = temporaries();
    const std::lock_guard lock(list.mutex);
    list.paths.insert(hostPath);
}

void forgetTemporary(const std::string& hostPath) {
    Temporaries& list = temporaries();
    const std::lock_guard lock(list.mutex);
    list.paths.erase(hostPath);
}

void setForcedStop(std::chrono::milliseconds grace, std::function<std::string()> cleanUp) {
    startStopWatcher([grace, cleanUp = std::move(cleanUp)] {
        while (!stopRequest()) std::this_thread::sleep_for(kLookInterval);
        // The program's own way out first: within a listing it discards what it writes and ends.
        std::this_thread::sleep_for(grace);
        holdMutex().lock();  // kept: nothing that waits for a hold runs again
        {
            Temporaries& list = temporaries();
            const std::lock_guard lock(list.mutex);
            for (const std::string& path : list.paths) removeHostFile(path);
        }
        endAtOnceByStopRequest(cleanUp ? cleanUp() : std::string());
    });
}

}  // namespace kavrel::platform
