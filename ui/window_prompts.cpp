// SPDX-License-Identifier: GPL-3.0-or-later
// Prompts over the window in use.
#include "ui/window_prompts.h"

#include <QApplication>

#include <utility>

namespace kavrel::ui {

// Each prompt builds a fresh QtPrompts over the window found at that moment, so a box opened from
// inside a modal dialog blocks that dialog and not just the main window behind it. A refused log
// name opens no box: its reason and answer wait in two members until the next input box takes
// them.
QWidget* WindowPrompts::owner() const {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return m_main.data();
}

Answer WindowPrompts::message(const std::string& text, const std::string& title, Buttons buttons, Icon icon,
                              int defaultButton) {
    QtPrompts prompts(owner());
    return prompts.message(text, title, buttons, icon, defaultButton);
}

std::string WindowPrompts::input(const std::string& prompt, const std::string& title) {
    QtPrompts prompts(owner());
    // The exchange empties both members before the box opens, so a refusal shows in one box and
    // later boxes start without it.
    const std::string reason = std::exchange(m_reason, {});
    const std::string answer = std::exchange(m_answer, {});
    return prompts.input(prompt, title, reason, answer);
}

void WindowPrompts::logNameRefused(const LogNameRefusal& refusal) {
    using Why = LogNameRefusal::Why;
    switch (refusal.why) {
    case Why::BadName: m_reason = refusal.reason; break;
    case Why::NotReplaced: m_reason = "The file " + refusal.path + " was kept: type another name."; break;
    case Why::CannotCreate:
        m_reason = "The log " + refusal.path + " cannot be written" +
                   (refusal.reason.empty() ? std::string(".") : ": " + refusal.reason + ".");
        break;
    }
    m_answer = refusal.answer;
}

}  // namespace kavrel::ui
