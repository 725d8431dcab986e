// SPDX-License-Identifier: GPL-3.0-or-later
// What is known of a started program: its end, told by the thread that waits for it.
#include <condition_variable>
#include <mutex>

#include "platform/process.h"

namespace kavrel::platform {

struct StartedProgram::State {
    mutable std::mutex mutex;
    mutable std::condition_variable endedNow;
    std::optional<int> status;
};

StartedProgram::StartedProgram() : m_state(std::make_shared<State>()) {}

std::optional<int> StartedProgram::exitStatus() const {
    const std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->status;
}

std::optional<int> StartedProgram::waitFor(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_state->mutex);
    m_state->endedNow.wait_for(lock, timeout, [this] { return m_state->status.has_value(); });
    return m_state->status;
}

void StartedProgram::setEnded(int status) const {
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->status = status;
    }
    m_state->endedNow.notify_all();
}

}  // namespace kavrel::platform
