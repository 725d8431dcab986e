// SPDX-License-Identifier: GPL-3.0-or-later
// Prompts over the window in use.
#include "ui/window_prompts.h"

#include <QApplication>

namespace kavrel::ui {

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
    return prompts.input(prompt, title);
}

}  // namespace kavrel::ui
