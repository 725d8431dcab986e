// SPDX-License-Identifier: GPL-3.0-or-later
// The prompts of the running tool: real dialogs, each modal over the window the user is working
// in (the open modal dialog, else the main window), so that no window under it reacts meanwhile.
#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/qt_prompts.h"

namespace kavrel::ui {

class WindowPrompts : public UserPrompts {
public:
    explicit WindowPrompts(QWidget* mainWindow = nullptr) : m_main(mainWindow) {}
    void setMainWindow(QWidget* mainWindow) { m_main = mainWindow; }

    Answer message(const std::string& text, const std::string& title, Buttons buttons, Icon icon,
                   int defaultButton = 1) override;
    // After a refused log name the box comes back with the reason above its field and the refused
    // answer in it (logNameRefused).
    std::string input(const std::string& prompt, const std::string& title) override;
    // Keeps the reason (and the answer) for the next input box, instead of a message box.
    void logNameRefused(const LogNameRefusal& refusal) override;
    // The reason the next input box shows, "" for none.
    const std::string& pendingReason() const { return m_reason; }

    // The window a prompt opened now is modal over.
    QWidget* owner() const;

private:
    QPointer<QWidget> m_main;
    std::string m_reason, m_answer;
};

}  // namespace kavrel::ui
