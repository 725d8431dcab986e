// SPDX-License-Identifier: GPL-3.0-or-later
// The help window "Kavrel Help": five fixed paragraphs and a Close button, shown modeless.
#pragma once

#include <QDialog>

namespace kavrel::ui {

// Controls carry object names: "Label1_0", "Label1_1", "Label1_3", "Label1_6", "Label2", "Command1".
class HelpWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Kavrel Help";
    explicit HelpWindow(QWidget* parent = nullptr);
};

// Shows the one help window without making it modal: loads (and centres) it when it is not
// loaded, otherwise shows, raises and activates the same window.
HelpWindow* showHelp();
// Unloads the help window when it is loaded (its Close button, Enter, Esc and its close box do the
// same). The window is deleted.
void unloadHelp();
// The loaded help window, or nullptr.
HelpWindow* helpWindow();

}  // namespace kavrel::ui
