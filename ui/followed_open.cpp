// SPDX-License-Identifier: GPL-3.0-or-later
// A program that opens a file, followed by a timer of the window for its first moment.
#include "ui/followed_open.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>

namespace kavrel::ui {

namespace {

constexpr int kLookEveryMs = 100;

}  // namespace

bool openFollowed(ProcessStarter& processes, UserPrompts& prompts, const std::string& opener, const std::string& path,
                  const std::string& shown, const std::string& startFailure, QObject* context,
                  std::function<void()> onFailure) {
    const std::shared_ptr<const FollowedProgram> program = processes.startFollowed(opener, path);
    if (!program) {
        prompts.message(startFailure, "", Buttons::Ok, Icon::Warning);
        return false;
    }
    // True when the program's end is told (said when it was a failure), and it need not be looked
    // at again.
    auto ended = [&prompts, program, opener, shown, onFailure] {
        const std::optional<int> status = program->exitStatus();
        if (!status) return false;
        if (*status != 0) {
            prompts.message(texts::UnableToOpen(shown, opener, *status), "", Buttons::Ok, Icon::Warning);
            if (onFailure) onFailure();
        }
        return true;
    };
    if (ended()) return true;
    auto* timer = new QTimer(context);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, ended] {
        // Stopped first: a message box opened by ended() runs events of its own.
        const bool done = clock->elapsed() >= kOpenMomentMs;
        timer->stop();
        if (ended() || done) {
            timer->deleteLater();
            return;
        }
        timer->start();
    });
    timer->start(kLookEveryMs);
    return true;
}

}  // namespace kavrel::ui
